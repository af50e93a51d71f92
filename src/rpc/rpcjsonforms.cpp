/*
 * Converts laser, fill, numbering and barcode settings between their C++ structures and the JSON
 * that RPC clients see. For laser, fill and numbering there is a writer, a reader and a check; the
 * check returns the first key whose value has the wrong kind, or an empty string, and has to run
 * before the reader, which does not report errors. The laser and numbering readers change only
 * what the JSON carries, while the fill reader builds a complete new set. The barcode and
 * numbering info functions only report, and take some values from the object or its counter source
 * rather than from stored settings.
 */
#include "rpc/rpcjsonforms.h"

#include "numbering/numberedobjects.h"
#include "numbering/numberingformat.h"
#include "numbering/numberinground.h"
#include "numbering/numbersourcepool.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "rpc/rpcparams.h"
#include "rpc/rpctextforms.h"

namespace {

QJsonObject pointJson(const QPointF& p)
{
    return QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}};
}

// The laser fields in the order they are written and read.
struct LaserNumberKey
{
    // Pairs a JSON key with a pointer to the member it stands for, so that one loop can reach each
    // field by name.
    const char* key;
    double LaserParams::*field;
};

// This table drives the writer, the reader and the check alike, so a new double field needs only a
// row here. The integer and the two switches below are handled by hand in all three functions.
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

// The settings both numbering forms carry; they name the start and the
// counter differently.
QJsonObject numberingSettingsJson(const NumberingConfig& n, QLatin1String startKey, QLatin1String currentKey)
{
    // Only the two keys passed in differ between the forms: "startValue" and "currentValue" for
    // numberingToJson, "start" and "current" for a barcode's read-back.
    return QJsonObject{
        {kEnabled, n.enabled},
        {kSource, n.sourceLogicalId},
        {kFormat, n.format},
        {kPrefix, n.prefix},
        {kSuffix, n.suffix},
        {kPadding, n.padding},
        {startKey, n.startValue},
        {kStep, n.step},
        {currentKey, n.currentValue},
    };
}

// The read-back's own numbering form (not numberingToJson's keys).
QJsonObject barcodeNumberingJson(const NumberingConfig& n)
{
    // This form has no "nextText"; numberingToJson adds that key for itself.
    return numberingSettingsJson(n, QLatin1String("start"), QLatin1String("current"));
}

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

// Changes only the fields the JSON names, because each present value is passed as its own default.
// {"power": 30} sets the power and leaves the speed and all else as they were.
void applyLaserJson(const QJsonObject& json, LaserParams& params)
{
    // A value of the wrong kind keeps the field: a power of 0 is never read
    // from a string.
    for (const LaserNumberKey& k : kLaserNumbers)
        params.*k.field = RpcParams::number(json, QLatin1String(k.key), params.*k.field);
    params.repeatCount = RpcParams::integer(json, kRepeatCount, params.repeatCount);
    params.simpleMode = RpcParams::boolean(json, kSimpleMode, params.simpleMode);
    params.useLayer0 = RpcParams::boolean(json, kUseLayer0, params.useLayer0);
}

// Meant to run before applyLaserJson, which would pass over a wrong value in silence. An empty
// string means that each key checked has a fitting value.
QString laserJsonWrongKind(const QJsonObject& json)
{
    using K = RpcParams::Kind;
    // An initializer list has its length fixed in the source, so the table is checked one row at a
    // time; the first wrong key in table order is the one returned.
    for (const LaserNumberKey& k : kLaserNumbers) {
        const QString key = RpcParams::wrongKind(json, {{k.key, K::Number}});
        if (!key.isEmpty())
            return key;
    }
    return RpcParams::wrongKind(json, {{"repeatCount", K::Integer}, {"simpleMode", K::Switch}, {"useLayer0", K::Switch}});
}

// "enabled" is worked out by isActive() and is for reading only: fillParamsFromJson does not take
// it, so a client cannot switch a fill on or off through it.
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

