#pragma once

#include "common/cardsimrecords.h"
#include "objects/marktext.h"

#include <QJsonArray>
#include <QLineF>
#include <QList>
#include <QPolygonF>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// Which text the card simulator marked where a text object stands.
namespace MarkedText {

// The marked segments of one job record.
inline QList<QLineF> markedLines(const QString& record)
{
    QList<QLineF> lines;
    for (const QJsonObject& line : CardSimRecords::readJsonLines(record)) {
        if (line.value(QStringLiteral("type")).toString() != QLatin1String("mark"))
            continue;
        const QJsonArray from = line.value(QStringLiteral("from")).toArray();
        const QJsonArray to = line.value(QStringLiteral("to")).toArray();
        if (from.size() == 2 && to.size() == 2)
            lines << QLineF(from.at(0).toDouble(), from.at(1).toDouble(), to.at(0).toDouble(), to.at(1).toDouble());
    }
    return lines;
}

inline double distance(const QPointF& p, const QLineF& l)
{
    const QPointF d = l.p2() - l.p1();
    const double length2 = QPointF::dotProduct(d, d);
    const double t = length2 > 0 ? qBound(0.0, QPointF::dotProduct(p - l.p1(), d) / length2, 1.0) : 0.0;
    const QPointF q = l.p1() + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

inline double farthest(const QList<QPointF>& points, const QList<QLineF>& lines)
{
    double worst = 0;
    for (const QPointF& p : points) {
        double best = std::numeric_limits<double>::max();
        for (const QLineF& l : lines)
            best = std::min(best, distance(p, l));
        worst = std::max(worst, best);
    }
    return worst;
}

// Which of the candidates the marks inside the text's area spell: the one
// whose outline (the same text object showing the candidate) the marks
// follow both ways within 0.05 mm; "?" when none does.
inline QString markedText(const QList<QLineF>& marked, const MarkText& text, const QStringList& candidates)
{
    const QRectF area = text.worldBounds().adjusted(-0.5, -0.5, 0.5, 0.5);
    QList<QLineF> inside;
    QList<QPointF> ends;
    for (const QLineF& l : marked) {
        if (area.contains(l.p1()) && area.contains(l.p2())) {
            inside << l;
            ends << l.p1() << l.p2();
        }
    }
    if (inside.isEmpty())
        return QStringLiteral("?");
    for (const QString& candidate : candidates) {
        const std::unique_ptr<MarkObject> copy = text.clone();
        static_cast<MarkText*>(copy.get())->setText(candidate);
        QList<QLineF> outline;
        QList<QPointF> corners;
        // Flattened a hundred times finer than Qt's default, so that the
        // chords stay well within the tolerance of the curves the card marked.
        const QTransform fine = QTransform::fromScale(100, 100);
        for (const QPolygonF& finePolygon : copy->worldMarkPath().toSubpathPolygons(fine)) {
            const QPolygonF polygon = fine.inverted().map(finePolygon);
            for (int i = 1; i < polygon.size(); ++i)
                outline << QLineF(polygon.at(i - 1), polygon.at(i));
            corners << polygon;
        }
        if (!outline.isEmpty() && farthest(ends, outline) < 0.05 && farthest(corners, inside) < 0.05)
            return candidate;
    }
    return QStringLiteral("?");
}

} // namespace MarkedText
