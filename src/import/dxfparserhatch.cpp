#include "import/dxfparserentities.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace DxfEntities {

namespace {

constexpr int kPolylinePath = 2; // bit of a boundary path's type flags (92)
enum EdgeType { LineEdge = 1, ArcEdge = 2, EllipseEdge = 3, SplineEdge = 4 };
constexpr int kMinEllipseEdgeSteps = 16;
constexpr double kDegreesPerStep = 5.0;

// The hatch's groups read in order: the boundary data is a sequence whose
// codes recur in the pattern and seed points after it, so nothing may be
// looked up by code over the whole entity.
class Cursor
{
public:
    explicit Cursor(const QList<GroupPair>& pairs)
        : m_pairs(pairs)
    {
    }
    bool atEnd() const { return m_index >= m_pairs.size(); }
    int code() const { return atEnd() ? -1 : m_pairs.at(m_index).code; }
    // The value of the pair here when it has this code, and past it.
    bool take(int code, double* value)
    {
        if (code != this->code())
            return false;
        *value = toReal(m_pairs.at(m_index++).value());
        return true;
    }
    bool takeInt(int code, int* value)
    {
        if (code != this->code())
            return false;
        if (!toInt(m_pairs.at(m_index++).value(), value))
            *value = 0;
        return true;
    }
    double real(int code, double fallback)
    {
        double v = fallback;
        take(code, &v);
        return v;
    }
    bool point(int xCode, QPointF* p)
    {
        double x = 0, y = 0;
        if (!take(xCode, &x))
            return false;
        take(xCode + 10, &y);
        *p = QPointF(x, y);
        return true;
    }
    void skip() { ++m_index; }
    // On to the next pair of this code, not past one that ends the search.
    bool seek(int code, std::initializer_list<int> stops)
    {
        while (!atEnd() && this->code() != code) {
            if (std::find(stops.begin(), stops.end(), this->code()) != stops.end())
                return false;
            ++m_index;
        }
        return !atEnd();
    }

private:
    const QList<GroupPair>& m_pairs;
    qsizetype m_index = 0;
};

// Edges meet end to start: a point on the path's end is not drawn twice.
void lineTo(QPainterPath& path, const QPointF& p)
{
    if (path.elementCount() == 0)
        path.moveTo(p);
    else if (path.currentPosition() != p)
        path.lineTo(p);
}

// An arc or elliptic arc of a boundary: counter-clockwise from start to end
// in degrees. A clockwise edge (73 = 0) is written with the angles measured
// the other way round (360 − angle), so its counter-clockwise span runs from
// 360 − end to 360 − start and is walked backwards.
void appendEdgeArc(QPainterPath& path, const QPointF& centre, const QPointF& major, double ratio, double startDeg,
                   double endDeg, bool ccw, int minSteps)
{
    if (!ccw) {
        const double s = 360.0 - endDeg;
        endDeg = 360.0 - startDeg;
        startDeg = s;
    }
    const double a = std::hypot(major.x(), major.y());
    if (!(a > 1e-9))
        return;
    const double phi = std::atan2(major.y(), major.x());
    // An elliptic edge's angles are directions from the centre: the
    // parameter is the angle on the circle the ellipse is squashed from.
    const auto param = [ratio](double deg) {
        const double t = qDegreesToRadians(deg);
        return ratio == 1 ? t : std::atan2(std::sin(t) / ratio, std::cos(t));
    };
    double t0 = param(std::fmod(startDeg, 360.0));
    double sweep = param(std::fmod(endDeg, 360.0)) - t0;
    constexpr double kTwoPi = 6.283185307179586;
    sweep = std::fmod(sweep, kTwoPi);
    if (sweep <= 1e-12)
        sweep += kTwoPi;
    const int n = std::max(minSteps, int(std::ceil(qRadiansToDegrees(sweep) / kDegreesPerStep - 1e-9)));
    const double b = a * ratio;
    const double cp = std::cos(phi), sp = std::sin(phi);
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + sweep * (ccw ? i : n - i) / n;
        const double ct = std::cos(t), st = std::sin(t);
        lineTo(path, centre + QPointF(a * ct * cp - b * st * sp, a * ct * sp + b * st * cp));
    }
}

