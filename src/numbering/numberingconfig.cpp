#include "numbering/numberingconfig.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

const QString kLocalSource = QStringLiteral("local");
const QString kDefaultFormat = QStringLiteral("{prefix}{n}{suffix}");

QString sourceOrLocal(const QString& id)
{
    const QString trimmed = id.trimmed();
    return trimmed.isEmpty() ? kLocalSource : trimmed;
}

// Decimal strings are the file form; plain numbers from older writers are
// truncated toward zero.
qint64 readCounter(const QJsonValue& v, qint64 fallback)
{
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        const double t = std::trunc(d);
        if (t >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (t <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return qint64(t);
    }
    return fallback;
}

int readPadding(const QJsonValue& v)
{
    if (!v.isDouble())
        return 3;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < double(std::numeric_limits<qint32>::min())
        || d > double(std::numeric_limits<qint32>::max()))
        return 3;
    return int(d);
}

} // namespace

bool NumberingConfig::operator==(const NumberingConfig& o) const
{
    return enabled == o.enabled && sourceLogicalId == o.sourceLogicalId && format == o.format
        && prefix == o.prefix && suffix == o.suffix && padding == o.padding
        && startValue == o.startValue && step == o.step && currentValue == o.currentValue;
}

void NumberingConfig::serialize(QJsonObject& out) const
{
    out.insert(QStringLiteral("enabled"), enabled);
    out.insert(QStringLiteral("sourceLogicalId"), sourceLogicalId);
    out.insert(QStringLiteral("format"), format);
    out.insert(QStringLiteral("prefix"), prefix);
    out.insert(QStringLiteral("suffix"), suffix);
    out.insert(QStringLiteral("padding"), padding);
    out.insert(QStringLiteral("startValue"), QString::number(startValue));
    out.insert(QStringLiteral("step"), QString::number(step));
}

void NumberingConfig::deserialize(const QJsonObject& in)
{
    const QJsonValue en = in.value(QStringLiteral("enabled"));
    enabled = en.isBool() && en.toBool();
    const QJsonValue src = in.value(QStringLiteral("sourceLogicalId"));
    sourceLogicalId = sourceOrLocal(src.isString() ? src.toString() : kLocalSource);
    const QJsonValue fmt = in.value(QStringLiteral("format"));
    format = fmt.isString() ? fmt.toString() : kDefaultFormat;
    prefix = in.value(QStringLiteral("prefix")).toString();
    suffix = in.value(QStringLiteral("suffix")).toString();
    padding = readPadding(in.value(QStringLiteral("padding")));
    startValue = readCounter(in.value(QStringLiteral("startValue")), 1);
    step = readCounter(in.value(QStringLiteral("step")), 1);
    if (step == 0)
        step = 1;
}

QVariantMap NumberingConfig::toVariant() const
{
    QVariantMap map;
    map.insert(QStringLiteral("enabled"), enabled);
    map.insert(QStringLiteral("sourceLogicalId"), sourceLogicalId);
    map.insert(QStringLiteral("format"), format);
    map.insert(QStringLiteral("prefix"), prefix);
    map.insert(QStringLiteral("suffix"), suffix);
    map.insert(QStringLiteral("padding"), padding);
    map.insert(QStringLiteral("startValue"), startValue);
    map.insert(QStringLiteral("step"), step);
    map.insert(QStringLiteral("currentValue"), currentValue);
    return map;
}

void NumberingConfig::fromVariant(const QVariantMap& map)
{
    enabled = map.value(QStringLiteral("enabled"), false).toBool();
    sourceLogicalId = sourceOrLocal(map.value(QStringLiteral("sourceLogicalId"), kLocalSource).toString());
    format = map.value(QStringLiteral("format"), kDefaultFormat).toString();
    prefix = map.value(QStringLiteral("prefix")).toString();
    suffix = map.value(QStringLiteral("suffix")).toString();
    padding = map.value(QStringLiteral("padding"), 3).toInt();
    startValue = map.value(QStringLiteral("startValue"), 0).toLongLong();
    step = map.value(QStringLiteral("step"), 1).toLongLong();
    currentValue = map.value(QStringLiteral("currentValue"), 0).toLongLong();
    if (step == 0)
        step = 1;
}
