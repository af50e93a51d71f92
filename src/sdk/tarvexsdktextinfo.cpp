// The read-back of a text and the measuring of a text before it exists.
#include "sdk/tarvexsdk.h"

#include "document/markdocument.h"
#include "fonts/fontspec.h"
#include "objects/marktext.h"
#include "rpc/rpctextforms.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"

#include <QJsonObject>
#include <cmath>

using Code = TarvexSDK::ErrorCode;
using TarvexSdkJson::jsonToRectF;

// Maps by name and not by cast, so the numbers behind FontSpec's kinds and the public enumeration
// need not agree. An unknown kind comes out as System.
TarvexSDK::TextFontKind TarvexSDKPrivate::fontKindOf(qint32 kind)
{
    if (kind == FontSpec::kShx)
        return TarvexSDK::TextFontKind::Shx;
    if (kind == FontSpec::kNuv)
        return TarvexSDK::TextFontKind::Nuv;
    return TarvexSDK::TextFontKind::System;
}

TarvexSDK::CharSpacingMode TarvexSDKPrivate::spacingModeOf(const MarkText* text)
{
    // && binds tighter than ?:, so a null text makes the whole condition false and yields Advance.
    // textCharSpacingMode relies on this.
    return text && text->charSpacingMode() == MarkText::Bounds ? TarvexSDK::CharSpacingMode::Bounds
                                                               : TarvexSDK::CharSpacingMode::Advance;
}

