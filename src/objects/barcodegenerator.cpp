/*
 * Turns barcode content into painter paths, raster images or size figures by letting the Zint
 * library encode it into a list of vector shapes. The public generating calls first clear the last
 * error and refuse empty content, then go through one encoding step that maps the symbology
 * number, fits EAN digits, sets the options and asks for the vector. Geometry and human-readable
 * text are then converted separately, because a stretched 1-D symbol scales its bars on two axes
 * but its glyphs on one. Failures come back as an empty path, a null image or invalid metrics,
 * with the reason kept in an error text shared by the whole process. The two text fonts are loaded
 * once, on first need, and must be loaded before their family names are looked up.
 */
#include "objects/barcodegenerator.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <zint.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace {

struct ZintSymbolDeleter
{
    // The vector list hangs off the symbol and is freed with it, so every zint_vector pointer
    // taken below is usable only while the owning ZintSymbolPtr lives.
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using ZintSymbolPtr = std::unique_ptr<zint_symbol, ZintSymbolDeleter>;

// Output-option bits as the library numbers them. The guard-whitespace bit
// only exists in newer releases.
constexpr int kSmallTextBit = 0x20;
constexpr int kBoldTextBit = 0x40;
constexpr int kDottyBit = 0x100;
constexpr int kEanGuardWhitespaceBit = 0x4000;

// These two results stand beside the library's own codes. Callers here test only for nonzero, and
// the reason travels in g_lastError.
constexpr int kResultCreateFailed = 11;
constexpr int kResultNoVector = 9;
constexpr int kErrTextMaxBytes = 160;
// Symbology numbers are searched up to here; the library's names fit the buffer.
constexpr int kLastSymbology = 200;
constexpr int kNameBufferBytes = 64;
constexpr int kDefaultImageSide = 512;
// Bounds for the dot size after the percentage is divided by 100, so 80 percent gives 0.8 and 0
// percent is raised to 0.01.
constexpr double kDotSizeMin = 0.01;
constexpr double kDotSizeMax = 20.0;
constexpr double kHexHalfWidth = 0.4330127018922193; // sqrt(3)/4

// Symbology numbers of the library that this build links against. Newer
// releases split EAN into separate EAN-8, EAN-2/EAN-5 add-on and EAN-13
// numbers; older ones encode all of them as one EAN symbology that picks the
// form from the digit count.
constexpr int kSymEan8 = 10;
constexpr int kSymEan2 = 11;
constexpr int kSymEan5 = 12;
constexpr int kSymEanx = 13;
constexpr int kSymEanxChk = 14;
constexpr int kSymEan13 = 15;
constexpr int kSymUpcA = 34;
constexpr int kSymUpcE = 37;

// One text for the process: the next generating call clears it, so read it right after the call
// that failed.
QString g_lastError;
std::once_flag g_fontsInitFlag;
// Ids stay -1 when a font could not be loaded, and familyOf then uses the fallback family.
int g_normalFontId = -1;
int g_upceanFontId = -1;
QString g_familyNormal;
QString g_familyUpcEan;

const QString kFallbackFamily = QStringLiteral("Courier New");

// Rounds half away from zero and saturates at the int limits, since lround has no defined result
// for a value it cannot hold. NaN and infinities give 0, which is why size computations wrap the
// call in qMax(1, ...) or test the result.
int nearestInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(std::lround(v));
}

// Decides by the caller's symbology number, not by the one libraryId returns. The stand-alone
// EAN-2 and EAN-5 add-ons are not listed, so their text uses the normal font.
bool isEanUpcFontSymbology(int symbology)
{
    switch (symbology) {
    case kSymEan8:
    case kSymEanx:
    case kSymEanxChk:
    case kSymEan13:
    case kSymUpcA:
    case kSymUpcE:
        return true;
    default:
        return false;
    }
}

// The library's own number for a symbology, or 0 when it has none.
int libraryId(int symbology)
{
    // A valid EAN-13 number serves as the probe for a library with separate EAN numbers.
    // fitEanForm uses the same probe, so mapping and padding switch together.
    const bool separateEan = ZBarcode_ValidID(kSymEan13) != 0;
    if (!separateEan && (symbology == kSymEan8 || symbology == kSymEan2
                         || symbology == kSymEan5 || symbology == kSymEan13))
        return kSymEanx;
    return ZBarcode_ValidID(symbology) ? symbology : 0;
}

