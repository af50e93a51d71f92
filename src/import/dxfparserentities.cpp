#include "import/dxfparserentities.h"

#include "import/readerfile.h"

#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace DxfEntities {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Curves take one step per 5 degrees of sweep.
constexpr double kDegreesPerStep = 5.0;
constexpr int kFullCircleSteps = 72;
constexpr int kMinArcSteps = 3;
constexpr int kMinEllipseSteps = 16;
constexpr int kSplineStepsPerPoint = 8;
constexpr double kMTextLineSpacing = 5.0 / 3.0;
constexpr double kMinMTextSpacing = 0.25;
constexpr double kMaxMTextSpacing = 4.0;

// Rounded up, but a sweep of exactly 180 degrees that floating point puts a
// hair above stays 36 steps.
int stepsFor(double sweepDeg, int minimum)
{
    return std::max(minimum, int(std::ceil(sweepDeg / kDegreesPerStep - 1e-9)));
}

struct Vertex
{
    double x = 0;
    double y = 0;
    double bulge = 0;
};

// Codes 10, 20 and 42 in order; a vertex opens at 10 and is completed by the
// next 10, its bulge (42) or the end.
class VertexCollector
{
public:
    void take(const GroupPair& p)
    {
        if (p.code == 10) {
            complete(0);
            m_x = toReal(p.value());
            m_open = true;
        } else if (p.code == 20 && m_open) {
            m_y = toReal(p.value());
        } else if (p.code == 42 && m_open) {
            complete(toReal(p.value()));
        }
    }
    QList<Vertex> finish()
    {
        complete(0);
        return m_vertices;
    }

private:
    void complete(double bulge)
    {
        if (!m_open)
            return;
        m_vertices.append({m_x, m_y, bulge});
        m_open = false;
    }

    QList<Vertex> m_vertices;
    double m_x = 0;
    double m_y = 0;
    bool m_open = false;
};

// Charged segment by segment: every bulge may add 72 points, so a file of a
// few million bulged vertices would otherwise fill memory before the cap is
// seen.
QPainterPath drawPolyline(const QList<Vertex>& v, bool closed, ReaderPaths::PointBudget& budget)
{
    QPainterPath path;
    const int n = int(v.size());
    if (n == 0 || (n == 1 && !closed))
        return path;
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const Vertex& a = v.at(i);
        const Vertex& b = v.at((i + 1) % n);
        const int before = path.elementCount();
        appendBulgeArc(path, QPointF(a.x, a.y), QPointF(b.x, b.y), a.bulge, i == 0);
        if (!budget.charge(path.elementCount() - before))
            return QPainterPath();
    }
    return path;
}

QPainterPath lwPolyline(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget)
{
    VertexCollector c;
    for (const GroupPair& p : pairs)
        c.take(p);
    return drawPolyline(c.finish(), getInt(pairs, 70, 0) & 1, budget);
}

// The vertices stand between the markers the section reader inserts.
QPainterPath polyline(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget)
{
    VertexCollector c;
    bool inVertices = false;
    for (const GroupPair& p : pairs) {
        if (p.code == 100 && p.value() == QLatin1String("SEQEND"))
            break;
        if (p.code == 100 && p.value() == QLatin1String("VERTEX")) {
            inVertices = true;
            continue;
        }
        if (inVertices)
            c.take(p);
    }
    return drawPolyline(c.finish(), getInt(pairs, 70, 0) & 1, budget);
}

