// Weld of CommandExecutor: mark outlines joined into one free-path shape.

#include "commands/addobjectcommand.h"
#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/removeobjectcommand.h"
#include "commands/weldalgorithm.h"
#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"
#include "numbering/numberinground.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QDebug>
#include <QSet>
#include <QUndoStack>
#include <cmath>

namespace {

// Both sides of the result's box must be below this for the weld to be refused as a point.
constexpr double kMinResultExtent = 1e-6; // mm

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// Gives the index of the first bad element, so that the warning can name it, or -1 when all
// coordinates are finite.
int firstNonFiniteElement(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return i;
    }
    return -1;
}

} // namespace

// Filters the ids, gathers the world outlines of the accepted objects as segments, welds them into
// one path and replaces the inputs with a new shape inside one undo macro. Returns the new shape's
// id, or 0 when the weld is given up. All checks on the inputs and the result come before the
// macro is opened, so a refusal there leaves the inputs and the undo stack alone.
quint64 CommandExecutor::weldObjects(const QList<quint64>& ids)
{
    const NumberingRound::EditScope rounds(m_document);
    DocumentEditLock lock(m_document);
    // Only an early exit on the raw count. The ids 5, 5 pass here but leave a single accepted
    // object, which the second count below turns away.
    if (!lock || ids.size() < 2)
        return 0;

    // Only what is marked as vectors is welded: the glyphs of I/O and delay
    // steps and the frames of bitmaps are drawn, not marked.
    QList<const MarkObject*> accepted;
    QSet<quint64> seen;
    for (const quint64 id : ids) {
        if (id == 0 || seen.contains(id))
            continue;
        seen.insert(id);
        const MarkObject* object = m_document->findById(id);
        // An unsuitable object is skipped without ending the weld: unknown ids, members of a
        // group, groups themselves, locked objects, those preferring a bitmap and those with
        // nothing to mark.
        if (!object || object->parentGroupId() != 0 || dynamic_cast<const MarkGroup*>(object)
            || object->isLocked() || object->prefersBitmap() || object->worldMarkPath().isEmpty())
            continue;
        if (!CompareRules::isFinite(object->position())) {
            qWarning().nospace() << "[weld] 输入对象 position 含 NaN/Inf，跳过。" << "id=" << id
                                 << " pos=" << object->position();
            continue;
        }
        const QRectF bounds = object->localBounds();
        if (!finiteRect(bounds)) {
            qWarning().nospace() << "[weld] 输入对象 bbox 含 NaN/Inf，跳过。" << "id=" << id << " bbox=" << bounds;
            continue;
        }
        accepted.append(object);
    }
    if (accepted.size() < 2) {
        qWarning() << "[weld] 有效输入不足 2 个，放弃焊接";
        return 0;
    }

    // The first accepted object in the caller's order lends its layer, fill and outline settings
    // to the result, so the order of the ids matters.
    const MarkObject* model = accepted.first();
    const double tolerance = AppSettings::instance()->weldToleranceMM();
    if (!std::isfinite(tolerance) || !(tolerance > 0.0)) {
        qWarning() << "[weld] 焊接容差无效：" << tolerance;
        return 0;
    }

    QList<QLineF> segments;
    segments.reserve(WeldAlgorithm::kReservedSegments);
    // All outlines go into one list in world coordinates, so that edges of objects with different
    // positions, rotations and scales can be joined directly.
    for (const MarkObject* object : accepted) {
        if (!WeldAlgorithm::collectSegments(object->worldMarkPath(), tolerance, &segments)) {
            qWarning().noquote().nospace() << "[weld] 图形过于复杂，线段数 >" << WeldAlgorithm::kMaxSegments
                                           << "，放弃焊接。请减少选中对象或提高焊接容差。";
            return 0;
        }
    }
    if (segments.isEmpty()) {
        qWarning() << "[weld] 无可焊接线段";
        return 0;
    }

    const QPainterPath result = WeldAlgorithm::weld(std::move(segments), tolerance);
    if (result.isEmpty()) {
        qWarning() << "[weld] 缝合结果为空，放弃";
        return 0;
    }
    // A result on one straight line has a box of zero height or width and is
    // still a result; only a point is empty.
    const QRectF box = result.boundingRect();
    if (!finiteRect(box)) {
        qWarning().nospace() << "[weld] 焊接结果 bbox 无效：" << box << " elems=" << result.elementCount();
        return 0;
    }
    if (box.width() < kMinResultExtent && box.height() < kMinResultExtent) {
        qWarning().nospace() << "[weld] 焊接结果退化为点：" << box;
        return 0;
    }
    // Finite box sides alone do not prove that each element is finite, so the elements are looked
    // at one by one.
    const int bad = firstNonFiniteElement(result);
    if (bad >= 0) {
        const QPainterPath::Element e = result.elementAt(bad);
        qWarning().nospace() << "[weld] 焊接结果含 NaN/Inf 点，index=" << bad << " (" << e.x << "," << e.y << ")";
        return 0;
    }

    // The id must be free, because the check after the add looks it up to learn whether the new
    // shape arrived. An id already in use would make a failed add look successful.
    const quint64 newId = m_document->allocateId();
    if (newId == 0 || m_document->findById(newId)) {
        qWarning() << "[weld] allocateId 返回已占用 id:" << newId;
        return 0;
    }
    auto shape = std::make_unique<MarkShape>();
    shape->setId(newId);
    shape->setPath(result);
    // Rotation and scale are left unset, as the outlines were taken in world coordinates and
    // already carry those of the inputs.
    shape->setPosition(box.center());
    shape->setLayerId(model->layerId());
    for (int g = 0; g < MarkObject::kFillGroupCount; ++g)
        shape->setFillParams(g, model->fillParams(g));
    // Keeps only whether the model's outline is marked at all: a count of 3 becomes 1, and 0 stays
    // 0.
    shape->setOutlineRepeatCount(model->outlineRepeatCount() > 0 ? 1 : 0);
    shape->setFillFirst(model->fillFirst());
    shape->markFillDirty();

    // The ids are copied while the object pointers are still known to be good. The removals below
    // work from ids alone, so they never touch a pointer to an object that has already left the
    // document.
    QList<quint64> inputs;
    for (const MarkObject* object : accepted)
        inputs.append(object->id());

    MarkDocument::BatchGuard batch(m_document);
    m_undoStack->beginMacro(tr("焊接 %n 个对象", nullptr, int(accepted.size())));
    m_undoStack->push(new AddObjectCommand(m_document, std::move(shape), tr("焊接图形")));
    // Looked up before any input is removed, so that a failed add does not cost the user the
    // originals. The macro has to be closed on this path too, or later commands would land inside
    // it.
    if (!m_document->findById(newId)) {
        qWarning() << "[weld] AddObjectCommand 未生效，撤销本次焊接";
        m_undoStack->endMacro();
        return 0;
    }
    for (const quint64 id : inputs) {
        // Looked up again for each id, so no remove command is pushed for an object that is
        // already gone.
        if (id != newId && m_document->findById(id))
            m_undoStack->push(new RemoveObjectCommand(m_document, id, tr("删除")));
    }
    m_undoStack->endMacro();
    return newId;
}