bool allDigits(const QByteArray& s)
{
    // Empty counts as not numeric, so fitEanForm leaves content such as "+12" untouched instead of
    // padding it to zeros.
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// On a library with one EAN symbology the digit count chooses the form, so a
// short EAN-13 would come out as an add-on. Zero-pad to the wanted form and
// refuse what does not fit it.
bool fitEanForm(int symbology, QByteArray& data)
{
    if (ZBarcode_ValidID(kSymEan13))
        return true;
    // padTo is one digit short of the full EAN-8 and EAN-13 forms, which leaves the check digit to
    // the library, while maxLen admits content that already carries it.
    int padTo = 0;
    int maxLen = 0;
    bool addOnAllowed = true;
    switch (symbology) {
    case kSymEan8: padTo = 7; maxLen = 8; break;
    case kSymEan13: padTo = 12; maxLen = 13; break;
    case kSymEan2: padTo = 1; maxLen = 2; addOnAllowed = false; break;
    case kSymEan5: padTo = 5; maxLen = 5; addOnAllowed = false; break;
    default: return true;
    }
    // Only the digits before the plus sign are measured and padded; the add-on keeps its sign and
    // is put back unchanged. For EAN-8, "12345+12" becomes "0012345+12".
    const int plus = data.indexOf('+');
    QByteArray main = plus < 0 ? data : data.left(plus);
    const QByteArray addOn = plus < 0 ? QByteArray() : data.mid(plus);
    if (!allDigits(main))
        return true; // the library reports bad characters itself
    // Nine digits for EAN-8 are refused here, because the single EAN symbology would otherwise
    // pick a longer form for them.
    if (main.size() > maxLen || (!addOnAllowed && !addOn.isEmpty())) {
        g_lastError = QStringLiteral("条码内容不符合该类型：类型 %1 最多 %2 位数字%3")
                          .arg(symbology)
                          .arg(maxLen)
                          .arg(addOnAllowed ? QString() : QStringLiteral("，不带附加码"));
        return false;
    }
    if (main.size() < padTo)
        main.prepend(QByteArray(padTo - main.size(), '0'));
    data = main + addOn;
    return true;
}

void setErrorFromSymbol(const zint_symbol* symbol)
{
    // The length is bounded by the array itself as well as by the constant, so a text without a
    // terminator is never read past its end.
    const int n = int(qstrnlen(symbol->errtxt, qMin<int>(sizeof(symbol->errtxt), kErrTextMaxBytes)));
    g_lastError = QString::fromLatin1(symbol->errtxt, n);
}

// qBound cannot order NaN, so non-finite gaps are replaced first. The 1.0 used for them is also
// the value at which emulateTextGap leaves the text alone.
double clampTextGap(double gap)
{
    if (!std::isfinite(gap))
        return 1.0;
    return qBound(BarcodeGenerator::kTextGapMin, gap, BarcodeGenerator::kTextGapMax);
}

double clampGuardDescent(double d)
{
    if (!std::isfinite(d))
        return 5.0;
    return qBound(BarcodeGenerator::kGuardDescentMin, d, BarcodeGenerator::kGuardDescentMax);
}

// Declared ahead because emulateTextGap needs the bounds of the drawn shapes, while the definition
// rests on the path builders further down.
QRectF geometryBounds(const zint_vector* v);

#ifndef TARVEX_ZINT_HAS_TEXT_GAP
// A library without a text gap puts the text one module below the bars, the
// default gap of the newer releases. Other gaps move the strings under the
// symbol by the difference; one module is two vector units per scale step.
void emulateTextGap(zint_symbol* symbol, double gap)
{
    zint_vector* v = symbol->vector;
    if (!v || !v->strings || gap == 1.0)
        return;
    const QRectF geom = geometryBounds(v);
    if (geom.isNull())
        return;
    const double bottom = geom.bottom();
    // With a gap of 2.5 at scale 2 the strings move by 1.5 * 2 * 2 = 6 units; a gap below 1 gives
    // a negative shift and pulls them up.
    const double delta = (gap - 1.0) * 2.0 * double(symbol->scale);
    bool moved = false;
    for (zint_vector_string* s = v->strings; s; s = s->next) {
        // Only strings whose baseline lies below the lowest shape are moved, so text beside or
        // above the bars keeps its place.
        if (s->y > bottom) {
            s->y = float(s->y + delta);
            moved = true;
        }
    }
    // The height follows the text because generate derives the image ratio from it, but it never
    // falls below the bottom of the shapes.
    if (moved)
        v->height = float(qMax(bottom, double(v->height) + delta));
}
#endif

// The shared first step of every path, image and metrics call. Returns 0 only when symbol holds a
// vector; any other result leaves the reason in g_lastError. The options must be set before
// encoding, and the vector can be asked for only after it.
int encodeToVector(const QString& content, int symbology, int scale, const BarcodeHrtOptions& hrt,
                   bool dotty, double dotSizePercent, ZintSymbolPtr& symbol)
{
    symbol.reset(ZBarcode_Create());
    if (!symbol) {
        g_lastError = QStringLiteral("ZBarcode_Create 失败");
        return kResultCreateFailed;
    }
    const int id = libraryId(symbology);
    if (id == 0) {
        g_lastError = QStringLiteral("条码类型 %1 不受当前条码库支持").arg(symbology);
        return ZINT_ERROR_INVALID_OPTION;
    }
    QByteArray data = content.toUtf8();
    // Runs on the caller's number, not on id, because after the mapping EAN-8 and EAN-13 could no
    // longer be told apart.
    if (!fitEanForm(symbology, data))
        return ZINT_ERROR_TOO_LONG;

    symbol->symbology = id;
    symbol->scale = float(scale);
    symbol->show_hrt = hrt.show ? 1 : 0;
    // The UTF-8 bytes are handed over as they are, without conversion to another character set by
    // the library.
    symbol->input_mode = DATA_MODE;
    int options = 0;
    if (hrt.smallText)
        options |= kSmallTextBit;
    if (hrt.boldText)
        options |= kBoldTextBit;
#ifdef TARVEX_ZINT_HAS_GUARD_WHITESPACE
    if (hrt.eanGuard)
        options |= kEanGuardWhitespaceBit;
#else
    Q_UNUSED(kEanGuardWhitespaceBit);
#endif
    if (dotty)
        options |= kDottyBit;
    symbol->output_options = options;
    // Clamped outside the conditional block because both builds need it: one passes it to the
    // library, the other to emulateTextGap after the vector exists.
    const double textGap = clampTextGap(hrt.textGap);
#ifdef TARVEX_ZINT_HAS_TEXT_GAP
    symbol->text_gap = float(textGap);
#endif
    symbol->guard_descent = float(clampGuardDescent(hrt.guardDescent));
    if (dotty) {
        double dot = dotSizePercent / 100.0;
        if (!std::isfinite(dot))
            dot = kDotSizeMin;
        symbol->dot_size = float(qBound(kDotSizeMin, dot, kDotSizeMax));
    }

    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                             int(data.size()));
    // Any nonzero result ends the call, so the library's warnings are treated like errors and no
    // symbol is drawn for them.
    if (rc != 0) {
        setErrorFromSymbol(symbol.get());
        return rc;
    }
    rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc != 0) {
        setErrorFromSymbol(symbol.get());
        return rc;
    }
    if (!symbol->vector) {
        g_lastError = QStringLiteral("Zint 未生成矢量数据");
        return kResultNoVector;
    }
