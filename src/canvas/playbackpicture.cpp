/*
 * Keeps a picture of the played segments as one transparent image per layer and paints only what
 * was played since the last update. update() sorts new lines, dots and markers into a pending
 * batch, draw() adds that batch to the images, and paint() stacks them. An end marker depends on
 * the following segment, so the one at the current position stays out of the images and paint()
 * draws it live. A changed style, a different segment count or a step backwards starts again from
 * empty images.
 */
#include "canvas/playbackpicture.h"

#include <QPainter>
#include <QPen>
#include <QtMath>
#include <algorithm>
#include <cmath>

using MarkSequence::Segment;

namespace {

const QColor kRedBorder(255, 50, 50);
constexpr int kAuxiliaryAlpha = 110;

QPen cosmeticPen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, 0, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

bool isMark(const Segment& s)
{
    return !s.isJump && !s.isDot && !s.isAuxiliary;
}

// A dot is neither a mark nor a break: it ends a stroke for the start and end markers, but the
// laser markers see the run continue through it.
bool breaksRun(const Segment& s)
{
    return s.isJump || s.isAuxiliary;
}

bool apart(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) >= 1e-6 || std::abs(a.y() - b.y()) >= 1e-6;
}

// Each run stores a colour and the index one past its last line, so two red lines and a blue one
// give {red, 2}, {blue, 3}. Only neighbours merge, which keeps the playing order.
void appendLine(QList<QLineF>& lines, QList<std::pair<QRgb, qsizetype>>& runs, QRgb colour, const QLineF& line)
{
    lines.append(line);
    if (!runs.isEmpty() && runs.last().first == colour)
        runs.last().second = lines.size();
    else
        runs.append({colour, lines.size()});
}

// Every stride-th dot of a colour is drawn, as a square of half side `half`
// pixels: the farther out, the fewer.
struct DotThinning
{
    int stride = 100;
    double half = 0.5;
};

DotThinning dotThinning(double zoom)
{
    DotThinning t;
    if (zoom > 0.05) {
        // Zoom 0.1 draws every 50th dot, zoom 2 every 3rd. Above zoom 10 the rounding gives 0,
        // which the maximum lifts to 1, since the stride is used as a divisor.
        t.stride = std::max(1, int(std::floor(5 / zoom + 0.5)));
        t.half = zoom < 0.5 ? 0.5 : (zoom < 1 ? 0.75 : 1.5);
    }
    return t;
}

struct MarkerLook
{
    double radius; // pixels
    QColor pen;
    QColor brush;
};

} // namespace

// Any new field that affects the drawn pixels must be compared here, or update() keeps images made
// with the old value.
bool PlaybackPicture::Style::operator==(const Style& other) const
{
    return worldToView == other.worldToView && size == other.size && devicePixelRatio == other.devicePixelRatio
           && zoom == other.zoom && laserMarkers == other.laserMarkers && redMarks == other.redMarks;
}

// Needed when segments change but their number does not, since update() compares only the count.
// Clearing m_started forces a restart even with an equal style.
void PlaybackPicture::reset()
{
    m_started = false;
    m_layers = {};
    m_played = 0;
    m_segmentCount = 0;
}

void PlaybackPicture::restart(const Style& style)
{
    m_style = style;
    m_started = true;
    m_layers = {};
    m_played = 0;
    m_laserMarkers = 0;
    m_strokeMarkers = 0;
    m_lastExamined = false;
    m_dotsSeen.clear();
    m_openLaserOff = false;
    m_openEnd = false;
}

// Size of one view pixel in world units: 0.25 at a scale of 4. Scales of 0.001 or less, negative
// ones included, give 1000.
double PlaybackPicture::pixel() const
{
    const double k = m_style.worldToView.m11();
    return k > 0.001 ? 1.0 / k : 1.0 / 0.001;
}

