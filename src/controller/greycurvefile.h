#pragma once

#include "settings/appsettings.h"

#include <QList>
#include <QPointF>
#include <QString>

// The ".gry" grey-curve files: control points (x = grey level, y = power
// byte, both nominally 0..255, in ascending x) and the 256-entry grey array
// interpolated from them. The header lines are written for people; the
// reader takes the points alone.
class GreyCurveFile
{
public:
    using GreyArray = AppSettings::GreyArray;

    // Bounds on outside files, checked before anything is allocated or kept.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kMaxPoints = 65536;

    // count points (at least 2) from (0, 255) falling evenly to (255, 0).
    static QList<QPointF> defaultCurve(int count);
    // The grey array of a curve: linear between neighbouring points and
    // extrapolated before the first and after the last, rounded half away
    // from zero and limited to 0..255. Fewer than 2 points give 255 - i.
    static GreyArray toGreyArray(const QList<QPointF>& points);
    // v rounded half away from zero and limited to 0..255; NaN gives 0.
    static quint8 powerByte(double v);
    // points is replaced only on success: a readable regular file of at most
    // kMaxFileBytes with 2..kMaxPoints points.
    static bool loadPoints(const QString& path, QList<QPointF>& points);
    // loadPoints, then linear interpolation (extrapolated before the first
    // and after the last point); array is replaced only on success.
    static bool loadArray(const QString& path, GreyArray& array);
    // Replaces the file whole or not at all.
    static bool savePoints(const QString& path, const QList<QPointF>& points, quint16 laserType,
                           const QString& laserName);
};