#ifndef TARVEX_ZINT_HAS_TEXT_GAP
    emulateTextGap(symbol.get(), textGap);
#endif
    return 0;
}

void addVectorRects(QPainterPath& path, const zint_vector* v)
{
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        path.addRect(QRectF(r->x, r->y, r->width, r->height));
}

void addVectorHexagons(QPainterPath& path, const zint_vector* v)
{
    for (const zint_vector_hexagon* h = v->hexagons; h; h = h->next) {
        const double d = h->diameter;
        // A hexagon standing on a corner, centred on the origin. For a diameter of 4 the top and
        // bottom corners lie at y = -2 and 2, the side corners at x = -1.73 and 1.73 with y = -1
        // and 1.
        const QPointF corners[6] = {
            {0, -d / 2},
            {kHexHalfWidth * d, -d / 4},
            {kHexHalfWidth * d, d / 4},
            {0, d / 2},
            {-kHexHalfWidth * d, d / 4},
            {-kHexHalfWidth * d, -d / 4},
        };
        // Qt applies the last transform added first, so each corner is turned about the hexagon's
        // own centre and then moved to its place.
        QTransform t;
        t.translate(h->x, h->y);
        if (h->rotation != 0)
            t.rotate(h->rotation);
        QPolygonF poly;
        for (const QPointF& c : corners)
            poly << t.map(c);
        poly << poly.first();
        path.addPolygon(poly);
        path.closeSubpath();
    }
}

void addVectorCircles(QPainterPath& path, const zint_vector* v)
{
    for (const zint_vector_circle* c = v->circles; c; c = c->next) {
        const double r = c->diameter / 2.0;
        QPainterPath disc;
        disc.addEllipse(QRectF(c->x - r, c->y - r, 2 * r, 2 * r));
        // A positive width makes a ring: diameter 10 and width 2 give an outer radius of 5 and a
        // hole of radius 3. Without a width the disc is solid.
        if (c->width > 0) {
            const double ri = r - c->width;
            QPainterPath hole;
            hole.addEllipse(QRectF(c->x - ri, c->y - ri, 2 * ri, 2 * ri));
            path.addPath(disc.subtracted(hole));
        } else {
            path.addPath(disc);
        }
    }
}

