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

constexpr double kMinMeanScale = 1e-6;
constexpr double kMinInset = 1e-9;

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
    return (std::abs(m_scale.x()) + std::abs(m_scale.y())) * 0.5;
}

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

// ---- geometry cache ------------------------------------------------------------

bool MarkObject::isGeometryCacheValid() const
{
    if (m_closedPathVersion != m_geometryVersion)
        return false;
    for (int g = 0; g < kFillGroupCount; ++g) {
        if (!needsInsetOutline(g))
            continue;
        if (m_insetVersions[g] != m_geometryVersion
            || !CompareRules::shiftedEqual(m_insetDistances[g], localInset(g)))
            return false;
    }
    return true;
}

void MarkObject::rebuildGeometryCache()
{
    bool changed = false;
    if (m_closedPathVersion != m_geometryVersion) {
        m_closedPath = FillAlgorithm::closeOpenSubpaths(localPath());
        m_closedPathVersion = m_geometryVersion;
        changed = true;
    }
    for (int g = 0; g < kFillGroupCount; ++g) {
        if (!needsInsetOutline(g)) {
            m_insetPaths[g] = QPainterPath();
            continue;
        }
        const double d = localInset(g);
        if (m_insetVersions[g] == m_geometryVersion
            && CompareRules::shiftedEqual(m_insetDistances[g], d))
            continue;
        m_insetPaths[g] = FillAlgorithm::insetOutline(m_closedPath, d);
        m_insetDistances[g] = d;
        m_insetVersions[g] = m_geometryVersion;
        changed = true;
    }
    if (changed)
        markFillDirty();
}

void MarkObject::invalidateGeometryCache() const
{
    ++m_geometryVersion;
}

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
    m_fillPathDirty = true;
    m_worldFillPathDirty = true;
    m_cachedFillPath = QPainterPath();
    m_cachedWorldFillPath = QPainterPath();
    for (int g = 0; g < kFillGroupCount; ++g) {
        m_groupFillPathDirty[g] = true;
        m_groupWorldFillPathDirty[g] = true;
        m_groupFillLinesDirty[g] = true;
        m_groupRoughLinesDirty[g] = true;
        m_cachedGroupFillPaths[g] = QPainterPath();
        m_cachedGroupWorldFillPaths[g] = QPainterPath();
        m_cachedGroupFillLines[g].clear();
        m_cachedGroupRoughLines[g].clear();
    }
    m_fillLinesDirty = true;
    m_roughLinesDirty = true;
    m_cachedFillLines.clear();
    m_cachedRoughLines.clear();
    m_cachedRoughSpacing = -1.0;
}

const QPainterPath& MarkObject::cachedClosedPath() const
{
    return m_closedPath;
}

const QPainterPath& MarkObject::cachedInsetPath(int g) const
{
    return validGroup(g) ? m_insetPaths[g] : emptyPath();
}

const QPainterPath& MarkObject::getFillBoundary(int g) const
{
    if (!validGroup(g) || !isGeometryCacheValid())
        return emptyPath();
    return m_fills[g].inset > kMinInset ? m_insetPaths[g] : m_closedPath;
}

// ---- fill group setters ------------------------------------------------------------

void MarkObject::setFillParams(int g, const FillParams& params)
{
    if (!validGroup(g) || params == m_fills[g])
        return;
    const bool insetChanged = !CompareRules::shiftedEqual(m_fills[g].inset, params.inset);
    m_fills[g] = params;
    markFillDirty();
    if (insetChanged && m_type != MarkObjectType::Group) {
        ++m_geometryVersion;
        if (m_document)
            m_document->scheduleGeometryRebuild(m_id, false);
    }
}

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

const QPainterPath& MarkObject::localFillPath(int g) const
{
    if (!validGroup(g))
        return emptyPath();
    if (!m_groupFillPathDirty[g])
        return m_cachedGroupFillPaths[g];
    if (!isGeometryCacheValid())
        return emptyPath(); // flag stays set: the rebuild's markFillDirty follows
    QPainterPath hatch;
    if (m_fills[g].isActive()) {
        const QPainterPath& boundary = m_fills[g].inset > kMinInset ? m_insetPaths[g] : m_closedPath;
        if (!boundary.isEmpty()) {
            FillParams q = m_fills[g];
            q.inset = 0.0; // already in the boundary
            q.spacing = localSpacing(g);
            hatch = FillAlgorithm::generate(boundary, q);
        }
    }
    m_cachedGroupFillPaths[g] = hatch;
    m_groupFillPathDirty[g] = false;
    return m_cachedGroupFillPaths[g];
}

