#include "import/svgparser.h"

#include "document/comparerules.h"
#include "import/readerfile.h"
#include "import/readerpaths.h"
#include "import/svgparserpath.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtMath>

#include <cmath>

namespace {

constexpr double kMmPerPx = 25.4 / 96;
constexpr double kDefaultFontSize = 12;
// Font sizes beyond this (user units) are held to it.
constexpr double kMaxFontSize = 1e5;
// Elements nest at most this deep; each level is one call of processElement.
constexpr int kMaxDepth = 512;
// The widest and tallest shape the document takes (mm); a drawing beyond it
// (a viewBox of 1e-300, say) has no size that can be marked or saved.
constexpr double kMaxExtentMm = 100000.0;

const QRegularExpression& listSeparator()
{
    static const QRegularExpression re(QStringLiteral("[,\\s]+"));
    return re;
}

QStringList splitList(const QString& text) { return text.split(listSeparator(), Qt::SkipEmptyParts); }

// Number and unit of a length; false when the text is none.
bool splitLength(const QString& text, double* number, QString* unit)
{
    static const QRegularExpression re(QStringLiteral("^([+-]?[\\d.]+(?:[eE][+-]?\\d+)?)\\s*([a-zA-Z%]*)$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    bool ok = false;
    *number = m.captured(1).toDouble(&ok);
    *unit = m.captured(2).toLower();
    return ok && std::isfinite(*number);
}

// Millimetres per unit; 0 for a unit without a fixed size (%, em, ex, …).
double mmPerUnit(const QString& unit)
{
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return kMmPerPx;
    if (unit == QLatin1String("mm"))
        return 1;
    if (unit == QLatin1String("cm"))
        return 10;
    if (unit == QLatin1String("m"))
        return 1000;
    if (unit == QLatin1String("in"))
        return 25.4;
    if (unit == QLatin1String("pt"))
        return 25.4 / 72;
    if (unit == QLatin1String("pc"))
        return 25.4 / 6;
    return 0;
}

// A length in millimetres; a unit without a fixed size gives the bare number.
double parseLength(const QString& text, bool* ok, double fallback = 0)
{
    double number = 0;
    QString unit;
    *ok = splitLength(text, &number, &unit);
    if (!*ok)
        return fallback;
    const double f = mmPerUnit(unit);
    return f > 0 ? number * f : number;
}

// A length in user units (pixels): "24px" is 24, "10mm" some 37.8; a unit
// without a fixed size gives the bare number.
double userLength(const QString& text, double fallback)
{
    double number = 0;
    QString unit;
    if (!splitLength(text, &number, &unit))
        return fallback;
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return number;
    const double f = mmPerUnit(unit);
    return f > 0 ? number * f / kMmPerPx : number;
}

bool isShapeTag(QStringView name)
{
    static const QStringList tags = {QStringLiteral("path"),    QStringLiteral("line"),    QStringLiteral("rect"),
                                     QStringLiteral("circle"),  QStringLiteral("ellipse"), QStringLiteral("polygon"),
                                     QStringLiteral("polyline")};
    return tags.contains(name);
}

QTransform parseTransform(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("([a-zA-Z]+)\\s*\\(([^)]*)\\)"));
    QTransform result;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).toLower();
        QList<double> n;
        for (const QString& part : splitList(m.captured(2))) {
            bool ok = false;
            const double v = part.toDouble(&ok);
            if (ok && std::isfinite(v))
                n.append(v);
        }
        const auto arg = [&](int i) { return i < n.size() ? n.at(i) : 0.0; };
        QTransform t;
        if (name == QLatin1String("translate")) {
            t.translate(arg(0), arg(1));
        } else if (name == QLatin1String("scale")) {
            if (n.isEmpty())
                t.scale(1, 1);
            else
                t.scale(n.at(0), n.size() > 1 ? n.at(1) : n.at(0));
        } else if (name == QLatin1String("rotate")) {
            if (n.size() < 3)
                t.rotate(arg(0));
            else
                t.translate(n.at(1), n.at(2)).rotate(n.at(0)).translate(-n.at(1), -n.at(2));
        } else if (name == QLatin1String("skewx")) {
            t.shear(std::tan(qDegreesToRadians(arg(0))), 0);
        } else if (name == QLatin1String("skewy")) {
            t.shear(0, std::tan(qDegreesToRadians(arg(0))));
        } else if (name == QLatin1String("matrix") && n.size() == 6) {
            t = QTransform(n.at(0), n.at(1), n.at(2), n.at(3), n.at(4), n.at(5));
        }
        result = t * result;
    }
    return result;
}