QPainterPath geometryPath(const zint_vector* v)
{
    QPainterPath path;
    addVectorRects(path, v);
    addVectorHexagons(path, v);
    addVectorCircles(path, v);
    return path;
}

// Covers the shapes only. Strings are left out, so its bottom edge is the reference that text
// distances are measured from.
QRectF geometryBounds(const zint_vector* v)
{
    return geometryPath(v).boundingRect();
}

void ensureFontsLoaded()
{
    std::call_once(g_fontsInitFlag, [] {
        auto add = [](const char* resource) {
            QFile f(QString::fromLatin1(resource));
            // A resource that cannot be opened yields -1, the same value Qt returns for font data
            // it rejects. The load is not tried again, since call_once has completed by then.
            if (!f.open(QIODevice::ReadOnly))
                return -1;
            return QFontDatabase::addApplicationFontFromData(f.readAll());
        };
        g_normalFontId = add(":/hrtfonts/normal.ttf");
        add(":/hrtfonts/normal-bold.ttf"); // same family, the bold weight
        g_upceanFontId = add(":/hrtfonts/upcean.otf");
    });
}

// The first answer is kept for the life of the process, the fallback included. Call
// ensureFontsLoaded first: asked earlier, the id is still -1 and the fallback family would stick.
QString familyOf(int fontId, QString& cache)
{
    if (cache.isEmpty()) {
        const QStringList families =
            fontId >= 0 ? QFontDatabase::applicationFontFamilies(fontId) : QStringList();
        cache = families.isEmpty() || families.first().isEmpty() ? kFallbackFamily : families.first();
    }
    return cache;
}

void setHrtFont(QFont& font, int symbology, bool bold)
{
    ensureFontsLoaded();
    font.setFamily(isEanUpcFontSymbology(symbology) ? familyOf(g_upceanFontId, g_familyUpcEan)
                                                     : familyOf(g_normalFontId, g_familyNormal));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
}

// Glyph outlines of one string with their baseline at y = 0, and the shift
// that applies the library's horizontal alignment.
QPainterPath stringGlyphs(const zint_vector_string* s, int symbology, bool bold, double* dx)
{
    // A positive length bounds the text; otherwise it is read up to its terminating zero.
    const QString text = s->length > 0
        ? QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length)
        : QString::fromUtf8(reinterpret_cast<const char*>(s->text));
    QPainterPath glyphs;
    *dx = 0.0;
    if (text.isEmpty())
        return glyphs;
    QFont font;
    setHrtFont(font, symbology, bold);
    // Pixel sizes are whole numbers of at least 1, as Qt rejects smaller ones. A size of 7.4 is
    // drawn at 7.
    font.setPixelSize(qMax(1, nearestInt(s->fsize)));
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    // The string's x is its left edge for 1, its right edge for 2 and its middle otherwise. With
    // an advance of 30 the shift is 0, -30 or -15.
    switch (s->halign) {
    case 1: *dx = 0.0; break;
    case 2: *dx = -advance; break;
    default: *dx = -advance / 2.0; break;
    }
    glyphs.addText(QPointF(0, 0), font, text);
    return glyphs;
}

// Places the text in the library's own vector units, matching geometryPath. A caller that scales
// the result scales geometry and text alike.
void addVectorText(QPainterPath& path, const zint_vector* v, int symbology, bool bold)
{
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        double dx = 0.0;
        const QPainterPath glyphs = stringGlyphs(s, symbology, bold, &dx);
        if (glyphs.isEmpty())
            continue;
        QTransform t;
        t.translate(s->x + dx, s->y);
        if (s->rotation != 0)
            t.rotate(s->rotation);
        path.addPath(t.map(glyphs));
    }
}

// Text kept in proportion to the width and at its distance from the bar
// bottom b, whatever the vertical stretch of the bars.
void addNormalizedText(QPainterPath& path, const zint_vector* v, int symbology, bool bold,
                       double sx, double sy, double b)
{
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        double dx = 0.0;
        const QPainterPath glyphs = stringGlyphs(s, symbology, bold, &dx);
        if (glyphs.isEmpty())
            continue;
        QTransform t;
        // The bar bottom moves with sy but the distance below it grows with sx. With b = 100, a
        // baseline at 118, sx = 2 and sy = 3, the baseline lands at 18 * 2 + 300 = 336, which is
        // 36 below the stretched bars.
        t.translate((s->x + dx) * sx, (s->y - b) * sx + b * sy);
        if (s->rotation != 0)
            t.rotate(s->rotation);
        // Both axes take sx, so the glyphs keep their shape however tall the bars become.
        t.scale(sx, sx);
        path.addPath(t.map(glyphs));
    }
}

