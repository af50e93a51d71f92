#pragma once

#include <QImage>
#include <QPainterPath>
#include <QString>

// Options of the human-readable text (HRT) the barcode library lays out with a
// symbol. Gap and descent are in modules.
struct BarcodeHrtOptions
{
    bool show = true;
    bool smallText = false;
    bool boldText = false;
    bool eanGuard = false;
    double textGap = 1.0;
    double guardDescent = 5.0;
};

// What the barcode object needs to size itself. Lengths are in the library's
// vector units; the "nothing measured" values are the defaults.
struct BarcodeMetrics
{
    int widthModules = 0;
    int heightModules = 0;
    double aspect = 1.0;
    bool valid = false;
    double vectorWidth = 0.0;
    double geometryHeight = 0.0;
    double textExtraHeight = 0.0;
};

// Turns content and options into geometry through the barcode library: vector
// paths, raster images and metrics. Static only; every call encodes afresh.
// GUI thread only (shared error text, application font database).
class BarcodeGenerator
{
public:
    BarcodeGenerator() = delete;

    // Limits shared by the generator and the barcode object.
    static constexpr double kTextGapMin = -5.0;
    static constexpr double kTextGapMax = 10.0;
    static constexpr double kGuardDescentMin = 0.0;
    static constexpr double kGuardDescentMax = 50.0;
    static constexpr int kMaxImageSide = 16384;

    static QPainterPath generateVector(const QString& content, int symbology, int scale,
                                       const BarcodeHrtOptions& hrt = {}, bool dotty = false,
                                       double dotSizePercent = 80.0);
    // Millimetres, centred on the origin: the library's whole image width
    // becomes targetWidth and the bars exactly targetBarHeight high.
    static QPainterPath generateVectorNormalized1D(const QString& content, int symbology, int scale,
                                                   const BarcodeHrtOptions& hrt, bool dotty,
                                                   double dotSizePercent, double targetWidth,
                                                   double targetBarHeight, bool centreOnSymbolWidth);
    static QImage generate(const QString& content, int symbology, int scale, int width, int height,
                           const BarcodeHrtOptions& hrt = {}, double heightFactor = 0.0,
                           bool dotty = false, double dotSizePercent = 80.0);
    // The bars fill exactly barPixels rows; textPixels rows below hold the text.
    static QImage generate1D(const QString& content, int symbology, int scale, int barPixels,
                             double aspect, const BarcodeHrtOptions& hrt, bool dotty,
                             double dotSizePercent, double textPixels);
    static BarcodeMetrics barcodeMetrics(const QString& content, int symbology, int scale,
                                         const BarcodeHrtOptions& hrt = {}, bool dotty = false,
                                         double dotSizePercent = 80.0);
    static QString lastError();

    static QImage generateQRCode(const QString& content, int scale);
    static QImage generateCode128(const QString& content, int scale);
    static QImage generateEAN13(const QString& content, int scale);
    static QImage generateDataMatrix(const QString& content, int scale);
    static QPainterPath generateQRCodeVector(const QString& content, int scale);
    static QPainterPath generateCode128Vector(const QString& content, int scale);
    static QPainterPath generateEAN13Vector(const QString& content, int scale);
    static QPainterPath generateDataMatrixVector(const QString& content, int scale);

    // Whether the linked barcode library can encode this symbology number
    // (some numbers are mapped onto an older equivalent); lists offered to the
    // user are filtered with it.
    static bool isSymbologyAvailable(int symbology);
    // Whether the linked library draws this symbology at a fixed
    // width-to-height ratio; false for numbers it does not know.
    static bool hasFixedRatio(int symbology);
    // The linked library's constant name for its own number ("BARCODE_QRCODE"
    // for 58); empty for a number it does not name.
    static QString libraryName(int symbology);

    // Families of the two compiled-in text fonts, as registered.
    static QString hrtFontFamilyNormal();
    static QString hrtFontFamilyUpcEan();
};