QTransform rootTransform(const QXmlStreamAttributes& a)
{
    bool wOk = false, hOk = false;
    const double w = parseLength(a.value(QLatin1String("width")).toString(), &wOk);
    const double h = parseLength(a.value(QLatin1String("height")).toString(), &hOk);
    const bool sizeUsable = wOk && w > 0 && hOk && h > 0;
    const QStringList vb = splitList(a.value(QLatin1String("viewBox")).toString().trimmed());
    double vx = 0, vy = 0, vw = 0, vh = 0;
    if (vb.size() == 4) {
        vx = vb.at(0).toDouble();
        vy = vb.at(1).toDouble();
        vw = vb.at(2).toDouble();
        vh = vb.at(3).toDouble();
    }
    const bool viewBoxUsable = vb.size() == 4 && vw > 0 && vh > 0;
    if (viewBoxUsable && sizeUsable) {
        const double s = std::min(w / vw, h / vh);
        return QTransform().translate((w - vw * s) / 2 - vx * s, (h - vh * s) / 2 - vy * s).scale(s, s);
    }
    if (viewBoxUsable)
        return QTransform().scale(kMmPerPx, kMmPerPx).translate(-vx, -vy);
    // Without a viewBox the user unit is the CSS pixel; width and height
    // only size the viewport.
    return QTransform::fromScale(kMmPerPx, kMmPerPx);
}

// The style attribute's declaration of a property, when it has one.
bool styleValue(const QString& style, QLatin1String property, QString* value)
{
    bool found = false;
    for (const QString& decl : style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = decl.indexOf(QLatin1Char(':'));
        if (colon > 0 && decl.left(colon).trimmed() == property) {
            *value = decl.mid(colon + 1).trimmed();
            found = true;
        }
    }
    return found;
}

// Hidden by its display or visibility, the style attribute's declaration
// taking precedence over the attribute of the same name (most editors hide a
// layer with style="display:none").
bool isHidden(const QXmlStreamAttributes& a)
{
    const QString style = a.value(QLatin1String("style")).toString();
    QString display = a.value(QLatin1String("display")).toString();
    QString visibility = a.value(QLatin1String("visibility")).toString();
    if (!style.isEmpty()) {
        styleValue(style, QLatin1String("display"), &display);
        styleValue(style, QLatin1String("visibility"), &visibility);
    }
    return display == QLatin1String("none") || visibility == QLatin1String("hidden");
}

