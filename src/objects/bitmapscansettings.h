#pragma once

#include <QJsonObject>
#include <QVariantMap>

// The dot pitch and scan options of an object that can be marked as a dot
// image (texts and barcodes in bitmap mode). The objects store, persist,
// snapshot and copy them alike; the mark sequence builder reads them.
struct BitmapScanSettings
{
    static constexpr double kDefaultDotSpacing = 0.0423333333333333; // 25.4 mm / 600

    double dotSpacingH = kDefaultDotSpacing; // mm, finite and > 0
    double dotSpacingV = kDefaultDotSpacing;
    bool bidirectional = false;
    bool verticalScan = false;
    bool scanOptimize = false;

    // A spacing a setter may take: finite and greater than 0.
    static bool isUsableSpacing(double mm);

    // The five record keys. Reading replaces every field: a missing or
    // mistyped key gives the default, an unusable spacing too.
    void writeJson(QJsonObject& json) const;
    void readJson(const QJsonObject& json);
    // The same keys in an undo snapshot, with the same repairs.
    void writeVariant(QVariantMap& map) const;
    void readVariant(const QVariantMap& map);
};