const QPainterPath& MarkObject::localFillPath() const
{
    if (m_fillPathDirty) {
        QPainterPath joined;
        for (int g = 0; g < kFillGroupCount; ++g) {
            const QPainterPath& hatch = localFillPath(g);
            if (!hatch.isEmpty())
                joined.addPath(hatch);
        }
        m_cachedFillPath = joined;
        m_fillPathDirty = false;
    }
    return m_cachedFillPath;
}

const QPainterPath& MarkObject::worldFillPath(int g) const
{
    if (!validGroup(g))
        return emptyPath();
    if (m_groupWorldFillPathDirty[g]) {
        m_cachedGroupWorldFillPaths[g] = worldTransform().map(localFillPath(g));
        m_groupWorldFillPathDirty[g] = false;
    }
    return m_cachedGroupWorldFillPaths[g];
}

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
    if (m_worldFillPathDirty) {
        m_cachedWorldFillPath = worldTransform().map(localFillPath());
        m_worldFillPathDirty = false;
    }
    return m_cachedWorldFillPath;
}

// ---- segments --------------------------------------------------------------------------

const QList<QLineF>& MarkObject::localFillLines(int g) const
{
    if (!validGroup(g))
        return emptyLines();
    if (m_groupFillLinesDirty[g]) {
        m_cachedGroupFillLines[g].clear();
        if (!isGeometryCacheValid())
            return m_cachedGroupFillLines[g];
        const QPainterPath& hatch = localFillPath(g);
        if (!hatch.isEmpty())
            PathUtils::appendLines(hatch, m_cachedGroupFillLines[g]);
        m_groupFillLinesDirty[g] = false;
    }
    return m_cachedGroupFillLines[g];
}

const QList<QLineF>& MarkObject::localFillLines() const
{
    if (m_fillLinesDirty) {
        m_cachedFillLines.clear();
        if (!isGeometryCacheValid())
            return m_cachedFillLines;
        const QPainterPath& hatch = localFillPath();
        if (!hatch.isEmpty())
            PathUtils::appendLines(hatch, m_cachedFillLines);
        m_fillLinesDirty = false;
    }
    return m_cachedFillLines;
}

const QList<QLineF>& MarkObject::localFillLinesRough(int g, double minSpacing) const
{
    if (!validGroup(g))
        return emptyLines();
    if (!m_groupRoughLinesDirty[g]
        && CompareRules::relativeEqual(m_cachedGroupRoughSpacing[g], minSpacing))
        return m_cachedGroupRoughLines[g];
    QList<QLineF>& lines = m_cachedGroupRoughLines[g];
    lines.clear();
    m_cachedGroupRoughSpacing[g] = minSpacing;
    const QPainterPath& outline = localPath();
    if (m_fills[g].isActive() && !outline.isEmpty()) {
        const double s = meanScale();
        const double m = s > kMinMeanScale ? minSpacing / s : minSpacing;
        const double t = localSpacing(g);
        FillParams q = m_fills[g];
        q.inset = 0.0;
        q.spacing = std::max(m, t);
        PathUtils::appendLines(FillAlgorithm::generate(outline, q), lines);
    }
    m_groupRoughLinesDirty[g] = false;
    return lines;
}

const QList<QLineF>& MarkObject::localFillLinesRough(double minSpacing) const
{
    if (!m_roughLinesDirty && CompareRules::relativeEqual(m_cachedRoughSpacing, minSpacing))
        return m_cachedRoughLines;
    m_cachedRoughLines.clear();
    m_cachedRoughSpacing = minSpacing;
    if (hasFill()) {
        for (int g = 0; g < kFillGroupCount; ++g) {
            if (!m_fills[g].isActive())
                continue;
            // Each group is a pass of its own, so no segment joins two groups.
            m_cachedRoughLines.append(localFillLinesRough(g, minSpacing));
        }
    }
    m_roughLinesDirty = false;
    return m_cachedRoughLines;
}
