// The SHX shape-code interpreter: turns one shape's code bytes (and the
// subshapes they call) into polylines, with y pointing up.
#include "fonts/shxfont_p.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Shared by the whole glyph, nested subshapes included, while kMaxCommandsPerRun applies to one
// run() call. The depth limit alone would not do: a shape that calls itself twice could start
// 65536 runs at depth 16.
constexpr int kStepBudget = 200000;
constexpr int kMaxCommandsPerRun = 10000;
constexpr int kMaxDepth = 16;
constexpr int kStackDepth = 64;
constexpr int kCircleSegments = 72;
constexpr double kArcSegmentAngle = M_PI / 24.0; // 7.5 degrees
constexpr int kMinArcSegments = 4;
constexpr int kMaxArcSegments = 128;
// A bulge is the tangent of a quarter of the arc's sweep, so byte 127 gives 1, a half circle.
constexpr double kBulgeUnit = 127.0;
constexpr double kMinBulge = 1e-9;
constexpr double kMinChord = 1e-11;
constexpr double kMinRadius = 1e-9;
constexpr double kFullCircleTolerance = 1e-6;
constexpr double kOctant = M_PI / 4.0;
constexpr double kFractionUnit = 45.0 / 256.0; // degrees per offset step
// Far beyond any real shape; keeps hostile scale factors from producing
// infinite coordinates and bounds.
constexpr double kCoordinateLimit = 1e15;

enum Code : quint8 {
    End = 0,
    PenDown = 1,
    PenUp = 2,
    DivideScale = 3,
    MultiplyScale = 4,
    Push = 5,
    Pop = 6,
    Subshape = 7,
    Displacement = 8,
    Displacements = 9,
    OctantArc = 10,
    FractionalArc = 11,
    Bulge = 12,
    Bulges = 13,
    VerticalOnly = 14,
    Nop = 15,
};

// Directions of the vector codes, indexed by the low four bits. They are not unit vectors: the
// longer axis is 1, so code 0x21 (length 2, direction 1) moves by (2, 1).
const QPointF kDirections[16] = {
    {1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1}, {-1, 1}, {-1, 0.5},
    {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1}, {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5},
};

double degrees(double deg)
{
    return deg * M_PI / 180.0;
}

// Brings an angle into one turn counted from 0. fmod keeps the sign of its input, hence the added
// turn: -90 degrees becomes 270.
double normalizedAngle(double a)
{
    a = std::fmod(a, 2.0 * M_PI);
    if (a < 0)
        a += 2.0 * M_PI;
    return a;
}

bool withinLimit(const QPointF& p)
{
    // Written so that NaN fails as well.
    return std::abs(p.x()) <= kCoordinateLimit && std::abs(p.y()) <= kCoordinateLimit;
}

// Reads the byte as signed and scales it to -1..1. -128 is taken as -127, so neither direction can
// exceed a half circle. Positive values turn counter-clockwise with y up.
double bulgeValue(quint8 byte)
{
    const int b = qint8(byte);
    return (b == -128 ? -127 : b) / kBulgeUnit;
}

// Builds one glyph: run() at depth 0, then finish(), with finalX() giving the pen's resting place.
// Nested runs work on the same members, so a subshape leaves its pen position, pen state, scale
// and stack changes to its caller.
class Interpreter
{
public:
    Interpreter(const ShxFont::Private& font, bool vertical) : m_font(font), m_vertical(vertical) {}

    void run(const QByteArray& bytes, int depth);

    // Closes the stroke still open; a shape that ends with the pen down would otherwise lose its
    // last polyline.
    QList<QPolygonF> finish()
    {
        endPolyline();
        return m_polylines;
    }
    double finalX() const { return m_pos.x(); }

private:
    bool beginCommand(int* commands);
    void spend(int steps) { m_budget = std::max(0, m_budget - steps); }
    // An empty budget makes beginCommand refuse in every nested run, so the whole glyph ends here
    // and keeps the strokes made so far.
    void stop() { m_budget = 0; }

