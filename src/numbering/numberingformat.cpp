/*
 * Turns a numbering template and one counter value into text, and does the arithmetic on counter
 * positions. formatText walks the template and passes what stands between braces to expandToken,
 * which takes its answer from the settings, the value or the round values. Where the round values
 * lack an entry, the clock or a random generator fills in, so two renderings outside a round can
 * differ. The remaining functions convert between the stored position, which runs one step ahead,
 * and the value an object shows.
 */
#include "numbering/numberingformat.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <limits>

namespace {

// Stand-ins for doubled braces while tokens are looked for (private use area).
constexpr QChar kOpenBrace(0xE000);
constexpr QChar kCloseBrace(0xE001);

// Digits of |n| in base: the magnitude is taken unsigned, so the 64-bit
// minimum has digits too.
QString signedDigits(qint64 n, int base, bool upper = false)
{
    // Negating in unsigned arithmetic avoids signed overflow: for -2^63, quint64(n) is 2^63 and 0
    // - 2^63 wraps to 2^63 again, the right magnitude.
    const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    QString digits = QString::number(magnitude, base);
    if (upper)
        digits = digits.toUpper();
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString justified(const QString& digits, int width, QChar fill)
{
    // rightJustified pads but does not cut here, so 12345 in width 3 keeps its five digits.
    return digits.rightJustified(qMin(width, Numbering::kMaxWidth), fill);
}

// The settings' padding counts only for an empty spec. With n = 42 and padding 5: empty gives
// 00042, raw gives 42, HEX gives 2A, base36 gives 16 and 06d gives 000042.
QString formatNSpec(const QString& spec, qint64 n, int padding)
{
    const QString t = spec.trimmed();
    if (t.isEmpty())
        return padding > 0 ? justified(signedDigits(n, 10), padding, QLatin1Char('0')) : signedDigits(n, 10);
    if (t.compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0)
        return signedDigits(n, 10);
    if (t == QLatin1String("hex"))
        return signedDigits(n, 16);
    if (t == QLatin1String("HEX"))
        return signedDigits(n, 16, true);
    // A bare "base" goes to the width branch and fails its pattern, while base40 enters here and
    // fails the range check; both end at the verbatim return.
    if (t.startsWith(QLatin1String("base"), Qt::CaseInsensitive) && t.size() > 4) {
        bool ok = false;
        const int base = t.mid(4).toInt(&ok, 10);
        if (ok && base >= 2 && base <= 36)
            return signedDigits(n, base);
    } else {
        // The first group tells zero fill from space fill. In "0d" the second group needs the only
        // digit, so the width is 0 and the plain digits come out.
        static const QRegularExpression widthSpec(QStringLiteral("^(0?)(\\d+)d$"));
        const QRegularExpressionMatch m = widthSpec.match(t);
        if (m.hasMatch()) {
            bool ok = false;
            const int width = m.captured(2).toInt(&ok, 10);
            // A width too large for an int clears ok and is treated like width 0: no padding.
            if (!ok || width <= 0)
                return signedDigits(n, 10);
            return justified(signedDigits(n, 10), width,
                             m.capturedLength(1) > 0 ? QLatin1Char('0') : QLatin1Char(' '));
        }
    }
    // Rebuilt from the untrimmed spec, so an unknown token appears just as it was typed.
    return QLatin1String("{n:") + spec + QLatin1Char('}');
}

QDateTime getRoundDatetime(const QHash<QString, QVariant>& roundValues)
{
    const auto it = roundValues.constFind(QStringLiteral("datetime"));
    if (it != roundValues.constEnd()) {
        const QDateTime dt = it->toDateTime();
        if (dt.isValid())
            return dt;
    }
    // Reached when the entry is missing or is no valid date; each date or time token then reads
    // the clock for itself.
    return QDateTime::currentDateTime();
}

// The round's text under key, when it has one that converts to text.
bool roundText(const QHash<QString, QVariant>& roundValues, const QString& key, QString* out)
{
    const auto it = roundValues.constFind(key);
    if (it == roundValues.constEnd() || !it->canConvert<QString>())
        return false;
    *out = it->toString();
    return true;
}

// The expansion of one token; false for an unknown token.
bool expandToken(const QString& token, const NumberingConfig& cfg, qint64 n,
                 const QHash<QString, QVariant>& roundValues, QString* out)
{
    if (token == QLatin1String("n")) {
        *out = formatNSpec(QString(), n, cfg.padding);
        return true;
    }
    if (token.startsWith(QLatin1String("n:"))) {
        *out = formatNSpec(token.mid(2), n, cfg.padding);
        return true;
    }
    // Prefix and suffix go straight to the output and are not scanned again, so {n} inside a
    // prefix stays literal.
    if (token == QLatin1String("prefix")) {
        *out = cfg.prefix;
        return true;
    }
    if (token == QLatin1String("suffix")) {
        *out = cfg.suffix;
        return true;
    }
    // Both names are five characters long with the colon and take the same format string, so
    // date:HH gives the hour too.
    if (token.startsWith(QLatin1String("date:")) || token.startsWith(QLatin1String("time:"))) {
        *out = getRoundDatetime(roundValues).toString(token.mid(5));
        return true;
    }
    // Letter case matters in these formats: MM is the month and mm the minute. All are
    // zero-padded, so March gives 03.
    static const QHash<QString, QString> fields = {
        {QStringLiteral("year"), QStringLiteral("yyyy")},   {QStringLiteral("month"), QStringLiteral("MM")},
        {QStringLiteral("day"), QStringLiteral("dd")},      {QStringLiteral("hour"), QStringLiteral("HH")},
        {QStringLiteral("minute"), QStringLiteral("mm")},   {QStringLiteral("second"), QStringLiteral("ss")},
    };
    const auto field = fields.constFind(token);
    if (field != fields.constEnd()) {
        *out = getRoundDatetime(roundValues).toString(*field);
        return true;
    }
    if (token == QLatin1String("uuid")) {
        if (!roundText(roundValues, token, out))
            *out = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return true;
    }
    if (token == QLatin1String("timestamp")) {
        const auto it = roundValues.constFind(token);
        *out = QString::number(it != roundValues.constEnd() ? it->toLongLong()
                                                            : QDateTime::currentMSecsSinceEpoch());
        return true;
    }
    if (token.startsWith(QLatin1String("random:"))) {
        bool ok = false;
        const int count = token.mid(7).toInt(&ok, 10);
        // Returning false makes formatText write the token back with its braces, as for an unknown
        // name.
        if (!ok || count < 1 || count > Numbering::kMaxRandomDigits)
            return false;
        // The key is rebuilt from the parsed number, so random:06 finds the round's entry for
        // random:6.
        if (!roundText(roundValues, QLatin1String("random:") + QString::number(count), out))
            *out = Numbering::randomDigits(count);
        return true;
    }
    return false;
}

} // namespace

namespace Numbering {

QString formatText(const NumberingConfig& cfg, qint64 n, const QHash<QString, QVariant>& roundValues)
{
    QString tpl = cfg.format.isEmpty() ? QStringLiteral("{n}") : cfg.format;
    // Doubled braces must be hidden before the scan: {{n}} then holds no token and comes out as
    // the literal {n}.
    tpl.replace(QLatin1String("{{"), QString(kOpenBrace));
    tpl.replace(QLatin1String("}}"), QString(kCloseBrace));

    QString out;
    out.reserve(tpl.size());
    qsizetype i = 0;
    while (i < tpl.size()) {
        const QChar c = tpl.at(i);
        if (c != QLatin1Char('{')) {
            out.append(c);
            ++i;
            continue;
        }
        // Without a closing brace the rest of the template is copied unchanged and the scan ends.
        const qsizetype close = tpl.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0) {
            out.append(QStringView(tpl).mid(i));
            break;
        }
        const QString token = tpl.mid(i + 1, close - i - 1);
        QString expansion;
        if (expandToken(token, cfg, n, roundValues, &expansion))
            out.append(expansion);
        else
            out.append(QLatin1Char('{') + token + QLatin1Char('}'));
        i = close + 1;
    }
    // Only after the scan may the real braces return; any earlier they would be read as tokens.
    out.replace(kOpenBrace, QLatin1Char('{'));
    out.replace(kCloseBrace, QLatin1Char('}'));
    return out;
}

qint64 localValue(const NumberingConfig& cfg)
{
    return hasLocalPosition(cfg) ? cfg.currentValue : cfg.startValue;
}

bool hasLocalPosition(const NumberingConfig& cfg)
{
    // The flag is needed only to tell a stored 0 from a counter that never started; any other
    // value counts as a position by itself.
    return cfg.currentValueSet || cfg.currentValue != 0;
}

qint64 shownValue(const NumberingConfig& cfg)
{
    // This test must precede the subtraction, or a counter without a position would show 0 - step.
    // With position 115 and step 5 the result is 110.
    if (!hasLocalPosition(cfg))
        return cfg.startValue;
    qint64 value = 0;
    if (__builtin_sub_overflow(cfg.currentValue, cfg.step, &value))
        return cfg.currentValue;
    return value;
}

NumberingConfig atStartValue(NumberingConfig cfg)
{
    cfg.currentValue = advancedBy(cfg.startValue, cfg.step);
    // The sum can be 0: start -1 with step 1 stores 0, which without the flag would read as no
    // position, and localValue would hand out -1 again.
    cfg.currentValueSet = true;
    return cfg;
}

QString sourceErrorText(const QString& logicalId)
{
    const QString id = logicalId.trimmed();
    return id.isEmpty() ? QStringLiteral("ERROR!") : id + QStringLiteral(" ERROR!");
}

qint64 advancedBy(qint64 value, qint64 step)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(value, step, &sum))
        return sum;
    // Overflow happens only in the direction of the step, so its sign names the limit; a step of 0
    // cannot get here.
    return step > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

QString randomDigits(int count)
{
    QString digits;
    digits.reserve(count);
    auto* rng = QRandomGenerator::global();
    // The upper bound of bounded is exclusive: the first digit is drawn from 1 to 9, the others
    // from 0 to 9.
    for (int i = 0; i < count; ++i)
        digits.append(QChar(u'0' + (i == 0 ? rng->bounded(1, 10) : rng->bounded(10))));
    return digits;
}

} // namespace Numbering
