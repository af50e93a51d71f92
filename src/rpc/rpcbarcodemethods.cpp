// Barcode objects: the property read-back, the human-readable-text
// diagnosis, the property bundle and the single setters, the older
// five-value setter, the custom text's fill, and the creation of barcodes.
#include "rpc/rpcaddobject.h"
#include "rpc/rpcjsonforms.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"
#include "rpc/rpctextforms.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/numberinground.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QVariantMap>

#include <memory>

using RpcMethods::setError;
using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

constexpr int kRangeError = 4;

MarkBarcode* barcodeOf(const RpcContext& c, const QJsonObject& p)
{
    return c.document ? dynamic_cast<MarkBarcode*>(c.document->findById(RpcParams::id(p))) : nullptr;
}

CommandExecutor* executorOf(const RpcContext& c)
{
    return c.document ? c.document->executor() : nullptr;
}

// What the property map would leave the barcode's numbering at is held to
// the rule of "setNumbering"; a map without "numbering" leaves it alone.
bool refuseNumberingProps(const MarkBarcode& barcode, const QVariantMap& props, QJsonObject& reply)
{
    const auto numbering = props.constFind(QStringLiteral("numbering"));
    if (numbering == props.constEnd())
        return false;
    MarkBarcode probe;
    probe.setNumberingConfig(barcode.numberingConfig());
    CommandExecutor::applyBarcodePropsTo(&probe, QVariantMap{{numbering.key(), numbering.value()}});
    return RpcMethods::refuseInvalidNumbering(probe.numberingConfig(), reply);
}

// The checks a property map passes before it touches a barcode.
bool refuseProps(const MarkBarcode& barcode, const QVariantMap& props, QJsonObject& reply)
{
    return RpcMethods::refuseLongText(props.value(QStringLiteral("text")).toString(), reply)
        || refuseNumberingProps(barcode, props, reply);
}

void barcodeInfo(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkBarcode* b = barcodeOf(c, p);
    setResult(reply, b ? QJsonValue(barcodeInfoJson(*b)) : QJsonValue(false));
}

void barcodeHrtInfo(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkBarcode* b = barcodeOf(c, p);
    if (!b) {
        setResult(reply, false);
        return;
    }
    const quint64 textId = b->customHrtTextId();
    const auto* text = textId ? dynamic_cast<const MarkText*>(c.document->findById(textId)) : nullptr;
    setResult(reply, barcodeHrtInfoJson(*b, text));
}

void setBarcodeProps(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // "isBitmap": "no" would turn bitmap mode on.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"props", K::Object}})
        || RpcMethods::refuseWrongKind(barcodePropsWrongKind(RpcParams::object(p, QStringLiteral("props"))), reply))
        return;
    const QVariantMap props = RpcParams::object(p, QStringLiteral("props")).toVariantMap();
    const MarkBarcode* b = barcodeOf(c, p);
    CommandExecutor* e = executorOf(c);
    if (props.isEmpty() || !b || !e) {
        setResult(reply, false);
        return;
    }
    if (refuseProps(*b, props, reply))
        return;
    const quint64 id = b->id();
    const NumberingConfig before = b->numberingConfig();
    const bool applied = e->applyBarcodeProps(id, props);
    NumberingRound::showAfterChange(c.document, {{id, before}});
    setResult(reply, applied);
}

// The single setters answer false only for an id that names no barcode; a
// refused or empty edit is silent.
template <typename Action>
void withBarcode(RpcContext& c, const QJsonObject& p, QJsonObject& reply, Action action)
{
    const MarkBarcode* b = barcodeOf(c, p);
    CommandExecutor* e = executorOf(c);
    if (b && e)
        action(*e, b->id());
    setResult(reply, b != nullptr);
}

void setBarcodeDotStyle(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"style", K::Integer}}))
        return;
    withBarcode(c, p, reply, [&](CommandExecutor& e, quint64 id) {
        e.setBarcodeDotStyle(id, RpcParams::integer(p, QStringLiteral("style")));
    });
}

void setBarcodeDotSizePercent(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"percent", K::Number}}))
        return;
    withBarcode(c, p, reply, [&](CommandExecutor& e, quint64 id) {
        e.setBarcodeDotSizePercent(id, RpcParams::number(p, QStringLiteral("percent")));
    });
}

void setBarcodeHrtMode(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"mode", K::Integer}}))
        return;
    withBarcode(c, p, reply, [&](CommandExecutor& e, quint64 id) {
        e.setBarcodeHrtMode(id, RpcParams::integer(p, QStringLiteral("mode")) & MarkBarcode::HrtBoth);
    });
}

void setBarcodeBarHeightMM(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"mm", K::Number}}))
        return;
    // The executor leaves matrix symbols and missing objects alone.
    if (CommandExecutor* e = executorOf(c))
        e->setBarcodeBarHeightMM(RpcParams::id(p), RpcParams::number(p, QStringLiteral("mm")));
    setResult(reply, true);
}

void setBarcodeParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"id", K::Id}, {"text", K::String}, {"type", K::Integer}, {"scale", K::Integer},
                                     {"showHrt", K::Switch}, {"isBitmap", K::Switch}}))
        return;
    MarkBarcode* b = barcodeOf(c, p);
    if (!b) {
        setResult(reply, false);
        return;
    }
    const QString text = RpcParams::string(p, QStringLiteral("text"));
    if (RpcMethods::refuseLongText(text, reply))
        return;
    // The older interface changes the barcode directly: every value is
    // applied, absent ones at their defaults, and nothing is undoable.
    b->setBarcodeParams(text, RpcParams::integer(p, QStringLiteral("type")),
                        RpcParams::integer(p, QStringLiteral("scale"), 2),
                        RpcParams::boolean(p, QStringLiteral("showHrt")),
                        RpcParams::boolean(p, QStringLiteral("isBitmap")));
    c.document->notifyObjectChanged(b->id());
    setResult(reply, true);
}

void setHrtFill(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"id", K::Id}, {"group", K::Integer}, {"params", K::Object}, {"layer", K::Integer}})
        || RpcMethods::refuseWrongKind(fillJsonWrongKind(RpcParams::object(p, QStringLiteral("params"))), reply))
        return;
    const MarkBarcode* b = barcodeOf(c, p);
    const quint64 textId = b ? b->customHrtTextId() : 0;
    if (textId == 0) {
        setResult(reply, false);
        return;
    }
    // The layer is checked before the fill changes, so that a refused
    // request leaves the text as it was.
    const bool withLayer = p.contains(QStringLiteral("layer"));
    int layer = 0;
    if (withLayer && !RpcMethods::readLayerSlot(p, 0, &layer, reply))
        return;
    if (CommandExecutor* e = executorOf(c)) {
        const FillParams fill = fillParamsFromJson(RpcParams::object(p, QStringLiteral("params")));
        e->setFillParams(RpcParams::integer(p, QStringLiteral("group")), textId, fill);
        if (withLayer)
            e->setLayerId(textId, quint64(layer));
    }
    setResult(reply, true);
}

void addBarcode(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"text", K::String}, {"type", K::Integer}, {"isBitmap", K::Switch},
                                     {"dotStyle", K::Integer}, {"dotSizePercent", K::Number}, {"props", K::Object},
                                     {"cx", K::Number}, {"cy", K::Number}})
        || RpcMethods::refuseWrongKind(barcodePropsWrongKind(RpcParams::object(p, QStringLiteral("props"))), reply))
        return;
    const QString text = RpcParams::string(p, QStringLiteral("text"));
    if (RpcMethods::refuseLongText(text, reply))
        return;
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setBarcodeParams(text, RpcParams::integer(p, QStringLiteral("type")), 2, false,
                              RpcParams::boolean(p, QStringLiteral("isBitmap")));
    barcode->setDotStyle(RpcParams::integer(p, QStringLiteral("dotStyle")));
    barcode->setDotSizePercent(RpcParams::number(p, QStringLiteral("dotSizePercent"), 80.0));

    // The properties override the values above; their custom-text bit needs
    // the barcode in the document and waits for the second step.
    int customRequest = 0;
    if (p.contains(QStringLiteral("props"))) {
        const QVariantMap props = RpcParams::object(p, QStringLiteral("props")).toVariantMap();
        if (refuseProps(*barcode, props, reply))
            return;
        CommandExecutor::applyBarcodePropsTo(barcode.get(), props);
        customRequest = props.value(QStringLiteral("hrtMode")).toInt() & MarkBarcode::HrtBoth;
    }

    const QPointF position(RpcParams::number(p, QStringLiteral("cx")), RpcParams::number(p, QStringLiteral("cy")));
    quint64 id = 0;
    {
        // A counter its props name is joined, as "setBarcodeProps" joins it.
        const VtsStore::JoiningAdd joining;
        id = rpcAddObject(c, std::move(barcode), position, QStringLiteral("RPC 添加条码"));
    }
    if (id != 0 && (customRequest & MarkBarcode::HrtCustomText))
        c.document->executor()->setBarcodeHrtMode(id, customRequest);
    // Numbered from the start: it shows what its first job marks.
    if (id != 0)
        NumberingRound::showAfterChange(c.document, {{id, NumberingConfig()}});
    setResult(reply, qint64(id));
}

} // namespace

// Barcode content is held to the length a text object keeps: it becomes the
// linked custom text, and the symbol is encoded on the GUI thread.
bool RpcMethods::refuseLongText(const QString& text, QJsonObject& reply)
{
    QString error;
    if (!textTooLong(text, &error))
        return false;
    setError(reply, error, kRangeError);
    return true;
}

void RpcMethods::addBarcodeMethods(RpcMethodTable& table)
{
    table.insertFree(QStringLiteral("barcodeInfo"), &barcodeInfo);
    table.insertFree(QStringLiteral("barcodeHrtInfo"), &barcodeHrtInfo);
    table.insert(QStringLiteral("setBarcodeProps"), &setBarcodeProps);
    table.insert(QStringLiteral("setBarcodeDotStyle"), &setBarcodeDotStyle);
    table.insert(QStringLiteral("setBarcodeDotSizePercent"), &setBarcodeDotSizePercent);
    table.insert(QStringLiteral("setBarcodeBarHeightMM"), &setBarcodeBarHeightMM);
    table.insert(QStringLiteral("setBarcodeHrtMode"), &setBarcodeHrtMode);
    table.insert(QStringLiteral("setBarcodeParams"), &setBarcodeParams);
    table.insert(QStringLiteral("setHrtFill"), &setHrtFill);
    table.insert(QStringLiteral("addBarcode"), &addBarcode);
}
