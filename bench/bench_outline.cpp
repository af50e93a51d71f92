// Rebuilds the closed outline of large shapes (FillAlgorithm::closeOpenSubpaths,
// what every object's geometry cache does after an edit or a load) and prints
// vertices per second at 10k, 100k and 1M vertices: for a star with a hole
// (rings that neither cross nor touch, kept as they are), a field of
// overlapping discs (resolved by the even-odd union on the grid) and a star
// crossed by a bar (whose many local minima would make that union quadratic,
// so Qt's simplification resolves it). QPainterPath::simplified, which the
// rebuild always used before, is timed beside it where it ends in seconds.
// Figures only: nothing is asserted.

#include "fill/fillalgorithm.h"
#include "fill/filltesthelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPolygonF>
#include <QTextStream>

#include <cmath>

namespace {

// A star of `vertices` points with a round hole of a tenth as many, 100 mm wide.
QPainterPath star(int vertices)
{
    const int hole = std::max(8, vertices / 10);
    return FillTest::starWithHole((vertices - hole) / 2, 50.0, 48.0, 15.0, hole);
}

// Discs of 64 vertices on a square grid, each overlapping its neighbours.
QPainterPath discs(int vertices)
{
    constexpr int kPerDisc = 64;
    const int count = std::max(1, vertices / kPerDisc);
    const int side = int(std::ceil(std::sqrt(double(count))));
    QPainterPath p;
    for (int k = 0; k < count; ++k) {
        const QPointF centre(1.5 * (k % side), 1.5 * (k / side));
        QPolygonF disc;
        for (int i = 0; i < kPerDisc; ++i) {
            const double a = 2 * M_PI * i / kPerDisc;
            disc.append(centre + QPointF(std::cos(a), std::sin(a)));
        }
        p.addPolygon(disc);
        p.closeSubpath();
    }
    return p;
}

// The star with a bar across it: the rings cross, and neither way of
// resolving them is near-linear here, so this family stops at 100k vertices.
QPainterPath crossedStar(int vertices)
{
    QPainterPath p = star(vertices);
    p.addRect(-60.0, -1.0, 120.0, 2.0);
    return p;
}

int vertexCount(const QPainterPath& p)
{
    return p.elementCount();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    struct Family
    {
        const char* name;
        QPainterPath (*make)(int);
        int largest;
    };
    const Family families[] = {{"star with hole (rings that neither cross nor touch)", &star, 1000000},
                               {"overlapping discs (union)", &discs, 1000000},
                               {"star crossed by a bar (Qt's simplification)", &crossedStar, 100000}};
    // Qt's simplification is quadratic: beyond this it would run for minutes.
    constexpr int kSimplifiedLimit = 150000;
    for (const Family& family : families) {
        out << family.name << ":\n";
        for (int n : {10000, 100000, 1000000}) {
            if (n > family.largest) {
                out << QString("  %1 vertices: not run\n").arg(n, 8);
                continue;
            }
            const QPainterPath outline = family.make(n);
            const int vertices = vertexCount(outline);
            QElapsedTimer timer;
            timer.start();
            const QPainterPath closed = FillAlgorithm::closeOpenSubpaths(outline);
            const qint64 ns = std::max<qint64>(1, timer.nsecsElapsed());
            out << QString("  %1 vertices: %2 ms, %3 vertices/s (%4 elements out)")
                       .arg(vertices, 8)
                       .arg(ns / 1e6, 9, 'f', 1)
                       .arg(vertices / (ns / 1e9), 12, 'f', 0)
                       .arg(closed.elementCount());
            if (vertices <= kSimplifiedLimit) {
                timer.restart();
                const QPainterPath simplified = outline.simplified();
                const qint64 qns = std::max<qint64>(1, timer.nsecsElapsed());
                out << QString("; QPainterPath::simplified %1 ms, %2 vertices/s")
                           .arg(qns / 1e6, 0, 'f', 1)
                           .arg(vertices / (qns / 1e9), 0, 'f', 0);
                Q_UNUSED(simplified)
            }
            out << "\n";
            out.flush();
        }
    }
    return 0;
}
