#pragma once

#include "commands/markcommand.h"
#include "document/markgroup.h"

#include <QList>
#include <QPointF>
#include <memory>

class MarkObject;

// Makes two or more top-level objects the children of a new group placed on
// the centre of their outlines; every member keeps its place on the mark
// area. The group keeps its id across undo and redo and is owned by the
// command while undone.
class GroupCommand : public MarkCommand
{
public:
    // An empty text becomes "组合 %1 个对象" with the number of ids.
    GroupCommand(MarkDocument* document, const QList<quint64>& ids, quint64 layerId, const QString& text);
    ~GroupCommand() override;

    void undo() override;
    void redo() override;

    // 0 until the first redo made the group.
    quint64 groupId() const { return m_groupId; }
    const QList<MarkGroup::ChildSnapshot>& childSnapshots() const { return m_childSnapshots; }
    // Centre of the united world outlines of the members that exist; (0, 0)
    // when none has an outline of positive size.
    QPointF computeUnionBoundsCenter() const;

private:
    void placeMembers(const QPointF& groupPosition);

    QList<quint64> m_memberIds;
    quint64 m_layerId;
    quint64 m_groupId = 0;
    QList<MarkGroup::ChildSnapshot> m_childSnapshots;
    std::unique_ptr<MarkObject> m_group;
};
