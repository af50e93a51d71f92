// Geometry cache (closed and inset outlines) and the fill paths derived from
// it. Closing and insetting run polygon offsetting, so they are versioned and
// rebuilt only by rebuildGeometryCache; the hatches are generated lazily.

#include "document/comparerules.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "document/pathutils.h"
#include "fill/fillalgorithm.h"

#include <cmath>

namespace {

// Below this mean scale the conversion from world to local distances is skipped, since dividing by
// a nearly zero scale would give huge or infinite values.
constexpr double kMinMeanScale = 1e-6;
// An inset at or below this counts as none, and the closed outline itself bounds the hatch.
constexpr double kMinInset = 1e-9;

// Gives getters that return a reference something lasting to refer to when they have no result; a
// temporary would dangle.
const QPainterPath& emptyPath()
{
    static const QPainterPath kEmpty;
    return kEmpty;
}

const QList<QLineF>& emptyLines()
{
    static const QList<QLineF> kEmpty;
    return kEmpty;
}

bool validGroup(int g)
{
    return g >= 0 && g < MarkObject::kFillGroupCount;
}

} // namespace

// ---- derived quantities ---------------------------------------------------------

double MarkObject::meanScale() const
{
    // Signs are dropped, so a mirrored object with scale (-2, 4) has mean scale 3.
    return (std::abs(m_scale.x()) + std::abs(m_scale.y())) * 0.5;
}

// Converts the inset from world units to those of the local outline: 0.6 at scale (2, 4) becomes
// 0.6 / 3 = 0.2. With uneven scales the mean is a compromise, so the inset seen in the world
// differs between the axes.
double MarkObject::localInset(int g) const
{
    const double s = meanScale();
    return s > kMinMeanScale ? m_fills[g].inset / s : m_fills[g].inset;
}

double MarkObject::localSpacing(int g) const
{
    const double s = meanScale();
    return s > kMinMeanScale ? m_fills[g].spacing / s : m_fills[g].spacing;
}

bool MarkObject::needsInsetOutline(int g) const
{
    return m_fills[g].isActive() && m_fills[g].inset > kMinInset;
}

// ---- the cache itself ---------------------------------------------------------

void MarkObject::FillCache::markWorldFillsDirty()
{
    // Touches only the mapped copies and keeps the local hatches, so a change of placement alone
    // can be answered by mapping them again.
    worldFillPathDirty = true;
    for (bool& dirty : groupWorldFillPathDirty)
        dirty = true;
}

// Forgets the hatches and line lists but leaves closedPath and the inset outlines, which are
// tracked by version instead. rebuildGeometryCache relies on this, as it gets here right after
// storing new outlines.
void MarkObject::FillCache::markFillsDirty()
{
    fillPathDirty = true;
    fillLinesDirty = true;
    roughLinesDirty = true;
    markWorldFillsDirty();
    fillPath = QPainterPath();
    worldFillPath = QPainterPath();
    fillLines.clear();
    roughLines.clear();
    roughSpacing = -1.0;
    for (int g = 0; g < kFillGroupCount; ++g) {
        groupFillPathDirty[g] = true;
        groupFillLinesDirty[g] = true;
        groupRoughLinesDirty[g] = true;
        groupFillPaths[g] = QPainterPath();
        groupWorldFillPaths[g] = QPainterPath();
        groupFillLines[g].clear();
        groupRoughLines[g].clear();
    }
}

// Creates the cache on first need, even from const getters. Several callers test m_fillCache first
// so that an object without fills does not get one just by being asked.
MarkObject::FillCache& MarkObject::fillCache() const
{
    if (!m_fillCache)
        m_fillCache = std::make_unique<FillCache>();
    return *m_fillCache;
}

bool MarkObject::anyFillActive() const
{
    for (const FillParams& fill : m_fills) {
        if (fill.isActive())
            return true;
    }
    return false;
}

