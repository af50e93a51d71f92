// Times the job snapshot and the chunked build, in 20 ms slices as the build
// thread does, of a 10 000-object document (ellipses, rectangles and stars on
// 8 layers), of a densely hatched text (per-character fill at 0.02 mm) and of
// a 100 x 60 mm plate (20 hatched lines of text, a QR code, a 600 x 400 px
// bitmap). Figures only: nothing is asserted.

#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <memory>

namespace {

// Builds three kinds of document and prints what turning each into a marking sequence costs. Every
// case takes the same path: objects go into a fresh MarkDocument, buildJob takes the snapshots and
// runs the chunked builder to its end, and report prints the resulting Build. Fonts, objects and
// bitmaps are prepared before buildJob starts its clock, so their cost stays out of the times.
// Peak memory is the exception, as it belongs to the whole process.
constexpr int kObjects = 10000;
constexpr int kLayers = 8;
constexpr int kSliceMs = 20;
constexpr int kFillSlot = 1;
constexpr int kQrSymbology = 58;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// On Linux ru_maxrss is a high-water mark in KiB that does not fall when memory is freed, so a
// later case's figure includes the peaks of the earlier ones.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

FillParams hatch(double spacing, double angle)
{
    FillParams f;
    f.type = FillParams::Parallel;
    f.spacing = spacing;
    f.angle = angle;
    f.direction = 1;
    f.fillLayer = kFillSlot;
    return f;
}

// If the font file cannot be loaded the family list is empty, and Qt falls back to a default font,
// so figures from such a machine are not comparable. The pixel size is only a starting point, as
// addText scales the text to its height in mm.
QFont benchFont()
{
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontPath));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QFont font(families.isEmpty() ? QString() : families.first());
    font.setPixelSize(32);
    return font;
}

// A text of the given height (mm) with its left top corner at (x, y).
MarkText* addText(MarkDocument& doc, const QString& text, double x, double y, double height,
                  const FillParams& fill, bool perChar)
{
    auto owned = std::make_unique<MarkText>();
    // Kept because addObject takes over the unique_ptr; the text is still scaled and moved after
    // it belongs to the document.
    MarkText* t = owned.get();
    t->setFontSpec(FontSpec::makeSystem(benchFont()));
    t->setText(text);
    t->setPerCharFill(perChar);
    t->setFillParams(0, fill);
    doc.addObject(std::move(owned));
    const QRectF r = t->worldBounds();
    if (r.height() > 0) {
        // A text that measures 25 mm and should be 10 mm high gets k = 10 / 25 = 0.4 on both axes.
        // Bounds without height skip this, which avoids a division by zero.
        const double k = height / r.height();
        t->setScale(QPointF(k, k));
    }
    // Measured again because scaling can move the corner. With the corner now at (1, 3) and a
    // target of (2, 2), the position shifts by (1, -1).
    const QRectF scaled = t->worldBounds();
    t->setPosition(t->position() + QPointF(x, y) - scaled.topLeft());
    return t;
}

struct Build
{
    qint64 snapshotNs = 0;
    qint64 buildNs = 0;
    qint64 longestSliceNs = 0;
    int slices = 0;
    int objects = 0;
    MarkSequence::Sequence sequence;
};

Build buildJob(MarkDocument& doc)
{
    // Done before the clock starts, so postponed geometry work is not charged to the snapshot.
    doc.flushPendingGeometryRebuilds();
    Build b;
    QElapsedTimer t;
    t.start();
    const MarkSequence::SnapshotBundle bundle = MarkSequence::ChunkedBuilder::prepareSnapshots(&doc, {});
    b.snapshotNs = t.nsecsElapsed();
    b.objects = int(bundle.snapshots.size());
    // Restarted before the builder is constructed, so the build time covers its constructor, every
    // slice and finalize.
    t.restart();
    MarkSequence::ChunkedBuilder builder(bundle, {});
    QElapsedTimer slice;
    // The call that returns false is counted as well, so even an empty document reports one slice.
    for (bool more = true; more; ++b.slices) {
        slice.start();
        more = builder.processChunk(kSliceMs);
        // kSliceMs is only the budget passed in; this records how long the worst call really took.
        b.longestSliceNs = std::max(b.longestSliceNs, slice.nsecsElapsed());
    }
    b.sequence = builder.finalize();
    b.buildNs = t.nsecsElapsed();
    return b;
}

