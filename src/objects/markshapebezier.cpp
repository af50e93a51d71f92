// Editing a bezier chain: handles, automatic handles, creation from anchor
// points, splitting a segment and finding the segment under a point.

#include "objects/markshape.h"

#include "document/comparerules.h"

#include <QDebug>
#include <cmath>

namespace {

// Compared only with the last anchor kept, so it merges neighbouring repeats and not anchors that
// return to an earlier place.
constexpr double kMinNodeDistance = 1e-6;
// Splits stay between 1% and 99% of a segment, so the new node does not land on either end node.
constexpr double kMinSplitT = 0.01;
constexpr double kMaxSplitT = 0.99;
// Samples sit at the middle of 64 equal steps, from 1/128 (about 0.008) to 127/128 (about 0.992),
// so the joints themselves are not tested.
constexpr int kHitSamples = 64;

QPointF lerp(const QPointF& a, const QPointF& b, double t)
{
    return a + (b - a) * t;
}

} // namespace

// Includes the kind test, so the accessors and setters guarded by it do nothing on a shape that is
// not a bezier.
bool MarkShape::bezierIndexValid(int i) const
{
    return m_kind == Bezier && i >= 0 && i < m_bezierNodes.size();
}

// The rebuild comes first because the nodes are what was edited; the later steps then work on the
// path that matches them.
void MarkShape::finishBezierEdit()
{
    rebuildPathFromSemantics();
    centerGeometryAndCompensate();
    geometryChanged();
}

QPointF MarkShape::bezierNodeInCtrl(int i) const
{
    return bezierIndexValid(i) ? m_bezierNodes.at(i).inCtrl : QPointF(0, 0);
}

QPointF MarkShape::bezierNodeOutCtrl(int i) const
{
    return bezierIndexValid(i) ? m_bezierNodes.at(i).outCtrl : QPointF(0, 0);
}

// An invalid index answers true, the same state a newly created node starts in.
bool MarkShape::bezierNodeAutoSmooth(int i) const
{
    return bezierIndexValid(i) ? m_bezierNodes.at(i).autoSmooth : true;
}

void MarkShape::setBezierNodeHandles(int i, const QPointF& inCtrl, const QPointF& outCtrl)
{
    if (!bezierIndexValid(i) || !CompareRules::isFinite(inCtrl) || !CompareRules::isFinite(outCtrl))
        return;
    BezierNode& n = m_bezierNodes[i];
    n.inCtrl = inCtrl;
    n.outCtrl = outCtrl;
    n.autoSmooth = false;
    finishBezierEdit();
}

void MarkShape::setBezierNodeHandlesSmooth(int i, const QPointF& outCtrl)
{
    if (!bezierIndexValid(i) || !CompareRules::isFinite(outCtrl))
        return;
    BezierNode& n = m_bezierNodes[i];
    // Handles are offsets from the anchor, so negating one gives a straight tangent with equal
    // arms: out (3, 1) gives in (-3, -1).
    n.outCtrl = outCtrl;
    n.inCtrl = -outCtrl;
    n.autoSmooth = false;
    finishBezierEdit();
}

void MarkShape::setBezierNodeInCtrl(int i, const QPointF& inCtrl)
{
    if (!bezierIndexValid(i) || !CompareRules::isFinite(inCtrl))
        return;
    BezierNode& n = m_bezierNodes[i];
    n.inCtrl = inCtrl;
    n.autoSmooth = false;
    finishBezierEdit();
}

void MarkShape::setBezierNodeOutCtrl(int i, const QPointF& outCtrl)
{
    if (!bezierIndexValid(i) || !CompareRules::isFinite(outCtrl))
        return;
    BezierNode& n = m_bezierNodes[i];
    n.outCtrl = outCtrl;
    n.autoSmooth = false;
    finishBezierEdit();
}

void MarkShape::setBezierNodeAutoSmooth(int i, bool on)
{
    // Setting the present state again returns early, without a rebuild or a change report.
    if (!bezierIndexValid(i) || m_bezierNodes.at(i).autoSmooth == on)
        return;
    BezierNode& n = m_bezierNodes[i];
    // Only handles that are exactly zero are filled in. Switching to automatic leaves the stored
    // handles alone, so non-zero ones come back unchanged when automatic is switched off again.
    if (!on && n.inCtrl.x() == 0.0 && n.inCtrl.y() == 0.0 && n.outCtrl.x() == 0.0
        && n.outCtrl.y() == 0.0) {
        // Fresh manual handles start where the automatic ones were, so the
        // curve keeps its shape at the node.
        const QPointF d = GeometryUtils::bezierAutoOffset(m_bezierNodes, i, m_bezierClosed);
        n.outCtrl = d;
        n.inCtrl = -d;
    }
    n.autoSmooth = on;
    finishBezierEdit();
}