// Each field read here is assigned, so an absent key does not keep an earlier value as it does in
// applyLaserJson. A client that wants to change one setting has to send the others along.
FillParams fillParamsFromJson(const QJsonObject& json)
{
    FillParams p;
    p.type = RpcParams::integer(json, QLatin1String("type"));
    p.direction = RpcParams::integer(json, QLatin1String("direction"));
    p.fillLayer = RpcParams::integer(json, QLatin1String("fillLayer"));
    p.repeatCount = RpcParams::integer(json, QLatin1String("repeatCount"));
    p.align = FillAlign(RpcParams::integer(json, QLatin1String("align")));
    p.spacing = RpcParams::number(json, QLatin1String("spacing"));
    p.angle = RpcParams::number(json, QLatin1String("angle"));
    p.inset = RpcParams::number(json, QLatin1String("inset"));
    p.walkEdge = RpcParams::boolean(json, QLatin1String("walkEdge"));
    // The outline stays on unless the client turns it off, so {"type": 1} alone still gives
    // drawOutline true.
    p.drawOutline = RpcParams::boolean(json, QLatin1String("drawOutline"), true);
    return p;
}

// Checks kinds only and does not look at ranges. The keys must be kept in step with those
// fillParamsFromJson reads, or a mistyped value would slip through as a default.
QString fillJsonWrongKind(const QJsonObject& json)
{
    using K = RpcParams::Kind;
    return RpcParams::wrongKind(json, {{"type", K::Integer}, {"spacing", K::Number}, {"angle", K::Number},
                                       {"inset", K::Number}, {"direction", K::Integer}, {"align", K::Integer},
                                       {"fillLayer", K::Integer}, {"repeatCount", K::Integer},
                                       {"drawOutline", K::Switch}, {"walkEdge", K::Switch}});
}

QJsonObject numberingToJson(const NumberingConfig& config)
{
    // What the object shows and the next job prints: the counter itself
    // already stands one step further on.
    const QString next = Numbering::formatText(config, Numbering::shownValue(config), {});
    // Uses the long key names, the ones applyNumberingJson reads, so a client can send the object
    // back as it came.
    QJsonObject json = numberingSettingsJson(config, kStartValue, kCurrentValue);
    json.insert(kNextText, next);
    return json;
}

// Merges into the given settings: a key that is absent leaves its field alone, while a present one
// overwrites it, even with an empty text. Kinds are expected to have been checked by
// numberingJsonWrongKind, since a present key is read without the old value as its default.
void applyNumberingJson(const QJsonObject& json, NumberingConfig& config)
{
    if (json.contains(kEnabled))
        config.enabled = RpcParams::boolean(json, kEnabled);
    if (json.contains(kSource)) {
        const QString source = RpcParams::string(json, kSource);
        // A source that is empty or only blanks means the object's local counter. Any other name
        // is stored as sent, outer blanks included, because the trimmed text serves only for the
        // test.
        config.sourceLogicalId = source.trimmed().isEmpty()
            ? QString::fromLatin1(NumberingConfig::kLocalSource)
            : source;
    }
    if (json.contains(kFormat))
        config.format = RpcParams::string(json, kFormat);
    if (json.contains(kPrefix))
        config.prefix = RpcParams::string(json, kPrefix);
    if (json.contains(kSuffix))
        config.suffix = RpcParams::string(json, kSuffix);
    if (json.contains(kPadding))
        config.padding = RpcParams::integer(json, kPadding);
    // A new start or step does not move the counter here; only "currentValue" below does that.
    if (json.contains(kStartValue))
        config.startValue = RpcParams::int64(json, kStartValue);
    if (json.contains(kStep))
        config.step = RpcParams::int64(json, kStep);
    if (json.contains(kCurrentValue)) {
        // On the wire 0 means "not initialised"; a record whose counter
        // stands at 0 sends 0 back unchanged, and keeps its position.
        const qint64 current = RpcParams::int64(json, kCurrentValue);
        // With the counter at 5, sending 5 changes nothing, sending 7 stores 7 and marks it as
        // set, and sending 0 stores 0 and marks it as not set. With the counter at 0 and marked as
        // set, sending 0 skips this block, so the mark survives.
        if (current != config.currentValue) {
            config.currentValue = current;
            config.currentValueSet = current != 0;
        }
    }
}

// Covers the keys applyNumberingJson reads. "nextText" is not among them, as it is written for the
// client and never read back.
QString numberingJsonWrongKind(const QJsonObject& json)
{
    using K = RpcParams::Kind;
    return RpcParams::wrongKind(json, {{"source", K::String},
                                       {"format", K::String},
                                       {"prefix", K::String},
                                       {"suffix", K::String},
                                       {"startValue", K::Int64},
                                       {"step", K::Int64},
                                       {"currentValue", K::Int64},
                                       {"padding", K::Integer},
                                       {"enabled", K::Switch}});
}

