/*
 * Rebuilds the source model's group tree in the document once the imported objects exist. One run,
 * under an edit lock, pushes a command per group from the deepest outwards, hands the fills of
 * groups that got no object to their members, and renumbers the mark order after the source tree.
 * The three steps share the list of created group ids: the first step fills it and the other two
 * read it, so they can't be swapped. Model references become document ids in one place, where 0
 * stands for "nothing was made".
 */
#include "import/geometryimporter.h"

#include "commands/commandexecutor.h"
#include "commands/editguard.h"
#include "commands/groupcommand.h"
#include "document/markdocument.h"
#include "document/markobject.h"

#include <QDebug>
#include <QSet>
#include <QUndoStack>

#include <algorithm>

namespace {

using GroupElement = ImportGeometry::GroupElement;
using ChildRef = ImportGeometry::ChildRef;

// Parent links followed at most when ranking groups by depth.
constexpr int kMaxDepthLinks = 64;

// A type alone is not enough: a fill whose spacing is zero, negative or NaN counts as no fill.
bool isActive(const FillParams& f)
{
    return f.type != FillParams::None && f.spacing > 1e-6;
}

bool anyActive(const QList<FillParams>& fills)
{
    return std::any_of(fills.cbegin(), fills.cend(), isActive);
}

// One active slot is enough to keep a group's fill away from the object in propagateFills.
bool hasOwnFill(const MarkObject& object)
{
    for (int i = 0; i < MarkObject::kFillGroupCount; ++i) {
        if (isActive(object.fillParams(i)))
            return true;
    }
    return false;
}

// The source groups of one import, rebuilt in the document. Every walk over
// groups keeps a visited set: a model whose groups name each other (the
// reader builds trees, a damaged or hand-made model need not) must not send
// a walk round in circles.
class SourceGroups
{
public:
    // The geometry, options and created ids are held by reference, so the instance must not
    // outlive the caller's arguments. m_groupIds starts with one 0 per source group.
    SourceGroups(MarkDocument* document, const ImportGeometry& geometry, const ImportOptions& options,
                 const GeometryImporterDetail::CreatedObjects& created)
        : m_document(document)
        , m_geometry(geometry)
        , m_options(options)
        , m_created(created)
        , m_groups(geometry.groups)
        , m_groupIds(geometry.groups.size(), 0)
    {
        // The outline groups of texts and barcodes are never rebuilt.
        for (GroupElement& g : m_groups) {
            // Only the lists in the copy are emptied. The entries stay, because parent links,
            // childGroups and ChildRef all address groups by index. propagateFills reads the
            // untouched originals, so members of an outline group can still receive its fill.
            if (g.isTextOutline) {
                g.childSrcIds.clear();
                g.childGroups.clear();
                g.children.clear();
            }
        }
    }

    void run()
    {
        // Without the lock nothing is changed at all: no groups, no fills, no new order.
        DocumentEditLock lock(m_document);
        if (!lock)
            return;
        // Declared after the lock, so it is destroyed first and the batch ends while the lock is
        // still held.
        MarkDocument::BatchGuard batch(m_document);
        rebuildGroups();
        propagateFills();
        // A model without a root list gives no order to follow, so the objects keep the mark order
        // they have.
        if (!m_geometry.rootChildren.isEmpty())
            renumberMarkOrder();
    }

private:
    bool validGroup(int index) const { return index >= 0 && index < m_groups.size(); }

    // Turns a model reference into a document id. Indices out of range and unknown ids give 0, and
    // a group gives 0 until rebuildGroups has pushed its command, which is why inner groups have
    // to be made before outer ones.
    quint64 resolve(const ChildRef& ref) const
    {
        switch (ref.kind) {
        case ChildRef::ElementSrc:
        case ChildRef::TextSrc:
            return m_created.bySrcId.value(ref.ref, 0);
        case ChildRef::Group:
            return validGroup(ref.ref) ? m_groupIds.at(ref.ref) : 0;
        case ChildRef::Image:
            return ref.ref >= 0 && ref.ref < m_created.imageIds.size() ? m_created.imageIds.at(ref.ref) : 0;
        case ChildRef::Control:
            return ref.ref >= 0 && ref.ref < m_created.controlIds.size() ? m_created.controlIds.at(ref.ref) : 0;
        default:
            return 0;
        }
    }

    // Counts parent links up to a root. With group 2 inside 1 inside 0, group 2 has depth 2. If 0
    // and 1 name each other as parent, the walk from 0 counts 1, meets 0 again and stops at depth
    // 1.
    int depthOf(int index) const
    {
        QSet<int> seen{index};
        int depth = 0;
        int parent = m_groups.at(index).parent;
        while (validGroup(parent) && !seen.contains(parent) && depth < kMaxDepthLinks) {
            seen.insert(parent);
            ++depth;
            parent = m_groups.at(parent).parent;
        }
        return depth;
    }