QPainterPath ellipse(const QList<GroupPair>& pairs)
{
    const QPointF c(getReal(pairs, 10, 0), getReal(pairs, 20, 0));
    const QPointF major(getReal(pairs, 11, 0), getReal(pairs, 21, 0));
    const double a = std::hypot(major.x(), major.y());
    const double b = getReal(pairs, 40, 1) * a;
    const double phi = std::atan2(major.y(), major.x());
    double start = getReal(pairs, 41, 0);
    double sweep = getReal(pairs, 42, kTwoPi) - start;
    // Reduced with fmod: adding a turn while negative never ends for a
    // parameter near 1e18, and a sweep of many turns only retraces.
    if (sweep < 0 || sweep > kTwoPi) {
        const bool positive = sweep > 0;
        sweep = std::fmod(sweep, kTwoPi);
        if (sweep < 0)
            sweep += kTwoPi;
        if (positive && sweep < 1e-9)
            sweep = kTwoPi;
    }
    start = std::fmod(start, kTwoPi);
    const int n = stepsFor(qRadiansToDegrees(sweep), kMinEllipseSteps);
    const double cp = std::cos(phi), sp = std::sin(phi);
    QPainterPath path;
    for (int i = 0; i <= n; ++i) {
        const double t = start + sweep * i / n;
        const double ct = std::cos(t), st = std::sin(t);
        const QPointF p = c + QPointF(a * ct * cp - b * st * sp, a * ct * sp + b * st * cp);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

// A control point with its weight, for de Boor's algorithm in homogeneous
// coordinates; a plain point has weight 1 and is run as a QPointF, so that
// its samples stay exactly what they were.
struct Weighted
{
    double x = 0;
    double y = 0;
    double w = 1;
};
Weighted operator*(double s, const Weighted& p) { return {s * p.x, s * p.y, s * p.w}; }
Weighted operator+(const Weighted& a, const Weighted& b) { return {a.x + b.x, a.y + b.y, a.w + b.w}; }
QPointF projected(const QPointF& p) { return p; }
QPointF projected(const Weighted& p) { return p.w != 0 ? QPointF(p.x / p.w, p.y / p.w) : QPointF(p.x, p.y); }

template <typename Point>
QPainterPath deBoorSamples(const QList<Point>& ctrl, const QList<double>& knots, int p, qint64 samples)
{
    const int n = int(ctrl.size());
    QPainterPath path;
    const double t0 = knots.at(p), t1 = knots.at(n);
    QList<Point> d(p + 1);
    int k = p;
    for (qint64 i = 0; i <= samples; ++i) {
        const double t = t0 + (t1 - t0) * double(i) / double(samples);
        // Samples rise, so the span found for one is where the next one's
        // search begins.
        while (k < n - 1 && !(knots.at(k) <= t && t <= knots.at(k + 1)))
            ++k;
        for (int j = 0; j <= p; ++j)
            d[j] = ctrl.at(k - p + j);
        for (int r = 1; r <= p; ++r) {
            for (int j = p; j >= r; --j) {
                const double lo = knots.at(j + k - p);
                const double den = knots.at(j + 1 + k - r) - lo;
                const double alpha = den > 1e-12 ? (t - lo) / den : 0.0;
                d[j] = (1 - alpha) * d.at(j - 1) + alpha * d.at(j);
            }
        }
        if (i == 0)
            path.moveTo(projected(d.at(p)));
        else
            path.lineTo(projected(d.at(p)));
    }
    return path;
}

// "\U+hhhh" at i (a backslash, then "U+" and four hex digits): the
// character, or 0 when it is no such escape.
char16_t unicodeEscape(QStringView raw, qsizetype i)
{
    const QChar code = raw.at(i + 1);
    if ((code != QLatin1Char('U') && code != QLatin1Char('u')) || i + 6 >= raw.size()
        || raw.at(i + 2) != QLatin1Char('+'))
        return 0;
    char16_t u = 0;
    for (qsizetype k = i + 3; k < i + 7; ++k) {
        const char16_t d = raw.at(k).unicode();
        const int digit = d >= u'0' && d <= u'9'   ? d - u'0'
                          : d >= u'a' && d <= u'f' ? d - u'a' + 10
                          : d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return 0;
        u = char16_t(u * 16 + digit);
    }
    return QChar::isSurrogate(u) ? 0 : u;
}

// MTEXT codes that take a value up to a ";": alignment, colour, font,
// height, indents and tabs, slant, tracking, width.
bool takesValue(QChar code)
{
    return QStringView(u"ACcFfHpQTW").contains(code);
}

// A stack ("\S1/2;", "\S+0.1^ -0.2;") outlined on one line: the upper part,
// the divider, the lower part; the blank a "^" stack writes after its
// divider is dropped.
QString stackText(QStringView data)
{
    qsizetype divider = 0;
    while (divider < data.size() && !QStringView(u"/#^").contains(data.at(divider)))
        ++divider;
    if (divider + 1 >= data.size() || data.at(divider) != QLatin1Char('^') || data.at(divider + 1) != QLatin1Char(' '))
        return data.toString();
    return data.first(divider + 1).toString().append(data.sliced(divider + 2));
}

// The drafting symbol of a "%%" code at i, or 0.
char16_t draftingSymbol(QStringView raw, qsizetype i)
{
    if (raw.at(i) != QLatin1Char('%') || i + 2 >= raw.size() || raw.at(i + 1) != QLatin1Char('%'))
        return 0;
    switch (raw.at(i + 2).toLower().unicode()) {
    case u'd': return u'\u00b0';
    case u'p': return u'\u00b1';
    case u'c': return u'\u00d8';
    case u'%': return u'%';
    default: return 0;
    }
}

QPointF unit(const QPointF& v)
{
    const double length = std::hypot(v.x(), v.y());
    return length > 1e-12 ? v / length : QPointF();
}

// The cubic through the fit points, parameters by chord length and a knot at
// each inner fit point, as CAD programs draw a spline given that way. The
// end tangents set the directions at the ends; where a file gives none they
// are those of the parabola through the first (last) three points. Their
// length is the whole chord length, the curve's speed on average.
bool fitPointControls(QList<QPointF> fit, QPointF startTangent, QPointF endTangent, QList<QPointF>* ctrl,
                      QList<double>* knots)
{
    fit.erase(std::unique(fit.begin(), fit.end(),
                          [](const QPointF& a, const QPointF& b) {
                              return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-12;
                          }),
              fit.end());
    const int n = int(fit.size()) - 1;
    if (n < 1)
        return false;
    QList<double> u(n + 1, 0.0);
    for (int k = 1; k <= n; ++k)
        u[k] = u[k - 1] + std::hypot(fit[k].x() - fit[k - 1].x(), fit[k].y() - fit[k - 1].y());
    const double total = u[n];
    if (!(total > 0) || !std::isfinite(total))
        return false;
    for (double& v : u)
        v /= total;
    u[n] = 1;
    const auto bessel = [&](int a, int b, int c) {
        // The parabola's direction at fit[a], its neighbours b and c on one side.
        const double du1 = std::abs(u[b] - u[a]), du2 = std::abs(u[c] - u[b]);
        const QPointF q1 = (fit[b] - fit[a]) / du1, q2 = (fit[c] - fit[b]) / du2;
        const double alpha = du1 / (du1 + du2);
        return 2 * q1 - ((1 - alpha) * q1 + alpha * q2);
    };
    startTangent = unit(startTangent);
    endTangent = unit(endTangent);
    if (startTangent.isNull())
        startTangent = unit(n >= 2 ? bessel(0, 1, 2) : fit[1] - fit[0]);
    if (endTangent.isNull())
        endTangent = unit(n >= 2 ? -bessel(n, n - 1, n - 2) : fit[1] - fit[0]);

    knots->clear();
    for (int i = 0; i < 4; ++i)
        knots->append(0);
    for (int k = 1; k < n; ++k)
        knots->append(u[k]);
    for (int i = 0; i < 4; ++i)
        knots->append(1);
    const int m = n + 3;
    ctrl->resize(m);
    (*ctrl)[0] = fit[0];
    (*ctrl)[m - 1] = fit[n];
    // A clamped cubic leaves its ends at 3 / (first inner knot) times its
    // first leg.
    (*ctrl)[1] = fit[0] + startTangent * total * (u[1] / 3);
    (*ctrl)[m - 2] = fit[n] - endTangent * total * ((1 - u[n - 1]) / 3);
    if (n < 2)
        return true;
    // Row k (fit point k, 1..n-1) weighs controls k, k+1 and k+2: a
    // tridiagonal system in controls 2..n, solved without pivoting as
    // interpolation at the knots allows.
    const int unknowns = n - 1;
    QList<double> lower(unknowns), diag(unknowns), upper(unknowns);
    QList<QPointF> rhs(unknowns);
    for (int k = 1; k < n; ++k) {
        const int span = 3 + k;
        const double t = u[k];
        double basis[4] = {1, 0, 0, 0};
        double left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
        for (int j = 1; j <= 3; ++j) {
            left[j] = t - knots->at(span + 1 - j);
            right[j] = knots->at(span + j) - t;
            double saved = 0;
            for (int r = 0; r < j; ++r) {
                const double den = right[r + 1] + left[j - r];
                const double temp = den != 0 ? basis[r] / den : 0.0;
                basis[r] = saved + right[r + 1] * temp;
                saved = left[j - r] * temp;
            }
            basis[j] = saved;
        }
        // basis[i] belongs to control k + i; control k + 3 has none at its knot.
        const int row = k - 1;
        lower[row] = basis[0];
        diag[row] = basis[1];
        upper[row] = basis[2];
        rhs[row] = fit[k];
        if (k == 1)
            rhs[row] -= basis[0] * ctrl->at(1);
        if (k == n - 1)
            rhs[row] -= basis[2] * ctrl->at(n + 1);
    }
    for (int row = 1; row < unknowns; ++row) {
        if (std::abs(diag[row - 1]) < 1e-15)
            return false;
        const double f = lower[row] / diag[row - 1];
        diag[row] -= f * upper[row - 1];
        rhs[row] -= f * rhs[row - 1];
    }
    for (int row = unknowns - 1; row >= 0; --row) {
        if (std::abs(diag[row]) < 1e-15)
            return false;
        QPointF v = rhs[row];
        if (row + 1 < unknowns)
            v -= upper[row] * ctrl->at(row + 3);
        (*ctrl)[row + 2] = v / diag[row];
    }
    return true;
}

// Points given as x (code xCode) then y (xCode + 10), in order.
class PointCollector
{
public:
    explicit PointCollector(int xCode)
        : m_xCode(xCode)
    {
    }
    bool take(const GroupPair& g)
    {
        if (g.code == m_xCode) {
            m_x = toReal(g.value());
            m_open = true;
        } else if (g.code == m_xCode + 10 && m_open) {
            points.append(QPointF(m_x, toReal(g.value())));
            m_open = false;
        } else {
            return false;
        }
        return true;
    }
    QList<QPointF> points;

private:
    int m_xCode;
    double m_x = 0;
    bool m_open = false;
};

QPainterPath spline(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget)
{
    SplineData s;
    s.degree = getInt(pairs, 71, 3);
    const int count = getInt(pairs, 73, 0);
    PointCollector ctrl(10), fit(11), start(12), end(13);
    for (const GroupPair& g : pairs) {
        if (g.code == 40)
            s.knots.append(toReal(g.value()));
        else if (g.code == 41)
            s.weights.append(toReal(g.value()));
        else if (!ctrl.take(g) && !fit.take(g) && !start.take(g))
            end.take(g);
    }
    if (count > 0 && count <= ctrl.points.size())
        ctrl.points.resize(count);
    s.controls = std::move(ctrl.points);
    s.fitPoints = std::move(fit.points);
    s.startTangent = start.points.value(0);
    s.endTangent = end.points.value(0);
    return splinePath(s, budget);
}

// "\U+hhhh" is how a drawing writes a character its code page lacks; the
// "%%" codes are the drafting symbols, and "%%u", "%%o", "%%k" turn under-,
// over- and strike-through lines on and off, which no outline shows.
QString decodedText(QStringView raw)
{
    if (!raw.contains(QLatin1Char('\\')) && !raw.contains(QLatin1String("%%")))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == QLatin1Char('\\') && i + 1 < raw.size()) {
            if (const char16_t u = unicodeEscape(raw, i)) {
                out.append(QChar(u));
                i += 6;
                continue;
            }
        } else if (const char16_t symbol = draftingSymbol(raw, i)) {
            out.append(QChar(symbol));
            i += 2;
            continue;
        } else if (raw.at(i) == QLatin1Char('%') && i + 2 < raw.size() && raw.at(i + 1) == QLatin1Char('%')
                   && QStringView(u"uUoOkK").contains(raw.at(i + 2))) {
            i += 2;
            continue;
        }
        out.append(raw.at(i));
    }
    return out;
}

