#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <vector>

// Uniform grids that keep the pairwise searches of weld and trim close to
// linear. Both only narrow the candidates: callers still apply their exact
// tests, so a result never depends on the grid.

// Boxes (of segments) in a dense grid over their common bounds.
class SegmentGrid
{
public:
    static constexpr int kMaxCellsPerAxis = 256;

    explicit SegmentGrid(const QList<QRectF>& boxes)
        : m_ranges(boxes.size())
    {
        if (boxes.isEmpty())
            return;
        double left = boxes.first().left();
        double top = boxes.first().top();
        double right = boxes.first().right();
        double bottom = boxes.first().bottom();
        double extent = 0.0;
        for (const QRectF& b : boxes) {
            left = std::min(left, b.left());
            top = std::min(top, b.top());
            right = std::max(right, b.right());
            bottom = std::max(bottom, b.bottom());
            extent += std::max(b.width(), b.height());
        }
        const double width = right - left;
        const double height = bottom - top;
        // About one box per cell, but no cell smaller than a typical box, so
        // that long segments do not spread over many cells.
        double cell = std::max(extent / double(boxes.size()),
                               std::sqrt(width * height / double(boxes.size())));
        if (!(cell > 0.0) || !std::isfinite(cell))
            cell = std::max({width, height, 1.0});
        m_left = left;
        m_top = top;
        m_cellW = std::max(cell, width / kMaxCellsPerAxis);
        m_cellH = std::max(cell, height / kMaxCellsPerAxis);
        m_cols = std::clamp(int(width / m_cellW) + 1, 1, kMaxCellsPerAxis);
        m_rows = std::clamp(int(height / m_cellH) + 1, 1, kMaxCellsPerAxis);
        m_cells.resize(std::size_t(m_cols) * std::size_t(m_rows));
        for (int i = 0; i < boxes.size(); ++i) {
            Range& r = m_ranges[std::size_t(i)];
            r = rangeOf(boxes.at(i));
            for (int y = r.y0; y <= r.y1; ++y) {
                for (int x = r.x0; x <= r.x1; ++x)
                    m_cells[std::size_t(y) * std::size_t(m_cols) + std::size_t(x)].push_back(i);
            }
        }
    }

    // fn(i, j) with i < j, once for every pair of boxes that share a cell.
    template<typename Fn>
    void forEachPair(Fn&& fn) const
    {
        for (int y = 0; y < m_rows; ++y) {
            for (int x = 0; x < m_cols; ++x) {
                const std::vector<int>& cell = m_cells[std::size_t(y) * std::size_t(m_cols) + std::size_t(x)];
                for (std::size_t a = 0; a < cell.size(); ++a) {
                    const Range& ra = m_ranges[std::size_t(cell[a])];
                    for (std::size_t b = a + 1; b < cell.size(); ++b) {
                        const Range& rb = m_ranges[std::size_t(cell[b])];
                        // Reported only in the first cell the two share.
                        if (std::max(ra.x0, rb.x0) != x || std::max(ra.y0, rb.y0) != y)
                            continue;
                        fn(cell[a], cell[b]); // cells list indices in ascending order
                    }
                }
            }
        }
    }

    // fn(i) once for every box that shares a cell with the given box.
    template<typename Fn>
    void forEachNear(const QRectF& box, Fn&& fn) const
    {
        if (m_cells.empty())
            return;
        const Range r = rangeOf(box);
        ++m_stamp;
        m_seen.resize(m_ranges.size(), 0);
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                for (const int i : m_cells[std::size_t(y) * std::size_t(m_cols) + std::size_t(x)]) {
                    if (m_seen[std::size_t(i)] == m_stamp)
                        continue;
                    m_seen[std::size_t(i)] = m_stamp;
                    fn(i);
                }
            }
        }
    }

private:
    struct Range
    {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
    };

    int column(double x) const
    {
        const double c = std::floor((x - m_left) / m_cellW);
        return std::isfinite(c) ? int(std::clamp(c, 0.0, double(m_cols - 1))) : 0;
    }
    int row(double y) const
    {
        const double c = std::floor((y - m_top) / m_cellH);
        return std::isfinite(c) ? int(std::clamp(c, 0.0, double(m_rows - 1))) : 0;
    }
    Range rangeOf(const QRectF& b) const
    {
        return {column(b.left()), row(b.top()), column(b.right()), row(b.bottom())};
    }

    std::vector<Range> m_ranges;
    std::vector<std::vector<int>> m_cells;
    double m_left = 0.0;
    double m_top = 0.0;
    double m_cellW = 1.0;
    double m_cellH = 1.0;
    int m_cols = 0;
    int m_rows = 0;
    mutable std::vector<unsigned> m_seen;
    mutable unsigned m_stamp = 0;
};