// Null means not computed yet, which differs from a pointer to an empty path, the finished answer
// for a group with nothing to hatch. The flag alone decides, not the geometry version, so an older
// hatch is still returned after a geometry change until something marks it dirty.
const QPainterPath* MarkObject::currentGroupFillPath(int g) const
{
    if (!validGroup(g) || !m_fillCache || m_fillCache->groupFillPathDirty[g])
        return nullptr;
    return &m_fillCache->groupFillPaths[g];
}

// Returns the cached copy and not the argument: localFillPath passes a local variable, and a
// reference to that would dangle.
const QPainterPath& MarkObject::storeGroupFillPath(int g, const QPainterPath& hatch) const
{
    if (!validGroup(g))
        return emptyPath();
    FillCache& c = fillCache();
    c.groupFillPaths[g] = hatch;
    c.groupFillPathDirty[g] = false;
    return c.groupFillPaths[g];
}

// ---- geometry cache ------------------------------------------------------------

bool MarkObject::isGeometryCacheValid() const
{
    // Versions start at 1, so no cache is a stale one.
    if (!m_fillCache || m_fillCache->closedPathVersion != m_geometryVersion)
        return false;
    const FillCache& c = *m_fillCache;
    for (int g = 0; g < kFillGroupCount; ++g) {
        if (!needsInsetOutline(g))
            continue;
        // The distance is checked besides the version because it depends on the scale: going from
        // scale 1 to 2 turns a local inset of 0.4 into 0.2 although the outline itself is the
        // same.
        if (c.insetVersions[g] != m_geometryVersion
            || !CompareRules::shiftedEqual(c.insetDistances[g], localInset(g)))
            return false;
    }
    return true;
}

// Works in order of dependency: the closed outline first, then the insets cut from it, then the
// hatches that rest on both. An outline whose version, and for an inset also distance, still
// matches is not computed again.
void MarkObject::rebuildGeometryCache()
{
    FillCache& c = fillCache();
    bool changed = false;
    if (c.closedPathVersion != m_geometryVersion) {
        c.closedPath = FillAlgorithm::closeOpenSubpaths(localPath());
        c.closedPathVersion = m_geometryVersion;
        changed = true;
    }
    for (int g = 0; g < kFillGroupCount; ++g) {
        if (!needsInsetOutline(g)) {
            c.insetPaths[g] = QPainterPath();
            continue;
        }
        const double d = localInset(g);
        if (c.insetVersions[g] == m_geometryVersion && CompareRules::shiftedEqual(c.insetDistances[g], d))
            continue;
        c.insetPaths[g] = FillAlgorithm::insetOutline(c.closedPath, d);
        c.insetDistances[g] = d;
        c.insetVersions[g] = m_geometryVersion;
        changed = true;
    }
    // Hatches are dropped only when an outline was recomputed, so a call that finds everything
    // current does not throw them away.
    if (changed)
        markFillDirty();
}

// Only makes the outlines stale. Unlike onGeometryChanged it asks for no rebuild, so the caller
// has to see to one.
void MarkObject::invalidateGeometryCache() const
{
    ++m_geometryVersion;
}

// Leaves the old hatches in place; the rebuild drops them once it has new outlines. Without a
// document nothing is scheduled, and the outlines stay stale until rebuildGeometryCache is called
// directly.
void MarkObject::onGeometryChanged() const
{
    if (m_type == MarkObjectType::Group)
        return;
    ++m_geometryVersion;
    if (m_document)
        m_document->scheduleGeometryRebuild(m_id, false);
}

void MarkObject::markFillDirty() const
{
    if (m_fillCache)
        m_fillCache->markFillsDirty();
}

// Gives the stored outline even when it is stale, whereas getFillBoundary checks the cache first
// and answers with an empty path.
const QPainterPath& MarkObject::cachedClosedPath() const
{
    return m_fillCache ? m_fillCache->closedPath : emptyPath();
}

const QPainterPath& MarkObject::cachedInsetPath(int g) const
{
    return validGroup(g) && m_fillCache ? m_fillCache->insetPaths[g] : emptyPath();
}

