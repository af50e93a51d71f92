// Text properties: content, font, size, spacing, layout, arc and bitmap form.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "fonts/fontspec.h"
#include "objects/marktext.h"
#include "rpc/rpctextforms.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"
#include "sdk/tarvexsdkrefusal.h"

#include <QFont>
#include <cmath>

namespace {

// Kept as a plain UTF-8 literal and turned into a QString only when refuseFontsWithoutGui records
// the refusal.
const char* const kFontNoGuiMessage =
    "未检测到 QGuiApplication：文字渲染依赖 Qt 字体引擎。请使用 QGuiApplication（无窗口可设 QT_QPA_PLATFORM=offscreen），"
    "或使用远程模式 TarvexSDK(host, port)。";

// Names for the textOnly argument of localTarget, textSetter and localSet. kTextOnly turns an id
// that is not a text into ObjectNotFound; kAnyObject skips that test and lets the executor deal
// with objects of other kinds.
constexpr bool kTextOnly = true;
constexpr bool kAnyObject = false;

const QString kPixelSizeMessage = QStringLiteral("pixelSize 必须为正数");
const QString kSpacingModeMessage = QStringLiteral("mode 必须是 Advance(0) 或 Bounds(1)");
const QString kPositiveMmMessage = QStringLiteral("mm 必须是 > 0 的有限数值");

bool positiveFinite(double v)
{
    // The comparison already fails for NaN, zero and negatives; isfinite is needed for positive
    // infinity, which would pass it.
    return std::isfinite(v) && v > 0.0;
}

// The enumerations' range checks compare as unsigned, so negatives fail too.
bool withinEnum(int value, unsigned last)
{
    // With last = 1, the values 0 and 1 pass and 2 fails; -1 converts to 4294967295 with a 32-bit
    // unsigned and fails as well, so one comparison guards both ends.
    return unsigned(value) <= last;
}

} // namespace

// ---- shared by the property families ----------------------------------------------------

bool TarvexSDKPrivate::refuseArgument(const QString& message)
{
    // The result is always false, so a setter can record the error and leave in one return
    // statement. The public setters do this before they touch the executor or send a request.
    q->setError(TarvexSDK::ErrorCode::InvalidArgument, message);
    return false;
}

// Returns true when the call is refused, the opposite sense of refuseArgument, so callers must
// return false themselves when this is true.
bool TarvexSDKPrivate::refuseFontsWithoutGui()
{
    // The font setters ask this before they look at their other arguments. When the font engine is
    // absent and an argument is bad too, the caller therefore sees Unsupported and not
    // InvalidArgument.
    if (!noGuiApplication)
        return false;
    storeError(TarvexSDK::ErrorCode::Unsupported, QString::fromUtf8(kFontNoGuiMessage));
    return true;
}

// params is taken by value, so adding the id leaves the caller's object alone. An "id" key already
// present would be replaced.
QJsonObject TarvexSDKPrivate::callForId(const QString& method, quint64 id, QJsonObject params) const
{
    // Sent as a decimal string because a JSON number read as a double is exact only up to 2^53:
    // 9007199254740993 would come out as 9007199254740992.
    params.insert(QStringLiteral("id"), QString::number(id));
    return call(method, params);
}

// A null result means the error has already been set, so callers just return false. The general
// refusal comes before the text test, so an id refused for another reason keeps that reason's code
// and message.
CommandExecutor* TarvexSDKPrivate::localTarget(quint64 id, bool textOnly)
{
    if (const TarvexSdkRefusal::Refusal r = TarvexSdkRefusal::objectRefusal(*this, id)) {
        q->setError(r.code, r.text);
        return nullptr;
    }
    if (textOnly && !textOf(id)) {
        q->setError(TarvexSDK::ErrorCode::ObjectNotFound, QStringLiteral("对象不是文字：id=%1").arg(id));
        return nullptr;
    }
    return executor();
}

// Common path of most setters. The same change is described twice: method and params serve the
// remote mode, the callback serves the local one, and the two must stay in step. Neither branch
// checks values, so the caller has to validate first. textOnly has an effect in local mode only.
bool TarvexSDKPrivate::textSetter(quint64 id, bool textOnly, const QString& method, const QJsonObject& params,
                                  const std::function<void(CommandExecutor*)>& local)
{
    if (isRemote()) {
        const QJsonObject reply = callForId(method, id, params);
        // The result is read only from a reply that takeReply accepts; success then needs that
        // result to be true as well.
        return takeReply(reply) && resultBool(reply);
    }
    return localSet(id, textOnly, local);
}