    void append(const QPointF& point);
    void ensurePolyline();
    void endPolyline();

    void drawMove(double dx, double dy, std::optional<double> bulge = std::nullopt);
    void bulgeArc(const QPointF& target, double bulge);
    void fullCircle(double radius, double startAngle, bool clockwise);
    void octantArc(quint8 radiusByte, quint8 octants);
    void fractionalArc(const quint8* args);

    bool runSubshape(const QByteArray& bytes, qsizetype* i, int depth);
    qsizetype subshapeArgumentLength(const QByteArray& bytes, qsizetype i) const;
    void skipCommand(const QByteArray& bytes, qsizetype* i) const;
    const QByteArray* findShape(quint16 number, bool trySwapped) const;

    const ShxFont::Private& m_font;
    const bool m_vertical;
    QPointF m_pos{0, 0};
    // The pen starts down, so a shape can draw without a PenDown code first.
    bool m_penDown = true;
    double m_scale = 1.0; // x and y always change together
    // Saved pen positions only; Pop restores neither the scale nor the pen state.
    QVarLengthArray<QPointF, kStackDepth> m_stack;
    QPolygonF m_open;
    bool m_isOpen = false;
    QList<QPolygonF> m_polylines;
    int m_budget = kStepBudget;
    qint64 m_points = 0;
};

// Charges one command to the glyph's budget and to the calling run. On false the caller must
// return at once. List commands call it for each entry too, so a long list cannot slip past the
// limits.
bool Interpreter::beginCommand(int* commands)
{
    if (m_budget <= 0 || *commands >= kMaxCommandsPerRun)
        return false;
    --m_budget;
    ++*commands;
    return true;
}

// Adds a point to the open polyline, or ends the glyph once it has kMaxGlyphPoints; the point that
// would exceed the limit is dropped.
void Interpreter::append(const QPointF& point)
{
    if (m_points >= ShxFont::kMaxGlyphPoints) {
        stop();
        return;
    }
    m_open.append(point);
    ++m_points;
}

// Opens a polyline at the current position if none is open. It has to run before m_pos moves, or
// the stroke would lose its starting point.
void Interpreter::ensurePolyline()
{
    if (m_isOpen)
        return;
    m_open.clear();
    m_isOpen = true;
    append(m_pos);
}

// Stores the open polyline if it has at least two points; a lone starting point draws nothing and
// is discarded.
void Interpreter::endPolyline()
{
    if (m_isOpen && m_open.size() >= 2)
        m_polylines.append(m_open);
    m_open.clear();
    m_isOpen = false;
}

// Moves the pen by a displacement in shape units times the current scale, and draws a line, or an
// arc if a bulge is given, when the pen is down. A target beyond the limit ends the glyph and
// leaves the pen where it was.
void Interpreter::drawMove(double dx, double dy, std::optional<double> bulge)
{
    const QPointF target(m_pos.x() + dx * m_scale, m_pos.y() + dy * m_scale);
    if (!withinLimit(target)) {
        stop();
        return;
    }
    if (m_penDown) {
        ensurePolyline();
        if (bulge)
            bulgeArc(target, *bulge);
        else
            append(target);
    }
    // Set last, because ensurePolyline and bulgeArc take the old position as the start of the
    // stroke.
    m_pos = target;
}