namespace {

// The application's text record; a key it leaves out keeps the default.
TarvexSDK::TextInfo textInfoFromJson(const QJsonObject& o)
{
    // Starts with the defaults from TextInfo's declaration. Most reads below pass the field's
    // current value as the fallback, so those defaults are not repeated here, and a value of the
    // wrong JSON type leaves them in place too.
    TarvexSDK::TextInfo info;
    auto number = [&](const char* key, double fallback) { return o.value(QLatin1String(key)).toDouble(fallback); };
    // QJsonValue::toInt also falls back for a number that is not whole: 12.5 for pixelSize keeps
    // the default instead of becoming 12.
    auto integer = [&](const char* key, int fallback) { return o.value(QLatin1String(key)).toInt(fallback); };
    auto flag = [&](const char* key, bool fallback) { return o.value(QLatin1String(key)).toBool(fallback); };
    auto string = [&](const char* key) { return o.value(QLatin1String(key)).toString(); };
    // Ids are 64-bit and would not fit the int that integer() returns, so they have a reader of
    // their own.
    info.id = TarvexSdkJson::jsonToId(o.value(QLatin1String("id")));
    info.name = string("name");
    info.text = string("text");
    // Enumerations are cast without a range check, here and for the spacing mode, layout and
    // alignment, so a number with no enumerator reaches the caller unchanged.
    info.fontKind = TarvexSDK::TextFontKind(integer("fontKind", int(info.fontKind)));
    info.family = string("family");
    info.pixelSize = integer("pixelSize", info.pixelSize);
    info.capHeight = number("capHeight", info.capHeight);
    info.bold = flag("bold", info.bold);
    info.italic = flag("italic", info.italic);
    info.charSpacing = number("charSpacing", info.charSpacing);
    info.charAngle = number("charAngle", info.charAngle);
    info.charAngleAspect = number("charAngleAspect", info.charAngleAspect);
    info.charSpacingMode = TarvexSDK::CharSpacingMode(integer("charSpacingMode", int(info.charSpacingMode)));
    info.lineSpacing = number("lineSpacing", info.lineSpacing);
    info.layoutMode = TarvexSDK::TextLayoutMode(integer("layoutMode", int(info.layoutMode)));
    info.textAlign = TarvexSDK::TextAlign(integer("textAlign", int(info.textAlign)));
    info.strictBaselineAlign = flag("strictBaselineAlign", info.strictBaselineAlign);
    info.perCharFill = flag("perCharFill", info.perCharFill);
    info.arcDiameter = number("arcDiameter", info.arcDiameter);
    info.arcBaseAngle = number("arcBaseAngle", info.arcBaseAngle);
    info.arcTotalAngle = number("arcTotalAngle", info.arcTotalAngle);
    info.arcLimitAngle = flag("arcLimitAngle", info.arcLimitAngle);
    info.isBitmap = flag("isBitmap", info.isBitmap);
    info.longSide = number("longSide", info.longSide);
    info.hasFallbackPath = flag("hasFallbackPath", info.hasFallbackPath);
    info.fallbackActive = flag("fallbackActive", info.fallbackActive);
    info.fallbackInUse = flag("fallbackInUse", info.fallbackInUse);
    // jsonToRectF takes no fallback, so the key is tested first; otherwise an absent rectangle
    // would overwrite the default.
    if (o.contains(QLatin1String("bounds")))
        info.bounds = jsonToRectF(o.value(QLatin1String("bounds")));
    if (o.contains(QLatin1String("worldBounds")))
        info.worldBounds = jsonToRectF(o.value(QLatin1String("worldBounds")));
    return info;
}

// Unlike textInfoFromJson, this reader falls back to zero and not to the declared defaults: an
// absent key gives 0, and for an enumeration the value numbered 0. Only bounds keeps its default
// when absent.
TarvexSDK::TextMetrics metricsFromJson(const QJsonObject& o)
{
    TarvexSDK::TextMetrics m;
    auto number = [&](const char* key) { return o.value(QLatin1String(key)).toDouble(); };
    auto integer = [&](const char* key) { return o.value(QLatin1String(key)).toInt(); };
    m.fontKind = TarvexSDK::TextFontKind(integer("fontKind"));
    m.pixelSize = integer("pixelSize");
    m.capHeight = number("capHeight");
    m.width = number("width");
    m.height = number("height");
    if (o.contains(QLatin1String("bounds")))
        m.bounds = jsonToRectF(o.value(QLatin1String("bounds")));
    m.charSpacing = number("charSpacing");
    m.charSpacingMode = TarvexSDK::CharSpacingMode(integer("charSpacingMode"));
    m.lineSpacing = number("lineSpacing");
    m.layoutMode = TarvexSDK::TextLayoutMode(integer("layoutMode"));
    m.textAlign = TarvexSDK::TextAlign(integer("textAlign"));
    return m;
}

// The first argument the request fails, or an empty text.
QString measureRefusal(const TarvexSDK::TextMeasureRequest& r)
{
    QString tooLong;
    if (textTooLong(r.text, &tooLong))
        return tooLong;
    // A name made of blanks counts as missing. System fonts need no file, so for them fontFile is
    // ignored.
    if (r.fontKind != TarvexSDK::TextFontKind::System && r.fontFile.trimmed().isEmpty())
        return QStringLiteral("SHX/NUV 字体必须提供 fontFile");
    // A size given in points reads as pixel size -1.
    if (r.font.pixelSize() < 1)
        return QStringLiteral("font.pixelSize 必须 > 0");
    if (!std::isfinite(r.charSpacing) || !std::isfinite(r.arcDiameter) || !std::isfinite(r.arcBaseAngle)
        || !std::isfinite(r.arcTotalAngle))
        return QStringLiteral("排版参数必须是有限数值");
    // Checked whatever the layout mode is, so even a horizontal text must come with a positive
    // diameter.
    if (r.arcDiameter <= 0.0)
        return QStringLiteral("arcDiameter 必须 > 0");
    // A negative lineSpacing means that none is requested, so the finite test applies only from 0
    // upwards. measureParams and measureText use the same >= 0.0 test, and the three must agree.
    if (r.lineSpacing >= 0.0 && !std::isfinite(r.lineSpacing))
        return QStringLiteral("lineSpacing 必须是有限数值");
    return QString();
}

QJsonObject measureParams(const TarvexSDK::TextMeasureRequest& r)
{
    QJsonObject params{{QStringLiteral("text"), r.text}};
    // A file font takes its shapes from the file, so the only thing sent from the QFont is its
    // pixel size.
    const QJsonObject sizeOnly{{QStringLiteral("pixelSize"), r.font.pixelSize()}};
    switch (r.fontKind) {
    case TarvexSDK::TextFontKind::System:
        params.insert(QStringLiteral("font"), TarvexSdkJson::fontToJson(r.font));
        break;
    case TarvexSDK::TextFontKind::Shx:
        params.insert(QStringLiteral("font"), sizeOnly);
        params.insert(QStringLiteral("isShx"), true);
        params.insert(QStringLiteral("shxPath"), r.fontFile);
        break;
    // Takes Nuv and also any kind without an enumerator. measureText's own switch does the same,
    // so both modes treat such a value alike.
    default:
        params.insert(QStringLiteral("font"), sizeOnly);
        params.insert(QStringLiteral("isNuv"), true);
        params.insert(QStringLiteral("nuvPath"), r.fontFile);
        break;
    }
    params.insert(QStringLiteral("charSpacing"), r.charSpacing);
    params.insert(QStringLiteral("charSpacingMode"), int(r.charSpacingMode));
    // The key is left out when no spacing is requested, just as the local path then skips
    // setLineSpacing.
    if (r.lineSpacing >= 0.0)
        params.insert(QStringLiteral("lineSpacing"), r.lineSpacing);
    params.insert(QStringLiteral("layoutMode"), int(r.layoutMode));
    params.insert(QStringLiteral("textAlign"), int(r.textAlign));
    params.insert(QStringLiteral("strictBaselineAlign"), r.strictBaselineAlign);
    params.insert(QStringLiteral("perCharFill"), r.perCharFill);
    params.insert(QStringLiteral("arcDiameter"), r.arcDiameter);
    params.insert(QStringLiteral("arcBaseAngle"), r.arcBaseAngle);
    params.insert(QStringLiteral("arcTotalAngle"), r.arcTotalAngle);
    params.insert(QStringLiteral("arcLimitAngle"), r.arcLimitAngle);
    return params;
}

// What both readers refuse first: no record to fill, then (in local mode)
// no font engine. The remote flag keeps the latter clear.
bool mayRead(TarvexSDKPrivate& d, const void* out)
{
    // out comes as const void* so that both record types can share this check. Once it has passed,
    // the readers write to *out without testing it again.
    if (!out) {
        d.storeError(Code::InvalidArgument, QStringLiteral("out 不能为空"));
        return false;
    }
    // Font metrics need Qt's font engine: refused as the font setters are.
    return !d.refuseFontsWithoutGui();
}

} // namespace

