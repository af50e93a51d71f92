#include "commands/ungroupcommand.h"

#include "commands/staterestore.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "fill/fillalgorithm.h"
#include "objects/markshape.h"

#include <QDebug>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMinFillSpacing = 1e-6;
const char* const kFillLineName = "组合填充线";

} // namespace

UngroupCommand::UngroupCommand(MarkDocument* document, const QList<quint64>& groupIds, const QString& text)
    : MarkCommand(document, text.isEmpty() ? QStringLiteral("打散 %1 个组合").arg(groupIds.size()) : text)
    , m_groupIds(groupIds)
{
}

UngroupCommand::~UngroupCommand() = default;

// The child keeps its extra transform E, so rotation and scale must describe
// the world transform with E taken out: linear(W)·E⁻¹ (for a reflection E⁻¹
// is E). The position is the world place of the pivot. A singular E cannot
// be taken out; it is then applied as it is.
ObjectState UngroupCommand::topLevelState(const MarkObject& child)
{
    ObjectState state = child.captureState();
    const QTransform world = child.worldTransform();
    const QPointF origin = child.effectiveOrigin();
    QTransform m = QTransform::fromTranslate(origin.x(), origin.y()) * world;
    const QPointF pivot(m.dx(), m.dy());
    const QTransform& extra = child.extraTransform();
    if (!extra.isIdentity()) {
        bool invertible = false;
        const QTransform inverse = extra.inverted(&invertible);
        m = m * (invertible ? inverse : extra);
    }
    state.rotation = std::atan2(m.m12(), m.m11()) * kDegreesPerRadian;
    state.scale = QPointF(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
    state.position = pivot;
    return state;
}

void UngroupCommand::buildBackups()
{
    MarkDocument* doc = document();
    for (const quint64 groupId : m_groupIds) {
        const auto* group = dynamic_cast<const MarkGroup*>(doc->findById(groupId));
        if (!group)
            continue;
        GroupBackup backup;
        backup.groupId = groupId;
        bool bitmapChild = false;
        for (const quint64 childId : group->children()) {
            const MarkObject* child = doc->findById(childId);
            if (!child)
                continue;
            bitmapChild = bitmapChild || child->prefersBitmap();
            ChildBackup c;
            c.id = childId;
            c.before = child->captureState();
            c.after = topLevelState(*child);
            backup.children.append(c);
        }
        // A bitmap-marked child is marked as dots, not hatched: no lines to keep.
        if (!bitmapChild) {
            const QPainterPath outline = group->worldPath();
            for (int g = 0; g < MarkObject::kFillGroupCount; ++g) {
                const FillParams& params = group->fillParams(g);
                if (params.type == 0 || !(params.spacing > kMinFillSpacing))
                    continue;
                const QPainterPath lines = FillAlgorithm::generate(outline, params);
                if (!lines.isEmpty())
                    backup.fillPaths.append({params.fillLayer, lines});
            }
        }
        m_backups.push_back(std::move(backup));
    }
}

void UngroupCommand::redo()
{
    MarkDocument* doc = document();
    if (!doc)
        return;
    MarkDocument::BatchGuard batch(doc);
    if (m_firstRedo) {
        buildBackups();
        m_firstRedo = false;
    }
    for (GroupBackup& backup : m_backups) {
        if (doc->findById(backup.groupId))
            backup.group = doc->removeObject(backup.groupId);
        for (const ChildBackup& c : backup.children) {
            MarkObject* child = doc->findById(c.id);
            if (!child)
                continue;
            StateRestore::restoreKeepingCounter(child, c.after, &c.before);
            child->setParentGroupId(0);
            doc->notifyObjectChanged(c.id);
        }
        backup.fillLineIds.clear();
        for (const FillPathBackup& fill : backup.fillPaths) {
            auto shape = std::make_unique<MarkShape>();
            shape->setPath(fill.path);
            shape->setPosition(fill.path.boundingRect().center());
            shape->setLayerId(quint64(fill.layer));
            shape->setName(QString::fromUtf8(kFillLineName));
            shape->setId(doc->allocateId());
            const quint64 id = doc->addObject(std::move(shape)); // a refused shape is destroyed
            if (id == 0) {
                qWarning() << "[UngroupCommand] redo: 填充线对象添加失败" << "groupId=" << backup.groupId;
                continue;
            }
            backup.fillLineIds.append(id);
        }
    }
}

void UngroupCommand::undo()
{
    MarkDocument* doc = document();
    if (!doc)
        return;
    MarkDocument::BatchGuard batch(doc);
    for (GroupBackup& backup : m_backups) {
        for (const quint64 id : backup.fillLineIds)
            doc->removeObject(id); // the returned shape is deleted here
        backup.fillLineIds.clear();
        if (backup.group && doc->addObject(std::move(backup.group)) == 0)
            qWarning() << "[UngroupCommand] undo: 恢复组失败" << "groupId=" << backup.groupId;
        for (const ChildBackup& c : backup.children) {
            MarkObject* child = doc->findById(c.id);
            if (!child)
                continue;
            StateRestore::restoreKeepingCounter(child, c.before, &c.after);
            child->setParentGroupId(backup.groupId);
            doc->notifyObjectChanged(c.id);
        }
    }
}
