#pragma once

#include "document/fillparams.h"
#include "document/markparams.h"
#include "numbering/numberingconfig.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The JSON forms in which remote calls exchange a layer's laser parameters,
// a hatch-fill group and the numbering settings of a text or barcode, and the
// value readers every remote method shares. The converters never fail: a
// missing or mistyped value takes the default its reader names; ranges are
// the callers' business.
namespace RpcJson {

// A whole JSON number within the signed 32-bit range; anything else gives
// the fallback.
qint32 toInt(const QJsonValue& v, qint32 fallback = 0);
// Any JSON number; anything else gives the fallback.
double toDouble(const QJsonValue& v, double fallback = 0.0);
// Only JSON true and false; anything else gives the fallback.
bool toBool(const QJsonValue& v, bool fallback = false);
// Only a JSON string; anything else gives the empty string.
QString toString(const QJsonValue& v);
// A 64-bit value: a JSON number (a fraction rounded half away from zero, a
// number beyond the 64-bit range held to its end), a string of decimal
// digits (which carries values above 2^53 exactly), true as 1 and false as
// 0; anything else gives 0.
qint64 toInt64(const QJsonValue& v);

} // namespace RpcJson

// Fifteen keys, one per field, named after the field.
QJsonObject laserParamsToJson(const LaserParams& params);
// Updates the fields whose keys are present; stores the values unclamped.
void applyLaserJson(const QJsonObject& json, LaserParams& params);

// Eleven keys: the ten fields and "enabled", true for an active group.
QJsonObject fillParamsToJson(const FillParams& params);
// A complete group built from the object: a key not sent takes 0, 0.0 or
// false (not the group defaults); only "drawOutline" defaults to true.
FillParams fillParamsFromJson(const QJsonObject& json);

// The nine fields and "nextText", the text the next job prints.
QJsonObject numberingToJson(const NumberingConfig& config);
// Updates the fields whose keys are present; "nextText" is ignored and no
// validity check is made (callers use NumberingConfig::isValid).
void applyNumberingJson(const QJsonObject& json, NumberingConfig& config);