// A stretch of an MTEXT line outlined at one capital height (drawing units)
// and width factor.
struct TextRun
{
    QString text;
    double height = 0;
    double width = 1;
};
using RunLine = QList<TextRun>;

constexpr double kMinRunWidth = 0.01;
constexpr QChar kHardSpace = QChar(0x00a0);
constexpr double kMaxRunWidth = 100;

// The value of an "\H" or "\W" code: "2x" times the current value, a plain
// number the value itself. A value that is not positive changes nothing.
double codeValue(QStringView value, double current, double lo, double hi)
{
    const bool relative = value.endsWith(QLatin1Char('x')) || value.endsWith(QLatin1Char('X'));
    const double v = toReal(relative ? value.chopped(1) : value);
    if (!(v > 0))
        return current;
    return std::clamp(relative ? current * v : v, lo, hi);
}

// The plain text of an MTEXT, line by line, in runs of one height and width:
// "\P" is a new line, "\~" a hard space, "\\", "\{" and "\}" the characters;
// "\H" and "\W" set the height and width of what follows up to the end of
// their group; every other format code and the grouping braces are left
// out. The plain text is what another reader of the format gives.
QList<RunLine> mtextRuns(QStringView raw, double h, double widthFactor)
{
    struct Style
    {
        double height;
        double width;
    };
    Style style{h, widthFactor};
    QList<Style> groups;
    QList<RunLine> lines(1);
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty())
            lines.last().append({run, style.height, style.width});
        run.clear();
    };
    const auto restyle = [&](const Style& next) {
        if (next.height != style.height || next.width != style.width) {
            flush();
            style = next;
        }
    };
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('{')) {
            groups.append(style);
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (!groups.isEmpty())
                restyle(groups.takeLast());
            continue;
        }
        if (const char16_t symbol = draftingSymbol(raw, i)) {
            run.append(QChar(symbol));
            i += 2;
            continue;
        }
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            run.append(c);
            continue;
        }
        if (const char16_t u = unicodeEscape(raw, i)) {
            run.append(QChar(u));
            i += 6;
            continue;
        }
        const QChar code = raw.at(i + 1);
        if (code == QLatin1Char('\\') || code == QLatin1Char('{') || code == QLatin1Char('}')) {
            run.append(code);
            ++i;
        } else if (code == QLatin1Char('P')) {
            flush();
            lines.append(RunLine());
            ++i;
        } else if (code == QLatin1Char('~') || code == QLatin1Char('N')) {
            // A hard space holds its words on one line; outlined as a blank.
            run.append(code == QLatin1Char('~') ? kHardSpace : QLatin1Char(' '));
            ++i;
        } else if (QStringView(u"LlOoKkX").contains(code)) {
            ++i;
        } else {
            // A value without its ";" is no code: outlined as written.
            const qsizetype end = takesValue(code) || code == QLatin1Char('S') ? raw.indexOf(QLatin1Char(';'), i + 2)
                                                                               : -1;
            if (end < 0) {
                run.append(c);
                continue;
            }
            const QStringView value = raw.sliced(i + 2, end - i - 2);
            if (code == QLatin1Char('S'))
                run.append(stackText(value));
            else if (code == QLatin1Char('H'))
                restyle({codeValue(value, style.height, 0, kMaxTextHeight), style.width});
            else if (code == QLatin1Char('W'))
                restyle({style.height, codeValue(value, style.width, kMinRunWidth, kMaxRunWidth)});
            i = end;
        }
    }
    flush();
    return lines;
}

} // namespace

