#pragma once

#include "document/fillparams.h"
#include "document/markparams.h"
#include "numbering/numberingconfig.h"

#include <QJsonObject>

class MarkBarcode;
class MarkText;

// The JSON forms in which remote calls exchange a layer's laser parameters,
// a hatch-fill group and the numbering settings of a text or barcode. The
// converters never fail: a missing or mistyped value takes the default of the
// RpcParams reader; ranges are the callers' business.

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

// A barcode's read-back: forty keys, "numbering" with "start", "step" and
// "current" beside its texts, "bounds" of the world path at the call.
QJsonObject barcodeInfoJson(const MarkBarcode& barcode);
// The human-readable-text diagnosis: the mode bits and the linked custom
// text (null when the link names no text).
QJsonObject barcodeHrtInfoJson(const MarkBarcode& barcode, const MarkText* customText);