double number(const QXmlStreamAttributes& a, const char* name)
{
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QPainterPath roundedRect(double x, double y, double w, double h, double rx, double ry)
{
    QPainterPath p;
    p.moveTo(x + rx, y);
    p.lineTo(x + w - rx, y);
    p.arcTo(QRectF(x + w - 2 * rx, y, 2 * rx, 2 * ry), 90, -90);
    p.lineTo(x + w, y + h - ry);
    p.arcTo(QRectF(x + w - 2 * rx, y + h - 2 * ry, 2 * rx, 2 * ry), 0, -90);
    p.lineTo(x + rx, y + h);
    p.arcTo(QRectF(x, y + h - 2 * ry, 2 * rx, 2 * ry), 270, -90);
    p.lineTo(x, y + ry);
    p.arcTo(QRectF(x, y, 2 * rx, 2 * ry), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath shapePath(QStringView name, const QXmlStreamAttributes& a)
{
    QPainterPath p;
    if (name == QLatin1String("path")) {
        const QString d = a.value(QLatin1String("d")).toString();
        if (!d.isEmpty())
            p = svgpath::parse(d, ReaderPaths::kMaxFilePoints);
    } else if (name == QLatin1String("line")) {
        p.moveTo(number(a, "x1"), number(a, "y1"));
        p.lineTo(number(a, "x2"), number(a, "y2"));
    } else if (name == QLatin1String("rect")) {
        const double x = number(a, "x"), y = number(a, "y");
        const double w = number(a, "width"), h = number(a, "height");
        if (!(w > 0 && h > 0))
            return p;
        double rx = number(a, "rx"), ry = number(a, "ry");
        if (rx <= 0)
            rx = ry;
        if (ry <= 0)
            ry = rx;
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        if (rx <= 0 && ry <= 0)
            p.addRect(x, y, w, h);
        else
            p = roundedRect(x, y, w, h, rx, ry);
    } else if (name == QLatin1String("circle")) {
        const double r = number(a, "r");
        if (r > 0)
            p.addEllipse(QRectF(number(a, "cx") - r, number(a, "cy") - r, 2 * r, 2 * r));
    } else if (name == QLatin1String("ellipse")) {
        const double rx = number(a, "rx"), ry = number(a, "ry");
        if (rx > 0 && ry > 0)
            p.addEllipse(QRectF(number(a, "cx") - rx, number(a, "cy") - ry, 2 * rx, 2 * ry));
    } else if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
        // Split in place and stopped past the file's cap: a list of every
        // part of a huge attribute would take many times its size.
        const QStringView text = a.value(QLatin1String("points"));
        QList<QPointF> points;
        qsizetype pos = 0;
        const auto nextPart = [&](QStringView* part) {
            const auto isSeparator = [&](qsizetype i) {
                return text.at(i) == QLatin1Char(',') || text.at(i).isSpace();
            };
            while (pos < text.size() && isSeparator(pos))
                ++pos;
            const qsizetype start = pos;
            while (pos < text.size() && !isSeparator(pos))
                ++pos;
            *part = text.mid(start, pos - start);
            return pos > start;
        };
        QStringView xs, ys;
        while (points.size() <= ReaderPaths::kMaxFilePoints && nextPart(&xs) && nextPart(&ys)) {
            bool okX = false, okY = false;
            const double x = xs.toDouble(&okX);
            const double y = ys.toDouble(&okY);
            if (okX && okY && std::isfinite(x) && std::isfinite(y))
                points.append(QPointF(x, y));
        }
        if (points.size() >= 2) {
            p.moveTo(points.first());
            for (qsizetype i = 1; i < points.size(); ++i)
                p.lineTo(points.at(i));
            if (name == QLatin1String("polygon"))
                p.closeSubpath();
        }
    }
    return p;
}

struct Context
{
    QXmlStreamReader& xml;
    ReaderPaths::PointBudget budget;
    QString error; // set once; reading stops

    bool failed() const { return !error.isEmpty(); }
};

// One line of a text: its characters, where its baseline starts (user
// units) and its font size.
struct TextRun
{
    QString text;
    QPointF at;
    double size = 0;
};

// The characters as drawn: line breaks go and tabs are spaces, as in SVG's
// default white-space handling.
QString drawnText(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

// The advance of a run in the font ReaderPaths::textOutline draws with; 0
// without a QGuiApplication, where nothing is drawn either.
double advance(const QString& text, double size)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty())
        return 0;
    constexpr int kMeasurePixels = 100;
    QFont font;
    font.setPixelSize(kMeasurePixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font).horizontalAdvance(drawnText(text)) * size / kMeasurePixels;
}

// The first length of a coordinate list ("10 20 30" gives 10), in user
// units; em and ex count in the font size in force ("1.2em" is a line).
bool firstLength(const QXmlStreamAttributes& a, const char* name, double fontSize, double* value)
{
    const QStringList parts = splitList(a.value(QLatin1String(name)).toString());
    if (parts.isEmpty())
        return false;
    double number = 0;
    QString unit;
    if (splitLength(parts.first(), &number, &unit) && (unit == QLatin1String("em") || unit == QLatin1String("ex")))
        *value = number * fontSize * (unit == QLatin1String("ex") ? 0.5 : 1.0);
    else
        *value = userLength(parts.first(), 0);
    return true;
}

double fontSize(const QXmlStreamAttributes& a, double inherited)
{
    const double size = userLength(a.value(QLatin1String("font-size")).toString(), 0);
    return size > 0 ? std::min(size, kMaxFontSize) : inherited;
}

// The text element's runs, up to its end tag: a child (tspan) with its own
// x, y, dx or dy starts a new line there, one with another font size a new
// run; others continue where the text before them ended. Walked with a depth
// count, since nested children may be deep.
QList<TextRun> collectRuns(QXmlStreamReader& xml, const QPointF& start, double size)
{
    QList<TextRun> runs{{QString(), start, size}};
    QList<double> sizes{size};
    const auto pen = [&runs]() {
        const TextRun& r = runs.last();
        return r.at + QPointF(advance(r.text, r.size), 0);
    };
    const auto startRun = [&runs](const QPointF& at, double runSize) {
        if (runs.last().text.isEmpty())
            runs.last() = {QString(), at, runSize};
        else
            runs.append({QString(), at, runSize});
    };
    while (!sizes.isEmpty() && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes a = xml.attributes();
            const double childSize = fontSize(a, sizes.last());
            double x = 0, y = 0, dx = 0, dy = 0;
            const bool hasX = firstLength(a, "x", childSize, &x);
            const bool hasY = firstLength(a, "y", childSize, &y);
            const bool hasDx = firstLength(a, "dx", childSize, &dx);
            const bool hasDy = firstLength(a, "dy", childSize, &dy);
            if (hasX || hasY || hasDx || hasDy || childSize != sizes.last()) {
                QPointF at = pen();
                if (hasX)
                    at.setX(x);
                if (hasY)
                    at.setY(y);
                startRun(at + QPointF(dx, dy), childSize);
            }
            sizes.append(childSize);
            break;
        }
        case QXmlStreamReader::EndElement:
            sizes.removeLast();
            if (!sizes.isEmpty() && runs.last().size != sizes.last())
                startRun(pen(), sizes.last());
            break;
        case QXmlStreamReader::Characters:
            runs.last().text += xml.text();
            break;
        default:
            break;
        }
    }
    return runs;
}

