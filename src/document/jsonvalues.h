#pragma once

#include <QJsonValue>
#include <QString>
#include <cmath>
#include <limits>

// Reading numbers out of records that come from files: a value counts as an
// integer only when it is a whole JSON number within 32 bits.
namespace JsonValues {

inline qint32 wholeInt32(const QJsonValue& v, qint32 fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < double(std::numeric_limits<qint32>::min())
        || d > double(std::numeric_limits<qint32>::max()))
        return fallback;
    return qint32(d);
}

// A 64-bit counter as records keep it: a decimal string (0 when it does not
// parse), or a number truncated toward zero and held to the 64-bit range;
// other types and a missing key give the fallback.
inline qint64 counter64(const QJsonValue& v, qint64 fallback)
{
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        if (!std::isfinite(d))
            return fallback;
        if (d <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        if (d >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(d);
    }
    return fallback;
}

} // namespace JsonValues
