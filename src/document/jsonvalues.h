#pragma once

#include <QJsonValue>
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

} // namespace JsonValues
