#include "rpc/rpcparams.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace RpcParams {

namespace {

// A whole JSON number as a signed 64-bit value; integers keep their exact
// value, doubles only when whole and inside the range.
bool wholeNumber(const QJsonValue& value, qint64* out)
{
    if (!value.isDouble())
        return false;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        *out = variant.toLongLong();
        return true;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return false;
    *out = qint64(d);
    return true;
}

bool decimalDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

quint64 id(const QJsonValue& value)
{
    qint64 whole = 0;
    if (wholeNumber(value, &whole))
        return quint64(whole);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString() && decimalDigits(value.toString())) {
        bool ok = false;
        const quint64 n = value.toString().toULongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

quint64 id(const QJsonObject& params, const QString& key)
{
    return id(params.value(key));
}

namespace {

bool readInt64(const QJsonValue& value, qint64* out)
{
    if (wholeNumber(value, out))
        return true;
    if (value.isBool()) {
        *out = value.toBool() ? 1 : 0;
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        *out = value.toString().toLongLong(&ok);
        return ok;
    }
    return false;
}

} // namespace

qint64 int64(const QJsonObject& params, const QString& key, qint64 fallback)
{
    qint64 n = 0;
    return readInt64(params.value(key), &n) ? n : fallback;
}

bool isInt64(const QJsonValue& value)
{
    qint64 n = 0;
    return readInt64(value, &n);
}

QList<quint64> idList(const QJsonObject& params, const QString& key)
{
    QList<quint64> ids;
    const QJsonValue value = params.value(key);
    if (!value.isArray())
        return ids;
    const QJsonArray list = value.toArray();
    ids.reserve(list.size());
    for (const QJsonValue& element : list)
        ids << id(element);
    return ids;
}

bool isInteger(const QJsonValue& value, int* out)
{
    qint64 whole = 0;
    if (!wholeNumber(value, &whole) || whole < std::numeric_limits<int>::min()
        || whole > std::numeric_limits<int>::max())
        return false;
    *out = int(whole);
    return true;
}

int integer(const QJsonObject& params, const QString& key, int fallback)
{
    int value = 0;
    return isInteger(params.value(key), &value) ? value : fallback;
}

int layer(const QJsonObject& params, int missing, const QString& key)
{
    const auto it = params.constFind(key);
    if (it == params.constEnd())
        return missing;
    int value = 0;
    return isInteger(it.value(), &value) ? value : -1;
}

double number(const QJsonObject& params, const QString& key, double fallback)
{
    const QJsonValue value = params.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

bool boolean(const QJsonObject& params, const QString& key, bool fallback)
{
    const QJsonValue value = params.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QString string(const QJsonObject& params, const QString& key)
{
    const QJsonValue value = params.value(key);
    return value.isString() ? value.toString() : QString();
}

QString string(const QJsonObject& params, const QString& key, const QString& fallback)
{
    return params.contains(key) ? string(params, key) : fallback;
}

QJsonObject object(const QJsonObject& params, const QString& key)
{
    return params.value(key).toObject();
}

QJsonArray array(const QJsonObject& params, const QString& key)
{
    return params.value(key).toArray();
}

QString wrongKind(const QJsonObject& params, std::initializer_list<const char*> numbers,
                  std::initializer_list<const char*> integers, std::initializer_list<const char*> switches)
{
    const auto firstWrong = [&params](std::initializer_list<const char*> keys, auto isRightKind) {
        for (const char* key : keys) {
            const auto it = params.constFind(QLatin1String(key));
            if (it != params.constEnd() && !isRightKind(it.value()))
                return QString::fromLatin1(key);
        }
        return QString();
    };
    QString key = firstWrong(numbers, [](const QJsonValue& v) { return v.isDouble(); });
    if (key.isEmpty())
        key = firstWrong(integers, [](const QJsonValue& v) {
            int whole = 0;
            return isInteger(v, &whole);
        });
    if (key.isEmpty())
        key = firstWrong(switches, [](const QJsonValue& v) { return v.isBool(); });
    return key;
}

} // namespace RpcParams
