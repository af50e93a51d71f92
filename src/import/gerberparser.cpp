#include "import/gerberparser.h"

#include "document/pathutils.h"
#include "fill/pathboolean.h"
#include "import/gerbermacro.h"
#include "import/readerfile.h"
#include "import/readerpaths.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QPolygonF>
#include <QRect>
#include <QRegularExpression>
#include <QtMath>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kRadToDeg = 57.29577951308232;
// The format allows polygon apertures of 3 to 12 vertices.
constexpr int kMinPolygonVertices = 3;
constexpr int kMaxPolygonVertices = 12;

struct Aperture
{
    int shape = 0; // 0 circle, 1 rectangle, 2 obround, 3 polygon, 4 macro
    double size1 = 0;
    double size2 = 0;
    int vertices = 0;
    QPainterPath macro; // around the flash point
    bool macroHoles = false;
};

// Flashes left out are named by their apertures, up to this many.
constexpr int kNamedMissedApertures = 5;

// Polarity work: the points handed to the polygon library, subjects and the
// clear areas cut from them, summed over every cut of a file. Some ten
// seconds of cutting; a layer at the point cap cleared all over takes a
// third of it, a crafted file that clears the same spots over and over more.
constexpr double kMaxClearWork = 100e6;

struct Context
{
    struct ElementOut
    {
        QPainterPath path;
        bool circle = false;
        bool area = false;        // a flash or a region; else a track's centre line
        bool clear = false;       // drawn under clear polarity
        QList<QPolygonF> swept;   // a clear track: its aperture swept along it
    };

    bool absolute = true;
    bool trailingZeros = false; // T format: trailing zeros omitted
    int xInt = 0, yInt = 0;     // integer digits, needed to pad T-format values
    int xDec = 6, yDec = 6;
    // Millimetres per file unit. A file that never names its unit is read in
    // inches, as the older photoplotter files that omit it were written.
    double unit = kMmPerInch;
    bool unitSet = false;     // by %MO, G70 or G71
    bool unitAssumed = false; // a value was scaled before any of them
    QMap<int, Aperture> apertures;
    QHash<QString, QStringList> macros; // by name: the statements of its %AM block
    int aperture = 0;
    int mode = 1;
    int operation = 0; // D01/D02/D03 stay in force until the next one
    QPointF current;
    bool currentSet = false;
    QPainterPath open;
    bool drawing = false;
    bool region = false; // between G36 and G37
    bool clear = false;  // clear polarity (%LPC) in force
    QList<QPolygonF> openSwept;
    int unknownClearAperture = -1; // a clear draw or flash whose extent is not known
    // Flashes of apertures never defined, or of macros that cannot be read.
    int missedFlashes = 0;
    QList<int> missedApertures;
    // The step-and-repeat block in force: its first output and its copies.
    qsizetype blockStart = 0;
    int repeatX = 1, repeatY = 1;
    double stepX = 0, stepY = 0;
    QList<ElementOut> outputs;
    ReaderPaths::PointBudget budget;
    int linear = 0, circular = 0, flashes = 0, regions = 0;
};

// The factor for a value read now.
double unitFactor(Context& ctx)
{
    ctx.unitAssumed = ctx.unitAssumed || !ctx.unitSet;
    return ctx.unit;
}

void flushCurrentPath(Context& ctx)
{
    if (!ctx.drawing)
        return;
    if (!ctx.open.isEmpty()) {
        ctx.budget.charge(ctx.open.elementCount());
        ctx.outputs.append({ctx.open, false, ctx.region, ctx.clear, ctx.openSwept});
    }
    ctx.open = QPainterPath();
    ctx.openSwept.clear();
    ctx.drawing = false;
}

