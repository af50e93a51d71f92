/*
 * Moves the numbering settings between the struct and two stores: JSON objects for files and
 * variant maps for undo. The JSON side leaves out the counter position, while the map side carries
 * it, so undo can put a counter back but a load cannot. Both readers replace a blank source id
 * with the local source and a zero step with 1.
 */
#include "numbering/numberingconfig.h"

#include "document/jsonvalues.h"

#include <QJsonValue>
#include <QVariant>

namespace {

// The names are stored in files: renaming one makes older files fall back to that field's default
// without an error.
const QLatin1String kEnabledKey("enabled");
const QLatin1String kSourceKey("sourceLogicalId");
const QLatin1String kFormatKey("format");
const QLatin1String kPrefixKey("prefix");
const QLatin1String kSuffixKey("suffix");
const QLatin1String kPaddingKey("padding");
const QLatin1String kStartKey("startValue");
const QLatin1String kStepKey("step");
// This key and the next are used by the variant maps only.
const QLatin1String kCurrentKey("currentValue");
const QLatin1String kCurrentSetKey("currentValueSet");

// These three have to match the member initialisers in the struct, or a missing key would differ
// from a fresh config.
constexpr qint32 kDefaultPadding = 3;
constexpr qint64 kDefaultStart = 1;
constexpr qint64 kDefaultStep = 1;

QString sourceOrLocal(const QString& id)
{
    // " a " becomes "a", and an id of spaces only becomes "local".
    const QString trimmed = id.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(NumberingConfig::kLocalSource) : trimmed;
}

} // namespace

bool NumberingConfig::operator==(const NumberingConfig& o) const
{
    // The counter position takes part, so two configs that differ only in how far they have
    // counted are unequal.
    return enabled == o.enabled && sourceLogicalId == o.sourceLogicalId && format == o.format
        && prefix == o.prefix && suffix == o.suffix && padding == o.padding
        && startValue == o.startValue && step == o.step && currentValue == o.currentValue
        && currentValueSet == o.currentValueSet;
}

void NumberingConfig::serialize(QJsonObject& out) const
{
    out[kEnabledKey] = enabled;
    out[kSourceKey] = sourceLogicalId;
    out[kFormatKey] = format;
    out[kPrefixKey] = prefix;
    out[kSuffixKey] = suffix;
    out[kPaddingKey] = padding;
    // As a JSON number, 9007199254740993 could pass through a double and come back as
    // 9007199254740992.
    out[kStartKey] = QString::number(startValue);
    out[kStepKey] = QString::number(step);
}

void NumberingConfig::deserialize(const QJsonObject& in)
{
    // Only a JSON boolean can switch numbering on; 1 or "true" reads as off.
    const QJsonValue e = in.value(kEnabledKey);
    enabled = e.isBool() ? e.toBool() : false;
    const QJsonValue s = in.value(kSourceKey);
    sourceLogicalId = sourceOrLocal(s.isString() ? s.toString() : QString());
    const QJsonValue f = in.value(kFormatKey);
    format = f.isString() ? f.toString() : QString::fromLatin1(kDefaultFormat);
    prefix = in.value(kPrefixKey).toString();
    suffix = in.value(kSuffixKey).toString();
    padding = JsonValues::wholeInt32(in.value(kPaddingKey), kDefaultPadding);
    startValue = JsonValues::counter64(in.value(kStartKey), kDefaultStart);
    step = JsonValues::counter64(in.value(kStepKey), kDefaultStep);
    if (step == 0)
        step = kDefaultStep;
}

QVariantMap NumberingConfig::toVariant() const
{
    QVariantMap m;
    m.insert(kEnabledKey, enabled);
    m.insert(kSourceKey, sourceLogicalId);
    m.insert(kFormatKey, format);
    m.insert(kPrefixKey, prefix);
    m.insert(kSuffixKey, suffix);
    m.insert(kPaddingKey, padding);
    m.insert(kStartKey, startValue);
    m.insert(kStepKey, step);
    m.insert(kCurrentKey, currentValue);
    // A missing key reads back as false, which keeps "not initialised" apart from a counter that
    // really stands at 0.
    if (currentValueSet)
        m.insert(kCurrentSetKey, true);
    return m;
}

void NumberingConfig::fromVariant(const QVariantMap& m)
{
    enabled = m.value(kEnabledKey, false).toBool();
    sourceLogicalId = sourceOrLocal(m.value(kSourceKey, QString::fromLatin1(kLocalSource)).toString());
    format = m.value(kFormatKey, QString::fromLatin1(kDefaultFormat)).toString();
    prefix = m.value(kPrefixKey).toString();
    suffix = m.value(kSuffixKey).toString();
    padding = m.value(kPaddingKey, kDefaultPadding).toInt();
    startValue = m.value(kStartKey, qint64(0)).toLongLong();
    step = m.value(kStepKey, kDefaultStep).toLongLong();
    currentValue = m.value(kCurrentKey, qint64(0)).toLongLong();
    currentValueSet = m.value(kCurrentSetKey, false).toBool();
    if (step == 0)
        step = kDefaultStep;
}
