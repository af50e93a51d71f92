// Property setters of CommandExecutor: one recorded undo step per change.

#include "commands/changerecorder.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "document/comparerules.h"
#include "document/fillparams.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "document/markparams.h"
#include "numbering/numberinground.h"

#include <QSet>

namespace {

// Layer slots index the document's 256 parameter blocks; a wider value (a
// negative one passed through the unsigned id, say) names no block.
bool validLayer(quint64 layer)
{
    return layer < quint64(MarkParams::kSlotCount);
}

// Depth first, each object before its children; a missing or locked child is
// skipped with everything below it.
void collectSubtree(const MarkDocument* document, MarkObject* object, QList<MarkObject*>& out,
                    QSet<const MarkObject*>& seen)
{
    if (seen.contains(object))
        return; // a damaged file can make a group its own descendant
    // Not taken out again after the visit, so an object listed in two groups is collected once as
    // well.
    seen.insert(object);
    out.append(object);
    const auto* group = dynamic_cast<const MarkGroup*>(object);
    if (!group)
        return;
    for (const quint64 childId : group->children()) {
        MarkObject* child = document->findById(childId);
        if (child && !child->isLocked())
            collectSubtree(document, child, out, seen);
    }
}

} // namespace

// The shared path of the setters: record notes the state, change alters the object, and commit
// tells whether an undo step was pushed. record has to run before change, or the old state would
// be lost. The lock, the lookup and the test for a real change are left to the caller. change has
// finished when this returns, so callers may capture their locals by reference.
bool CommandExecutor::recordEdit(quint64 id, const QString& text, const std::function<void()>& change)
{
    ChangeRecorder recorder(m_document, m_undoStack, text);
    recorder.record(id);
    change();
    return recorder.commit();
}

// Same sequence as recordEdit, but keepApart tells the recorder not to let this step join its
// neighbours. It is meant for edits that one undo must take back alone, such as numbering
// settings.
bool CommandExecutor::recordOwnStep(quint64 id, const QString& text, const std::function<void()>& change)
{
    ChangeRecorder recorder(m_document, m_undoStack, text);
    recorder.keepApart();
    recorder.record(id);
    change();
    return recorder.commit();
}

// Lets a caller run its own change on an object as a recorded step. An empty change is refused up
// front, since calling an empty std::function throws. When nothing was pushed the result is false
// and no notification goes out.
bool CommandExecutor::editObject(quint64 id, const QString& undoText,
                                 const std::function<void(MarkObject*)>& change)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || !change || !recordEdit(id, undoText, [&] { change(object); }))
        return false;
    m_document->notifyObjectChanged(id);
    return true;
}

bool CommandExecutor::setPosition(quint64 id, const QPointF& position)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || CompareRules::pointEqual(object->position(), position))
        return false;
    return recordEdit(id, tr("移动"), [&] { object->setPosition(position); });
}

bool CommandExecutor::setVisible(quint64 id, bool visible)
{
    // Declared before the lock and therefore destroyed after it: the numbering scope outlasts the
    // edit lock.
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || object->isVisible() == visible)
        return false;
    // Only the object's own flag: a group's members keep theirs.
    return recordEdit(id, tr("显示/隐藏"), [&] { object->setVisible(visible); });
}

bool CommandExecutor::setKeepAspect(quint64 id, bool keepAspect)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    // Compared before anything is recorded, so setting the present value returns false and leaves
    // the undo stack alone.
    if (!object || object->keepAspect() == keepAspect)
        return false;
    return recordEdit(id, tr("锁定宽高比例"), [&] { object->setKeepAspect(keepAspect); });
}

// Puts an object, and for a group its whole subtree, on one layer in a single undo step. Locked
// children and everything below them keep their layer, because collectSubtree leaves them out.
bool CommandExecutor::setLayerId(quint64 id, quint64 layer)
{
    if (!validLayer(layer))
        return false;
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object)
        return false;
    QList<MarkObject*> subtree;
    QSet<const MarkObject*> seen;
    collectSubtree(m_document, object, subtree, seen);
    bool anyDiffers = false;
    // One differing object is enough. A group on layer 3 with members on 3 and 5 still accepts
    // layer 3, and then only the member on 5 is recorded and changed.
    for (const MarkObject* o : subtree)
        anyDiffers = anyDiffers || o->layerId() != layer;
    if (!anyDiffers)
        return false;

    // Members report their parents once, at the end of the batch. Opened only
    // now: a refused or empty edit leaves no signal behind.
    MarkDocument::BatchGuard batch(m_document);
    ChangeRecorder recorder(m_document, m_undoStack, tr("改变层归属"));
    for (MarkObject* o : subtree) {
        if (o->layerId() == layer)
            continue;
        // Recorded one by one, each just before its own change; the single commit after the loop
        // makes one step of them.
        recorder.record(o->id());
        o->setLayerId(layer);
    }
    const bool pushed = recorder.commit();
    m_document->notifyObjectChanged(id);
    return pushed;
}

