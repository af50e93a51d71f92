#pragma once

#include "document/markobject.h"

#include <QList>
#include <QPointF>
#include <array>

// One object's marking geometry in world coordinates (mm): its outline
// polylines and the lines of its three fill groups, each with the layer slot
// and the repeat count it is marked with.
struct ObjectPoints
{
    using Polylines = QList<QList<QPointF>>;

    struct Fill
    {
        qint32 layer = -1; // the group's fill layer; -1 when it produced no lines
        Polylines lines;
        qint32 repeat = 1; // at least 1
    };

    MarkObjectType type = MarkObjectType::Unknown;
    quint64 id = 0;
    qint32 layer = 0;
    qint32 outlineRepeat = 1; // 0 = the outline is not marked
    Polylines outline;
    std::array<Fill, MarkObject::kFillGroupCount> fills;
    bool fillFirst = false; // fills are marked before the outline
};