// A 1-D symbol encoded for stretching to a target size: its bar geometry,
// the bars' bounds and the library's whole width (quiet zones included).
struct Measured1D
{
    // Must stay alive with the rest, since measuredText still reads the strings from its vector
    // after the geometry has been copied out.
    ZintSymbolPtr symbol;
    QPainterPath geometry;
    QRectF bars;
    double width = 0.0;
};

bool encodeMeasured1D(const QString& content, int symbology, int scale, const BarcodeHrtOptions& hrt,
                      bool dotty, double dotSizePercent, Measured1D& out)
{
    if (encodeToVector(content, symbology, scale, hrt, dotty, dotSizePercent, out.symbol) != 0)
        return false;
    const zint_vector* v = out.symbol->vector;
    out.geometry = geometryPath(v);
    out.bars = out.geometry.boundingRect();
    out.width = v->width;
    // Width and bar height become divisors in both callers, so a degenerate symbol is refused
    // here, before any scale is computed.
    if (out.width <= 1e-6 || out.bars.height() <= 1e-6) {
        g_lastError = QStringLiteral("条码几何尺寸无效");
        return false;
    }
    return true;
}

// The human-readable text of a stretched 1-D symbol (empty when it shows none).
QPainterPath measuredText(const Measured1D& m, int symbology, const BarcodeHrtOptions& hrt, double sx,
                          double sy)
{
    QPainterPath text;
    const zint_vector* v = m.symbol->vector;
    // The result is already in target units. Callers must add or paint it as it is and not send it
    // through the bar scale again.
    if (hrt.show && v->strings)
        addNormalizedText(text, v, symbology, hrt.boldText, sx, sy, m.bars.top() + m.bars.height());
    return text;
}

void drawVectorGeometryColoured(QPainter& painter, const zint_vector* v, const QTransform& t)
{
    // Slots: 0 white, 1 foreground, 2..8 colours 1..7, 9 anything else.
    static const QColor kColours[10] = {
        Qt::white, Qt::black, Qt::cyan, Qt::blue, Qt::magenta,
        Qt::red, Qt::yellow, Qt::green, Qt::black, Qt::black,
    };
    // Rectangles are gathered by colour and painted in slot order, not list order. White goes
    // first, so coloured or black rectangles cover it where they overlap.
    QPainterPath paths[10];
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) {
        int slot = 9;
        // Colour 1 goes to slot 2 and is painted cyan, colour 7 goes to slot 8 and is painted
        // black.
        if (r->colour == -1)
            slot = 1;
        else if (r->colour == 8)
            slot = 0;
        else if (r->colour >= 1 && r->colour <= 7)
            slot = r->colour + 1;
        paths[slot].addRect(QRectF(r->x, r->y, r->width, r->height));
    }
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 10; ++i) {
        if (paths[i].isEmpty())
            continue;
        QPainterPath p = t.map(paths[i]);
        // With the winding rule overlapping rectangles merge; under the default odd-even rule
        // their common area would be left unpainted.
        p.setFillRule(Qt::WindingFill);
        painter.fillPath(p, QBrush(kColours[i]));
    }
    // Hexagons and circles carry no colour choice here and are painted black after all the
    // rectangles.
    QPainterPath rest;
    addVectorHexagons(rest, v);
    addVectorCircles(rest, v);
    if (!rest.isEmpty()) {
        QPainterPath p = t.map(rest);
        p.setFillRule(Qt::WindingFill);
        painter.fillPath(p, QBrush(Qt::black));
    }
}

// The symbol in its colours under t, then its text (already placed) in black.
void paintSymbol(QImage& img, const zint_vector* v, const QTransform& t, const QPainterPath& text)
{
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    drawVectorGeometryColoured(painter, v, t);
    if (!text.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.fillPath(text, QBrush(Qt::black));
    }
    painter.end();
}

// Every generating call starts with a clear error and refuses empty content.
bool acceptContent(const QString& content)
{
    g_lastError.clear();
    if (content.isEmpty()) {
        g_lastError = QStringLiteral("输入内容为空");
        return false;
    }
    return true;
}

QImage blankImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Allocation can fail and leave a null image, which callers must test before painting. The
    // white fill also serves as the background of the quiet zones.
    if (!img.isNull())
        img.fill(Qt::white);
    return img;
}

} // namespace

