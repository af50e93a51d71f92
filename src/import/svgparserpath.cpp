/*
 * Turns SVG path data into painter path elements with a hand-written scanner. parse() loops over
 * the text, reading a command letter and then its numbers through nextNumber(), which advances one
 * shared position; the pen, the subpath's start and the last control points are carried from one
 * command to the next. Quadratic curves and arcs are rewritten as cubics, so the path holds only
 * moves, lines and cubics. The segment ends it can report are what a caller needs to tell real
 * vertices from the joints inside an arc.
 */
#include "import/svgparserpath.h"

#include <QtMath>

#include <cmath>

namespace svgpath {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kFourThirds = 1.3333333333333333;

bool isSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u',';
}

void skipSeparators(const QString& s, int& pos)
{
    while (pos < s.size() && isSeparator(s.at(pos)))
        ++pos;
}

int skipDigits(const QString& s, int pos)
{
    while (pos < s.size() && s.at(pos).isDigit())
        ++pos;
    return pos;
}

bool readNumbers(const QString& s, int& pos, double* out, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!nextNumber(s, pos, out + i))
            return false;
    }
    return true;
}

// An arc flag is one character, so flags need no separator: "a2 2 0 114 0"
// is rx 2, ry 2, rotation 0, flags 1 and 1, end (4, 0).
bool nextFlag(const QString& s, int& pos, double* value)
{
    skipSeparators(s, pos);
    if (pos >= s.size() || (s.at(pos) != QLatin1Char('0') && s.at(pos) != QLatin1Char('1')))
        return false;
    *value = s.at(pos) == QLatin1Char('1') ? 1 : 0;
    ++pos;
    return true;
}

// The control point next to p0 of the cubic that traces the same curve as a quadratic with control
// point q. parse() calls it once from each end of the curve. From (0, 0) with q (3, 3) it gives
// (2, 2).
QPointF quadCp1(const QPointF& p0, const QPointF& q) { return p0 + (q - p0) * kTwoThirds; }

} // namespace

// Takes the longest run that forms a number and leaves the rest for the next call, so packed data
// splits without separators: "1.5.5-2" reads as 1.5, then .5, then -2.
bool nextNumber(const QString& s, int& pos, double* value)
{
    skipSeparators(s, pos);
    int p = pos;
    if (p < s.size() && (s.at(p) == QLatin1Char('+') || s.at(p) == QLatin1Char('-')))
        ++p;
    if (p >= s.size())
        return false;
    const int intEnd = skipDigits(s, p);
    int end = intEnd;
    bool digits = intEnd > p;
    if (end < s.size() && s.at(end) == QLatin1Char('.')) {
        const int fracEnd = skipDigits(s, end + 1);
        digits = digits || fracEnd > end + 1;
        end = fracEnd;
    }
    if (!digits)
        return false;
    if (end < s.size() && (s.at(end) == QLatin1Char('e') || s.at(end) == QLatin1Char('E'))) {
        int e = end + 1;
        if (e < s.size() && (s.at(e) == QLatin1Char('+') || s.at(e) == QLatin1Char('-')))
            ++e;
        const int expEnd = skipDigits(s, e);
        // An e with no digits after it is not an exponent and stays unread.
        if (expEnd > e)
            end = expEnd;
    }
    bool ok = false;
    const double v = QStringView(s).mid(pos, end - pos).toDouble(&ok);
    // An exponent that overflows is no usable number.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    pos = end;
    return true;
}

