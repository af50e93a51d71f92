// Control points of a shape: what they are per kind, what moving one does,
// and node insertion and removal for polylines and beziers.

#include "objects/markshape.h"

#include "document/comparerules.h"
#include "settings/appsettings.h"

#include <cmath>

namespace {

constexpr double kMinCornerExtent = 1e-6;   // below this a rectangle offers no corners
constexpr double kMinEditSize = 0.01;       // smallest side, radius or line an edit leaves
// A polygon centre no further than this from zero on both axes counts as the origin, so no
// translation is applied.
constexpr double kCentreEpsilon = 1e-12;
// An end node nearer than this to its subpath's first node is taken as the closing node.
constexpr double kClosingNodeDistance = 0.001;
constexpr double kDegenerateRadius = 1e-6;

// Editing form of a polyline: one node per path element.
struct PathNode
{
    // A closed outline usually shows up here as a last node lying on the first, because
    // QPainterPath stores the closing edge as a line element.
    QPointF point;
    bool subpathStart = false;
    bool closeAfter = false;
};

// Empty when the path is not made of straight segments only, or when a move
// element starts a subpath of a single point.
QList<PathNode> parsePathNodes(const QPainterPath& path)
{
    QList<PathNode> nodes;
    if (path.isEmpty())
        return nodes;
    const int count = path.elementCount();
    int moves = 0;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // One curve element makes the whole path uneditable as nodes. Callers see an empty list
        // and leave the shape as it is.
        if (e.isCurveTo() || e.type == QPainterPath::CurveToDataElement)
            return {};
        if (e.isMoveTo())
            ++moves;
    }
    // toSubpathPolygons leaves out subpaths of a single point, so the counts differ when one
    // exists: move, line, line, move has two moves but one polygon.
    const int polygons = int(path.toSubpathPolygons(QTransform()).size());
    if (moves != polygons)
        return {};
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        nodes.append(PathNode{QPointF(e.x, e.y), e.isMoveTo(), false});
    }
    return nodes;
}

QPainterPath pathFromNodes(const QList<PathNode>& nodes)
{
    QPainterPath p;
    for (int i = 0; i < nodes.size(); ++i) {
        const PathNode& n = nodes.at(i);
        // Node 0 begins a subpath whatever its flag says, since a path without a move starts at
        // (0, 0).
        if (i == 0 || n.subpathStart)
            p.moveTo(n.point);
        else
            GeometryUtils::appendLine(p, n.point);
        if (n.closeAfter && !n.subpathStart)
            p.closeSubpath();
    }
    return p;
}

// Index of the last node of the subpath that node `from` belongs to.
int subpathEnd(const QList<PathNode>& nodes, int from)
{
    // The search starts behind `from`, so a subpath's own first node does not end it. With 7 nodes
    // and starts at 0 and 4, node 1 gives 3 and node 4 gives 6.
    for (int k = from + 1; k < nodes.size(); ++k) {
        if (nodes.at(k).subpathStart)
            return k - 1;
    }
    return int(nodes.size()) - 1;
}

// Lets the move functions drop a drag that leaves the point in place, so no edit is reported for
// it.
bool fuzzyPointEqual(const QPointF& a, const QPointF& b)
{
    return CompareRules::shiftedEqual(a.x(), b.x()) && CompareRules::shiftedEqual(a.y(), b.y());
}

// Corner kept fixed while corner `index` of `b` is dragged.
QPointF fixedCorner(const QRectF& b, int index)
{
    // Indices run clockwise from the top left on screen, in the order controlPoints() lists the
    // corners; the two must change together. The fixed corner is the diagonally opposite one.
    switch (index) {
    case 0: return b.bottomRight();
    case 1: return b.bottomLeft();
    case 2: return b.topLeft();
    default: return b.topRight();
    }
}

// Zero counts as positive, so a pointer level with the fixed corner still yields a side of full
// length instead of none.
double signOf(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

// The rectangle a corner drag produces, or an empty one when it is too small.
QRectF draggedRect(const QRectF& b, int index, QPointF p, bool keepAspect)
{
    const QPointF f = fixedCorner(b, index);
    const double w = b.width();
    const double h = b.height();
    // A side too thin to divide by has no usable ratio, so such a box is dragged freely.
    if (keepAspect && w > kMinCornerExtent && h > kMinCornerExtent) {
        const double dx = p.x() - f.x();
        const double dy = p.y() - f.y();
        // The axis that grew most sets the scale for both. A 100 x 50 box with its fixed corner at
        // (0, 0), dragged to (150, 60), has ratios 1.5 and 1.2 and becomes 150 x 75. The first two
        // terms stop the smaller side from shrinking below about 0.01.
        const double s = std::max({kMinEditSize / h, kMinEditSize / w, std::abs(dx) / w,
                                   std::abs(dy) / h});
        p = QPointF(f.x() + signOf(dx) * w * s, f.y() + signOf(dy) * h * s);
    }
    // Normalizing allows a corner to be dragged across the fixed one; the box then continues on
    // the other side.
    const QRectF r = QRectF(f, p).normalized();
    if (r.width() < kMinEditSize || r.height() < kMinEditSize)
        return {};
    return r;
}

} // namespace

