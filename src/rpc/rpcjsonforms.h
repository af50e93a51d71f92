#pragma once

#include "document/fillparams.h"
#include "document/markparams.h"
#include "numbering/numberingconfig.h"

#include <QJsonObject>

class MarkBarcode;
class MarkDocument;
class MarkObject;
class MarkText;

// The JSON forms in which remote calls exchange a layer's laser parameters,
// a hatch-fill group and the numbering settings of a text or barcode. The
// converters never fail: a missing value takes the default of the RpcParams
// reader; the setters refuse a mistyped one before converting (the *WrongKind
// checks); ranges are the callers' business.

// Fifteen keys, one per field, named after the field.
QJsonObject laserParamsToJson(const LaserParams& params);
// Updates the fields whose keys are present; stores the values unclamped.
void applyLaserJson(const QJsonObject& json, LaserParams& params);
// The first laser key that is present with a value of the wrong kind (a
// string "90" for "power"); empty when every present key is right.
QString laserJsonWrongKind(const QJsonObject& json);

// Eleven keys: the ten fields and "enabled", true for an active group.
QJsonObject fillParamsToJson(const FillParams& params);
// A complete group built from the object: a key not sent takes 0, 0.0 or
// false (not the group defaults); only "drawOutline" defaults to true.
FillParams fillParamsFromJson(const QJsonObject& json);
// As laserJsonWrongKind, for the ten fields of a fill group.
QString fillJsonWrongKind(const QJsonObject& json);

// The nine fields and "nextText", the text the next job prints.
QJsonObject numberingToJson(const NumberingConfig& config);
// What "numberingInfo" answers for an object of the document: the numbering
// form, "kind" and "text"; an object on a shared counter gets the text its
// place in the next round gives. Empty for an object that is no text or
// barcode.
QJsonObject numberingInfoJson(MarkDocument* doc, const MarkObject* object);
// Updates the fields whose keys are present; "nextText" is ignored and no
// validity check is made (callers use NumberingConfig::isValid).
void applyNumberingJson(const QJsonObject& json, NumberingConfig& config);
// As laserJsonWrongKind, for the numbering keys: the counter values take a
// whole number or a decimal string, as the 64-bit reader does.
QString numberingJsonWrongKind(const QJsonObject& json);

// As laserJsonWrongKind, for a barcode's property map and its "numbering"
// ("start" and "step" take a decimal string too).
QString barcodePropsWrongKind(const QJsonObject& props);

// A barcode's read-back: forty keys, "numbering" with "start", "step" and
// "current" beside its texts, "bounds" of the world path at the call.
QJsonObject barcodeInfoJson(const MarkBarcode& barcode);
// The human-readable-text diagnosis: the mode bits and the linked custom
// text (null when the link names no text).
QJsonObject barcodeHrtInfoJson(const MarkBarcode& barcode, const MarkText* customText);
