// Rotating and scaling the selection: the handle gestures change the objects
// live and record one step at release; the object list's fields move, rotate
// and scale the selection as one step each.

#include "canvas/markscene.h"

#include "canvas/pathitem.h"
#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/markshape.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QtMath>
#include <cmath>

namespace {

// std::atan2 gives radians, while QTransform::rotate and the stored start angle are in degrees.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kHandleHitHalfPx = 8.0; // a 16-pixel square
// Must equal the offset used by multiRotateHandleCenter(), or a group's handle would be hit
// somewhere other than that place.
constexpr double kRotateHandleOffsetPx = 22.0;

// A point exactly on the edge of the square counts as a hit.
bool inSquare(const QPointF& handle, const QPointF& p, double half)
{
    if (handle.x() == 0.0 && handle.y() == 0.0)
        return false;
    return std::abs(p.x() - handle.x()) <= half && std::abs(p.y() - handle.y()) <= half;
}

// Moves the centre to the origin, turns, and moves back. (3, 1) about (1, 1) by 90 degrees gives
// (1, 3), which looks clockwise where y points down.
QPointF rotatedAbout(const QPointF& p, const QPointF& c, double degrees)
{
    return c + QTransform().rotate(degrees).map(p - c);
}

} // namespace

// ---- handle gestures --------------------------------------------------------------------

bool MarkScene::startHandleGesture(const QPointF& p)
{
    // Tests the rotate handle, then the scale handle, and stores the state at the press for the
    // one that was hit. The moves work from that state, so rounding does not add up. A miss on
    // both returns false and changes nothing.
    const QList<PathItem*> items = selectedObjectItems();
    if (items.isEmpty() || allSelectedLocked())
        return false;
    const double s = currentViewScale();
    const double half = kHandleHitHalfPx / s;
    const bool single = selectedItems().size() == 1;

    QPointF pivot;
    QPointF rotateHandle;
    if (single) {
        rotateHandle = singleSelectionRotateHandle();
        // A single object turns about its own position, a group about the centre of its union.
        pivot = items.first()->object()->position();
    } else {
        const QRectF u = computeSelectionUnionBounds();
        pivot = u.center();
        rotateHandle = QPointF(pivot.x(), u.top() - kRotateHandleOffsetPx / s);
    }
    if (inSquare(rotateHandle, p, half)) {
        m_rotating = true;
        m_rotateCenter = pivot;
        // The angle of the press as seen from the pivot, kept as the reference for the angles of
        // later moves.
        m_rotateStartAngleDeg = std::atan2(p.y() - pivot.y(), p.x() - pivot.x()) * kRadToDeg;
        m_rotateStartStates.clear();
        for (const PathItem* item : items) {
            const MarkObject* object = item->object();
            // Locked objects are stored too; applyMultiRotation() passes over them.
            m_rotateStartStates.append({object->id(), object->position(), object->rotation()});
        }
        setViewCursor(Qt::ClosedHandCursor);
        return true;
    }

    const QPointF scaleHandle = single ? singleSelectionScaleHandle() : multiScaleHandleCenter();
    if (!inSquare(scaleHandle, p, half))
        return false;
    m_scaling = true;
    m_scaleObjectIds.clear();
    m_scaleStartPositions.clear();
    m_scaleStartScales.clear();
    for (const PathItem* item : items) {
        const MarkObject* object = item->object();
        // The three lists run in parallel: index i means the same object in all of them, so they
        // must be filled and cleared together.
        m_scaleObjectIds.append(object->id());
        m_scaleStartPositions.append(object->position());
        m_scaleStartScales.append(object->scale());
    }
    if (single) {
        const MarkObject* object = items.first()->object();
        m_singleScaleLocalBounds = object->localBounds();
        m_singleScalePressPos = p;
        // The inverse has to be kept from the press, because the object's own transform changes
        // with every step of the gesture.
        m_singleScaleInverseTransform = object->inverseWorldTransform();
        m_singleScaleStartPosition = object->position();
        m_singleScaleStartScale = object->scale();
    } else {
        m_scaleStartBounds = computeSelectionUnionBounds();
        // The lower left corner, opposite the scale handle at the upper right. It stays in place
        // while the group grows or shrinks.
        m_scaleAnchor = QPointF(m_scaleStartBounds.left(), m_scaleStartBounds.top() + m_scaleStartBounds.height());
        m_scalePressX = p.x();
    }
    setViewCursor(Qt::SizeFDiagCursor);
    return true;
}

