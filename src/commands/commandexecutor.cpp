#include "commands/commandexecutor.h"

#include "commands/addobjectcommand.h"
#include "commands/changerecorder.h"
#include "commands/counterpositioncommand.h"
#include "commands/sourcerestartcommand.h"
#include "commands/editguard.h"
#include "commands/removeobjectcommand.h"
#include "commands/setlayerparamscommand.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "document/markparams.h"
#include "numbering/numberinground.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QUndoStack>
#include <cstring>

namespace {

bool validSlot(int slot)
{
    return slot >= 0 && slot < MarkParams::kSlotCount;
}

// Every leaf before every group, inner groups before the groups holding them,
// so that undo (which runs in reverse) brings a group back before its members.
struct RemovalCollector
{
    const MarkDocument* document;
    QSet<quint64> visited;
    QList<quint64> leaves;
    QList<quint64> groups;

    void visit(quint64 id, bool respectLock)
    {
        if (visited.contains(id))
            return;
        visited.insert(id);
        const MarkObject* object = document->findById(id);
        if (!object || (respectLock && object->isLocked()))
            return;
        if (const auto* group = dynamic_cast<const MarkGroup*>(object)) {
            for (const quint64 child : group->children())
                visit(child, false);
            groups.append(id);
            return;
        }
        leaves.append(id);
        for (const quint64 dependent : object->dependentObjectIds()) {
            if (dependent != 0 && dependent != id)
                visit(dependent, false);
        }
    }
};

} // namespace

