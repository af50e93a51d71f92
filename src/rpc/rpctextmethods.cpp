// Text content, fonts and the bitmap form of texts and barcodes.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"
#include "rpc/rpctextforms.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QFont>

#include <cmath>

using RpcMethods::setError;
using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

constexpr int kRangeError = 4;
constexpr int kParamError = 15;

// Null without a document as well as for a document that has no executor; callers test the result,
// not the document.
CommandExecutor* executorOf(const RpcContext& c)
{
    return c.document ? c.document->executor() : nullptr;
}

// Null when there is no document or the id names nothing. textOf and barcodeOf pass that null
// through dynamic_cast, which keeps it null, so their callers need a single test for missing
// object and wrong type.
MarkObject* objectOf(const RpcContext& c, const QJsonObject& p)
{
    return c.document ? c.document->findById(RpcParams::id(p)) : nullptr;
}

MarkText* textOf(const RpcContext& c, const QJsonObject& p)
{
    return dynamic_cast<MarkText*>(objectOf(c, p));
}

MarkBarcode* barcodeOf(const RpcContext& c, const QJsonObject& p)
{
    return dynamic_cast<MarkBarcode*>(objectOf(c, p));
}

// The setters answer true whether or not the executor acted.
template <typename Action>
void withExecutor(RpcContext& c, QJsonObject& reply, Action action)
{
    // Without an executor the action is skipped and the reply is still true. The action runs
    // before this returns, so the lambdas may hold references to locals.
    if (CommandExecutor* e = executorOf(c))
        action(*e);
    setResult(reply, true);
}

// A size a client sends is bounded before it reaches the layout engine, as
// a double: the conversion to int overflows for 1e12.
bool checkPixelSize(double px, QJsonObject& reply)
{
    // Only the upper end is checked: 100000 passes, 100001 does not, and zero or negative sizes
    // pass and are left to the callers. Written as <= with an early return so that NaN, for which
    // the comparison is false, is refused too.
    if (px <= kRpcMaxTextPixelSize)
        return true;
    setError(reply, QStringLiteral("pixelSize must be <= %1").arg(kRpcMaxTextPixelSize), kRangeError);
    return false;
}

// Serves texts and barcodes alike, as it is registered under two names. The type of the object is
// not looked at here; the id goes to the executor as it is.
void setText(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // A serial sent as a number would empty the text.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"text", K::String}}))
        return;
    const QString text = RpcParams::string(p, QStringLiteral("text"));
    // Refused whole rather than cut, whatever the id names.
    if (RpcMethods::refuseLongText(text, reply))
        return;
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setText(RpcParams::id(p), text); });
}

void textContent(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // Stays empty when the id names neither a text nor a barcode, so the client gets an empty
    // string in that case and not an error.
    QString content;
    if (const MarkText* text = textOf(c, p))
        content = text->text(); // a derived text shows its barcode's content
    else if (const MarkBarcode* barcode = barcodeOf(c, p))
        content = barcode->text();
    setResult(reply, content);
}

// A font that is no object would give the default size; its keys are
// held to their kinds as well.
bool refuseFont(const QJsonObject& p, QJsonObject& reply, K pixelSize)
{
    // The second check runs only once the first has passed, so it never looks into a font of
    // another kind. The kind of pixelSize comes from the caller: setFont wants a whole number,
    // setTextFontSystem also takes a fraction.
    return RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"font", K::Object}})
        || RpcMethods::refuseWrongKeys(RpcParams::object(p, QStringLiteral("font")), reply,
                                       {{"family", K::String}, {"pixelSize", pixelSize}, {"bold", K::Switch},
                                        {"italic", K::Switch}});
}

// Sets a plain QFont, where setTextFontSystem sets a whole FontSpec of the system kind.
void setFont(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (refuseFont(p, reply, K::Integer))
        return;
    const QJsonObject fontJson = RpcParams::object(p, QStringLiteral("font"));
    const int px = RpcParams::integer(fontJson, QStringLiteral("pixelSize"));
    if (!checkPixelSize(px, reply))
        return;
    QFont font = textJsonSystemFont(fontJson, QString());
    // textJsonSystemFont sets no size, so with zero or less the font goes to the executor without
    // a pixel size. setTextFontSystem raises such a size to 1 instead.
    if (px > 0)
        font.setPixelSize(px);
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setFont(RpcParams::id(p), font); });
}

