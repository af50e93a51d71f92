#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>

class QFont;
struct FillParams;

// The JSON forms in which the SDK sends points, fonts, fill groups and ids
// to the application, and reads rectangles and ids from its replies.
namespace TarvexSdkJson {

QJsonArray pointsToJsonArray(const QList<QPointF>& points);
QJsonObject fontToJson(const QFont& font);
QRectF jsonToRectF(const QJsonValue& value);
QJsonObject fillParamsToJson(const FillParams& params);
// Ids travel as decimal strings in requests.
QJsonArray idsToJsonArray(const QList<quint64>& ids);
// Numbers and decimal strings give the id; anything else 0, kept in place.
QList<quint64> jsonToIds(const QJsonArray& array);
quint64 jsonToId(const QJsonValue& value);

} // namespace TarvexSdkJson
