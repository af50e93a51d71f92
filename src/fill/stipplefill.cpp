/*
 * Fills an outline with randomly shifted dots, each drawn as a very short horizontal dash. Rows
 * are laid over the bounding box and cut against the outline's edges, and dots are placed at equal
 * steps along each inside span before jitter moves them. The spacing is widened beforehand to
 * respect the caps on cells and rows, and a running dot count ends the fill if that is not enough.
 */
#include "fill/fillalgorithm.h"

#include "fill/fillinternal.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace FillAlgorithm {

namespace {

constexpr quint32 kStippleSeed = 1337;
constexpr double kJitterFactor = 0.4;   // of the spacing
constexpr double kDotHalfLength = 0.005; // mm: a 0.01 mm dash marks as a dot

// One generator for the whole process; every call continues its sequence.
// The lock keeps one call's numbers consecutive when two threads fill.
QMutex& generatorLock()
{
    static QMutex lock;
    return lock;
}

QRandomGenerator& generator()
{
    static QRandomGenerator prng(kStippleSeed);
    return prng;
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them to the range from 0 up
// to but not including 1.
double nextUnit(QRandomGenerator& prng)
{
    return double(prng.generate64() >> 11) * 0x1.0p-53;
}

} // namespace

QPainterPath stippleFill(const QPainterPath& outline, double spacing, double inset)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, 0.0, inset))
        return {};
    QPainterPath source = inset > FillParams::kMinInset ? insetOutlineClipper(outline, inset) : finiteOutline(outline);
    if (source.isEmpty())
        return {};
    source = source.simplified();
    if (source.isEmpty())
        return {};
    const QRectF r = source.boundingRect();
    const double top = r.top();
    const double width = r.width();
    const double height = r.height();
    // Written as negated comparisons so that a NaN size is refused together with zero.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return {};

    double s = std::max(spacing, Caps::kMinSpacing);
    // The cell count falls with the square of the spacing, hence the root: four times the cap
    // doubles s.
    const double cells = (width / s) * (height / s);
    if (cells > Caps::kMaxStippleCells)
        s *= std::sqrt(cells / Caps::kMaxStippleCells);
    // A very thin outline has few cells but many rows or many dots per row.
    s = std::max({s, height / Caps::kMaxRows, width / Caps::kMaxStippleCells});

    const QList<QLineF> edges = openEdges(source);
    if (edges.isEmpty())
        return {};

    const EdgeBands bands(edges);
    const double jitter = kJitterFactor * s;
    const double last = top + height;
    double dotsLeft = Caps::kMaxStippleDots;
    QPainterPath hatch;

    QMutexLocker locker(&generatorLock());
    QRandomGenerator& prng = generator();
    for (int i = 0; i <= Caps::kMaxRows && dotsLeft > 0.0; ++i) {
        const double y = top + i * s;
        if (!(y <= last))
            break;
        const QList<double> xs = bands.intersect(y);
        // Crossings are taken in pairs as the start and end of an inside span; an unpaired last
        // one is ignored.
        for (qsizetype j = 0; j + 1 < xs.size() && dotsLeft > 0.0; j += 2) {
            const double lo = xs.at(j);
            const double hi = xs.at(j + 1);
            if (hi - lo < 1e-6)
                continue;
            for (qint64 u = 0; dotsLeft > 0.0; ++u) {
                const double at = lo + double(u) * s;
                if (!(at <= hi))
                    break;
                // Each dot takes two numbers, first for x and then for y; changing that order
                // changes the pattern. With s = 2 the shift is at most 0.8 either way, and x is
                // held within its span.
                const double a = nextUnit(prng);
                const double x = std::clamp(at + (2.0 * a - 1.0) * jitter, lo, hi);
                const double b = nextUnit(prng);
                const double dy = y + (2.0 * b - 1.0) * jitter;
                hatch.moveTo(x - kDotHalfLength, dy);
                hatch.lineTo(x + kDotHalfLength, dy);
                dotsLeft -= 1.0;
            }
        }
    }
    return hatch;
}

} // namespace FillAlgorithm