void setTextFontSystem(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (refuseFont(p, reply, K::Number))
        return;
    const QJsonObject fontJson = RpcParams::object(p, QStringLiteral("font"));
    // Rounded while still a double, so the bound below is tested on the value that will be
    // converted: 12.5 becomes 13, and 100000.4 becomes 100000 and passes. A missing size is
    // FontSpec::kDefaultPixelSize.
    const double size = std::round(RpcParams::number(fontJson, QStringLiteral("pixelSize"),
                                                     FontSpec::kDefaultPixelSize));
    if (!checkPixelSize(size, reply))
        return;
    QFont font = textJsonSystemFont(fontJson, QString());
    // QFont needs a pixel size above zero, so 0.4, which was rounded to 0, and negative sizes
    // become 1. The conversion to int cannot overflow after checkPixelSize.
    font.setPixelSize(size >= 1.0 ? int(size) : 1);
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setFontSpec(RpcParams::id(p), FontSpec::makeSystem(font)); });
}

void setTextFontFile(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"id", K::Id}, {"kind", K::Integer}, {"path", K::String},
                                     {"pixelSize", K::Integer}}))
        return;
    const int kind = RpcParams::integer(p, QStringLiteral("kind"));
    // The system kind is refused as well: this method takes fonts from files only, and the choice
    // between makeShx and makeNuv below has just these two cases.
    if (kind != FontSpec::kShx && kind != FontSpec::kNuv) {
        setError(reply, QStringLiteral("kind must be 1(Shx) or 2(Nuv)"), kRangeError);
        return;
    }
    const int px = RpcParams::integer(p, QStringLiteral("pixelSize"));
    if (!checkPixelSize(px, reply))
        return;
    const QString path = RpcParams::string(p, QStringLiteral("path"));
    QString message;
    FontSpec spec;
    // Before the library copies the client's file.
    if (checkRpcFontFile(path, kind, &message))
        spec = kind == FontSpec::kShx ? FontSpec::makeShx(path, px, &message) : FontSpec::makeNuv(path, px, &message);
    // The message is the one sign of failure, whether it comes from the file check or from making
    // the spec. After a failed check spec is still the default one, so it must not reach the
    // executor.
    if (!message.isEmpty()) {
        setError(reply, message, kRangeError);
        return;
    }
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setFontSpec(RpcParams::id(p), spec); });
}

void setTextPixelSize(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"px", K::Integer}}))
        return;
    const int px = RpcParams::integer(p, QStringLiteral("px"));
    if (!checkPixelSize(px, reply))
        return;
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setTextPixelSize(RpcParams::id(p), px); });
}

// The checks run in a fixed order: kind of id, whether it names a text, kind of mm, value of mm.
// With several mistakes in one request the client hears of the first in that order.
void setTextCapHeight(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}))
        return;
    MarkText* text = textOf(c, p);
    if (!text) {
        setError(reply, QStringLiteral("Object is not a text: %1").arg(RpcParams::id(p)), kParamError);
        return;
    }
    if (RpcMethods::refuseWrongKeys(p, reply, {{"mm", K::Number}}))
        return;
    const double mm = RpcParams::number(p, QStringLiteral("mm"));
    if (!std::isfinite(mm) || mm <= 0.0) {
        setError(reply, QStringLiteral("mm must be > 0"), kRangeError);
        return;
    }
    // A height in millimetres becomes a whole pixel size for the text's own font family, so the
    // height reached can differ a little from mm. A very large mm is caught here by the size
    // bound.
    const int px = MarkText::pixelSizeForCapHeightMM(mm, text->fontSpec().font.family());
    if (!checkPixelSize(px, reply))
        return;
    const quint64 id = text->id();
    if (CommandExecutor* e = executorOf(c))
        e->setTextPixelSize(id, px);
    // Looked up again: the text answers with the size it now has.
    text = dynamic_cast<MarkText*>(c.document->findById(id));
    // pixelSize in the reply is the size computed above, while capHeight is measured from the font
    // the text now has. It is 0 if the id no longer names a text after the edit.
    const double capHeight = text ? MarkText::capHeightOf(text->fontSpec().font) : 0.0;
    setResult(reply, QJsonObject{{QStringLiteral("pixelSize"), px}, {QStringLiteral("capHeight"), capHeight}});
}