// delta is the whole turn since the press, not the step since the last move: calls with 30 and
// then 45 leave the objects at 45, not 75.
void MarkScene::applyMultiRotation(double delta)
{
    if (!m_document)
        return;
    for (const RotateStartState& state : std::as_const(m_rotateStartStates)) {
        MarkObject* object = findObject(state.id);
        if (!object || object->isLocked())
            continue;
        object->setPosition(rotatedAbout(state.position, m_rotateCenter, delta));
        // The object converts the turn seen on screen into a change of its own rotation value, so
        // delta must not be added directly.
        object->setRotation(state.rotation + object->visualRotationDelta(delta));
        refreshItem(m_itemsById.value(state.id, nullptr));
    }
    refreshSelectionBounds();
}

// factor is measured against the state at the press, like delta in applyMultiRotation(), and
// applies to both axes.
void MarkScene::applyMultiScale(double factor)
{
    if (!m_document)
        return;
    // Keeps the factor above zero, so no object collapses or flips.
    factor = std::max(factor, 1e-6);
    for (int i = 0; i < m_scaleObjectIds.size(); ++i) {
        MarkObject* object = findObject(m_scaleObjectIds.at(i));
        if (!object || object->isLocked())
            continue;
        // A shape past its size limit stays as the last step left it.
        const auto* shape = dynamic_cast<const MarkShape*>(object);
        // Tested before the position is set, so that a refused shape keeps both its place and its
        // size.
        if (shape && !shape->acceptsScale(m_scaleStartScales.at(i) * factor))
            continue;
        // With the anchor at (0, 100), a start position of (10, 80) and factor 2, the object moves
        // to (20, 60), twice as far from the anchor.
        object->setPosition(m_scaleAnchor + (m_scaleStartPositions.at(i) - m_scaleAnchor) * factor);
        object->setScale(m_scaleStartScales.at(i) * factor);
        refreshItem(m_itemsById.value(object->id(), nullptr));
    }
    refreshSelectionBounds();
}

// A single object is scaled per axis in its own frame, about its lower left corner. Several
// objects share one factor taken from the horizontal movement.
void MarkScene::updateHandleScale(const QPointF& p)
{
    if (m_scaleObjectIds.size() == 1) {
        MarkObject* object = findObject(m_scaleObjectIds.first());
        if (!object || object->isLocked())
            return;
        // Both points go through the transform of the press, so for a rotated object the factors
        // follow its own axes and not those of the scene.
        const QPointF a0 = m_singleScaleInverseTransform.map(m_singleScalePressPos);
        const QPointF a1 = m_singleScaleInverseTransform.map(p);
        const QRectF& b = m_singleScaleLocalBounds;
        const QPointF anchor(b.left(), b.top() + b.height());
        // Limits one gesture to between a hundredth and a hundred times the starting size.
        const auto clampFactor = [](double f) { return f > 100.0 ? 100.0 : (f <= 0.01 ? 0.01 : f); };
        // Ratio of the distances from the anchor: press at 10 and pointer at 15 give 1.5. The
        // absolute values keep the factor positive when the pointer crosses the anchor, and the
        // lower bound prevents a division by zero.
        const double fx = clampFactor(std::abs(a1.x() - anchor.x()) / std::max(std::abs(a0.x() - anchor.x()), 1e-6));
        const double fy = clampFactor(std::abs(a1.y() - anchor.y()) / std::max(std::abs(a0.y() - anchor.y()), 1e-6));
        const QPointF next(fx * m_singleScaleStartScale.x(), fy * m_singleScaleStartScale.y());
        // Past its size limit the shape stays as the last step left it.
        const auto* shape = dynamic_cast<const MarkShape*>(object);
        QString why;
        if (shape && !shape->acceptsScale(next, &why)) {
            showStatusMessage(why);
            return;
        }
        // Set before the position is worked out, because the transform after the change is read
        // from the object below.
        object->setScale(next);
        const QPointF o = object->effectiveOrigin();
        // The object no longer holds its starting scale, so its transform at the press, without
        // the position, is rebuilt here in the order origin, scale, rotation, extra transform.
        QTransform before = QTransform::fromTranslate(-o.x(), -o.y());
        before *= QTransform::fromScale(m_singleScaleStartScale.x(), m_singleScaleStartScale.y());
        before *= QTransform().rotate(object->rotation());
        if (!object->extraTransform().isIdentity())
            before *= object->extraTransform();
        QTransform after = QTransform::fromTranslate(-o.x(), -o.y());
        after *= object->localOffsetTransform();
        // Chooses the position that leaves the anchor where it was in the scene. If the anchor
        // maps to (-5, 5) before and (-10, 10) after, a start position of (50, 50) becomes (55,
        // 45), and the corner stays at (45, 55).
        object->setPosition(before.map(anchor) + m_singleScaleStartPosition - after.map(anchor));
        refreshItem(m_itemsById.value(object->id(), nullptr));
        return;
    }
    // Measured from the press, not from the left edge: the handle stands
    // right of the bounds, so the first move must not jump.
    const double span = m_scalePressX - m_scaleAnchor.x();
    // With the anchor at x 0 and a press at 110, a pointer at 121 gives 1.1, and one still at 110
    // gives exactly 1. A group without width, or a press level with the anchor, has no usable
    // ratio and is left as it is.
    if (m_scaleStartBounds.width() > 1e-6 && std::abs(span) > 1e-12)
        applyMultiScale(std::max((p.x() - m_scaleAnchor.x()) / span, 0.001));
}

