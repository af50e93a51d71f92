/*
 * Stores and reads dot pitch and scan flags as JSON or as a variant map, with the same five key
 * constants for both, so a renamed key changes both forms at once. Both readers assign all five
 * fields and pass each stored spacing through spacingOr, so what they leave is finite and above 0
 * whatever the record held.
 */
#include "objects/bitmapscansettings.h"

#include <QJsonValue>
#include <QVariant>

#include <cmath>

namespace {

const QLatin1String kDotSpacingH("dotSpacingH");
const QLatin1String kDotSpacingV("dotSpacingV");
const QLatin1String kBidirectional("bidirectional");
const QLatin1String kVerticalScan("verticalScan");
const QLatin1String kScanOptimize("scanOptimize");

double spacingOr(double v)
{
    return BitmapScanSettings::isUsableSpacing(v) ? v : BitmapScanSettings::kDefaultDotSpacing;
}

double jsonSpacing(const QJsonObject& json, QLatin1String key)
{
    // A missing key yields an undefined value, so it takes the same path as a wrong type: the
    // string "0.05" is not a double and gives the default.
    const QJsonValue v = json.value(key);
    return v.isDouble() ? spacingOr(v.toDouble()) : BitmapScanSettings::kDefaultDotSpacing;
}

bool jsonFlag(const QJsonObject& json, QLatin1String key)
{
    const QJsonValue v = json.value(key);
    return v.isBool() && v.toBool();
}

double variantSpacing(const QVariantMap& map, QLatin1String key)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? BitmapScanSettings::kDefaultDotSpacing : spacingOr(it->toDouble());
}

} // namespace

bool BitmapScanSettings::isUsableSpacing(double mm)
{
    // Infinity would pass the second test alone.
    return std::isfinite(mm) && mm > 0.0;
}

void BitmapScanSettings::writeJson(QJsonObject& json) const
{
    json[kDotSpacingH] = dotSpacingH;
    json[kDotSpacingV] = dotSpacingV;
    json[kBidirectional] = bidirectional;
    json[kVerticalScan] = verticalScan;
    json[kScanOptimize] = scanOptimize;
}

void BitmapScanSettings::readJson(const QJsonObject& json)
{
    dotSpacingH = jsonSpacing(json, kDotSpacingH);
    dotSpacingV = jsonSpacing(json, kDotSpacingV);
    bidirectional = jsonFlag(json, kBidirectional);
    verticalScan = jsonFlag(json, kVerticalScan);
    scanOptimize = jsonFlag(json, kScanOptimize);
}

void BitmapScanSettings::writeVariant(QVariantMap& map) const
{
    map.insert(kDotSpacingH, dotSpacingH);
    map.insert(kDotSpacingV, dotSpacingV);
    map.insert(kBidirectional, bidirectional);
    map.insert(kVerticalScan, verticalScan);
    map.insert(kScanOptimize, scanOptimize);
}

void BitmapScanSettings::readVariant(const QVariantMap& map)
{
    dotSpacingH = variantSpacing(map, kDotSpacingH);
    dotSpacingV = variantSpacing(map, kDotSpacingV);
    bidirectional = map.value(kBidirectional, false).toBool();
    verticalScan = map.value(kVerticalScan, false).toBool();
    scanOptimize = map.value(kScanOptimize, false).toBool();
}