void textFontKind(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textOf(c, p);
    const qint32 kind = text ? text->fontSpec().kind : FontSpec::kSystem;
    // Answers kSystem for an object that is no text and for a stored kind other than the two file
    // kinds, so clients see no further values.
    setResult(reply, kind == FontSpec::kShx || kind == FontSpec::kNuv ? kind : FontSpec::kSystem);
}

void textFontFile(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textOf(c, p);
    setResult(reply, text ? text->fontSpec().fileName : QString());
}

void textPixelSize(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textOf(c, p);
    // 0 means there is no such text. QFont itself answers -1 when its size was set in points.
    setResult(reply, text ? text->fontSpec().font.pixelSize() : 0);
}

void setTextIsBitmap(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"enable", K::Switch}}))
        return;
    // An unknown id is answered with false here, where setText and the font setters answer true.
    // An object of another type still passes on to the executor.
    if (!objectOf(c, p)) {
        setResult(reply, false);
        return;
    }
    const bool enable = RpcParams::boolean(p, QStringLiteral("enable"));
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setTextIsBitmap(RpcParams::id(p), enable); });
}

void textIsBitmap(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textOf(c, p);
    setResult(reply, text && text->isBitmap());
}

void setTextLongSide(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"mm", K::Number}}))
        return;
    const double mm = RpcParams::number(p, QStringLiteral("mm"));
    withExecutor(c, reply, [&](CommandExecutor& e) {
        // A size that is not finite or not above zero skips the edit, yet the reply is true as for
        // any other call through withExecutor.
        if (std::isfinite(mm) && mm > 0.0)
            e.setTextLongSideMM(RpcParams::id(p), mm);
    });
}

void textLongSide(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkText* text = textOf(c, p);
    setResult(reply, text ? text->longSideMM() : 0.0);
}

// Straight on the barcode: no undo step, the edit lock not consulted.
void setBarcodeIsBitmap(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"enable", K::Switch}}))
        return;
    // A non-null barcode also shows that c.document is set, which the notification below depends
    // on.
    MarkBarcode* barcode = barcodeOf(c, p);
    if (!barcode) {
        setResult(reply, false);
        return;
    }
    barcode->setIsBitmap(RpcParams::boolean(p, QStringLiteral("enable")));
    // The executor is bypassed, so the document has to be told of the change here.
    c.document->notifyObjectChanged(barcode->id());
    setResult(reply, true);
}

} // namespace

void RpcMethods::addTextMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("setText"), &setText);
    // The same handler under a second name, so a change to setText changes both methods.
    table.insert(QStringLiteral("setBarcodeText"), &setText);
    // Methods that only read are registered with insertFree, those that change an object with
    // insert.
    table.insertFree(QStringLiteral("textContent"), &textContent);
    table.insert(QStringLiteral("setFont"), &setFont);
    table.insert(QStringLiteral("setTextFontSystem"), &setTextFontSystem);
    table.insert(QStringLiteral("setTextFontFile"), &setTextFontFile);
    table.insert(QStringLiteral("setTextPixelSize"), &setTextPixelSize);
    table.insert(QStringLiteral("setTextCapHeight"), &setTextCapHeight);
    table.insertFree(QStringLiteral("textFontKind"), &textFontKind);
    table.insertFree(QStringLiteral("textFontFile"), &textFontFile);
    table.insertFree(QStringLiteral("textPixelSize"), &textPixelSize);
    table.insert(QStringLiteral("setTextIsBitmap"), &setTextIsBitmap);
    table.insertFree(QStringLiteral("textIsBitmap"), &textIsBitmap);
    table.insert(QStringLiteral("setTextLongSide"), &setTextLongSide);
    table.insertFree(QStringLiteral("textLongSide"), &textLongSide);
    table.insert(QStringLiteral("setBarcodeIsBitmap"), &setBarcodeIsBitmap);
}
