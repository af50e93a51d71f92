#pragma once

#include "commands/markcommand.h"
#include "document/objectstate.h"

#include <QList>
#include <QPainterPath>
#include <memory>
#include <vector>

class MarkObject;

// Dissolves groups: their children go to top level where they appear, and a
// group's active hatch stays as separate fill-line shapes ("组合填充线").
// The first redo records what it needs; later redos replay it and make new
// fill-line shapes. Holds the dissolved groups while done.
class UngroupCommand : public MarkCommand
{
public:
    struct ChildBackup
    {
        quint64 id = 0;
        ObjectState before; // inside the group
        ObjectState after;  // at top level
    };

    struct FillPathBackup
    {
        int layer = 0;
        QPainterPath path; // document coordinates
    };

    struct GroupBackup
    {
        quint64 groupId = 0;
        std::unique_ptr<MarkObject> group; // held while done
        QList<ChildBackup> children;
        QList<FillPathBackup> fillPaths;
        QList<quint64> fillLineIds; // made by the latest redo; owned by the document
    };

    // An empty text becomes "打散 %1 个组合" with the number of group ids.
    UngroupCommand(MarkDocument* document, const QList<quint64>& groupIds, const QString& text);
    ~UngroupCommand() override;

    void undo() override;
    void redo() override;

    const std::vector<GroupBackup>& backups() const { return m_backups; }

    // The top-level state that shows a child as it appears inside its groups.
    static ObjectState topLevelState(const MarkObject& child);

private:
    void buildBackups();

    QList<quint64> m_groupIds;
    std::vector<GroupBackup> m_backups;
    bool m_firstRedo = true;
};
