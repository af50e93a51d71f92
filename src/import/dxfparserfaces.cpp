#include "import/dxfparserentities.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DxfEntities {

namespace {

// Corners closer than this (drawing units) are one.
constexpr double kSameCorner = 1e-9;

struct Vec3
{
    double x = 0;
    double y = 0;
    double z = 0;
};

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalised(const Vec3& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-12 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{};
}

// The x and y of a point of an entity's own plane (its extrusion, codes
// 210/220/230) in the drawing's frame, z dropped: the arbitrary-axis rule by
// which CAD programs give a 2D entity its axes. The default extrusion (0, 0,
// 1) is the identity; (0, 0, -1), as mirrored drawings write it, turns x
// round.
class EntityPlane
{
public:
    explicit EntityPlane(const QList<GroupPair>& pairs)
    {
        const Vec3 n = normalised({getReal(pairs, 210, 0), getReal(pairs, 220, 0), getReal(pairs, 230, 1)});
        // A zero or unreadable extrusion is taken as the default one.
        if (n.x == 0 && n.y == 0 && n.z == 0)
            return;
        constexpr double kNearPole = 1.0 / 64;
        const Vec3 ax = normalised(std::abs(n.x) < kNearPole && std::abs(n.y) < kNearPole ? cross({0, 1, 0}, n)
                                                                                          : cross({0, 0, 1}, n));
        const Vec3 ay = normalised(cross(n, ax));
        m_ax = ax;
        m_ay = ay;
        m_n = n;
    }

    QPointF toDrawing(double x, double y, double z) const
    {
        return QPointF(x * m_ax.x + y * m_ay.x + z * m_n.x, x * m_ax.y + y * m_ay.y + z * m_n.y);
    }

private:
    Vec3 m_ax{1, 0, 0};
    Vec3 m_ay{0, 1, 0};
    Vec3 m_n{0, 0, 1};
};

} // namespace

bool isCornerFace(QStringView type)
{
    return type == QLatin1String("SOLID") || type == QLatin1String("TRACE") || type == QLatin1String("3DFACE");
}

QPainterPath cornerFaceOutline(QStringView type, const QList<GroupPair>& pairs)
{
    const bool face = type == QLatin1String("3DFACE");
    const bool fourthGiven = std::any_of(pairs.cbegin(), pairs.cend(), [](const GroupPair& p) { return p.code == 13; });
    // A SOLID's or TRACE's corners lie in its plane at its elevation (the
    // first corner's z); a 3DFACE's are points of the drawing, flattened.
    const EntityPlane plane(pairs);
    const double elevation = getReal(pairs, 30, 0);
    // Corners at codes 10..13 (x) and 20..23 (y); a fourth corner left out
    // is the third.
    std::array<QPointF, 4> corners;
    for (int i = 0; i < 4; ++i) {
        const int code = i == 3 && !fourthGiven ? 12 : 10 + i;
        const double x = getReal(pairs, code, 0), y = getReal(pairs, code + 10, 0);
        corners[i] = face ? QPointF(x, y) : plane.toDrawing(x, y, elevation);
    }
    // A SOLID and a TRACE run across their width, corner 3 facing corner 1:
    // the outline goes 1, 2, 4, 3.
    if (!face)
        std::swap(corners[2], corners[3]);
    // The last two corners on one point make a triangle.
    const QPointF gap = corners[3] - corners[2];
    const int count = std::hypot(gap.x(), gap.y()) < kSameCorner ? 3 : 4;
    QPainterPath path;
    path.moveTo(corners[0]);
    for (int i = 1; i < count; ++i)
        path.lineTo(corners[i]);
    path.closeSubpath();
    return path;
}

} // namespace DxfEntities
