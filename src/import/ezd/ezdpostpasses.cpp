#include "import/ezd/ezdpostpasses.h"

#include "import/ezd/ezdfills.h"

#include <QDebug>
#include <QHash>
#include <QMap>
#include <QSet>

namespace Ezd {

namespace {

using Geometry = ImportGeometry;
using ChildRef = ImportGeometry::ChildRef;
using Element = ImportGeometry::Element;

// A sweep visits groups in ascending order, so a child with a higher index than its parent is
// marked and passes the mark on within the same sweep. Only a step down to a lower index has to
// wait for the next one.
constexpr int kMaxTextOutlineSweeps = 6;

bool validIndex(qsizetype i, qsizetype size)
{
    return i >= 0 && i < size;
}

// Half-open interval of element indices. While exists is false both ends are 0, so a loop over the
// range does nothing even where the flag is not tested.
struct Range
{
    int first = 0;
    int end = 0; // exclusive
    bool exists = false;
};

Range outlineRange(int first, int count, qsizetype elements)
{
    Range r;
    if (first < 0 || count <= 0)
        return r;
    r.exists = true;
    r.first = first;
    // The sum is formed in 64 bits so that a large count cannot overflow int, then cut to the
    // list. With first 8, count 5 and 10 elements the range is 8 to 10, which covers elements 8
    // and 9. A first index behind the list gives an end below it, and the loops run zero times.
    r.end = int(qMin<qint64>(qint64(first) + count, elements));
    return r;
}

QRectF sceneRect(const Element& e)
{
    return e.localBounds.translated(e.center);
}

// The flag records that some rectangle has come in. The result alone could not say so, because a
// rectangle of zero width and height is null to Qt, just like the default one.
QRectF unite(const QRectF& a, const QRectF& b, bool* have)
{
    if (!*have) {
        *have = true;
        return b;
    }
    return a | b;
}

// A closed outline of the given elements; the caller sets the identity.
struct MergedOutline
{
    QPainterPath path;
    QRectF rect;
    bool haveRect = false;
};

void addToOutline(MergedOutline& m, const Element& e)
{
    m.path.addPath(e.localPath.translated(e.center));
    m.rect = unite(m.rect, sceneRect(e), &m.haveRect);
}

// Takes the middle of the united bounds as center and shifts the path back by it, so that path
// plus center gives the scene position again. Bounds from (10,20) with size 4 x 2 give center
// (12,21) and a local path from -2 to 2 in x and -1 to 1 in y.
Element outlineElement(const MergedOutline& m)
{
    Element e;
    e.type = Element::Polyline;
    e.closed = true;
    e.center = m.rect.center();
    e.localPath = m.path.translated(-e.center);
    e.localBounds = e.localPath.boundingRect();
    return e;
}

// Returns a pointer into the element list, or null when no element of the range has an active
// fill. It is valid only until that list changes, which is why the callers copy the fills at once.
const QList<FillParams>* firstActiveFills(const Geometry& g, const Range& r)
{
    for (int i = r.first; i < r.end; ++i) {
        if (hasActiveFill(g.elements.at(i).fills))
            return &g.elements.at(i).fills;
    }
    return nullptr;
}

// Gives texts and nested texts the active fills of the groups that name them as owner. It has to
// precede fallbackOutlines and nestedTextCarriers, which copy the fills of a text into the
// elements they build. The groups keep their fills.
void ownerFillsToTexts(Geometry& g)
{
    for (const auto& group : std::as_const(g.groups)) {
        if (!hasActiveFill(group.fills))
            continue;
        if (validIndex(group.textOwner, g.texts.size()))
            mergeImportFills(g.texts[group.textOwner].fills, group.fills);
    }
    for (const auto& group : std::as_const(g.groups)) {
        if (!hasActiveFill(group.fills))
            continue;
        if (validIndex(group.nestedTextOwner, g.nestedTexts.size()))
            mergeImportFills(g.nestedTexts[group.nestedTextOwner].fills, group.fills);
    }
}

// Unites the outline elements of each text into one closed element stored on the text itself. That
// copy outlives removeTextOutlineContours, so this must run while the contours are still in the
// list.
void fallbackOutlines(Geometry& g)
{
    for (auto& t : g.texts) {
        const Range r = outlineRange(t.outlineFirst, t.outlineCount, g.elements.size());
        if (!r.exists)
            continue;
        MergedOutline m;
        QList<int> ids;
        for (int i = r.first; i < r.end; ++i) {
            addToOutline(m, g.elements.at(i));
            if (g.elements.at(i).srcId != 0)
                ids.append(g.elements.at(i).srcId);
        }
        if (m.path.elementCount() == 0)
            continue;
        // Fills the text already has take precedence. Only without an active one does it adopt the
        // fills of the first outline element that has some, and the fallback element built below
        // then receives the same list.
        if (!hasActiveFill(t.fills)) {
            if (const QList<FillParams>* f = firstActiveFills(g, r))
                t.fills = *f;
        }
        Element e = outlineElement(m);
        e.srcId = t.srcId;
        e.ezdType = t.ezdType;
        e.ezdPen = t.ezdPen;
        e.layerIndex = t.layerIndex;
        e.layerName = t.layerName;
        e.fills = t.fills;
        e.name = t.name.isEmpty() ? t.text.left(8) : t.name;
        t.fallbackOutline = e;
        t.fallbackSrcIds = ids;
        t.hasFallbackOutline = true;
    }
}

// Collects ids rather than indices, since removal compares srcIds. An element with srcId 0 counts
// as having no id, never enters the set and so is never removed.
QSet<int> textOutlineContours(const Geometry& g)
{
    QSet<int> ids;
    for (const auto& group : g.groups) {
        if (!group.isTextOutline || group.firstElem < 0)
            continue;
        const qint64 end = qMin<qint64>(qint64(group.firstElem) + group.elemCount, g.elements.size());
        for (qint64 i = group.firstElem; i < end; ++i) {
            if (g.elements.at(i).srcId != 0)
                ids.insert(g.elements.at(i).srcId);
        }
    }
    return ids;
}

// For each text with nested texts this measures the part of the outline that belongs to the text
// alone, then adds one element per nested text that unites its contours and carries its fills.
// wrapBarcodeNestedTextGroups later finds these elements through nestedFillSrcIds.
void nestedTextCarriers(Builder& b)
{
    Geometry& g = b.geometry;
    // Ascending parent index, so carrier ids and order are the same on every run.
    QMap<int, QList<int>> byParent;
    for (int i = 0; i < g.nestedTexts.size(); ++i) {
        const auto& n = g.nestedTexts.at(i);
        if (n.parentText >= 0 && outlineRange(n.outlineFirst, n.outlineCount, g.elements.size()).exists)
            byParent[n.parentText].append(i);
    }
    for (auto it = byParent.cbegin(); it != byParent.cend(); ++it) {
        const int p = it.key();
        if (!validIndex(p, g.texts.size()))
            continue;
        // The outline range of the parent may include the contours of its nested texts. They are
        // set apart here so that symbolBounds covers only what remains. If nothing remains, the
        // text gets no symbol bounds.
        QSet<int> nestedElems;
        for (int n : it.value()) {
            const Range r = outlineRange(g.nestedTexts.at(n).outlineFirst, g.nestedTexts.at(n).outlineCount,
                                         g.elements.size());
            for (int i = r.first; i < r.end; ++i)
                nestedElems.insert(i);
        }
        auto& text = g.texts[p];
        const Range own = outlineRange(text.outlineFirst, text.outlineCount, g.elements.size());
        QRectF body;
        bool have = false;
        for (int i = own.first; own.exists && i < own.end; ++i) {
            if (!nestedElems.contains(i))
                body = unite(body, sceneRect(g.elements.at(i)), &have);
        }
        if (have) {
            text.symbolBounds = body;
            text.hasSymbolBounds = true;
        }
        if (qEnvironmentVariableIsSet("EZD_DEBUG"))
            qWarning("[EZD] nested text parent=%d body=(%.6f,%.6f %.6fx%.6f) nestedCount=%d", p, body.x(), body.y(),
                     body.width(), body.height(), int(it.value().size()));
        for (int n : it.value()) {
            auto& nested = g.nestedTexts[n];
            const Range r = outlineRange(nested.outlineFirst, nested.outlineCount, g.elements.size());
            MergedOutline m;
            for (int i = r.first; i < r.end; ++i)
                addToOutline(m, g.elements.at(i));
            if (m.path.elementCount() == 0)
                continue;
            Element e = outlineElement(m);
            e.ezdType = nested.ezdType;
            e.ezdPen = nested.ezdPen;
            e.layerIndex = nested.layerIndex;
            e.layerName = nested.layerName;
            e.fills = nested.fills;
            e.name = nested.name.isEmpty() ? QStringLiteral("TEXT") : nested.name;
            // The id comes from the counter of the builder and is stored on both the nested text
            // and its parent. The element goes to the end of the list, which leaves every
            // outlineFirst and firstElem as it was.
            e.srcId = b.nextSrcId++;
            nested.fillElementSrcId = e.srcId;
            g.texts[p].nestedFillSrcIds.append(e.srcId);
            g.elements.append(e);
        }
    }
}

// Has to run before contours are removed, because afterwards a text that lost an outline element
// has no range left to measure.
void outlineBounds(Geometry& g)
{
    for (auto& t : g.texts) {
        const Range r = outlineRange(t.outlineFirst, t.outlineCount, g.elements.size());
        if (!r.exists)
            continue;
        QRectF u;
        bool have = false;
        for (int i = r.first; i < r.end; ++i)
            u = unite(u, sceneRect(g.elements.at(i)), &have);
        t.outlineBounds = u;
        t.hasOutlineBounds = true;
    }
}

// Deletes the elements whose srcId is in contours, then repairs what pointed at them: outline
// ranges of texts are remapped or cleared, and child ids of groups are redirected to the text that
// owns the contour.
void removeTextOutlineContours(Geometry& g, const QSet<int>& contours, const QHash<int, int>& owners)
{
    const qsizetype oldCount = g.elements.size();
    // Maps old to new positions, with -1 for a removed element. Removing 1 and 2 out of five gives
    // 0, -1, -1, 1, 2, so an outline with first 3 and count 2 becomes first 1 and count 2. Order
    // is kept, hence a range without losses stays contiguous.
    QList<int> newIndex(oldCount, -1);
    QList<Element> kept;
    kept.reserve(oldCount);
    for (qsizetype i = 0; i < oldCount; ++i) {
        if (contours.contains(g.elements.at(i).srcId))
            continue;
        newIndex[i] = int(kept.size());
        kept.append(g.elements.at(i));
    }
    g.elements = kept;
    for (auto& t : g.texts) {
        if (t.outlineFirst < 0 || t.outlineCount <= 0)
            continue;
        // A range that runs past the old list counts as gone. This also keeps the loop below from
        // reading newIndex out of bounds. One missing element is enough to drop the whole range.
        bool gone = qint64(t.outlineFirst) + t.outlineCount > oldCount;
        for (qint64 i = t.outlineFirst; !gone && i < qint64(t.outlineFirst) + t.outlineCount; ++i)
            gone = newIndex.at(i) < 0;
        if (gone) {
            t.outlineFirst = -1;
            t.outlineCount = 0;
        } else {
            t.outlineFirst = newIndex.at(t.outlineFirst);
        }
    }
    if (owners.isEmpty())
        return;
    for (auto& group : g.groups) {
        QList<int> ids;
        QSet<int> kept;
        for (int id : std::as_const(group.childSrcIds)) {
            // Several contours of one text collapse into a single entry: with contours 7 and 8
            // owned by text 3, the ids 7, 8, 9 become 3, 9. A contour without an owner is dropped,
            // and so are ids that are not positive.
            if (contours.contains(id)) {
                const auto it = owners.constFind(id);
                if (it == owners.constEnd())
                    continue;
                id = it.value();
            }
            if (id > 0 && !kept.contains(id)) {
                kept.insert(id);
                ids.append(id);
            }
        }
        group.childSrcIds = ids;
    }
}

// Comes after the removal, so it reads only outlines that are still in the element list.
void promoteTextFills(Geometry& g)
{
    for (auto& t : g.texts) {
        if (hasActiveFill(t.fills))
            continue;
        const Range r = outlineRange(t.outlineFirst, t.outlineCount, g.elements.size());
        if (!r.exists)
            continue;
        if (const QList<FillParams>* f = firstActiveFills(g, r))
            t.fills = *f;
    }
}

// The targets of a group, each reference once.
QList<ChildRef> targetsOf(const Geometry& g, int index, const QHash<int, int>& elemById,
                          const QHash<int, int>& textById)
{
    const auto& group = g.groups.at(index);
    QList<ChildRef> out;
    const auto add = [&out](ChildRef ref) {
        for (const ChildRef& r : std::as_const(out)) {
            if (r.kind == ref.kind && r.ref == ref.ref)
                return;
        }
        out.append(ref);
    };
    // Explicit children take precedence. Without them the targets are rebuilt from childSrcIds and
    // then childGroups, where ids found in neither table and invalid group indices do not count.
    // An id present in both tables is taken as an element.
    if (!group.children.isEmpty()) {
        for (const ChildRef& r : group.children)
            add(r);
        return out;
    }
    for (int id : group.childSrcIds) {
        if (elemById.contains(id))
            add({ChildRef::ElementSrc, id});
        else if (textById.contains(id))
            add({ChildRef::TextSrc, id});
    }
    for (int u : group.childGroups) {
        if (validIndex(u, g.groups.size()))
            add({ChildRef::Group, u});
    }
    return out;
}

bool sameRef(const ChildRef& a, const ChildRef& b)
{
    return a.kind == b.kind && a.ref == b.ref;
}

// Replaces the first (Group, i) in refs by t, or removes it when t is there
// already. False when there is no such entry.
bool replaceGroupRef(QList<ChildRef>& refs, int i, const ChildRef& t)
{
    // The new target takes the place of the old entry, so the order of siblings is kept. For i = 4
    // and element 7 as target, the list group 4, element 9 becomes element 7, element 9, while
    // group 4, element 7 shrinks to element 7.
    const ChildRef self{ChildRef::Group, i};
    int at = -1;
    bool present = false;
    for (int k = 0; k < refs.size(); ++k) {
        if (at < 0 && sameRef(refs.at(k), self))
            at = k;
        present = present || sameRef(refs.at(k), t);
    }
    if (at < 0)
        return false;
    if (present)
        refs.removeAt(at);
    else
        refs[at] = t;
    return true;
}

// One occurrence of i in childGroups swapped for a group target (or dropped).
bool replaceInChildGroups(QList<int>& groups, int i, const ChildRef& t)
{
    // The list holds group indices only, so an element or text target just removes the entry. For
    // i = 5 and group 8 as target, 2, 5, 3 becomes 2, 8, 3.
    const int at = int(groups.indexOf(i));
    if (at < 0)
        return false;
    groups.removeAt(at);
    if (t.kind == ChildRef::Group && !groups.contains(t.ref))
        groups.insert(at, t.ref);
    return true;
}

// srcId to the index of the first item that carries it.
template <typename List>
QHash<int, int> firstIndexById(const List& list)
{
    // Walking backwards lets an earlier item overwrite a later one with the same srcId, so the
    // first one wins.
    QHash<int, int> byId;
    for (int k = int(list.size()) - 1; k >= 0; --k)
        byId.insert(list.at(k).srcId, k);
    return byId;
}

// Folds group i into its only target: the target receives the fills, takes the place of the group
// under its parent or at the root, and the group is left empty. A group with no target or with
// several is left alone.
bool foldOne(Geometry& g, int i, const QHash<int, int>& elemById, const QHash<int, int>& textById)
{
    const QList<ChildRef> targets = targetsOf(g, i, elemById, textById);
    if (targets.size() != 1)
        return false;
    const ChildRef t = targets.first();
    const QList<FillParams> fills = g.groups.at(i).fills;
    switch (t.kind) {
    case ChildRef::ElementSrc:
        if (!elemById.contains(t.ref))
            return false;
        mergeImportFills(g.elements[elemById.value(t.ref)].fills, fills);
        break;
    case ChildRef::TextSrc:
        if (!textById.contains(t.ref))
            return false;
        mergeImportFills(g.texts[textById.value(t.ref)].fills, fills);
        break;
    case ChildRef::Group: {
        // A group cannot fold into itself or into a text outline. The test after this one also
        // turns down a target group that has neither targets nor an active fill.
        if (t.ref == i || !validIndex(t.ref, g.groups.size()) || g.groups.at(t.ref).isTextOutline)
            return false;
        if (targetsOf(g, t.ref, elemById, textById).isEmpty() && !hasActiveFill(g.groups.at(t.ref).fills))
            return false;
        if (qEnvironmentVariableIsSet("EZD_FILL_AUDIT") && hasActiveFill(g.groups.at(t.ref).fills)
            && hasActiveFill(fills))
            qWarning("[EZD] hatch shell g%d merges fills into group g%d", i, t.ref);
        mergeImportFills(g.groups[t.ref].fills, fills);
        break;
    }
    // Nothing is merged into an image or control, so a shell with an active fill stays as it is.
    // Folding it would lose the fill.
    case ChildRef::Image:
    case ChildRef::Control:
        if (hasActiveFill(fills))
            return false;
        break;
    default:
        return false;
    }

    const int p = g.groups.at(i).parent;
    const bool byId = t.kind == ChildRef::ElementSrc || t.kind == ChildRef::TextSrc;
    if (!validIndex(p, g.groups.size())) {
        if (!replaceGroupRef(g.rootChildren, i, t))
            return false;
        if (t.kind == ChildRef::Group)
            g.groups[t.ref].parent = -1;
    } else {
        auto& parent = g.groups[p];
        // A parent with explicit children keeps its references in three lists at once, and all of
        // them have to follow. In the other branch childGroups is the only list that can name the
        // shell, and the second call there takes out one repeated entry.
        if (!parent.children.isEmpty()) {
            if (!replaceGroupRef(parent.children, i, t))
                return false;
            if (byId && !parent.childSrcIds.contains(t.ref))
                parent.childSrcIds.append(t.ref);
            replaceInChildGroups(parent.childGroups, i, t);
        } else {
            if (!replaceInChildGroups(parent.childGroups, i, t))
                return false;
            if (byId && !parent.childSrcIds.contains(t.ref))
                parent.childSrcIds.append(t.ref);
            replaceInChildGroups(parent.childGroups, i, t);
        }
        if (t.kind == ChildRef::Group)
            g.groups[t.ref].parent = p;
    }
    // Texts contained in the shell move up to its parent, so that containerGroup does not name an
    // emptied group.
    for (auto& text : g.texts) {
        if (text.containerGroup == i)
            text.containerGroup = p;
    }
    // The shell is emptied, not erased, because erasing it would shift the index of every later
    // group and break the references to them. With no targets left it cannot fold a second time.
    auto& shell = g.groups[i];
    shell.children.clear();
    shell.childGroups.clear();
    shell.childSrcIds.clear();
    shell.fills.clear();
    shell.parent = -1;
    shell.firstElem = -1;
    shell.elemCount = 0;
    shell.firstText = -1;
    shell.textCount = 0;
    shell.declaredChildCount = 0;
    return true;
}

// Records the first place that names each text, separately for root entries, explicit children and
// childSrcIds. The contains tests keep later mentions from overwriting it.
void indexTextReferences(const Geometry& g, QHash<int, int>& rootPosition, QHash<int, QPair<int, int>>& childPosition,
                         QHash<int, int>& listingGroup)
{
    for (int k = 0; k < g.rootChildren.size(); ++k) {
        const ChildRef& r = g.rootChildren.at(k);
        if (r.kind == ChildRef::TextSrc && !rootPosition.contains(r.ref))
            rootPosition.insert(r.ref, k);
    }
    for (int gi = 0; gi < g.groups.size(); ++gi) {
        const auto& group = g.groups.at(gi);
        for (int k = 0; k < group.children.size(); ++k) {
            const ChildRef& r = group.children.at(k);
            if (r.kind == ChildRef::TextSrc && !childPosition.contains(r.ref))
                childPosition.insert(r.ref, qMakePair(gi, k));
        }
        for (int id : group.childSrcIds) {
            if (!listingGroup.contains(id))
                listingGroup.insert(id, gi);
        }
    }
}

} // namespace

// textOutlineContours, foldOne and the folding scan read the flag this spreads, so it influences
// them only when it runs before them.
void spreadTextOutline(ImportGeometry& g)
{
    for (int sweep = 0; sweep < kMaxTextOutlineSweeps; ++sweep) {
        bool changed = false;
        for (int i = 0; i < g.groups.size(); ++i) {
            if (!g.groups.at(i).isTextOutline)
                continue;
            // A copy, because the non-const access in the loop may detach the group list and would
            // leave a reference into the old data.
            const QList<int> children = g.groups.at(i).childGroups;
            for (int c : children) {
                if (validIndex(c, g.groups.size()) && !g.groups.at(c).isTextOutline) {
                    g.groups[c].isTextOutline = true;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
}

void foldSingleTargetHatchShells(ImportGeometry& g)
{
    // Folding moves references and fills only: the id tables hold throughout.
    const QHash<int, int> elemById = firstIndexById(g.elements);
    const QHash<int, int> textById = firstIndexById(g.texts);
    // Groups owned by a text stay out, since their fills have already been handed to that text by
    // ownerFillsToTexts.
    const auto candidate = [&g](int i) {
        const auto& group = g.groups.at(i);
        return group.isHatchGroup && !group.isTextOutline && group.textOwner < 0;
    };
    // Each scan would start again at group 0. A group is referenced by its
    // parent only, so a fold at i can make no earlier group foldable but
    // i's parent: that one is tried first, then the scan goes on behind i.
    // Same folds in the same order, without a quadratic number of visits.
    int folds = 0;
    int next = 0;
    int pending = -1;
    // The group count does not change here, so the limit is fixed and ends the loop even if parent
    // links form a cycle. For 10 groups it is 36 folds.
    while (!g.groups.isEmpty() && folds < 2 * g.groups.size() + 16) {
        int folded = -1;
        int parent = -1;
        if (pending >= 0) {
            // Read before the fold, which resets the parent of the shell to -1.
            parent = g.groups.at(pending).parent;
            if (candidate(pending) && foldOne(g, pending, elemById, textById))
                folded = pending;
            pending = -1;
        }
        for (; folded < 0 && next < g.groups.size(); ++next) {
            parent = g.groups.at(next).parent;
            if (candidate(next) && foldOne(g, next, elemById, textById))
                folded = next;
        }
        if (folded < 0)
            break;
        ++folds;
        // A fold can leave the parent with fewer targets. If group 2 holds group 5 and element 7,
        // it cannot fold. Once group 5 folds into element 7, the duplicate entry goes, one target
        // is left and group 2 becomes foldable.
        if (validIndex(parent, g.groups.size()) && parent < folded)
            pending = parent;
    }
}

// Puts each text that has nested fill elements into a new group together with them, at the place
// where the text was referenced. It runs after the folding, since folds move the references that
// are indexed here.
void wrapBarcodeNestedTextGroups(ImportGeometry& g)
{
    // Where each text is referenced first. Wrapping replaces entries in
    // place and appends groups that name only their own text, so the
    // positions hold for every later text.
    QHash<int, int> rootPosition;
    QHash<int, QPair<int, int>> childPosition;
    QHash<int, int> listingGroup;
    bool indexed = false;
    QSet<int> existing;
    for (const Element& e : std::as_const(g.elements))
        existing.insert(e.srcId);
    for (int ti = 0; ti < g.texts.size(); ++ti) {
        const auto& text = g.texts.at(ti);
        if (text.nestedFillSrcIds.isEmpty())
            continue;
        QList<int> ids;
        // Ids whose element is not in the list are left out, and a text with none left gets no
        // wrapper.
        for (int id : text.nestedFillSrcIds) {
            if (existing.contains(id))
                ids.append(id);
        }
        if (ids.isEmpty())
            continue;
        const int srcId = text.srcId;
        const ChildRef self{ChildRef::TextSrc, srcId};
        if (!indexed) {
            indexTextReferences(g, rootPosition, childPosition, listingGroup);
            indexed = true;
        }
        // A root entry is preferred, then an explicit child entry, then a group that lists the
        // text only in childSrcIds. A text found in none of them has no place to put the wrapper
        // and is skipped.
        const int rootAt = rootPosition.value(srcId, -1);
        int owner = -1;
        int childAt = -1;
        if (rootAt < 0 && childPosition.contains(srcId)) {
            owner = childPosition.value(srcId).first;
            childAt = childPosition.value(srcId).second;
        } else if (rootAt < 0) {
            owner = listingGroup.value(srcId, -1);
        }
        if (rootAt < 0 && owner < 0) {
            qWarning("[EZD] wrapBarcodeNestedTextGroups: TextSrc %d not referenced, skipping", srcId);
            continue;
        }
        ImportGeometry::GroupElement w;
        w.name = text.name;
        w.ezdPen = text.ezdPen;
        w.ezdType = text.ezdType;
        w.parent = owner;
        w.children.append(self);
        w.childSrcIds.append(srcId);
        for (int id : std::as_const(ids)) {
            w.children.append({ChildRef::ElementSrc, id});
            w.childSrcIds.append(id);
        }
        // Taken before the append, so it is the index the wrapper will have. The reference to the
        // owner below is fetched after the append, which may move the list in memory.
        const int wi = int(g.groups.size());
        g.groups.append(w);
        if (rootAt >= 0) {
            g.rootChildren[rootAt] = {ChildRef::Group, wi};
        } else {
            auto& p = g.groups[owner];
            if (childAt >= 0) {
                p.children[childAt] = {ChildRef::Group, wi};
                // The wrapper lists these ids from now on, so the owner must not name them as
                // well.
                for (int id : std::as_const(ids))
                    p.childSrcIds.removeAll(id);
            }
            p.childSrcIds.removeAll(srcId);
            if (!p.childGroups.contains(wi))
                p.childGroups.append(wi);
        }
        g.texts[ti].containerGroup = wi;
    }
}

void runPostPasses(Builder& b)
{
    Geometry& g = b.geometry;
    ownerFillsToTexts(g);
    fallbackOutlines(g);
    // Collected before nestedTextCarriers appends its elements. A group range that reaches past
    // the end is therefore cut at the parsed elements and cannot take in a carrier.
    const QSet<int> contours = textOutlineContours(g);
    nestedTextCarriers(b);
    outlineBounds(g);
    // Maps each outline element to its text while the ranges still fit the list, as removal needs
    // it to redirect child ids. Where two texts share an element, the later text wins.
    QHash<int, int> owners;
    for (const auto& t : std::as_const(g.texts)) {
        const Range r = outlineRange(t.outlineFirst, t.outlineCount, g.elements.size());
        for (int i = r.first; r.exists && i < r.end; ++i) {
            if (g.elements.at(i).srcId != 0)
                owners.insert(g.elements.at(i).srcId, t.srcId);
        }
    }
    if (!contours.isEmpty())
        removeTextOutlineContours(g, contours, owners);
    promoteTextFills(g);
    // The variable counts as set even with an empty value. Clearing comes before the folding, so
    // shells around images and controls can then fold too, having no active fill left.
    if (qEnvironmentVariableIsSet("EZD_NO_FILL")) {
        for (auto& e : g.elements)
            e.fills.clear();
        for (auto& t : g.texts)
            t.fills.clear();
        for (auto& group : g.groups)
            group.fills.clear();
    }
    foldSingleTargetHatchShells(g);
    wrapBarcodeNestedTextGroups(g);
}

} // namespace Ezd
