// The main window's edit and object actions on the canvas selection.

#include "app/mainwindow.h"

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/pathitem.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/arraydialog.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "settings/appsettings.h"

#include <QCursor>
#include <QInputDialog>
#include <QLineF>
#include <QStatusBar>
#include <QUndoStack>
#include <algorithm>

namespace {

// The type() test is what makes the static_cast valid. A null item or another kind of scene item
// gives null, so callers can pass whatever the selection holds.
MarkObject* objectOf(QGraphicsItem* item)
{
    return item && item->type() == PathItem::Type ? static_cast<PathItem*>(item)->object() : nullptr;
}

// Depth first, a group before its members, each id once.
void visitWithMembers(const MarkDocument* document, quint64 id, QSet<quint64>& seen, QList<quint64>* order,
                      bool keepMissing)
{
    // Tested before the lookup, so an object reached both directly and through its group is
    // handled once, and a group that led back to itself could not recurse forever.
    if (seen.contains(id))
        return;
    const MarkObject* object = document->findById(id);
    // With keepMissing an id the document no longer holds is still recorded; without it the id is
    // dropped.
    if (!object && !keepMissing)
        return;
    seen.insert(id);
    if (order)
        order->append(id);
    // A dynamic_cast of null gives null, so a missing id that was kept simply ends here without
    // members.
    if (const auto* group = dynamic_cast<const MarkGroup*>(object)) {
        for (const quint64 child : group->children())
            visitWithMembers(document, child, seen, order, keepMissing);
    }
}

} // namespace

// Returns the ids of the selected items themselves and does not add the members of a group.
// Callers that need those go through visitWithMembers(). Without a scene the list is empty, which
// the actions below treat as nothing selected.
QList<quint64> MainWindow::selectedObjectIds() const
{
    QList<quint64> ids;
    if (!m_scene)
        return ids;
    for (QGraphicsItem* item : m_scene->selectedItems()) {
        if (const MarkObject* object = objectOf(item))
            ids.append(object->id());
    }
    return ids;
}

// Expands groups to all nested members. Ids that are selected but not found in the document stay
// in the set.
QSet<quint64> MainWindow::collectSelectedObjectIds() const
{
    QSet<quint64> ids;
    if (!m_scene || !m_document)
        return ids;
    for (const quint64 id : selectedObjectIds())
        visitWithMembers(m_document, id, ids, nullptr, true);
    return ids;
}

// ---- clipboard, centre, mirror ---------------------------------------------------------

void MainWindow::onActionCopy()
{
    if (m_scene)
        m_scene->copySelected();
}

void MainWindow::onActionPaste()
{
    if (!m_scene || !m_view)
        return;
    // Under the cursor when it is over the canvas (a paste by key), else in
    // the middle of what the canvas shows (from the menu or the tool bar).
    QWidget* viewport = m_view->viewport();
    // mapToScene() expects viewport coordinates, so the global cursor position is converted to
    // those first, and the same point serves the inside test.
    const QPoint cursor = viewport->mapFromGlobal(QCursor::pos());
    const QPoint at = viewport->rect().contains(cursor) ? cursor : viewport->rect().center();
    m_scene->pasteAt(m_view->mapToScene(at));
}

void MainWindow::onActionCenter()
{
    CommandExecutor* ex = executor();
    if (!ex)
        return;
    // Asks the executor's selection, since centerSelectedObjects() takes no ids and works from it.
    if (ex->selection().isEmpty()) {
        statusBar()->showMessage(tr("请先选中要居中的对象"), 2000);
        return;
    }
    if (ex->centerSelectedObjects())
        statusBar()->showMessage(tr("已居中选中对象"), 2000);
}