void MarkScene::endHandleGesture()
{
    // The flags are cleared at once and their old values kept for the rest of the method. Without
    // a gesture both are false, and nothing is collected.
    const bool rotating = std::exchange(m_rotating, false);
    const bool scaling = std::exchange(m_scaling, false);
    unsetViewCursor();
    CommandExecutor* ex = executor();
    QList<quint64> ids;
    QList<QPointF> oldPositions, oldScales, newPositions, newScales;
    QList<double> oldRotations, newRotations;
    // Pairs the values from the press with those the object has now, since the moves have already
    // changed it.
    const auto collect = [&](const MarkObject* object, const QPointF& position, double rotation,
                             const QPointF& scale) {
        ids.append(object->id());
        oldPositions.append(position);
        oldRotations.append(rotation);
        oldScales.append(scale);
        newPositions.append(object->position());
        newRotations.append(object->rotation());
        newScales.append(object->scale());
    };
    if (m_document && ex) {
        if (rotating) {
            for (const RotateStartState& state : std::as_const(m_rotateStartStates)) {
                // An object that can no longer be found is left out. Rotation does not touch the
                // scale, so the current one serves as the old one as well.
                if (const MarkObject* object = findObject(state.id))
                    collect(object, state.position, state.rotation, object->scale());
            }
        } else if (scaling) {
            for (int i = 0; i < m_scaleObjectIds.size(); ++i) {
                if (const MarkObject* object = findObject(m_scaleObjectIds.at(i)))
                    collect(object, m_scaleStartPositions.at(i), object->rotation(), m_scaleStartScales.at(i));
            }
        }
        if (!ids.isEmpty()) {
            const QString text = rotating ? tr("旋转 %n 个对象", nullptr, int(ids.size()))
                                         : tr("缩放 %n 个对象", nullptr, int(ids.size()));
            bool changed = false;
            for (int i = 0; i < ids.size() && !changed; ++i) {
                // qFuzzyCompare() does not work against zero, hence the 1.0 added to both angles.
                // A press and release without movement changes nothing and so records no step.
                changed = oldPositions.at(i) != newPositions.at(i) || !qFuzzyCompare(oldRotations.at(i) + 1.0, newRotations.at(i) + 1.0)
                    || oldScales.at(i) != newScales.at(i);
            }
            // A refused commit would leave the objects changed without an
            // undo step: they go back to where the press found them.
            if (changed && !ex->transformObjectsBatch(ids, oldPositions, oldRotations, oldScales, newPositions,
                                                      newRotations, newScales, text)) {
                for (int i = 0; i < ids.size(); ++i) {
                    if (MarkObject* object = findObject(ids.at(i))) {
                        object->setScale(oldScales.at(i));
                        object->setRotation(oldRotations.at(i));
                        object->setPosition(oldPositions.at(i));
                        m_document->notifyObjectChanged(ids.at(i));
                    }
                }
            }
            // Runs after a commit as well as after a rollback, so the items match whichever state
            // the objects ended in.
            for (const quint64 id : std::as_const(ids))
                refreshItem(m_itemsById.value(id, nullptr));
        }
    }
    // Done even when nothing was recorded, so that no start values are carried into the next
    // gesture.
    m_rotateStartStates.clear();
    m_scaleObjectIds.clear();
    m_scaleStartPositions.clear();
    m_scaleStartScales.clear();
    refreshSelectionBounds();
    update();
}

// ---- programmatic transforms ------------------------------------------------------------