void PlaybackPicture::update(const QList<Segment>& segments, qsizetype played, const Style& style)
{
    played = std::clamp<qsizetype>(played, 0, segments.size());
    if (!m_started || style != m_style || played < m_played || segments.size() != m_segmentCount) {
        restart(style);
        m_segmentCount = segments.size();
    }
    if (played == m_played)
        return;
    Pending pending;
    // An end can be settled only once its successor is played. Going from 3 played to 5 runs
    // addEnd(2), addStart(3), addEnd(3), addStart(4). addEnd must precede addStart, which
    // overwrites the m_lastExamined that addEnd reads.
    for (qsizetype i = m_played; i < played; ++i) {
        if (i > 0)
            addEnd(segments, i - 1, pending);
        addStart(segments, i, pending);
    }
    m_played = played;
    if (played == segments.size()) {
        addEnd(segments, played - 1, pending);
        m_openLaserOff = false;
        m_openEnd = false;
    } else {
        // As if the last played segment were the last one; its successor
        // decides once it is played.
        const Segment& s = segments.at(played - 1);
        // The same tests as in addEnd() for a segment without a successor, but nothing is counted
        // or drawn into a layer, so the marker can still vanish or turn into a joint.
        m_openLaserOff = m_style.laserMarkers && !breaksRun(s) && m_laserMarkers < kMaxMarkers
                         && s.laserOffDelay > 1e-9;
        m_openEnd = isMark(s) && m_lastExamined;
        m_openPoint = s.end;
    }
    draw(pending);
}

void PlaybackPicture::addStart(const QList<Segment>& segments, qsizetype i, Pending& pending)
{
    const Segment& s = segments.at(i);
    const QRgb colour = s.color.rgba();
    const QLineF line(s.start, s.end);
    if (s.isJump) {
        appendLine(pending.lines[Jumps], pending.runs[Jumps], colour, line);
    } else if (s.isDot) {
        // The count per colour carries on across updates, so the same dots are chosen however the
        // playback is split: with a stride of 50, numbers 0, 50 and 100.
        qsizetype& seen = m_dotsSeen[colour];
        if (seen % dotThinning(m_style.zoom).stride == 0)
            pending.dots.append({colour, s.start});
        ++seen;
    } else if (s.isAuxiliary) {
        appendLine(pending.lines[Auxiliary], pending.runs[Auxiliary], colour, line);
    } else {
        appendLine(pending.lines[Marks], pending.runs[Marks], colour, line);
    }

    const Segment* previous = i > 0 ? &segments.at(i - 1) : nullptr;
    if (m_style.laserMarkers && !breaksRun(s) && m_laserMarkers < kMaxMarkers && s.laserOnDelay > 1e-9
        && (!previous || breaksRun(*previous))) {
        pending.markers[LaserOn].append(s.start);
        ++m_laserMarkers;
    }
    // Decided before the start marker is counted, so a mark whose start takes the last free place
    // still gets its end. The total can therefore pass kMaxMarkers by one.
    m_lastExamined = m_strokeMarkers < kMaxMarkers;
    if (isMark(s) && m_lastExamined && (!previous || !isMark(*previous) || apart(previous->end, s.start))) {
        pending.markers[Starts].append(s.start);
        ++m_strokeMarkers;
    }
}

void PlaybackPicture::addEnd(const QList<Segment>& segments, qsizetype i, Pending& pending)
{
    const Segment& s = segments.at(i);
    const Segment* next = i + 1 < segments.size() ? &segments.at(i + 1) : nullptr;
    if (m_style.laserMarkers && !breaksRun(s) && m_laserMarkers < kMaxMarkers && s.laserOffDelay > 1e-9
        && (!next || breaksRun(*next))) {
        pending.markers[LaserOff].append(s.end);
        ++m_laserMarkers;
    }
    if (isMark(s) && m_lastExamined) {
        // A joint stands where the next mark begins at this point; addStart() applies the same
        // distance test and adds no start marker there.
        const bool ends = !next || !isMark(*next) || apart(next->start, s.end);
        pending.markers[ends ? Ends : Joints].append(s.end);
        ++m_strokeMarkers;
    }
}