// Checks in two steps, first the barcode's own keys and then those inside "numbering". The first
// step has to come first: toObject() turns a value that is no object into an empty one, which
// would hide the mistake from the second.
QString barcodePropsWrongKind(const QJsonObject& props)
{
    using K = RpcParams::Kind;
    const QString key = RpcParams::wrongKind(
        props, {{"text", K::String},           {"symbology", K::Integer},        {"scale", K::Integer},
                {"isBitmap", K::Switch},       {"dotStyle", K::Integer},         {"dotSizePercent", K::Number},
                {"moduleWidthMM", K::Number},  {"barHeightMM", K::Number},       {"oneDFixedWidth", K::Switch},
                {"oneDTotalWidthMM", K::Number}, {"twoDFixedLongSide", K::Switch}, {"longSideMM", K::Number},
                {"dotSpacingH", K::Number},    {"dotSpacingV", K::Number},       {"bidirectional", K::Switch},
                {"verticalScan", K::Switch},   {"scanOptimize", K::Switch},      {"sourceLongSidePx", K::Integer},
                {"hrtSmallText", K::Switch},   {"hrtBoldText", K::Switch},       {"hrtEanGuard", K::Switch},
                {"hrtTextGap", K::Number},     {"hrtMode", K::Integer},          {"numbering", K::Object}});
    if (!key.isEmpty())
        return key;
    // The inner keys are those of the barcode form, with "start" rather than "startValue". The
    // "current" that the read-back reports is not in this list.
    return RpcParams::wrongKind(props.value(QLatin1String("numbering")).toObject(),
                                {{"enabled", K::Switch},
                                 {"source", K::String},
                                 {"format", K::String},
                                 {"prefix", K::String},
                                 {"suffix", K::String},
                                 {"padding", K::Integer},
                                 {"start", K::Int64},
                                 {"step", K::Int64}});
}

// A full read-back of one barcode. Two pairs of keys are easily confused: "scale" is the barcode's
// own scale and "scaleXY" that of the object, while "position" is the object's position and
// "bounds" the box around its path in the world.
QJsonObject barcodeInfoJson(const MarkBarcode& b)
{
    // "fallbackActive" is reported as true only if there is also a path to fall back on;
    // "fallbackInUse" passes on the barcode's own answer unchanged.
    const bool hasFallback = !b.fallbackPath().isEmpty();
    // The mode is a set of bits, so "zintHrtOn" and "customHrtOn" are tested apart from each other
    // and neither rules out the other.
    const int mode = int(b.hrtMode());
    return QJsonObject{
        {QStringLiteral("id"), qint64(b.id())},
        {QStringLiteral("name"), b.name()},
        {QStringLiteral("text"), b.text()},
        {QStringLiteral("symbology"), b.symbology()},
        {QStringLiteral("scale"), b.barcodeScale()},
        {QStringLiteral("isBitmap"), b.isBitmap()},
        {QStringLiteral("hasFallbackPath"), hasFallback},
        {QStringLiteral("fallbackActive"), b.fallbackActive() && hasFallback},
        {QStringLiteral("fallbackInUse"), b.isFallbackInUse()},
        {QStringLiteral("barHeightMM"), b.barHeightMM()},
        {QStringLiteral("moduleWidthMM"), b.moduleWidthMM()},
        {QStringLiteral("oneDFixedWidth"), b.oneDFixedWidth()},
        {QStringLiteral("oneDTotalWidthMM"), b.oneDTotalWidthMM()},
        {QStringLiteral("twoDFixedLongSide"), b.twoDFixedLongSide()},
        {QStringLiteral("longSideMM"), b.longSideMM()},
        {QStringLiteral("dotStyle"), b.dotStyle()},
        {QStringLiteral("dotSizePercent"), b.dotSizePercent()},
        {QStringLiteral("dotSpacingH"), b.dotSpacingH()},
        {QStringLiteral("dotSpacingV"), b.dotSpacingV()},
        {QStringLiteral("bidirectional"), b.bidirectional()},
        {QStringLiteral("verticalScan"), b.verticalScan()},
        {QStringLiteral("scanOptimize"), b.scanOptimize()},
        {QStringLiteral("sourceLongSidePx"), b.sourceLongSidePx()},
        {QStringLiteral("hrtMode"), mode},
        {QStringLiteral("zintHrtOn"), (mode & MarkBarcode::HrtBuiltIn) != 0},
        {QStringLiteral("customHrtOn"), (mode & MarkBarcode::HrtCustomText) != 0},
        {QStringLiteral("hrtSmallText"), b.hrtSmallText()},
        {QStringLiteral("hrtBoldText"), b.hrtBoldText()},
        {QStringLiteral("hrtEanGuard"), b.hrtEanGuard()},
        {QStringLiteral("hrtTextGap"), b.hrtTextGap()},
        {QStringLiteral("hrtTextId"), qint64(b.customHrtTextId())},
        {QStringLiteral("numbering"), barcodeNumberingJson(b.numberingConfig())},
        {QStringLiteral("layerId"), qint64(b.layerId())},
        {QStringLiteral("bitmapLayer"), qint64(b.bitmapLayer())},
        {QStringLiteral("position"), pointJson(b.position())},
        {QStringLiteral("rotation"), b.rotation()},
        {QStringLiteral("scaleXY"), pointJson(b.scale())},
        {QStringLiteral("visible"), b.isVisible()},
        {QStringLiteral("locked"), b.isLocked()},
        {QStringLiteral("bounds"), textBoundsJson(b.worldPath().boundingRect())},
    };
}

