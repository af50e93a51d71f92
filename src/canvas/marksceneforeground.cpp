// What the user manipulates, drawn above the items: the snap marker of a
// move, the selection outline with its rotate and scale handles, the Bézier
// handles, the origin and the control points. Sizes are screen pixels.

#include "canvas/markscene.h"

#include "canvas/pathitem.h"
#include "document/markobject.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QPainter>
#include <cmath>

namespace {

// A cosmetic pen keeps its width in screen pixels at every zoom, and Qt draws width 0 as a
// one-pixel line. The pen sets no brush, and the painter keeps its last one, so callers set the
// fill themselves.
QPen cosmeticPen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine, double width = 0.0)
{
    QPen pen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

QRectF squareAround(const QPointF& c, double half)
{
    return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half);
}

// The comparison is exact: drawForeground() draws no handle for a point at exactly (0, 0), while
// (0.001, 0) counts as a real position.
bool isNull(const QPointF& p)
{
    return p.x() == 0.0 && p.y() == 0.0;
}

// Scales d to length 1, so (3, 4) becomes (0.6, 0.8). Below a length of 1e-6 the direction is
// meaningless and the division could blow up, so the fallback is used.
QPointF unitOr(const QPointF& d, const QPointF& fallback)
{
    const double len = std::hypot(d.x(), d.y());
    return len > 1e-6 ? d / len : fallback;
}

const QColor kGrey(150, 150, 150);
const QColor kRotateHandle(255, 200, 0);
const QColor kScaleHandle(0, 120, 215);
const QColor kOrigin(180, 0, 255);
// Shared by the drawing of the marker and by snapMarkerRect(), which must cover whatever is drawn.
constexpr double kSnapMarkerHalfPx = 5.0;
constexpr double kPenRoomPx = 2.0;

// px is the size of one screen pixel in scene units. The radius of 5 matches the 5 * px by which
// the callers shorten the stem, so change them together.
void drawRotateHandle(QPainter* p, const QPointF& r, double px)
{
    p->setPen(cosmeticPen(kRotateHandle));
    p->setBrush(Qt::white);
    p->drawEllipse(r, 5 * px, 5 * px);
}

void drawScaleHandle(QPainter* p, const QPointF& s, double px)
{
    p->setPen(cosmeticPen(kScaleHandle));
    p->setBrush(Qt::white);
    p->drawRect(squareAround(s, 4.5 * px));
}

// Maps every point to the scene itself, so the painter must be in scene coordinates and not in the
// shape's.
void drawBezierHandles(QPainter* p, const MarkShape& shape)
{
    const QList<BezierNode>& nodes = shape.bezierNodes();
    if (nodes.size() < 2)
        return;
    const QTransform w = shape.worldTransform();
    const QTransform& t = p->worldTransform();
    // The radius comes from the painter's own scale: at a factor of 2 it is 3 / 2 = 1.5 scene
    // units, still 3 pixels on screen. Below 1e-6 a fixed value replaces the division.
    const double m = std::max(std::abs(t.m11()), std::abs(t.m22()));
    const double r = m < 1e-6 ? 3000000.0 : 3.0 / m;
    const bool closed = shape.bezierClosed();
    const QColor line(120, 120, 200);
    const QColor dot(60, 100, 220);
    const auto drawHandle = [&](const QPointF& anchor, const QPointF& offset) {
        // A zero offset puts the handle on its anchor, so there is nothing to show.
        // hitBezierHandle() skips it as well.
        if (offset.x() == 0.0 && offset.y() == 0.0)
            return;
        const QPointF a = w.map(anchor);
        // The offset is relative to the anchor in local coordinates. It is added before mapping,
        // since mapping it alone would apply the translation to it too.
        const QPointF h = w.map(anchor + offset);
        p->setPen(cosmeticPen(line, Qt::SolidLine, 1));
        p->setBrush(Qt::NoBrush);
        p->drawLine(a, h);
        p->setPen(cosmeticPen(dot, Qt::SolidLine, 1));
        p->setBrush(dot);
        p->drawEllipse(h, r, r);
    };
    for (int i = 0; i < nodes.size(); ++i) {
        const BezierNode& n = nodes.at(i);
        // Auto-smooth nodes show no handles, and hitBezierHandle() offers none. The two loops must
        // keep the same conditions, or a press could grab a handle that is not drawn.
        if (n.autoSmooth)
            continue;
        // In an open path nothing leads into the first node or out of the last. With three nodes,
        // node 0 shows only its outgoing handle, node 1 both, node 2 only its incoming one.
        if (closed || i > 0)
            drawHandle(n.anchor, n.inCtrl);
        if (closed || i < nodes.size() - 1)
            drawHandle(n.anchor, n.outCtrl);
    }
}

} // namespace

