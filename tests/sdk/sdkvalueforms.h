#pragma once

#include "document/fillparams.h"
#include "document/markparams.h"
#include "sdk/tarvexsdkjson.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QPointF>

// The SDK's values as JSON, so that one table column can hold what any
// operation returns.
namespace SdkValueForms {

inline QJsonValue ids(const QList<quint64>& list)
{
    QJsonArray out;
    for (quint64 id : list)
        out.append(qint64(id));
    return out;
}

inline QJsonValue point(const QPointF& p)
{
    return QJsonArray{p.x(), p.y()};
}

inline QJsonValue fill(const FillParams& p)
{
    return TarvexSdkJson::fillParamsToJson(p);
}

// The fifteen members in the order of the record.
inline QJsonValue laser(const LaserParams& p)
{
    return QJsonArray{p.power,       p.speed,         p.frequency,    p.repeatCount, p.keepPower,
                      p.releaseTime, p.jumpSpeed,     p.cornerDelay,  p.jumpDelay,   p.laserOnDelay,
                      p.laserOffDelay, p.pulseWidthNs, p.simpleMode,  p.zHeight,     p.useLayer0};
}

// Every member away from its default.
inline LaserParams sampleLaser()
{
    LaserParams p;
    p.power = 33;
    p.speed = 450;
    p.frequency = 20;
    p.repeatCount = 3;
    p.keepPower = 71;
    p.releaseTime = 3;
    p.jumpSpeed = 2500;
    p.cornerDelay = 6;
    p.jumpDelay = 99;
    p.laserOnDelay = 140;
    p.laserOffDelay = 160;
    p.pulseWidthNs = 100;
    p.simpleMode = true;
    p.zHeight = 1.5;
    p.useLayer0 = true;
    return p;
}

} // namespace SdkValueForms
