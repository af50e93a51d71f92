#include "import/svgparser.h"

#include "document/comparerules.h"
#include "import/readerfile.h"
#include "import/readerpaths.h"
#include "import/svgparsermarkers.h"
#include "import/svgparserpath.h"
#include "import/svgparserstyle.h"
#include "settings/translationmanager.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <QtMath>

#include <cmath>
#include <optional>
#include <utility>

namespace {

using namespace SvgStyle;

// Elements nest at most this deep; each level is one call of processElement.
constexpr int kMaxDepth = 512;
// The widest and tallest shape the document takes (mm); a drawing beyond it
// (a viewBox of 1e-300, say) has no size that can be marked or saved.
constexpr double kMaxExtentMm = 100000.0;
// How far a shape may pass the page's edge and still count as on it (mm).
constexpr double kPageToleranceMm = 0.01;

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
        // Numbers as path data writes them ("translate(-384.57-499.8)",
        // "scale(1-1)"); a character that starts none is passed over.
        const QString args = m.captured(2);
        QList<double> n;
        for (int pos = 0; pos < args.size();) {
            double v = 0;
            if (svgpath::nextNumber(args, pos, &v))
                n.append(v);
            else if (pos < args.size())
                ++pos;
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

// With page, the root viewport in millimetres: width by height, else the
// viewBox's size; null when the root gives neither.
QTransform rootTransform(const QXmlStreamAttributes& a, QRectF* page)
{
    bool wOk = false, hOk = false;
    const double w = parseLength(a.value(QLatin1String("width")).toString(), &wOk);
    const double h = parseLength(a.value(QLatin1String("height")).toString(), &hOk);
    const bool sizeUsable = wOk && w > 0 && hOk && h > 0;
    QRectF box;
    const bool viewBoxUsable = viewBox(a, &box);
    *page = sizeUsable      ? QRectF(0, 0, w, h)
            : viewBoxUsable ? QRectF(0, 0, box.width() * kMmPerPx, box.height() * kMmPerPx)
                            : QRectF();
    if (viewBoxUsable && sizeUsable)
        return fitViewBox(w, h, box, a.value(QLatin1String("preserveAspectRatio")).toString());
    if (viewBoxUsable)
        return QTransform().scale(kMmPerPx, kMmPerPx).translate(-box.x(), -box.y());
    // Without a viewBox the user unit is the CSS pixel; width and height
    // only size the viewport.
    return QTransform::fromScale(kMmPerPx, kMmPerPx);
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

// With vertices, the indexes of the elements where its segments end, for
// markers.
QPainterPath shapePath(QStringView name, const QXmlStreamAttributes& a, QList<int>* vertices = nullptr)
{
    QPainterPath p;
    if (name == QLatin1String("path")) {
        const QString d = a.value(QLatin1String("d")).toString();
        if (!d.isEmpty())
            p = svgpath::parse(d, ReaderPaths::kMaxFilePoints, vertices);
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
    // Lines and polylines are of straight segments only.
    if (vertices && name != QLatin1String("path")) {
        for (int i = 0; i < p.elementCount(); ++i)
            vertices->append(i);
    }
    return p;
}

// The tokens of the elements a <use> refers to, kept from a first reading
// and replayed in each use's place.
struct Token
{
    QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
};

struct Fragments
{
    // Held within bounds: a use of a group that holds the whole document
    // keeps a copy of it.
    static constexpr qsizetype kMaxTokens = 1000000;

    QList<Token> tokens;
    bool tooMany = false;
    // Every <marker> of the file, kept by id or not.
    int markerCount = 0;
    // id: the indexes of its start and end tokens.
    QHash<QString, QPair<qsizetype, qsizetype>> byId;
};

// The part of QXmlStreamReader the element walk reads, over one kept
// element: it starts on the element's start token and ends after its end.
class TokenReader
{
public:
    TokenReader(const QList<Token>& tokens, QPair<qsizetype, qsizetype> range)
        : m_tokens(tokens)
        , m_pos(range.first)
        , m_end(range.second)
    {
    }

    bool atEnd() const { return m_pos >= m_end; }
    bool hasError() const { return false; }
    QXmlStreamReader::TokenType readNext()
    {
        if (atEnd())
            return QXmlStreamReader::EndDocument;
        return m_tokens.at(++m_pos).type;
    }
    bool readNextStartElement()
    {
        while (!atEnd()) {
            const QXmlStreamReader::TokenType t = readNext();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
        }
        return false;
    }
    void skipCurrentElement()
    {
        int depth = 1;
        while (depth > 0 && !atEnd()) {
            const QXmlStreamReader::TokenType t = readNext();
            depth += t == QXmlStreamReader::StartElement ? 1 : t == QXmlStreamReader::EndElement ? -1 : 0;
        }
    }
    QStringView name() const { return m_tokens.at(m_pos).name; }
    QXmlStreamAttributes attributes() const { return m_tokens.at(m_pos).attributes; }
    QStringView text() const { return m_tokens.at(m_pos).text; }

private:
    const QList<Token>& m_tokens;
    qsizetype m_pos;
    qsizetype m_end;
};

// The element a <use> draws: "#id" of its href (or the older xlink:href).
QString useTarget(const QXmlStreamAttributes& a)
{
    static const QString xlink = QStringLiteral("http://www.w3.org/1999/xlink");
    QStringView href = a.value(QLatin1String("href"));
    if (href.isEmpty())
        href = a.value(xlink, QLatin1String("href"));
    if (href.isEmpty())
        href = a.value(QLatin1String("xlink:href"));
    href = href.trimmed();
    return href.startsWith(QLatin1Char('#')) ? href.mid(1).toString() : QString();
}

// Ids some href refers to ("#id"), found in the bytes without reading the
// XML: a superset of those <use> refers to (gradients refer too), which only
// keeps a little more. Files without <use> refer to nothing the reader draws.
QSet<QString> referredIds(const QByteArray& data)
{
    QSet<QString> ids;
    if (!data.contains("<use") && !data.contains(":use"))
        return ids;
    const auto isBlank = [&](qsizetype i) {
        return i < data.size() && (data.at(i) == ' ' || data.at(i) == '\t' || data.at(i) == '\n' || data.at(i) == '\r');
    };
    for (qsizetype at = data.indexOf("href"); at >= 0; at = data.indexOf("href", at)) {
        qsizetype i = at + 4;
        while (isBlank(i))
            ++i;
        if (i >= data.size() || data.at(i) != '=') {
            at = i;
            continue;
        }
        ++i;
        while (isBlank(i))
            ++i;
        if (i + 1 >= data.size() || (data.at(i) != '"' && data.at(i) != '\'') || data.at(i + 1) != '#') {
            at = i;
            continue;
        }
        const qsizetype close = data.indexOf(data.at(i), i + 2);
        if (close < 0)
            break;
        ids.insert(QString::fromUtf8(data.mid(i + 2, close - i - 2)).trimmed());
        at = close;
    }
    return ids;
}

// The referred elements' tokens, the first element of each id as the
// document's own lookup finds it. A kept element inside another shares its
// tokens.
// Markers are kept too: a shape draws one at its vertices.
Fragments keepFragments(const QByteArray& data, const QSet<QString>& wanted)
{
    Fragments f;
    const bool markers = data.contains("marker");
    if (wanted.isEmpty() && !markers)
        return f;
    QXmlStreamReader xml(data);
    // Each open element below a kept one: its id when it is kept itself.
    QList<QString> openIds;
    while (!xml.atEnd() && !xml.hasError()) {
        if (f.tokens.size() > Fragments::kMaxTokens) {
            f.tooMany = true;
            return f;
        }
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            const QString id = a.value(QLatin1String("id")).toString();
            const bool marker = markers && xml.name() == QLatin1String("marker");
            f.markerCount += marker ? 1 : 0;
            const bool keep = !id.isEmpty() && (wanted.contains(id) || marker) && !f.byId.contains(id);
            if (!keep && openIds.isEmpty())
                continue;
            openIds.append(keep ? id : QString());
            if (keep)
                f.byId.insert(id, {f.tokens.size(), -1});
            f.tokens.append({t, xml.name().toString(), a, QString()});
        } else if (openIds.isEmpty()) {
            continue;
        } else if (t == QXmlStreamReader::EndElement) {
            f.tokens.append({t, xml.name().toString(), {}, QString()});
            const QString id = openIds.takeLast();
            if (!id.isEmpty())
                f.byId[id].second = f.tokens.size() - 1;
        } else if (t == QXmlStreamReader::Characters) {
            f.tokens.append({t, QString(), {}, xml.text().toString()});
        }
    }
    // One cut short by a broken document is no element to draw.
    for (auto it = f.byId.begin(); it != f.byId.end();) {
        if (it->second < 0)
            it = f.byId.erase(it);
        else
            ++it;
    }
    return f;
}

struct Context
{
    QXmlStreamReader& xml;
    ReaderPaths::PointBudget budget;
    QString error; // set once; reading stops
    StyleSheet sheet;
    Fragments fragments;
    // Ids of the kept elements being drawn, outermost first: a use of one
    // of them would draw itself.
    QStringList drawing;
    int missingUses = 0;
    int loopingUses = 0;
    bool clipped = false;
    bool masked = false;
    // Ids of the markers drawn at some shape's vertices.
    QSet<QString> usedMarkers;
    // What marker content inherits: the root's properties.
    TextStyle rootStyle;
    // The root viewport (mm; null: none) and the shapes not wholly on it.
    QRectF page;
    int offPage = 0;
    // The size of the viewport in force, in its own user units, for the
    // percentages of a nested <svg>.
    QSizeF viewport;
    // Images in places that draw them, none of which the reader imports.
    int images = 0;
    // Set by a <use> for its target: a symbol is drawn only so.
    bool useTarget = false;

    void place(const QRectF& shape)
    {
        if (page.isNull() || shape.isNull())
            return;
        // A hundredth of a millimetre over is a rounding of the page to the
        // drawing, not a part parked beside it.
        const double tol = std::max(kPageToleranceMm, 1e-6 * std::max(page.width(), page.height()));
        if (shape.left() < page.left() - tol || shape.top() < page.top() - tol || shape.right() > page.right() + tol
            || shape.bottom() > page.bottom() + tol)
            ++offPage;
    }

    bool failed() const { return !error.isEmpty(); }
};

// Elements whose content is never drawn where it stands: definitions,
// paint servers, what only describes the document, and foreign content.
// A symbol is drawn through a <use>, a marker at the vertices of a shape.
bool isNeverDrawn(QStringView name)
{
    static const QStringList names = {
        QStringLiteral("defs"),           QStringLiteral("clipPath"),       QStringLiteral("mask"),
        QStringLiteral("pattern"),        QStringLiteral("symbol"),         QStringLiteral("marker"),
        QStringLiteral("linearGradient"), QStringLiteral("radialGradient"), QStringLiteral("meshgradient"),
        QStringLiteral("filter"),         QStringLiteral("style"),          QStringLiteral("script"),
        QStringLiteral("title"),          QStringLiteral("desc"),           QStringLiteral("metadata"),
        QStringLiteral("foreignObject"),  QStringLiteral("font"),           QStringLiteral("font-face"),
        QStringLiteral("cursor"),         QStringLiteral("view")};
    return names.contains(name);
}

// One line of a text: its characters, where its baseline starts (user
// units) and its font. A run that starts at a position of its own (x or y)
// starts a chunk, which its anchor aligns as a whole.
struct TextRun
{
    QString text;
    QPointF at;
    TextStyle style;
    bool chunkStart = true;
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
double advance(const QString& text, const TextStyle& style)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty())
        return 0;
    constexpr int kMeasurePixels = 100;
    QFont font;
    if (!style.families.isEmpty())
        font.setFamilies(style.families);
    font.setPixelSize(kMeasurePixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font).horizontalAdvance(drawnText(text)) * style.size / kMeasurePixels;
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

// The text element's runs, up to its end tag: a child (tspan) with its own
// x, y, dx or dy starts a new line there, one with another font a new run;
// others continue where the text before them ended. Walked with a depth
// count, since nested children may be deep.
template<typename Reader>
QList<TextRun> collectRuns(Reader& xml, const QPointF& start, const TextStyle& style, const StyleSheet& sheet)
{
    QList<TextRun> runs{{QString(), start, style, true}};
    QList<TextStyle> styles{style};
    const auto pen = [&runs]() {
        const TextRun& r = runs.last();
        return r.at + QPointF(advance(r.text, r.style), 0);
    };
    const auto startRun = [&runs](const QPointF& at, const TextStyle& runStyle, bool chunk) {
        if (runs.last().text.isEmpty())
            runs.last() = {QString(), at, runStyle, chunk || runs.last().chunkStart};
        else
            runs.append({QString(), at, runStyle, chunk});
    };
    while (!styles.isEmpty() && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            // A title or description of a run is no text of it.
            if (isNeverDrawn(xml.name())) {
                xml.skipCurrentElement();
                break;
            }
            const QXmlStreamAttributes a = xml.attributes();
            const TextStyle child = textStyle(Declared(a, sheet), styles.last());
            double x = 0, y = 0, dx = 0, dy = 0;
            const bool hasX = firstLength(a, "x", child.size, &x);
            const bool hasY = firstLength(a, "y", child.size, &y);
            const bool hasDx = firstLength(a, "dx", child.size, &dx);
            const bool hasDy = firstLength(a, "dy", child.size, &dy);
            if (hasX || hasY || hasDx || hasDy || !child.sameRun(styles.last())) {
                QPointF at = pen();
                if (hasX)
                    at.setX(x);
                if (hasY)
                    at.setY(y);
                startRun(at + QPointF(dx, dy), child, hasX || hasY);
            }
            styles.append(child);
            break;
        }
        case QXmlStreamReader::EndElement:
            styles.removeLast();
            if (!styles.isEmpty() && !runs.last().style.sameRun(styles.last()))
                startRun(pen(), styles.last(), false);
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

// Each chunk moved left by its width (end) or half of it (middle), as its
// first run's anchor asks. Blanks at a chunk's end take no room.
void anchorChunks(QList<TextRun>& runs)
{
    for (qsizetype first = 0; first < runs.size();) {
        qsizetype next = first + 1;
        while (next < runs.size() && !runs.at(next).chunkStart)
            ++next;
        const Anchor anchor = runs.at(first).style.anchor;
        if (anchor != Anchor::Start) {
            double right = runs.at(first).at.x();
            for (qsizetype i = first; i < next; ++i) {
                const TextRun& r = runs.at(i);
                const QString text = drawnText(r.text);
                qsizetype end = text.size();
                while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                    --end;
                if (end > 0)
                    right = r.at.x() + advance(text.left(end), r.style);
            }
            const double width = right - runs.at(first).at.x();
            const double shift = anchor == Anchor::End ? -width : -width / 2;
            for (qsizetype i = first; i < next; ++i)
                runs[i].at.rx() += shift;
        }
        first = next;
    }
}

bool setsProperty(const QString& value) { return !value.isEmpty() && value != QLatin1String("none"); }

// The languages a systemLanguage test accepts: the UI's (the system's
// before one is installed), each with its primary tag, and English.
const QStringList& acceptedLanguages()
{
    static const QStringList languages = [] {
        const QString installed = TranslationManager::installedLanguage();
        QStringList out;
        for (QString tag : installed.isEmpty() ? QLocale().uiLanguages() : QStringList{installed}) {
            tag = tag.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
            out << tag << tag.section(QLatin1Char('-'), 0, 0);
        }
        out << QStringLiteral("en");
        out.removeDuplicates();
        return out;
    }();
    return languages;
}

// A child of a <switch> is taken when its conditions hold: no extension
// is supported, a language list holds when it names an accepted language
// ("en" takes "en-US" too); requiredFeatures is no test.
bool conditionsHold(const QXmlStreamAttributes& a)
{
    if (!a.value(QLatin1String("requiredExtensions")).trimmed().isEmpty())
        return false;
    if (!a.hasAttribute(QLatin1String("systemLanguage")))
        return true;
    for (const QString& part : a.value(QLatin1String("systemLanguage")).toString().split(QLatin1Char(','))) {
        const QString tag = part.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        for (const QString& language : acceptedLanguages()) {
            if (!tag.isEmpty() && (tag == language || tag.startsWith(language + QLatin1Char('-'))))
                return true;
        }
    }
    return false;
}

// Of a <switch>'s children, those that take part in its choice.
bool isSwitchChoice(QStringView name)
{
    return name == QLatin1String("foreignObject") || !isNeverDrawn(name);
}

// A length of a nested <svg>: a percentage is of the viewport's side.
double viewportLength(const QXmlStreamAttributes& a, const char* name, double side, double fallback)
{
    const QString text = a.value(QLatin1String(name)).toString().trimmed();
    if (text.endsWith(QLatin1Char('%'))) {
        bool ok = false;
        const double share = text.chopped(1).trimmed().toDouble(&ok);
        return ok && std::isfinite(share) ? share / 100 * side : fallback;
    }
    return userLength(text, fallback);
}

// A nested <svg>: a viewport at its x, y of its width by height (the
// outer viewport's when it sets none), its viewBox fitted into it as the
// root's is. False when it has no area and so draws nothing; with size, the
// viewport its content sees (empty: not known).
bool nestedViewport(const QXmlStreamAttributes& a, const QSizeF& outer, QTransform* local, QSizeF* size)
{
    const double x = viewportLength(a, "x", outer.width(), 0);
    const double y = viewportLength(a, "y", outer.height(), 0);
    const double w = viewportLength(a, "width", outer.width(), outer.width());
    const double h = viewportLength(a, "height", outer.height(), outer.height());
    const bool sized = w > 0 && h > 0;
    // Inside a root of no size a viewport that sets none has no bounds.
    if (!sized && (!outer.isEmpty() || a.hasAttribute(QLatin1String("width")) || a.hasAttribute(QLatin1String("height"))))
        return false;
    QTransform place = QTransform::fromTranslate(x, y) * *local;
    QSizeF inner = sized ? QSizeF(w, h) : QSizeF();
    QRectF box;
    if (sized && viewBox(a, &box)) {
        place = fitViewBox(w, h, box, a.value(QLatin1String("preserveAspectRatio")).toString()) * place;
        inner = box.size();
    }
    if (!CompareRules::isFinite(place))
        return false;
    *local = place;
    *size = inner;
    return true;
}

// The state an element gives its content: its transform after the
// parent's, its style. False when it is hidden with its whole subtree.
bool enterElement(Context& ctx, const QXmlStreamAttributes& a, const QTransform& parent, const TextStyle& inherited,
                  QTransform* local, TextStyle* style)
{
    const Declared declared(a, ctx.sheet);
    if (isHidden(declared))
        return false;
    ctx.clipped = ctx.clipped || setsProperty(declared.clipPath);
    ctx.masked = ctx.masked || setsProperty(declared.mask);
    const QString transform = a.value(QLatin1String("transform")).toString();
    *local = transform.isEmpty() ? parent : parseTransform(transform) * parent;
    *style = textStyle(declared, inherited);
    return true;
}

QString tooManyPoints()
{
    return QStringLiteral("SVG 文件的图形点数超过上限（%1 个），无法导入").arg(ReaderPaths::kMaxFilePoints);
}

// The mapped path's box, for where the shape lies.
QRectF addMapped(Context& ctx, QPainterPath& out, const QPainterPath& path, const QTransform& t)
{
    if (!ctx.budget.charge(path.elementCount())) {
        ctx.error = tooManyPoints();
        return QRectF();
    }
    const QPainterPath mapped = t.map(path);
    out.addPath(mapped);
    return mapped.boundingRect();
}

template<typename Reader>
void processElement(Context& ctx, Reader& xml, const QTransform& parent, const TextStyle& inherited,
                    QPainterPath& out, int depth);

// The shape's markers, each its marker's content replayed at its vertex.
void drawMarkers(Context& ctx, const QPainterPath& shape, const QList<int>& ends, const TextStyle& style,
                 const QTransform& local, QPainterPath& out, int depth)
{
    const QList<SvgMarkers::Placement> all
        = SvgMarkers::placements(shape, ends, style.markerStart, style.markerMid, style.markerEnd);
    for (const SvgMarkers::Placement& p : all) {
        if (ctx.failed())
            return;
        const auto it = ctx.fragments.byId.constFind(p.id);
        if (it == ctx.fragments.byId.constEnd() || ctx.drawing.contains(p.id))
            continue;
        const Token& marker = ctx.fragments.tokens.at(it->first);
        if (marker.name != QLatin1String("marker"))
            continue;
        if (!ctx.budget.charge(it->second - it->first + 1)) {
            ctx.error = tooManyPoints();
            return;
        }
        const QXmlStreamAttributes& m = marker.attributes;
        QTransform place;
        if (!SvgMarkers::contentTransform(m, p, style.paint.strokeWidth, &place))
            continue;
        place *= local;
        // The content inherits from the marker, not from the shape.
        const TextStyle inner = textStyle(Declared(m, ctx.sheet), ctx.rootStyle);
        ctx.usedMarkers.insert(p.id);
        ctx.drawing.append(p.id);
        TokenReader reader(ctx.fragments.tokens, *it);
        while (!ctx.failed() && reader.readNextStartElement())
            processElement(ctx, reader, place, inner, out, depth + 1);
        ctx.drawing.removeLast();
    }
}

// A <use>: the element it refers to drawn in its place, moved by x and y
// after the use's own transform; a symbol's viewBox fitted to the use's
// width and height.
void drawUse(Context& ctx, const QXmlStreamAttributes& a, const QTransform& local, const TextStyle& style,
             QPainterPath& out, int depth)
{
    const QString id = useTarget(a);
    const auto it = ctx.fragments.byId.constFind(id);
    if (it == ctx.fragments.byId.constEnd()) {
        ++ctx.missingUses;
        return;
    }
    if (ctx.drawing.contains(id)) {
        ++ctx.loopingUses;
        return;
    }
    // Each replay is charged by its tokens: uses of uses of uses multiply.
    if (!ctx.budget.charge(it->second - it->first + 1)) {
        ctx.error = tooManyPoints();
        return;
    }
    QTransform place = QTransform::fromTranslate(userLength(a.value(QLatin1String("x")).toString(), 0),
                                                 userLength(a.value(QLatin1String("y")).toString(), 0))
                       * local;
    const Token& target = ctx.fragments.tokens.at(it->first);
    QRectF box;
    if (target.name == QLatin1String("symbol") && viewBox(target.attributes, &box)) {
        const double w = userLength(a.value(QLatin1String("width")).toString(), 0);
        const double h = userLength(a.value(QLatin1String("height")).toString(), 0);
        if (w > 0 && h > 0)
            place = fitViewBox(w, h, box, target.attributes.value(QLatin1String("preserveAspectRatio")).toString()) * place;
    }
    TokenReader reader(ctx.fragments.tokens, *it);
    ctx.useTarget = true;
    processElement(ctx, reader, place, style, out, depth + 1);
}

template<typename Reader>
void processElement(Context& ctx, Reader& xml, const QTransform& parent, const TextStyle& inherited,
                    QPainterPath& out, int depth)
{
    if (depth > kMaxDepth) {
        ctx.error = QStringLiteral("SVG 元素嵌套过深（超过 %1 层），无法导入").arg(kMaxDepth);
        return;
    }
    const bool used = std::exchange(ctx.useTarget, false);
    if (isNeverDrawn(xml.name()) && !(used && xml.name() == QLatin1String("symbol"))) {
        xml.skipCurrentElement();
        return;
    }
    const QXmlStreamAttributes a = xml.attributes();
    QTransform local;
    TextStyle style;
    if (!enterElement(ctx, a, parent, inherited, &local, &style)) {
        xml.skipCurrentElement();
        return;
    }
    const QString name = xml.name().toString();
    // A kept element is being drawn until it returns, whichever way.
    const QString id = ctx.fragments.byId.isEmpty() ? QString() : a.value(QLatin1String("id")).toString();
    struct Drawing
    {
        QStringList& ids;
        bool kept;
        ~Drawing()
        {
            if (kept)
                ids.removeLast();
        }
    } drawing{ctx.drawing, !id.isEmpty() && ctx.fragments.byId.contains(id)};
    if (drawing.kept)
        ctx.drawing.append(id);

    if (name == QLatin1String("image")) {
        if (style.paint.visible)
            ++ctx.images;
        xml.skipCurrentElement();
        return;
    }
    if (name == QLatin1String("switch")) {
        bool chosen = false;
        while (!ctx.failed() && xml.readNextStartElement()) {
            if (!chosen && isSwitchChoice(xml.name()) && conditionsHold(xml.attributes())) {
                chosen = true;
                processElement(ctx, xml, local, style, out, depth + 1);
            } else {
                xml.skipCurrentElement();
            }
        }
        return;
    }
    const QSizeF outerViewport = ctx.viewport;
    if (name == QLatin1String("svg") && !nestedViewport(a, outerViewport, &local, &ctx.viewport)) {
        ctx.viewport = outerViewport;
        xml.skipCurrentElement();
        return;
    }

    if (name == QLatin1String("text")) {
        // Written with a unit ("24px", "3mm") they are that length, not 0 or 12.
        double x = 0, y = 0;
        firstLength(a, "x", style.size, &x);
        firstLength(a, "y", style.size, &y);
        QList<TextRun> runs = collectRuns(xml, QPointF(x, y), style, ctx.sheet);
        anchorChunks(runs);
        ReaderPaths::BoundsUnion drawn;
        for (const TextRun& run : std::as_const(runs)) {
            if (ctx.failed())
                return;
            // A run that paints nothing still takes its room on the line.
            if (run.text.trimmed().isEmpty() || !run.style.paint.paints())
                continue;
            const QString text = drawnText(run.text);
            if (!ctx.budget.roomForText(text)) {
                ctx.error = tooManyPoints();
                return;
            }
            drawn.add(addMapped(ctx, out,
                                ReaderPaths::textOutline(text, run.style.size, run.style.families).translated(run.at),
                                local));
        }
        if (!drawn.isEmpty())
            ctx.place(drawn.rect());
        return;
    }
    if (name == QLatin1String("use")) {
        drawUse(ctx, a, local, style, out, depth);
        if (!ctx.failed())
            xml.skipCurrentElement();
    } else {
        if (isShapeTag(name)) {
            // Markers are drawn whatever the shape itself paints.
            const bool marked = style.hasMarkers() && SvgMarkers::isMarkable(name);
            QList<int> ends;
            const QPainterPath shape = shapePath(name, a, marked ? &ends : nullptr);
            if (!shape.isEmpty() && style.paint.paints())
                ctx.place(addMapped(ctx, out, shape, local));
            if (!shape.isEmpty() && marked)
                drawMarkers(ctx, shape, ends, style, local, out, depth);
        }
        while (!ctx.failed() && xml.readNextStartElement()) {
            if (ReaderFile::cancelled())
                ctx.error = ReaderFile::cancelledText();
            processElement(ctx, xml, local, style, out, depth + 1);
        }
    }
    ctx.viewport = outerViewport;
}

// The layers of the drawing, in order, and the loose top-level shapes.
struct Layers
{
    QList<QPair<QString, QPainterPath>> list;
    QPainterPath loose;
    int unnamed = 0;
};

// One element at the top level: a group, a link or a nested <svg> is a
// layer, a <switch> stands for the child it takes, a shape, text, use or
// image goes with the loose shapes; anything else is not drawn.
void topLevel(Context& ctx, const QTransform& parent, const TextStyle& inherited, Layers& layers, int depth)
{
    QXmlStreamReader& xml = ctx.xml;
    const QStringView name = xml.name();
    if (name == QLatin1String("g") || name == QLatin1String("a") || name == QLatin1String("svg")) {
        QString layerName = xml.attributes().value(QLatin1String("inkscape:label")).toString().trimmed();
        if (layerName.isEmpty())
            layerName = xml.attributes().value(QLatin1String("id")).toString().trimmed();
        if (layerName.isEmpty())
            layerName = QStringLiteral("图层 %1").arg(++layers.unnamed);
        QPainterPath path;
        processElement(ctx, xml, parent, inherited, path, depth);
        if (!path.isEmpty())
            layers.list.append({layerName, path});
    } else if (name == QLatin1String("switch")) {
        QTransform local;
        TextStyle style;
        if (depth > kMaxDepth) {
            processElement(ctx, xml, parent, inherited, layers.loose, depth);
            return;
        }
        if (!enterElement(ctx, xml.attributes(), parent, inherited, &local, &style)) {
            xml.skipCurrentElement();
            return;
        }
        bool chosen = false;
        while (!ctx.failed() && xml.readNextStartElement()) {
            if (!chosen && isSwitchChoice(xml.name()) && conditionsHold(xml.attributes())) {
                chosen = true;
                topLevel(ctx, local, style, layers, depth + 1);
            } else {
                xml.skipCurrentElement();
            }
        }
    } else if (isShapeTag(name) || name == QLatin1String("text") || name == QLatin1String("use")
               || name == QLatin1String("image")) {
        processElement(ctx, xml, parent, inherited, layers.loose, depth);
    } else {
        xml.skipCurrentElement();
    }
}

QString tooLarge()
{
    return QStringLiteral("SVG 文件的图形尺寸超出范围（上限 %1 mm），无法导入").arg(kMaxExtentMm);
}

// A layer of one straight horizontal or vertical line has a box of no
// height or no width and is still a shape to mark; only a point is none.
bool hasExtent(const QPainterPath& path)
{
    if (path.isEmpty())
        return false;
    const QRectF box = path.boundingRect();
    return box.width() > 0 || box.height() > 0;
}

ReaderResult failure(const QString& error)
{
    ReaderResult r;
    r.error = error;
    return r;
}

// The warning's lines: what the file uses that the drawing does not show.
QStringList notApplied(const Context& ctx, bool sheetNotApplied)
{
    QStringList parts;
    if (sheetNotApplied)
        parts << QStringLiteral("样式表（<style>）");
    if (ctx.clipped)
        parts << QStringLiteral("剪切路径（clip-path）");
    if (ctx.masked)
        parts << QStringLiteral("蒙版（mask）");
    QStringList lines;
    if (!parts.isEmpty())
        lines << QStringLiteral("SVG 文件中的%1未应用，导入的图形可能与原图不同").arg(parts.join(QStringLiteral("、")));
    if (ctx.missingUses > 0)
        lines << QStringLiteral("已跳过 %1 个引用了不存在的图形的 <use>").arg(ctx.missingUses);
    if (ctx.loopingUses > 0)
        lines << QStringLiteral("已跳过 %1 个循环引用的 <use>").arg(ctx.loopingUses);
    if (ctx.offPage > 0)
        lines << QStringLiteral("SVG 文件中有 %1 个图形全部或部分位于页面（viewBox 或 width × height）之外，已按原位置导入")
                     .arg(ctx.offPage);
    if (ctx.images > 0)
        lines << QCoreApplication::translate("SvgParser", "SVG 文件中有 %n 个图片（<image>）未导入", nullptr, ctx.images);
    const int unusedMarkers = ctx.fragments.markerCount - int(ctx.usedMarkers.size());
    if (unusedMarkers > 0)
        lines << QStringLiteral("SVG 文件中有 %1 个标记（<marker>）未被任何图形使用，未导入").arg(unusedMarkers);
    return lines;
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

    QRectF page;
    const QTransform root = rootTransform(xml.attributes(), &page);
    if (!CompareRules::isFinite(root))
        return failure(tooLarge());
    StyleSheet sheet;
    sheet.read(sheetText(data));
    Context ctx{xml, {}, {}, sheet, keepFragments(data, referredIds(data)), {}, 0, 0, false, false};
    if (ctx.fragments.tooMany)
        return failure(tooManyPoints());
    const TextStyle rootStyle = textStyle(Declared(xml.attributes(), ctx.sheet), TextStyle());
    ctx.rootStyle = rootStyle;
    ctx.page = page;
    QRectF rootBox;
    if (viewBox(xml.attributes(), &rootBox))
        ctx.viewport = rootBox.size();
    else if (!page.isEmpty())
        ctx.viewport = page.size() / kMmPerPx;
    Layers layers;
    while (!ctx.failed() && xml.readNextStartElement())
        topLevel(ctx, root, rootStyle, layers, 1);
    if (ctx.failed())
        return failure(ctx.error);
    if (xml.hasError())
        return failure(QStringLiteral("SVG 解析错误：%1").arg(xml.errorString()));
    if (!layers.loose.isEmpty())
        layers.list.prepend({QStringLiteral("0"), layers.loose});

    ReaderResult result;
    ImportGeometry& g = result.geometry;
    for (int i = 0; i < layers.list.size(); ++i) {
        const QPainterPath& path = layers.list.at(i).second;
        if (!hasExtent(path) || !ReaderPaths::hasFiniteBounds(path))
            continue;
        ImportGeometry::Element e = ReaderPaths::centredElement(path);
        e.layerIndex = i;
        e.layerName = layers.list.at(i).first;
        g.elements.append(e);
        g.combinedPath.addPath(path);
        ++g.polylineCount;
        g.layerNames.append(e.layerName);
    }
    if (g.elements.isEmpty() && ctx.images > 0)
        return failure(QCoreApplication::translate("SvgParser", "SVG 文件中无可导入的图形：其中的 %n 个图片（<image>）不导入",
                                                   nullptr, ctx.images));
    if (g.elements.isEmpty())
        return failure(QStringLiteral("SVG 文件中无可导入的图形"));
    g.format = QStringLiteral("SVG");
    g.bounds = g.combinedPath.boundingRect();
    if (!(g.bounds.width() <= kMaxExtentMm && g.bounds.height() <= kMaxExtentMm))
        return failure(tooLarge());
    g.warnings = notApplied(ctx, ctx.sheet.notApplied);
    result.ok = true;
    return result;
}
