/*
 * Converts between SDK values and the JSON forms exchanged with the application, with no state
 * kept between calls. Requests are built from points, fonts, fill parameters and ids, while
 * rectangles and ids are read back from replies. Reading is lenient: a missing or mistyped member
 * becomes zero instead of an error, so callers must check for failure themselves.
 */
#include "sdk/tarvexsdkjson.h"

#include "document/fillparams.h"

#include <QFont>
#include <QVariant>

namespace TarvexSdkJson {

QJsonArray pointsToJsonArray(const QList<QPointF>& points)
{
    QJsonArray out;
    for (const QPointF& p : points)
        out.append(QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}});
    return out;
}

QJsonObject fontToJson(const QFont& font)
{
    QJsonObject o;
    o.insert(QStringLiteral("family"), font.family());
    // A font given in points has no pixel size (-1); left out, the server
    // takes its default size, as a local text does, instead of 1 px.
    if (font.pixelSize() > 0)
        o.insert(QStringLiteral("pixelSize"), font.pixelSize());
    // Only yes or no travels: Medium (500) is sent as not bold, DemiBold (600) as bold.
    o.insert(QStringLiteral("bold"), font.weight() > 500);
    // Oblique counts as italic too.
    o.insert(QStringLiteral("italic"), font.style() != QFont::StyleNormal);
    return o;
}

QRectF jsonToRectF(const QJsonValue& value)
{
    // A value that is not an object reads as an empty one, giving a rectangle of zeros.
    const QJsonObject o = value.toObject();
    return QRectF(o.value(QStringLiteral("x")).toDouble(), o.value(QStringLiteral("y")).toDouble(),
                  o.value(QStringLiteral("w")).toDouble(), o.value(QStringLiteral("h")).toDouble());
}

QJsonObject fillParamsToJson(const FillParams& p)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), int(p.type));
    o.insert(QStringLiteral("spacing"), p.spacing);
    o.insert(QStringLiteral("angle"), p.angle);
    o.insert(QStringLiteral("inset"), p.inset);
    o.insert(QStringLiteral("direction"), int(p.direction));
    o.insert(QStringLiteral("align"), int(p.align));
    o.insert(QStringLiteral("fillLayer"), int(p.fillLayer));
    o.insert(QStringLiteral("repeatCount"), int(p.repeatCount));
    o.insert(QStringLiteral("drawOutline"), p.drawOutline);
    o.insert(QStringLiteral("walkEdge"), p.walkEdge);
    return o;
}

QJsonArray idsToJsonArray(const QList<quint64>& ids)
{
    QJsonArray out;
    for (quint64 id : ids)
        out.append(QString::number(id));
    return out;
}

quint64 jsonToId(const QJsonValue& value)
{
    // Going through QVariant accepts both forms: the number 42 and the string "42" both give 42.
    return value.toVariant().toULongLong();
}

QList<quint64> jsonToIds(const QJsonArray& array)
{
    QList<quint64> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array)
        out.append(jsonToId(v));
    return out;
}

} // namespace TarvexSdkJson
