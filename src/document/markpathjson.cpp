/*
 * Converts a painter path to a flat JSON array and back. Writing goes element by element and skips
 * what it cannot store, while reading replays the triples through moveTo, lineTo and cubicTo, so a
 * curve's three triples are consumed in one step.
 */
#include "document/markpathjson.h"

#include <cmath>

namespace {

constexpr int kTripleSize = 3;

bool finite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

} // namespace

QJsonArray MarkPathJson::toJson(const QPainterPath& path)
{
    QJsonArray out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!finite(e.x, e.y))
            continue;
        out.append(QJsonArray{int(e.type), e.x, e.y});
    }
    return out;
}

QPainterPath MarkPathJson::fromJson(const QJsonArray& array)
{
    QPainterPath path;
    const int n = array.size();
    int i = 0;
    while (i < n) {
        const QJsonArray triple = array.at(i).toArray();
        // An entry that is not an array turns into an empty one through toArray(), so it is
        // skipped here just like a triple that is too short.
        if (triple.size() < kTripleSize) {
            ++i;
            continue;
        }
        const int type = triple.at(0).toInt(0);
        const double x = triple.at(1).toDouble(0);
        const double y = triple.at(2).toDouble(0);
        if (!finite(x, y))
            break;
        if (type == QPainterPath::MoveToElement) {
            path.moveTo(x, y);
            ++i;
        } else if (type == QPainterPath::LineToElement) {
            path.lineTo(x, y);
            ++i;
        } else if (type == QPainterPath::CurveToElement) {
            // A curve needs the two triples after it: with n = 5 and i = 3, index 5 would be past
            // the end, so reading stops and the path keeps what came before.
            if (i + 2 >= n)
                break;
            const QJsonArray c2 = array.at(i + 1).toArray();
            const QJsonArray end = array.at(i + 2).toArray();
            if (c2.size() < kTripleSize || end.size() < kTripleSize)
                break;
            const QPointF p2(c2.at(1).toDouble(0), c2.at(2).toDouble(0));
            const QPointF p3(end.at(1).toDouble(0), end.at(2).toDouble(0));
            if (!finite(p2.x(), p2.y()) || !finite(p3.x(), p3.y()))
                break;
            // cubicTo adds all three curve elements itself, hence the step of three.
            path.cubicTo(QPointF(x, y), p2, p3);
            i += 3;
        } else {
            ++i; // unknown element type (a stray curve-data triple included)
        }
    }
    return path;
}