QPainterPath BarcodeGenerator::generateVector(const QString& content, int symbology, int scale,
                                              const BarcodeHrtOptions& hrt, bool dotty,
                                              double dotSizePercent)
{
    if (!acceptContent(content))
        return {};
    ZintSymbolPtr symbol;
    if (encodeToVector(content, symbology, scale, hrt, dotty, dotSizePercent, symbol) != 0)
        return {};
    // Coordinates stay in the library's vector units, with scale already applied and no centring,
    // unlike the normalized variant.
    QPainterPath path = geometryPath(symbol->vector);
    if (hrt.show)
        addVectorText(path, symbol->vector, symbology, hrt.boldText);
    return path;
}

// Stretches a 1-D symbol so that its whole width, quiet zones included, fills targetWidth and its
// bars fill targetBarHeight. Text comes on top of that height. The result is moved so that its
// centre lies on the origin.
QPainterPath BarcodeGenerator::generateVectorNormalized1D(const QString& content, int symbology,
                                                          int scale, const BarcodeHrtOptions& hrt,
                                                          bool dotty, double dotSizePercent,
                                                          double targetWidth, double targetBarHeight,
                                                          bool centreOnSymbolWidth)
{
    if (!acceptContent(content))
        return {};
    if (!std::isfinite(targetWidth) || !std::isfinite(targetBarHeight) || targetWidth <= 0
        || targetBarHeight <= 0) {
        g_lastError = QStringLiteral("目标物理尺寸无效");
        return {};
    }
    Measured1D m;
    if (!encodeMeasured1D(content, symbology, scale, hrt, dotty, dotSizePercent, m))
        return {};
    // A symbol 200 units wide with bars 100 high, asked for 50 by 20, gets sx = 0.25 and sy = 0.2.
    const double sx = targetWidth / m.width;
    const double sy = targetBarHeight / m.bars.height();
    // Finite inputs can still overflow in the division, and a path mapped with an infinite factor
    // would be useless.
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        g_lastError = QStringLiteral("缩放系数无效");
        return {};
    }
    QPainterPath path = QTransform::fromScale(sx, sy).map(m.geometry);
    path.addPath(measuredText(m, symbology, hrt, sx, sy));

    const QRectF c = path.boundingRect();
    if (c.width() <= 0 || c.height() <= 0)
        return path;
    // Half the target width centres the symbol with its quiet zones, so text or uneven margins do
    // not shift the bars sideways. The other choice centres what is actually drawn. Vertically,
    // bars and text are centred together in both cases.
    const double cx = centreOnSymbolWidth ? targetWidth / 2.0 : c.center().x();
    path.translate(-cx, -c.center().y());
    return path;
}

// Draws the whole symbol in one image and keeps its proportions, apart from rounding to whole
// pixels. A width or height of 0 or less means it is derived from the other; heightFactor counts
// only when both are given.
QImage BarcodeGenerator::generate(const QString& content, int symbology, int scale, int width,
                                  int height, const BarcodeHrtOptions& hrt, double heightFactor,
                                  bool dotty, double dotSizePercent)
{
    if (!acceptContent(content))
        return {};
    ZintSymbolPtr symbol;
    if (encodeToVector(content, symbology, scale, hrt, dotty, dotSizePercent, symbol) != 0)
        return {};
    const zint_vector* v = symbol->vector;
    const double w = v->width;
    const double h = v->height;
    // Written as negated comparisons so that NaN is refused too.
    if (!(w > 0) || !(h > 0)) {
        g_lastError = QStringLiteral("条码尺寸无效");
        return {};
    }
    const double a = w / h;
    int W = 0;
    int H = 0;
    if (width <= 0 && height <= 0) {
        // With no size given the longer side gets the default: a 200 by 100 symbol becomes 512 by
        // 256, whatever scale was used for encoding.
        if (w >= h) {
            W = kDefaultImageSide;
            H = qMax(1, nearestInt(kDefaultImageSide / a));
        } else {
            H = kDefaultImageSide;
            W = qMax(1, nearestInt(kDefaultImageSide * a));
        }
    } else if (width <= 0) {
        H = height;
        W = qMax(1, nearestInt(height * a));
    } else if (height <= 0) {
        W = width;
        H = qMax(1, nearestInt(width / a));
    } else if (heightFactor > 0) {
        // The scaled height is tried first and the width limits it. With width 80, height 100,
        // factor 0.5 and a ratio of 2, H = 50 would need W = 100, so the result is 80 by 40.
        H = qMax(1, nearestInt(height * heightFactor));
        W = nearestInt(H * a);
        if (W < 2)
            W = 1;
        if (W > width) {
            W = width;
            H = qMax(1, nearestInt(width / a));
        }
    } else if (w / width > h / height) {
        // The width is the tighter limit here. In the other branch it is the height: a 200 by 100
        // symbol in a 300 by 100 box gives 0.67 against 1, so it is drawn 200 by 100.
        W = width;
        H = qMax(1, nearestInt(width / a));
    } else {
        H = height;
        W = qMax(1, nearestInt(height * a));
    }
    // The same bound as the 1-D raster: a caller's size or a thin symbol must
    // not ask for an image that cannot be allocated.
    if (W > kMaxImageSide || H > kMaxImageSide) {
        g_lastError = QStringLiteral("条码尺寸超过上限");
        return {};
    }
    QImage img = blankImage(W, H);
    if (img.isNull()) {
        g_lastError = QStringLiteral("条码尺寸超过上限");
        return {};
    }
    // Each axis has its own factor, so the symbol fills the image exactly even after W and H were
    // rounded separately.
    const QTransform t = QTransform::fromScale(W / w, H / h);
    QPainterPath text;
    if (hrt.show)
        addVectorText(text, v, symbology, hrt.boldText);
    paintSymbol(img, v, t, t.map(text));
    return img;
}

