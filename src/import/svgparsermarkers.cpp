/*
 * Finds the points of a shape where markers stand and builds the transform that puts a marker's
 * content there. placements() has vertices() walk the painter path once, noting the directions
 * into and out of the segment ends, then picks a marker id by position and settles an angle. Such
 * a Placement is the input of contentTransform(), where the marker element's own attributes decide
 * whether that angle is used. Nothing is kept between calls.
 */
#include "import/svgparsermarkers.h"

#include "import/svgparserstyle.h"

#include <QRectF>
#include <QtMath>

#include <cmath>
#include <optional>

namespace SvgMarkers {

namespace {

// A vertex of a shape where a marker may stand, with the directions (degrees,
// SVG's: clockwise from +x, Y down) of the segments into and out of it.
struct Vertex
{
    QPointF at;
    std::optional<double> in;
    std::optional<double> out;
};

// Ranges from -180 to 180. With Y down, a segment from (0, 0) to (0, 5) has direction 90, which is
// clockwise on the drawing.
double direction(const QPointF& from, const QPointF& to)
{
    return qRadiansToDegrees(std::atan2(to.y() - from.y(), to.x() - from.x()));
}

// The vertices of a path at the elements that end its segments; a curve's
// directions are its tangents at its ends.
QList<Vertex> vertices(const QPainterPath& p, const QList<int>& ends)
{
    QList<Vertex> out;
    qsizetype k = 0;
    // k only moves forward, so ends must be ascending and the indexes asked for must not go back.
    const auto isEnd = [&](int index) {
        while (k < ends.size() && ends.at(k) < index)
            ++k;
        return k < ends.size() && ends.at(k) == index;
    };
    QPointF cur;
    for (int i = 0; i < p.elementCount();) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isMoveTo()) {
            cur = e;
            out.append({cur, {}, {}});
            isEnd(i);
            ++i;
            continue;
        }
        QPointF c1, c2, end;
        int last = i;
        if (e.isLineTo()) {
            end = e;
            c1 = end;
            c2 = cur;
        } else if (i + 2 < p.elementCount()) {
            c1 = e;
            c2 = p.elementAt(i + 1);
            end = p.elementAt(i + 2);
            last = i + 2;
        } else {
            break;
        }
        // The first control point off the end gives the direction.
        const QPointF leave = c1 != cur ? c1 : c2 != cur ? c2 : end;
        const QPointF arrive = c2 != end ? c2 : c1 != end ? c1 : cur;
        // Only the first piece after a vertex sets its outgoing direction. An arc may be several
        // cubics with no vertex between them; the later ones find the direction set and leave it
        // alone.
        if (!out.isEmpty() && !out.last().out && leave != cur)
            out.last().out = direction(cur, leave);
        if (isEnd(last))
            out.append({end, arrive != end ? std::optional<double>(direction(arrive, end)) : std::nullopt, {}});
        cur = end;
        i = last + 1;
    }
    return out;
}

} // namespace

bool isMarkable(QStringView name)
{
    return name == QLatin1String("path") || name == QLatin1String("line") || name == QLatin1String("polyline")
           || name == QLatin1String("polygon");
}

QList<Placement> placements(const QPainterPath& shape, const QList<int>& ends, const QString& start,
                            const QString& mid, const QString& end)
{
    QList<Placement> out;
    const QList<Vertex> all = vertices(shape, ends);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Vertex& v = all.at(i);
        const bool first = i == 0;
        const bool last = i == all.size() - 1;
        const QString& id = first ? start : last ? end : mid;
        if (id.isEmpty())
            continue;
        // The difference is wrapped to -180…180 before it is halved, so the bisector takes the
        // short way round: in 170 and out -170 differ by 20 and give 180, where a plain average
        // would give 0.
        double angle = 0;
        if (v.in && v.out && !first && !last)
            angle = *v.in + std::remainder(*v.out - *v.in, 360.0) / 2;
        else if (first)
            angle = v.out.value_or(v.in.value_or(0));
        else
            angle = v.in.value_or(v.out.value_or(0));
        out.append({id, v.at, angle, first});
        // A path of one vertex is both its start and its end.
        if (first && last && !end.isEmpty())
            out.append({end, v.at, angle, false});
    }
    return out;
}

bool contentTransform(const QXmlStreamAttributes& m, const Placement& p, double strokeWidth, QTransform* place)
{
    using SvgStyle::userLength;
    const double w = userLength(m.value(QLatin1String("markerWidth")).toString(), 3);
    const double h = userLength(m.value(QLatin1String("markerHeight")).toString(), 3);
    if (!(w > 0 && h > 0))
        return false;
    // Stays the identity when there is no usable viewBox, so refX and refY then apply unscaled.
    QTransform content;
    QRectF box;
    if (SvgStyle::viewBox(m, &box))
        content = SvgStyle::fitViewBox(w, h, box, m.value(QLatin1String("preserveAspectRatio")).toString());
    const QPointF ref = content.map(QPointF(userLength(m.value(QLatin1String("refX")).toString(), 0),
                                            userLength(m.value(QLatin1String("refY")).toString(), 0)));
    const QString orient = m.value(QLatin1String("orient")).toString().trimmed();
    double angle = 0;
    if (orient == QLatin1String("auto"))
        angle = p.autoAngle;
    else if (orient == QLatin1String("auto-start-reverse"))
        angle = p.atStart ? p.autoAngle + 180 : p.autoAngle;
    else
        angle = userLength(orient.endsWith(QLatin1String("deg")) ? orient.chopped(3) : orient, 0);
    // The product below applies its factors from left to right: fit, bring the reference point to
    // the origin, scale, turn, move to the vertex. Scaling and turning come after the shift so
    // that the reference point stays on the vertex. A 10 by 10 viewBox in a 3 by 3 marker under a
    // stroke width of 2 ends up 6 units wide.
    const double k = m.value(QLatin1String("markerUnits")) == QLatin1String("userSpaceOnUse") ? 1 : strokeWidth;
    *place = content * QTransform::fromTranslate(-ref.x(), -ref.y()) * QTransform::fromScale(k, k)
             * QTransform().rotate(angle) * QTransform::fromTranslate(p.at.x(), p.at.y());
    return true;
}

} // namespace SvgMarkers