// The area mouseMoveEvent() repaints when the marker appears, moves or goes. At view scale 2 its
// half side is (5 + 2) / 2 = 3.5 scene units; without the pen room the marker's border could leave
// traces.
QRectF MarkScene::snapMarkerRect(const QPointF& at) const
{
    return squareAround(at, (kSnapMarkerHalfPx + kPenRoomPx) / currentViewScale());
}

void MarkScene::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawForeground(painter, rect);
    // One screen pixel in scene units: 0.5 at view scale 2. Multiplying by it keeps handles the
    // same size at every zoom.
    const double px = 1.0 / currentViewScale();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);

    // A drag shows nothing here but the snap marker. As everywhere below, the early return needs
    // its own restore() to match the save() above.
    if (m_dragging) {
        if (m_snapMarkerVisible) {
            const QColor marker(0, 220, 100);
            painter->setPen(cosmeticPen(marker));
            painter->setBrush(QColor(0, 220, 100, 80));
            painter->drawRect(squareAround(m_snapMarkerPos, kSnapMarkerHalfPx * px));
        }
        painter->restore();
        return;
    }
    const QList<QGraphicsItem*> selected = selectedItems();
    if (m_rotating || m_scaling || selected.isEmpty()) {
        painter->restore();
        return;
    }
    const bool locked = allSelectedLocked();

    if (selected.size() == 1) {
        const QPolygonF box = singleSelectionOBB();
        // The type check guards the static_cast. Another kind of item leaves object null, and
        // nothing is drawn for it.
        const auto* item = selected.first()->type() == PathItem::Type ? static_cast<PathItem*>(selected.first())
                                                                        : nullptr;
        const MarkObject* object = item ? item->object() : nullptr;
        if (box.size() != 4 || !object) {
            painter->restore();
            return;
        }
        // A locked object gets a grey frame and no handles, but its origin and control points are
        // still drawn.
        const QPen outline = cosmeticPen(locked ? kGrey : QColor(0, 200, 0), Qt::DashLine);
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolygon(box);
        if (!locked) {
            const QPointF r = singleSelectionRotateHandle();
            if (!isNull(r)) {
                // The stem starts in the middle of the edge from corner 0 to corner 1 and stops at
                // the ring's rim, 5 pixels before its centre. Should both points coincide, it
                // points up.
                const QPointF m = (box[0] + box[1]) / 2.0;
                const QPointF dir = unitOr(r - m, QPointF(0, -1));
                painter->setPen(outline);
                painter->drawLine(m, r - dir * (5 * px));
                drawRotateHandle(painter, r, px);
            }
            const QPointF s = singleSelectionScaleHandle();
            if (!isNull(s)) {
                // The direction follows the diagonal from corner 3 to corner 1, where the scale
                // handle is attached.
                const QPointF dir = unitOr(box[1] - box[3], QPointF(1, -1));
                painter->setPen(outline);
                painter->setBrush(Qt::NoBrush);
                painter->drawLine(box[1], s - dir * (4.5 * px));
                drawScaleHandle(painter, s, px);
            }
            if (const auto* shape = dynamic_cast<const MarkShape*>(object);
                shape && shape->kind() == MarkShape::Bezier)
                drawBezierHandles(painter, *shape);
        }

        const QPointF o = item->mapToScene(object->effectiveOrigin());
        painter->setPen(cosmeticPen(kOrigin));
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(o - QPointF(6 * px, 0), o + QPointF(6 * px, 0));
        painter->drawLine(o - QPointF(0, 6 * px), o + QPointF(0, 6 * px));
        painter->drawEllipse(o, 3 * px, 3 * px);

        const QList<QPointF> points = object->controlPoints();
        // Filled for polylines only. For other objects the list stays empty, roleOf() gives 0, and
        // the points become plain white squares.
        QList<MarkShape::ControlPointRole> roles;
        if (const auto* shape = dynamic_cast<const MarkShape*>(object); shape && shape->kind() == MarkShape::Polyline)
            roles = shape->controlPointRoles();
        const auto roleOf = [&roles](int i) { return i < roles.size() ? int(roles.at(i)) : 0; };
        const auto* text = dynamic_cast<const MarkText*>(object);
        const bool arcText = text && int(text->layoutMode()) == 2;
        const double g = 4 * px;
        for (int i = 0; i < points.size(); ++i) {
            const int role = roleOf(i);
            // A point of role 2 is skipped when it lies on the nearest earlier point of role 1 or
            // 3. With roles 1, 0, 2 and equal first and last points, i = 2 passes j = 1, meets j =
            // 0 at distance 0 and is hidden, so it does not cover the other mark.
            if (role == 2) {
                bool hidden = false;
                for (int j = i - 1; j >= 0; --j) {
                    const int before = roleOf(j);
                    if (before == 1 || before == 3) {
                        hidden = QLineF(points.at(j), points.at(i)).length() < 0.001;
                        break;
                    }
                }
                if (hidden)
                    continue;
            }
            const QPointF p = item->mapToScene(points.at(i));
            // Tested first, so the selected point looks selected whatever its role. Its half side
            // is 1.3 * 4 = 5.2 pixels.
            if (object->id() == m_editControlPointObjectId && i == m_selectedControlPointIndex) {
                painter->setPen(cosmeticPen(QColor(255, 0, 0)));
                painter->setBrush(QColor(255, 100, 100));
                painter->drawRect(squareAround(p, 1.3 * g));
            } else if (arcText && i == 0) {
                painter->setPen(cosmeticPen(kOrigin));
                painter->setBrush(Qt::NoBrush);
                painter->drawLine(p - QPointF(1.5 * g, 0), p + QPointF(1.5 * g, 0));
                painter->drawLine(p - QPointF(0, 1.5 * g), p + QPointF(0, 1.5 * g));
                painter->drawEllipse(p, g / 2, g / 2);
            } else if (role == 1 || role == 2 || role == 3) {
                const QColor pen = role == 1 ? QColor(0, 160, 80) : role == 2 ? QColor(200, 50, 50) : QColor(255, 0, 0);
                const QColor fill = role == 2 ? QColor(255, 100, 100) : QColor(0, 200, 100);
                painter->setPen(cosmeticPen(pen));
                painter->setBrush(fill);
                painter->drawEllipse(p, g, g);
            } else {
                painter->setPen(cosmeticPen(kScaleHandle));
                painter->setBrush(Qt::white);
                painter->drawRect(squareAround(p, g));
            }
        }
        painter->restore();
        return;
    }

    const QRectF u = computeSelectionUnionBounds();
    // Written as a negation so that a NaN size ends here too, not only an empty one.
    if (!(u.width() > 0 && u.height() > 0)) {
        painter->restore();
        return;
    }
    const QPen outline = cosmeticPen(locked ? kGrey : QColor(255, 200, 0), Qt::DashLine);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(u);
    if (!locked) {
        const QPointF r = multiRotateHandleCenter();
        if (!isNull(r)) {
            painter->setPen(outline);
            // Scene y grows downwards, so r.y() + 5 * px is the lower rim of the ring above the
            // frame.
            painter->drawLine(QPointF(u.x() + u.width() / 2, u.y()), QPointF(r.x(), r.y() + 5 * px));
            drawRotateHandle(painter, r, px);
        }
        const QPointF s = multiScaleHandleCenter();
        if (!isNull(s)) {
            painter->setPen(outline);
            painter->setBrush(Qt::NoBrush);
            // This line runs to the handle's centre; the white square drawn next covers its end.
            painter->drawLine(QPointF(u.x() + u.width(), u.y()), s);
            drawScaleHandle(painter, s, px);
        }
    }
    painter->restore();
}