// Points hashed into square cells; a query returns every point of the 3 × 3
// cells around a position, so every point closer than the cell size.
class PointGrid
{
public:
    explicit PointGrid(double cellSize)
        : m_cell(cellSize)
    {
    }

    void insert(int index, const QPointF& p) { m_cells[keyOf(cellOf(p.x()), cellOf(p.y()))].append(index); }

    template<typename Fn>
    void forEachNear(const QPointF& p, Fn&& fn) const
    {
        const qint64 cx = cellOf(p.x());
        const qint64 cy = cellOf(p.y());
        for (qint64 dy = -1; dy <= 1; ++dy) {
            for (qint64 dx = -1; dx <= 1; ++dx) {
                const auto it = m_cells.constFind(keyOf(cx + dx, cy + dy));
                if (it == m_cells.cend())
                    continue;
                for (const int i : it.value())
                    fn(i);
            }
        }
    }

private:
    // Far-out coordinates share the outermost cells: slower, never wrong.
    static constexpr double kCellLimit = 1e15;

    qint64 cellOf(double v) const
    {
        const double c = std::floor(v / m_cell);
        return std::isfinite(c) ? qint64(std::clamp(c, -kCellLimit, kCellLimit)) : 0;
    }
    static QPair<qint64, qint64> keyOf(qint64 x, qint64 y) { return {x, y}; }

    double m_cell;
    QHash<QPair<qint64, qint64>, QList<int>> m_cells;
};

// A coarse dense mask of where points lie, grown by a radius: a cheap "no"
// before a hash query for the many positions that have nothing near them.
class OccupancyMask
{
public:
    static constexpr int kCellsPerAxis = 512;

    OccupancyMask(const std::vector<QPointF>& points, double radius)
    {
        if (points.empty())
            return;
        double left = points.front().x();
        double top = points.front().y();
        double right = left;
        double bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            top = std::min(top, p.y());
            right = std::max(right, p.x());
            bottom = std::max(bottom, p.y());
        }
        m_left = left - radius;
        m_top = top - radius;
        // No cell narrower than the radius, so a point marks at most 3 × 3.
        m_cellW = std::max({(right - left + 2 * radius) / kCellsPerAxis, radius, 1e-12});
        m_cellH = std::max({(bottom - top + 2 * radius) / kCellsPerAxis, radius, 1e-12});
        m_mask.assign(std::size_t(kCellsPerAxis) * kCellsPerAxis, false);
        for (const QPointF& p : points) {
            const int x0 = index(p.x() - radius, m_left, m_cellW);
            const int x1 = index(p.x() + radius, m_left, m_cellW);
            const int y0 = index(p.y() - radius, m_top, m_cellH);
            const int y1 = index(p.y() + radius, m_top, m_cellH);
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x)
                    m_mask[std::size_t(y) * kCellsPerAxis + std::size_t(x)] = true;
            }
        }
    }

    bool mayHaveNear(const QPointF& p) const
    {
        if (m_mask.empty())
            return false;
        const double fx = std::floor((p.x() - m_left) / m_cellW);
        const double fy = std::floor((p.y() - m_top) / m_cellH);
        // One cell of slack on the far sides absorbs rounding at the border.
        if (!(fx >= -1.0 && fx <= kCellsPerAxis && fy >= -1.0 && fy <= kCellsPerAxis))
            return false;
        const auto x = std::size_t(std::clamp(fx, 0.0, double(kCellsPerAxis - 1)));
        const auto y = std::size_t(std::clamp(fy, 0.0, double(kCellsPerAxis - 1)));
        return m_mask[y * kCellsPerAxis + x];
    }

private:
    static int index(double v, double origin, double cell)
    {
        const double c = std::floor((v - origin) / cell);
        return std::isfinite(c) ? int(std::clamp(c, 0.0, double(kCellsPerAxis - 1))) : 0;
    }

    std::vector<bool> m_mask;
    double m_left = 0.0;
    double m_top = 0.0;
    double m_cellW = 1.0;
    double m_cellH = 1.0;
};