// ---- control point list and roles --------------------------------------------------

QList<QPointF> MarkShape::controlPoints() const
{
    QList<QPointF> pts;
    if (m_path.isEmpty())
        return pts;
    // Corners come from the bounding box of the path, so a polygon offers four box corners
    // whatever its number of sides.
    const QRectF b = m_path.boundingRect();
    switch (m_kind) {
    case Rect:
    case Polygon:
        if (b.width() < kMinCornerExtent || b.height() < kMinCornerExtent)
            return pts;
        pts << b.topLeft() << b.topRight() << b.bottomRight() << b.bottomLeft();
        return pts;
    case Ellipse:
        if (b.width() < kMinCornerExtent || b.height() < kMinCornerExtent)
            return pts;
        // An ellipse has a single point, at the middle of its right edge.
        pts << QPointF(b.right(), b.top() + b.height() / 2.0);
        return pts;
    case Line:
        if (m_path.elementCount() < 2)
            return pts;
        pts << QPointF(m_path.elementAt(0)) << QPointF(m_path.elementAt(m_path.elementCount() - 1));
        return pts;
    case Polyline:
        // One point per path element, a closing node included, so an index here is also an index
        // into parsePathNodes().
        pts.reserve(m_path.elementCount());
        for (int i = 0; i < m_path.elementCount(); ++i)
            pts << QPointF(m_path.elementAt(i));
        return pts;
    case Bezier:
        // Anchors only. The handles are reached through the bezier accessors, as offsets from
        // these points.
        pts.reserve(m_bezierNodes.size());
        for (const BezierNode& n : m_bezierNodes)
            pts << n.anchor;
        return pts;
    default:
        return pts;
    }
}

QList<MarkShape::ControlPointRole> MarkShape::controlPointRoles() const
{
    QList<ControlPointRole> roles;
    if (m_kind == Bezier) {
        const int n = int(m_bezierNodes.size());
        for (int i = 0; i < n; ++i) {
            // The roles run parallel to the anchors. An open chain of three gives Start, Normal,
            // End; a closed one gives ClosedStart, Normal, Normal.
            if (m_bezierClosed)
                roles << (i == 0 ? ControlPointRole::ClosedStart : ControlPointRole::Normal);
            else if (i == 0)
                roles << ControlPointRole::Start;
            else if (i == n - 1)
                roles << ControlPointRole::End;
            else
                roles << ControlPointRole::Normal;
        }
        return roles;
    }
    if (m_kind != Polyline)
        return roles;
    // A polyline path that holds a curve parses to nothing and so has points but no roles.
    const QList<PathNode> nodes = parsePathNodes(m_path);
    for (const PathNode& n : nodes) {
        int r = n.subpathStart ? int(ControlPointRole::Start) : int(ControlPointRole::Normal);
        if (n.closeAfter)
            r += 2;
        roles << ControlPointRole(r);
    }
    // Needs a second pass because a node is an end only in view of the node after it. Move, line,
    // line, move, line gives Start, Normal, End, Start, End.
    for (int i = 0; i < nodes.size(); ++i) {
        const bool last = i + 1 >= nodes.size() || nodes.at(i + 1).subpathStart;
        if (!nodes.at(i).subpathStart && last)
            roles[i] = ControlPointRole::End;
    }
    return roles;
}

// ---- moving a point ----------------------------------------------------------------------

void MarkShape::finishControlEdit(bool kindStep)
{
    // Centring comes before the radii and line ends are read back, so they describe the path in
    // its final position. The flag makes a difference for ellipses and lines only.
    centerGeometryAndCompensate();
    if (kindStep) {
        if (m_kind == Ellipse) {
            const QRectF b = m_path.boundingRect();
            m_ellipseRx = b.width() / 2.0;
            m_ellipseRy = b.height() / 2.0;
        } else if (m_kind == Line && m_path.elementCount() >= 2) {
            m_lineP1 = m_path.elementAt(0);
            m_lineP2 = m_path.elementAt(m_path.elementCount() - 1);
        }
    }
    geometryChanged();
}

