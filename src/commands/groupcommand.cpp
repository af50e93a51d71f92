#include "commands/groupcommand.h"

#include "document/markdocument.h"
#include "document/markobject.h"

#include <QRectF>

GroupCommand::GroupCommand(MarkDocument* document, const QList<quint64>& ids, quint64 layerId,
                           const QString& text)
    : MarkCommand(document, text.isEmpty() ? QStringLiteral("组合 %1 个对象").arg(ids.size()) : text)
    , m_memberIds(ids)
    , m_layerId(layerId)
{
}

GroupCommand::~GroupCommand() = default;

QPointF GroupCommand::computeUnionBoundsCenter() const
{
    MarkDocument* doc = document();
    if (!doc)
        return QPointF(0, 0);
    QRectF united;
    bool any = false;
    for (const quint64 id : m_memberIds) {
        const MarkObject* object = doc->findById(id);
        if (!object)
            continue;
        const QRectF r = object->worldPath().boundingRect();
        if (!(r.width() > 0.0 && r.height() > 0.0))
            continue;
        united = any ? united.united(r) : r;
        any = true;
    }
    if (!any)
        return QPointF(0, 0);
    return QPointF(united.left() + united.width() / 2.0, united.top() + united.height() / 2.0);
}

// A new group has no rotation and unit scale and pivots on its own origin, so
// moving each member by minus the group's position keeps it in place.
void GroupCommand::placeMembers(const QPointF& groupPosition)
{
    MarkDocument* doc = document();
    for (const quint64 id : m_memberIds) {
        MarkObject* member = doc->findById(id);
        if (!member)
            continue;
        member->setPosition(member->position() - groupPosition);
        member->setParentGroupId(m_groupId);
    }
}

void GroupCommand::redo()
{
    MarkDocument* doc = document();
    if (!doc)
        return;
    MarkDocument::BatchGuard batch(doc);

    if (m_groupId != 0) {
        if (!m_group)
            return;
        placeMembers(m_group->position());
        for (const quint64 id : m_memberIds) {
            if (doc->findById(id))
                doc->notifyObjectChanged(id);
        }
        doc->addObject(std::move(m_group)); // a refused group is destroyed
        return;
    }

    QList<MarkGroup::ChildSnapshot> snapshots;
    for (const quint64 id : m_memberIds) {
        const MarkObject* member = doc->findById(id);
        if (!member)
            continue;
        MarkGroup::ChildSnapshot s;
        s.id = id;
        s.parentGroupId = member->parentGroupId();
        s.px = member->position().x();
        s.py = member->position().y();
        s.rotation = member->rotation();
        s.sx = member->scale().x();
        s.sy = member->scale().y();
        snapshots.append(s);
    }
    if (snapshots.isEmpty())
        return;
    const quint64 groupId = doc->allocateId();
    if (groupId == 0)
        return; // id range used up (logged by the document)
    m_childSnapshots = snapshots;
    m_groupId = groupId;

    const QPointF centre = computeUnionBoundsCenter();
    auto group = std::make_unique<MarkGroup>();
    group->setId(m_groupId);
    group->setLayerId(m_layerId);
    group->setPosition(centre);
    group->setRotation(0.0);
    group->setScale(QPointF(1, 1));
    for (const MarkGroup::ChildSnapshot& s : m_childSnapshots)
        group->addChild(s.id);
    group->setChildSnapshots(m_childSnapshots);

    placeMembers(centre);
    if (doc->addObject(std::move(group)) == 0) {
        // Without its group a member must not stay moved and parented to nothing.
        for (const MarkGroup::ChildSnapshot& s : m_childSnapshots) {
            if (MarkObject* member = doc->findById(s.id)) {
                member->setPosition(QPointF(s.px, s.py));
                member->setParentGroupId(s.parentGroupId);
            }
        }
        m_childSnapshots.clear();
        m_groupId = 0;
        return;
    }
    for (const quint64 id : m_memberIds) {
        if (doc->findById(id))
            doc->notifyObjectChanged(id);
    }
    doc->notifyObjectChanged(m_groupId);
}

// Restores each member's placement from the grouping: every edit made since
// was undone before this step, so these values are the member's own, extra
// transform (a mirror, a shear) untouched. Decomposing the world transform
// instead would fold the extra transform into rotation and scale and then
// apply it a second time.
void GroupCommand::undo()
{
    MarkDocument* doc = document();
    if (!doc || m_groupId == 0 || !dynamic_cast<MarkGroup*>(doc->findById(m_groupId)))
        return;
    MarkDocument::BatchGuard batch(doc);
    for (const MarkGroup::ChildSnapshot& s : m_childSnapshots) {
        MarkObject* member = doc->findById(s.id);
        if (!member)
            continue;
        ObjectState state = member->captureState();
        state.position = QPointF(s.px, s.py);
        state.rotation = s.rotation;
        state.scale = QPointF(s.sx, s.sy);
        member->restoreState(state);
        member->setParentGroupId(0);
        doc->notifyObjectChanged(s.id);
    }
    m_group = doc->removeObject(m_groupId);
}
