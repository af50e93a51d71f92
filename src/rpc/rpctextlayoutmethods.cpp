// How a text lays its characters out, its layout as one object, measuring
// without a document, and new texts.
#include "rpc/rpcaddobject.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"
#include "rpc/rpctextforms.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/marktext.h"

#include <cmath>
#include <memory>

using RpcMethods::setError;
using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

constexpr int kRangeError = 4;
// Sent when the id gives no text; the values that the methods here refuse themselves carry
// kRangeError instead.
constexpr int kParamError = 15;

// The text check comes before every value check; null (with the error set)
// when the id names no text.
MarkText* textFor(const RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // An id of the wrong kind (true) would name object 1.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}))
        return nullptr;
    const quint64 id = RpcParams::id(p);
    // dynamic_cast on a null pointer gives null, so no document, an unknown id and an object of
    // another type all end in the same error below. A non-null result therefore also proves that
    // c.document is set, which apply relies on.
    auto* text = c.document ? dynamic_cast<MarkText*>(c.document->findById(id)) : nullptr;
    if (!text)
        setError(reply, QStringLiteral("Object is not a text: %1").arg(id), kParamError);
    return text;
}

// The values are checked before this runs, so a refused request changes
// nothing; the executor's own refusals are silent.
template <typename Action>
void apply(RpcContext& c, const MarkText* text, QJsonObject& reply, Action action)
{
    // c.document is not tested here, so callers must come with a text from textFor. The action
    // runs before apply returns, which is why the lambdas may capture locals by reference.
    if (CommandExecutor* e = c.document->executor())
        action(*e, text->id());
    // True is sent even when the document has no executor: it means the request was accepted, not
    // that the text changed.
    setResult(reply, true);
}

// Fills in the error and returns false, so a failed read can end in an || with this call and hand
// the failure on in one expression.
bool refuse(QJsonObject& reply, const char* message)
{
    setError(reply, QString::fromLatin1(message), kRangeError);
    return false;
}

bool readSpacingMode(const QJsonObject& p, QJsonObject& reply, MarkText::CharSpacingMode* mode)
{
    // refuse runs only when the mode could not be read; *mode then keeps what the caller had in
    // it.
    return textJsonSpacingMode(p.value(QLatin1String("mode")), mode)
        || refuse(reply, "mode must be advance|bounds|0|1");
}

// Takes mm and an optional mode. Both are checked before apply, so a good mm next to an unreadable
// mode leaves the spacing as it was too.
void setTextCharSpacing(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (!text)
        return;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"mm", K::Number}, {"mode", K::Word}}))
        return;
    const double mm = RpcParams::number(p, QStringLiteral("mm"));
    // Only infinities and NaN are refused; a negative value such as -0.5 passes, unlike in
    // setTextLineSpacing.
    if (!std::isfinite(mm)) {
        refuse(reply, "mm must be finite");
        return;
    }
    const bool hasMode = p.contains(QLatin1String("mode"));
    // Starts from the text's present mode so the variable has a value when the key is absent; it
    // goes to the executor only if hasMode is set.
    MarkText::CharSpacingMode mode = text->charSpacingMode();
    if (hasMode && !readSpacingMode(p, reply, &mode))
        return;
    apply(c, text, reply, [&](CommandExecutor& e, quint64 id) {
        e.setTextCharSpacing(id, mm);
        if (hasMode)
            e.setTextCharSpacingMode(id, mode);
    });
}

void setTextCharSpacingMode(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    // Has no value until readSpacingMode succeeds. The order of the || chain keeps the lambda from
    // being reached without one, and stops at textFor's error before the other keys are looked at.
    MarkText::CharSpacingMode mode;
    if (!text || RpcMethods::refuseWrongKeys(p, reply, {{"mode", K::Word}}) || !readSpacingMode(p, reply, &mode))
        return;
    apply(c, text, reply, [&](CommandExecutor& e, quint64 id) { e.setTextCharSpacingMode(id, mode); });
}

void setTextLineSpacing(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (!text)
        return;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"mm", K::Number}}))
        return;
    const double mm = RpcParams::number(p, QStringLiteral("mm"));
    // The isfinite test is needed besides the comparison, since NaN < 0.0 is false and would pass.
    // Zero is accepted.
    if (!std::isfinite(mm) || mm < 0.0) {
        refuse(reply, "mm must be >= 0");
        return;
    }
    apply(c, text, reply, [&](CommandExecutor& e, quint64 id) { e.setTextLineSpacing(id, mm); });
}

void setTextLayoutMode(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (!text)
        return;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"mode", K::Word}}))
        return;
    MarkText::LayoutMode mode;
    // On failure mode is still unset, so this branch must return before the lambda reads it.
    if (!textJsonLayoutMode(p.value(QLatin1String("mode")), &mode)) {
        refuse(reply, "mode must be horizontal|vertical|arc|0|1|2");
        return;
    }
    apply(c, text, reply, [&](CommandExecutor& e, quint64 id) { e.setTextLayoutMode(id, mode); });
}

void setTextAlign(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (!text)
        return;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"align", K::Integer}}))
        return;
    // The default -1 lies outside 0..2, so a request without align is refused by the same test as
    // one with align 3.
    const int align = RpcParams::integer(p, QStringLiteral("align"), -1);
    if (align < 0 || align > 2) {
        refuse(reply, "align must be 0|1|2");
        return;
    }
    apply(c, text, reply, [&](CommandExecutor& e, quint64 id) { e.setTextTextAlign(id, align); });
}