CommandExecutor::CommandExecutor(MarkDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_undoStack(new QUndoStack(this))
{
    m_undoStack->setUndoLimit(kUndoLimit);
}

CommandExecutor::~CommandExecutor() = default;

void CommandExecutor::setMergeClock(MergeClock clock)
{
    m_mergeClock = std::move(clock);
}

qint64 CommandExecutor::mergeClockNow() const
{
    return m_mergeClock ? m_mergeClock() : QDateTime::currentMSecsSinceEpoch();
}

// ---- history -----------------------------------------------------------------

bool CommandExecutor::canUndo() const
{
    return m_undoStack->canUndo();
}

bool CommandExecutor::canRedo() const
{
    return m_undoStack->canRedo();
}

void CommandExecutor::clearHistory()
{
    m_undoStack->clear();
}

void CommandExecutor::beginMacro(const QString& text)
{
    m_undoStack->beginMacro(text);
}

void CommandExecutor::endMacro()
{
    m_undoStack->endMacro();
}

bool CommandExecutor::undo()
{
    const NumberingRound::EditScope rounds(m_document);
    // An object that comes back is itself, not a copy: it keeps its counter.
    const VtsStore::JoiningAdd joining;
    DocumentEditLock lock(m_document);
    if (!lock) {
        qWarning() << "[CommandExecutor] 文档已锁定，拒绝撤销";
        return false;
    }
    if (!m_undoStack->canUndo())
        return false;
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->undo();
    return true;
}

bool CommandExecutor::redo()
{
    const NumberingRound::EditScope rounds(m_document);
    // An object that comes back is itself, not a copy: it keeps its counter.
    const VtsStore::JoiningAdd joining;
    DocumentEditLock lock(m_document);
    if (!lock) {
        qWarning() << "[CommandExecutor] 文档已锁定，拒绝撤销";
        return false;
    }
    if (!m_undoStack->canRedo())
        return false;
    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->redo();
    return true;
}

namespace {

void collectHeld(const QUndoCommand* command, QList<const MarkObject*>& held)
{
    if (const auto* add = dynamic_cast<const AddObjectCommand*>(command); add && add->heldObject())
        held.append(add->heldObject());
    else if (const auto* remove = dynamic_cast<const RemoveObjectCommand*>(command); remove && remove->heldObject())
        held.append(remove->heldObject());
    for (int i = 0; i < command->childCount(); ++i)
        collectHeld(command->child(i), held);
}

} // namespace

QList<const MarkObject*> CommandExecutor::heldObjects() const
{
    QList<const MarkObject*> held;
    for (int i = 0; i < m_undoStack->count(); ++i)
        collectHeld(m_undoStack->command(i), held);
    return held;
}

bool CommandExecutor::moveCounter(const QString& logicalId, qint64 next)
{
    {
        DocumentEditLock lock(m_document);
        if (!lock || !CounterPositionCommand::movable(logicalId))
            return false;
    }
    // Pushed without the lock: the step shows the counter's texts at once.
    m_undoStack->push(new CounterPositionCommand(m_document, logicalId, next, tr("复位跳号")));
    return true;
}

bool CommandExecutor::restartLineSource(const QString& logicalId)
{
    {
        DocumentEditLock lock(m_document);
        if (!lock || !SourceRestartCommand::rewindable(logicalId))
            return false;
    }
    m_undoStack->push(new SourceRestartCommand(m_document, logicalId, tr("复位跳号")));
    return true;
}

// ---- queries -------------------------------------------------------------------

MarkObject* CommandExecutor::findObj(quint64 id) const
{
    if (!m_document)
        return nullptr;
    MarkObject* object = m_document->findById(id);
    return object && !object->isLocked() ? object : nullptr;
}

QRectF CommandExecutor::objectBounds(quint64 id) const
{
    if (!m_document || id == 0)
        return QRectF();
    const MarkObject* object = m_document->findById(id);
    if (!object || object->parentGroupId() != 0 || object->localPath().isEmpty())
        return QRectF();
    QRectF r = object->worldPath().boundingRect();
    // A straight line still has a box that can be aligned and hit.
    r.setWidth(std::max(r.width(), kMinBoundsExtentMM));
    r.setHeight(std::max(r.height(), kMinBoundsExtentMM));
    return r;
}

QRectF CommandExecutor::selectedBounds() const
{
    QRectF united;
    bool any = false;
    for (const quint64 id : m_selection) {
        const QRectF r = objectBounds(id);
        if (r.isNull())
            continue;
        united = any ? united.united(r) : r;
        any = true;
    }
    return any ? united : QRectF();
}

QRectF CommandExecutor::allTopLevelBounds(bool visibleOnly) const
{
    if (!m_document)
        return QRectF();
    QRectF united;
    bool any = false;
    for (const auto& object : m_document->objects()) {
        if (object->parentGroupId() != 0 || (visibleOnly && !object->isVisible()))
            continue;
        if (object->localPath().isEmpty())
            continue;
        const QRectF r = object->worldPath().boundingRect();
        if (!(r.width() > 0.0 && r.height() > 0.0))
            continue;
        united = any ? united.united(r) : r;
        any = true;
    }
    return any ? united : QRectF();
}

QList<quint64> CommandExecutor::filterValid(const QList<quint64>& ids) const
{
    QList<quint64> valid;
    if (!m_document)
        return valid;
    for (const quint64 id : ids) {
        if (m_document->findById(id))
            valid.append(id);
    }
    return valid;
}

// ---- selection -------------------------------------------------------------------

void CommandExecutor::setSelection(const QList<quint64>& ids)
{
    if (m_selection == ids)
        return;
    m_selection = ids;
    emit selectionChanged(m_selection);
}

void CommandExecutor::setSelectedIds(const QList<quint64>& ids)
{
    if (!m_document)
        return;
    QList<quint64> kept;
    for (const quint64 id : ids) {
        if (id == 0 || kept.contains(id))
            continue;
        const MarkObject* object = m_document->findById(id);
        if (!object || object->parentGroupId() != 0)
            continue;
        kept.append(id);
    }
    setSelection(kept);
}

int CommandExecutor::selectTopLevelObjects(const QList<quint64>& ids)
{
    setSelectedIds(ids);
    return int(m_selection.size());
}

bool CommandExecutor::selectTopLevelObject(quint64 id)
{
    setSelectedIds({id});
    return !m_selection.isEmpty();
}

void CommandExecutor::clearSelection()
{
    setSelection({});
}

int CommandExecutor::addTopLevelObjects(const QList<quint64>& ids)
{
    if (!m_document)
        return 0;
    const int before = int(m_selection.size());
    QList<quint64> grown = m_selection;
    for (const quint64 id : ids) {
        if (id != 0 && !grown.contains(id))
            grown.append(id);
    }
    setSelectedIds(grown);
    return int(m_selection.size()) - before;
}

bool CommandExecutor::addTopLevelObject(quint64 id)
{
    return addTopLevelObjects({id}) > 0;
}

// ---- objects -------------------------------------------------------------------------

quint64 CommandExecutor::addObject(std::unique_ptr<MarkObject> object, const QString& text)
{
    DocumentEditLock lock(m_document);
    if (!lock || !object)
        return 0;
    // A new object marks its bitmap on its own layer; a copy keeps its choice.
    if (object->id() == 0)
        object->setBitmapLayer(object->layerId());
    const quint64 id = m_document->allocateId();
    if (id == 0)
        return 0; // id range used up (logged by the document)
    object->setId(id);
    QString undoText = text;
    if (undoText.isEmpty())
        undoText = tr("添加 %1").arg(object->name().isEmpty() ? tr("对象") : object->name());
    auto* command = new AddObjectCommand(m_document, std::move(object), undoText);
    m_undoStack->push(command);
    return command->objectId();
}

int CommandExecutor::removeObjects(const QList<quint64>& ids)
{
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    if (!lock)
        return 0;
    const QList<quint64> valid = filterValid(ids);
    if (valid.isEmpty())
        return 0;

    RemovalCollector collector{m_document, {}, {}, {}};
    for (const quint64 id : valid)
        collector.visit(id, true);
    const QList<quint64> order = collector.leaves + collector.groups;
    if (order.isEmpty())
        return 0;

    // A custom human-readable text that goes while its barcode stays: the
    // barcode drops the link in the same step.
    const QSet<quint64> removing(order.cbegin(), order.cend());
    QList<MarkBarcode*> orphaned;
    for (const quint64 id : order) {
        const auto* text = dynamic_cast<const MarkText*>(m_document->findById(id));
        if (!text || text->sourceBarcodeId() == 0 || removing.contains(text->sourceBarcodeId()))
            continue;
        auto* barcode = dynamic_cast<MarkBarcode*>(m_document->findById(text->sourceBarcodeId()));
        if (barcode && !orphaned.contains(barcode))
            orphaned.append(barcode);
    }

    MarkDocument::BatchGuard batch(m_document);
    if (order.size() > 1 || !orphaned.isEmpty()) {
        m_undoStack->beginMacro(tr("删除 %n 个对象", nullptr, int(order.size())));
        for (MarkBarcode* barcode : orphaned) {
            ChangeRecorder recorder(m_document, m_undoStack, tr("清除自定义 HRT"));
            recorder.record(barcode->id());
            barcode->setHrtMode(MarkBarcode::HrtMode(barcode->hrtMode() & MarkBarcode::HrtBuiltIn));
            barcode->setCustomHrtTextId(0);
            recorder.commit();
            m_document->notifyObjectChanged(barcode->id());
        }
        for (const quint64 id : order)
            m_undoStack->push(new RemoveObjectCommand(m_document, id, tr("删除")));
        m_undoStack->endMacro();
    } else {
        m_undoStack->push(new RemoveObjectCommand(m_document, order.first(), tr("删除对象")));
    }
    return int(order.size());
}

int CommandExecutor::removeObject(quint64 id)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return 0;
    return removeObjects({id});
}

