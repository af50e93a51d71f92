#include "fill/fillalgorithm.h"

#include "fill/fillinternal.h"
#include "fill/pathcontainment.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace FillAlgorithm {

namespace {

// All in mm, derived from the spacing s where noted.
constexpr double kWavelengthFactor = 10.0; // L = 10 s
constexpr double kAmplitudeFactor = 0.35;  // A = 0.35 s
constexpr double kTaperFactor = 0.3;       // w = 0.3 L
constexpr double kMinSpan = 0.1;
constexpr double kMinPitch = 0.15;
constexpr double kPitchPerWavelength = 1.0 / 8.0;
// Width of the band around the outline in which samples still count.
constexpr double kAcceptanceStroke = 0.4;

double pitchFor(double s)
{
    return std::max(kMinPitch, kWavelengthFactor * s * kPitchPerWavelength);
}

// The row spacing, raised further until the samples of all rows fit the cap.
double waveSpacing(const QList<QLineF>& edges, double width, double height, double spacing)
{
    double s = rowSpacing(edges, height, spacing);
    auto samples = [&](double trial) {
        return (height / trial + 1.0) * (width / pitchFor(trial) + 1.0);
    };
    for (int i = 0; i < 1000 && samples(s) > Caps::kMaxWaveSamples; ++i)
        s *= 1.25;
    return s;
}

} // namespace

QPainterPath waveFill(const QPainterPath& outline, double spacing, double angle, double inset,
                      bool bidirectional, FillAlign align)
{
    if (outline.isEmpty() || !(spacing > FillParams::kMinSpacing) || !finiteParams(spacing, angle, inset))
        return {};
    QPainterPath rotated;
    QRectF r;
    if (!rotatedFillSource(outline, angle, inset, rotated, r))
        return {};

    QPainterPathStroker stroker;
    stroker.setWidth(kAcceptanceStroke);
    const PathContainment region(rotated.united(stroker.createStroke(rotated)));

    const QList<QLineF> edges = openEdges(rotated);
    const double top = r.top();
    const double height = r.height();
    const double bottom = top + height;
    const double s = waveSpacing(edges, r.width(), height, spacing);
    int m = 0;
    double y0 = 0.0;
    if (!rowsFor(top, height, s, align, m, y0))
        return {};

    const double wavelength = kWavelengthFactor * s;
    const double k = 2.0 * M_PI / wavelength;
    const double amplitude = kAmplitudeFactor * s;
    const double taper = kTaperFactor * wavelength;
    const double pitch = pitchFor(s);

    const EdgeBands bands(edges);
    // A hard stop behind waveSpacing's estimate.
    double samplesLeft = 2.0 * Caps::kMaxWaveSamples;
    // Samples of a run lie at least kMinSpan / 2 apart, far above lineTo's
    // repeated-point test in either frame: they may be mapped back one by one
    // (no copy of the finished path) where the frame's bounds allow it. The
    // region's stroke reaches a little beyond the source's bounds.
    const QTransform back = QTransform().rotate(angle);
    const RotationMap backEach(back);
    const double margin = kAcceptanceStroke + amplitude;
    const bool mapEach = mapsPointwise(r.adjusted(-margin, -margin, margin, margin));
    QPainterPath hatch;
    InsideRuns runs(region, hatch);
    for (int i = 0; i <= m && samplesLeft > 0.0; ++i) {
        const double t = y0 + i * s;
        if (!(t < bottom))
            break;
        const QList<double> xs = bands.intersect(t);
        if (xs.size() < 2)
            continue;
        const bool reversed = bidirectional && (i % 2 == 1);
        for (qsizetype j = 0; j + 1 < xs.size(); j += 2) {
            const double c = xs.at(j);
            const double b = xs.at(j + 1);
            if (b - c < kMinSpan)
                continue;
            const double nD = std::max(2.0, std::ceil((b - c) / pitch));
            if (nD + 1.0 > samplesLeft)
                break;
            const int n = int(nD);
            samplesLeft -= nD + 1.0;
            const double d = (b - c) / n;
            runs.breakRun();
            for (int jj = 0; jj <= n; ++jj) {
                const double x = reversed ? b - jj * d : c + jj * d;
                const double e = std::min(std::fabs(b - x), std::fabs(x - c));
                const double f = taper > e ? e / taper : 1.0;
                const double wave = amplitude * f * std::sin(k * x);
                const QPointF p(x, reversed ? t - wave : t + wave);
                if (mapEach)
                    runs.add(backEach.map(p), region.contains(p));
                else
                    runs.add(p);
            }
        }
    }
    return mapEach ? hatch : back.map(hatch);
}

} // namespace FillAlgorithm
