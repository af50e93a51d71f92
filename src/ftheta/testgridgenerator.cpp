/*
 * Computes the strokes of the test plate, the laser values they share and an estimate of the
 * marking time. The strokes are built in a frame centred on the origin with y up, part by part in
 * marking order, and all of them are mirrored in one last pass. The estimate runs the same
 * generator, so it follows the configured parts.
 */
#include "ftheta/testgridgenerator.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

using Pairs = QList<std::pair<QPointF, QPointF>>;

// Grid positions along one axis: n points from -size / 2 to size / 2, or the
// origin alone for a single point.
QList<double> positions(int n, double size)
{
    // Five points over 100 give -50, -25, 0, 25 and 50. A count of zero or less gives an empty
    // list, and a single point never reaches the division by n - 1.
    QList<double> p;
    if (n == 1)
        p.append(0.0);
    for (int i = 0; n > 1 && i < n; ++i)
        p.append(i * size / (n - 1) - size / 2);
    return p;
}

// Pitch between neighbouring grid lines; the whole size for a single line.
double pitch(int n, double size)
{
    return n > 1 ? size / (n - 1) : size;
}

void add(Pairs& out, double x0, double y0, double x1, double y1)
{
    out.append({QPointF(x0, y0), QPointF(x1, y1)});
}

} // namespace

QList<std::pair<QPointF, QPointF>> TestGridGenerator::generateSegments(const Config& c)
{
    const double hw = c.width / 2;
    const double hh = c.height / 2;
    const QList<double> xs = positions(c.cols, c.width);
    const QList<double> ys = positions(c.rows, c.height);
    Pairs out;

    // Laid out with y up; flipped at the end.
    if (c.drawBorder) {
        // The four edges run head to tail, each starting where the one before ended.
        add(out, -hw, -hh, hw, -hh);
        add(out, hw, -hh, hw, hh);
        add(out, hw, hh, -hw, hh);
        add(out, -hw, hh, -hw, -hh);
    }
    if (c.drawCenterCross) {
        add(out, -hw, 0, hw, 0);
        add(out, 0, -hh, 0, hh);
    }
    // An odd count puts a line at 0, the third of five for example; the tolerance absorbs rounding
    // in the position.
    if (c.drawGridLines) {
        // The centre cross already covers a line through the origin.
        const auto covered = [&c](double p) { return c.drawCenterCross && std::abs(p) <= 1e-12; };
        for (double x : xs) {
            if (!covered(x))
                add(out, x, -hh, x, hh);
        }
        for (double y : ys) {
            if (!covered(y))
                add(out, -hw, y, hw, y);
        }
    }
    if (c.drawPointCrosses && c.cols >= 1 && c.rows >= 1) {
        const double s = c.crossSize / 2;
        for (double y : ys) {
            for (double x : xs) {
                add(out, x - s, y, x + s, y);
                add(out, x, y - s, x, y + s);
            }
        }
    }
    if (c.drawAxisLabels || c.drawAxisArrows) {
        const double m = std::min(hw, hh);
        const double px = pitch(c.cols, c.width);
        const double py = pitch(c.rows, c.height);
        // Limited by the field and by the pitch, so the letters shrink with a dense grid. For the
        // default 5 by 5 grid on 100 mm, t is 1.5 and g is 4.
        const double t = std::min({0.03 * m, 0.2 * px, 0.2 * py});
        const double g = std::min({0.08 * m, 0.4 * py, 0.4 * px});
        // Just the two barbs; no shaft is added here.
        if (c.drawAxisArrows) {
            const double tip = hw - 0.08 * m;
            add(out, tip - 0.05 * m, -0.02 * m, tip, 0);
            add(out, tip - 0.05 * m, 0.02 * m, tip, 0);
        }
        if (c.drawAxisLabels) {
            // In the middle of the last column interval.
            const double cx = c.cols > 2 ? (xs.at(c.cols - 2) + hw) / 2 : hw / 2;
            add(out, cx - t, g, cx + t, g + 2 * t);
            add(out, cx - t, g + 2 * t, cx + t, g);
        }
        if (c.drawAxisArrows) {
            const double tip = hh - 0.08 * m;
            add(out, -0.02 * m, tip - 0.05 * m, 0, tip);
            add(out, 0.02 * m, tip - 0.05 * m, 0, tip);
        }
        if (c.drawAxisLabels) {
            // With two rows the middle of the interval would be 0, on the x axis, so half the
            // upper half is used. With fewer, rows - 2 would be no valid index.
            const double cy = c.rows > 2 ? (ys.at(c.rows - 2) + hh) / 2 : hh / 2;
            add(out, g, cy + t, g + t, cy);
            add(out, g + 2 * t, cy + t, g + t, cy);
            add(out, g + t, cy, g + t, cy - t);
        }
    }

    // Field coordinates have y down.
    for (std::pair<QPointF, QPointF>& p : out) {
        // Mirroring last turns letters, arrows and grid together.
        p.first.setY(-p.first.y());
        p.second.setY(-p.second.y());
    }
    return out;
}

// A template without geometry: both ends stay at the origin, and only power, speed, release time
// and frequency come from the configuration.
MarkSequence::Segment TestGridGenerator::makeParams(const Config& c)
{
    MarkSequence::Segment s;
    s.start = QPointF();
    s.end = QPointF();
    s.color = QColor();
    s.power = c.power;
    s.speed = c.speed;
    s.keepPower = 20.0;
    s.releaseTime = c.releaseTime;
    s.isJump = false;
    s.isDot = false;
    s.isAuxiliary = false;
    s.simpleMode = false;
    s.frequency = c.frequency;
    // As every vector segment of the sequence builder: not part of a dot group.
    s.dotFirst = true;
    s.grey = 0;
    s.dotCount = 1;
    s.jumpSpeed = c.speed;
    s.cornerDelay = 0;
    s.jumpDelay = 150.0;
    s.laserOnDelay = 150.0;
    s.laserOffDelay = 150.0;
    s.pulseWidthNs = 0; // the laser's own pulse width
    s.dotLast = false;
    s.layer = 0;
    s.kind = MarkSequence::Segment::kVector;
    s.packets.clear();
    return s;
}

qint64 TestGridGenerator::estimateDurationMs(const Config& c)
{
    // Written as a negation so that NaN is caught along with zero and negative speeds.
    if (!(c.speed > 0))
        return 0;
    const Pairs pairs = generateSegments(c);
    double length = 0;
    for (const std::pair<QPointF, QPointF>& p : pairs)
        length += QLineF(p.first, p.second).length();
    // A border alone, 400 mm in 4 strokes at 1000 mm/s, gives 400.8, cut to 400, plus 100: 500 ms.
    return qint64(length / c.speed * 1000 + 0.2 * pairs.size()) + 100;
}