// Each run moved to its place in the lines, then all placed together.
QPainterPath placedOutline(const TextLines& text)
{
    QList<QPainterPath> outlines;
    for (int i = 0; i < text.lines.size(); ++i)
        outlines.append(text.toLines.at(i).map(text.lines.at(i).outline()));
    // One run needs no joining: a joined copy of a text's outline costs as
    // much as placing it.
    const QPainterPath glyphs = outlines.size() == 1 ? outlines.first() : ReaderPaths::joinedPaths(outlines);
    return text.placement.map(glyphs);
}

namespace {

// From the outline size to capitals h tall: a drawing's text height is its
// capitals' height, not the font's size.
double outlineScale(double h)
{
    const double capHeight = ReaderPaths::textMetrics().capHeight;
    return std::min(h, kMaxTextHeight) / (capHeight > 0 ? capHeight : ReaderPaths::kTextOutlinePixels);
}

bool addRun(const QString& s, const QTransform& toLines, ReaderPaths::PointBudget& budget, TextLines* text,
            ReaderPaths::JoinedCount* count)
{
    if (!budget.roomForText(s)) {
        *text = TextLines();
        return false;
    }
    text->lines.append(ReaderPaths::laidOutText(s));
    text->toLines.append(toLines);
    count->add(text->lines.last().elementCount, text->lines.last().endsWithMove);
    text->elementCount = count->count;
    return true;
}

// Horizontal (72) and vertical (73) alignment of a TEXT.
enum HAlign { Left = 0, Center = 1, Right = 2, Aligned = 3, Middle = 4, Fit = 5 };
enum VAlign { Baseline = 0, Bottom = 1, VMiddle = 2, Top = 3 };
// Bits of code 71.
constexpr int kTextBackward = 2;
constexpr int kTextUpsideDown = 4;
// Width factors and slants beyond these draw nothing a reader could use.
constexpr double kMinWidthFactor = 0.01;
constexpr double kMaxWidthFactor = 100;
constexpr double kMaxObliqueDeg = 85;

// Where a laid-out TEXT line goes: aligned on its ink box horizontally and
// on the font's capital and descender lines vertically, about the insertion
// point for LEFT and the alignment point (11/21) otherwise; ALIGNED and FIT
// stretch it between the two points. Then slanted, widened, mirrored,
// turned and moved, each about the aligned point.
QTransform textPlacement(const QList<GroupPair>& pairs, int verticalCode, const TextLines& text, double h,
                         const TextStyle& style)
{
    const QRectF ink = text.lines.isEmpty() ? QRectF() : text.lines.first().bounds;
    const double left = ink.left() * text.scale;
    const double right = ink.right() * text.scale;
    const double descender = ReaderPaths::textMetrics().descender * text.scale;
    h = std::min(h, kMaxTextHeight);

    int halign = getInt(pairs, 72, Left);
    int valign = getInt(pairs, verticalCode, Baseline);
    if (halign < Left || halign > Fit)
        halign = Left;
    if (valign < Baseline || valign > Top || halign >= Aligned)
        valign = Baseline;
    const QPointF first(getReal(pairs, 10, 0), getReal(pairs, 20, 0));
    const QPointF second(getReal(pairs, 11, first.x()), getReal(pairs, 21, first.y()));
    QPointF at = halign == Left && valign == Baseline ? first : second;
    double rotation = getReal(pairs, 50, 0);
    double widthFactor = getReal(pairs, 41, style.widthFactor);
    if (!(widthFactor >= kMinWidthFactor))
        widthFactor = 1;
    widthFactor = std::min(widthFactor, kMaxWidthFactor);

    double shiftX = 0;
    if (halign == Right)
        shiftX = -right;
    else if (halign != Left)
        shiftX = -(left + right) / 2;
    double shiftY = 0;
    if (halign == Middle)
        shiftY = (descender - h) / 2;
    else if (valign == Bottom)
        shiftY = descender;
    else if (valign == VMiddle)
        shiftY = -h / 2;
    else if (valign == Top)
        shiftY = -h;

    double stretchX = 1, stretchY = 1;
    const QPointF span = second - first;
    const double length = std::hypot(span.x(), span.y());
    if ((halign == Aligned || halign == Fit) && length > 1e-9 && right - left > 1e-9) {
        stretchX = length / (right - left);
        stretchY = halign == Aligned ? stretchX : 1;
        at = (first + second) / 2;
        rotation = qRadiansToDegrees(std::atan2(span.y(), span.x()));
        widthFactor = 1;
    }
    const double oblique = std::clamp(getReal(pairs, 51, style.obliqueDeg), -kMaxObliqueDeg, kMaxObliqueDeg);
    const int flags = getInt(pairs, 71, 0);
    const double mirrorX = flags & kTextBackward ? -1 : 1;
    const double mirrorY = flags & kTextUpsideDown ? -1 : 1;
    return ReaderPaths::flipY() * QTransform::fromTranslate(shiftX, shiftY)
           * QTransform::fromScale(stretchX, stretchY)
           * QTransform(1, 0, std::tan(qDegreesToRadians(oblique)), 1, 0, 0)
           * QTransform::fromScale(widthFactor * mirrorX, mirrorY) * QTransform().rotate(rotation)
           * QTransform::fromTranslate(at.x(), at.y());
}

// An attribute is placed as a TEXT, its vertical alignment in code 74 (its
// 73 is the field length).
bool layOutPlainText(const QList<GroupPair>& pairs, int verticalCode, ReaderPaths::PointBudget& budget,
                     TextLines* text, const TextStyle& style)
{
    const QString s = decodedText(getString(pairs, 1, QStringView()));
    const double h = getReal(pairs, 40, 2.5);
    if (s.isEmpty() || h < 1e-6)
        return true;
    text->scale = outlineScale(h);
    ReaderPaths::JoinedCount count;
    if (!addRun(s, QTransform::fromScale(text->scale, text->scale), budget, text, &count))
        return false;
    text->placement = textPlacement(pairs, verticalCode, *text, h, style);
    return true;
}

// Where a line of an MTEXT may break: after a run of blanks, and before and
// after each character of the scripts written without blanks between words.
bool breaksWithoutBlanks(char32_t c)
{
    if ((c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef))
        return true;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// A run's text as it is outlined: a hard space only keeps words together.
QString drawnRunText(QString s) { return s.replace(kHardSpace, QLatin1Char(' ')); }

// The break points of a paragraph's text (indices of the first character of
// each piece after the first).
QList<qsizetype> breakPoints(const QString& s)
{
    QList<qsizetype> out;
    const auto codePoint = [&s](qsizetype i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            return char32_t(QChar::surrogateToUcs4(s.at(i), s.at(i + 1)));
        return char32_t(s.at(i).unicode());
    };
    bool previousBreaks = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate())
            continue;
        const bool breaks = breaksWithoutBlanks(codePoint(i));
        if (i > 0 && !isBlank(s.at(i)) && (isBlank(s.at(i - 1)) || breaks || previousBreaks))
            out.append(i);
        previousBreaks = breaks;
    }
    return out;
}