// Draws bars barPixels high across an image aspect times as wide, with textPixels of room added
// below. The ratio therefore describes the symbol width against the bars, without the text. An
// aspect of 2.5 with 200 bar pixels and 40 text pixels gives 500 by 240.
QImage BarcodeGenerator::generate1D(const QString& content, int symbology, int scale, int barPixels,
                                    double aspect, const BarcodeHrtOptions& hrt, bool dotty,
                                    double dotSizePercent, double textPixels)
{
    if (!acceptContent(content))
        return {};
    if (barPixels <= 0 || !std::isfinite(aspect) || aspect <= 0 || !std::isfinite(textPixels)
        || textPixels < 0) {
        g_lastError = QStringLiteral("条区像素或目标宽高比无效");
        return {};
    }
    Measured1D m;
    if (!encodeMeasured1D(content, symbology, scale, hrt, dotty, dotSizePercent, m))
        return {};
    // nearestInt saturates, so absurd aspects cannot overflow before the check.
    const int imgW = qMax(1, nearestInt(aspect * barPixels));
    // Summed in 64 bits because a huge textPixels saturates at INT_MAX, and adding the bars to
    // that would overflow an int.
    const qint64 imgH = qint64(barPixels) + qMax(0, nearestInt(textPixels));
    if (imgW > kMaxImageSide || imgH > kMaxImageSide) {
        g_lastError = QStringLiteral("条码尺寸超过上限");
        return {};
    }
    QImage img = blankImage(imgW, int(imgH));
    if (img.isNull()) {
        g_lastError = QStringLiteral("条码尺寸超过上限");
        return {};
    }
    const double sx = imgW / m.width;
    // textPixels plays no part in the scaling. Glyphs follow sx alone, so the caller has to
    // reserve enough room or the lower part of the text is cut off at the image edge.
    const double sy = barPixels / m.bars.height();
    paintSymbol(img, m.symbol->vector, QTransform::fromScale(sx, sy), measuredText(m, symbology, hrt, sx, sy));
    return img;
}

// Encodes the symbol just to measure it, with the same options as the drawing calls, so the
// figures match what they draw. On failure the default metrics come back.
BarcodeMetrics BarcodeGenerator::barcodeMetrics(const QString& content, int symbology, int scale,
                                                const BarcodeHrtOptions& hrt, bool dotty,
                                                double dotSizePercent)
{
    BarcodeMetrics m;
    if (content.isEmpty() || symbology == 0)
        return m;
    ZintSymbolPtr symbol;
    if (encodeToVector(content, symbology, scale, hrt, dotty, dotSizePercent, symbol) != 0)
        return m;
    const zint_vector* v = symbol->vector;
    m.widthModules = symbol->width;
    // The conversion drops any fraction of a module.
    m.heightModules = int(symbol->height);
    if (v->width > 1e-6 && v->height > 1e-6)
        m.aspect = double(v->width) / double(v->height);
    m.vectorWidth = v->width;
    const QRectF box = geometryBounds(v);
    m.geometryHeight = box.height();
    if (v->strings) {
        // Starts at minus infinity so that strings without glyphs leave the extra height at 0.
        double lowest = -std::numeric_limits<double>::infinity();
        for (const zint_vector_string* s = v->strings; s; s = s->next) {
            double dx = 0.0;
            const QPainterPath glyphs = stringGlyphs(s, symbology, hrt.boldText, &dx);
            if (glyphs.isEmpty())
                continue;
            // Glyph outlines have their baseline at 0, so adding s->y gives the lowest ink in
            // vector units, descenders included.
            lowest = qMax(lowest, glyphs.boundingRect().bottom() + s->y);
        }
        // Shapes ending at 100 and ink reaching 118 give 18. Drawn 500 pixels wide from a vector
        // width of 200, that text needs 18 * 2.5 = 45 pixels below the bars.
        const double extra = lowest - box.bottom();
        m.textExtraHeight = extra > 0 ? extra : 0.0;
    }
    m.valid = m.widthModules > 0;
    return m;
}