// Starts a pick of two points and returns at once. The mirroring itself happens in
// onPointPickedForMirror() when the second point arrives.
void MainWindow::onActionMirror()
{
    CommandExecutor* ex = executor();
    if (!ex)
        return;
    if (ex->selection().isEmpty()) {
        statusBar()->showMessage(tr("请先选中要镜像的对象"), 2000);
        return;
    }
    if (!m_view)
        return;
    // Setting both flags restarts the sequence at the first point, even if an earlier mirror was
    // left halfway. The message has timeout 0, so it stays until replaced or cleared.
    m_mirrorPickFirst = true;
    m_mirrorPickSecond = false;
    statusBar()->showMessage(tr("请拾取镜像轴第一点（右键取消）"), 0);
    m_view->startPointPick(QPointF(0, 0), false);
}

// Two flags hold the state: first set means p starts the axis, second set means p ends it, and
// neither means the point belongs to someone else.
void MainWindow::onPointPickedForMirror(const QPointF& p)
{
    if (m_mirrorPickFirst) {
        // The state moves on before the view is asked for the next point, so that point is taken
        // as the end of the axis.
        m_mirrorPickFirst = false;
        m_mirrorPickSecond = true;
        m_mirrorFirstPoint = p;
        statusBar()->showMessage(tr("请拾取镜像轴第二点（按住 Shift 可正交，右键取消）"), 0);
        m_view->clearPickedPoint();
        m_view->startPointPick(p, true);
        return;
    }
    if (!m_mirrorPickSecond)
        return; // another pick's point (the array centre)
    // Cleared first, so later picks, such as an array centre, are no longer read as a mirror
    // point.
    m_mirrorPickSecond = false;
    statusBar()->clearMessage();
    m_view->clearPickedPoint();
    CommandExecutor* ex = executor();
    // An axis needs a direction. Points (5, 5) and (5.0005, 5) are 0.0005 apart, so nothing is
    // mirrored and the pick just ends.
    if (ex && QLineF(m_mirrorFirstPoint, p).length() > 0.001)
        ex->mirrorSelectedObjects(QLineF(m_mirrorFirstPoint, p));
}

// ---- circle precision ------------------------------------------------------------------

void MainWindow::onActionCirclePrecision()
{
    AppSettings* settings = AppSettings::instance();
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("圆精度"));
    dialog.setLabelText(tr("圆/椭圆由多少段折线组成：\n\n0     = Qt 内置曲线（最平滑）\n8     = 八边形\n32    = 较粗糙\n"
                           "128   = 推荐值\n512+  = 极精细（影响性能）"));
    dialog.setInputMode(QInputDialog::IntInput);
    // 0 must stay in the range, as it selects Qt's own curves and is not a segment count.
    dialog.setIntRange(0, 4096);
    dialog.setIntStep(1);
    dialog.setIntValue(settings->circleSegments());
    // Cancelling leaves the stored setting untouched, and no rebuild is triggered.
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return;
    const int segments = dialog.intValue();
    // Emits circleSegmentsChanged when the value changed, which rebuilds here
    // and now; the saved message then replaces the rebuild's.
    settings->setCircleSegments(segments);
    statusBar()->showMessage(
        tr("圆精度已设为 %1 段（保存到 %2）").arg(segments).arg(AppSettings::configFilePath()), 3000);
}

// Applies the precision setting to the circles already in the document, or notes that this is
// still to be done while the document is locked.
void MainWindow::rebuildAllEllipses()
{
    if (!m_document)
        return;
    if (!m_document->isEditable()) {
        // Applied as soon as the job releases the document.
        m_ellipseRebuildPending = true;
        statusBar()->showMessage(tr("⚠ 打标中，圆精度修改将在下次打标时生效"), 3000);
        return;
    }
    // Cleared only past the editable check, so a request made during a job is not lost.
    m_ellipseRebuildPending = false;
    CommandExecutor* ex = executor();
    // A count of 0, also given when there is no executor, shows no message.
    const int count = ex ? ex->rebuildEllipses() : 0;
    if (count > 0)
        statusBar()->showMessage(tr("已重建 %1 个圆/椭圆").arg(count), 2000);
}

// ---- object actions --------------------------------------------------------------------

