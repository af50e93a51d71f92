#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <initializer_list>

// The one way every RPC method reads its parameters: a value of the wrong
// JSON type, or a missing key, gives the default.
namespace RpcParams {

// A whole JSON number, a string of decimal digits, true (1) or false (0);
// anything else 0, which names no object.
quint64 id(const QJsonValue& value);
quint64 id(const QJsonObject& params, const QString& key = QStringLiteral("id"));
qint64 int64(const QJsonObject& params, const QString& key, qint64 fallback = 0);
// What `int64` reads as a value rather than as its fallback.
bool isInt64(const QJsonValue& value);
// A JSON array of ids in the given order, duplicates kept; not an array: none.
QList<quint64> idList(const QJsonObject& params, const QString& key);

// A whole JSON number within the signed 32-bit range.
int integer(const QJsonObject& params, const QString& key, int fallback = 0);
// A layer slot, strictly: a whole JSON number within the signed 32-bit range.
// A missing key gives `missing`; a present value that is no such number (a
// string, a boolean, a fraction, null) gives -1, a slot no method takes, so
// that it is refused or ignored as an out-of-range slot is and never lands
// on another slot. Unlike an id, "3" and true name no slot.
int layer(const QJsonObject& params, int missing, const QString& key = QStringLiteral("layer"));
bool isInteger(const QJsonValue& value, int* out);
double number(const QJsonObject& params, const QString& key, double fallback = 0.0);
bool boolean(const QJsonObject& params, const QString& key, bool fallback = false);
QString string(const QJsonObject& params, const QString& key);
// As above, but a missing key gives the fallback (a present non-string is still empty).
QString string(const QJsonObject& params, const QString& key, const QString& fallback);
QJsonObject object(const QJsonObject& params, const QString& key);
QJsonArray array(const QJsonObject& params, const QString& key);

// What a method that changes something takes for a key. A present value of
// another kind is refused rather than read as the default: "true" is no
// switch, 5 no text, "5" no list of ids.
enum class Kind {
    Number,  // any JSON number
    Integer, // as `integer` reads
    Switch,  // JSON true or false
    String,  // a JSON string
    Id,      // a whole JSON number or a string of decimal digits
    IdList,  // a JSON array of ids
    Int64,   // as `int64` reads: a whole number or a decimal string
    Color,   // a 32-bit ARGB word: a whole number or decimal string in 0..2^32-1
    Word,    // a number or a string, its value checked by the method (modes)
    Object,  // a JSON object
    Array,   // a JSON array
};

struct KeyKind
{
    const char* key;
    Kind kind;
};

bool isKind(const QJsonValue& value, Kind kind);
// The first present key whose value is not of its kind, in the order given;
// empty when none. Absent keys pass: they keep the method's default.
QString wrongKind(const QJsonObject& params, std::initializer_list<KeyKind> keys);
// A colour word as `Kind::Color` takes it; false for anything else.
bool colorWord(const QJsonValue& value, quint32* out);

} // namespace RpcParams