void MarkShape::setBezierNodes(const QList<QPointF>& anchors, bool closed)
{
    if (anchors.size() < 2)
        return;
    // Collected in a local list, so a non-finite anchor or too few distinct ones leaves the
    // present shape untouched.
    QList<BezierNode> nodes;
    nodes.reserve(anchors.size());
    for (int i = 0; i < anchors.size(); ++i) {
        const QPointF& p = anchors.at(i);
        if (!CompareRules::isFinite(p)) {
            qWarning().nospace() << "[setBezierNodes] 含 NaN/Inf 点，拒绝。id=" << m_id << " index=" << i
                       << " p=" << p;
            return;
        }
        if (!nodes.isEmpty() && QLineF(nodes.last().anchor, p).length() < kMinNodeDistance)
            continue;
        nodes.append(BezierNode{p, {}, {}, true});
    }
    if (nodes.size() < 2)
        return;
    // The bezier fields are assigned after the reset so that it cannot overwrite them.
    resetSemantics();
    m_kind = Bezier;
    m_bezierNodes = nodes;
    // A closed chain needs three nodes after merging: A, A, B with closed set leaves two nodes and
    // stays open.
    m_bezierClosed = closed && anchors.size() != 2 && nodes.size() != 2;
    finishBezierEdit();
}

void MarkShape::insertBezierNodeAt(int segment, double t)
{
    const int n = int(m_bezierNodes.size());
    if (m_kind != Bezier || n < 2)
        return;
    if (segment < 0 || segment >= GeometryUtils::bezierSegmentCount(n, m_bezierClosed))
        return;
    // std::clamp hands NaN back unchanged, hence the separate test before it.
    t = std::isnan(t) ? kMinSplitT : std::clamp(t, kMinSplitT, kMaxSplitT);

    const int i = segment;
    // Wraps for the closing segment: with 4 nodes, segment 3 joins node 3 to node 0.
    const int j = (segment + 1) % n;
    const CubicSpan span = GeometryUtils::bezierSpan(m_bezierNodes, m_bezierClosed, segment);
    // Taken before the nodes change: the handles facing away from the split
    // must keep drawing what they drew while automatic.
    const QPointF inOfI = GeometryUtils::bezierInOffset(m_bezierNodes, i, m_bezierClosed);
    const QPointF outOfJ = GeometryUtils::bezierOutOffset(m_bezierNodes, j, m_bezierClosed);

    // De Casteljau's construction: p0, q0, r0, s and s, r1, q2, p3 are two cubics that together
    // trace the original span.
    const QPointF q0 = lerp(span.p0, span.p1, t);
    const QPointF q1 = lerp(span.p1, span.p2, t);
    const QPointF q2 = lerp(span.p2, span.p3, t);
    const QPointF r0 = lerp(q0, q1, t);
    const QPointF r1 = lerp(q1, q2, t);
    const QPointF s = lerp(r0, r1, t);

    // Both end nodes become manual, since automatic handles would be derived anew from the
    // inserted neighbour and bend the curve. The facing handles shrink with the split: an out
    // handle of (8, 0) at t = 0.25 becomes (2, 0).
    BezierNode& ni = m_bezierNodes[i];
    ni.autoSmooth = false;
    ni.inCtrl = inOfI;
    ni.outCtrl = q0 - span.p0;
    BezierNode& nj = m_bezierNodes[j];
    nj.autoSmooth = false;
    nj.outCtrl = outOfJ;
    nj.inCtrl = q2 - span.p3;

    // On the closing segment the index wraps to 0, which keeps the order round the ring but shifts
    // the existing indices by one. The references ni and nj are invalid after the insertion.
    m_bezierNodes.insert((segment + 1) % n, BezierNode{s, r0 - s, r1 - s, false});
    finishBezierEdit();
}

bool MarkShape::findClosestBezierSegment(const QPointF& localPoint, int& segment, double& t,
                                         double tolerance) const
{
    segment = -1;
    t = 0.0;
    const int n = int(m_bezierNodes.size());
    if (m_kind != Bezier || n < 2)
        return false;
    // Squared distances are compared, which spares a square root per sample. The test is strict,
    // so a point exactly at the tolerance is no hit and the earlier of two equal samples wins.
    double best = tolerance * tolerance;
    const int spans = GeometryUtils::bezierSegmentCount(n, m_bezierClosed);
    for (int s = 0; s < spans; ++s) {
        const CubicSpan span = GeometryUtils::bezierSpan(m_bezierNodes, m_bezierClosed, s);
        for (int k = 0; k < kHitSamples; ++k) {
            const double u = (k + 0.5) / kHitSamples;
            const QPointF d = span.pointAt(u) - localPoint;
            const double dist = d.x() * d.x() + d.y() * d.y();
            if (dist < best) {
                best = dist;
                segment = s;
                // The result is the nearest sample, not the exact nearest parameter. It can lie
                // just outside the split range, as 1/128 does, and insertBezierNodeAt then clamps
                // it.
                t = u;
            }
        }
    }
    return segment >= 0;
}