void appendSpline(QPainterPath& path, Cursor& c, ReaderPaths::PointBudget& budget)
{
    SplineData s;
    int rational = 0, periodic = 0, knotCount = 0, controlCount = 0;
    c.takeInt(94, &s.degree);
    c.takeInt(73, &rational);
    c.takeInt(74, &periodic);
    c.takeInt(95, &knotCount);
    c.takeInt(96, &controlCount);
    double v = 0;
    for (int i = 0; i < knotCount && c.take(40, &v); ++i)
        s.knots.append(v);
    QPointF p;
    for (int i = 0; i < controlCount && c.point(10, &p); ++i) {
        s.controls.append(p);
        if (c.take(42, &v))
            s.weights.append(v);
    }
    // Fit data follows in later versions; a count of 97 before anything but
    // fit points is the boundary's own count of source objects.
    int fitCount = 0;
    if (c.code() == 97) {
        Cursor probe = c;
        probe.skip();
        if (probe.code() == 11) {
            c.takeInt(97, &fitCount);
            for (int i = 0; i < fitCount && c.point(11, &p); ++i)
                s.fitPoints.append(p);
            c.point(12, &s.startTangent);
            c.point(13, &s.endTangent);
        }
    }
    const QPainterPath curve = splinePath(s, budget);
    for (int i = 0; i < curve.elementCount(); ++i)
        lineTo(path, QPointF(curve.elementAt(i)));
}

bool appendEdges(QPainterPath& path, Cursor& c, ReaderPaths::PointBudget& budget)
{
    int edges = 0;
    if (!c.seek(93, {92, 97}) || !c.takeInt(93, &edges))
        return false;
    for (int e = 0; e < edges; ++e) {
        int type = 0;
        if (!c.seek(72, {92, 97}) || !c.takeInt(72, &type))
            return false;
        const int before = path.elementCount();
        QPointF a, b;
        switch (type) {
        case LineEdge:
            c.point(10, &a);
            c.point(11, &b);
            lineTo(path, a);
            lineTo(path, b);
            break;
        case ArcEdge: {
            c.point(10, &a);
            const double r = c.real(40, 0);
            const double start = c.real(50, 0), end = c.real(51, 360);
            int ccw = 1;
            c.takeInt(73, &ccw);
            appendEdgeArc(path, a, QPointF(r, 0), 1, start, end, ccw != 0, 3);
            break;
        }
        case EllipseEdge: {
            c.point(10, &a);
            c.point(11, &b);
            const double ratio = c.real(40, 1);
            const double start = c.real(50, 0), end = c.real(51, 360);
            int ccw = 1;
            c.takeInt(73, &ccw);
            if (ratio > 1e-9 && ratio <= 1)
                appendEdgeArc(path, a, b, ratio, start, end, ccw != 0, kMinEllipseEdgeSteps);
            break;
        }
        case SplineEdge:
            appendSpline(path, c, budget);
            break;
        default:
            break;
        }
        if (budget.exceeded() || !budget.charge(path.elementCount() - before))
            return false;
    }
    return true;
}

bool appendPolyline(QPainterPath& path, Cursor& c, ReaderPaths::PointBudget& budget)
{
    int hasBulge = 0, closed = 0, count = 0;
    c.takeInt(72, &hasBulge);
    c.takeInt(73, &closed);
    if (!c.seek(93, {92, 97}) || !c.takeInt(93, &count))
        return false;
    QList<QPointF> points;
    QList<double> bulges;
    for (int i = 0; i < count; ++i) {
        QPointF p;
        if (!c.seek(10, {92, 97}) || !c.point(10, &p))
            break;
        double bulge = 0;
        c.take(42, &bulge);
        points.append(p);
        bulges.append(bulge);
    }
    // A boundary is closed whatever its flag says.
    const int n = int(points.size());
    for (int i = 0; i < n; ++i) {
        const int before = path.elementCount();
        if (n == 1)
            lineTo(path, points.at(0));
        else
            appendBulgeArc(path, points.at(i), points.at((i + 1) % n), bulges.at(i), i == 0);
        if (!budget.charge(path.elementCount() - before))
            return false;
    }
    return true;
}

} // namespace

QPainterPath hatchBoundaries(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget)
{
    Cursor c(pairs);
    int paths = 0;
    if (!c.seek(91, {}) || !c.takeInt(91, &paths))
        return QPainterPath();
    QPainterPath out;
    for (int i = 0; i < paths; ++i) {
        int flags = 0;
        if (!c.seek(92, {75, 76}) || !c.takeInt(92, &flags))
            break;
        QPainterPath boundary;
        const bool read = (flags & kPolylinePath) ? appendPolyline(boundary, c, budget)
                                                  : appendEdges(boundary, c, budget);
        if (budget.exceeded())
            return QPainterPath();
        if (!read)
            break;
        if (boundary.elementCount() > 1) {
            boundary.closeSubpath();
            ReaderPaths::appendPath(out, boundary);
        }
    }
    return out;
}

} // namespace DxfEntities