void report(QTextStream& out, const char* title, const Build& b)
{
    const double segments = double(b.sequence.segments.size());
    out << title << "\n"
        << "  objects:             " << b.objects << "\n"
        << "  snapshot:            " << b.snapshotNs / 1e6 << " ms\n"
        << "  build:               " << b.buildNs / 1e6 << " ms in " << b.slices << " slices of "
        << kSliceMs << " ms\n"
        << "  longest slice:       " << b.longestSliceNs / 1e6 << " ms\n"
        << "  build per object:    " << b.buildNs / 1e3 / std::max(b.objects, 1) << " us\n"
        << "  segments:            " << b.sequence.segments.size() << "\n"
        << "  segments/s:          " << segments / (b.buildNs / 1e9) << "\n"
        << "  estimated mark time: " << b.sequence.totalMs << " ms\n"
        << "  peak memory so far:  " << peakKiB() / 1024.0 << " MiB\n";
    out.flush();
}

// Lays the shapes out 100 to a row, 1.2 mm apart. Object 205 lands in column 5, row 2, at (6.0,
// 2.4); 205 % 3 = 1 makes it a rectangle and 205 % 8 = 5 puts it on layer 5.
void fill(MarkDocument& doc)
{
    for (int i = 0; i < kObjects; ++i) {
        auto shape = std::make_unique<MarkShape>();
        const QRectF r((i % 100) * 1.2, (i / 100) * 1.2, 1.0, 0.8);
        switch (i % 3) {
        case 0: shape->setEllipse(r); break;
        case 1: shape->setRect(r); break;
        default: shape->setPolygon(5, r.width(), r.height(), 0); shape->setPosition(r.center()); break;
        }
        shape->setLayerId(quint64(i % kLayers));
        doc.addObject(std::move(shape));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("TARVEX_DATA_DIR", data.path().toLocal8Bit());
    AppSettings::instance()->resetForTest();
    QTextStream out(stdout);

    {
        MarkDocument doc;
        fill(doc);
        report(out, "10 000 shapes on 8 layers", buildJob(doc));
    }
    {
        MarkDocument doc;
        addText(doc, QStringLiteral("TARVEX 0123456789"), 0, 0, 10, hatch(0.02, 45), true);
        report(out, "text 10 mm high, per-character fill at 0.02 mm", buildJob(doc));
    }
    {
        MarkDocument doc;
        // The last line starts at 2 + 19 * 2.9 = 57.1 mm and is 2.2 mm high, so the block ends at
        // 59.3 mm, within the 60 mm plate.
        for (int line = 0; line < 20; ++line) {
            addText(doc, QStringLiteral("LOT %1  SN 2026-%2  QC PASS").arg(line + 1).arg(line * 7919, 6, 10, QLatin1Char('0')),
                    2, 2 + line * 2.9, 2.2, hatch(0.05, 0), false);
        }
        auto qr = std::make_unique<MarkBarcode>();
        qr->setBarcodeParams(QStringLiteral("https://example.invalid/plate/2026/000001"), kQrSymbology, 2,
                             false, false);
        qr->setFillParams(0, hatch(0.05, 90));
        MarkBarcode* code = qr.get();
        doc.addObject(std::move(qr));
        code->setPosition(code->position() + QPointF(80, 10) - code->worldBounds().topLeft());

        QImage picture(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 255) / 600, (y * 255) / 400, ((x + y) * 255) / 1000));
        }
        auto image = std::make_unique<MarkImage>();
        image->setImage(picture);
        // One dot per pixel: 30 x 20 mm at 0.05 mm.
        image->setScale(QPointF(0.05, 0.05));
        image->setDotSpacingH(0.05);
        image->setDotSpacingV(0.05);
        MarkImage* placed = image.get();
        doc.addObject(std::move(image));
        // Placed by its corner like the texts: 30 x 20 mm from (60, 35) ends at (90, 55), inside
        // the plate.
        placed->setPosition(placed->position() + QPointF(60, 35) - placed->worldBounds().topLeft());
        report(out, "100 x 60 mm plate: 20 text lines hatched at 0.05 mm, a QR code, a 600 x 400 px bitmap",
               buildJob(doc));
    }
    return 0;
}