// Closes the step-and-repeat block in force: its outputs are copied to every
// further position, row after row, in the order they were drawn.
void endRepeatBlock(Context& ctx)
{
    flushCurrentPath(ctx);
    const qsizetype end = ctx.outputs.size();
    const qint64 copies = qint64(ctx.repeatX) * ctx.repeatY - 1;
    if (copies > 0 && end > ctx.blockStart) {
        qint64 points = 0;
        for (qsizetype k = ctx.blockStart; k < end; ++k)
            points += ctx.outputs.at(k).path.elementCount();
        // In doubles: a crafted count times a large block passes 64 bits.
        const double added = double(points) * double(copies);
        if (!ctx.budget.charge(added > double(ReaderPaths::kMaxFilePoints) ? ReaderPaths::kMaxFilePoints + 1
                                                                            : qint64(added)))
            return;
        for (int iy = 0; iy < ctx.repeatY; ++iy) {
            for (int ix = 0; ix < ctx.repeatX; ++ix) {
                if (ix == 0 && iy == 0)
                    continue;
                const QPointF shift(ix * ctx.stepX, iy * ctx.stepY);
                for (qsizetype k = ctx.blockStart; k < end; ++k) {
                    Context::ElementOut copy = ctx.outputs.at(k);
                    copy.path.translate(shift);
                    for (QPolygonF& p : copy.swept)
                        p.translate(shift);
                    ctx.outputs.append(copy);
                }
            }
        }
    }
    ctx.blockStart = ctx.outputs.size();
    ctx.repeatX = ctx.repeatY = 1;
    ctx.stepX = ctx.stepY = 0;
}

// %SRX<n>Y<m>I<dx>J<dy>: a missing count is 1, a missing step 0.
void parseSR(Context& ctx, const QString& s)
{
    endRepeatBlock(ctx);
    static const QRegularExpression re(QStringLiteral("([XYIJ])([+-]?[0-9.]+)"));
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QChar axis = m.captured(1).at(0);
        bool ok = false;
        const double v = m.captured(2).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            continue;
        if (axis == QLatin1Char('X'))
            ctx.repeatX = int(std::clamp(v, 1.0, 1e9));
        else if (axis == QLatin1Char('Y'))
            ctx.repeatY = int(std::clamp(v, 1.0, 1e9));
        else if (axis == QLatin1Char('I'))
            ctx.stepX = v * unitFactor(ctx);
        else
            ctx.stepY = v * unitFactor(ctx);
    }
}

void parseFS(Context& ctx, QString s)
{
    if (s.startsWith(QLatin1Char('L')) || s.startsWith(QLatin1Char('T'))) {
        ctx.trailingZeros = s.startsWith(QLatin1Char('T'));
        s.remove(0, 1);
    }
    if (s.startsWith(QLatin1Char('A'))) {
        ctx.absolute = true;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1Char('I'))) {
        ctx.absolute = false;
        s.remove(0, 1);
    }
    for (int i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if ((c == QLatin1Char('X') || c == QLatin1Char('Y')) && i + 2 < s.size() && s.at(i + 1).isDigit()
            && s.at(i + 2).isDigit()) {
            const int intDigits = s.at(i + 1).digitValue();
            const int decDigits = s.at(i + 2).digitValue();
            if (c == QLatin1Char('X')) {
                ctx.xInt = intDigits;
                ctx.xDec = decDigits;
            } else {
                ctx.yInt = intDigits;
                ctx.yDec = decDigits;
            }
            i += 3;
        } else {
            ++i;
        }
    }
}

// Whether a ring of the outline lies inside another one.
bool hasHoles(const QPainterPath& outline)
{
    const QList<QPolygonF> rings = outline.toSubpathPolygons();
    for (qsizetype a = 0; a < rings.size(); ++a) {
        for (qsizetype b = 0; b < rings.size(); ++b) {
            if (a != b && !rings.at(a).isEmpty() && rings.at(b).containsPoint(rings.at(a).first(), Qt::OddEvenFill))
                return true;
        }
    }
    return false;
}

