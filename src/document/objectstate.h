#pragma once

#include <QPointF>
#include <QString>
#include <QTransform>
#include <QVariantMap>

// Value snapshot of everything a user can change on one mark object, taken
// before and after an edit for undo and redo. Identity, type, the lock flag,
// the parent group and all caches are deliberately not part of it.
struct ObjectState
{
    QPointF position{0, 0};
    double rotation = 0.0;
    QPointF scale{1, 1};
    QPointF origin{0, 0};
    QTransform extraTransform;
    bool visible = true;
    bool keepAspect = true;
    double zOrder = 0.0;
    qint32 markOrder = 0;
    quint64 layerId = 0;
    QString name;
    // Kind-specific state plus the base entries "fill0".."fill2", "fillFirst",
    // "outlineRepeatCount", "bitmapLayer" and "bitmapInvert".
    QVariantMap extras;

    // Tolerant where the setters are: points by the point rule, rotation,
    // z order and the extra transform by the shifted rule.
    bool operator==(const ObjectState& other) const;
    bool operator!=(const ObjectState& other) const { return !(*this == other); }
};