// Draws the arc from m_pos to target as short chords. For a chord from (0, 0) to (4, 0) and bulge
// 0.5, the radius is 4 / 4 * (0.5 + 2) = 2.5 and the centre lies sqrt(6.25 - 4) = 1.5 to the left,
// at (2, 1.5). The sweep is about 106 degrees, which gives 14 segments. The caller has already
// opened the polyline.
void Interpreter::bulgeArc(const QPointF& target, double b)
{
    const QPointF p0 = m_pos;
    const QPointF v = target - p0;
    const double d = std::hypot(v.x(), v.y());
    // A nearly flat arc or a vanishing chord becomes a straight line; the formulas below divide by
    // both b and d.
    if (std::abs(b) < kMinBulge || d <= kMinChord) {
        append(target);
        spend(1);
        return;
    }
    const double radius = std::abs(d / 4.0 * (b + 1.0 / b));
    const double h2 = radius * radius - d * d / 4.0;
    const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
    const QPointF mid = (p0 + target) / 2.0;
    // Up to a half circle, a counter-clockwise arc has its centre left of the chord; beyond that
    // the centre crosses to the right. Clockwise arcs mirror this. Bulge bytes stay within 1, but
    // octant arcs do not: seven octants give tan(78.75 degrees), about 5.
    const bool centreRight = (b >= -1.0 && b < 0.0) || b >= 1.0;
    const QPointF normal = centreRight ? QPointF(v.y(), -v.x()) : QPointF(-v.y(), v.x());
    const QPointF centre = mid + normal * (h / d);
    if (radius < kMinRadius) {
        append(target);
        spend(1);
        return;
    }
    const double a0 = normalizedAngle(std::atan2(p0.y() - centre.y(), p0.x() - centre.x()));
    const double a1 = normalizedAngle(std::atan2(target.y() - centre.y(), target.x() - centre.x()));
    // Both angles lie within one turn, so their difference can have the wrong sign when the arc
    // crosses angle 0. A full turn is added or taken away to make the sweep follow the sign of the
    // bulge.
    double sweep = a1 - a0;
    if (b > 0 && sweep < 0)
        sweep += 2.0 * M_PI;
    if (b < 0 && sweep > 0)
        sweep -= 2.0 * M_PI;
    // A hair of slack so that exact multiples of 7.5 degrees are not lost to rounding.
    const int n = std::clamp(int(std::abs(sweep) / kArcSegmentAngle + 1e-9), kMinArcSegments,
                             kMaxArcSegments);
    for (int i = 1; i <= n; ++i) {
        const double a = a0 + i * sweep / n;
        append(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    // Arcs pay for the points they make, not just for their single command.
    spend(n);
}

// Draws a circle that passes through the pen position at startAngle, so the centre lies one scaled
// radius back along that angle. The pen ends where it began, and with the pen up nothing happens.
void Interpreter::fullCircle(double radius, double startAngle, bool clockwise)
{
    if (!m_penDown)
        return;
    const QPointF p = m_pos;
    const QPointF centre = p - radius * m_scale * QPointF(std::cos(startAngle), std::sin(startAngle));
    if (!withinLimit(centre) || !withinLimit(QPointF(radius * m_scale, 0))) {
        stop();
        return;
    }
    ensurePolyline();
    const double step = (clockwise ? -2.0 : 2.0) * M_PI / kCircleSegments;
    for (int m = 1; m <= kCircleSegments; ++m) {
        const double a = startAngle + m * step;
        append(centre + radius * m_scale * QPointF(std::cos(a), std::sin(a)));
    }
    spend(kCircleSegments);
    // Repeats the exact starting point, since the last computed one may differ from it by
    // rounding.
    append(p);
}

// Draws an arc in steps of 45 degrees. The top bit of octants means clockwise, the next three bits
// give the starting octant and the low three the count, with 0 for a full circle. Radius 3 with
// 0x12 starts at 45 degrees and sweeps 90 counter-clockwise, so the pen moves about 4.24 to the
// left. A radius byte of 0 counts as 1.
void Interpreter::octantArc(quint8 radiusByte, quint8 octants)
{
    const double radius = radiusByte == 0 ? 1.0 : radiusByte;
    const bool clockwise = octants & 0x80;
    const int start = (octants >> 4) & 0x07;
    const int count = octants & 0x07;
    const double a0 = start * kOctant;
    if (count == 0) {
        fullCircle(radius, a0, clockwise);
        return;
    }
    const double sweep = count * kOctant;
    const double a1 = clockwise ? a0 - sweep : a0 + sweep;
    const double bulge = std::tan(sweep / 4.0) * (clockwise ? -1.0 : 1.0);
    drawMove(radius * (std::cos(a1) - std::cos(a0)), radius * (std::sin(a1) - std::sin(a0)), bulge);
}

void Interpreter::fractionalArc(const quint8* args)
{
    const quint8 startByte = args[0];
    const quint8 endByte = args[1];
    const double radius = std::max(1, args[2] * 256 + args[3]);
    const quint8 octants = args[4];
    const bool clockwise = octants & 0x80;
    const int s = (octants >> 4) & 0x07;
    const int c = (octants & 0x07) == 0 ? 8 : (octants & 0x07);
    const double startOffset = startByte * kFractionUnit;
    // An end byte of 0 means the last octant is drawn completely, not that it is left out.
    const double endOffset = endByte == 0 ? 45.0 : endByte * kFractionUnit;
    double startDeg;
    double endDeg;
    if (clockwise) {
        startDeg = s * 45.0 - startOffset;
        endDeg = (s - c + 1) * 45.0 - endOffset;
    } else {
        startDeg = s * 45.0 + startOffset;
        endDeg = (s + c - 1) * 45.0 + endOffset;
    }
    const double start = degrees(startDeg);
    const double end = degrees(endDeg);
    // A full turn has no displacement, and the tangent of a quarter of it has no finite value, so
    // it cannot go through drawMove.
    if (std::abs(std::abs(end - start) - 2.0 * M_PI) <= kFullCircleTolerance) {
        fullCircle(radius, start, clockwise);
        return;
    }
    drawMove(radius * (std::cos(end) - std::cos(start)), radius * (std::sin(end) - std::sin(start)),
             std::tan((end - start) / 4.0));
}

// Finds a subshape by number, and on request also with its two bytes exchanged: 0x1234 is tried
// first, then 0x3412. Number 0 is never looked up. The pointer refers into the font's shape table,
// so that table must not change during a run.
const QByteArray* Interpreter::findShape(quint16 number, bool trySwapped) const
{
    if (number == 0 || m_font.shapes.isEmpty())
        return nullptr;
    auto it = m_font.shapes.constFind(number);
    if (it == m_font.shapes.constEnd() && trySwapped)
        it = m_font.shapes.constFind(quint16((number >> 8) | (number << 8)));
    return it == m_font.shapes.constEnd() ? nullptr : &*it;
}

// Bytes after the 7 that name the subshape; -1 when not even the first is there.
qsizetype Interpreter::subshapeArgumentLength(const QByteArray& bytes, qsizetype i) const
{
    switch (m_font.fileType) {
    case ShxFont::UnicodeFont:
        return 2;
    case ShxFont::BigFont:
        // In a big font the length depends on the first argument byte, so that byte must exist
        // before it is read.
        if (i >= bytes.size())
            return -1;
        if (bytes.at(i) != 0)
            return m_font.extended ? 2 : 1;
        // 0, hi, lo, x, y, width [, height]
        return m_font.extended ? 7 : 6;
    default:
        return 1;
    }
}

// Decodes the subshape's number, moves *i past its arguments and runs it one level deeper. It
// returns false only if the arguments are cut short, which ends the calling run; an unknown shape
// is skipped and the caller goes on.
bool Interpreter::runSubshape(const QByteArray& bytes, qsizetype* i, int depth)
{
    const qsizetype length = subshapeArgumentLength(bytes, *i);
    if (length < 0 || *i + length > bytes.size())
        return false;
    const auto at = [&](qsizetype k) { return quint8(bytes.at(*i + k)); };
    quint16 number = 0;
    bool trySwapped = false;
    QPointF offset;
    if (m_font.fileType == ShxFont::UnicodeFont
        || (m_font.fileType == ShxFont::BigFont && at(0) != 0 && m_font.extended)) {
        number = quint16((at(0) << 8) | at(1));
        trySwapped = true;
    } else if (m_font.fileType == ShxFont::BigFont && at(0) == 0) {
        number = quint16((at(1) << 8) | at(2));
        trySwapped = true;
        offset = QPointF(qint8(at(3)), qint8(at(4)));
    } else {
        number = at(0);
    }
    *i += length;
    const QByteArray* shape = findShape(number, trySwapped);
    if (!shape)
        return true;
    // The offset of the long big font form follows the current scale and moves the pen without
    // drawing.
    if (!offset.isNull()) {
        const QPointF moved = m_pos + offset * m_scale;
        if (!withinLimit(moved)) {
            stop();
            return true;
        }
        m_pos = moved;
    }
    run(*shape, depth + 1);
    return true;
}

// Passes over the command at *i without effect (vertical-only, not vertical).
void Interpreter::skipCommand(const QByteArray& bytes, qsizetype* i) const
{
    const qsizetype n = bytes.size();
    if (*i >= n)
        return;
    const quint8 code = quint8(bytes.at(*i));
    qsizetype next = *i;
    // Each length must match what run() consumes for the same code. Otherwise argument bytes would
    // be executed as commands, so a change to one switch needs the same change in the other.
    switch (code) {
    // End is left in place, so that run() still meets it and stops.
    case End:
        return;
    case DivideScale:
    case MultiplyScale:
        next += 2;
        break;
    case Subshape: {
        const qsizetype length = subshapeArgumentLength(bytes, *i + 1);
        next += 1 + std::max<qsizetype>(length, 0);
        break;
    }
    case Displacement:
    case OctantArc:
        next += 3;
        break;
    case FractionalArc:
        next += 6;
        break;
    case Bulge:
        next += 4;
        break;
    case Displacements:
        ++next;
        while (next + 1 < n) {
            const bool last = bytes.at(next) == 0 && bytes.at(next + 1) == 0;
            next += 2;
            if (last)
                break;
        }
        break;
    case Bulges:
        ++next;
        // Entries take three bytes, but the closing 0, 0 pair has no bulge byte.
        while (next + 1 < n) {
            const bool last = bytes.at(next) == 0 && bytes.at(next + 1) == 0;
            next += last ? 2 : 3;
            if (last)
                break;
        }
        break;
    default: // 1, 2, 5, 6, 14, 15 and the vectors
        next += 1;
        break;
    }
    *i = std::min(next, n);
}

// Executes one shape's code bytes. The read position and command count belong to this call;
// everything else is shared with nested runs. Arguments cut off by the end of the data stop this
// run only, and a calling shape carries on after its subshape.
void Interpreter::run(const QByteArray& bytes, int depth)
{
    if (depth > kMaxDepth)
        return;
    const qsizetype n = bytes.size();
    const auto byteAt = [&](qsizetype k) { return quint8(bytes.at(k)); };
    const auto signedAt = [&](qsizetype k) { return double(qint8(bytes.at(k))); };
    qsizetype i = 0;
    int commands = 0;
    while (i < n) {
        if (!beginCommand(&commands))
            return;
        const quint8 code = byteAt(i++);
        switch (code) {
        case End:
            return;
        case PenDown:
            m_penDown = true;
            break;
        case PenUp:
            m_penDown = false;
            // Closes the stroke, so that the next PenDown starts a new polyline at the position
            // reached by then.
            endPolyline();
            break;
        case DivideScale:
        case MultiplyScale: {
            if (i >= n)
                return;
            const quint8 factor = byteAt(i++);
            // A factor of 0 is consumed but ignored, which also avoids a division by zero. Factors
            // accumulate: multiplying by 2 and then by 3 scales by 6 until it is divided out
            // again.
            if (factor != 0)
                m_scale = code == DivideScale ? m_scale / factor : m_scale * factor;
            break;
        }
        case Push:
            if (m_stack.size() < kStackDepth)
                m_stack.append(m_pos);
            break;
        case Pop:
            if (!m_stack.isEmpty()) {
                m_pos = m_stack.last();
                m_stack.removeLast();
                // Breaks the stroke, so that no line joins the old position to the restored one.
                // With the pen up no polyline is open.
                if (m_penDown)
                    endPolyline();
            }
            break;
        case Subshape:
            if (!runSubshape(bytes, &i, depth))
                return;
            break;
        case Displacement:
            if (i + 2 > n)
                return;
            drawMove(signedAt(i), signedAt(i + 1));
            i += 2;
            break;
        // Pairs follow until one is 0, 0; that pair only ends the list.
        case Displacements:
            for (;;) {
                if (!beginCommand(&commands))
                    return;
                if (i + 2 > n)
                    return;
                const double dx = signedAt(i);
                const double dy = signedAt(i + 1);
                i += 2;
                if (dx == 0 && dy == 0)
                    break;
                drawMove(dx, dy);
            }
            break;
        case OctantArc:
            if (i + 2 > n)
                return;
            octantArc(byteAt(i), byteAt(i + 1));
            i += 2;
            break;
        case FractionalArc: {
            if (i + 5 > n)
                return;
            const quint8 args[5] = {byteAt(i), byteAt(i + 1), byteAt(i + 2), byteAt(i + 3),
                                    byteAt(i + 4)};
            fractionalArc(args);
            i += 5;
            break;
        }
        case Bulge:
            if (i + 3 > n)
                return;
            drawMove(signedAt(i), signedAt(i + 1), bulgeValue(byteAt(i + 2)));
            i += 3;
            break;
        case Bulges:
            for (;;) {
                if (!beginCommand(&commands))
                    return;
                if (i + 2 > n)
                    return;
                const double dx = signedAt(i);
                const double dy = signedAt(i + 1);
                i += 2;
                if (dx == 0 && dy == 0)
                    break;
                // The bulge byte is read only after a pair other than 0, 0, because the terminator
                // has none.
                if (i + 1 > n)
                    return;
                drawMove(dx, dy, bulgeValue(byteAt(i++)));
            }
            break;
        // In vertical mode this code does nothing itself, and the command after it runs normally.
        case VerticalOnly:
            if (!m_vertical)
                skipCommand(bytes, &i);
            break;
        case Nop:
            break;
        // Codes from 16 up are vectors: 0x34 has length 3 and direction 4, so the pen moves 3
        // units up.
        default: {
            const QPointF dir = kDirections[code & 0x0F];
            const int length = code >> 4;
            drawMove(dir.x() * length, dir.y() * length);
            break;
        }
        }
    }
}

} // namespace

// Runs the shape and measures its strokes. A missing or empty shape gives a glyph with valid still
// false. A shape that only moves the pen is valid, with empty bounds and its advance taken from
// the final x.
ShxGlyph ShxFont::Private::buildGlyphInternal(quint16 code, bool flip, bool vertical) const
{
    ShxGlyph glyph;
    const auto found = shapes.constFind(code);
    if (found == shapes.constEnd() || found->isEmpty())
        return glyph;

    Interpreter interpreter(*this, vertical);
    interpreter.run(*found, 0);
    glyph.polylines = interpreter.finish();

    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const QPolygonF& polyline : std::as_const(glyph.polylines)) {
        for (const QPointF& p : polyline) {
            // The first point seeds the box; starting from 0 would always pull the origin into it.
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    glyph.bounds = QRectF(minX, minY, maxX - minX, maxY - minY);
    if (flip) {
        for (QPolygonF& polyline : glyph.polylines) {
            for (QPointF& p : polyline)
                p.setY(-p.y());
        }
        // Mirroring swaps top and bottom: bounds from y 2 to 10 become -10 to -2, so the new top
        // is the negated old far edge.
        glyph.bounds.moveTop(-(glyph.bounds.y() + glyph.bounds.height()));
    }

    glyph.valid = true;
    glyph.advance = float(interpreter.finalX());
    // A big font shape that leaves the pen at or left of its start gets a width from the font's
    // own measures, or 1 if that is 0, so its advance is positive.
    if (fileType == ShxFont::BigFont && glyph.advance <= 0.0f) {
        const int width = (extended && charWidth != 0) ? charWidth : above;
        glyph.advance = width == 0 ? 1.0f : float(width);
    }
    return glyph;
}
