#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

enum FillAlign : qint32 {
    FillAlignEdge = 0,   // first row half a spacing inside the extent
    FillAlignCenter = 1, // rows centred in the extent
};

// One hatch-fill group of a mark object. Plain value; every object has three.
struct FillParams
{
    enum Type : qint32 {
        None = 0,
        Parallel = 1,
        Cross = 2,
        Contour = 3,
        Bow = 4,
        Spiral = 5,
        Wave = 6,
        Isoline = 7,
        Stipple = 8,
        Hilbert = 9,
    };
    static constexpr int kTypeCount = 10;
    static constexpr double kMinSpacing = 1e-6;
    static constexpr double kMinInset = 1e-6;

    qint32 type = None;
    double spacing = 1.0;   // mm
    double angle = 0.0;     // degrees
    double inset = 0.0;     // mm
    qint32 direction = 0;   // 1 = back-and-forth, anything else one-way
    FillAlign align = FillAlignEdge;
    qint32 fillLayer = 0;   // layer slot
    qint32 repeatCount = 1; // at least 1
    bool drawOutline = true;
    bool walkEdge = false;

    bool isActive() const { return type != None && spacing > kMinSpacing; }

    bool operator==(const FillParams& other) const;
    bool operator!=(const FillParams& other) const { return !(*this == other); }

    void serialize(QJsonObject& json) const;
    void deserialize(const QJsonObject& json);
    QVariantMap toVariant() const;
    void fromVariant(const QVariantMap& map);

    // The label users see for a fill type ("无", "平行", ...); empty for an
    // unknown type.
    static QString typeLabel(int type);
};

// The three default groups a new object starts with.
extern const FillParams kDefaultFillParams[3];