// Runs the callback before it returns, which is what lets the setters capture their arguments by
// reference. Keeping the callback for later would leave those references dangling.
bool TarvexSDKPrivate::localSet(quint64 id, bool textOnly, const std::function<void(CommandExecutor*)>& local)
{
    CommandExecutor* target = localTarget(id, textOnly);
    if (!target)
        return false;
    // The executor refuses silently (not editable, lock taken, object locked,
    // equal value); the operation still succeeded as a request.
    local(target);
    // Removes the error of an earlier call, so that a caller who looks at the last error after a
    // success does not find a stale one.
    q->clearError();
    return true;
}

MarkText* TarvexSDKPrivate::textOf(quint64 id) const
{
    // Null covers three cases that callers cannot tell apart: no document, no object with this id,
    // and an object that is not a text. A dynamic_cast of a null pointer is itself null, so
    // findById's result needs no test of its own.
    return document ? dynamic_cast<MarkText*>(document->findById(id)) : nullptr;
}

// ---- content and font ----------------------------------------------------------------------

bool TarvexSDK::setText(quint64 id, const QString& text)
{
    // Refused whole in both modes, as the application refuses it, rather than cut.
    QString tooLong;
    if (textTooLong(text, &tooLong))
        return d->refuseArgument(tooLong);
    // The modes differ here: localSet records a refusal and clears the error on success, while
    // after a remote call the last error may still belong to something earlier.
    if (d->isRemote()) // only the result: the last error stays as it was
        return TarvexSDKPrivate::resultBool(d->callForId(QStringLiteral("setText"), id, {{QStringLiteral("text"), text}}));
    // The executor also takes a barcode's content.
    return d->localSet(id, kAnyObject, [&](CommandExecutor* e) { e->setText(id, text); });
}

bool TarvexSDK::setTextFontSystem(quint64 id, const QFont& font)
{
    if (d->refuseFontsWithoutGui())
        return false;
    // The FontSpec is made inside the callback, so it is built only in local mode and only once
    // the target has been accepted.
    return d->textSetter(id, kAnyObject, QStringLiteral("setTextFontSystem"),
                         {{QStringLiteral("font"), TarvexSdkJson::fontToJson(font)}},
                         [&](CommandExecutor* e) { e->setFontSpec(id, FontSpec::makeSystem(font)); });
}

bool TarvexSDK::setFont(quint64 id, const QFont& font)
{
    return setTextFontSystem(id, font);
}

// Does not use textSetter, because making the spec can fail with a message of its own, and that
// has to be handled between finding the target and changing it.
bool TarvexSDK::setTextFontFile(quint64 id, TextFontKind kind, const QString& filePath, int pixelSize)
{
    if (d->refuseFontsWithoutGui())
        return false;
    // Must be ruled out here: further down, every kind other than Shx is built as a Nuv font, so
    // System would be taken for one.
    if (kind == TextFontKind::System)
        return d->refuseArgument(QStringLiteral("System 字体请用 setTextFontSystem"));
    if (filePath.isEmpty())
        return d->refuseArgument(QStringLiteral("filePath 不能为空"));
    if (pixelSize < 1)
        return d->refuseArgument(kPixelSizeMessage);
    if (d->isRemote()) {
        const QJsonObject reply = d->callForId(
            QStringLiteral("setTextFontFile"), id,
            {{QStringLiteral("kind"), int(kind)}, {QStringLiteral("path"), filePath}, {QStringLiteral("pixelSize"), pixelSize}});
        return d->takeReply(reply) && TarvexSDKPrivate::resultBool(reply);
    }
    // Looked up before the spec is made, so a refused id leaves the font library untouched.
    CommandExecutor* target = d->localTarget(id, kAnyObject);
    if (!target)
        return false;
    // Both copy the file into the font library before they return.
    QString message;
    const FontSpec spec = kind == TextFontKind::Shx ? FontSpec::makeShx(filePath, pixelSize, &message)
                                                    : FontSpec::makeNuv(filePath, pixelSize, &message);
    // A non-empty message marks the failure. The spec is dropped then, and the object keeps the
    // font it had.
    if (!message.isEmpty())
        return d->refuseArgument(message);
    target->setFontSpec(id, spec);
    clearError();
    return true;
}

