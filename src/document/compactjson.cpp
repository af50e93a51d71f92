/*
 * Turns a QJsonObject into compact JSON text at the end of a std::string. append converts the
 * object to a QCborMap and passes it to appendMap; from there appendMap, appendArray and
 * appendValue call one another down the nested values, while the string, integer and double
 * helpers write the leaves. The helpers share one output string and only add to its end, so the
 * text grows in a single pass and whatever the caller already had stays in front. The recursion
 * goes as deep as the record is nested.
 */
#include "document/compactjson.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <charconv>
#include <cmath>

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, char16_t u)
{
    // Takes the four hex digits from the top nibble down and keeps leading zeros: 0x1f gives the
    // digits 001f.
    const char escape[] = {'\\', 'u', kHex[(u >> 12) & 0xf], kHex[(u >> 8) & 0xf], kHex[(u >> 4) & 0xf],
                           kHex[u & 0xf]};
    out.append(escape, sizeof escape);
}

// UTF-8 with JSON's escapes; a lone surrogate, which has no UTF-8 form, is
// written as its \u escape.
void appendString(std::string& out, const QString& text)
{
    out.push_back('"');
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                out.push_back(char(u));
                continue;
            }
            switch (u) {
            case '"': out.append("\\\"", 2); break;
            case '\\': out.append("\\\\", 2); break;
            case '\b': out.append("\\b", 2); break;
            case '\f': out.append("\\f", 2); break;
            case '\n': out.append("\\n", 2); break;
            case '\r': out.append("\\r", 2); break;
            case '\t': out.append("\\t", 2); break;
            default: appendEscape(out, u); break;
            }
        } else if (u < 0x800) {
            // Two bytes hold 0x80 to 0x7ff: for 0xe9 they are 0xc0 | 3 = 0xc3 and 0x80 | 0x29 =
            // 0xa9.
            out.push_back(char(0xc0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3f)));
        } else if (QChar::isSurrogate(u)) {
            // The test p < end keeps the look-ahead inside the text, and *p++ consumes the low
            // half so the loop does not meet it again. 0xd83d and 0xde00 join to 0x1f600, written
            // as f0 9f 98 80.
            if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                out.push_back(char(0xf0 | (c >> 18)));
                out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
                out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
                out.push_back(char(0x80 | (c & 0x3f)));
            } else {
                appendEscape(out, u);
            }
        } else {
            out.push_back(char(0xe0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3f)));
            out.push_back(char(0x80 | (u & 0x3f)));
        }
    }
    out.push_back('"');
}

// Integers as their digits; other numbers in the shortest form that reads
// back exactly, fixed or with an exponent, whichever is shorter (fixed on a
// tie); what is not finite as null, the one thing JSON has for it.
void appendInteger(std::string& out, qint64 n)
{
    char digits[24];
    // to_chars writes no terminating zero, so the length comes from result.ptr. The longest value,
    // -9223372036854775808, has 20 characters and fits.
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, std::size_t(result.ptr - digits));
}

void appendDouble(std::string& out, double d)
{
    // to_chars would write inf or nan here, which no JSON parser has to accept.
    if (!std::isfinite(d)) {
        out.append("null", 4);
        return;
    }
    char digits[32];
    // The shortest form needs at most 24 characters, as in -2.2250738585072014e-308, so 32 are
    // enough. A whole value has no decimal point: 1.0 is written as 1.
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, d);
    out.append(digits, std::size_t(result.ptr - digits));
}

// A record's values are walked as the containers they are kept in: that
// reads each element in place where going through QJsonValue would copy it.
void appendValue(std::string& out, const QCborValueConstRef& value);

void appendArray(std::string& out, const QCborArray& array)
{
    out.push_back('[');
    for (auto it = array.constBegin(); it != array.constEnd(); ++it) {
        // The comma goes before each element but the first, so an empty array gives [] and there
        // is no trailing comma.
        if (it != array.constBegin())
            out.push_back(',');
        appendValue(out, *it);
    }
    out.push_back(']');
}

void appendMap(std::string& out, const QCborMap& map)
{
    out.push_back('{');
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it != map.constBegin())
            out.push_back(',');
        appendString(out, it.key().toString());
        out.push_back(':');
        appendValue(out, it.value());
    }
    out.push_back('}');
}

void appendValue(std::string& out, const QCborValueConstRef& value)
{
    switch (value.type()) {
    case QCborValue::Integer:
        appendInteger(out, value.toInteger());
        break;
    case QCborValue::Double:
        appendDouble(out, value.toDouble());
        break;
    case QCborValue::False:
        out.append("false", 5);
        break;
    case QCborValue::True:
        out.append("true", 4);
        break;
    case QCborValue::String:
        appendString(out, value.toString());
        break;
    case QCborValue::Array:
        appendArray(out, value.toArray());
        break;
    case QCborValue::Map:
        appendMap(out, value.toMap());
        break;
    // Takes null itself and also every type without a case above, so each key and array position
    // still gets a value and the text stays well formed.
    default:
        out.append("null", 4);
        break;
    }
}

} // namespace

namespace CompactJson {

void append(std::string& out, const QJsonObject& object)
{
    appendMap(out, QCborMap::fromJsonObject(object));
}

} // namespace CompactJson
