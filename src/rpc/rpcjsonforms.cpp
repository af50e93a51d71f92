#include "rpc/rpcjsonforms.h"

#include "document/jsonvalues.h"
#include "numbering/numberingformat.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace RpcJson {

qint32 toInt(const QJsonValue& v, qint32 fallback)
{
    return JsonValues::wholeInt32(v, fallback);
}

double toDouble(const QJsonValue& v, double fallback)
{
    return v.isDouble() ? v.toDouble() : fallback;
}

bool toBool(const QJsonValue& v, bool fallback)
{
    return v.isBool() ? v.toBool() : fallback;
}

QString toString(const QJsonValue& v)
{
    return v.isString() ? v.toString() : QString();
}

qint64 toInt64(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    case QJsonValue::Double: {
        // Whole numbers parsed from text are held as integers and keep all
        // 64 bits, which their double form would round.
        const QVariant held = v.toVariant();
        if (held.typeId() == QMetaType::LongLong)
            return held.toLongLong();
        const double d = std::round(v.toDouble());
        if (std::isnan(d))
            return 0;
        // A plain cast of a double beyond the range is undefined (in practice
        // it wraps to the minimum, turning a huge step into a negative one).
        if (d <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        if (d >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(d);
    }
    default:
        return 0;
    }
}

} // namespace RpcJson

namespace {

// The laser fields in the order they are written and read.
struct LaserNumberKey
{
    const char* key;
    double LaserParams::*field;
};

const LaserNumberKey kLaserNumbers[] = {
    {"power", &LaserParams::power},
    {"speed", &LaserParams::speed},
    {"frequency", &LaserParams::frequency},
    {"keepPower", &LaserParams::keepPower},
    {"releaseTime", &LaserParams::releaseTime},
    {"jumpSpeed", &LaserParams::jumpSpeed},
    {"cornerDelay", &LaserParams::cornerDelay},
    {"jumpDelay", &LaserParams::jumpDelay},
    {"laserOnDelay", &LaserParams::laserOnDelay},
    {"laserOffDelay", &LaserParams::laserOffDelay},
    {"pulseWidthNs", &LaserParams::pulseWidthNs},
    {"zHeight", &LaserParams::zHeight},
};

const QLatin1String kRepeatCount("repeatCount");
const QLatin1String kSimpleMode("simpleMode");
const QLatin1String kUseLayer0("useLayer0");

const QLatin1String kEnabled("enabled");
const QLatin1String kSource("source");
const QLatin1String kFormat("format");
const QLatin1String kPrefix("prefix");
const QLatin1String kSuffix("suffix");
const QLatin1String kPadding("padding");
const QLatin1String kStartValue("startValue");
const QLatin1String kStep("step");
const QLatin1String kCurrentValue("currentValue");
const QLatin1String kNextText("nextText");

} // namespace

QJsonObject laserParamsToJson(const LaserParams& params)
{
    QJsonObject json;
    for (const LaserNumberKey& k : kLaserNumbers)
        json.insert(QLatin1String(k.key), params.*k.field);
    json.insert(kRepeatCount, params.repeatCount);
    json.insert(kSimpleMode, params.simpleMode);
    json.insert(kUseLayer0, params.useLayer0);
    return json;
}

void applyLaserJson(const QJsonObject& json, LaserParams& params)
{
    for (const LaserNumberKey& k : kLaserNumbers) {
        const QLatin1String key(k.key);
        if (json.contains(key))
            params.*k.field = RpcJson::toDouble(json.value(key));
    }
    if (json.contains(kRepeatCount))
        params.repeatCount = RpcJson::toInt(json.value(kRepeatCount));
    if (json.contains(kSimpleMode))
        params.simpleMode = RpcJson::toBool(json.value(kSimpleMode));
    if (json.contains(kUseLayer0))
        params.useLayer0 = RpcJson::toBool(json.value(kUseLayer0));
}

QJsonObject fillParamsToJson(const FillParams& params)
{
    return QJsonObject{
        {QStringLiteral("type"), params.type},
        {QStringLiteral("spacing"), params.spacing},
        {QStringLiteral("angle"), params.angle},
        {QStringLiteral("inset"), params.inset},
        {QStringLiteral("direction"), params.direction},
        {QStringLiteral("align"), qint32(params.align)},
        {QStringLiteral("fillLayer"), params.fillLayer},
        {QStringLiteral("repeatCount"), params.repeatCount},
        {QStringLiteral("drawOutline"), params.drawOutline},
        {QStringLiteral("walkEdge"), params.walkEdge},
        {QStringLiteral("enabled"), params.isActive()},
    };
}

FillParams fillParamsFromJson(const QJsonObject& json)
{
    FillParams p;
    p.type = RpcJson::toInt(json.value(QLatin1String("type")));
    p.direction = RpcJson::toInt(json.value(QLatin1String("direction")));
    p.fillLayer = RpcJson::toInt(json.value(QLatin1String("fillLayer")));
    p.repeatCount = RpcJson::toInt(json.value(QLatin1String("repeatCount")));
    p.align = FillAlign(RpcJson::toInt(json.value(QLatin1String("align"))));
    p.spacing = RpcJson::toDouble(json.value(QLatin1String("spacing")));
    p.angle = RpcJson::toDouble(json.value(QLatin1String("angle")));
    p.inset = RpcJson::toDouble(json.value(QLatin1String("inset")));
    p.walkEdge = RpcJson::toBool(json.value(QLatin1String("walkEdge")));
    p.drawOutline = RpcJson::toBool(json.value(QLatin1String("drawOutline")), true);
    return p;
}

QJsonObject numberingToJson(const NumberingConfig& config)
{
    // The value the next job prints follows the counter's own rule, so a
    // countdown standing at 0 shows 0, not the start value.
    const QString next = Numbering::formatText(config, Numbering::localValue(config), {});
    return QJsonObject{
        {kEnabled, config.enabled},
        {kSource, config.sourceLogicalId},
        {kFormat, config.format},
        {kPrefix, config.prefix},
        {kSuffix, config.suffix},
        {kPadding, config.padding},
        {kStartValue, config.startValue},
        {kStep, config.step},
        {kCurrentValue, config.currentValue},
        {kNextText, next},
    };
}

void applyNumberingJson(const QJsonObject& json, NumberingConfig& config)
{
    if (json.contains(kEnabled))
        config.enabled = RpcJson::toBool(json.value(kEnabled));
    if (json.contains(kSource)) {
        const QString source = RpcJson::toString(json.value(kSource));
        config.sourceLogicalId = source.trimmed().isEmpty()
            ? QString::fromLatin1(NumberingConfig::kLocalSource)
            : source;
    }
    if (json.contains(kFormat))
        config.format = RpcJson::toString(json.value(kFormat));
    if (json.contains(kPrefix))
        config.prefix = RpcJson::toString(json.value(kPrefix));
    if (json.contains(kSuffix))
        config.suffix = RpcJson::toString(json.value(kSuffix));
    if (json.contains(kPadding))
        config.padding = RpcJson::toInt(json.value(kPadding));
    if (json.contains(kStartValue))
        config.startValue = RpcJson::toInt64(json.value(kStartValue));
    if (json.contains(kStep))
        config.step = RpcJson::toInt64(json.value(kStep));
    if (json.contains(kCurrentValue)) {
        // On the wire 0 means "not initialised"; a record whose counter
        // stands at 0 sends 0 back unchanged, and keeps its position.
        const qint64 current = RpcJson::toInt64(json.value(kCurrentValue));
        if (current != config.currentValue) {
            config.currentValue = current;
            config.currentValueSet = current != 0;
        }
    }
}