bool TarvexSDK::setTextPixelSize(quint64 id, int pixelSize)
{
    if (d->refuseFontsWithoutGui())
        return false;
    if (pixelSize <= 0)
        return d->refuseArgument(kPixelSizeMessage);
    // With kAnyObject, an id that is not a text is not reported as an error here; the request goes
    // on to the executor.
    return d->textSetter(id, kAnyObject, QStringLiteral("setTextPixelSize"), {{QStringLiteral("px"), pixelSize}},
                         [&](CommandExecutor* e) { e->setTextPixelSize(id, pixelSize); });
}

// Has values to hand back, so it handles both modes itself instead of using textSetter. Both
// output pointers may be null, and they are written only when the call succeeds.
bool TarvexSDK::setTextCapHeight(quint64 id, double mm, int* outPixelSize, double* outCapHeight)
{
    // The size is derived from font metrics, which need the GUI font engine.
    if (d->refuseFontsWithoutGui())
        return false;
    if (!positiveFinite(mm))
        return d->refuseArgument(kPositiveMmMessage);
    if (d->isRemote()) {
        const QJsonObject reply = d->callForId(QStringLiteral("setTextCapHeight"), id, {{QStringLiteral("mm"), mm}});
        // The result is an object and not a bool, so acceptance by takeReply is the whole test of
        // success. A key absent from the result gives 0.
        if (!d->takeReply(reply))
            return false;
        const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
        if (outPixelSize)
            *outPixelSize = result.value(QStringLiteral("pixelSize")).toInt(0);
        if (outCapHeight)
            *outCapHeight = result.value(QStringLiteral("capHeight")).toDouble(0.0);
        return true;
    }
    CommandExecutor* target = d->localTarget(id, kTextOnly);
    if (!target)
        return false;
    // The pointer is used without a null test because localTarget with kTextOnly has just
    // confirmed that the id is a text. With kAnyObject this line could dereference null.
    const QString family = d->textOf(id)->fontSpec().font.family();
    // Pixel sizes are whole numbers, so the height reached can differ somewhat from mm. That is
    // why the resulting cap height is returned beside the size.
    const int pixelSize = MarkText::pixelSizeForCapHeightMM(mm, family);
    target->setTextPixelSize(id, pixelSize);
    // Read again: a refused change leaves the cap height of the old size.
    const MarkText* text = d->textOf(id);
    // Taken from the font the text has now, whereas outPixelSize gives the size worked out for mm.
    // After a refused change the two need not belong together.
    const double capHeight = text ? MarkText::capHeightOf(text->fontSpec().font) : 0.0;
    if (outPixelSize)
        *outPixelSize = pixelSize;
    if (outCapHeight)
        *outCapHeight = capHeight;
    clearError();
    return true;
}

// ---- spacing and layout ---------------------------------------------------------------------

bool TarvexSDK::setTextCharSpacing(quint64 id, double mm)
{
    // Negative distances are accepted, unlike in setTextLineSpacing; just NaN and the infinities
    // are refused.
    if (!std::isfinite(mm))
        return d->refuseArgument(QStringLiteral("mm 必须是有限数值"));
    // The request carries no "mode" key, which is all that sets it apart from the three-argument
    // overload: both use the same method name. Locally the spacing mode is not touched.
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextCharSpacing"), {{QStringLiteral("mm"), mm}},
                         [&](CommandExecutor* e) { e->setTextCharSpacing(id, mm); });
}

bool TarvexSDK::setTextCharSpacing(quint64 id, double mm, CharSpacingMode mode)
{
    if (!std::isfinite(mm))
        return d->refuseArgument(QStringLiteral("mm 必须是有限数值"));
    // An enum class can hold a number that has no enumerator, for example after a cast from int,
    // so the value is checked before it is passed on as a plain int.
    if (!withinEnum(int(mode), 1))
        return d->refuseArgument(kSpacingModeMessage);
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextCharSpacing"),
                         {{QStringLiteral("mm"), mm}, {QStringLiteral("mode"), int(mode)}}, [&](CommandExecutor* e) {
                             // Remote mode sends distance and mode in one request; locally they
                             // are two separate executor calls, distance first.
                             e->setTextCharSpacing(id, mm);
                             e->setTextCharSpacingMode(id, int(mode));
                         });
}

