#pragma once

#include <QJsonArray>
#include <QPainterPath>

// The JSON form of a painter path used inside object records and snapshots:
// one [elementType, x, y] triple per path element; a cubic is three triples
// of types 2, 3, 3.
class MarkPathJson
{
public:
    // Elements with a non-finite coordinate are left out.
    static QJsonArray toJson(const QPainterPath& path);
    // Never fails: stops at the first non-finite point or malformed curve and
    // returns what was read so far.
    static QPainterPath fromJson(const QJsonArray& array);
};
