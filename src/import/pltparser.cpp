/*
 * Reads plotter text into an ImportGeometry. The text is decoded, cut into commands and run one by
 * one against a State, which collects strokes and circles in plotter units with Y up. Strokes are
 * stored per pen, so flush must run before the pen changes and once more after the last command.
 * At the end everything is mapped to scene millimetres with Y down, each subpath and each circle
 * becoming an element whose layer index is its pen number minus one.
 */
#include "import/pltparser.h"

#include "import/readerfile.h"
#include "import/readerpaths.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtMath>

#include <algorithm>

namespace {

// 40 plotter units make one millimetre.
constexpr double kPlotterUnitMm = 0.025;
constexpr int kCircleSegments = 72;
constexpr int kMaxPen = 255;

// Reads with the C locale, so the decimal sign is a point whatever the system's language. On
// failure *value keeps what the caller put there.
bool parseNum(const QString& text, double* value)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok)
        *value = v;
    return ok;
}

// Commas and whitespace separate alike and empty parts are dropped: "1600, -600" gives two
// arguments.
QStringList splitArgs(const QString& args)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    if (args.isEmpty())
        return {};
    return args.split(separators, Qt::SkipEmptyParts);
}

// A polygon of 72 chords, 5° each, used for the combined path; the circle's own element keeps its
// true curve.
void appendCircle(QPainterPath& path, const QPointF& c, double r)
{
    path.moveTo(c + QPointF(r, 0));
    for (int i = 1; i <= kCircleSegments; ++i) {
        const double t = i * 2 * M_PI / kCircleSegments;
        path.lineTo(c + r * QPointF(std::cos(t), std::sin(t)));
    }
}

// The turn from `from` to `to` around c in radians, above 0 and up to 2π. From 350° to 10° the
// difference of -340° becomes 20°; equal directions give a full turn, not 0.
double ccwAngle(const QPointF& from, const QPointF& to, const QPointF& c)
{
    double d = std::atan2(to.y() - c.y(), to.x() - c.x()) - std::atan2(from.y() - c.y(), from.x() - c.x());
    while (d <= 0)
        d += 2 * M_PI;
    while (d > 2 * M_PI)
        d -= 2 * M_PI;
    return d;
}

// The arc from p1 to p2 that turns by sweepDeg degrees, in 5° steps.
void appendArc(QPainterPath& path, const QPointF& p1, const QPointF& p2, double sweepDeg)
{
    if (std::abs(sweepDeg) <= 1e-12) {
        path.lineTo(p2);
        return;
    }
    const QPointF d = p2 - p1;
    const double chord = std::hypot(d.x(), d.y());
    if (chord < 1e-9)
        return;
    const double alpha = std::abs(sweepDeg) * M_PI / 180.0;
    if (alpha < 1e-6 || std::abs(std::sin(alpha / 2)) < 1e-9) {
        path.lineTo(p2);
        return;
    }
    // Distance from the chord's middle to the centre, along the normal n. A chord of 100 with a
    // 90° sweep gives 50. It turns negative above 180°, which does no harm because both sides are
    // tried.
    const double h = chord / (2 * std::sin(alpha / 2)) * std::cos(alpha / 2);
    const QPointF n(-d.y() / chord, d.x() / chord);
    const QPointF m = (p1 + p2) / 2;
    const double required = sweepDeg > 0 ? alpha : 2 * M_PI - alpha;
    QPointF centre;
    bool found = false;
    // Both sides of the chord offer a centre with the same radius. The counter-clockwise angle
    // from p1 to p2 tells them apart: a sweep of 90° needs 90° there, a sweep of -90° needs 270°.
    for (const QPointF& candidate : {m + h * n, m - h * n}) {
        if (std::abs(ccwAngle(p1, p2, candidate) - required) <= 0.01) {
            centre = candidate;
            found = true;
            break;
        }
    }
    if (!found) {
        path.lineTo(p2);
        return;
    }
    const QPointF r1 = p1 - centre;
    const double radius = std::hypot(r1.x(), r1.y());
    const double theta0 = std::atan2(r1.y(), r1.x());
    // The sign carries the direction: a clockwise arc is measured backwards from p2 to p1 and
    // negated.
    const double delta = sweepDeg > 0 ? ccwAngle(p1, p2, centre) : -ccwAngle(p2, p1, centre);
    // Rounded up so that no step exceeds 5°: 12° gives three steps of 4°.
    const int steps = std::max(2, int(std::ceil(std::abs(delta) * 180.0 / M_PI / 5.0)));
    for (int i = 1; i <= steps; ++i) {
        const double t = theta0 + i * delta / steps;
        path.lineTo(centre + radius * QPointF(std::cos(t), std::sin(t)));
    }
}

// Strokes drawn with one pen, possibly many subpaths, still in plotter units.
struct PenPath
{
    int pen = 1;
    QPainterPath path;
};

struct PenCircle
{
    int pen = 1;
    ImportGeometry::Element element;
};