void arcToCubic(QPainterPath& path, const QPointF& start, double rx, double ry, double rotationDeg, bool largeArc,
                bool sweep, const QPointF& end)
{
    // Must come before the divisions by rx and ry below; an arc with no radius is a straight line.
    if (rx == 0 || ry == 0) {
        path.lineTo(end);
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (start == end)
        return;
    const double phi = rotationDeg * kDegToRad;
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double dx = (start.x() - end.x()) / 2, dy = (start.y() - end.y()) / 2;
    const double x1 = cphi * dx + sphi * dy;
    const double y1 = -sphi * dx + cphi * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Above 1 the radii are too small to span both ends, so both grow by the same factor until
    // they just reach. From (0, 0) to (4, 0) with radii 1, x1 is -2 and lambda 4, so the radii
    // become 2.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    // Written as a negated comparison so that NaN also ends in the line.
    if (!(den > 1e-12) || !std::isfinite(den)) {
        path.lineTo(end);
        return;
    }
    const double sq = (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / den;
    // For radii that were just scaled up, sq is 0 but for rounding, which can take it below 0
    // where the root would be NaN. The centre is then the midpoint of the two ends.
    double coef = sq > 0 ? std::sqrt(sq) : 0.0;
    // Two ellipses of these radii pass through both ends, with centres on opposite sides of the
    // chord; the two flags together choose the sign.
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const QPointF centre(cphi * cxp - sphi * cyp + (start.x() + end.x()) / 2,
                         sphi * cxp + cphi * cyp + (start.y() + end.y()) / 2);

    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    double theta1 = 0;
    if (lu >= 1e-12) {
        // Rounding can push the ratio just past 1, where acos gives NaN.
        theta1 = std::acos(qBound(-1.0, ux / lu, 1.0));
        if (uy < 0)
            theta1 = -theta1;
    }
    double delta = 0;
    if (lu * lv >= 1e-12) {
        delta = std::acos(qBound(-1.0, (ux * vx + uy * vy) / (lu * lv), 1.0));
        if (ux * vy - uy * vx < 0)
            delta = -delta;
        // acos and the sign of the cross product give the shorter turn. It must run the way sweep
        // asks: 90 degrees with sweep off becomes -270, and -90 with sweep on becomes 270.
        if (!sweep && delta > 0)
            delta -= kTwoPi;
        else if (sweep && delta < 0)
            delta += kTwoPi;
    }
    if (!std::isfinite(delta) || !std::isfinite(theta1)) {
        path.lineTo(end);
        return;
    }
    // A turn of 270 degrees takes 3 pieces. At least one is kept, so a delta of 0 does not divide
    // by zero.
    const int n = std::max(1, int(std::ceil(std::abs(delta) / kHalfPi)));
    const double step = delta / n;
    // The length of the control arms as a share of the derivative, about 0.5523 for a 90 degree
    // step. A negative step makes k negative too, so the arms still point along the direction of
    // travel.
    const double k = delta == 0 ? 0.0 : kFourThirds * std::tan(step / 4);
    const auto point = [&](double t) {
        return centre
               + QPointF(rx * cphi * std::cos(t) - ry * sphi * std::sin(t),
                         rx * sphi * std::cos(t) + ry * cphi * std::sin(t));
    };
    const auto derivative = [&](double t) {
        return QPointF(-rx * cphi * std::sin(t) - ry * sphi * std::cos(t),
                       -rx * sphi * std::sin(t) + ry * cphi * std::cos(t));
    };
    double ta = theta1;
    for (int i = 0; i < n; ++i) {
        const double tb = ta + step;
        path.cubicTo(point(ta) + k * derivative(ta), point(tb) - k * derivative(tb), point(tb));
        ta = tb;
    }
}

QPainterPath parse(const QString& d, int maxElements, QList<int>* vertices)
{
    QPainterPath path;
    // A segment that adds no element (a line to where the pen is) ends at no
    // new vertex.
    int counted = 0;
    const auto vertexEnds = [&]() {
        if (vertices && path.elementCount() > counted)
            vertices->append(path.elementCount() - 1);
        counted = path.elementCount();
    };
    int pos = 0;
    QChar cmd;
    QChar prev;
    QPointF cur, subStart, lastCubic, lastQuad;
    double v[7];
    while (true) {
        skipSeparators(d, pos);
        // Tested once per command, so the result can exceed maxElements by what one segment adds.
        if (pos >= d.size() || path.elementCount() > maxElements)
            return path;
        const QChar c = d.at(pos);
        // Without a new letter the last command repeats with the numbers that follow. Z reads no
        // numbers, so repeating it would never move pos and the loop would not end.
        if (c.isLetter()) {
            cmd = c;
            ++pos;
        } else if (cmd.isNull() || cmd == QLatin1Char('Z') || cmd == QLatin1Char('z')) {
            // A number before any command, or after a close, ends the data.
            return path;
        }
        const bool rel = cmd.isLower();
        // An absolute command adds its numbers to the origin, so both forms share the code below.
        const QPointF base = rel ? cur : QPointF();
        const char16_t op = cmd.toUpper().unicode();
        switch (op) {
        case u'M':
            if (!readNumbers(d, pos, v, 2))
                return path;
            cur = base + QPointF(v[0], v[1]);
            path.moveTo(cur);
            // QPainterPath replaces a move that follows a move.
            if (vertices && !vertices->isEmpty() && vertices->last() >= path.elementCount() - 1)
                vertices->removeLast();
            // One less than the count, so vertexEnds() records the move even if it replaced an
            // element and the count did not grow. In "M0 0 M5 5" element 0 is rewritten: its index
            // is taken out above and appended again here.
            counted = path.elementCount() - 1;
            vertexEnds();
            subStart = cur;
            // Further coordinate pairs are lines.
            prev = cmd;
            cmd = rel ? QLatin1Char('l') : QLatin1Char('L');
            continue;
        case u'L':
            if (!readNumbers(d, pos, v, 2))
                return path;
            cur = base + QPointF(v[0], v[1]);
            path.lineTo(cur);
            break;
        case u'H':
            if (!readNumbers(d, pos, v, 1))
                return path;
            cur = QPointF(base.x() + v[0], cur.y());
            path.lineTo(cur);
            break;
        case u'V':
            if (!readNumbers(d, pos, v, 1))
                return path;
            cur = QPointF(cur.x(), base.y() + v[0]);
            path.lineTo(cur);
            break;
        case u'C':
        case u'S': {
            const bool smooth = op == u'S';
            if (!readNumbers(d, pos, v, smooth ? 4 : 6))
                return path;
            QPointF cp1;
            const double* rest = v;
            if (smooth) {
                const char16_t p = prev.toUpper().unicode();
                // Mirrors the last control point about the pen: with the pen at (10, 0) and
                // lastCubic (8, 3) it gives (12, -3). After any command but C or S there is
                // nothing to mirror and the pen itself serves.
                cp1 = (p == u'C' || p == u'S') ? 2 * cur - lastCubic : cur;
            } else {
                cp1 = base + QPointF(v[0], v[1]);
                rest = v + 2;
            }
            const QPointF cp2 = base + QPointF(rest[0], rest[1]);
            const QPointF to = base + QPointF(rest[2], rest[3]);
            path.cubicTo(cp1, cp2, to);
            lastCubic = cp2;
            cur = to;
            break;
        }
        case u'Q':
        case u'T': {
            const bool smooth = op == u'T';
            if (!readNumbers(d, pos, v, smooth ? 2 : 4))
                return path;
            QPointF q;
            const double* rest = v;
            if (smooth) {
                const char16_t p = prev.toUpper().unicode();
                q = (p == u'Q' || p == u'T') ? 2 * cur - lastQuad : cur;
            } else {
                q = base + QPointF(v[0], v[1]);
                rest = v + 2;
            }
            const QPointF to = base + QPointF(rest[0], rest[1]);
            path.cubicTo(quadCp1(cur, q), quadCp1(to, q), to);
            // Stored for T as well, so that in a run of T commands each mirrors the point the one
            // before worked out.
            lastQuad = q;
            cur = to;
            break;
        }
        case u'A': {
            // v holds rx, ry and rotation in 0 to 2, the two flags in 3 and 4, and the end point
            // in 5 and 6.
            if (!readNumbers(d, pos, v, 3) || !nextFlag(d, pos, v + 3) || !nextFlag(d, pos, v + 4)
                || !readNumbers(d, pos, v + 5, 2))
                return path;
            const QPointF to = base + QPointF(v[5], v[6]);
            arcToCubic(path, cur, v[0], v[1], v[2], v[3] != 0, v[4] != 0, to);
            cur = to;
            break;
        }
        case u'Z':
            path.closeSubpath();
            // The pen returns to the subpath's start, from which a relative command after the
            // close is measured.
            cur = subStart;
            break;
        default:
            return path;
        }
        vertexEnds();
        prev = cmd;
    }
}

} // namespace svgpath
