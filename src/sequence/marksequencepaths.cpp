// Path emission: polylines become jumps and marks of the sequence.

#include "sequence/marksequencebuilder.h"

#include "settings/appsettings.h"

#include <QLineF>
#include <cmath>

namespace MarkSequence {

namespace {

constexpr double kJoinTolerance = 1e-6; // mm: closer ends are joined without a jump

bool isFinitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

Segment ChunkedBuilder::makeSegment(const QPointF& from, const QPointF& to, const QColor& color,
                                    const LaserParams& params) const
{
    Segment seg;
    seg.start = from;
    seg.end = to;
    seg.color = color;
    seg.setLaser(params);
    seg.layer = m_currentLayer;
    return seg;
}

void ChunkedBuilder::appendRapid(const QPointF& to, const QColor& color, const LaserParams& params)
{
    if (!m_hasPenPos || distance(m_penPos, to) <= kJoinTolerance)
        return;
    Segment seg = makeSegment(m_penPos, to, color, params);
    seg.isJump = true;
    seg.simpleMode = !m_redPreviewActive
        && (AppSettings::instance()->simpleMarkMode() || params.simpleMode);
    sequence.segments.append(seg);
    m_penPos = to;
    m_hasPenPos = true;
}

bool ChunkedBuilder::appendPathsResumable(const QList<QList<QPointF>>& paths, const QColor& color,
                                          const LaserParams& params, int& cursor)
{
    if (cursor >= paths.size())
        return true;
    // Seam: short-segment merging, the corner-delay filter and simple mode
    // read their settings here once per call; until they land every path is
    // marked in normal mode as it stands, each mark with the layer's corner
    // delay.
    for (int i = cursor; i < paths.size(); ++i) {
        QList<QPointF> points;
        points.reserve(paths[i].size());
        for (const QPointF& p : paths[i]) {
            if (isFinitePoint(p))
                points.append(p);
        }
        if (points.size() >= 2) {
            const qsizetype first = sequence.segments.size();
            if (m_hasPenPos && distance(m_penPos, points.first()) > kJoinTolerance)
                appendRapid(points.first(), color, params);
            for (qsizetype k = 0; k + 1 < points.size(); ++k) {
                sequence.segments.append(makeSegment(points[k], points[k + 1], color, params));
                m_penPos = points[k + 1];
                m_hasPenPos = true;
            }
            for (qsizetype k = first; k < sequence.segments.size(); ++k) {
                Segment& seg = sequence.segments[k];
                seg.layer = m_currentLayer;
                seg.simpleMode = false;
            }
        }
        if (i + 1 < paths.size() && budgetSpent()) {
            cursor = i + 1;
            return false;
        }
    }
    cursor = int(paths.size());
    return true;
}

} // namespace MarkSequence