void MainWindow::onActionDelete()
{
    if (!m_document || !m_scene)
        return;
    CommandExecutor* ex = executor();
    // A selected node takes precedence over the object it belongs to. This branch returns even if
    // the node could not be deleted, so the key does not go on to remove the whole object.
    if (m_scene->editControlPointObjectId() != 0 && m_scene->selectedControlPointIndex() >= 0) {
        // The undo index serves as the success test: if it moves, say from 4 to 5, a command was
        // pushed and the message is due.
        const int before = ex ? ex->undoStack()->index() : 0;
        m_scene->deleteSelectedControlPoint();
        if (ex && ex->undoStack()->index() != before)
            statusBar()->showMessage(tr("已删除节点"), 2000);
        return;
    }
    const QList<quint64> ids = selectedObjectIds();
    if (ids.isEmpty()) {
        statusBar()->showMessage(tr("没有选中的图形"), 2000);
        return;
    }
    if (ex && ex->removeObjects(ids) > 0)
        statusBar()->showMessage(tr("已删除 %1 个图形").arg(ids.size()), 2000);
}

void MainWindow::onActionGroup()
{
    if (!m_document || !m_scene)
        return;
    const QList<quint64> ids = selectedObjectIds();
    if (ids.size() < 2) {
        statusBar()->showMessage(tr("请先选中至少两个对象"), 2000);
        return;
    }
    CommandExecutor* ex = executor();
    // Id 0 means no group was made; the selection is then left as it was. The new group is given
    // the document's current layer.
    const quint64 group = ex ? ex->groupObjects(ids, quint64(m_document->currentLayer())) : 0;
    if (group == 0)
        return;
    // The group's item takes over the selection, so a following action works on the group and not
    // on its former parts.
    m_scene->clearSelection();
    if (QGraphicsItem* item = m_scene->itemForObject(group))
        item->setSelected(true);
    statusBar()->showMessage(tr("已组合 %1 个对象").arg(ids.size()), 2000);
}

void MainWindow::onActionUngroup()
{
    if (!m_document || !m_scene)
        return;
    // Group ids are gathered before any is dissolved, because ungrouping changes the objects
    // behind the selection. Selected objects that are not groups are skipped.
    QList<quint64> groups;
    for (const quint64 id : selectedObjectIds()) {
        const MarkObject* object = m_document->findById(id);
        if (object && object->type() == MarkObjectType::Group)
            groups.append(id);
    }
    if (groups.isEmpty()) {
        statusBar()->showMessage(tr("请先选中一个或多个组合"), 2000);
        return;
    }
    CommandExecutor* ex = executor();
    int dissolved = 0;
    // Counts just the groups that came apart: with three selected and one refused, the message
    // says 2.
    for (const quint64 id : groups)
        dissolved += ex && ex->ungroupObject(id) ? 1 : 0;
    if (dissolved > 0)
        statusBar()->showMessage(tr("已打散 %1 个组合").arg(dissolved), 2000);
}

// Opens the dialog without blocking, because the user must be able to click a centre point in the
// scene while it is open. The work is done later in onArrayAccepted().
void MainWindow::onActionArray()
{
    if (!m_document || !m_scene || !m_view)
        return;
    const QList<quint64> ids = selectedObjectIds();
    if (ids.isEmpty()) {
        statusBar()->showMessage(tr("请先选中要阵列的对象"), 2000);
        return;
    }
    auto* dialog = new ArrayDialog(m_scene, this);
    // show() returns at once, so the dialog must be on the heap and delete itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    // Runs long after this method has returned, hence the new check of m_view.
    connect(dialog, &ArrayDialog::pickCenterRequested, this, [this] {
        if (!m_view)
            return;
        m_view->startPointPick(QPointF(0, 0), false);
        statusBar()->showMessage(tr("🖱 请在场景中点击，拾取阵列中心（右键取消）"), 0);
    });
    // These end with the dialog.
    connect(m_view, &MarkView::pointPicked, dialog, &ArrayDialog::onPointPicked);
    connect(m_view, &MarkView::pointPickCancelled, dialog, &ArrayDialog::onPickCancelled);
    connect(m_view, &MarkView::pointPicked, dialog, [this] { statusBar()->clearMessage(); });
    connect(m_view, &MarkView::pointPickCancelled, dialog, [this] { statusBar()->clearMessage(); });
    // The objects selected now, whatever is selected when it is confirmed.
    dialog->setAcceptHandler([this, ids](ArrayDialog* d) { return onArrayAccepted(d, ids); });
    // Covers cancelling; when the array is confirmed, onArrayAccepted() removes the picked marker
    // itself.
    connect(dialog, &QDialog::rejected, this, [this] {
        if (m_view)
            m_view->clearPickedPoint();
    });
    dialog->show();
}