// The plotter's state while the commands run. `open` says that `path` already has a starting
// point, so the next line can be added without a moveTo.
struct State
{
    QPointF current;
    int pen = 1;
    bool absolute = true;
    bool penDown = false;
    bool open = false;
    QPainterPath path;
    QList<PenPath> penPaths;
    QList<PenCircle> circles;
    int lines = 0;
    int arcs = 0;
    int circleCount = 0;

    // Stores the strokes under the pen that drew them. Qt also calls a path empty when it holds
    // just a move; such a path stays, with `open` unchanged, so in "PU100,100;SP2;PD200,200" the
    // line still starts at 100,100 and belongs to pen 2.
    void flush()
    {
        if (path.isEmpty())
            return;
        penPaths.append({pen, path});
        path = QPainterPath();
        open = false;
    }

    QPointF target(double x, double y) const
    {
        return absolute ? QPointF(x, y) : current + QPointF(x, y);
    }

    // Pen up: a move; pen down: a line from the current point.
    void plotTo(const QPointF& p, bool down)
    {
        if (down) {
            if (!open) {
                path.moveTo(current);
                open = true;
            }
            path.lineTo(p);
            ++lines;
        } else {
            path.moveTo(p);
            open = true;
        }
        current = p;
    }

    // Each pair moves `current`, so relative pairs add up: from the origin, "PR10,0,0,10" goes to
    // (10,0) and then (10,10). An odd last number is ignored, and an unreadable pair is skipped
    // without moving.
    void plotPairs(const QStringList& args, bool down)
    {
        for (int i = 0; i + 1 < args.size(); i += 2) {
            double x = 0, y = 0;
            if (!parseNum(args.at(i), &x) || !parseNum(args.at(i + 1), &y))
                continue;
            plotTo(target(x, y), down);
        }
    }

    // The radius is the distance from the current point to the centre, and the end point is the
    // start turned by sweepDeg, counter-clockwise when positive. From (100,0) around the origin,
    // 90° ends at (0,100).
    void arc(const QPointF& centre, double sweepDeg)
    {
        const QPointF p1 = current;
        const double r = std::hypot(p1.x() - centre.x(), p1.y() - centre.y());
        const double t = std::atan2(p1.y() - centre.y(), p1.x() - centre.x()) + sweepDeg * M_PI / 180.0;
        const QPointF p2 = centre + r * QPointF(std::cos(t), std::sin(t));
        if (!open) {
            path.moveTo(p1);
            open = true;
        }
        appendArc(path, p1, p2, sweepDeg);
        ++arcs;
        current = p2;
    }
};

// Carries out one command. A mnemonic not handled here, LB among them, changes nothing.
void runCommand(State& st, const QString& mnemonic, const QStringList& args)
{
    if (mnemonic == QLatin1String("IN")) {
        st.flush();
        // flush leaves `open` set when it stored nothing; cleared here so that the next line
        // starts from the origin and not from an earlier move.
        st.open = false;
        st.current = QPointF();
        st.pen = 1;
        st.absolute = true;
        st.penDown = false;
    } else if (mnemonic == QLatin1String("PA") || mnemonic == QLatin1String("PR")) {
        st.absolute = mnemonic == QLatin1String("PA");
        st.plotPairs(args, st.penDown);
    } else if (mnemonic == QLatin1String("SP")) {
        // Flushed before the pen changes, or earlier strokes would get the new pen. A missing
        // number or one outside 1 to kMaxPen keeps the current pen.
        st.flush();
        double n = 0;
        if (!args.isEmpty() && parseNum(args.first(), &n) && n >= 1 && n <= kMaxPen)
            st.pen = int(n);
    } else if (mnemonic == QLatin1String("PU") || mnemonic == QLatin1String("PD")) {
        st.penDown = mnemonic == QLatin1String("PD");
        st.plotPairs(args, st.penDown);
    } else if (mnemonic == QLatin1String("CI")) {
        double r = 0;
        // Written as a negation so that NaN is refused as well.
        if (args.isEmpty() || !parseNum(args.first(), &r) || !(r > 0))
            return;
        PenCircle c;
        c.pen = st.pen;
        c.element.type = ImportGeometry::Element::Circle;
        // The path lies around the origin and the position goes into `center`. The current point
        // and the open stroke stay as they are, so drawing continues after a circle.
        c.element.localPath.addEllipse(QRectF(-r, -r, 2 * r, 2 * r));
        c.element.center = st.current;
        st.circles.append(c);
        ++st.circleCount;
    } else if (mnemonic == QLatin1String("AA") || mnemonic == QLatin1String("AR")) {
        double x = 0, y = 0, a = 0;
        if (args.size() < 3 || !parseNum(args.at(0), &x) || !parseNum(args.at(1), &y)
            || !parseNum(args.at(2), &a))
            return;
        // The mnemonic alone decides how the centre is read; PA and PR have no say here.
        const QPointF centre = mnemonic == QLatin1String("AA") ? QPointF(x, y) : st.current + QPointF(x, y);
        st.arc(centre, a);
    }
}

} // namespace

