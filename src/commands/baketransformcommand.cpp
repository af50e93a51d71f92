#include "commands/baketransformcommand.h"

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <utility>

BakeTransformCommand::BakeTransformCommand(MarkDocument* document, PlacementMap before, PlacementMap after,
                                           const QString& text, quint64 mergeKey)
    : MarkCommand(document, text)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_mergeKey(mergeKey)
{
}

BakeTransformCommand::~BakeTransformCommand() = default;

void BakeTransformCommand::undo()
{
    apply(m_before);
}

void BakeTransformCommand::redo()
{
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    apply(m_after);
}

bool BakeTransformCommand::Placement::operator==(const Placement& other) const
{
    return CompareRules::pointEqual(position, other.position) && CompareRules::shiftedEqual(rotation, other.rotation)
        && CompareRules::pointEqual(scale, other.scale);
}

void BakeTransformCommand::apply(const PlacementMap& placements) const
{
    MarkDocument* doc = document();
    if (!doc)
        return;
    for (auto it = placements.cbegin(); it != placements.cend(); ++it) {
        MarkObject* object = doc->findById(it.key());
        if (!object)
            continue;
        const Placement& p = it.value();
        object->setPosition(p.position);
        object->setRotation(p.rotation);
        // As the bake sets it: the aspect lock would average an exact scale.
        const bool keepAspect = object->keepAspect();
        object->setKeepAspect(false);
        object->setScale(p.scale);
        object->setKeepAspect(keepAspect);
        object->markDirty();
        doc->notifyObjectChanged(it.key());
    }
}

bool BakeTransformCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const BakeTransformCommand*>(other);
    if (!next || m_mergeKey == 0 || next->m_mergeKey != m_mergeKey)
        return false;
    for (auto it = next->m_before.cbegin(); it != next->m_before.cend(); ++it) {
        if (!m_before.contains(it.key()))
            m_before.insert(it.key(), it.value());
    }
    for (auto it = next->m_after.cbegin(); it != next->m_after.cend(); ++it)
        m_after.insert(it.key(), it.value());
    bool unchanged = true;
    for (auto it = m_after.cbegin(); it != m_after.cend() && unchanged; ++it)
        unchanged = m_before.value(it.key()) == it.value();
    setObsolete(unchanged);
    return true;
}