void parseAD(Context& ctx, const QString& s)
{
    if (!s.startsWith(QLatin1String("ADD")))
        return;
    int i = 3;
    while (i < s.size() && s.at(i).isDigit())
        ++i;
    if (i == 3 || i >= s.size())
        return;
    const int number = s.mid(3, i - 3).toInt();
    const qsizetype comma = s.indexOf(QLatin1Char(','), i);
    const QString name = s.mid(i, comma < 0 ? -1 : comma - i).trimmed();
    const auto macro = ctx.macros.constFind(name);
    if (macro != ctx.macros.constEnd()) {
        QList<double> parameters;
        if (comma >= 0) {
            for (const QString& part : s.mid(comma + 1).split(QLatin1Char('X'), Qt::SkipEmptyParts))
                parameters << part.toDouble();
        }
        const std::optional<QPainterPath> outline = GerberMacro::outline(macro.value(), parameters, unitFactor(ctx));
        if (!outline) {
            ctx.apertures.remove(number); // unreadable: its flashes are told as left out
            return;
        }
        ctx.budget.charge(outline->elementCount());
        Aperture ap;
        ap.shape = 4;
        ap.macro = *outline;
        ap.macroHoles = hasHoles(*outline);
        ctx.apertures.insert(number, ap);
        return;
    }
    // A standard template is one letter, before its comma (or, in older
    // files, right before its first size).
    if (name.size() > 1 && !name.at(1).isDigit() && name.at(1) != QLatin1Char('.'))
        return;
    const QChar tpl = s.at(i++);
    Aperture ap;
    if (tpl == QLatin1Char('C'))
        ap.shape = 0;
    else if (tpl == QLatin1Char('R'))
        ap.shape = 1;
    else if (tpl == QLatin1Char('O'))
        ap.shape = 2;
    else if (tpl == QLatin1Char('P'))
        ap.shape = 3;
    else
        return;
    if (i < s.size() && s.at(i) == QLatin1Char(','))
        ++i;
    QString params = s.mid(i);
    if (params.endsWith(QLatin1Char('*')))
        params.chop(1);
    const QStringList parts = params.split(QLatin1Char('X'), Qt::SkipEmptyParts);
    const auto part = [&](int k) { return k < parts.size() ? parts.at(k).toDouble() : 0.0; };
    const double unit = unitFactor(ctx);
    ap.size1 = part(0) * unit;
    if (ap.shape == 1 || ap.shape == 2)
        ap.size2 = part(1) * unit;
    if (ap.shape == 3) {
        const int n = parts.size() > 1 ? parts.at(1).toInt() : 0;
        ap.vertices = std::clamp(n, kMinPolygonVertices, kMaxPolygonVertices);
    }
    ctx.apertures.insert(number, ap);
}

void parseExtended(Context& ctx, QString cmd)
{
    if (cmd.endsWith(QLatin1Char('*')))
        cmd.chop(1);
    if (cmd.startsWith(QLatin1String("FS"))) {
        parseFS(ctx, cmd.mid(2));
    } else if (cmd.startsWith(QLatin1String("MO"))) {
        if (cmd.contains(QLatin1String("MM"))) {
            ctx.unit = 1.0;
            ctx.unitSet = true;
        } else if (cmd.contains(QLatin1String("IN"))) {
            ctx.unit = kMmPerInch;
            ctx.unitSet = true;
        }
    } else if (cmd.startsWith(QLatin1String("AD"))) {
        parseAD(ctx, cmd);
    } else if (cmd.startsWith(QLatin1String("LP"))) {
        flushCurrentPath(ctx);
        ctx.clear = cmd.mid(2).startsWith(QLatin1Char('C'));
    } else if (cmd.startsWith(QLatin1String("SR"))) {
        parseSR(ctx, cmd.mid(2));
    }
}

// One block between percent signs. An aperture macro is one definition
// whatever its asterisks; other blocks may hold several commands.
void parseExtendedBlock(Context& ctx, const QString& block)
{
    if (block.startsWith(QLatin1String("AM"))) {
        QStringList statements = block.split(QLatin1Char('*'));
        const QString name = statements.takeFirst().mid(2).trimmed();
        if (!name.isEmpty())
            ctx.macros.insert(name, statements);
        return;
    }
    for (const QString& part : block.split(QLatin1Char('*'), Qt::SkipEmptyParts))
        parseExtended(ctx, part.trimmed());
}