void MarkShape::setControlPoint(int index, const QPointF& p)
{
    // A shape without an outline offers no points to move.
    if (!CompareRules::isFinite(p) || (m_path.isEmpty() && m_kind != Bezier))
        return;
    switch (m_kind) {
    case Rect: {
        if (index < 0 || index > 3)
            return;
        // The box dragged is the path's bounding box. A result that is too small comes back empty
        // and the drag is ignored.
        const QRectF r = draggedRect(m_path.boundingRect(), index, p, m_keepAspect);
        if (r.isEmpty())
            return;
        // The outline is built anew from the stored corner values rather than stretched, so a
        // resize does not distort the corners.
        m_path = GeometryUtils::rectWithCorners(r, m_cornerTL, m_cornerTR, m_cornerBR, m_cornerBL);
        finishControlEdit(true);
        return;
    }
    case Polygon: {
        if (index < 0 || index > 3)
            return;
        const QRectF r = draggedRect(m_path.boundingRect(), index, p, m_keepAspect);
        if (r.isEmpty())
            return;
        m_polyW = r.width();
        m_polyH = r.height();
        // polygonPath() is given a size but no position, so the new outline is moved to the centre
        // of the dragged box afterwards.
        QPainterPath poly = GeometryUtils::polygonPath(m_polySides, m_polyW, m_polyH, m_polyStartAngle,
                                                       m_polyStar, m_polyInner);
        const QPointF c = r.center();
        if (std::abs(c.x()) > kCentreEpsilon || std::abs(c.y()) > kCentreEpsilon)
            poly.translate(c);
        m_path = poly;
        finishControlEdit(true);
        return;
    }
    case Ellipse: {
        const QRectF b = m_path.boundingRect();
        const QPointF c = b.center();
        double rx = b.width() / 2.0;
        double ry = b.height() / 2.0;
        // Distances are measured from the centre, which stays fixed: both halves of the ellipse
        // grow or shrink together.
        const double dx = std::abs(p.x() - c.x());
        const double dy = std::abs(p.y() - c.y());
        if (rx > kDegenerateRadius && ry > kDegenerateRadius) {
            // A circle stays a circle, with the larger distance as its radius: a pointer 12 across
            // and 5 down from the centre gives radius 12.
            if (CompareRules::relativeEqual(rx, ry)) {
                rx = ry = std::max(dx, dy);
            } else {
                // Otherwise the proportions are kept. Radii 20 and 10 with the pointer 30 across
                // and 5 down give ratios 1.5 and 0.5, so the ellipse becomes 30 by 15.
                const double s = std::max(dx / rx, dy / ry);
                if (s < kDegenerateRadius)
                    return;
                rx *= s;
                ry *= s;
            }
        } else if (ry > kDegenerateRadius) {
            const double s = dy / ry;
            if (s > 1.0) {
                rx *= s;
                ry *= s;
            }
        } else if (rx > kDegenerateRadius) {
            const double s = dx / rx;
            if (s >= 1.0) {
                rx *= s;
                ry *= s;
            }
        }
        if (rx < kMinEditSize || ry < kMinEditSize)
            return;
        m_path = GeometryUtils::ellipsePath(c, rx, ry, AppSettings::instance()->circleSegments());
        m_ellipseRx = rx;
        m_ellipseRy = ry;
        finishControlEdit(true);
        return;
    }
    case Line: {
        if ((index != 0 && index != 1) || m_path.elementCount() < 2)
            return;
        const QPointF first = m_path.elementAt(0);
        const QPointF last = m_path.elementAt(m_path.elementCount() - 1);
        const QPointF a = index == 0 ? p : first;
        const QPointF b = index == 0 ? last : p;
        // Refusing a near-zero length keeps the two ends from being dragged onto each other.
        if (QLineF(a, b).length() < kMinEditSize)
            return;
        // The new path holds exactly two elements, even if the line had points in between before.
        QPainterPath seg;
        seg.moveTo(a);
        seg.lineTo(b);
        m_path = seg;
        finishControlEdit(true);
        return;
    }
    case Polyline:
        setPolylineControlPoint(index, p);
        return;
    case Bezier: {
        if (!bezierIndexValid(index))
            return;
        if (fuzzyPointEqual(p, m_bezierNodes.at(index).anchor))
            return;
        // The handles are offsets, so stored ones travel with the anchor and need no change. The
        // node also keeps its automatic state.
        m_bezierNodes[index].anchor = p;
        rebuildPathFromSemantics();
        finishControlEdit(true);
        return;
    }
    default:
        return;
    }
}

void MarkShape::setPolylineControlPoint(int index, const QPointF& p)
{
    QList<PathNode> nodes = parsePathNodes(m_path);
    if (nodes.isEmpty() || index < 0 || index >= nodes.size())
        return;
    // Kept because the closing node is recognised by the position the first node had before the
    // move.
    const QPointF former = nodes.at(index).point;
    if (fuzzyPointEqual(p, former))
        return;
    nodes[index].point = p;
    // The first node of a closed outline drags its closing node along.
    if (nodes.at(index).subpathStart && nodes.size() > 2) {
        const int end = subpathEnd(nodes, index);
        // A square has five nodes with node 4 lying on node 0. Moving node 0 takes node 4 along;
        // otherwise the outline would come open.
        if (end > index && QLineF(nodes.at(end).point, former).length() < kClosingNodeDistance)
            nodes[end].point = p;
    }
    m_path = pathFromNodes(nodes);
    finishControlEdit(true);
}