// Replaces the parameters of one fill slot. The index must lie in 0 to kFillGroupCount - 1 and the
// fill layer in 0 to kSlotCount - 1; parameters equal to the present ones are refused too, so true
// means that a step was pushed and the hatch rebuilt.
bool CommandExecutor::setFillParams(int index, quint64 id, const FillParams& params)
{
    if (index < 0 || index >= MarkObject::kFillGroupCount)
        return false; // the object has no such group
    if (params.fillLayer < 0 || params.fillLayer >= MarkParams::kSlotCount)
        return false;
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || object->fillParams(index) == params)
        return false;
    // Slots count from 0 but the undo text from 1: index 1 reads "修改填充 2", while index 0 carries
    // no number.
    const QString text = index == 0 ? tr("修改填充") : tr("修改填充 %1").arg(index + 1);
    if (!recordEdit(id, text, [&] { object->setFillParams(index, params); }))
        return false;
    // The hatch is regenerated now, so that views redraw with it.
    object->markFillDirty();
    // Called for the rebuild, its result is not used. The dirty mark has to come first, or the old
    // hatch could be handed back.
    object->localFillLines();
    m_document->notifyObjectChanged(id);
    return true;
}

// Without an index the first slot is meant.
bool CommandExecutor::setFillParams(quint64 id, const FillParams& params)
{
    return setFillParams(0, id, params);
}

bool CommandExecutor::setFillFirst(quint64 id, bool fillFirst)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || object->fillFirst() == fillFirst)
        return false;
    return recordEdit(id, tr("先加工填充"), [&] { object->setFillFirst(fillFirst); });
}

bool CommandExecutor::setOutlineRepeatCount(quint64 id, int count)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    // Negative counts become 0 before the compare: -3 on an object that already has 0 is no change
    // and returns false.
    const int clamped = std::max(count, 0);
    if (!object || object->outlineRepeatCount() == clamped)
        return false;
    return recordEdit(id, tr("修改轮廓次数"), [&] { object->setOutlineRepeatCount(clamped); });
}

// The outline has no switch of its own here: a repeat count of 0 is off and 1 is on. Switching on
// therefore writes 1 whatever other count was set before.
bool CommandExecutor::setDrawOutline(quint64 id, bool on)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    const int count = on ? 1 : 0;
    if (!object || object->outlineRepeatCount() == count)
        return false;
    return recordEdit(id, tr("修改轮廓次数"), [&] { object->setOutlineRepeatCount(count); });
}

bool CommandExecutor::setBitmapLayer(quint64 id, quint64 layer)
{
    // No editable flag, no lock, locked objects too: serial numbering sets
    // it while a job runs.
    if (!m_document || !validLayer(layer))
        return false;
    MarkObject* object = m_document->findById(id);
    if (!object || object->bitmapLayer() == layer)
        return false;
    // Recorded as an undo step like a user's edit, whereas setTextForNumbering writes without one.
    if (!recordEdit(id, tr("设置位图打标层"), [&] { object->setBitmapLayer(layer); }))
        return false;
    m_document->notifyObjectChanged(id);
    return true;
}

bool CommandExecutor::setBitmapInvert(quint64 id, bool invert)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || object->bitmapInvert() == invert)
        return false;
    return recordEdit(id, invert ? tr("位图反色") : tr("取消位图反色"),
                      [&] { object->setBitmapInvert(invert); });
}

bool CommandExecutor::setName(quint64 id, const QString& name)
{
    DocumentEditLock lock(m_document);
    MarkObject* object = lock ? findObj(id) : nullptr;
    if (!object || object->name() == name)
        return false;
    return recordEdit(id, tr("修改识别名"), [&] { object->setName(name); });
}