// Returns true when the reply carries no error, and then leaves the last error alone; the readers
// store None themselves once the record is filled.
bool TarvexSDKPrivate::storeReplyError(const QJsonObject& reply)
{
    if (!reply.contains(QStringLiteral("error")))
        return true;
    storeError(TarvexSDK::ErrorCode(reply.value(QStringLiteral("errorCode")).toInt()),
               reply.value(QStringLiteral("error")).toString());
    return false;
}

bool TarvexSDK::textInfo(quint64 id, TextInfo* out) const
{
    if (!mayRead(*d, out))
        return false;
    if (d->isRemote()) {
        const QJsonObject reply = d->callForId(QStringLiteral("textInfo"), id);
        if (!d->storeReplyError(reply))
            return false;
        *out = textInfoFromJson(reply.value(QStringLiteral("result")).toObject());
        // Success resets the last error, which the single-value getters never touch.
        d->storeError(Code::None, QString());
        return true;
    }
    // Tested apart from the lookup, so that a missing document is reported as Internal and not as
    // an object that was not found.
    if (!d->document) {
        d->storeError(Code::Internal, QStringLiteral("document 为空"));
        return false;
    }
    // The cast gives null for an unknown id and for an object of another kind, so both end in the
    // same ObjectNotFound.
    const auto* text = dynamic_cast<const MarkText*>(d->document->findById(id));
    if (!text) {
        d->storeError(Code::ObjectNotFound, QStringLiteral("对象不是文字：id=%1").arg(id));
        return false;
    }
    // The application's record of a text, read as a remote reply is.
    TextInfo info = textInfoFromJson(textInfoJson(text));
    // Id and font kind are set once more straight from the object, so in local mode they do not
    // depend on the trip through JSON.
    info.id = text->id();
    info.fontKind = TarvexSDKPrivate::fontKindOf(text->fontSpec().kind);
    *out = info;
    d->storeError(Code::None, QString());
    return true;
}