QPainterPath apertureOutline(const Aperture& ap, const QPointF& t)
{
    QPainterPath path;
    switch (ap.shape) {
    case 0:
        path.addEllipse(QRectF(t.x() - ap.size1 / 2, t.y() - ap.size1 / 2, ap.size1, ap.size1));
        break;
    case 1:
        path.addRect(QRectF(t.x() - ap.size1 / 2, t.y() - ap.size2 / 2, ap.size1, ap.size2));
        break;
    case 2:
        path.addEllipse(QRectF(t.x() - ap.size1 / 2, t.y() - ap.size2 / 2, ap.size1, ap.size2));
        break;
    case 4:
        path = ap.macro.translated(t);
        break;
    default: {
        const int n = std::max(kMinPolygonVertices, ap.vertices);
        const double r = ap.size1 / 2;
        for (int k = 0; k < n; ++k) {
            const double a = k * 2 * M_PI / n - M_PI / 2;
            const QPointF p = t + r * QPointF(std::cos(a), std::sin(a));
            if (k == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        path.closeSubpath();
        break;
    }
    }
    return path;
}

// One polygon per subpath, curves flattened as the polygon bridge flattens
// them (Qt's own flattening is too coarse at millimetre sizes).
QList<QPolygonF> flattened(const QPainterPath& path)
{
    QList<QPolygonF> out;
    for (const QList<QPointF>& points : PathUtils::pathToPoints(path))
        out.append(QPolygonF(points));
    return out;
}

double cross(const QPointF& o, const QPointF& a, const QPointF& b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Every aperture outline is convex, so the area it sweeps along a straight
// segment is the hull of its two end positions.
QPolygonF sweptHull(const QPolygonF& shape, const QPointF& from, const QPointF& to)
{
    QList<QPointF> pts;
    pts.reserve(2 * shape.size());
    for (const QPointF& p : shape)
        pts << p + from << p + to;
    std::sort(pts.begin(), pts.end(), [](const QPointF& a, const QPointF& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    QPolygonF hull;
    if (pts.size() < 3)
        return hull;
    hull.resize(2 * pts.size());
    qsizetype k = 0;
    for (qsizetype i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    for (qsizetype i = pts.size() - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The clear area a track drew since element `from` of the open path: the
// current aperture swept along each of its segments.
void sweepClearTrack(Context& ctx, int from)
{
    const auto it = ctx.apertures.constFind(ctx.aperture);
    // A macro need not be convex, which sweeping takes.
    if (it == ctx.apertures.constEnd() || it.value().shape == 4) {
        if (ctx.unknownClearAperture < 0)
            ctx.unknownClearAperture = ctx.aperture;
        return;
    }
    const QList<QPolygonF> outline = flattened(apertureOutline(it.value(), QPointF()));
    if (outline.isEmpty())
        return; // a zero-sized aperture clears nothing
    const QPolygonF& shape = outline.first();
    // Only the hulls added here are charged: the earlier ones were when they
    // were swept.
    const qsizetype before = ctx.openSwept.size();
    QPointF previous = ctx.open.elementAt(std::max(0, from - 1));
    for (int k = from; k < ctx.open.elementCount(); ++k) {
        const QPointF p = ctx.open.elementAt(k);
        ctx.openSwept.append(sweptHull(shape, previous, p));
        previous = p;
    }
    ctx.budget.charge(qint64(ctx.openSwept.size() - before) * shape.size());
}

void flash(Context& ctx, const QPointF& t)
{
    flushCurrentPath(ctx);
    const auto it = ctx.apertures.constFind(ctx.aperture);
    // A clear area is cut as its rings filled: a macro's holes would be
    // cleared too.
    const bool unknown = it == ctx.apertures.constEnd();
    if (ctx.clear && (unknown || it.value().macroHoles)) {
        if (ctx.unknownClearAperture < 0)
            ctx.unknownClearAperture = ctx.aperture;
        return;
    }
    if (unknown) {
        ++ctx.missedFlashes;
        // One past those named, to tell that more were left out.
        if (ctx.missedApertures.size() <= kNamedMissedApertures && !ctx.missedApertures.contains(ctx.aperture))
            ctx.missedApertures.append(ctx.aperture);
        return;
    }
    Context::ElementOut out;
    out.path = apertureOutline(it.value(), t);
    out.circle = it.value().shape == 0;
    out.area = true;
    out.clear = ctx.clear;
    ctx.budget.charge(out.path.elementCount());
    ctx.outputs.append(out);
    ++ctx.flashes;
}

void appendArc(Context& ctx, const QPointF& s, const QPointF& e, double i, double j)
{
    const QPointF c = s + QPointF(i, j);
    const double r = std::hypot(s.x() - c.x(), s.y() - c.y());
    if (r < 1e-9) {
        ctx.open.lineTo(e);
        return;
    }
    const double a1 = std::atan2(s.y() - c.y(), s.x() - c.x()) * kRadToDeg;
    const double a2 = std::atan2(e.y() - c.y(), e.x() - c.x()) * kRadToDeg;
    double w = a2 - a1;
    if (ctx.mode == 2) {
        while (w >= 0)
            w -= 360;
    } else {
        while (w <= 0)
            w += 360;
    }
    const int n = std::max(3, int(std::ceil(std::abs(w) / 5.0)));
    for (int k = 1; k <= n; ++k) {
        const double t = (a1 + k * w / n) * M_PI / 180.0;
        ctx.open.lineTo(c + r * QPointF(std::cos(t), std::sin(t)));
    }
}

// A value as written; T-format values drop trailing zeros, so they are padded
// on the right to the format's digit count before scaling.
double coordinateValue(Context& ctx, QString digits, bool xAxis)
{
    QString sign;
    if (!digits.isEmpty() && (digits.at(0) == QLatin1Char('+') || digits.at(0) == QLatin1Char('-')))
        sign = digits.at(0), digits.remove(0, 1);
    const int decimals = xAxis ? ctx.xDec : ctx.yDec;
    const int total = decimals + (xAxis ? ctx.xInt : ctx.yInt);
    if (ctx.trailingZeros && !digits.isEmpty() && digits.size() < total)
        digits = digits.leftJustified(total, QLatin1Char('0'));
    bool ok = false;
    const qint64 v = (sign + digits).toLongLong(&ok);
    if (!ok)
        return 0;
    return double(v) / std::pow(10.0, decimals) * unitFactor(ctx);
}

void coordinateData(Context& ctx, const QString& cmd)
{
    std::optional<double> x, y;
    double i = 0, j = 0;
    bool anyCoordinate = false;
    int op = -1;
    for (int k = 0; k < cmd.size();) {
        const QChar c = cmd.at(k);
        if (c == QLatin1Char('X') || c == QLatin1Char('Y') || c == QLatin1Char('I') || c == QLatin1Char('J')) {
            int e = k + 1;
            if (e < cmd.size() && (cmd.at(e) == QLatin1Char('+') || cmd.at(e) == QLatin1Char('-')))
                ++e;
            while (e < cmd.size() && cmd.at(e).isDigit())
                ++e;
            anyCoordinate = true;
            const bool xAxis = c == QLatin1Char('X') || c == QLatin1Char('I');
            const double v = coordinateValue(ctx, cmd.mid(k + 1, e - k - 1), xAxis);
            if (c == QLatin1Char('X'))
                x = v;
            else if (c == QLatin1Char('Y'))
                y = v;
            else if (c == QLatin1Char('I'))
                i = v;
            else
                j = v;
            k = e;
        } else if (c == QLatin1Char('D')) {
            int e = k + 1;
            while (e < cmd.size() && cmd.at(e).isDigit())
                ++e;
            bool ok = false;
            const int code = cmd.mid(k + 1, e - k - 1).toInt(&ok);
            op = ok && code >= 1 && code <= 3 ? code : 0;
            k = e;
        } else {
            ++k;
        }
    }
    if (op > 0) {
        ctx.operation = op;
    } else if (op < 0) {
        // Coordinates without a D code repeat the last one; a word with
        // neither (a stray line of a multi-line macro, say) does nothing.
        if (!anyCoordinate)
            return;
        op = ctx.operation;
    }

    if (!ctx.currentSet) {
        ctx.current = QPointF();
        ctx.currentSet = true;
    }
    QPointF target = ctx.current;
    if (ctx.absolute) {
        if (x)
            target.setX(*x);
        if (y)
            target.setY(*y);
    } else {
        target += QPointF(x.value_or(0), y.value_or(0));
    }

    switch (op) {
    case 2:
        flushCurrentPath(ctx);
        break;
    case 1: {
        if (!ctx.drawing) {
            ctx.open.moveTo(ctx.current);
            ctx.drawing = true;
        }
        const int from = ctx.open.elementCount();
        if (ctx.mode == 2 || ctx.mode == 3) {
            appendArc(ctx, ctx.current, target, i, j);
            ++ctx.circular;
        } else {
            ctx.open.lineTo(target);
            ++ctx.linear;
        }
        if (ctx.clear && !ctx.region)
            sweepClearTrack(ctx, from);
        break;
    }
    case 3:
        flash(ctx, target);
        break;
    default:
        break;
    }
    ctx.current = target;
}

void parseCommand(Context& ctx, QString cmd)
{
    if (cmd.isEmpty())
        return;
    const QChar first = cmd.at(0);
    if (first == QLatin1Char('G')) {
        if (cmd.size() <= 2 || !cmd.at(1).isDigit() || !cmd.at(2).isDigit())
            return;
        const int code = cmd.mid(1, 2).toInt();
        if (code == 4)
            return; // a comment: the rest is free text
        if (code >= 1 && code <= 3) {
            ctx.mode = code;
        } else if (code == 36) {
            flushCurrentPath(ctx);
            ctx.region = true;
            ++ctx.regions;
        } else if (code == 37) {
            flushCurrentPath(ctx);
            ctx.region = false;
        } else if (code == 70) {
            ctx.unit = kMmPerInch;
            ctx.unitSet = true;
        } else if (code == 71) {
            ctx.unit = 1.0;
            ctx.unitSet = true;
        }
        // What follows the code is a word of its own: another G code as in
        // "G75G03X…D01", coordinates, or an aperture select as in "G54D10".
        parseCommand(ctx, cmd.mid(3));
        return;
    }
    if (cmd.at(0) == QLatin1Char('D') && cmd.size() > 1 && !cmd.contains(QLatin1Char('X'))
        && !cmd.contains(QLatin1Char('Y'))) {
        bool ok = false;
        const int n = cmd.mid(1).toInt(&ok);
        if (ok && n > 9) {
            ctx.aperture = n;
            return;
        }
    }
    if (cmd.at(0) == QLatin1Char('M'))
        return;
    coordinateData(ctx, cmd);
}

// Closed test, so that the zero-width box of a straight vertical track counts.
bool overlaps(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The dark outputs by place: a uniform grid over the whole drawing, so that
// a clear run looks only at the outputs around it. An output over many cells
// is kept in a list of its own that every query reads.
class DarkIndex
{
public:
    DarkIndex(const QRectF& extent, qsizetype outputs)
        : m_extent(extent)
    {
        m_side = int(std::clamp(std::ceil(std::sqrt(double(outputs))), 1.0, double(kMaxSide)));
        m_cells.resize(qsizetype(m_side) * m_side);
    }

    void insert(int id, const QRectF& box)
    {
        const QRect c = cells(box);
        if (qint64(c.width()) * c.height() > kMaxCellsPerEntry) {
            m_wide.append(id);
            return;
        }
        for (int y = c.top(); y <= c.bottom(); ++y) {
            for (int x = c.left(); x <= c.right(); ++x)
                m_cells[qsizetype(y) * m_side + x].append(id);
        }
    }

    // Every id whose cells meet the box, once each (and the wide ones);
    // *visits grows by the entries read.
    QList<int> near(const QRectF& box, QList<int>& stamps, int stamp, double* visits) const
    {
        QList<int> out;
        const auto take = [&](int id) {
            if (stamps.at(id) != stamp) {
                stamps[id] = stamp;
                out.append(id);
            }
        };
        for (int id : m_wide)
            take(id);
        *visits += double(m_wide.size());
        const QRect c = cells(box);
        for (int y = c.top(); y <= c.bottom(); ++y) {
            for (int x = c.left(); x <= c.right(); ++x) {
                const QList<int>& cell = m_cells.at(qsizetype(y) * m_side + x);
                *visits += 1.0 + double(cell.size());
                for (int id : cell)
                    take(id);
            }
        }
        return out;
    }

private:
    static constexpr int kMaxSide = 512;
    static constexpr qint64 kMaxCellsPerEntry = 64;

    int cell(double v, double from, double size) const
    {
        if (!(size > 0))
            return 0;
        return int(std::clamp(std::floor((v - from) / size * m_side), 0.0, double(m_side - 1)));
    }
    QRect cells(const QRectF& box) const
    {
        const int x0 = cell(box.left(), m_extent.left(), m_extent.width());
        const int x1 = cell(box.right(), m_extent.left(), m_extent.width());
        const int y0 = cell(box.top(), m_extent.top(), m_extent.height());
        const int y1 = cell(box.bottom(), m_extent.top(), m_extent.height());
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    }

    QRectF m_extent;
    int m_side = 1;
    QList<QList<int>> m_cells;
    QList<int> m_wide;
};

// Each run of clear outputs is cut out of every dark output drawn before it:
// areas lose the cleared part, centre lines the stretches that lie in it.
// Each clear output is cut only from the dark ones its box meets, so the work
// grows with the shapes that meet, not with the layer. The clear outputs
// themselves leave the list. False when the work exceeds its cap, the
// polygon library cannot place the points or the reading was given up on.
bool subtractClearOutputs(QList<Context::ElementOut>& outputs)
{
    bool anyClear = false;
    QRectF extent;
    for (const Context::ElementOut& o : std::as_const(outputs)) {
        anyClear = anyClear || o.clear;
        const QRectF box = o.path.controlPointRect();
        extent = extent.isNull() ? box : extent.united(box);
    }
    if (!anyClear)
        return true;
    // A box test costs a small fraction of a point of a cut, one call of the
    // library as much as a few hundred points.
    constexpr double kBoxTestWork = 0.05;
    constexpr double kCutCallWork = 300;
    double work = 0;
    QList<Context::ElementOut> dark;
    QList<QRectF> darkBounds;
    QList<int> stamps;
    int stamp = 0;
    DarkIndex index(extent, outputs.size());
    for (qsizetype i = 0; i < outputs.size();) {
        if (!outputs.at(i).clear) {
            const QRectF box = outputs.at(i).path.controlPointRect();
            index.insert(int(dark.size()), box);
            dark.append(outputs.at(i));
            darkBounds.append(box);
            stamps.append(0);
            ++i;
            continue;
        }
        // The run's clear areas, and which dark output each one meets.
        QList<QList<QPolygonF>> areas;
        std::vector<std::pair<int, int>> meets; // dark output, clear area
        for (; i < outputs.size() && outputs.at(i).clear; ++i) {
            if (ReaderFile::cancelled())
                return false;
            const Context::ElementOut& o = outputs.at(i);
            const QList<QPolygonF> polygons = o.area ? flattened(o.path) : o.swept;
            QRectF box;
            for (const QPolygonF& p : polygons)
                box = box.isNull() ? p.boundingRect() : box.united(p.boundingRect());
            if (polygons.isEmpty())
                continue;
            double visits = 0;
            for (int d : index.near(box, stamps, ++stamp, &visits)) {
                if (overlaps(darkBounds.at(d), box))
                    meets.emplace_back(d, int(areas.size()));
            }
            areas.append(polygons);
            work += kBoxTestWork * visits;
            if (work > kMaxClearWork)
                return false;
        }
        std::sort(meets.begin(), meets.end());
        for (size_t m = 0; m < meets.size();) {
            if (ReaderFile::cancelled())
                return false;
            const int d = meets[m].first;
            QList<QPolygonF> clip;
            for (; m < meets.size() && meets[m].first == d; ++m)
                clip << areas.at(meets[m].second);
            Context::ElementOut& out = dark[d];
            work += kCutCallWork;
            QPainterPath cut;
            bool changed = false;
            const bool ok = out.area
                                ? FillAlgorithm::subtractAreas(out.path, clip, &cut, &changed, &work, kMaxClearWork,
                                                               ReaderFile::cancelled)
                                : FillAlgorithm::clipLinesOutside(out.path, clip, &cut, &changed, &work, kMaxClearWork,
                                                                  ReaderFile::cancelled);
            if (!ok)
                return false;
            if (!changed)
                continue; // only near a clear area: keeps its curves and its kind
            out.path = cut;
            out.circle = false;
            darkBounds[d] = cut.controlPointRect();
        }
    }
    outputs = dark;
    return true;
}

QString missedApertureNames(const QList<int>& numbers)
{
    QStringList names;
    for (qsizetype k = 0; k < numbers.size() && k < kNamedMissedApertures; ++k)
        names << QStringLiteral("D%1").arg(numbers.at(k));
    if (numbers.size() > kNamedMissedApertures)
        names << QStringLiteral("…");
    return names.join(QStringLiteral("、"));
}

bool hasNoExtent(const QRectF& box) { return !(box.width() > 0) && !(box.height() > 0); }

QString decodeText(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    const QString utf8 = QString::fromUtf8(data);
    if (utf8.contains(QChar(0xFFFD)))
        return QString::fromLatin1(data);
    return utf8;
}

} // namespace

ReaderResult GerberParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    return parseContent(bytes, path);
}

ReaderResult GerberParser::parseContent(const QByteArray& data, const QString& sourceName)
{
    ReaderResult result;
    const QString text = decodeText(data).trimmed();
    if (text.isEmpty()) {
        result.error = QStringLiteral("Gerber 文件内容为空");
        return result;
    }

    Context ctx;
    // Words end at an asterisk and extended blocks at their closing percent
    // sign; line breaks separate nothing, so a command may span lines.
    QString word;
    for (qsizetype k = 0; k < text.size() && !ctx.budget.exceeded(); ++k) {
        const QChar c = text.at(k);
        if (c == QLatin1Char('%')) {
            parseCommand(ctx, word.trimmed());
            word.clear();
            const qsizetype close = text.indexOf(QLatin1Char('%'), k + 1);
            if (close < 0)
                break; // an unclosed block: nothing after it is read
            QString block = text.mid(k + 1, close - k - 1);
            block.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            parseExtendedBlock(ctx, block.trimmed());
            k = close;
        } else if (c == QLatin1Char('*')) {
            if (ReaderFile::cancelled())
                return ReaderResult{false, ReaderFile::cancelledText(), {}};
            parseCommand(ctx, word.trimmed());
            word.clear();
        } else if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            word.append(c);
        }
    }
    parseCommand(ctx, word.trimmed());
    endRepeatBlock(ctx);
    if (ctx.budget.exceeded()) {
        result.error = QStringLiteral("Gerber 文件的图形点数超过上限（%1 个），无法导入").arg(ReaderPaths::kMaxFilePoints);
        return result;
    }
    if (ctx.unknownClearAperture >= 0) {
        result.error = QStringLiteral("Gerber 文件的清除极性图形使用了无法读取的光圈 D%1，无法从图形中扣除，未导入")
                           .arg(ctx.unknownClearAperture);
        return result;
    }
    if (!subtractClearOutputs(ctx.outputs)) {
        result.error = ReaderFile::cancelled()
                           ? ReaderFile::cancelledText()
                           : QStringLiteral("Gerber 文件的清除极性图形无法从图形中扣除（超出运算上限或坐标范围），未导入");
        return result;
    }
    // Given up on after the last element: what was read is not the file.
    if (ReaderFile::cancelled())
        return ReaderResult{false, ReaderFile::cancelledText(), {}};

    if (ctx.outputs.isEmpty()) {
        result.error = QStringLiteral("Gerber 文件中无可导入的图形（共 %1 段线、%2 个圆弧、%3 个 Flash、%4 个区域）")
                           .arg(ctx.linear)
                           .arg(ctx.circular)
                           .arg(ctx.flashes)
                           .arg(ctx.regions);
        return result;
    }

    ImportGeometry& g = result.geometry;
    const QString baseName = sourceName.isEmpty() ? QString() : QFileInfo(sourceName).completeBaseName();
    const QString layer = baseName.isEmpty() ? QStringLiteral("GBR") : baseName;
    g.format = QStringLiteral("GBR");
    g.layerNames << layer;
    // The artwork is Y-up; the scene is Y-down.
    const QTransform toScene = ReaderPaths::flipY();
    for (const Context::ElementOut& out : std::as_const(ctx.outputs)) {
        // A straight track has a box of no width or no height and is kept;
        // only a draw of no length (or a flash of no size) marks nothing.
        if (out.path.isEmpty() || hasNoExtent(out.path.boundingRect()))
            continue;
        const QPainterPath scenePath = toScene.map(out.path);
        ImportGeometry::Element e = ReaderPaths::centredElement(scenePath);
        e.type = out.circle ? ImportGeometry::Element::Circle : ImportGeometry::Element::Polyline;
        e.layerName = layer;
        g.elements.append(e);
        ReaderPaths::appendPath(g.combinedPath, scenePath);
        if (out.circle)
            ++g.circleCount;
        else
            ++g.polylineCount;
    }
    if (g.elements.isEmpty()) {
        result.geometry = ImportGeometry();
        result.error = QStringLiteral("Gerber 文件中无可导入的图形");
        return result;
    }
    if (ctx.unitAssumed)
        g.warnings << QStringLiteral("Gerber 文件未指定单位（无 %MO、G70 或 G71），已按英寸读取");
    if (ctx.missedFlashes > 0)
        g.warnings << QStringLiteral("Gerber 文件中有 %1 个 Flash 的光圈未定义或无法读取（%2），未导入")
                          .arg(ctx.missedFlashes)
                          .arg(missedApertureNames(ctx.missedApertures));
    g.arcCount = ctx.circular;
    g.bounds = g.combinedPath.boundingRect();
    result.ok = true;
    return result;
}
