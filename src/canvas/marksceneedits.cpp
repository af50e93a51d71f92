// The scene's clipboard, its structure edits (group, ungroup, delete) and
// the context menu that offers them with node insertion.

#include "canvas/markscene.h"

#include "canvas/pathitem.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "objects/markshape.h"

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// In screen pixels. findInsertTarget divides it by the view scale, so the reach looks the same on
// screen at any zoom.
constexpr double kInsertTolerancePx = 5.0;

// Null for a null object as well as for any other kind of shape, so callers need only one test.
const MarkShape* bezierShape(const MarkObject* object)
{
    const auto* shape = dynamic_cast<const MarkShape*>(object);
    return shape && shape->kind() == MarkShape::Bezier ? shape : nullptr;
}

} // namespace

// Id 0 stands for no object and is never looked up.
MarkObject* MarkScene::findObject(quint64 id) const
{
    return m_document && id != 0 ? m_document->findById(id) : nullptr;
}

// ---- clipboard ---------------------------------------------------------------------------

void MarkScene::copySelected()
{
    // The old contents go first, so copying with nothing selected leaves the clipboard empty.
    m_clipboard.clear();
    QSet<quint64> copied;
    // True only when this call put a new clone on the clipboard. Null, already copied and
    // uncloneable objects give false, and the callers then go no deeper, which also ends any cycle
    // of references.
    const auto copyOne = [this, &copied](const MarkObject* object) {
        if (!object || copied.contains(object->id()))
            return false;
        if (std::unique_ptr<MarkObject> clone = object->clone()) {
            copied.insert(object->id());
            m_clipboard.push_back(std::move(clone));
            return true;
        }
        return false;
    };
    // Goes one level deep: the dependents of a dependent are not followed.
    const auto copyDependents = [this, &copyOne](const MarkObject* object) {
        if (!m_document)
            return;
        for (const quint64 dep : object->dependentObjectIds()) {
            if (dep != 0)
                copyOne(m_document->findById(dep));
        }
    };
    // A group's members go with it, so that the copy does not depend on the
    // document keeping them as they were.
    std::function<void(const MarkObject*, int)> copyMembers = [&](const MarkObject* object, int depth) {
        // Anything but a group ends the recursion here. The depth limit bounds the descent through
        // nested groups.
        const auto* group = dynamic_cast<const MarkGroup*>(object);
        if (!group || !m_document || depth > kParentWalkLimit)
            return;
        for (const quint64 childId : group->children()) {
            const MarkObject* child = m_document->findById(childId);
            if (!copyOne(child))
                continue;
            copyDependents(child);
            copyMembers(child, depth + 1);
        }
    };
    // Each selected object is pushed before its dependents and members. A member that is also
    // selected itself was either copied already or is skipped when its group gets to it, so it
    // lands on the clipboard once.
    for (const PathItem* item : selectedObjectItems()) {
        const MarkObject* object = item->object();
        if (!copyOne(object))
            continue;
        copyDependents(object);
        copyMembers(object, 0);
    }
}

void MarkScene::pasteAt(const QPointF& scenePos)
{
    CommandExecutor* ex = executor();
    if (!m_document || m_clipboard.empty() || !ex)
        return;
    const QList<quint64> ids = ex->pasteObjects(m_clipboard, scenePos, -1);
    // Created after the paste and alive to the end of the function, so the clearing and every
    // setSelected fall within one batch.
    SelectionBatchGuard guard(this);
    clearSelection();
    for (const quint64 id : ids) {
        // A pasted id that has no item in the map is passed over and stays unselected.
        if (PathItem* item = m_itemsById.value(id, nullptr))
            item->setSelected(true);
    }
}

// ---- structure edits --------------------------------------------------------------------

void MarkScene::groupSelected()
{
    CommandExecutor* ex = executor();
    if (!m_document || !ex)
        return;
    QList<quint64> ids;
    for (const PathItem* item : selectedObjectItems()) {
        // Objects already inside a group are left out. With three selected, one of them a member
        // of a group, the new group gets two.
        if (item->object()->parentGroupId() == 0)
            ids.append(item->object()->id());
    }
    if (ids.size() < 2)
        return;
    const quint64 group = ex->groupObjects(ids, quint64(m_document->currentLayer()));
    // Id 0 means that no group was made; the selection then stays as it was.
    if (group == 0)
        return;
    SelectionBatchGuard guard(this);
    clearSelection();
    if (PathItem* item = m_itemsById.value(group, nullptr))
        item->setSelected(true);
}

void MarkScene::ungroupSelected()
{
    CommandExecutor* ex = executor();
    if (!m_document || !ex)
        return;
    // Ids are gathered before the first edit, so no item pointer is used once ungrouping has begun
    // to change the document.
    QList<quint64> ids;
    for (const PathItem* item : selectedObjectItems()) {
        if (item->object()->type() == MarkObjectType::Group)
            ids.append(item->object()->id());
    }
    for (const quint64 id : ids)
        ex->ungroupObject(id);
}

void MarkScene::deleteSelected()
{
    CommandExecutor* ex = executor();
    if (!m_document || !ex)
        return;
    QList<quint64> ids;
    for (const PathItem* item : selectedObjectItems())
        ids.append(item->object()->id());
    if (!ids.isEmpty())
        ex->removeObjects(ids);
}

// ---- context menu ----------------------------------------------------------------------

