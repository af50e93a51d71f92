// Fills a star of about a thousand vertices with a round hole, 100 mm wide,
// with every pattern at a coarse and a fine spacing, and prints the time per
// fill, the lines produced per second, and that rate relative to the parallel
// iterator's in the same run (the fastest road, so the ratio does not depend
// on the machine). The ratio compares the fastest run of each, which other
// load on the machine disturbs least. Figures only: nothing is asserted.
// An optional argument names one pattern ("bow", "isoline", ...): only its
// rows are printed, for profiling that one.

#include "document/fillparams.h"
#include "document/pathutils.h"
#include "fill/fillalgorithm.h"
#include "fill/filltesthelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPolygonF>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

QPainterPath benchOutline()
{
    // 1000 star points, 100 mm wide, with a hole of 64.
    return FillTest::starWithHole(500, 50.0, 42.0, 15.0);
}

qint64 lineCount(const QPainterPath& path)
{
    qint64 n = 0;
    for (const QList<QPointF>& list : PathUtils::pathToPoints(path))
        n += list.size() - 1;
    return n;
}

// Runs fill until 200 ms or 50 runs have passed, so that a quick one is not
// timer noise; the mean time per run (ms), and the fastest run's in bestMs.
template <typename Fill>
double timeRuns(Fill fill, double& bestMs)
{
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    bestMs = 0.0;
    do {
        const qint64 t0 = timer.nsecsElapsed();
        fill();
        const double ms = double(timer.nsecsElapsed() - t0) / 1e6;
        bestMs = runs == 0 ? ms : std::min(bestMs, ms);
        ++runs;
    } while (timer.elapsed() < 200 && runs < 50);
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

// The build thread's iterator over the outline, the fill in 20 ms slices:
// the lines per second of its fastest run; ms is the mean time per run.
double iteratorRate(const QPainterPath& outline, int type, double& ms, int& chunks, qint64& lines)
{
    FillParams params;
    params.type = type;
    params.spacing = 0.02;
    params.angle = 15.0;
    double bestMs = 0.0;
    ms = timeRuns([&] {
        FillAlgorithm::FillIterator it;
        it.begin(outline, params);
        lines = 0;
        chunks = 0;
        for (bool done = false; !done; ++chunks) {
            QList<QLineF> chunk;
            done = it.nextChunk(chunk, 20);
            lines += chunk.size();
        }
    }, bestMs);
    return lines / (bestMs / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QPainterPath outline = benchOutline();
    out << "outline: " << outline.elementCount() << " elements, "
        << outline.boundingRect().width() << " mm wide\n";
    // The reference is measured again right before every figure it divides,
    // so that a change in the machine's load between them does not show up
    // in the ratio.
    auto reference = [&outline] {
        double ms = 0.0;
        int chunks = 0;
        qint64 lines = 0;
        return iteratorRate(outline, 1, ms, chunks, lines);
    };
    out << "reference: parallel iterator 0.02, " << QString::number(reference(), 'g', 3)
        << " lines/s in its fastest run\n";
    out << qSetFieldWidth(10) << Qt::left << "type" << "spacing" << "ms/fill" << "lines"
        << "lines/s" << "vs iter" << qSetFieldWidth(0) << "\n";

    const char* names[] = {"", "parallel", "cross", "contour", "bow", "spiral",
                           "wave", "isoline", "stipple", "hilbert"};
    for (int type = 1; type <= 9; ++type) {
        if (!only.isEmpty() && only != QLatin1String(names[type]))
            continue;
        for (double spacing : {0.1, 0.02}) {
            FillParams params;
            params.type = type;
            params.spacing = spacing;
            params.angle = 15.0;
            params.direction = 1;
            // Only the fill is timed; the lines are counted once, after.
            const double iterator = reference();
            QPainterPath hatch;
            double bestMs = 0.0;
            const double ms = timeRuns([&] { hatch = FillAlgorithm::generate(outline, params); }, bestMs);
            const qint64 lines = lineCount(hatch);
            out << qSetFieldWidth(10) << names[type] << spacing << QString::number(ms, 'f', 2)
                << lines << QString::number(lines / (ms / 1000.0), 'g', 3)
                << QString::number(lines / (bestMs / 1000.0) / iterator, 'f', 3)
                << qSetFieldWidth(0) << "\n";
            out.flush();
        }
    }

    // The build thread's road: the iterator in 20 ms slices.
    for (int type : {1, 3, 4}) {
        if (!only.isEmpty() && only != QLatin1String(names[type]))
            continue;
        double ms = 0.0;
        int chunks = 0;
        qint64 lines = 0;
        const double iterator = reference();
        const double rate = iteratorRate(outline, type, ms, chunks, lines);
        out << "iterator " << names[type] << " 0.02: " << QString::number(ms, 'f', 1) << " ms, "
            << chunks << " chunks, " << lines << " lines, "
            << QString::number(lines / (ms / 1000.0), 'g', 3) << " lines/s, "
            << QString::number(rate / iterator, 'f', 3) << " vs iter\n";
    }
    return 0;
}