QList<quint64> CommandExecutor::importObjectsBatch(std::vector<std::unique_ptr<MarkObject>> objects)
{
    return importNumberedBatch({}, std::move(objects), {});
}

QList<quint64> CommandExecutor::importNumberedBatch(const MarkDocument::BatchTicket& ticket,
                                                    std::vector<std::unique_ptr<MarkObject>> objects,
                                                    QHash<quint64, MarkObject*> index)
{
    QList<quint64> added;
    DocumentEditLock lock(m_document);
    if (!lock || objects.empty())
        return added;
    MarkDocument::BatchGuard batch(m_document);
    m_document->beginBatchImport();
    added.reserve(qsizetype(objects.size()));
    const qsizetype count = qsizetype(objects.size());
    if (!index.isEmpty() && m_document->adoptNumberedBatch(ticket, objects, index)) {
        for (qsizetype i = 0; i < count; ++i)
            added.append(ticket.firstId + quint64(i));
    } else {
        const bool numbered = !index.isEmpty();
        m_document->reserveObjects(count);
        for (auto& object : objects) {
            if (!object)
                continue;
            if (numbered)
                object->setId(0); // the ticket's ids may be taken by now
            const quint64 id = m_document->addObject(std::move(object)); // a duplicate id is destroyed
            if (id != 0)
                added.append(id);
        }
    }
    m_document->endBatchImport();
    setSelectedIds({});
    return added;
}