QImage& PlaybackPicture::layer(Layer which)
{
    QImage& image = m_layers[which];
    if (image.isNull()) {
        const qreal dpr = m_style.devicePixelRatio;
        // Sized in device pixels and rounded up: a width of 801 at ratio 1.5 gives 1202. The fill
        // is required because a new QImage holds uninitialised data.
        image = QImage(QSize(qCeil(m_style.size.width() * dpr), qCeil(m_style.size.height() * dpr)),
                       QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
    }
    return image;
}

void PlaybackPicture::draw(const Pending& pending)
{
    // A null image cannot be painted on. The skipped batch is not lost, as a new size is a new
    // style and replays everything.
    if (m_style.size.isEmpty())
        return;
    const auto begin = [this](Layer which, QPainter& p) {
        p.begin(&layer(which));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setTransform(m_style.worldToView);
    };
    for (const Layer which : {Auxiliary, Jumps, Marks}) {
        const QList<std::pair<QRgb, qsizetype>>& runs = pending.runs[which];
        if (runs.isEmpty())
            continue;
        const QLineF* lines = pending.lines[which].constData();
        QPainter p;
        begin(which, p);
        qsizetype from = 0;
        for (const auto& [colour, end] : runs) {
            QColor c = QColor::fromRgba(colour);
            Qt::PenStyle style = Qt::SolidLine;
            if (which == Auxiliary) {
                c.setAlpha(kAuxiliaryAlpha);
                style = Qt::DotLine;
            } else if (which == Jumps) {
                style = Qt::DashLine;
            } else if (m_style.redMarks) {
                c = kRedBorder;
            }
            p.setPen(cosmeticPen(c, style));
            p.drawLines(lines + from, int(end - from));
            from = end;
        }
    }
    if (!pending.dots.isEmpty()) {
        const double half = dotThinning(m_style.zoom).half * pixel();
        QPainter p;
        begin(Dots, p);
        p.setPen(Qt::NoPen);
        for (const Dot& dot : pending.dots) {
            p.setBrush(QColor::fromRgba(dot.colour));
            p.drawRect(QRectF(dot.centre.x() - half, dot.centre.y() - half, 2 * half, 2 * half));
        }
    }
    for (const Layer which : {LaserOn, LaserOff, Joints, Starts, Ends}) {
        if (pending.markers[which].isEmpty())
            continue;
        QPainter p;
        begin(which, p);
        for (const QPointF& centre : pending.markers[which])
            paintMarker(p, which, centre);
    }
}

void PlaybackPicture::paintMarker(QPainter& painter, Layer kind, const QPointF& centre) const
{
    MarkerLook look{};
    switch (kind) {
    case LaserOn:
        look = {3.2, QColor(0, 190, 200), QColor(0, 220, 230, 60)};
        break;
    case LaserOff:
        look = {3.2, QColor(200, 0, 200), QColor(230, 0, 230, 60)};
        break;
    case Joints:
        look = {1.5, QColor(180, 140, 0), QColor(255, 200, 0, 220)};
        break;
    case Starts:
        look = {2.5, QColor(0, 160, 0), QColor(0, 220, 0, 220)};
        break;
    default:
        look = {2.5, QColor(160, 0, 0), QColor(220, 0, 0, 220)};
        break;
    }
    // Marker radii are in pixels, so they are converted to world units here and keep their size on
    // screen at any zoom.
    const double r = look.radius * pixel();
    painter.setPen(cosmeticPen(look.pen));
    painter.setBrush(look.brush);
    painter.drawEllipse(centre, r, r);
}

void PlaybackPicture::paint(QPainter& painter, bool showJumps) const
{
    // The layer index is the stacking order, higher ones on top. An open marker follows its own
    // layer's image, so it sits at the same depth it will have once drawn into it.
    for (int k = 0; k < kLayerCount; ++k) {
        if (k == Jumps && !showJumps)
            continue;
        if (!m_layers[k].isNull())
            painter.drawImage(QPointF(0, 0), m_layers[k]);
        const bool open = (k == LaserOff && m_openLaserOff) || (k == Ends && m_openEnd);
        if (open) {
            painter.save();
            // Combining keeps the caller's own transform, such as an offset, which the images are
            // drawn under as well.
            painter.setTransform(m_style.worldToView, true);
            paintMarker(painter, Layer(k), m_openPoint);
            painter.restore();
        }
    }
}

// Draws the segment being played up to fraction: from x = 0 to 8, a fraction of 0.25 ends at 2. It
// reads only its arguments, so the stored layers stay untouched.
void PlaybackPicture::paintHead(QPainter& painter, const QTransform& worldToView, const Segment& s, double fraction,
                                bool showJumps)
{
    if (s.isJump && !showJumps)
        return;
    QColor colour = s.color;
    Qt::PenStyle style = Qt::SolidLine;
    if (s.isJump) {
        style = Qt::DashLine;
    } else if (s.isAuxiliary) {
        colour.setAlpha(kAuxiliaryAlpha);
        style = Qt::DotLine;
    }
    painter.save();
    painter.setTransform(worldToView, true);
    painter.setPen(cosmeticPen(colour, style));
    painter.drawLine(QLineF(s.start, s.start + (s.end - s.start) * fraction));
    painter.restore();
}
