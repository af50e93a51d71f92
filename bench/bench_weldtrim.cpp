// Times weld and trim at their segment limits: weld with 5000 segments as
// closed outlines, as a chain of touching pieces and as a crosshatch of
// crossing lines; trim of outlines of growing size with a cutting path of 2000
// segments. Figures only: nothing is asserted.

#include "commands/trimalgorithm.h"
#include "commands/weldalgorithm.h"
#include "document/pathutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

constexpr double kWeldTolerance = 0.05; // mm, the default
constexpr double kTrimTolerance = 0.01; // mm, the default

QList<QLineF> segmentsOf(const QPainterPath& path)
{
    QList<QLineF> segments;
    WeldAlgorithm::collectSegments(path, kWeldTolerance, &segments);
    return segments;
}

// Rings of 100 segments, 10 mm across, on a grid with overlapping neighbours.
QPainterPath rings(int count)
{
    QPainterPath p;
    const int perRow = int(std::ceil(std::sqrt(double(count))));
    for (int k = 0; k < count; ++k) {
        const QPointF c((k % perRow) * 8.0, (k / perRow) * 8.0);
        for (int i = 0; i <= 100; ++i) {
            const double a = 2 * M_PI * i / 100;
            const QPointF q = c + QPointF(5 * std::cos(a), 5 * std::sin(a));
            if (i == 0)
                p.moveTo(q);
            else
                p.lineTo(q);
        }
    }
    return p;
}

// Separate two-point pieces that touch end to end, listed in reverse, so
// that every chain step searches the list.
QPainterPath touchingPieces(int count)
{
    QPainterPath p;
    for (int i = count - 1; i >= 0; --i) {
        const double x = i * 0.5;
        p.moveTo(x, std::sin(i * 0.1));
        p.lineTo(x + 0.5, std::sin((i + 1) * 0.1));
    }
    return p;
}

QPainterPath crosshatch(int linesPerDirection)
{
    QPainterPath p;
    const double size = 500.0; // lines 0.2 mm apart, beyond the weld tolerance
    for (int i = 0; i < linesPerDirection; ++i) {
        const double v = size * (i + 0.5) / linesPerDirection;
        p.moveTo(0, v);
        p.lineTo(size, v);
        p.moveTo(v, 0);
        p.lineTo(v, size);
    }
    return p;
}

// A closed zigzag band with the given number of segments, crossing itself
// once per tooth: an outline with many self-crossings.
QList<QList<QPointF>> zigzag(int segments, bool crossing)
{
    QList<QPointF> points;
    const int teeth = segments;
    for (int i = 0; i <= teeth; ++i) {
        const double x = i * 0.1;
        const double y = crossing ? ((i % 2) ? 1.0 : -1.0) : std::sin(i * 0.05);
        points.append(QPointF(x, y));
    }
    if (crossing)
        points.append(QPointF(0, 0.5)); // a long closing edge through every tooth
    return {points};
}

// 2000 cut segments along the start of the first polyline.
QList<QLineF> cutAlong(const QList<QList<QPointF>>& polylines)
{
    QList<QLineF> cuts;
    const QList<QPointF>& points = polylines.first();
    for (int i = 1; i < points.size() && cuts.size() < TrimAlgorithm::kMaxCutSegments; ++i)
        cuts.append(QLineF(points.at(i - 1), points.at(i)));
    return cuts;
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const struct
    {
        const char* name;
        QPainterPath path;
    } weldCases[] = {
        {"rings", rings(49)},
        {"touching pieces", touchingPieces(4999)},
        {"crosshatch", crosshatch(2500)},
    };
    for (const auto& c : weldCases) {
        const QList<QLineF> segments = segmentsOf(c.path);
        int elements = 0;
        const double ms = timeMs([&] {
            elements = WeldAlgorithm::weld(segments, kWeldTolerance).elementCount();
        });
        out << "weld " << c.name << ": " << segments.size() << " segments, " << elements << " elements, "
            << QString::number(ms, 'f', 1) << " ms\n";
        out.flush();
    }

    for (const int n : {5000, 20000, 100000}) {
        for (const bool crossing : {false, true}) {
            const QList<QList<QPointF>> outline = zigzag(n, crossing);
            const QList<QLineF> cuts = cutAlong(outline);
            bool removed = false;
            int elements = 0;
            const double ms = timeMs([&] {
                elements = TrimAlgorithm::trim(outline, cuts, kTrimTolerance, &removed).elementCount();
            });
            out << "trim " << (crossing ? "self-crossing " : "") << "outline of " << n << " segments, "
                << cuts.size() << " cut segments: " << elements << " elements, "
                << QString::number(ms, 'f', 1) << " ms\n";
            out.flush();
        }
    }
    return 0;
}