// Returning true lets the dialog close, false keeps it open. True is also returned when trying
// again could not help, as with no executor or vanished sources, and every such path clears the
// picked marker first.
bool MainWindow::onArrayAccepted(ArrayDialog* dialog, const QList<quint64>& ids)
{
    const auto clearMarker = [this] {
        if (m_view)
            m_view->clearPickedPoint();
    };
    CommandExecutor* ex = executor();
    if (!ex) {
        clearMarker();
        return true;
    }
    // A refusal keeps the dialog open with what was typed, so the operator
    // mends one value instead of typing all of them again.
    const auto refuse = [this](const QString& why) {
        Prompts::instance().warning(this, tr("阵列"), why);
        return false;
    };
    const bool rectangular = dialog->type() == 0;
    // Multiplied in 64 bits, because 100000 columns by 100000 rows is 10000000000 and would
    // overflow an int. A 40 by 30 grid gives 1200 and is refused.
    if (rectangular && qint64(dialog->cols()) * qint64(dialog->rows()) > CommandExecutor::kMaxArrayInstances)
        return refuse(tr("总份数超过 1000"));
    if (m_document && !m_document->isEditable())
        return refuse(tr("文档已锁定（可能正在打标），未生成阵列。"));
    // Relies on the limit above having bounded the product. A 1 by 1 grid makes no copies, so its
    // spacing may be 0; a circular array is always checked.
    const bool manyCells = !rectangular || dialog->cols() * dialog->rows() > 1;
    // Refuses a grid only when both spacings are 0, so one column of five rows with dx 0 and dy 10
    // passes.
    if (manyCells && (rectangular ? dialog->dx() == 0.0 && dialog->dy() == 0.0 : dialog->totalAngle() == 0.0)) {
        return refuse(rectangular ? tr("列间距和行间距都为 0，副本会叠在源对象上，未生成阵列。")
                                  : tr("总角度为 0，副本会叠在源对象上，未生成阵列。"));
    }
    // The executor lists the sources first; only the copies are new.
    const QList<quint64> result = dialog->buildArray(ex, ids);
    if (result.isEmpty()) {
        // Nothing typed can mend sources that are gone.
        if (ex->filterValid(ids).isEmpty()) {
            statusBar()->showMessage(tr("要阵列的对象已不存在"), 2000);
            clearMarker();
            return true;
        }
        return refuse(tr("文档正被占用，未生成阵列，请稍后再试。"));
    }
    // With sources 3 and 4 and a result of 3, 4, 9, 10, the loop leaves 9 and 10 as created.
    const QSet<quint64> sources(ids.cbegin(), ids.cend());
    QList<quint64> created;
    for (const quint64 id : result) {
        if (!sources.contains(id))
            created.append(id);
    }
    if (!created.isEmpty() && m_scene) {
        // The guard lives to the end of this block, so it spans the clearing and all the new
        // selections.
        MarkScene::SelectionBatchGuard guard(m_scene);
        m_scene->clearSelection();
        for (const quint64 id : created) {
            if (QGraphicsItem* item = m_scene->itemForObject(id))
                item->setSelected(true);
        }
    }
    // A 1 by 1 grid can return just its sources; then nothing is announced and the selection
    // stays.
    if (!created.isEmpty()) {
        statusBar()->showMessage(rectangular ? tr("矩形阵列完成，共 %1 个对象").arg(created.size())
                                             : tr("环形阵列完成，共 %1 个对象").arg(created.size()),
                                 2000);
    }
    clearMarker();
    return true;
}