// One paragraph cut into lines no wider than the box, breaking where
// breakPoints allows; a piece wider than the box alone keeps a line of its
// own, whole. Widths are advances, blanks at a line's end not counted.
QList<RunLine> wrappedParagraph(const RunLine& paragraph, double boxWidth)
{
    QString all;
    QList<qsizetype> runStart;
    for (const TextRun& r : paragraph) {
        runStart.append(all.size());
        all += r.text;
    }
    runStart.append(all.size());
    // Measured as drawn, hard spaces as blanks: a paragraph that fits then
    // finds its runs laid out already.
    const QString drawn = drawnRunText(all);
    const auto runScale = [&](int run) { return outlineScale(paragraph.at(run).height) * paragraph.at(run).width; };
    // The advance of [begin, end) of the paragraph, run by run.
    const auto width = [&](qsizetype begin, qsizetype end) {
        double w = 0;
        for (int r = 0; r < paragraph.size(); ++r) {
            const qsizetype b = std::max(begin, runStart.at(r)), e = std::min(end, runStart.at(r + 1));
            if (b < e)
                w += ReaderPaths::laidOutText(drawn.mid(b, e - b)).advance * runScale(r);
        }
        return w;
    };
    const auto withoutBlanks = [&](qsizetype begin, qsizetype end) {
        while (end > begin && isBlank(all.at(end - 1)))
            --end;
        return end;
    };
    if (width(0, withoutBlanks(0, all.size())) <= boxWidth)
        return {paragraph};

    QList<qsizetype> pieces = breakPoints(all);
    pieces.prepend(0);
    pieces.append(all.size());
    QList<qsizetype> lineStarts{0};
    double used = 0;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const qsizetype begin = pieces.at(i), end = pieces.at(i + 1);
        const double ink = width(begin, withoutBlanks(begin, end));
        if (begin > lineStarts.last() && used + ink > boxWidth) {
            lineStarts.append(begin);
            used = 0;
        }
        used += width(begin, end);
    }
    lineStarts.append(all.size());

    QList<RunLine> lines;
    for (qsizetype l = 0; l + 1 < lineStarts.size(); ++l) {
        const qsizetype begin = lineStarts.at(l), end = withoutBlanks(begin, lineStarts.at(l + 1));
        RunLine line;
        for (int r = 0; r < paragraph.size(); ++r) {
            const qsizetype b = std::max(begin, runStart.at(r)), e = std::min(end, runStart.at(r + 1));
            if (b < e)
                line.append({all.mid(b, e - b), paragraph.at(r).height, paragraph.at(r).width});
        }
        lines.append(line);
    }
    return lines;
}

// MTEXT attachment (71): rows top, middle, bottom of columns left, centre,
// right.
constexpr int kTopLeft = 1;
constexpr int kBottomRight = 9;

} // namespace