MarkScene::InsertTarget MarkScene::findInsertTarget(const QPointF& p) const
{
    InsertTarget target;
    quint64 id = 0;
    int index = -1;
    // A press on an existing control point or Bezier handle offers no insertion. The target goes
    // back untouched, which buildContextMenu tells by its kind.
    if (hitControlPoint(p, id, index))
        return target;
    BezierHitRole role = NoHit;
    // Only the two handle roles stop the search; a hit with another role goes on to the segments.
    if (hitBezierHandle(p, id, index, role) && (role == InHandle || role == OutHandle))
        return target;
    // Pixels to scene units: at a view scale of 2, 5 px become 2.5 units.
    const double tolerance = kInsertTolerancePx / currentViewScale();
    QPointF local;
    // Polylines are tried first and win where a Bezier segment is also within reach.
    if (findPolylineSegmentForInsert(p, tolerance, id, index, local)) {
        target.kind = InsertTarget::Polyline;
        target.id = id;
        target.index = index;
        target.localPoint = local;
        return target;
    }
    if (!m_document)
        return target;
    // Only selected, unlocked Bezier shapes count, and the first one within tolerance is taken,
    // not the nearest of them.
    for (const PathItem* item : selectedObjectItems()) {
        const MarkShape* shape = bezierShape(item->object());
        if (!shape || shape->isLocked())
            continue;
        const QTransform w = shape->worldTransform();
        // The search runs in the shape's local coordinates, so the tolerance is scaled down too.
        // With m11 = 2, m22 = 4 and a tolerance of 2.5, the larger scale gives 2.5 / 4 = 0.625.
        // The floor of 1e-6 prevents division by zero.
        const double axis = std::max({std::abs(w.m11()), std::abs(w.m22()), 1e-6});
        int segment = -1;
        double t = 0.0;
        if (shape->findClosestBezierSegment(shape->inverseWorldTransform().map(p), segment, t, tolerance / axis)) {
            target.kind = InsertTarget::Bezier;
            target.id = shape->id();
            target.index = segment;
            target.t = t;
            return target;
        }
    }
    return target;
}

void MarkScene::insertNode(const InsertTarget& target)
{
    CommandExecutor* ex = executor();
    if (!m_document || !ex)
        return;
    if (target.kind == InsertTarget::Polyline) {
        ex->insertControlPoint(target.id, target.index, target.localPoint);
        return;
    }
    // Looked up again by id and checked again, because the menu has run since the target was found
    // and the target holds no pointer.
    auto* shape = dynamic_cast<MarkShape*>(findObject(target.id));
    if (target.kind != InsertTarget::Bezier || !shape || shape->kind() != MarkShape::Bezier || shape->isLocked())
        return;
    // The state must be captured before the insertion. The shape is edited directly, and the
    // executor then receives the states before and after it.
    const ObjectState before = shape->captureState();
    shape->insertBezierNodeAt(target.index, target.t);
    ex->commitControlPointDrag(target.id, before, shape->captureState());
    m_document->notifyObjectChanged(target.id);
}

// The menu has no parent, so the caller owns it. Each action carries its MenuEntry as data, which
// runMenuEntry reads back, so translated texts play no part in the dispatch.
QMenu* MarkScene::buildContextMenu(const QPointF& p)
{
    const InsertTarget target = findInsertTarget(p);
    const bool anySelected = !selectedItems().isEmpty();
    int topLevel = 0;
    bool anyGroup = false;
    for (const PathItem* item : selectedObjectItems()) {
        // Counts by the same rule as groupSelected, so the group entry is enabled only when at
        // least two objects would qualify.
        topLevel += item->object()->parentGroupId() == 0 ? 1 : 0;
        anyGroup = anyGroup || dynamic_cast<const MarkGroup*>(item->object());
    }

    auto* menu = new QMenu;
    if (target.kind != InsertTarget::None) {
        QAction* insert = menu->addAction(tr("增加节点"));
        insert->setToolTip(tr("在此线段位置插入一个新控制点"));
        insert->setData(int(MenuEntry::InsertNode));
        menu->addSeparator();
    }
    QAction* copy = menu->addAction(tr("复制"));
    copy->setEnabled(anySelected);
    copy->setData(int(MenuEntry::Copy));
    QAction* paste = menu->addAction(tr("粘贴"));
    paste->setEnabled(!m_clipboard.empty());
    paste->setData(int(MenuEntry::Paste));
    QAction* remove = menu->addAction(tr("删除"));
    remove->setEnabled(anySelected);
    remove->setData(int(MenuEntry::Delete));
    menu->addSeparator();
    QAction* group = menu->addAction(tr("组合"));
    group->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    group->setEnabled(topLevel > 1);
    group->setData(int(MenuEntry::Group));
    QAction* ungroup = menu->addAction(tr("打散"));
    ungroup->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    ungroup->setEnabled(anyGroup);
    ungroup->setData(int(MenuEntry::Ungroup));
    return menu;
}

// A null or disabled action does nothing. The point serves only the paste and the target only the
// node insertion; the other entries work on the current selection.
void MarkScene::runMenuEntry(QAction* chosen, const QPointF& p, const InsertTarget& target)
{
    if (!chosen || !chosen->isEnabled())
        return;
    switch (MenuEntry(chosen->data().toInt())) {
    case MenuEntry::InsertNode:
        insertNode(target);
        break;
    case MenuEntry::Copy:
        copySelected();
        break;
    case MenuEntry::Paste:
        pasteAt(p);
        break;
    case MenuEntry::Delete:
        deleteSelected();
        break;
    case MenuEntry::Group:
        groupSelected();
        break;
    case MenuEntry::Ungroup:
        ungroupSelected();
        break;
    }
}

void MarkScene::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    event->accept();
    // Taken now: the entry acts where the menu opened, on what was there.
    const QPointF p = event->scenePos();
    const InsertTarget target = findInsertTarget(p);
    // Must outlive runMenuEntry, since the menu owns its actions and the chosen one is still read
    // there.
    std::unique_ptr<QMenu> menu(buildContextMenu(p));
    runMenuEntry(Prompts::instance().runMenu(menu.get(), event->screenPos()), p, target);
}
