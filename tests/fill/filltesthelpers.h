#pragma once

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>

// Small readers of fill results shared by the fill tests.
namespace FillTest {

inline QPainterPath rect(double x, double y, double w, double h)
{
    QPainterPath p;
    p.addRect(x, y, w, h);
    return p;
}

inline QPainterPath square(double side)
{
    return rect(0, 0, side, side);
}

// The path's subpaths as point lists, element by element (curves as their
// end points), so that the shape of the result itself is checked.
inline QList<QList<QPointF>> subpaths(const QPainterPath& path)
{
    QList<QList<QPointF>> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || out.isEmpty())
            out.append(QList<QPointF>());
        if (e.type != QPainterPath::CurveToDataElement)
            out.last().append(QPointF(e.x, e.y));
    }
    return out;
}

// Two-point subpaths as lines; anything else fails the caller's check.
inline QList<QLineF> segments(const QPainterPath& path, bool* allTwoPoint = nullptr)
{
    QList<QLineF> lines;
    bool ok = true;
    for (const QList<QPointF>& sp : subpaths(path)) {
        if (sp.size() != 2) {
            ok = false;
            continue;
        }
        lines.append(QLineF(sp.at(0), sp.at(1)));
    }
    if (allTwoPoint)
        *allTwoPoint = ok;
    return lines;
}

inline bool near(double a, double b, double tol = 1e-9)
{
    return std::fabs(a - b) <= tol;
}

inline bool nearPoint(const QPointF& a, const QPointF& b, double tol = 1e-9)
{
    return near(a.x(), b.x(), tol) && near(a.y(), b.y(), tol);
}

inline bool nearLine(const QLineF& a, const QLineF& b, double tol = 1e-9)
{
    return nearPoint(a.p1(), b.p1(), tol) && nearPoint(a.p2(), b.p2(), tol);
}

inline bool nearLines(const QList<QLineF>& a, const QList<QLineF>& b, double tol = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!nearLine(a.at(i), b.at(i), tol))
            return false;
    }
    return true;
}

// Ring order and start vertex are the polygon library's business, so rings
// are compared through their bounds, sorted.
inline QList<QRectF> ringBounds(const QPainterPath& path)
{
    QList<QRectF> out;
    for (const QList<QPointF>& sp : subpaths(path))
        out.append(QPolygonF(sp).boundingRect());
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) {
        if (a.width() != b.width())
            return a.width() > b.width();
        if (a.height() != b.height())
            return a.height() > b.height();
        if (a.x() != b.x())
            return a.x() < b.x();
        return a.y() < b.y();
    });
    return out;
}

inline bool nearRect(const QRectF& a, const QRectF& b, double tol = 1e-9)
{
    return near(a.x(), b.x(), tol) && near(a.y(), b.y(), tol) && near(a.width(), b.width(), tol)
        && near(a.height(), b.height(), tol);
}

// Lines of a path as the iterator's whole-path mode would hand them out.
inline QList<QLineF> pathLines(const QPainterPath& path)
{
    QList<QLineF> lines;
    for (const QList<QPointF>& sp : subpaths(path)) {
        for (qsizetype k = 1; k < sp.size(); ++k)
            lines.append(QLineF(sp.at(k - 1), sp.at(k)));
    }
    return lines;
}

// A star with a round hole: many vertices, one hole, about 2 * radius wide.
// The benchmarks use it too.
inline QPainterPath starWithHole(int tips, double radius, double innerRadius, double holeRadius,
                                 int holeVertices = 64)
{
    QPolygonF star;
    for (int i = 0; i < 2 * tips; ++i) {
        const double a = M_PI * i / tips;
        const double r = (i % 2 == 0) ? radius : innerRadius;
        star.append(QPointF(r * std::cos(a), r * std::sin(a)));
    }
    QPainterPath p;
    p.addPolygon(star);
    p.closeSubpath();
    QPolygonF hole;
    for (int i = 0; i < holeVertices; ++i) {
        const double a = 2 * M_PI * i / holeVertices;
        hole.append(QPointF(holeRadius * std::cos(a), holeRadius * std::sin(a)));
    }
    p.addPolygon(hole);
    p.closeSubpath();
    return p;
}

} // namespace FillTest
