/*
 * Turns the statements of one aperture macro into a single filled outline in millimetres.
 * outline() walks the statements in order, keeping a table of numbered variables that definitions
 * change and later statements read. Each field of a primitive is evaluated by Expression,
 * primitive() builds the shape from the values, and the shape is rotated, then joined to or cut
 * from what is drawn so far. Order therefore matters twice: for the variables and for what a cut
 * can reach. A failure at any level travels up as an empty optional or false and rejects the whole
 * macro.
 */
#include "import/gerbermacro.h"

#include <QHash>
#include <QPolygonF>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Primitive codes of the macro language.
constexpr int kComment = 0;
constexpr int kCircle = 1;
// Shares its case in primitive() with kVectorLine: both codes take the same fields.
constexpr int kVectorLineOld = 2;
constexpr int kOutline = 4;
constexpr int kPolygon = 5;
constexpr int kMoire = 6;
constexpr int kThermal = 7;
constexpr int kVectorLine = 20;
constexpr int kCentreLine = 21;
constexpr int kLowerLeftLine = 22;
// A polygon primitive has 3 to 12 vertices; a moiré draws at most this many
// rings, whatever a file asks.
constexpr int kMinPolygonVertices = 3;
constexpr int kMaxPolygonVertices = 12;
constexpr int kMaxMoireRings = 100;
// Each primitive is joined to all drawn before it: a crafted macro of many
// would take minutes. Real ones have a handful.
constexpr int kMaxPrimitives = 1000;
// No size, place or angle of a real macro comes near; larger ones are a
// damaged file, and the path operations lose their precision on them.
constexpr double kMaxValue = 1e6;
constexpr double kMicrometresPerMm = 1000;

// Recursive descent over one expression; any unread character fails it.
class Expression
{
public:
    // Keeps references only, so the text and the table must outlive the object. outline() meets
    // this by calling value() within the expression that creates it.
    Expression(const QString& text, const QHash<int, double>& variables)
        : m_text(text)
        , m_variables(variables)
    {
    }