bool layOutMText(const MTextBlock& block, ReaderPaths::PointBudget& budget, TextLines* text)
{
    const double h = std::min(block.height, kMaxTextHeight);
    if (block.raw.isEmpty() || !(h >= 1e-6))
        return true;
    double widthFactor = block.style.widthFactor;
    if (!(widthFactor >= kMinRunWidth))
        widthFactor = 1;
    QList<RunLine> lines = mtextRuns(block.raw, h, std::min(widthFactor, kMaxRunWidth));
    if (lines.size() == 1 && lines.first().isEmpty())
        return true;
    if (block.boxWidth > 0 && std::isfinite(block.boxWidth)) {
        QList<RunLine> wrapped;
        for (const RunLine& paragraph : std::as_const(lines))
            wrapped.append(paragraph.isEmpty() ? QList<RunLine>{paragraph} : wrappedParagraph(paragraph, block.boxWidth));
        lines = std::move(wrapped);
    }
    // Baselines stand five thirds of the capital height apart, times the
    // spacing factor (44); a line of taller runs than the text's own stands
    // apart by the taller of it and its neighbour, so that they never meet.
    const double spacing = std::clamp(block.spacing, kMinMTextSpacing, kMaxMTextSpacing);
    const double step = kMTextLineSpacing * spacing * h;
    const auto tallest = [h](const RunLine& line) {
        double t = line.isEmpty() ? h : 0;
        for (const TextRun& r : line)
            t = std::max(t, r.height);
        return t / h;
    };
    // Slanted about each line's own baseline (Y down here).
    const double oblique = std::clamp(block.style.obliqueDeg, -kMaxObliqueDeg, kMaxObliqueDeg);
    const QTransform slant(1, 0, -std::tan(qDegreesToRadians(oblique)), 1, 0, 0);
    const int attachment = block.attachment >= kTopLeft && block.attachment <= kBottomRight ? block.attachment
                                                                                           : kTopLeft;
    const int column = (attachment - 1) % 3;
    const int row = (attachment - 1) / 3;
    text->scale = outlineScale(h);
    ReaderPaths::JoinedCount count;
    double steps = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            steps += std::max(tallest(lines.at(i - 1)), tallest(lines.at(i)));
        double x = 0;
        const qsizetype first = text->lines.size();
        ReaderPaths::BoundsUnion ink;
        for (const TextRun& r : lines.at(i)) {
            const double s = r.height == h ? text->scale : outlineScale(r.height);
            if (!addRun(drawnRunText(r.text),
                        QTransform::fromScale(s * r.width, s) * slant * QTransform::fromTranslate(x, step * steps),
                        budget, text, &count))
                return false;
            if (!text->lines.last().glyphs.isEmpty())
                ink.add(text->toLines.last().mapRect(text->lines.last().bounds));
            x += text->lines.last().advance * s * r.width;
        }
        // Each line on its own by the column, as TEXT is: left from the pen's
        // start, centre and right by the ink.
        const double shift = ink.isEmpty() || column == 0 ? 0
                             : column == 1                ? -ink.rect().center().x()
                                                          : -ink.rect().right();
        for (qsizetype k = first; shift != 0 && k < text->lines.size(); ++k)
            text->toLines[k] *= QTransform::fromTranslate(shift, 0);
    }
    // The block's top is the first line's capital line; its middle lies
    // halfway down to the last line's descender line. The bottom rows stand
    // the last line's baseline on the point, as CAD programs do.
    const double top = -tallest(lines.first()) * h;
    const double lastBaseline = step * steps;
    const double descender = lastBaseline + ReaderPaths::textMetrics().descender * text->scale * tallest(lines.last());
    const double down = row == 0 ? -top : row == 1 ? -(top + descender) / 2 : -lastBaseline;
    for (QTransform& t : text->toLines)
        t *= QTransform::fromTranslate(0, down);
    text->placement = ReaderPaths::flipY() * QTransform().rotate(block.rotationDeg)
                      * QTransform::fromTranslate(block.at.x(), block.at.y());
    return true;
}

namespace {

bool layOutMTextEntity(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget, TextLines* text,
                       const TextStyle& style)
{
    MTextBlock block;
    for (const GroupPair& p : pairs) {
        if (p.code == 3 || p.code == 1)
            block.raw += p.value();
    }
    block.at = QPointF(getReal(pairs, 10, 0), getReal(pairs, 20, 0));
    block.height = getReal(pairs, 40, 2.5);
    // Code 50 in degrees, as drawings write it (a side label's 90.0) and as
    // other readers take it; read as radians such a label came out at 117°.
    block.rotationDeg = getReal(pairs, 50, 0);
    block.boxWidth = getReal(pairs, 41, 0);
    block.attachment = getInt(pairs, 71, kTopLeft);
    block.spacing = getReal(pairs, 44, 1);
    block.style = style;
    return layOutMText(block, budget, text);
}

// An attribute's value is a TEXT but for two codes: 73 is its field length
// and 74 its vertical alignment, which TEXT writes as 73. Its own groups end
// where an embedded multi-line copy (101) begins. Invisible ones (70 & 1)
// draw nothing.
bool layOutAttribute(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget, TextLines* text,
                     const TextStyleMap& styles)
{
    constexpr int kInvisible = 1;
    if (getInt(pairs, 70, 0) & kInvisible)
        return true;
    QList<GroupPair> asText;
    asText.reserve(pairs.size());
    for (const GroupPair& p : pairs) {
        if (p.code == 101)
            break;
        if (p.code == 73 || p.code == 70)
            continue;
        asText.append({p.code == 74 ? 73 : p.code, p.value()});
    }
    return layOutText(u"TEXT", asText, budget, text, styles);
}

QPainterPath insert(const QList<GroupPair>& pairs, const BlockMap& blocks, int depth, ReaderPaths::PointBudget& budget,
                    const TextStyleMap& styles)
{
    if (depth >= kMaxInsertDepth)
        return QPainterPath();
    const auto it = blocks.constFind(getString(pairs, 2, QStringView()));
    if (it == blocks.constEnd())
        return QPainterPath();
    // Each part was charged by the call that made it: moving it here makes
    // no new point, so a nested block is not charged again at every level.
    QPainterPath collected;
    for (const Entity& e : it->entities) {
        // One reference may expand to millions of parts: a reading given up
        // on is looked at here, not only between the file's entities.
        if (ReaderFile::cancelled())
            return QPainterPath();
        const QPainterPath part = buildLocalPath(e.first, e.second, blocks, depth + 1, budget, styles);
        if (budget.exceeded())
            return QPainterPath();
        if (!part.isEmpty())
            ReaderPaths::appendPath(collected, part.translated(-it->basePoint));
    }
    if (collected.isEmpty())
        return QPainterPath();
    // An array reference (columns 70, rows 71, spacings 44 and 45) repeats
    // the scaled block along the reference's turned axes; every copy past the
    // first is new points.
    const qint64 columns = std::max(1, getInt(pairs, 70, 1));
    const qint64 rows = std::max(1, getInt(pairs, 71, 1));
    const qint64 copies = columns * rows - 1;
    const double cost = double(copies) * double(collected.elementCount());
    if (copies > 0 && !budget.charge(cost < 1e15 ? qint64(cost) : qint64(1e15)))
        return QPainterPath();
    const QTransform scale = QTransform::fromScale(getReal(pairs, 41, 1), getReal(pairs, 42, 1));
    const QTransform place = QTransform().rotate(getReal(pairs, 50, 0))
                             * QTransform::fromTranslate(getReal(pairs, 10, 0), getReal(pairs, 20, 0));
    if (copies == 0)
        return (scale * place).map(collected);
    const double columnStep = getReal(pairs, 44, 0), rowStep = getReal(pairs, 45, 0);
    const QPainterPath scaled = scale.map(collected);
    QPainterPath out;
    out.reserve(int(std::min<qint64>((copies + 1) * collected.elementCount(), std::numeric_limits<int>::max())));
    for (qint64 r = 0; r < rows; ++r) {
        for (qint64 c = 0; c < columns; ++c) {
            if (ReaderFile::cancelled())
                return QPainterPath();
            out.addPath((QTransform::fromTranslate(c * columnStep, r * rowStep) * place).map(scaled));
        }
    }
    return out;
}

// A dimension's lines, arrows and text are the block it names (group 2),
// drawn in place; group 12 moves a copied dimension's block.
QPainterPath dimension(const QList<GroupPair>& pairs, const BlockMap& blocks, int depth,
                       ReaderPaths::PointBudget& budget, const TextStyleMap& styles)
{
    QList<GroupPair> reference;
    for (const GroupPair& p : pairs) {
        if (p.code == 2 || p.code == 12 || p.code == 22)
            reference.append({p.code == 2 ? 2 : p.code - 2, p.value()});
    }
    return insert(reference, blocks, depth, budget, styles);
}

QPainterPath shape(QStringView type, const QList<GroupPair>& pairs, const BlockMap& blocks, int depth,
                   ReaderPaths::PointBudget& budget, const TextStyleMap& styles)
{
    QPainterPath path;
    if (type == QLatin1String("LINE")) {
        // Started at its point, not moved there: an empty path takes room
        // for 16 points, and every copy of it keeps that room.
        path = QPainterPath(QPointF(getReal(pairs, 10, 0), getReal(pairs, 20, 0)));
        path.lineTo(getReal(pairs, 11, 0), getReal(pairs, 21, 0));
    } else if (type == QLatin1String("LWPOLYLINE")) {
        path = lwPolyline(pairs, budget);
    } else if (type == QLatin1String("POLYLINE")) {
        path = polyline(pairs, budget);
    } else if (type == QLatin1String("CIRCLE") || type == QLatin1String("ARC")) {
        const double r = getReal(pairs, 40, 0);
        const bool circle = type == QLatin1String("CIRCLE");
        if (r > 1e-9)
            appendArcSegments(path, QPointF(getReal(pairs, 10, 0), getReal(pairs, 20, 0)), r,
                              circle ? 0 : getReal(pairs, 50, 0), circle ? 360 : getReal(pairs, 51, 0));
    } else if (type == QLatin1String("ELLIPSE")) {
        path = ellipse(pairs);
    } else if (type == QLatin1String("SPLINE")) {
        path = spline(pairs, budget);
    } else if (type == QLatin1String("INSERT")) {
        path = insert(pairs, blocks, depth, budget, styles);
    } else if (type == QLatin1String("DIMENSION")) {
        path = dimension(pairs, blocks, depth, budget, styles);
    } else if (type == QLatin1String("HATCH")) {
        path = hatchBoundaries(pairs, budget);
    } else if (isCornerFace(type)) {
        path = cornerFaceOutline(type, pairs);
    }
    return path;
}

// The plain forms a drawing writes (ASCII digits, a minus, a point, an
// exponent, blanks around) read straight from the characters. Whatever else
// (a leading plus, a far exponent, letters, other blanks) is left to Qt's
// reading, so the value is always the one QString would give.
template <typename T>
bool plainNumber(QStringView value, T* out)
{
    constexpr qsizetype kMaxChars = 64;
    const auto blank = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && blank(value[begin].unicode()))
        ++begin;
    while (end > begin && blank(value[end - 1].unicode()))
        --end;
    const qsizetype n = end - begin;
    if (n == 0 || n > kMaxChars)
        return false;
    char chars[kMaxChars];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value[begin + i].unicode();
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            return false;
        chars[i] = char(c);
    }
    T v{};
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(chars, chars + n, v, std::chars_format::general);
    else
        r = std::from_chars(chars, chars + n, v, 10);
    if (r.ec != std::errc() || r.ptr != chars + n)
        return false;
    *out = v;
    return true;
}

} // namespace

