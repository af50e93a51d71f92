// Times the job snapshot and the chunked build of a 10 000-object document
// (ellipses, rectangles and stars on 8 layers), built in 20 ms slices as the
// build thread does. Figures only: nothing is asserted.

#include "document/markdocument.h"
#include "objects/markshape.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

constexpr int kObjects = 10000;
constexpr int kLayers = 8;
constexpr int kSliceMs = 20;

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
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("TARVEX_DATA_DIR", data.path().toLocal8Bit());
    AppSettings::instance()->resetForTest();
    QTextStream out(stdout);

    MarkDocument doc;
    fill(doc);
    doc.flushPendingGeometryRebuilds();

    QElapsedTimer t;
    t.start();
    const MarkSequence::SnapshotBundle bundle = MarkSequence::ChunkedBuilder::prepareSnapshots(&doc, {});
    const qint64 snapshotNs = t.nsecsElapsed();

    t.restart();
    MarkSequence::ChunkedBuilder builder(bundle, {});
    int slices = 0;
    qint64 longestSliceNs = 0;
    QElapsedTimer slice;
    for (bool more = true; more; ++slices) {
        slice.start();
        more = builder.processChunk(kSliceMs);
        longestSliceNs = std::max(longestSliceNs, slice.nsecsElapsed());
    }
    const MarkSequence::Sequence seq = builder.finalize();
    const qint64 buildNs = t.nsecsElapsed();

    const double segments = double(seq.segments.size());
    out << "objects:               " << bundle.snapshots.size() << "\n"
        << "snapshot:              " << snapshotNs / 1e6 << " ms\n"
        << "build:                 " << buildNs / 1e6 << " ms in " << slices << " slices of "
        << kSliceMs << " ms\n"
        << "longest slice:         " << longestSliceNs / 1e6 << " ms\n"
        << "build per object:      " << buildNs / 1e3 / kObjects << " us\n"
        << "segments:              " << seq.segments.size() << "\n"
        << "segments/s:            " << segments / (buildNs / 1e9) << "\n"
        << "estimated mark time:   " << seq.totalMs << " ms\n";
    return 0;
}