    // Meant to be called once, since m_at is never set back. The whole text must be used up: "1.5
    // 2" reads 1.5, stops at the 2 and fails.
    std::optional<double> value()
    {
        const std::optional<double> v = sum();
        skipBlanks();
        if (!v || m_at != m_text.size() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }
    bool take(QChar c)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text.at(m_at) == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Works from left to right, so 5-2-1 gives 2. Terms come from product(), which makes 1+2x3
    // equal 7. A failed operand empties v, which ends the loop.
    std::optional<double> sum()
    {
        std::optional<double> v = product();
        while (v) {
            if (take(QLatin1Char('+'))) {
                const std::optional<double> r = product();
                v = r ? std::optional<double>(*v + *r) : std::nullopt;
            } else if (take(QLatin1Char('-'))) {
                const std::optional<double> r = product();
                v = r ? std::optional<double>(*v - *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    std::optional<double> product()
    {
        std::optional<double> v = factor();
        while (v) {
            // Multiplication is written x (X in older files).
            if (take(QLatin1Char('x')) || take(QLatin1Char('X'))) {
                const std::optional<double> r = factor();
                v = r ? std::optional<double>(*v * *r) : std::nullopt;
            } else if (take(QLatin1Char('/'))) {
                const std::optional<double> r = factor();
                // Division by zero has to fail here: the isfinite() test in value() sees only the
                // final result, and 1/(1/0) would reach it as a finite 0.
                v = r && *r != 0 ? std::optional<double>(*v / *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }
    // A sign applies to the factor right after it and may be repeated, so --3 is 3. Brackets start
    // again at sum().
    std::optional<double> factor()
    {
        if (take(QLatin1Char('-'))) {
            const std::optional<double> v = factor();
            return v ? std::optional<double>(-*v) : std::nullopt;
        }
        if (take(QLatin1Char('+')))
            return factor();
        if (take(QLatin1Char('('))) {
            const std::optional<double> v = sum();
            return v && take(QLatin1Char(')')) ? v : std::nullopt;
        }
        if (take(QLatin1Char('$'))) {
            // The digits must follow the $ directly; a $ without any fails in toInt().
            const qsizetype from = m_at;
            while (m_at < m_text.size() && m_text.at(m_at).isDigit())
                ++m_at;
            bool ok = false;
            const int n = m_text.mid(from, m_at - from).toInt(&ok);
            if (!ok)
                return std::nullopt;
            return m_variables.value(n, 0.0); // a variable never set reads 0
        }
        const qsizetype from = m_at;
        while (m_at < m_text.size() && (m_text.at(m_at).isDigit() || m_text.at(m_at) == QLatin1Char('.')))
            ++m_at;
        bool ok = false;
        const double v = m_text.mid(from, m_at - from).toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }

    const QString& m_text;
    const QHash<int, double>& m_variables;
    qsizetype m_at = 0;
};

QPainterPath polygonPath(const QPolygonF& points)
{
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

// A size of zero or less gives an empty path, not an error; outline() then skips the primitive.
// circlePath() follows the same rule.
QPainterPath rectPath(const QPointF& centre, double width, double height)
{
    QPainterPath path;
    if (width > 0 && height > 0)
        path.addRect(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height));
    return path;
}

QPainterPath circlePath(const QPointF& centre, double diameter)
{
    QPainterPath path;
    if (diameter > 0)
        path.addEllipse(centre, diameter / 2, diameter / 2);
    return path;
}

// A disc, or a ring when inner is positive: two circles under odd-even.
QPainterPath ringPath(const QPointF& centre, double outer, double inner)
{
    // An inner diameter of zero or less, or one not below the outer, leaves the full disc.
    QPainterPath path = circlePath(centre, outer);
    if (inner > 0 && inner < outer)
        path.addPath(circlePath(centre, inner));
    return path;
}

// One primitive's shape before its rotation about the macro's origin, scaled
// by `scale`, and whether it adds (exposure on) or takes away; false when
// unreadable. Older files leave out a rotation of 0.
bool primitive(int code, const QList<double>& v, double scale, QPainterPath* shape, bool* on, double* rotation)
{
    const QTransform scaled = QTransform::fromScale(scale, scale);
    const auto need = [&v](qsizetype n) { return v.size() >= n; };
    // Reads 0 past the end, which is how a rotation left out becomes 0. Required fields must be
    // checked with need() first, or a missing one would pass as 0.
    const auto at = [&v](qsizetype k) { return k < v.size() ? v.at(k) : 0.0; };
    *on = true;
    *rotation = 0;
    // The values start after the code. The first one is the exposure, except for kMoire and
    // kThermal, which begin with their centre and always add.
    switch (code) {
    case kCircle:
        if (!need(4))
            return false;
        *on = at(0) != 0;
        *shape = scaled.map(circlePath(QPointF(at(2), at(3)), at(1)));
        *rotation = at(4);
        return true;
    case kVectorLine:
    case kVectorLineOld: {
        if (!need(6))
            return false;
        *on = at(0) != 0;
        const QPointF s(at(2), at(3));
        const QPointF e(at(4), at(5));
        const double length = std::hypot(e.x() - s.x(), e.y() - s.y());
        const double width = at(1);
        if (length > 0 && width > 0) {
            // n is the normal of the line, half the width long. From (0,0) to (10,0) at width 2 it
            // is (0,1), giving the corners (0,1), (10,1), (10,-1) and (0,-1).
            const QPointF n = QPointF(-(e.y() - s.y()), e.x() - s.x()) * (width / 2 / length);
            *shape = scaled.map(polygonPath(QPolygonF{s + n, e + n, e - n, s - n}));
        }
        *rotation = at(6);
        return true;
    }
    case kCentreLine:
        if (!need(5))
            return false;
        *on = at(0) != 0;
        *shape = scaled.map(rectPath(QPointF(at(3), at(4)), at(1), at(2)));
        *rotation = at(5);
        return true;
    case kLowerLeftLine:
        if (!need(5))
            return false;
        *on = at(0) != 0;
        *shape = scaled.map(rectPath(QPointF(at(3) + at(1) / 2, at(4) + at(2) / 2), at(1), at(2)));
        *rotation = at(5);
        return true;
    case kOutline: {
        if (!need(2))
            return false;
        *on = at(0) != 0;
        // n does not count the start point, so n + 1 points are listed. With n = 4 that takes 2 +
        // 2 * 5 = 12 values, and the rotation, if given, is at index 12. The range is tested on
        // the double because casting a huge value to an integer is undefined.
        const double n = at(1);
        if (!(n >= 1 && n < double(v.size())) || !need(2 + 2 * (qsizetype(n) + 1)))
            return false;
        const qsizetype points = qsizetype(n) + 1;
        QPolygonF ring;
        ring.reserve(points);
        for (qsizetype k = 0; k < points; ++k)
            ring << QPointF(at(2 + 2 * k), at(3 + 2 * k));
        *shape = scaled.map(polygonPath(ring));
        *rotation = at(2 + 2 * points);
        return true;
    }
    case kPolygon: {
        if (!need(5))
            return false;
        *on = at(0) != 0;
        // Clamped before the cast, so a count out of range is drawn with the nearest permitted
        // number of vertices: 2 becomes 3 and 20 becomes 12.
        const int n = int(std::clamp(at(1), double(kMinPolygonVertices), double(kMaxPolygonVertices)));
        const QPointF c(at(2), at(3));
        const double r = at(4) / 2;
        if (r > 0) {
            // The first vertex lies on the x axis through the centre.
            QPolygonF ring;
            for (int k = 0; k < n; ++k)
                ring << c + r * QPointF(std::cos(2 * M_PI * k / n), std::sin(2 * M_PI * k / n));
            *shape = scaled.map(polygonPath(ring));
        }
        *rotation = at(5);
        return true;
    }
    case kMoire: {
        if (!need(8))
            return false;
        const QPointF c(at(0), at(1));
        const double thickness = at(3);
        const double gap = at(4);
        const int rings = int(std::clamp(at(5), 0.0, double(kMaxMoireRings)));
        QPainterPath path;
        double outer = at(2);
        // The ring cap also ends the loop when thickness and gap add up to zero or less and outer
        // never shrinks.
        for (int k = 0; k < rings && outer > 0; ++k) {
            // With outer 10, thickness 1 and gap 0.5 the diameters are 10/8, 7/5 and 4/2; a fourth
            // ring has outer 1 and inner -1, which ringPath() draws as a disc.
            path.addPath(ringPath(c, outer, outer - 2 * thickness));
            outer -= 2 * (thickness + gap);
        }
        // The crosshair is one bar laid both ways: at(7) is its length and at(6) its thickness.
        const QPainterPath cross = rectPath(c, at(7), at(6)).united(rectPath(c, at(6), at(7)));
        *shape = scaled.map(path).united(scaled.map(cross));
        *rotation = at(8);
        return true;
    }
    case kThermal: {
        if (!need(5))
            return false;
        const QPointF c(at(0), at(1));
        const double outer = at(2);
        const double gap = at(4);
        *shape = scaled.map(ringPath(c, outer, at(3)));
        // Two bars as long as the outer diameter and gap wide cut the ring through its centre,
        // both ways. Without a positive gap the ring stays whole.
        if (gap > 0)
            *shape = shape->subtracted(scaled.map(rectPath(c, outer, gap).united(rectPath(c, gap, outer))));
        *rotation = at(5);
        return true;
    }
    default:
        return false;
    }
}

// The primitive code at the start of a statement: its leading digits.
std::optional<int> leadingCode(const QString& statement)
{
    // Stopping at the first non-digit lets a comment such as "0 outline" give code 0 without a
    // comma.
    qsizetype end = 0;
    while (end < statement.size() && statement.at(end).isDigit())
        ++end;
    bool ok = false;
    const int code = statement.left(end).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

} // namespace

namespace GerberMacro {

std::optional<QPainterPath> outline(const QStringList& statements, const QList<double>& parameters, double unitMm)
{
    // Parameters are numbered from 1: the first one is $1.
    QHash<int, double> variables;
    for (qsizetype k = 0; k < parameters.size(); ++k)
        variables.insert(int(k) + 1, parameters.at(k));
    QPainterPath drawn;
    bool any = false;
    int primitives = 0;
    for (const QString& raw : statements) {
        const QString statement = raw.trimmed();
        if (statement.isEmpty())
            continue;
        if (statement.startsWith(QLatin1Char('$'))) {
            const qsizetype eq = statement.indexOf(QLatin1Char('='));
            bool ok = false;
            const int n = statement.mid(1, eq - 1).trimmed().toInt(&ok);
            // eq > 1 rejects both a missing = and one with no number before it. The value is
            // worked out before it is stored, so $1=$1/2 halves the parameter for the statements
            // that follow.
            const std::optional<double> v =
                eq > 1 && ok ? Expression(statement.mid(eq + 1), variables).value() : std::nullopt;
            if (!v)
                return std::nullopt;
            variables.insert(n, *v);
            continue;
        }
        const std::optional<int> code = leadingCode(statement);
        if (!code)
            return std::nullopt;
        // Must come before the fields are split: the free text of a comment would fail as an
        // expression. Comments do not count towards kMaxPrimitives either.
        if (*code == kComment)
            continue;
        if (++primitives > kMaxPrimitives)
            return std::nullopt;
        QList<double> values;
        const QStringList fields = statement.split(QLatin1Char(','));
        for (qsizetype k = 1; k < fields.size(); ++k) {
            const QString field = fields.at(k).trimmed();
            // Only the last field may be empty; an empty one in between fails in Expression.
            if (field.isEmpty() && k == fields.size() - 1)
                break; // a trailing comma
            const std::optional<double> v = Expression(field, variables).value();
            if (!v || std::abs(*v) > kMaxValue)
                return std::nullopt;
            values << *v;
        }
        QPainterPath shape;
        bool on = true;
        double rotation = 0;
        // Drawn in micrometres: the path boolean operations flatten curves
        // to a fixed size, coarse at a millimetre.
        if (!primitive(*code, values, unitMm * kMicrometresPerMm, &shape, &on, &rotation))
            return std::nullopt;
        // A primitive of no size is valid and draws nothing, so it does not fail the macro.
        if (shape.isEmpty())
            continue;
        // Every primitive turns about the macro's origin, counter-clockwise.
        shape = QTransform().rotate(rotation).map(shape);
        // A cut acts only on what is already drawn: one that comes before any added shape has no
        // effect, and a later shape may fill a cut area again.
        if (on) {
            drawn = any ? drawn.united(shape) : shape;
            any = true;
        } else if (any) {
            drawn = drawn.subtracted(shape);
        }
    }
    // Back to millimetres: 0.1 in a file with unitMm 25.4 was drawn at 2540 and comes out as 2.54.
    // A macro that draws nothing returns an empty path, which the caller can tell from the failure
    // value.
    return QTransform::fromScale(1 / kMicrometresPerMm, 1 / kMicrometresPerMm).map(drawn);
}

} // namespace GerberMacro
