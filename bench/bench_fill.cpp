// Fills a star of about a thousand vertices with a round hole, 100 mm wide,
// with every pattern at a coarse and a fine spacing, and prints the time per
// fill and the lines produced per second. Figures only: nothing is asserted.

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QPainterPath outline = benchOutline();
    out << "outline: " << outline.elementCount() << " elements, "
        << outline.boundingRect().width() << " mm wide\n";
    out << qSetFieldWidth(10) << Qt::left << "type" << "spacing" << "ms/fill" << "lines"
        << "lines/s" << qSetFieldWidth(0) << "\n";

    const char* names[] = {"", "parallel", "cross", "contour", "bow", "spiral",
                           "wave", "isoline", "stipple", "hilbert"};
    for (int type = 1; type <= 9; ++type) {
        for (double spacing : {0.1, 0.02}) {
            FillParams params;
            params.type = type;
            params.spacing = spacing;
            params.angle = 15.0;
            params.direction = 1;
            // Repeat quick fills so that the figure is not timer noise.
            QElapsedTimer timer;
            timer.start();
            int runs = 0;
            qint64 lines = 0;
            do {
                lines = lineCount(FillAlgorithm::generate(outline, params));
                ++runs;
            } while (timer.elapsed() < 200 && runs < 50);
            const double ms = double(timer.nsecsElapsed()) / 1e6 / runs;
            out << qSetFieldWidth(10) << names[type] << spacing << QString::number(ms, 'f', 2)
                << lines << QString::number(lines / (ms / 1000.0), 'g', 3) << qSetFieldWidth(0) << "\n";
            out.flush();
        }
    }

    // The build thread's road: the iterator in 20 ms slices.
    for (int type : {1, 3, 4}) {
        FillParams params;
        params.type = type;
        params.spacing = 0.02;
        params.angle = 15.0;
        FillAlgorithm::FillIterator it;
        QElapsedTimer timer;
        timer.start();
        it.begin(outline, params);
        qint64 lines = 0;
        int chunks = 0;
        for (bool done = false; !done; ++chunks) {
            QList<QLineF> chunk;
            done = it.nextChunk(chunk, 20);
            lines += chunk.size();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        out << "iterator " << names[type] << " 0.02: " << QString::number(ms, 'f', 1) << " ms, "
            << chunks << " chunks, " << lines << " lines, "
            << QString::number(lines / (ms / 1000.0), 'g', 3) << " lines/s\n";
    }
    return 0;
}