void MainWindow::onActionWeld()
{
    CommandExecutor* ex = executor();
    if (!ex)
        return;
    const QList<quint64> ids = selectedObjectIds();
    if (ids.size() < 2) {
        statusBar()->showMessage(tr("请至少选中 2 个对象进行焊接"), 2000);
        return;
    }
    // Read for the message alone, since weldObjects() is not given it. Millimetres times 1000 are
    // micrometres, so 0.05 shows as 50.
    const double tolerance = AppSettings::instance()->weldToleranceMM();
    if (ex->weldObjects(ids) == 0)
        return; // the executor logged why
    statusBar()->showMessage(tr("图形焊接完成：%1 个对象（容差 %2 μm），Ctrl+Z 可撤销")
                                 .arg(ids.size())
                                 .arg(qRound(tolerance * 1000.0)),
                             4000);
}

void MainWindow::onActionConvertToShape()
{
    if (!m_document || !m_scene)
        return;
    const QList<quint64> ids = selectedObjectIds();
    if (ids.isEmpty()) {
        statusBar()->showMessage(tr("请先选中要转换的对象"), 2000);
        return;
    }
    CommandExecutor* ex = executor();
    // The ids go over in one call, and the message appears only when the executor reports success.
    if (ex && ex->convertObjectsToEditableShapes(ids))
        statusBar()->showMessage(tr("已转为可编辑图形"), 2000);
}

void MainWindow::onActionExtractFill()
{
    if (!m_document || !m_scene)
        return;
    const QList<quint64> ids = selectedObjectIds();
    if (ids.isEmpty()) {
        statusBar()->showMessage(tr("请先选中要提取填充的对象"), 2000);
        return;
    }
    CommandExecutor* ex = executor();
    if (ex && ex->extractFillToGroup(ids))
        statusBar()->showMessage(tr("已提取填充为组合，原对象填充已关闭。按 Ctrl+Z 可撤销。"), 3000);
}

// Moves groups together with all their nested members, since every object carries its own layer
// id.
void MainWindow::onMoveSelectedObjectsToLayer(int slot)
{
    if (!m_document || !m_scene)
        return;
    QList<quint64> ids;
    // Shared by all the calls in the loop. If group 10 holds 11 and 12, and 12 is selected too,
    // the list still has 10, 11 and 12 once each.
    QSet<quint64> seen;
    for (const quint64 id : selectedObjectIds())
        visitWithMembers(m_document, id, seen, &ids, false);
    if (ids.isEmpty()) {
        statusBar()->showMessage(tr("请先选中要移动的对象"), 2000);
        return;
    }
    CommandExecutor* ex = executor();
    // An empty macro would still be an undo step: open one only when some
    // object takes the new layer.
    const bool anyChange = ex && m_document->isEditable() && slot >= 0 && slot <= 255
                           && std::any_of(ids.cbegin(), ids.cend(), [ex, slot](quint64 id) {
                                  // One object on another layer is enough to go on. The range test
                                  // stands before this in the condition, so a negative slot is
                                  // turned down before it is cast to an unsigned id.
                                  const MarkObject* object = ex->findObj(id);
                                  return object && object->layerId() != quint64(slot);
                              });
    if (!anyChange)
        return;
    int changed = 0;
    // Wraps all the changes into one undo step. No return may be added before endMacro(), or the
    // macro would stay open. tr() fills %n with the count, arg() fills %1 with the layer.
    ex->beginMacro(tr("移动 %n 个对象到层 %1", nullptr, int(ids.size())).arg(slot));
    for (const quint64 id : ids)
        changed += ex->setLayerId(id, quint64(slot)) ? 1 : 0;
    ex->endMacro();
    if (changed > 0)
        statusBar()->showMessage(tr("已将 %1 个对象移到层 %2").arg(ids.size()).arg(slot), 2000);
}