void MarkScene::moveSelectedObjects(const QPointF& from, const QPointF& to)
{
    // Only the difference counts: from (10, 10) to (15, 8) shifts every unlocked selected object
    // by (5, -2).
    const QPointF offset = to - from;
    if (!m_document || (offset.x() == 0.0 && offset.y() == 0.0))
        return;
    transformSelected([](int n) { return tr("移动 %n 个对象", nullptr, n); }, [offset](MarkObject* object) {
        object->setPosition(object->position() + offset);
    });
}

void MarkScene::rotateSelectedObjects(const QPointF& centre, double angle)
{
    if (!m_document || std::abs(angle) <= 1e-12)
        return;
    transformSelected([](int n) { return tr("旋转 %n 个对象", nullptr, n); }, [centre, angle](MarkObject* object) {
        // Uses the same position and rotation rule as the handle gesture, but starts from the
        // current values because it is applied once.
        object->setPosition(rotatedAbout(object->position(), centre, angle));
        object->setRotation(object->rotation() + object->visualRotationDelta(angle));
    });
}

bool MarkScene::scaleSelectedObjects(const QPointF& anchor, const QPointF& factors)
{
    const double fx = factors.x();
    const double fy = factors.y();
    if (!m_document || (std::abs(fx) <= 1e-12 && std::abs(fy) <= 1e-12))
        return false;
    // 1.0 is added because qFuzzyCompare() is not usable when a factor is zero.
    const bool unequal = !qFuzzyCompare(1.0 + fx, 1.0 + fy);
    // Asked before anything moves: a shape that keeps its size must keep its
    // place too, and the others theirs with it. Unequal factors are stored
    // as given (the aspect flag is cleared around the setter below).
    for (const PathItem* item : selectedObjectItems()) {
        const auto* shape = dynamic_cast<const MarkShape*>(item->object());
        // transformSelected() skips locked objects, so a locked shape must not block the others.
        if (!shape || shape->isLocked())
            continue;
        // The factors multiply the present scale: (2, 1) with factors (1.5, 3) asks for (3, 3).
        const QPointF next(shape->scale().x() * fx, shape->scale().y() * fy);
        QString why;
        // Asks the question that fits the way the scale will be set: unequal factors are stored
        // with the aspect flag off. One refusal stops the whole call before any object has moved.
        if (!(unequal ? shape->acceptsStoredScale(next, &why) : shape->acceptsScale(next, &why))) {
            qInfo().noquote() << "[MarkScene] scale refused, id" << shape->id() << why;
            showStatusMessage(why);
            return false;
        }
    }
    transformSelected([](int n) { return tr("缩放 %n 个对象", nullptr, n); }, [anchor, fx, fy, unequal](MarkObject* object) {
        // The flag is put back after the setter, so an unequal scale does not switch off the
        // object's aspect setting for good.
        const bool keep = object->keepAspect();
        if (unequal)
            object->setKeepAspect(false);
        const QPointF d = object->position() - anchor;
        // With the anchor at (10, 10), a position of (14, 20) and factors (2, 0.5), the distance
        // (4, 10) becomes (8, 5) and the object lands at (18, 15).
        object->setPosition(anchor + QPointF(d.x() * fx, d.y() * fy));
        object->setScale(QPointF(object->scale().x() * fx, object->scale().y() * fy));
        if (unequal)
            object->setKeepAspect(keep);
    });
    return true;
}

// Common path of move, rotate and scale. The text comes as a function because the number of
// unlocked objects is known only here.
void MarkScene::transformSelected(const std::function<QString(int)>& textForCount,
                                  const std::function<void(MarkObject*)>& change)
{
    QList<quint64> ids;
    for (const PathItem* item : selectedObjectItems()) {
        if (!item->object()->isLocked())
            ids.append(item->object()->id());
    }
    CommandExecutor* ex = executor();
    if (ids.isEmpty() || !ex)
        return;
    // The object list's transforms follow the executor's rules.
    const DocumentEditLock lock(m_document);
    // The lock is declared before the recorder and so is released after it; the changes and the
    // commit both happen while it is held.
    if (!lock)
        return;
    ChangeRecorder recorder(m_document, ex->undoStack(), textForCount(int(ids.size())));
    // Has to come before the loop, since the recorder needs the objects as they were in order to
    // undo the change.
    recorder.record(ids);
    for (const quint64 id : std::as_const(ids)) {
        if (MarkObject* object = findObject(id))
            change(object);
    }
    // Closes the record once all objects are changed, which makes the whole selection a single
    // undo step.
    recorder.commit();
    refreshSelectionBounds();
}