bool TarvexSDK::setTextCharSpacingMode(quint64 id, CharSpacingMode mode)
{
    if (!withinEnum(int(mode), 1))
        return d->refuseArgument(kSpacingModeMessage);
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextCharSpacingMode"), {{QStringLiteral("mode"), int(mode)}},
                         [&](CommandExecutor* e) { e->setTextCharSpacingMode(id, int(mode)); });
}

bool TarvexSDK::setTextLineSpacing(quint64 id, double mm)
{
    // NaN compares false with 0.0, so the sign test alone would let it through.
    if (!std::isfinite(mm) || mm < 0.0)
        return d->refuseArgument(QStringLiteral("mm 必须是 >= 0 的有限数值"));
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextLineSpacing"), {{QStringLiteral("mm"), mm}},
                         [&](CommandExecutor* e) { e->setTextLineSpacing(id, mm); });
}

bool TarvexSDK::setTextLayoutMode(quint64 id, TextLayoutMode mode)
{
    // The second argument is the highest enumerator, not the number of them: three modes give 2.
    // It has to grow when a mode is added.
    if (!withinEnum(int(mode), 2))
        return d->refuseArgument(QStringLiteral("mode 必须是 Horizontal(0)/Vertical(1)/Arc(2)"));
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextLayoutMode"), {{QStringLiteral("mode"), int(mode)}},
                         [&](CommandExecutor* e) { e->setTextLayoutMode(id, int(mode)); });
}

bool TarvexSDK::setTextAlign(quint64 id, TextAlign align)
{
    if (!withinEnum(int(align), 2))
        return d->refuseArgument(QStringLiteral("align 必须是 Left(0)/Center(1)/Right(2)"));
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextAlign"), {{QStringLiteral("align"), int(align)}},
                         [&](CommandExecutor* e) { e->setTextTextAlign(id, int(align)); });
}

bool TarvexSDK::setTextArc(quint64 id, double diameter, double baseAngle, double totalAngle, bool limitAngle)
{
    if (!positiveFinite(diameter))
        return d->refuseArgument(QStringLiteral("diameter 必须是 > 0 的有限数值"));
    // Angles are passed on as given, with no reduction to one turn: 450 is sent as 450, and zero
    // or negative values are accepted.
    if (!std::isfinite(baseAngle) || !std::isfinite(totalAngle))
        return d->refuseArgument(QStringLiteral("baseAngle/totalAngle 必须是有限数值"));
    // Four steps; the layout mode stays, so the arc shows once it is Arc.
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextArc"),
                         {{QStringLiteral("diameter"), diameter},
                          {QStringLiteral("baseAngle"), baseAngle},
                          {QStringLiteral("totalAngle"), totalAngle},
                          {QStringLiteral("limitAngle"), limitAngle}},
                         [&](CommandExecutor* e) {
                             // All four values were checked before the first step, so a bad angle
                             // cannot leave a text with only its diameter changed.
                             e->setTextArcDiameter(id, diameter);
                             e->setTextArcBaseAngle(id, baseAngle);
                             e->setTextArcTotalAngle(id, totalAngle);
                             e->setTextArcLimitAngle(id, limitAngle);
                         });
}

bool TarvexSDK::setTextStrictBaseline(quint64 id, bool enable)
{
    // A flag has no invalid value, so in local mode only the target can cause a refusal. The other
    // on/off setters work the same way.
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextStrictBaseline"), {{QStringLiteral("enable"), enable}},
                         [&](CommandExecutor* e) { e->setTextStrictBaselineAlign(id, enable); });
}

bool TarvexSDK::setTextPerCharFill(quint64 id, bool enable)
{
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextPerCharFill"), {{QStringLiteral("enable"), enable}},
                         [&](CommandExecutor* e) { e->setTextPerCharFill(id, enable); });
}

// ---- bitmap form ------------------------------------------------------------------------------