// Changes only the arc properties the request names. With {"diameter":40,"baseAngle":90} two
// setters run, and the total angle and the limit switch stay as they are; with none of the four
// keys the answer is true and no setter runs.
void setTextArc(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (!text)
        return;
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"diameter", K::Number}, {"baseAngle", K::Number}, {"totalAngle", K::Number},
                                     {"limitAngle", K::Switch}}))
        return;
    const bool hasDiameter = p.contains(QLatin1String("diameter"));
    const bool hasBase = p.contains(QLatin1String("baseAngle"));
    const bool hasTotal = p.contains(QLatin1String("totalAngle"));
    const bool hasLimit = p.contains(QLatin1String("limitAngle"));
    const double diameter = RpcParams::number(p, QStringLiteral("diameter"));
    const double base = RpcParams::number(p, QStringLiteral("baseAngle"));
    const double total = RpcParams::number(p, QStringLiteral("totalAngle"));
    // A value counts only if its key is present, so an absent diameter is not refused for failing
    // the > 0 test. Angles may be negative or beyond a full turn; they only have to be finite.
    if ((hasDiameter && !(std::isfinite(diameter) && diameter > 0.0)) || (hasBase && !std::isfinite(base))
        || (hasTotal && !std::isfinite(total))) {
        refuse(reply, "diameter must be > 0; angles must be finite");
        return;
    }
    const bool limit = RpcParams::boolean(p, QStringLiteral("limitAngle"));
    // Runs after all three numbers have passed, so a bad totalAngle also keeps a good diameter
    // from being set.
    apply(c, text, reply, [&](CommandExecutor& e, quint64 id) {
        if (hasDiameter)
            e.setTextArcDiameter(id, diameter);
        if (hasBase)
            e.setTextArcBaseAngle(id, base);
        if (hasTotal)
            e.setTextArcTotalAngle(id, total);
        if (hasLimit)
            e.setTextArcLimitAngle(id, limit);
    });
}

// A request that leaves out enable switches the property on; switching it off takes an explicit
// false value.
bool enableOf(const QJsonObject& p)
{
    return RpcParams::boolean(p, QStringLiteral("enable"), true);
}

void setTextStrictBaseline(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (text && !RpcMethods::refuseWrongKeys(p, reply, {{"enable", K::Switch}}))
        apply(c, text, reply, [&](CommandExecutor& e, quint64 id) { e.setTextStrictBaselineAlign(id, enableOf(p)); });
}

void setTextPerCharFill(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textFor(c, p, reply);
    if (text && !RpcMethods::refuseWrongKeys(p, reply, {{"enable", K::Switch}}))
        apply(c, text, reply, [&](CommandExecutor& e, quint64 id) { e.setTextPerCharFill(id, enableOf(p)); });
}

void textInfo(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // When this is null, textFor has already put the error into the reply.
    if (const MarkText* text = textFor(c, p, reply))
        setResult(reply, textInfoJson(text));
}

// Laid out on a text outside the document, so it may run while marking.
void measureText(RpcContext&, const QJsonObject& p, QJsonObject& reply)
{
    QJsonObject measured;
    QString error;
    // Preset because measureTextJson may fail without choosing a code of its own; an unusable font
    // file replaces it.
    int code = kRangeError;
    if (measureTextJson(p, &measured, &error, &code))
        setResult(reply, measured);
    else
        setError(reply, error, code);
}

void addText(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"text", K::String}, {"cx", K::Number}, {"cy", K::Number}}))
        return;
    const QString content = RpcParams::string(p, QStringLiteral("text"));
    if (RpcMethods::refuseLongText(content, reply))
        return;
    // Owned here until the last line, so each early return below discards the text and the
    // document never sees it.
    auto text = std::make_unique<MarkText>();
    text->setText(content);
    FontSpec spec;
    QString error;
    int code = kRangeError;
    if (!makeTextFontSpec(p, &spec, &error, &code)) {
        setError(reply, error, code);
        return;
    }
    // Keys ahead of an invalid one stay applied to the text, which does not matter here because
    // the text is dropped with the refusal.
    if (!applyTextLayoutJson(*text, p, &error)) {
        setError(reply, error, kRangeError);
        return;
    }
    text->setFontSpec(spec);
    const QPointF centre(RpcParams::number(p, QStringLiteral("cx")), RpcParams::number(p, QStringLiteral("cy")));
    // Ownership passes to rpcAddObject, so text is empty afterwards. The result is cast because
    // QJsonValue takes a signed 64-bit integer but has no constructor for an unsigned one.
    setResult(reply, qint64(rpcAddObject(c, std::move(text), centre, QStringLiteral("RPC 添加文字"))));
}

} // namespace

void RpcMethods::addTextLayoutMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("setTextCharSpacing"), &setTextCharSpacing);
    table.insert(QStringLiteral("setTextCharSpacingMode"), &setTextCharSpacingMode);
    table.insert(QStringLiteral("setTextLineSpacing"), &setTextLineSpacing);
    table.insert(QStringLiteral("setTextLayoutMode"), &setTextLayoutMode);
    table.insert(QStringLiteral("setTextAlign"), &setTextAlign);
    table.insert(QStringLiteral("setTextArc"), &setTextArc);
    table.insert(QStringLiteral("setTextStrictBaseline"), &setTextStrictBaseline);
    table.insert(QStringLiteral("setTextPerCharFill"), &setTextPerCharFill);
    // textInfo and measureText leave the document alone and are registered with insertFree; the
    // methods that edit or add go through insert. A new method should be sorted the same way.
    table.insertFree(QStringLiteral("textInfo"), &textInfo);
    table.insertFree(QStringLiteral("measureText"), &measureText);
    table.insert(QStringLiteral("addText"), &addText);
}