QString BarcodeGenerator::lastError()
{
    // barcodeMetrics can set this text but does not clear it, so its success is read from the
    // valid flag and not from an empty error.
    return g_lastError;
}

QImage BarcodeGenerator::generateQRCode(const QString& content, int scale)
{
    // With both sizes 0 the longer side of the image is the default one. The dot size of 80 has no
    // effect while dotty is false, here and in the wrappers below.
    return generate(content, BARCODE_QRCODE, scale, 0, 0, {}, 0.0, false, 80.0);
}

QImage BarcodeGenerator::generateCode128(const QString& content, int scale)
{
    return generate(content, BARCODE_CODE128, scale, 0, 0, {}, 0.0, false, 80.0);
}

QImage BarcodeGenerator::generateEAN13(const QString& content, int scale)
{
    // On a library with one EAN symbology this number makes fitEanForm pad short digit content to
    // twelve, so it does not come out as an add-on.
    return generate(content, kSymEan13, scale, 0, 0, {}, 0.0, false, 80.0);
}

QImage BarcodeGenerator::generateDataMatrix(const QString& content, int scale)
{
    return generate(content, BARCODE_DATAMATRIX, scale, 0, 0, {}, 0.0, false, 80.0);
}

QPainterPath BarcodeGenerator::generateQRCodeVector(const QString& content, int scale)
{
    return generateVector(content, BARCODE_QRCODE, scale, {}, false, 80.0);
}

QPainterPath BarcodeGenerator::generateCode128Vector(const QString& content, int scale)
{
    return generateVector(content, BARCODE_CODE128, scale, {}, false, 80.0);
}

QPainterPath BarcodeGenerator::generateEAN13Vector(const QString& content, int scale)
{
    return generateVector(content, kSymEan13, scale, {}, false, 80.0);
}

QPainterPath BarcodeGenerator::generateDataMatrixVector(const QString& content, int scale)
{
    return generateVector(content, BARCODE_DATAMATRIX, scale, {}, false, 80.0);
}

bool BarcodeGenerator::isSymbologyAvailable(int symbology)
{
    // Also true for the separate EAN numbers on a library that has only the combined symbology,
    // since libraryId maps them to it.
    return libraryId(symbology) != 0;
}

bool BarcodeGenerator::hasFixedRatio(int symbology)
{
    // Built once: the barcode object asks on every rebuild.
    static const QList<int> fixed = [] {
        QList<int> ids;
        for (int id = 1; id <= kLastSymbology; ++id) {
            // Asks about the library's own numbers without the EAN mapping. A number it does not
            // know, or one above the search limit, is reported as not fixed.
            if (ZBarcode_ValidID(id) && (ZBarcode_Cap(id, ZINT_CAP_FIXED_RATIO) & ZINT_CAP_FIXED_RATIO))
                ids << id;
        }
        return ids;
    }();
    return fixed.contains(symbology);
}

QString BarcodeGenerator::libraryName(int symbology)
{
    if (symbology <= 0 || symbology > kLastSymbology)
        return {};
    // Zeroed beforehand, so a name the library leaves unwritten reads as empty and yields an empty
    // string.
    char name[kNameBufferBytes] = {};
    if (ZBarcode_BarcodeName(symbology, name) != 0 || name[0] == 0)
        return {};
    return QString::fromLatin1(name, int(qstrnlen(name, sizeof name)));
}

QString BarcodeGenerator::hrtFontFamilyNormal()
{
    // Loading must come before the lookup, as this may be the first use of the fonts and familyOf
    // remembers its first answer.
    ensureFontsLoaded();
    return familyOf(g_normalFontId, g_familyNormal);
}

QString BarcodeGenerator::hrtFontFamilyUpcEan()
{
    ensureFontsLoaded();
    return familyOf(g_upceanFontId, g_familyUpcEan);
}