double toReal(QStringView value)
{
    double v = 0;
    if (plainNumber(value, &v))
        return std::isfinite(v) ? v : 0.0;
    bool ok = false;
    v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool toInt(QStringView value, int* out)
{
    if (plainNumber(value, out))
        return true;
    bool ok = false;
    *out = value.trimmed().toInt(&ok, 10);
    return ok;
}

int getInt(const QList<GroupPair>& pairs, int code, int fallback)
{
    for (const GroupPair& p : pairs) {
        if (p.code == code) {
            int v = 0;
            return toInt(p.value(), &v) ? v : 0;
        }
    }
    return fallback;
}

double getReal(const QList<GroupPair>& pairs, int code, double fallback)
{
    for (const GroupPair& p : pairs) {
        if (p.code == code)
            return toReal(p.value());
    }
    return fallback;
}

QStringView getString(const QList<GroupPair>& pairs, int code, QStringView fallback)
{
    for (const GroupPair& p : pairs) {
        if (p.code == code)
            return p.value().trimmed();
    }
    return fallback;
}

QPainterPath splinePath(const SplineData& s, ReaderPaths::PointBudget& budget)
{
    QList<QPointF> ctrl = s.controls;
    QList<double> knots = s.knots;
    int p = s.degree;
    // Fit points draw only a spline without controls: where both are given
    // the controls are the curve.
    const bool fromFitPoints = ctrl.size() < 2 && s.fitPoints.size() >= 2;
    if (fromFitPoints) {
        if (!budget.charge(s.fitPoints.size()))
            return QPainterPath();
        if (!fitPointControls(s.fitPoints, s.startTangent, s.endTangent, &ctrl, &knots))
            return QPainterPath();
        p = 3;
    }
    const int n = int(ctrl.size());
    if (n < 2 || p < 0 || p > kMaxSplineDegree)
        return QPainterPath();
    const qint64 samples = qint64(kSplineStepsPerPoint) * n;
    if (!budget.charge(samples + 1))
        return QPainterPath();

    QPainterPath path;
    if (p > n - 1) {
        path.moveTo(ctrl.first());
        for (qint64 i = 0; i < samples; ++i)
            path.lineTo(ctrl.first());
        return path;
    }
    // Knots out of order are as unusable as a wrong count, and would make the
    // span search quadratic.
    if (knots.size() != n + p + 1 || !std::is_sorted(knots.cbegin(), knots.cend())) {
        knots.resize(n + p + 1);
        for (int i = 0; i <= n + p; ++i)
            knots[i] = double(i) / (n + p);
    }
    // Weights only where each control has a usable one and they differ: all
    // ones is the plain curve.
    const bool rational = !fromFitPoints && s.weights.size() == n
                          && std::all_of(s.weights.cbegin(), s.weights.cend(), [](double w) { return w > 0; })
                          && std::any_of(s.weights.cbegin(), s.weights.cend(), [](double w) { return w != 1; });
    if (!rational)
        return deBoorSamples(ctrl, knots, p, samples);
    QList<Weighted> weighted;
    weighted.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double w = s.weights.at(i);
        weighted.append({ctrl.at(i).x() * w, ctrl.at(i).y() * w, w});
    }
    return deBoorSamples(weighted, knots, p, samples);
}