const QPainterPath& MarkObject::getFillBoundary(int g) const
{
    if (!validGroup(g) || !isGeometryCacheValid())
        return emptyPath();
    return m_fills[g].inset > kMinInset ? m_fillCache->insetPaths[g] : m_fillCache->closedPath;
}

// ---- fill group setters ------------------------------------------------------------

void MarkObject::setFillParams(int g, const FillParams& params)
{
    if (!validGroup(g) || params == m_fills[g])
        return;
    // A new inset makes the stored outline wrong, while a new spacing only calls for new hatches.
    // The comparison must come before the old parameters are overwritten.
    const bool insetChanged = !CompareRules::shiftedEqual(m_fills[g].inset, params.inset);
    m_fills[g] = params;
    markFillDirty();
    if (insetChanged && m_type != MarkObjectType::Group) {
        ++m_geometryVersion;
        if (m_document)
            m_document->scheduleGeometryRebuild(m_id, false);
    }
}

// Switching on keeps a type that is already set and picks Parallel only from None. Switching off
// stores None, so the earlier type is lost: off and on again ends at Parallel whatever it was
// before.
void MarkObject::setFillEnabled(int g, bool on)
{
    if (!validGroup(g))
        return;
    FillParams p = m_fills[g];
    if (!on)
        p.type = FillParams::None;
    else if (p.type == FillParams::None)
        p.type = FillParams::Parallel;
    setFillParams(g, p);
}

// ---- hatches ------------------------------------------------------------------------
// A query that finds no cache and no active group answers with the shared
// empty value: building one would give the same.

const QPainterPath& MarkObject::localFillPath(int g) const
{
    if (!validGroup(g))
        return emptyPath();
    if (const QPainterPath* current = currentGroupFillPath(g))
        return *current;
    if (!isGeometryCacheValid())
        return emptyPath(); // flag stays set: the rebuild's markFillDirty follows
    QPainterPath hatch;
    if (m_fills[g].isActive()) {
        const FillCache& c = *m_fillCache;
        const QPainterPath& boundary = m_fills[g].inset > kMinInset ? c.insetPaths[g] : c.closedPath;
        if (!boundary.isEmpty()) {
            FillParams q = m_fills[g];
            q.inset = 0.0; // already in the boundary
            // The boundary is in local units, so the spacing has to be converted as well.
            q.spacing = localSpacing(g);
            hatch = FillAlgorithm::generate(boundary, q);
        }
    }
    return storeGroupFillPath(g, hatch);
}

const QPainterPath& MarkObject::localFillPath() const
{
    if (!m_fillCache && !anyFillActive())
        return emptyPath();
    FillCache& c = fillCache();
    if (!c.fillPathDirty)
        return c.fillPath;
    QPainterPath joined;
    for (int g = 0; g < kFillGroupCount; ++g) {
        const QPainterPath& hatch = localFillPath(g);
        if (!hatch.isEmpty())
            joined.addPath(hatch);
    }
    c.fillPath = joined;
    // The flag is cleared even if stale outlines made a group answer with an empty path. The
    // rebuild that follows finds the mismatch, recomputes and marks the joined path dirty again.
    c.fillPathDirty = false;
    return c.fillPath;
}

const QPainterPath& MarkObject::worldFillPath(int g) const
{
    if (!validGroup(g) || (!m_fillCache && !m_fills[g].isActive()))
        return emptyPath();
    FillCache& c = fillCache();
    if (c.groupWorldFillPathDirty[g]) {
        c.groupWorldFillPaths[g] = worldTransform().map(localFillPath(g));
        c.groupWorldFillPathDirty[g] = false;
    }
    return c.groupWorldFillPaths[g];
}

// Unlike the const getters, this one rebuilds stale outlines on the spot instead of answering with
// an empty path. The rebuild has to come before worldFillPath, because it marks dirty the world
// path that would otherwise come from the cache.
const QPainterPath& MarkObject::markedFillPath(int g)
{
    if (!validGroup(g) || !fillParams(g).isActive())
        return emptyPath();
    if (!isGeometryCacheValid())
        rebuildGeometryCache();
    return worldFillPath(g);
}