// ---- inserting and removing nodes -------------------------------------------------------------

void MarkShape::insertControlPoint(int index, const QPointF& p)
{
    if (m_kind == Bezier) {
        if (!CompareRules::isFinite(p))
            return;
        // An index outside the chain is pulled to its nearer end, whereas a polyline refuses one.
        // The new node gets automatic handles.
        const int at = std::clamp(index, 0, int(m_bezierNodes.size()));
        m_bezierNodes.insert(at, BezierNode{p, {}, {}, true});
        rebuildPathFromSemantics();
        finishControlEdit(false);
        return;
    }
    if (m_kind == Polyline)
        insertPolylinePoint(index, p);
}

void MarkShape::insertPolylinePoint(int index, const QPointF& p)
{
    if (m_path.elementCount() < 2 || !CompareRules::isFinite(p))
        return;
    QList<PathNode> nodes = parsePathNodes(m_path);
    const int n = int(nodes.size());
    // Index n is allowed and appends to the last subpath. Index 0 is turned away below, since node
    // 0 starts a subpath.
    if (nodes.isEmpty() || index < 0 || index > n)
        return;
    if (index < n && nodes.at(index).subpathStart)
        return; // never in front of a subpath's first node

    int last = n - 1;
    for (int k = index; k < n; ++k) {
        if (nodes.at(k).subpathStart) {
            last = k - 1;
            break;
        }
    }
    const bool lastCloses = nodes.at(last).closeAfter;

    // The point joins the subpath of the node before it. In a closed square, index 4 puts it on
    // the closing edge, between node 3 and the closing node.
    nodes.insert(index, PathNode{p, false, false});
    if (lastCloses && index > last) {
        nodes[last].closeAfter = false;
        nodes[index].closeAfter = true;
    }
    const QPainterPath rebuilt = pathFromNodes(nodes);
    if (rebuilt.isEmpty())
        return;
    m_path = rebuilt;
    finishControlEdit(true);
}

void MarkShape::removeControlPoint(int index)
{
    if (m_kind == Bezier) {
        const int n = int(m_bezierNodes.size());
        // A closed chain keeps at least three nodes and an open one at least two, so removal
        // cannot turn a ring into a two-node chain.
        const int minimum = m_bezierClosed ? 3 : 2;
        if (!bezierIndexValid(index) || n <= minimum)
            return;
        m_bezierNodes.removeAt(index);
        rebuildPathFromSemantics();
        finishControlEdit(false);
        return;
    }
    if (m_kind == Polyline)
        removePolylinePoint(index);
}

void MarkShape::removePolylinePoint(int index)
{
    // Two elements are the least a polyline can have, so nothing is taken from one that short.
    if (index < 0 || index >= m_path.elementCount() || m_path.elementCount() <= 2)
        return;
    QList<PathNode> nodes = parsePathNodes(m_path);
    if (nodes.size() <= 2 || index >= nodes.size())
        return;
    const PathNode removed = nodes.takeAt(index);
    // The next node takes over as subpath start. Without this the rest would be joined by a line
    // to the subpath before it.
    if (removed.subpathStart && index < nodes.size() && !nodes.at(index).subpathStart)
        nodes[index].subpathStart = true;
    if (index > 0 && removed.closeAfter && !nodes.at(index - 1).subpathStart)
        nodes[index - 1].closeAfter = true;

    // Drop subpaths left with a single node, from the last one backwards,
    // while more than two nodes remain.
    QList<int> starts;
    for (int k = 0; k < nodes.size(); ++k) {
        if (k == 0 || nodes.at(k).subpathStart)
            starts << k;
    }
    // Going backwards keeps the earlier start indices valid while nodes are taken out. Removing
    // node 3 from move, line, move, line leaves a lone move at index 2; it is dropped and move,
    // line remains.
    for (int r = int(starts.size()) - 1; r >= 0; --r) {
        const int begin = starts.at(r);
        const int end = r + 1 < starts.size() ? starts.at(r + 1) : int(nodes.size());
        if (end - begin != 1)
            continue;
        if (nodes.size() <= 2)
            break;
        nodes.removeAt(begin);
    }
    const QPainterPath rebuilt = pathFromNodes(nodes);
    if (rebuilt.isEmpty())
        return;
    m_path = rebuilt;
    finishControlEdit(true);
}
