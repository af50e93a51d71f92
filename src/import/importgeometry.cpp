/*
 * Answers two read-only questions about imported geometry: whether it holds anything to import,
 * and whether a child reference points at an existing entry.
 */
#include "import/importgeometry.h"

#include <algorithm>

bool hasImportableContent(const ImportGeometry& g)
{
    // Groups do not count: geometry with nothing but groups gives false.
    return !g.combinedPath.isEmpty() || !g.elements.isEmpty() || !g.texts.isEmpty()
        || !g.controls.isEmpty() || !g.images.isEmpty();
}

bool childRefResolves(const ImportGeometry& g, const ImportGeometry::ChildRef& ref)
{
    using Ref = ImportGeometry::ChildRef;
    switch (ref.kind) {
    case Ref::ElementSrc:
        return std::any_of(g.elements.cbegin(), g.elements.cend(),
                           [&](const ImportGeometry::Element& e) { return e.srcId == ref.ref; });
    case Ref::TextSrc:
        return std::any_of(g.texts.cbegin(), g.texts.cend(),
                           [&](const ImportGeometry::TextElement& t) { return t.srcId == ref.ref; });
    // From here on ref is a zero-based index, not a srcId to search for: with 3 groups, 2 resolves
    // but 3 and -1 do not.
    case Ref::Group:
        return ref.ref >= 0 && ref.ref < g.groups.size();
    case Ref::Image:
        return ref.ref >= 0 && ref.ref < g.images.size();
    case Ref::Control:
        return ref.ref >= 0 && ref.ref < g.controls.size();
    default:
        return false;
    }
}