const QPainterPath& MarkObject::worldFillPath() const
{
    if (!m_fillCache && !anyFillActive())
        return emptyPath();
    FillCache& c = fillCache();
    if (c.worldFillPathDirty) {
        c.worldFillPath = worldTransform().map(localFillPath());
        c.worldFillPathDirty = false;
    }
    return c.worldFillPath;
}

// ---- segments --------------------------------------------------------------------------

const QList<QLineF>& MarkObject::localFillLines(int g) const
{
    if (!validGroup(g) || !m_fillCache)
        return emptyLines(); // no cache: the geometry is stale, as below
    FillCache& c = *m_fillCache;
    if (c.groupFillLinesDirty[g]) {
        c.groupFillLines[g].clear();
        // The list is returned empty with its flag still set, so a call after the rebuild fills
        // it.
        if (!isGeometryCacheValid())
            return c.groupFillLines[g];
        const QPainterPath& hatch = localFillPath(g);
        if (!hatch.isEmpty())
            PathUtils::appendLines(hatch, c.groupFillLines[g]);
        c.groupFillLinesDirty[g] = false;
    }
    return c.groupFillLines[g];
}

const QList<QLineF>& MarkObject::localFillLines() const
{
    if (!m_fillCache)
        return emptyLines();
    FillCache& c = *m_fillCache;
    if (c.fillLinesDirty) {
        c.fillLines.clear();
        if (!isGeometryCacheValid())
            return c.fillLines;
        const QPainterPath& hatch = localFillPath();
        if (!hatch.isEmpty())
            PathUtils::appendLines(hatch, c.fillLines);
        c.fillLinesDirty = false;
    }
    return c.fillLines;
}

// Hatches the raw local outline without its inset, so it can give lines while the closed and inset
// outlines are stale. Each group has a single list: a call with another minSpacing overwrites what
// an earlier returned reference shows.
const QList<QLineF>& MarkObject::localFillLinesRough(int g, double minSpacing) const
{
    if (!validGroup(g) || (!m_fillCache && !m_fills[g].isActive()))
        return emptyLines();
    FillCache& c = fillCache();
    if (!c.groupRoughLinesDirty[g] && CompareRules::relativeEqual(c.groupRoughSpacing[g], minSpacing))
        return c.groupRoughLines[g];
    QList<QLineF>& lines = c.groupRoughLines[g];
    lines.clear();
    c.groupRoughSpacing[g] = minSpacing;
    const QPainterPath& outline = localPath();
    if (m_fills[g].isActive() && !outline.isEmpty()) {
        const double s = meanScale();
        const double m = s > kMinMeanScale ? minSpacing / s : minSpacing;
        const double t = localSpacing(g);
        FillParams q = m_fills[g];
        q.inset = 0.0;
        // The wider spacing wins, both in local units. With minSpacing 1, a fill spacing of 0.2
        // and mean scale 2, m is 0.5 and t is 0.1, so lines are 0.5 apart; a fill spacing of 3
        // gives t = 1.5 and is kept.
        q.spacing = std::max(m, t);
        PathUtils::appendLines(FillAlgorithm::generate(outline, q), lines);
    }
    c.groupRoughLinesDirty[g] = false;
    return lines;
}

const QList<QLineF>& MarkObject::localFillLinesRough(double minSpacing) const
{
    if (!m_fillCache && !anyFillActive())
        return emptyLines();
    FillCache& c = fillCache();
    if (!c.roughLinesDirty && CompareRules::relativeEqual(c.roughSpacing, minSpacing))
        return c.roughLines;
    c.roughLines.clear();
    c.roughSpacing = minSpacing;
    if (hasFill()) {
        for (int g = 0; g < kFillGroupCount; ++g) {
            if (!m_fills[g].isActive())
                continue;
            // Each group is a pass of its own, so no segment joins two groups.
            c.roughLines.append(localFillLinesRough(g, minSpacing));
        }
    }
    c.roughLinesDirty = false;
    return c.roughLines;
}