// Measures without creating an object. The request is validated once for both modes, then either
// sent out or laid out on a temporary MarkText. *out is written only on success, so a caller's
// record survives a failed call.
bool TarvexSDK::measureText(const TextMeasureRequest& request, TextMetrics* out) const
{
    if (!mayRead(*d, out))
        return false;
    // Comes before the split into modes, so a bad request gets the same message in both and is
    // never sent.
    const QString refusal = measureRefusal(request);
    if (!refusal.isEmpty()) {
        d->storeError(Code::InvalidArgument, refusal);
        return false;
    }
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("measureText"), measureParams(request));
        if (!d->storeReplyError(reply))
            return false;
        *out = metricsFromJson(reply.value(QStringLiteral("result")).toObject());
        d->storeError(Code::None, QString());
        return true;
    }

    // measureRefusal has ensured that this is at least 1.
    const int pixelSize = request.font.pixelSize();
    FontSpec spec;
    QString message;
    switch (request.fontKind) {
    case TextFontKind::System:
        spec = FontSpec::makeSystem(request.font);
        break;
    case TextFontKind::Shx:
        spec = FontSpec::makeShx(request.fontFile, pixelSize, &message);
        break;
    default:
        spec = FontSpec::makeNuv(request.fontFile, pixelSize, &message);
        break;
    }
    // For a file font an empty file name marks the failure. The maker's message is used if there
    // is one, otherwise a general text. System is exempt because its spec comes from no file.
    if (request.fontKind != TextFontKind::System && spec.fileName.isEmpty()) {
        d->storeError(Code::FileNotFound, message.isEmpty() ? QStringLiteral("字库入库失败") : message);
        return false;
    }

    // Laid out on a text of no document: nothing of the SDK's changes.
    MarkText text;
    // These setters mirror the keys in measureParams. A property added to the request has to be
    // added in both places, or local and remote measurements drift apart.
    text.setFontSpec(spec);
    text.setText(request.text);
    text.setCharSpacing(request.charSpacing);
    text.setCharSpacingMode(request.charSpacingMode == CharSpacingMode::Bounds ? MarkText::Bounds : MarkText::Advance);
    if (request.lineSpacing >= 0.0)
        text.setLineSpacing(request.lineSpacing);
    // Cast by number, so TextLayoutMode and MarkText::LayoutMode must keep equal values; the
    // spacing mode above is mapped by name instead.
    text.setLayoutMode(MarkText::LayoutMode(int(request.layoutMode)));
    text.setTextAlign(int(request.textAlign));
    text.setStrictBaselineAlign(request.strictBaselineAlign);
    text.setPerCharFill(request.perCharFill);
    text.setArcDiameter(request.arcDiameter);
    text.setArcBaseAngle(request.arcBaseAngle);
    text.setArcTotalAngle(request.arcTotalAngle);
    text.setArcLimitAngle(request.arcLimitAngle);

    TextMetrics metrics;
    // Taken after all properties are set, since font, spacing, layout and arc are what shape the
    // path. Width and height come from this one rectangle and cannot disagree with it.
    metrics.bounds = text.localPath().boundingRect();
    metrics.width = metrics.bounds.width();
    metrics.height = metrics.bounds.height();
    metrics.fontKind = TarvexSDKPrivate::fontKindOf(spec.kind);
    metrics.pixelSize = spec.font.pixelSize();
    metrics.capHeight = MarkText::capHeightOf(spec.font);
    // Read back from the text and not copied from the request, so a request with negative
    // lineSpacing reports the spacing MarkText has by default.
    metrics.charSpacing = text.charSpacing();
    metrics.lineSpacing = text.lineSpacing();
    metrics.layoutMode = TextLayoutMode(int(text.layoutMode()));
    metrics.textAlign = TextAlign(text.textAlign());
    metrics.charSpacingMode = TarvexSDKPrivate::spacingModeOf(&text);
    *out = metrics;
    d->storeError(Code::None, QString());
    return true;
}