bool TarvexSDK::setTextIsBitmap(quint64 id, bool enable)
{
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextIsBitmap"), {{QStringLiteral("enable"), enable}},
                         [&](CommandExecutor* e) { e->setTextIsBitmap(id, enable); });
}

// Call setTextIsBitmap with true first. Locally, a text that is not a bitmap gives true here with
// nothing changed, since localSet reports only that the request was made.
bool TarvexSDK::setTextLongSide(quint64 id, double mm)
{
    if (!positiveFinite(mm))
        return d->refuseArgument(kPositiveMmMessage);
    // The executor acts on bitmap texts only.
    return d->textSetter(id, kTextOnly, QStringLiteral("setTextLongSide"), {{QStringLiteral("mm"), mm}},
                         [&](CommandExecutor* e) { e->setTextLongSideMM(id, mm); });
}

// ---- getters: the default for anything that is not a text; no error recorded ----------------

TarvexSDK::TextFontKind TarvexSDK::textFontKind(quint64 id) const
{
    if (d->isRemote()) // taken as it comes, without a range check
        return TextFontKind(TarvexSDKPrivate::resultInt(d->callForId(QStringLiteral("textFontKind"), id)));
    const MarkText* text = d->textOf(id);
    // System is the answer both for a text in a system font and for an id that is not a text.
    return TarvexSDKPrivate::fontKindOf(text ? text->fontSpec().kind : FontSpec::kSystem);
}

QString TarvexSDK::textFontFile(quint64 id) const
{
    // A reply without a result yields an undefined value, whose toString() is empty, so a failed
    // call reads the same as a text without a font file.
    if (d->isRemote())
        return d->callForId(QStringLiteral("textFontFile"), id).value(QStringLiteral("result")).toString();
    const MarkText* text = d->textOf(id);
    return text ? text->fontSpec().fileName : QString();
}

int TarvexSDK::textPixelSize(quint64 id) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(d->callForId(QStringLiteral("textPixelSize"), id));
    const MarkText* text = d->textOf(id);
    // 0 stands for no text. QFont itself answers -1 when its size was set in points.
    return text ? text->fontSpec().font.pixelSize() : 0;
}

double TarvexSDK::textCharSpacing(quint64 id) const
{
    // Remote mode fetches the whole text record for this one value; a caller that needs several of
    // them makes fewer round trips with textInfo.
    if (d->isRemote())
        return d->callForId(QStringLiteral("textInfo"), id)
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("charSpacing"))
            .toDouble(0.0);
    const MarkText* text = d->textOf(id);
    return text ? text->charSpacing() : 0.0;
}

TarvexSDK::CharSpacingMode TarvexSDK::textCharSpacingMode(quint64 id) const
{
    // spacingModeOf accepts the null that textOf may return and answers Advance for it.
    if (!d->isRemote())
        return TarvexSDKPrivate::spacingModeOf(d->textOf(id));
    // Only the number 1 gives Bounds. Any other number, an absent key or a failed call gives
    // Advance, whereas textFontKind casts whatever arrives.
    const bool bounds = d->callForId(QStringLiteral("textInfo"), id)
                            .value(QStringLiteral("result"))
                            .toObject()
                            .value(QStringLiteral("charSpacingMode"))
                            .toInt(0)
                        == 1;
    return bounds ? CharSpacingMode::Bounds : CharSpacingMode::Advance;
}

bool TarvexSDK::textIsBitmap(quint64 id) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->callForId(QStringLiteral("textIsBitmap"), id));
    const MarkText* text = d->textOf(id);
    return text && text->isBitmap();
}

double TarvexSDK::textLongSide(quint64 id) const
{
    if (d->isRemote())
        return d->callForId(QStringLiteral("textLongSide"), id).value(QStringLiteral("result")).toDouble(0.0);
    const MarkText* text = d->textOf(id);
    return text ? text->longSideMM() : 0.0;
}

QString TarvexSDK::textContent(quint64 id) const
{
    if (d->isRemote())
        return d->callForId(QStringLiteral("textContent"), id).value(QStringLiteral("result")).toString();
    // Texts only: a barcode's content is barcodeInfo's "text".
    const MarkText* text = d->textOf(id);
    return text ? text->text() : QString();
}