// ---- layers, locks, task counter ----------------------------------------------------------

bool CommandExecutor::setLayerParams(int slot, const MarkParams& params)
{
    DocumentEditLock lock(m_document);
    if (!lock || !validSlot(slot))
        return false;
    if (std::memcmp(&m_document->params(slot), &params, sizeof(MarkParams)) == 0)
        return false;
    m_document->setParams(slot, params);
    return true;
}

bool CommandExecutor::setLayerParamsUndoable(int slot, const MarkParams& params, const QString& text)
{
    DocumentEditLock lock(m_document);
    if (!lock || !validSlot(slot))
        return false;
    const MarkParams& before = m_document->params(slot);
    if (std::memcmp(&before, &params, sizeof(MarkParams)) == 0)
        return false;
    // Pushing runs redo(), which stores the block.
    m_undoStack->push(new SetLayerParamsCommand(m_document, slot, before, params, text));
    return true;
}

bool CommandExecutor::setLayerColor(int slot, const QColor& color)
{
    DocumentEditLock lock(m_document);
    if (!lock || !validSlot(slot))
        return false;
    const QRgb argb = color.rgba();
    if (m_document->params(slot).color == argb)
        return false;
    auto block = std::make_unique<MarkParams>(); // 64 KiB: not on the stack
    std::memcpy(static_cast<void*>(block.get()), &m_document->params(slot), sizeof(MarkParams));
    block->color = argb;
    m_document->setParams(slot, *block);
    return true;
}

bool CommandExecutor::setObjectLocked(quint64 id, bool locked)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    MarkObject* object = m_document->findById(id);
    if (!object || object->isLocked() == locked)
        return false;
    object->setLocked(locked); // reports the change itself
    return true;
}

bool CommandExecutor::incrementTaskCount()
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    const quint64 count = m_document->m_taskCount.fetch_add(1) + 1;
    emit m_document->taskCountChanged(count);
    return true;
}

bool CommandExecutor::raiseTaskCount(quint64 floor)
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return false;
    quint64 count = m_document->m_taskCount.load();
    if (count >= floor)
        return true;
    m_document->m_taskCount.store(floor);
    emit m_document->taskCountChanged(floor);
    return true;
}

int CommandExecutor::rebuildEllipses()
{
    DocumentEditLock lock(m_document);
    if (!lock)
        return 0;
    // From the radii, not the outline's bounds: a coarse polygon's bounds are
    // smaller than the ellipse, so every rebuild would shrink it.
    QList<MarkShape*> ellipses;
    for (const auto& object : m_document->objects()) {
        auto* shape = dynamic_cast<MarkShape*>(object.get());
        if (shape && shape->kind() == MarkShape::Ellipse && shape->ellipseRx() > 0.0 && shape->ellipseRy() > 0.0)
            ellipses.append(shape);
    }
    if (ellipses.isEmpty())
        return 0;
    MarkDocument::BatchGuard batch(m_document);
    for (MarkShape* shape : ellipses) {
        shape->rebuildPathFromSemantics();
        shape->markDirty();
        shape->markFillDirty();
        shape->onGeometryChanged();
        m_document->notifyObjectChanged(shape->id());
    }
    return int(ellipses.size());
}
