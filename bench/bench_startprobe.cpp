// What weighing a job before its start costs: whether it marks anything,
// and which of its objects reach beyond the mark area, each object built
// alone up to its first segment. Timed on a plate of 2000 shapes (the first
// object marks), on 2000 shapes of which only the last marks (the whole
// document walked), and on the plate moved beyond the area (every object
// built); beside them the job's own snapshot and build of the plate.
// Figures only: nothing is asserted.

#include "controller/markoptions.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

namespace {

constexpr int kObjects = 2000;
constexpr int kRuns = 20;

void plate(MarkDocument& doc, bool onlyLastMarks)
{
    for (int i = 0; i < kObjects; ++i) {
        auto shape = std::make_unique<MarkShape>();
        const QRectF r(-45 + (i % 50) * 1.8, -45 + (i / 50) * 2.2, 1.5, 1.8);
        if (i % 2)
            shape->setEllipse(r);
        else
            shape->setRect(r);
        // An outline drawn no times and no hatch: nothing of it is marked.
        if (onlyLastMarks && i + 1 < kObjects)
            shape->setOutlineRepeatCount(0);
        doc.addObject(std::move(shape));
    }
}

// Mean milliseconds of one call over kRuns.
double timed(const std::function<void()>& run)
{
    run(); // caches warm, as at a second start
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRuns; ++i)
        run();
    return double(t.nsecsElapsed()) / 1e6 / kRuns;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TARVEX_DATA_DIR", dir.path().toLocal8Bit());
    AppSettings::instance()->resetForTest();
    AppSettings::instance()->setMarkAreaSize(100, 100);
    QTextStream out(stdout);
    const MarkOptions job;

    MarkDocument first;
    plate(first, false);
    bool marks = false;
    const double firstMs = timed([&] { marks = MarkCoordinator::marksAnything(first, job); });
    out << "marks anything, first object marks:   " << firstMs << " ms (" << (marks ? "yes" : "no") << ")\n";

    MarkDocument last;
    plate(last, true);
    const double lastMs = timed([&] { marks = MarkCoordinator::marksAnything(last, job); });
    out << "marks anything, only the last marks:  " << lastMs << " ms (" << (marks ? "yes" : "no") << ")\n";

    int outside = 0;
    const double insideMs = timed([&] { outside = MarkCoordinator::objectsOutsideMarkArea(first, job); });
    out << "outside the area, all inside:         " << insideMs << " ms (" << outside << " outside)\n";
    for (const auto& o : first.objects())
        o->setPosition(o->position() + QPointF(100, 0));
    const double beyondMs = timed([&] { outside = MarkCoordinator::objectsOutsideMarkArea(first, job); });
    out << "outside the area, all beyond it:      " << beyondMs << " ms (" << outside << " outside)\n";

    MarkSequence::ChunkedBuilderOptions options;
    qsizetype segments = 0;
    const double buildMs = timed([&] {
        MarkSequence::ChunkedBuilder builder(&first, options);
        while (builder.processChunk(1000)) {
        }
        segments = builder.sequence.segments.size();
    });
    out << "the job's snapshot and whole build:   " << buildMs << " ms (" << segments << " segments)\n";
    out.flush();
    return 0;
}