QPainterPath buildLocalPath(QStringView type, const QList<GroupPair>& pairs, const BlockMap& blocks, int depth,
                            ReaderPaths::PointBudget& budget, const TextStyleMap& styles)
{
    if (isText(type)) {
        TextLines text;
        if (!layOutText(type, pairs, budget, &text, styles))
            return QPainterPath();
        return placedOutline(text);
    }
    if (isLeader(type))
        return leaderPath(type, pairs, budget);
    // Every call costs: a block of references that draw nothing still
    // multiplies the work at each level.
    if (!budget.charge(1))
        return QPainterPath();
    const QPainterPath path = shape(type, pairs, blocks, depth, budget, styles);
    // References, splines, polylines and hatches charge their points as they
    // make them.
    const bool selfCharging = type == QLatin1String("INSERT") || type == QLatin1String("SPLINE")
                              || type == QLatin1String("LWPOLYLINE") || type == QLatin1String("POLYLINE")
                              || type == QLatin1String("DIMENSION") || type == QLatin1String("HATCH");
    if (!selfCharging && !budget.charge(path.elementCount()))
        return QPainterPath();
    return budget.exceeded() ? QPainterPath() : path;
}

bool isText(QStringView type)
{
    return type == QLatin1String("TEXT") || type == QLatin1String("MTEXT") || type == QLatin1String("ATTRIB");
}

TextStyle textStyle(const QList<GroupPair>& pairs, const TextStyleMap& styles)
{
    return styles.value(getString(pairs, 7, u"Standard").toString().toUpper());
}

bool drawsKind(QStringView type)
{
    static const QList<QLatin1String> kDrawn{
        QLatin1String("LINE"),   QLatin1String("LWPOLYLINE"), QLatin1String("POLYLINE"),  QLatin1String("CIRCLE"),
        QLatin1String("ARC"),    QLatin1String("ELLIPSE"),    QLatin1String("SPLINE"),    QLatin1String("INSERT"),
        QLatin1String("DIMENSION"), QLatin1String("HATCH")};
    return isText(type) || isCornerFace(type) || isLeader(type) || kDrawn.contains(type);
}

bool layOutText(QStringView type, const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget, TextLines* text,
                const TextStyleMap& styles)
{
    *text = TextLines();
    if (type == QLatin1String("ATTRIB"))
        return layOutAttribute(pairs, budget, text, styles);
    if (!budget.charge(1))
        return false;
    const bool attribute = type == QLatin1String("ATTRIB") || type == QLatin1String("ATTDEF");
    const bool laidOut = type == QLatin1String("TEXT") || attribute
                             ? layOutPlainText(pairs, attribute ? 74 : 73, budget, text, textStyle(pairs, styles))
                             : layOutMTextEntity(pairs, budget, text, textStyle(pairs, styles));
    if (!laidOut || !budget.charge(text->elementCount)) {
        *text = TextLines();
        return false;
    }
    return true;
}

void appendBulgeArc(QPainterPath& path, const QPointF& from, const QPointF& to, double bulge, bool first)
{
    const auto straight = [&]() {
        if (first)
            path.moveTo(from);
        path.lineTo(to);
    };
    if (std::abs(bulge) < 1e-9) {
        straight();
        return;
    }
    const double c = std::hypot(to.x() - from.x(), to.y() - from.y());
    if (c < 1e-9) {
        if (first)
            path.moveTo(from);
        return;
    }
    const double theta = 4 * std::atan(bulge);
    const double half = std::abs(std::sin(theta / 2));
    if (half < 1e-12) {
        straight();
        return;
    }
    const double r = c / (2 * half);
    const double dd = r * r - c * c / 4;
    const double d = dd > 0 ? std::sqrt(dd) : 0.0;
    const QPointF mid = (from + to) / 2;
    const QPointF u(-(to.y() - from.y()) / c, (to.x() - from.x()) / c);
    const bool plus = (bulge > 0 && bulge <= 1) || bulge < -1;
    const QPointF centre = plus ? mid + d * u : mid - d * u;
    const double a0 = std::atan2(from.y() - centre.y(), from.x() - centre.x());
    const double a1 = std::atan2(to.y() - centre.y(), to.x() - centre.x());
    double sweep = a1 - a0;
    if (bulge > 0) {
        while (sweep < 0)
            sweep += kTwoPi;
    } else {
        while (sweep > 0)
            sweep -= kTwoPi;
    }
    const int n = stepsFor(qRadiansToDegrees(std::abs(sweep)), kMinArcSteps);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        const QPointF p = centre + r * QPointF(std::cos(a), std::sin(a));
        if (i == 0 && first)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
}

void appendArcSegments(QPainterPath& path, const QPointF& centre, double radius, double startDeg, double endDeg)
{
    // Angles are directions: reduced with fmod, so an angle near 1e18 cannot
    // stall a loop that adds 360 and a sweep of many turns cannot ask for
    // millions of samples.
    const double start = std::fmod(startDeg, 360.0);
    double sweep = std::fmod(std::fmod(endDeg, 360.0) - start, 360.0);
    if (sweep < 0)
        sweep += 360.0;
    int n = 0;
    if (sweep < 1e-9) {
        sweep = 360.0;
        n = kFullCircleSteps;
    } else {
        n = stepsFor(sweep, kMinArcSteps);
    }
    for (int i = 0; i <= n; ++i) {
        const double a = qDegreesToRadians(start + sweep * i / n);
        const QPointF p = centre + radius * QPointF(std::cos(a), std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
}

} // namespace DxfEntities
