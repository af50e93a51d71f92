/*
 * Runs the canvas view's interactive tools: turning the selection about a pivot, picking a point,
 * banding objects, stepping a highlight through the marking order, and the polyline and curve
 * previews. A gesture raises a flag, redraws its preview on updates, and ends in a finish or a
 * cancel that clears its state. Turns and nudges reach the document through its executor, while
 * picked points and drawn shapes leave as signals. Helper items are kept in member pointers, and
 * syncItemScene() runs before those pointers are tested or reused. Esc goes through one fixed
 * order of precedence, so a press ends one activity.
 */
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "objects/geometry_utils.h"
#include "settings/appsettings.h"

#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QPen>
#include <QRubberBand>
#include <QTimer>
#include <QtMath>

namespace {

constexpr double kMarkerZ = 1e10;
constexpr double kRadToDeg = 57.29577951308232;

// A cosmetic pen keeps its width in screen pixels at any zoom; width 0 gives a one-pixel line.
QPen solidPen(const QColor& colour, double width = 0)
{
    QPen pen(colour, width);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

// ---- rotate-around ---------------------------------------------------------------------

double MarkView::rotateAngleTo(const QPointF& p, bool snap15) const
{
    // The angle is the direction from the pivot to p, not a turn since the gesture began: p
    // straight to the right of the pivot gives 0. With the pivot at (10, 10), p at (10, 20) gives
    // 90. Snapping rounds to the nearest multiple of 15, so 37 becomes 30.
    double a = std::atan2(p.y() - m_rotatePivot.y(), p.x() - m_rotatePivot.x()) * kRadToDeg;
    if (snap15)
        a = std::round(a / 15.0) * 15.0;
    return a;
}

// Records the start state that both the preview and a cancel work from. The three lists run in
// parallel: index i means the same object in each, so they are filled and cleared together.
void MarkView::beginRotateAround(const QPointF& pivot)
{
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    // A document that cannot change would refuse the commit: start nothing.
    if (!doc || !doc->isEditable())
        return;
    m_rotateIds.clear();
    m_rotateStartPositions.clear();
    m_rotateStartRotations.clear();
    for (QGraphicsItem* item : ms->selectedItems()) {
        if (item->type() != PathItem::Type)
            continue;
        const MarkObject* object = static_cast<PathItem*>(item)->object();
        // Locked objects stay put in the commit, so the preview leaves them too.
        if (!object || object->isLocked())
            continue;
        // Ids are kept instead of pointers; each later step looks the object up again and copes
        // with one that is gone.
        m_rotateIds << object->id();
        m_rotateStartPositions << object->position();
        m_rotateStartRotations << object->rotation();
    }
    // With nothing to turn, the gesture is not armed and no marker appears.
    if (m_rotateIds.isEmpty())
        return;
    m_rotateActive = true;
    m_rotatePivot = pivot;
    showRotateMarker(pivot);
}

void MarkView::updateRotateAround(const QPointF& p, bool snap15)
{
    if (m_rotateActive)
        applyRotatePreview(rotateAngleTo(p, snap15));
}

// Places every object from its recorded start state, never from where the last preview left it, so
// rounding errors do not add up over many mouse moves and the last angle alone counts.
void MarkView::applyRotatePreview(double angleDeg)
{
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    if (!doc)
        return;
    QTransform turn;
    // Example: with the pivot at (0, 0) and an angle of 90, an object that started at (10, 0) is
    // shown at (0, 10).
    turn.rotate(angleDeg);
    for (int i = 0; i < m_rotateIds.size(); ++i) {
        MarkObject* object = doc->findById(m_rotateIds.at(i));
        if (!object)
            continue;
        // The commit's rule, so that a mirrored object does not jump at the click.
        object->setPosition(m_rotatePivot + turn.map(m_rotateStartPositions.at(i) - m_rotatePivot));
        object->setRotation(m_rotateStartRotations.at(i) + object->visualRotationDelta(angleDeg));
        doc->notifyObjectChanged(m_rotateIds.at(i));
    }
    ms->refreshSelectionBounds();
}

// Ends the gesture at p. The angle is worked out afresh from p and not taken from the last
// preview, so the caller must pass the same snap setting to get what was shown.
void MarkView::finishRotateAround(const QPointF& p, bool snap15)
{
    const double a = rotateAngleTo(p, snap15);
    // A turn of practically nothing counts as a cancel: the start state comes back and no command
    // reaches the executor.
    if (qAbs(a) <= 1e-12) {
        cancelRotateAround();
        returnToSelect();
        return;
    }
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    CommandExecutor* ex = doc ? doc->executor() : nullptr;
    if (!ex) {
        cancelRotateAround();
        return;
    }
    // The executor computes the result from the objects as they stand, so
    // they go back to their start state first; that is also what undo shows.
    QTransform turn;
    turn.rotate(a);
    // Both lists get an entry for every id, even one whose object is not found, because the
    // executor receives them alongside m_rotateIds and the indexes must match.
    QList<QPointF> positions;
    QList<double> rotations;
    for (int i = 0; i < m_rotateIds.size(); ++i) {
        MarkObject* object = doc->findById(m_rotateIds.at(i));
        if (object) {
            object->setPosition(m_rotateStartPositions.at(i));
            object->setRotation(m_rotateStartRotations.at(i));
        }
        positions << m_rotatePivot + turn.map(m_rotateStartPositions.at(i) - m_rotatePivot);
        rotations << m_rotateStartRotations.at(i) + (object ? object->visualRotationDelta(a) : a);
    }
    // A result of 0 means that no object was turned.
    if (ex->rotateObjectsAround(m_rotateIds, m_rotatePivot, a, positions, rotations) == 0) {
        // Refused: the objects keep their start state, now shown as such.
        for (const quint64 id : std::as_const(m_rotateIds)) {
            if (doc->findById(id))
                doc->notifyObjectChanged(id);
        }
    }
    ms->refreshSelectionBounds();
    // Only the bookkeeping is dropped here. cancelRotateAround() would write the start positions
    // back over the committed result.
    cleanupRotateState();
    returnToSelect();
}

// Puts the objects back and ends the gesture. It may be called when no rotation runs, as the UI
// lock does; then it merely hides the marker.
void MarkView::cancelRotateAround()
{
    if (!m_rotateActive) {
        hideRotateMarker();
        return;
    }
    MarkScene* ms = markScene();
    if (MarkDocument* doc = ms ? ms->document() : nullptr) {
        for (int i = 0; i < m_rotateIds.size(); ++i) {
            MarkObject* object = doc->findById(m_rotateIds.at(i));
            if (!object)
                continue;
            object->setPosition(m_rotateStartPositions.at(i));
            object->setRotation(m_rotateStartRotations.at(i));
            doc->notifyObjectChanged(m_rotateIds.at(i));
        }
        ms->refreshSelectionBounds();
    }
    cleanupRotateState();
}

// Forgets the gesture without touching the objects, so whoever calls it must already have left
// them in their final state.
void MarkView::cleanupRotateState()
{
    m_rotateActive = false;
    m_rotateIds.clear();
    m_rotateStartPositions.clear();
    m_rotateStartRotations.clear();
    hideRotateMarker();
}

// The marker is made on first use and afterwards only moved, shown and hidden.
void MarkView::showRotateMarker(const QPointF& p)
{
    syncItemScene();
    if (!m_rotateMarker) {
        m_rotateMarker = new QGraphicsRectItem;
        m_rotateMarker->setZValue(kMarkerZ);
        m_rotateMarker->setPen(solidPen(QColor(0, 220, 100)));
        m_rotateMarker->setBrush(Qt::NoBrush);
        if (scene())
            scene()->addItem(m_rotateMarker);
    }
    // The half side is worked out anew on each show, so the square suits the zoom at that moment.
    // Its rectangle is centred on the item's origin, which puts the middle exactly on p.
    const double h = pixels(6.0);
    m_rotateMarker->setRect(-h, -h, 2 * h, 2 * h);
    m_rotateMarker->setPos(p);
    m_rotateMarker->show();
}

void MarkView::hideRotateMarker()
{
    syncItemScene();
    if (m_rotateMarker)
        m_rotateMarker->hide();
}

// ---- point pick and snap marker ---------------------------------------------------------------

void MarkView::startPointPick(const QPointF& start, bool showRubberLine)
{
    m_pickActive = true;
    m_pickStart = start;
    m_pickRubberLine = showRubberLine;
    syncItemScene();
    // A preview that already exists is left alone, since it may belong to a shape or polyline in
    // progress; clearPickPreview() spares it for the same reason.
    if (showRubberLine && !m_previewItem) {
        QPen pen(QColor(255, 200, 0), 0, Qt::DashLine);
        pen.setCosmetic(true);
        makePreview(pen, Qt::NoBrush);
    }
    setCursor(Qt::CrossCursor);
    // Without the keyboard focus, Esc would not reach keyPressEvent() and the pick could not be
    // cancelled from the keyboard.
    setFocus(Qt::OtherFocusReason);
}

QPointF MarkView::pickPoint(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) const
{
    // Snapping comes first and the Shift constraint second, so the constraint has the last word,
    // even if that takes the point off the snapped place. It needs a start point to measure from
    // and so applies only to picks with a rubber line.
    QPointF r = applySnap(scenePos, nullptr);
    if (m_pickRubberLine && (modifiers & Qt::ShiftModifier))
        r = applyOrthoConstraint(m_pickStart, r);
    return r;
}

// Delivers the picked point. The pick flag is down and the preview dealt with before the signal
// goes out, so a slot can start the next pick at once.
void MarkView::finishPick(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    m_pickActive = false;
    unsetCursor();
    hideSnapMarker();
    // The point must be computed before clearPickPreview(), which resets the rubber-line flag that
    // pickPoint() reads.
    const QPointF r = pickPoint(scenePos, modifiers);
    // A pick with a line leaves nothing behind; a plain pick leaves a marker that stays until
    // clearPickedPoint().
    if (m_pickRubberLine)
        clearPickPreview();
    else
        showPickedPointMarker(r);
    emit pointPicked(r);
}

void MarkView::cancelPick()
{
    m_pickActive = false;
    unsetCursor();
    hideSnapMarker();
    clearPickPreview();
    emit pointPickCancelled();
}

void MarkView::clearPickPreview()
{
    m_pickRubberLine = false;
    // The preview may carry a shape or polyline armed before the pick.
    if (!m_drawing && !m_polylineActive && !m_bezierActive)
        deletePreview();
}

void MarkView::showPickedPointMarker(const QPointF& p)
{
    if (m_uiLocked || !scene())
        return;
    // One picked point is shown at a time: the old marker is deleted and a new one built at the
    // size that fits the present zoom.
    clearPickedPoint();
    const double d = pixels(10.0);
    m_pickedPointMarker = new QGraphicsEllipseItem(-d / 2, -d / 2, d, d);
    m_pickedPointMarker->setPen(solidPen(QColor(0, 200, 80)));
    m_pickedPointMarker->setBrush(QColor(0, 220, 100, 220));
    m_pickedPointMarker->setZValue(kMarkerZ);
    m_pickedPointMarker->setPos(p);
    scene()->addItem(m_pickedPointMarker);
}

void MarkView::clearPickedPoint()
{
    deleteAuxItem(m_pickedPointMarker);
    m_pickedPointMarker = nullptr;
}

// Shows where a click would land: the marker sits on the snapped point, not under the cursor, and
// disappears when nothing is in reach.
void MarkView::updateSnapMarker(const QPointF& p)
{
    MarkScene* ms = markScene();
    if (!ms)
        return;
    syncItemScene();
    const SnapEngine::Result r = ms->snapEngine().snap(p, viewScale(), ms->document(), 0);
    if (r.kind == SnapEngine::None) {
        hideSnapMarker();
        return;
    }
    if (!m_snapMarker) {
        m_snapMarker = new QGraphicsRectItem;
        m_snapMarker->setZValue(kMarkerZ);
        m_snapMarker->setBrush(QColor(0, 200, 255, 100));
        ms->addItem(m_snapMarker);
    }
    // The colour tells the kind of snap; a kind not named below keeps this grey.
    QColor colour(200, 200, 200);
    if (r.kind == SnapEngine::Grid)
        colour = QColor(0, 220, 100);
    else if (r.kind == SnapEngine::Endpoint)
        colour = QColor(0, 200, 255);
    else if (r.kind == SnapEngine::Center)
        colour = QColor(180, 0, 255);
    const double h = pixels(4.0);
    m_snapMarker->setRect(-h, -h, 2 * h, 2 * h);
    m_snapMarker->setPos(r.point);
    m_snapMarker->setPen(solidPen(colour));
    m_snapMarker->show();
}

void MarkView::hideSnapMarker()
{
    syncItemScene();
    if (m_snapMarker)
        m_snapMarker->hide();
}

// ---- rubber band ------------------------------------------------------------------------------

void MarkView::clearRubberBand()
{
    // Drops a drag that is shown as well as one that is only pending, so both flags go with the
    // origin.
    m_rubberBand->hide();
    m_rubberActive = false;
    m_rubberPending = false;
    m_rubberOrigin = QPoint();
}

void MarkView::updateRubberBand(const QPoint& current)
{
    // The drag direction picks the mode. From an origin at x = 100, a cursor at x = 60 means
    // crossing, which takes what the band touches; to the right, objects must lie wholly inside.
    const bool crossing = current.x() < m_rubberOrigin.x();
    const QColor colour = crossing ? QColor(0, 180, 0) : QColor(0, 0, 200);
    QPalette palette = m_rubberBand->palette();
    palette.setColor(QPalette::All, QPalette::Highlight, colour);
    QColor base = colour;
    base.setAlpha(40);
    palette.setColor(QPalette::All, QPalette::Base, base);
    m_rubberBand->setPalette(palette);
    // Dragging left or up gives a negative width or height, which normalized() turns into a proper
    // rectangle.
    m_rubberBand->setGeometry(QRect(m_rubberOrigin, current).normalized());
    m_rubberBand->show();
}

void MarkView::performCustomRubberBand(const QRect& viewRect, Qt::KeyboardModifiers modifiers, bool crossing)
{
    MarkScene* ms = markScene();
    // A band one pixel wide or high is treated as no band at all, and the selection stays as it
    // is.
    if (!ms || viewRect.width() <= 1 || viewRect.height() <= 1)
        return;
    const QRectF r = mapToScene(viewRect).boundingRect();
    if (r.width() < 1e-6 || r.height() < 1e-6)
        return;
    // The hits are collected first and the selection changed afterwards, so the scan runs over a
    // selection that holds still.
    QList<QGraphicsItem*> taken;
    for (QGraphicsItem* item : ms->items(Qt::DescendingOrder)) {
        if (item->type() != PathItem::Type || !item->isVisible())
            continue;
        const MarkObject* object = static_cast<PathItem*>(item)->object();
        if (!object)
            continue;
        const QRectF local = object->localBounds();
        // Only a point-like object is skipped here. A horizontal line, with width but no height,
        // goes on to the next step.
        if (local.width() == 0 && local.height() == 0)
            continue;
        QRectF w = item->sceneTransform().mapRect(local);
        // QRectF's intersects() and contains() return false for a rectangle without width or
        // height, so a straight line along an axis would never be taken; a sliver of 1e-6 prevents
        // that.
        w.setWidth(qMax(w.width(), 1e-6));
        w.setHeight(qMax(w.height(), 1e-6));
        bool take = false;
        if (crossing) {
            const QPainterPath& path = object->worldPath();
            // The bounds are a cheap first test, then the path itself decides. For a diagonal from
            // (0, 0) to (100, 100), a band from (80, 5) to (90, 15) overlaps the bounds but misses
            // the line and takes nothing. An empty path is judged by its bounds alone.
            take = r.intersects(w) && (path.isEmpty() || path.intersects(r) || path.contains(r.center()));
        } else {
            take = r.contains(w);
        }
        if (take)
            taken << item;
    }
    // The guard lives to the end of the function, so the clearing and all the new selections fall
    // into one batch.
    MarkScene::SelectionBatchGuard guard(ms);
    // Shift or Ctrl adds to the selection. Without them the band replaces it, and a band that
    // caught nothing leaves it empty.
    if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
        ms->clearSelection();
    for (QGraphicsItem* item : std::as_const(taken))
        item->setSelected(true);
}

// ---- mark-order animation -------------------------------------------------------------------

void MarkView::startMarkOrderAnimation()
{
    // The same call starts and stops: while the animation runs, a second call ends it.
    if (m_markOrderTimer->isActive()) {
        stopMarkOrderAnimation();
        return;
    }
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    if (!doc)
        return;
    const auto entries = AppSettings::instance()->markByObjectOrder() ? doc->extractAllPaths()
                                                                      : doc->extractAllPathsByLayerOrder();
    m_markOrderIds.clear();
    for (const auto& entry : entries) {
        // An entry with id 0 names no object to highlight and is left out.
        if (entry.id != 0)
            m_markOrderIds << entry.id;
    }
    if (m_markOrderIds.isEmpty())
        return;
    syncItemScene();
    if (!m_markOrderHighlight) {
        m_markOrderHighlight = new QGraphicsRectItem;
        m_markOrderHighlight->setZValue(kMarkerZ);
        QPen pen(QColor(255, 140, 0), 2.0, Qt::DashLine);
        pen.setCosmetic(true);
        m_markOrderHighlight->setPen(pen);
        m_markOrderHighlight->setBrush(QColor(255, 140, 0, 60));
        ms->addItem(m_markOrderHighlight);
    }
    if (!m_markOrderLabel) {
        m_markOrderLabel = new QGraphicsSimpleTextItem;
        // One above kMarkerZ, so the number is drawn over the highlight.
        m_markOrderLabel->setZValue(10000000001.0);
        m_markOrderLabel->setBrush(QColor(255, 90, 0));
        QFont font = m_markOrderLabel->font();
        font.setBold(true);
        m_markOrderLabel->setFont(font);
        ms->addItem(m_markOrderLabel);
    }
    m_markOrderIndex = 0;
    // The timer starts before the first step because that step may find nothing to show and stop
    // it; in the other order the timer would run on with nothing to do. The direct call below
    // lights the first object without waiting an interval.
    m_markOrderTimer->start();
    onMarkOrderAnimTick();
}

void MarkView::stopMarkOrderAnimation()
{
    // Ends the run and removes its items, so the next start builds them again. The UI lock calls
    // this whether or not an animation is running.
    m_markOrderTimer->stop();
    m_markOrderIndex = 0;
    m_markOrderIds.clear();
    deleteAuxItem(m_markOrderHighlight);
    m_markOrderHighlight = nullptr;
    deleteAuxItem(m_markOrderLabel);
    m_markOrderLabel = nullptr;
}

bool MarkView::isMarkOrderAnimating() const
{
    return m_markOrderTimer && m_markOrderTimer->isActive();
}

void MarkView::onMarkOrderAnimTick()
{
    MarkScene* ms = markScene();
    syncItemScene();
    // Objects without an item of their own (group members) cost no step.
    while (ms && m_markOrderIndex < m_markOrderIds.size()) {
        auto* item = ms->itemForObject(m_markOrderIds.at(m_markOrderIndex));
        if (item && item->type() == PathItem::Type && static_cast<PathItem*>(item)->object())
            break;
        ++m_markOrderIndex;
    }
    // This also ends a finished run: the index moves past the last object after showing it, so
    // that object stays lit for one more interval before the highlight goes.
    if (!ms || m_markOrderIndex >= m_markOrderIds.size() || !m_markOrderHighlight || !m_markOrderLabel) {
        stopMarkOrderAnimation();
        return;
    }
    auto* item = static_cast<PathItem*>(ms->itemForObject(m_markOrderIds.at(m_markOrderIndex)));
    QRectF l = item->sceneTransform().mapRect(item->object()->localBounds());
    // A straight line has no height or width, so the frame gets a minimum size.
    l.setWidth(qMax(l.width(), 0.001));
    l.setHeight(qMax(l.height(), 0.001));
    // The items scale with the view, so screen lengths are divided by the scale: a gap of 4 pixels
    // is 2 units at scale 2. The lower limit keeps the division from running off towards infinity.
    const double s = qMax(viewScale(), 1e-6);
    const double grow = viewScale() < 1e-6 ? 4e6 : 4.0 / s;
    const QRectF frame = l.adjusted(-grow, -grow, grow, grow);
    m_markOrderHighlight->setRect(frame);
    QFont font = m_markOrderLabel->font();
    // At scale 0.5 this gives 32 units, seen as 16 pixels. At scale 2 the computed 8 is raised to
    // 10, so the label looks larger there.
    font.setPixelSize(qMax(10, int(std::lround(16.0 / s))));
    font.setWeight(QFont::Bold);
    m_markOrderLabel->setFont(font);
    m_markOrderLabel->setPos(frame.left(), frame.top() - 22.0 / s);
    // The number is the place in the full list, so skipped ids leave gaps: if the second is
    // skipped, 3 follows 1.
    m_markOrderLabel->setText(QString::number(m_markOrderIndex + 1));
    ++m_markOrderIndex;
}

// ---- keys -----------------------------------------------------------------------------------------

void MarkView::setEscapeHandler(std::function<bool()> handler)
{
    // The handler returns true when it has used up the Esc press, and handleEscape() then does
    // nothing more.
    m_escapeHandler = std::move(handler);
}

// Moves the selected objects one step and returns true only if a move was issued, so that an arrow
// key with nothing to move still gets its normal handling.
bool MarkView::nudgeSelection(int key)
{
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    MarkScene* ms = markScene();
    MarkDocument* doc = ms ? ms->document() : nullptr;
    CommandExecutor* ex = doc ? doc->executor() : nullptr;
    if (!ex || !doc->isEditable() || ex->selection().isEmpty())
        return false;
    const double step = AppSettings::instance()->keyNudgeStepMM();
    QList<quint64> ids;
    QList<QPointF> positions;
    for (const quint64 id : ex->selection()) {
        const MarkObject* object = doc->findById(id);
        // Locked objects stay behind while the rest of the selection moves; if all are locked, the
        // key counts as unused.
        if (!object || object->isLocked())
            continue;
        ids << id;
        positions << object->position() + QPointF(dx * step, dy * step);
    }
    if (ids.isEmpty())
        return false;
    // The whole selection goes to the executor in one call. With a step of 0.5, Right adds (0.5,
    // 0) to each position.
    ex->moveObjectsTo(ids, positions);
    return true;
}

bool MarkView::handleEscape()
{
    // Locked, the view does nothing with Esc; the caller's own rules go on.
    if (m_uiLocked)
        return false;
    if (m_bezierActive) {
        cancelBezier();
        returnToSelect();
        return true;
    }
    if (m_escapeHandler && m_escapeHandler())
        return true;
    // The pick is tested ahead of the polyline and drawing branches: Esc during a pick ends the
    // pick and leaves the shape armed before it in progress.
    if (m_pickActive) {
        cancelPick();
        return true;
    }
    if (isMarkOrderAnimating()) {
        stopMarkOrderAnimation();
        return true;
    }
    // Zoom-window mode is tested before the plain band because here Esc must leave the tool as
    // well as drop the band.
    if (m_toolMode == ZoomWindow) {
        clearRubberBand();
        returnToSelect();
        return true;
    }
    if (m_rubberActive || m_rubberPending) {
        clearRubberBand();
        return true;
    }
    if (m_rotateActive) {
        cancelRotateAround();
        return true;
    }
    if (m_polylineActive) {
        cancelPolyline();
        return true;
    }
    if (m_drawing) {
        cancelDrawing();
        return true;
    }
    return false;
}

void MarkView::keyPressEvent(QKeyEvent* event)
{
    // Accepting the key while locked keeps it from travelling on to parent widgets.
    if (m_uiLocked) {
        event->accept();
        return;
    }
    if (nudgeSelection(event->key())) {
        event->accept();
        return;
    }
    const bool esc = event->key() == Qt::Key_Escape;
    // Enter ends the curve open; commitBezier() drops it if it has too few anchors.
    if (m_bezierActive && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        commitBezier(false);
        returnToSelect();
        event->accept();
        return;
    }
    if (esc && handleEscape()) {
        event->accept();
        return;
    }
    // Keys nobody used go to the base class, which scrolls on arrow keys.
    QGraphicsView::keyPressEvent(event);
}

// ---- polyline and curve ---------------------------------------------------------------------

void MarkView::updatePolylinePreview(const QPointF& cursor)
{
    syncItemScene();
    if (!m_previewItem)
        return;
    // The whole path is rebuilt each time: the fixed points in order, then a provisional leg to
    // the cursor.
    QPainterPath path;
    if (!m_polylinePoints.isEmpty()) {
        path.moveTo(m_polylinePoints.first());
        for (int i = 1; i < m_polylinePoints.size(); ++i)
            path.lineTo(m_polylinePoints.at(i));
        const QPointF last = m_polylinePoints.last();
        // A cursor still on the last point would add a leg without length, so it is left out.
        if (qAbs(cursor.x() - last.x()) > 1e-9 || qAbs(cursor.y() - last.y()) > 1e-9)
            path.lineTo(cursor);
    }
    m_previewItem->setPath(path);
}

void MarkView::finishPolyline()
{
    if (!m_polylineActive)
        return;
    // The points are copied first because cancelPolyline() clears the list. The signal goes out
    // last, with the tool already reset, so a slot can start a new line. A single point is dropped
    // without a signal.
    const QList<QPointF> points = m_polylinePoints;
    cancelPolyline();
    if (points.size() >= 2)
        emit polylineDrawn(points);
}

void MarkView::cancelPolyline()
{
    // The guard matters: the preview item is shared, and without it an idle polyline would delete
    // another tool's preview.
    if (!m_polylineActive)
        return;
    deletePreview();
    m_polylinePoints.clear();
    m_polylineActive = false;
}

void MarkView::updateBezierPreview()
{
    syncItemScene();
    if (!m_previewItem)
        return;
    QPainterPath path;
    if (!m_bezierAnchors.isEmpty()) {
        // The hover position acts as a provisional last anchor, so the curve shows how it would
        // run after a click. On top of the last anchor it is left out, and one lone anchor yields
        // an empty path.
        QList<QPointF> points = m_bezierAnchors;
        if (QLineF(m_bezierHoverPos, points.last()).length() > 1e-6)
            points << m_bezierHoverPos;
        if (points.size() >= 2)
            path = makeBezierPathScene(points, false);
    }
    m_previewItem->setPath(path);
    // The anchor dots are painted by the view and are not scene items, so the viewport has to be
    // repainted for them.
    viewport()->update();
}

void MarkView::commitBezier(bool closed)
{
    if (!m_bezierActive)
        return;
    // An open curve needs two anchors and a closed one three; with fewer the curve is discarded
    // and no signal is sent.
    if (m_bezierAnchors.size() < (closed ? 3 : 2)) {
        cancelBezier();
        return;
    }
    // Copied before the cancel empties the list, as in finishPolyline().
    const QList<QPointF> anchors = m_bezierAnchors;
    cancelBezier();
    emit bezierDrawn(anchors, closed);
}

void MarkView::cancelBezier()
{
    if (!m_bezierActive)
        return;
    deletePreview();
    m_bezierAnchors.clear();
    m_bezierActive = false;
    m_bezierHoverPos = QPointF();
    viewport()->update();
}
