#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>

// How RPC methods read their parameters: each value only from the JSON type
// of its kind, anything else (or a missing key) giving the method's default.
namespace RpcParams {

// A whole JSON number within the signed 32-bit range.
inline int integer(const QJsonObject& params, const QString& key, int fallback)
{
    const QJsonValue v = params.value(key);
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(d);
}

// A JSON string; other types read as empty, a missing key as the default.
inline QString string(const QJsonObject& params, const QString& key, const QString& fallback = {})
{
    if (!params.contains(key))
        return fallback;
    const QJsonValue v = params.value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace RpcParams