QString tooManyPoints()
{
    return QStringLiteral("SVG 文件的图形点数超过上限（%1 个），无法导入").arg(ReaderPaths::kMaxFilePoints);
}

void addMapped(Context& ctx, QPainterPath& out, const QPainterPath& path, const QTransform& t)
{
    if (!ctx.budget.charge(path.elementCount())) {
        ctx.error = tooManyPoints();
        return;
    }
    out.addPath(t.map(path));
}

void processElement(Context& ctx, const QTransform& parent, QPainterPath& out, int depth)
{
    QXmlStreamReader& xml = ctx.xml;
    if (depth > kMaxDepth) {
        ctx.error = QStringLiteral("SVG 元素嵌套过深（超过 %1 层），无法导入").arg(kMaxDepth);
        return;
    }
    const QXmlStreamAttributes a = xml.attributes();
    if (isHidden(a)) {
        xml.skipCurrentElement();
        return;
    }
    const QString transform = a.value(QLatin1String("transform")).toString();
    const QTransform local = transform.isEmpty() ? parent : parseTransform(transform) * parent;
    const QString name = xml.name().toString();

    if (name == QLatin1String("text")) {
        // Written with a unit ("24px", "3mm") they are that length, not 0 or 12.
        const double size = fontSize(a, kDefaultFontSize);
        double x = 0, y = 0;
        firstLength(a, "x", size, &x);
        firstLength(a, "y", size, &y);
        const QList<TextRun> runs = collectRuns(xml, QPointF(x, y), size);
        for (const TextRun& run : runs) {
            if (ctx.failed())
                return;
            if (run.text.trimmed().isEmpty())
                continue;
            const QString text = drawnText(run.text);
            if (!ctx.budget.roomForText(text)) {
                ctx.error = tooManyPoints();
                return;
            }
            addMapped(ctx, out, ReaderPaths::textOutline(text, run.size).translated(run.at), local);
        }
        return;
    }
    if (isShapeTag(name)) {
        const QPainterPath shape = shapePath(name, a);
        if (!shape.isEmpty())
            addMapped(ctx, out, shape, local);
    }
    while (!ctx.failed() && xml.readNextStartElement()) {
        if (ReaderFile::cancelled())
            ctx.error = ReaderFile::cancelledText();
        processElement(ctx, local, out, depth + 1);
    }
}