// The caller looks up the text object and passes null if there is none. "textId" comes from the
// barcode itself, so it can name an id while "textExists" is false; the other text members then
// read false or empty.
QJsonObject barcodeHrtInfoJson(const MarkBarcode& b, const MarkText* text)
{
    const int mode = int(b.hrtMode());
    return QJsonObject{
        {QStringLiteral("mode"), mode},
        {QStringLiteral("zintOn"), (mode & MarkBarcode::HrtBuiltIn) != 0},
        {QStringLiteral("customOn"), (mode & MarkBarcode::HrtCustomText) != 0},
        {QStringLiteral("textId"), qint64(b.customHrtTextId())},
        {QStringLiteral("textExists"), text != nullptr},
        {QStringLiteral("textVisible"), text && text->isVisible()},
        {QStringLiteral("textContent"), text ? text->text() : QString()},
        {QStringLiteral("derived"), text && text->sourceBarcodeId() != 0},
    };
}

// Builds on numberingToJson and then corrects "nextText" where a counter source decides it. An
// object that carries no numbering gives an empty object, so a caller can tell the two apart with
// isEmpty().
QJsonObject numberingInfoJson(MarkDocument* doc, const MarkObject* object)
{
    const NumberingConfig* config = NumberedObjects::configOf(object);
    if (!config)
        return {};
    QJsonObject info = numberingToJson(*config);
    // A counter source (named or per-object) holds the position, not the
    // object: the next job prints what the source hands this object in its
    // round, after the objects before it that share the source.
    const std::shared_ptr<INumberSource> source = NumberingSourcePool::instance()->getSource(config->sourceLogicalId);
    // The round is asked first, and the source is peeked at only if the round gives no text. If
    // neither does, or the source has no counter of its own, the "nextText" written by
    // numberingToJson stays; otherwise insert replaces it.
    QString next;
    // A counter that does not run is asked for its own next value.
    if (source && source->ownsCounter()
        && (NumberingRound::nextTextOf(doc, object->id(), {}, &next) || source->peekValue(&next, nullptr, config)))
        info.insert(kNextText, next);
    // A text linked to a barcode shows the barcode's content, which
    // MarkText::text gives.
    if (const auto* t = dynamic_cast<const MarkText*>(object)) {
        // "kind" and "text" are added for texts and barcodes only; any other object with numbering
        // is answered without them.
        info.insert(QStringLiteral("kind"), QStringLiteral("text"));
        info.insert(QStringLiteral("text"), t->text());
    } else if (const auto* b = dynamic_cast<const MarkBarcode*>(object)) {
        info.insert(QStringLiteral("kind"), QStringLiteral("barcode"));
        info.insert(QStringLiteral("text"), b->text());
    }
    return info;
}