    void logFills() const
    {
        int withFills = 0;
        for (int i = 0; i < m_groups.size(); ++i) {
            const GroupElement& g = m_groups.at(i);
            if (!anyActive(g.fills))
                continue;
            ++withFills;
            qWarning("[EZD] groupsEff[%d] fills=1 children=%d subgroups=%d name=%s", i, int(g.childSrcIds.size()),
                     int(g.childGroups.size()), g.name.toLocal8Bit().constData());
        }
        qWarning("[EZD] groupsEff total=%d withFills=%d", int(m_groups.size()), withFills);
    }

    // Finds the ids a group's command will take. The ordered children list wins when it has
    // entries; the separate element and subgroup lists are read only without it. The result may be
    // empty, also when all the members already belong to other groups.
    QList<quint64> membersOf(int index) const
    {
        const GroupElement& g = m_groups.at(index);
        const quint64 own = m_groupIds.at(index);
        QList<quint64> members;
        if (!g.children.isEmpty()) {
            for (const ChildRef& child : g.children) {
                if (child.kind == ChildRef::Group && child.ref == index)
                    continue;
                const quint64 id = resolve(child);
                if (id != 0 && id != own && !members.contains(id))
                    members.append(id);
            }
        } else {
            for (const int srcId : g.childSrcIds) {
                const auto it = m_created.bySrcId.constFind(srcId);
                if (it != m_created.bySrcId.cend())
                    members.append(it.value());
            }
            for (const int sub : g.childGroups) {
                // A subgroup that got no object has no id to put into this group, so it is left
                // out.
                if (sub == index || !validGroup(sub) || m_groupIds.at(sub) == 0)
                    continue;
                if (!members.contains(m_groupIds.at(sub)))
                    members.append(m_groupIds.at(sub));
            }
        }
        // A group takes top-level objects only: an object that a model lists
        // in two groups stays in the one made first.
        members.erase(std::remove_if(members.begin(), members.end(),
                                     [this](quint64 id) {
                                         // This also drops ids whose object is not in the
                                         // document.
                                         const MarkObject* object = m_document->findById(id);
                                         return !object || object->parentGroupId() != 0;
                                     }),
                      members.end());
        return members;
    }

    void rebuildGroups()
    {
        if (qEnvironmentVariableIsSet("EZD_DEBUG"))
            logFills();
        const bool anyMembers = std::any_of(m_groups.cbegin(), m_groups.cend(), [](const GroupElement& g) {
            return !g.childSrcIds.isEmpty() || !g.childGroups.isEmpty() || !g.children.isEmpty();
        });
        // A model with nothing but text outline groups ends here too, as the constructor emptied
        // them. The later steps still run, with all group ids at 0.
        if (!anyMembers || qEnvironmentVariableIsSet("EZD_NO_GROUP"))
            return;

        QList<int> order;
        QList<int> depth;
        for (int i = 0; i < m_groups.size(); ++i) {
            order.append(i);
            depth.append(depthOf(i));
        }
        // Inner groups first, so that the group around them can take them.
        std::sort(order.begin(), order.end(), [&depth](int a, int b) {
            // Depths 0, 1, 2 give the order 2, 1, 0. At equal depth the higher index goes first,
            // so the order is fully determined, and an object listed in two such groups lands in
            // the one with the higher index.
            return depth.at(a) != depth.at(b) ? depth.at(a) > depth.at(b) : a > b;
        });

        QUndoStack* stack = m_document->executor()->undoStack();
        for (const int index : std::as_const(order)) {
            const QList<quint64> members = membersOf(index);
            // The id stays 0, which is how propagateFills recognises a group that could not carry
            // its own fill.
            if (members.isEmpty())
                continue;
            const GroupElement& g = m_groups.at(index);
            auto* command = new GroupCommand(m_document, members, m_options.defaultLayerId, g.name);
            // The push runs the command at once and hands its ownership to the stack, so the group
            // is looked up only afterwards.
            stack->push(command);
            m_groupIds[index] = command->groupId();
            if (MarkObject* group = m_document->findById(command->groupId())) {
                if (!g.name.isEmpty())
                    group->setName(g.name);
                GeometryImporterDetail::applyFillRule(*group, g.fills);
            }
        }
    }

    // Adds the group's own elements first, then those of its subgroups at any depth. The visited
    // set is shared by the whole recursion, so no group is entered twice and a circle of groups
    // ends.
    void gatherSrcIds(int index, QList<int>& out, QSet<int>& visited) const
    {
        if (index < 0 || index >= m_geometry.groups.size() || visited.contains(index))
            return;
        visited.insert(index);
        const GroupElement& g = m_geometry.groups.at(index);
        out += g.childSrcIds;
        for (const int sub : g.childGroups) {
            if (sub != index)
                gatherSrcIds(sub, out, visited);
        }
    }

