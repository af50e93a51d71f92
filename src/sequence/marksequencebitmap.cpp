// Bitmap rows: an image resampled to the dot pitch becomes lines of dot
// segments, one group of dots per pixel, emitted line by line so a large
// bitmap does not hold up a build slice.

#include "sequence/marksequencebuilder.h"
#include "sequence/marksequenceemit.h"

#include "settings/appsettings.h"

#include <QtDebug>
#include <atomic>
#include <cmath>

namespace MarkSequence {

namespace {

constexpr int kMaxDotPeriod = 5;      // 10 us steps: 20 kHz
// The base is one dot per step; slower rates hold a dot for k steps, so the reachable rates are
// 100 kHz / k: 100, 50, 33.3, 25 and 20 kHz.
constexpr double kBaseFrequencyKHz = 100.0;
constexpr double kDaSteps = 65535.0;  // DA steps across the field
constexpr double kGalvoMaxSpeed = 10000.0; // mm/s
constexpr int kSpeedWarnings = 3;

// Shared by every builder of the process: the warning repeats for every
// bitmap of every job otherwise.
std::atomic<int> g_speedWarnings{0};

// The weights 11, 16 and 5 add up to 32, so white gives 255 * 32 / 32 = 255 and the result fits
// the quint8 grey of a dot; black gives 0.
int greyOf(QRgb pixel)
{
    return (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32;
}

// Snaps a pitch to a whole number of DA steps of the field.
double snapPitch(double pitch, double scale, double field)
{
    // Negated comparisons let a NaN field or scale return the pitch as it came, before either one
    // is divided by.
    if (!(field > 1e-6) || !(scale > 1e-9))
        return pitch;
    // With a 140 mm field and scale 1, a pitch of 0.05 is 23.4 steps, rounds to 23 and comes back
    // as about 0.04913. A pitch under half a step rounds to 0 and is kept unsnapped, since a zero
    // pitch would stack the dots of a line on one point.
    const double n = std::round(pitch * scale * kDaSteps / field);
    return n > 0.0 ? n * field / kDaSteps / scale : pitch;
}

} // namespace

// Picks the step count whose rate lies nearest in kHz. For 60 kHz the differences are 40 at k = 1,
// 10 at k = 2 and 26.7 at k = 3, so the result is 2. A tie keeps the smaller k (75 kHz gives 1),
// and a frequency below 20 kHz ends at 5.
int ChunkedBuilder::dotPeriod(double frequencyKHz)
{
    int best = 1;
    double bestDiff = std::abs(kBaseFrequencyKHz - frequencyKHz);
    for (int k = 2; k <= kMaxDotPeriod; ++k) {
        const double diff = std::abs(kBaseFrequencyKHz / k - frequencyKHz);
        if (diff < bestDiff) {
            best = k;
            bestDiff = diff;
        }
    }
    return best;
}

// Counts the dots before any are built, so its choices must match those of emitBitmapObject: null
// images are skipped and the frequency comes from the bitmap's own layer if that has parameters.
// The repeat count is that of the object's layer, because advance repeats the whole object.
qint64 ChunkedBuilder::bitmapDotCount() const
{
    // A red-light preview traces one segment per line and a border preview
    // marks boxes only.
    if (m_options.redGuide || m_options.borderPreview)
        return 0;
    qint64 total = 0;
    for (const ObjectSnapshot& s : m_snapshots) {
        if (s.isStep() || !s.isBitmap || s.bitmap.isNull())
            continue;
        const LaserParams own = laserParamsForSlot(int(s.layerId));
        if (own.repeatCount <= 0)
            continue;
        const int bitmapLayer = int(s.bitmapLayer);
        const LaserParams& dots = s.bitmapLayer != s.layerId && m_layerParams.contains(bitmapLayer)
            ? laserParamsForSlot(bitmapLayer)
            : own;
        // Widening the first factor keeps the whole product in 64 bits. A 1000 x 800 image at 50
        // kHz, 2 steps per dot, on a layer repeated twice counts 3,200,000.
        total += qint64(s.bitmap.width()) * s.bitmap.height() * dotPeriod(dots.frequency) * own.repeatCount;
    }
    return total;
}

bool ChunkedBuilder::appendBitmapFromImage(const QTransform& transform, const QRectF& rect,
                                           const QImage& image, bool bidirectional, bool verticalScan,
                                           bool scanOptimize, const QColor& color,
                                           const LaserParams& params, int layer)
{
    // Clearing first means the early return below leaves the state inactive, and true tells the
    // caller that no rows remain.
    m_bitmap = BitmapRuntime();
    const int w = image.width();
    const int h = image.height();
    if (image.isNull() || w <= 0 || h <= 0 || !(rect.width() > 0.0) || !(rect.height() > 0.0))
        return true;

    BitmapRuntime& b = m_bitmap;
    // pixel() gives the stored colour whatever the format; alpha is ignored.
    b.image = image;
    b.transform = transform;
    b.rect = rect;
    b.bidirectional = bidirectional;
    b.verticalScan = verticalScan;
    b.color = color;
    b.params = params;
    b.layer = layer;
    b.pitchX = rect.width() / w;
    b.pitchY = rect.height() / h;
    // The lengths of the mapped unit vectors give the world size of a local unit along each axis,
    // whatever the rotation. Snapping works on that size, but the pitch stays in local units
    // because the dot centres are mapped later.
    const double sx = std::hypot(transform.m11(), transform.m12());
    const double sy = std::hypot(transform.m21(), transform.m22());
    if (scanOptimize) {
        b.pitchX = snapPitch(b.pitchX, sx, fieldWidthMm);
        b.pitchY = snapPitch(b.pitchY, sy, fieldHeightMm);
    }
    b.period = dotPeriod(params.frequency);
    const double rateKHz = kBaseFrequencyKHz / b.period;
    const double worldSpacing = verticalScan ? sy * b.pitchY : sx * b.pitchX;
    // The beam covers one world spacing per dot: 50 kHz at 0.05 mm gives 50 * 0.05 * 1000 = 2500
    // mm/s. The lead uses the local pitch instead, as it is added to centres before they are
    // mapped.
    b.dotSpeed = rateKHz * worldSpacing * 1000.0;
    // The run-in covers the scanner's lag at the dot rate, over the snapped pitch.
    b.lead = rateKHz * (verticalScan ? b.pitchY : b.pitchX) * 1000.0 * galvoSyncs * kStepSeconds;
    // The counter is reached only above the limit, so it counts such bitmaps and the first three
    // of the process log.
    if (b.dotSpeed > kGalvoMaxSpeed && g_speedWarnings.fetch_add(1) < kSpeedWarnings) {
        qWarning().noquote().nospace() << "[Bitmap] 速度超振镜限速:" << " spacingWorld=" << worldSpacing
                                       << " actualFreqKHz=" << rateKHz << " effectiveSpeed=" << b.dotSpeed
                                       << " galvoMax=" << kGalvoMaxSpeed;
    }
    b.redLines = m_options.redGuide;
    b.simple = !b.redLines && !m_redPreviewActive
        && (AppSettings::instance()->simpleMarkMode() || params.simpleMode);
    b.lineCount = verticalScan ? w : h;
    b.lineLength = verticalScan ? h : w;
    b.line = 0;
    b.active = true;
    return emitBitmapRowsResumable();
}

bool ChunkedBuilder::emitBitmapRowsResumable()
{
    BitmapRuntime& b = m_bitmap;
    while (b.active && b.line < b.lineCount) {
        emitBitmapLine(b.line++);
        // The line number has moved on before the budget is checked, so a stopped slice resumes at
        // the next line, and a call with lines left emits at least one. After the last line there
        // is no check, so a finished bitmap is not reported as unfinished.
        if (b.line < b.lineCount && budgetSpent())
            return false;
    }
    b = BitmapRuntime(); // the image copy is not kept past its object
    return true;
}

void ChunkedBuilder::emitBitmapLine(int line)
{
    const BitmapRuntime& b = m_bitmap;
    // Taken before anything is appended: the closing loop stamps layer and mode on all segments
    // from here on, jumps and run-in included.
    const qsizetype first = sequence.segments.size();
    const int dir = b.bidirectional && (line % 2 == 1) ? -1 : 1;
    const int j0 = dir > 0 ? 0 : b.lineLength - 1;
    // Local centre of pixel j of this line, and the pixel's value.
    auto centre = [&](int j) {
        return b.verticalScan ? QPointF(b.rect.x() + (line + 0.5) * b.pitchX, b.rect.y() + (j + 0.5) * b.pitchY)
                              : QPointF(b.rect.x() + (j + 0.5) * b.pitchX, b.rect.y() + (line + 0.5) * b.pitchY);
    };
    auto pixel = [&](int j) {
        return b.verticalScan ? b.image.pixel(line, j) : b.image.pixel(j, line);
    };
    auto jumpTo = [&](const QPointF& to, double speedField) {
        if (!m_hasPenPos || distance(m_penPos, to) <= kJoinTolerance)
            return;
        Segment jump = vectorSegment(m_penPos, to, b.color, b.params);
        jump.isJump = true;
        jump.speed = speedField;
        sequence.segments.append(jump);
        m_penPos = to;
        m_hasPenPos = true;
    };

    if (b.redLines) {
        const QPointF from = b.transform.map(centre(j0));
        const QPointF to = b.transform.map(centre(dir > 0 ? b.lineLength - 1 : 0));
        jumpTo(from, b.params.speed);
        sequence.segments.append(vectorSegment(from, to, b.color, b.params));
        m_penPos = to;
        m_hasPenPos = true;
    } else {
        const QPointF along = b.verticalScan ? QPointF(0, dir) : QPointF(dir, 0);
        // Simple mode moves each dot forward by lead, so the first dot falls on c + lead, exactly
        // where the helper stroke below ends.
        const QPointF shift = b.simple ? b.lead * along : QPointF(0, 0);
        if (b.simple) {
            const QPointF c = centre(j0);
            const QPointF a = b.transform.map(c - b.lead * along);
            const QPointF bb = b.transform.map(c + b.lead * along);
            jumpTo(a, b.params.speed);
            appendSimpleHelper(sequence, a, bb, b.dotSpeed, b.color, b.params);
            m_penPos = bb;
            m_hasPenPos = true;
        } else {
            jumpTo(b.transform.map(centre(j0)), b.params.jumpSpeed);
        }
        Segment dot = vectorSegment(QPointF(), QPointF(), b.color, b.params);
        dot.isDot = true;
        dot.speed = b.dotSpeed;
        dot.dotCount = b.period;
        for (int n = 0; n < b.lineLength; ++n) {
            const int j = j0 + dir * n;
            const QPointF p = b.transform.map(centre(j) + shift);
            const int grey = greyOf(pixel(j));
            dot.start = dot.end = p;
            dot.grey = quint8(grey);
            // Integer arithmetic gives alpha 255 for black, 255 - 107 = 148 for grey 128 and 40
            // for white, so the lightest dots keep some opacity.
            dot.color.setAlpha(255 - grey * 215 / 255);
            // One pixel becomes period segments at the same point, the factor bitmapDotCount
            // multiplies by. dotFirst opens each group, while dotLast marks just the final segment
            // of a line, and not in simple mode.
            for (int r = 0; r < b.period; ++r) {
                dot.dotFirst = r == 0;
                dot.dotLast = !b.simple && n == b.lineLength - 1 && r == b.period - 1;
                sequence.segments.append(dot);
            }
            m_penPos = p;
            m_hasPenPos = true;
        }
    }
    for (qsizetype k = first; k < sequence.segments.size(); ++k) {
        Segment& seg = sequence.segments[k];
        seg.layer = b.layer;
        seg.simpleMode = b.simple;
    }
}

} // namespace MarkSequence
