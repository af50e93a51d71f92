/*
 * Turns loosely typed JSON values into ids, numbers, strings and lists, and tells whether a value
 * is of the kind a method expects. The readers answer an unusable value with a default, while the
 * kind checks report it, so a method that changes something runs the check first and reads
 * afterwards. Ids, integers, 64-bit numbers and colour words share one strict test for whole
 * numbers, and each adds the strings or booleans it also takes. No state is kept between calls.
 */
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
    // The variant shows whether the value is stored as an integer. Going through double would lose
    // digits above 2^53: 9007199254740993 would come back as 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        *out = variant.toLongLong();
        return true;
    }
    const double d = value.toDouble();
    // The lower bound is inclusive and the upper one exclusive: -2^63 fits a qint64, 2^63 is one
    // too many, and converting it would be undefined. 5.0 passes, 5.5 does not.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return false;
    *out = qint64(d);
    return true;
}

// Plain ASCII digits only: "007" passes, while "-1", "+5", " 5" and the empty string do not. The
// length is not limited, so callers still have to check the conversion for overflow.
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
    // A negative number wraps to the upper half of the unsigned range, the reverse of the signed
    // cast used when ids are sent.
    if (wholeNumber(value, &whole))
        return quint64(whole);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString() && decimalDigits(value.toString())) {
        // A string can name ids above the signed range, up to 18446744073709551615. A larger one
        // fails the conversion and gives 0.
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
        // Unlike an id, a signed string is taken here: "-5" gives -5. A failed conversion leaves 0
        // in the output, so only the return value tells it from a real 0.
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
    // An element that is no id becomes 0 instead of being dropped, so positions are kept: [3, "x",
    // 5] gives 3, 0, 5.
    for (const QJsonValue& element : list)
        ids << id(element);
    return ids;
}

bool isInteger(const QJsonValue& value, int* out)
{
    qint64 whole = 0;
    // The range is tested in 64 bits before narrowing, so 2147483648 is refused rather than
    // wrapped to a negative int. The output is left alone on failure.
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
    // Looked up with constFind because an absent key and an unreadable value get different answers
    // here.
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

bool colorWord(const QJsonValue& value, quint32* out)
{
    qint64 word = 0;
    // Read as 64 bits since opaque colours exceed a signed int: 0xFF000000 is 4278190080.
    if (wholeNumber(value, &word)) {
        // a whole number as it is
    } else if (value.isString() && decimalDigits(value.toString())) {
        bool ok = false;
        word = value.toString().toLongLong(&ok);
        if (!ok)
            return false;
    } else {
        return false;
    }
    if (word < 0 || word > qint64(std::numeric_limits<quint32>::max()))
        return false;
    *out = quint32(word);
    return true;
}

bool isKind(const QJsonValue& value, Kind kind)
{
    qint64 whole = 0;
    // There is no default case, so a compiler can warn when a new Kind is left out; the return
    // after the switch covers values outside the enum.
    switch (kind) {
    case Kind::Number:
        return value.isDouble();
    case Kind::Integer: {
        int n = 0;
        return isInteger(value, &n);
    }
    case Kind::Switch:
        return value.isBool();
    case Kind::String:
        return value.isString();
    case Kind::Id:
        // Stricter than the reader: true and false are refused, though id would read them as 1 and
        // 0.
        return wholeNumber(value, &whole) || (value.isString() && decimalDigits(value.toString()));
    case Kind::IdList: {
        if (!value.isArray())
            return false;
        const QJsonArray list = value.toArray();
        // One bad element refuses the whole list; an empty array passes.
        for (const QJsonValue& element : list) {
            if (!isKind(element, Kind::Id))
                return false;
        }
        return true;
    }
    case Kind::Int64:
        // int64 also reads booleans, so they have to be excluded separately.
        return isInt64(value) && !value.isBool();
    case Kind::Color: {
        quint32 word = 0;
        return colorWord(value, &word);
    }
    case Kind::Word:
        return value.isDouble() || value.isString();
    case Kind::Object:
        return value.isObject();
    case Kind::Array:
        return value.isArray();
    }
    return false;
}

QString wrongKind(const QJsonObject& params, std::initializer_list<KeyKind> keys)
{
    for (const KeyKind& k : keys) {
        const auto it = params.constFind(QLatin1String(k.key));
        // A present null matches no kind, so {"id": null} is reported while {} passes.
        if (it != params.constEnd() && !isKind(it.value(), k.kind))
            return QString::fromLatin1(k.key);
    }
    return QString();
}

} // namespace RpcParams