    // Groups that became objects carry their fill themselves and are passed over. The others are
    // taken by ascending index, and an object that already has an active fill when its turn comes
    // keeps it.
    void propagateFills()
    {
        for (int i = 0; i < m_geometry.groups.size(); ++i) {
            const GroupElement& g = m_geometry.groups.at(i);
            if (!anyActive(g.fills) || (i < m_groupIds.size() && m_groupIds.at(i) != 0))
                continue;
            QList<int> srcIds;
            QSet<int> visited;
            gatherSrcIds(i, srcIds, visited);
            for (const int srcId : std::as_const(srcIds)) {
                const quint64 id = m_created.bySrcId.value(srcId, 0);
                MarkObject* object = id != 0 ? m_document->findById(id) : nullptr;
                if (!object || hasOwnFill(*object))
                    continue;
                GeometryImporterDetail::applyFillRule(*object, g.fills);
                m_document->notifyObjectChanged(id);
            }
        }
    }

    // ---- mark order ----------------------------------------------------------------

    void list(quint64 id)
    {
        // The gate for every entry of the order: it refuses 0, repeats and ids without an object,
        // so a position in m_order can serve directly as the mark order.
        if (id == 0 || m_listed.contains(id) || !m_document->findById(id))
            return;
        m_listed.insert(id);
        m_order.append(id);
    }

    void visitChild(const ChildRef& ref, bool topLevel)
    {
        const quint64 id = resolve(ref);
        const MarkObject* object = id != 0 ? m_document->findById(id) : nullptr;
        // A root entry that was taken into a group is not listed here; it gets its place when that
        // group is visited.
        if (object && (!topLevel || object->parentGroupId() == 0))
            list(id);
        // Also done when the group made no object, so its children still take their place in the
        // sequence.
        if (ref.kind == ChildRef::Group)
            visitGroup(ref.ref);
    }

    // A group is listed by its caller before its members are visited, so it gets a lower number
    // than they do.
    void visitGroup(int index)
    {
        if (!validGroup(index) || m_visitedGroups.contains(index))
            return;
        m_visitedGroups.insert(index);
        const GroupElement& g = m_groups.at(index);
        if (!g.children.isEmpty()) {
            for (const ChildRef& child : g.children)
                visitChild(child, false);
            return;
        }
        for (const int srcId : g.childSrcIds)
            list(m_created.bySrcId.value(srcId, 0));
        for (const int sub : g.childGroups) {
            if (!validGroup(sub) || m_groupIds.at(sub) == 0)
                continue;
            list(m_groupIds.at(sub));
            visitGroup(sub);
        }
    }

    // Imported objects come first in source order, then the remaining top-level objects in their
    // previous order. With A and B in the root list and an older object X at 0, the result is A 0,
    // B 1, X 2.
    void renumberMarkOrder()
    {
        for (const ChildRef& ref : m_geometry.rootChildren)
            visitChild(ref, true);

        QList<const MarkObject*> rest;
        for (const auto& object : m_document->objects()) {
            if (object && object->parentGroupId() == 0 && !m_listed.contains(object->id()))
                rest.append(object.get());
        }
        std::sort(rest.begin(), rest.end(), [](const MarkObject* a, const MarkObject* b) {
            // Equal mark orders are settled by id, so the sequence does not depend on how the sort
            // treats ties.
            return a->markOrder() != b->markOrder() ? a->markOrder() < b->markOrder() : a->id() < b->id();
        });
        for (const MarkObject* object : std::as_const(rest))
            list(object->id());

        for (int i = 0; i < m_order.size(); ++i) {
            MarkObject* object = m_document->findById(m_order.at(i));
            // Objects already at their number are neither written nor notified.
            if (object && object->markOrder() != i) {
                object->setMarkOrder(i);
                m_document->notifyObjectChanged(object->id());
            }
        }
    }

    MarkDocument* m_document;
    const ImportGeometry& m_geometry;
    const ImportOptions& m_options;
    const GeometryImporterDetail::CreatedObjects& m_created;
    QList<GroupElement> m_groups; // the copy, text outlines emptied
    QList<quint64> m_groupIds;    // the group made for each source group, 0 when none
    QList<quint64> m_order;
    QSet<quint64> m_listed;
    // Kept apart from m_listed because a group without an object has no id to list, yet must be
    // walked only once.
    QSet<int> m_visitedGroups;
};

} // namespace

namespace GeometryImporterDetail {

void rebuildSourceGroups(MarkDocument* document, const ImportGeometry& geometry, const ImportOptions& options,
                         const CreatedObjects& created)
{
    SourceGroups(document, geometry, options, created).run();
}

} // namespace GeometryImporterDetail