QString tooLarge()
{
    return QStringLiteral("SVG 文件的图形尺寸超出范围（上限 %1 mm），无法导入").arg(kMaxExtentMm);
}

ReaderResult failure(const QString& error)
{
    ReaderResult r;
    r.error = error;
    return r;
}

} // namespace

ReaderResult SvgParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    return parseContent(bytes);
}

ReaderResult SvgParser::parseContent(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    bool found = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("svg")) {
            found = true;
            break;
        }
    }
    if (!found || xml.hasError())
        return failure(QStringLiteral("找不到 <svg> 根元素（不是有效的 SVG 文件）"));

    const QTransform root = rootTransform(xml.attributes());
    if (!CompareRules::isFinite(root))
        return failure(tooLarge());
    Context ctx{xml, {}, {}};
    QList<QPair<QString, QPainterPath>> layers;
    QPainterPath loose;
    int unnamed = 0;
    while (!ctx.failed() && xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == QLatin1String("g")) {
            QString layerName = xml.attributes().value(QLatin1String("inkscape:label")).toString().trimmed();
            if (layerName.isEmpty())
                layerName = xml.attributes().value(QLatin1String("id")).toString().trimmed();
            if (layerName.isEmpty())
                layerName = QStringLiteral("图层 %1").arg(++unnamed);
            QPainterPath path;
            processElement(ctx, root, path, 1);
            if (!path.isEmpty())
                layers.append({layerName, path});
        } else if (isShapeTag(name) || name == QLatin1String("text")) {
            processElement(ctx, root, loose, 1);
        } else {
            xml.skipCurrentElement();
        }
    }
    if (ctx.failed())
        return failure(ctx.error);
    if (xml.hasError())
        return failure(QStringLiteral("SVG 解析错误：%1").arg(xml.errorString()));
    if (!loose.isEmpty())
        layers.prepend({QStringLiteral("0"), loose});

    ReaderResult result;
    ImportGeometry& g = result.geometry;
    for (int i = 0; i < layers.size(); ++i) {
        const QPainterPath& path = layers.at(i).second;
        if (!ReaderPaths::hasArea(path) || !ReaderPaths::hasFiniteBounds(path))
            continue;
        ImportGeometry::Element e = ReaderPaths::centredElement(path);
        e.layerIndex = i;
        e.layerName = layers.at(i).first;
        g.elements.append(e);
        g.combinedPath.addPath(path);
        ++g.polylineCount;
        g.layerNames.append(e.layerName);
    }
    if (g.elements.isEmpty())
        return failure(QStringLiteral("SVG 文件中无可导入的图形"));
    g.format = QStringLiteral("SVG");
    g.bounds = g.combinedPath.boundingRect();
    if (!(g.bounds.width() <= kMaxExtentMm && g.bounds.height() <= kMaxExtentMm))
        return failure(tooLarge());
    result.ok = true;
    return result;
}