// A byte order mark selects UTF-16 or UTF-8. Without one the bytes are taken as Latin-1, where
// every byte is a character, so decoding cannot fail. For UTF-16 an odd last byte is dropped: 7
// bytes leave 4 after the mark.
QString PltParser::decode(const QByteArray& bytes)
{
    const auto* u = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE)
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2, (n - 2) / 2 * 2));
    if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2, (n - 2) / 2 * 2));
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromLatin1(bytes);
}

ReaderResult PltParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    // This replaces the whole result, so the path can be recorded only afterwards.
    result = parseContent(decode(bytes));
    result.geometry.filePath = path;
    return result;
}

ReaderResult PltParser::parseContent(const QString& text)
{
    // Carriage returns and semicolons become newlines, so one split handles every separator.
    QString flat = text;
    flat.replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QLatin1Char(';'), QLatin1Char('\n'));
    const QStringList parts = flat.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    State st;
    for (const QString& part : parts) {
        if (ReaderFile::cancelled())
            return ReaderResult{false, ReaderFile::cancelledText(), {}};
        QString rest = part.simplified();
        // Each round removes at least the two characters of the mnemonic, so the loop ends; a
        // leftover single character is ignored.
        while (rest.size() >= 2) {
            const QString mnemonic = rest.left(2).toUpper();
            QString argText = rest.mid(2).trimmed();
            rest.clear();
            // Commands may follow each other without a separator ("PUPA1600 -600"):
            // a mnemonic whose arguments begin with letters takes none, and the
            // letters start the next command. A label's text is its own.
            if (mnemonic != QLatin1String("LB") && argText.size() >= 2 && argText.at(0).isLetter()
                && argText.at(1).isLetter()) {
                rest = argText;
                argText.clear();
            }
            runCommand(st, mnemonic, splitArgs(argText));
        }
    }
    // The last strokes have no pen change after them to store them.
    st.flush();

    ReaderResult result;
    ImportGeometry& g = result.geometry;
    g.polylineCount = st.lines;
    g.arcCount = st.arcs;
    g.circleCount = st.circleCount;

    // Plotter units to millimetres, then the plotter's Y-up to the scene's Y-down.
    const QTransform toScene = QTransform::fromScale(kPlotterUnitMm, kPlotterUnitMm) * QTransform::fromScale(1, -1);

    QPainterPath combined;
    for (const PenPath& pp : std::as_const(st.penPaths))
        combined.addPath(pp.path);
    for (const PenCircle& c : std::as_const(st.circles))
        appendCircle(combined, c.element.center, c.element.localPath.boundingRect().width() / 2);
    // The point (1600, -600) becomes (40, 15) in the scene.
    g.combinedPath = toScene.map(combined);
    g.bounds = g.combinedPath.boundingRect();
    g.format = QStringLiteral("PLT");

    QMap<int, QString> layers;
    // One shared name per pen: a file of many strokes would otherwise hold
    // one copy per element.
    QMap<int, QString> names;
    const auto layerName = [&names](int pen) {
        auto it = names.find(pen);
        if (it == names.end())
            it = names.insert(pen, QStringLiteral("SP%1").arg(pen));
        return *it;
    };
    // Room for every element at once: growing a list of hundreds of
    // thousands holds its old and its new room together.
    qsizetype starts = st.circles.size();
    for (const PenPath& pp : std::as_const(st.penPaths)) {
        for (int i = 0; i < pp.path.elementCount(); ++i)
            starts += pp.path.elementAt(i).isMoveTo() ? 1 : 0;
    }
    g.elements.reserve(starts);
    for (const PenPath& pp : std::as_const(st.penPaths)) {
        // Mapped before it is cut, so that centres and bounds are computed in scene millimetres.
        const QPainterPath mapped = toScene.map(pp.path);
        ReaderPaths::forEachSubpath(mapped, [&](const QPainterPath& sub) {
            ImportGeometry::Element e = ReaderPaths::centredElement(sub);
            e.layerIndex = pp.pen - 1;
            e.layerName = layerName(pp.pen);
            layers.insert(e.layerIndex, e.layerName);
            g.elements.append(std::move(e));
        });
    }
    for (const PenCircle& c : std::as_const(st.circles)) {
        ImportGeometry::Element e = c.element;
        // toScene only scales and flips, without a shift, so path and centre can be mapped
        // separately and the path stays around the origin. The bounds must be taken after the
        // mapping.
        e.localPath = toScene.map(e.localPath);
        e.center = toScene.map(e.center);
        e.localBounds = e.localPath.boundingRect();
        e.layerIndex = c.pen - 1;
        e.layerName = layerName(c.pen);
        layers.insert(e.layerIndex, e.layerName);
        g.elements.append(std::move(e));
    }
    // Sorted by pen and limited to pens that produced elements, so layerIndex is no position in
    // this list: pens 1 and 3 give two names but the indexes 0 and 2.
    g.layerNames = layers.values();

    result.ok = hasImportableContent(g);
    if (!result.ok) {
        result.error = QStringLiteral("PLT 文件不含可绘制内容（共识别 %1 条指令，%2 段线，%3 圆弧，%4 圆）")
                           .arg(parts.size())
                           .arg(g.polylineCount)
                           .arg(g.arcCount)
                           .arg(g.circleCount);
    }
    return result;
}
