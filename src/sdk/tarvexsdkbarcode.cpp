// Barcode properties: content, bitmap form, sizes, dots, human-readable text,
// the property bundle and the read-backs.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/fillparams.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "numbering/numberinground.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "rpc/rpcjsonforms.h"
#include "rpc/rpctextforms.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"
#include "sdk/tarvexsdkrefusal.h"

namespace {

using Code = TarvexSDK::ErrorCode;

constexpr int kMaxFillGroup = 2;

QString notABarcode(quint64 id)
{
    return QStringLiteral("对象不是条码：id=%1").arg(id);
}

QString noCustomHrt(quint64 id)
{
    return QStringLiteral("条码没有自定义 HRT 文字：id=%1").arg(id);
}

// The numbering members of a property bundle keep the config usable: a step
// of 0 would never advance and a negative padding has no meaning. Read as
// the bundle is applied, so what is refused is exactly what would be stored.
bool numberingPropsValid(const QJsonObject& numbering)
{
    NumberingConfig probe;
    if (numbering.contains(QStringLiteral("step")))
        probe.step = numbering.value(QStringLiteral("step")).toVariant().toLongLong();
    if (numbering.contains(QStringLiteral("padding")))
        probe.padding = numbering.value(QStringLiteral("padding")).toVariant().toInt();
    return probe.isValid();
}

} // namespace

MarkBarcode* TarvexSDKPrivate::barcodeOf(quint64 id) const
{
    return document ? dynamic_cast<MarkBarcode*>(document->findById(id)) : nullptr;
}

MarkBarcode* TarvexSDKPrivate::directBarcode(quint64 id)
{
    if (!document) {
        q->setError(Code::Internal, QStringLiteral("document 为空"));
        return nullptr;
    }
    MarkBarcode* barcode = barcodeOf(id);
    if (!barcode)
        q->setError(Code::ObjectNotFound, notABarcode(id));
    return barcode;
}

MarkBarcode* TarvexSDKPrivate::editableBarcode(quint64 id)
{
    if (!requireEditable())
        return nullptr;
    MarkBarcode* barcode = barcodeOf(id);
    if (!barcode)
        q->setError(Code::ObjectNotFound, notABarcode(id));
    return barcode;
}

bool TarvexSDKPrivate::barcodeReply(const QJsonObject& reply, const QString& falseMessage)
{
    if (!takeReply(reply))
        return false;
    if (resultBool(reply))
        return true;
    q->setError(Code::ObjectNotFound, falseMessage);
    return false;
}

bool TarvexSDKPrivate::barcodeSetter(quint64 id, const QString& method, const QJsonObject& params,
                                     const std::function<void(MarkBarcode*)>& local)
{
    if (isRemote())
        return barcodeReply(callForId(method, id, params), notABarcode(id));
    MarkBarcode* barcode = editableBarcode(id);
    if (!barcode)
        return false;
    local(barcode);
    q->clearError();
    return true;
}

// ---- direct setters: no undo step, also while the document is not editable ------------------

namespace {

// Remote: the result only, an error reply included, so the last error stays
// as it was. Local: the change in place, announced even when it changed
// nothing.
bool directSetter(TarvexSDKPrivate* d, quint64 id, const QString& method, const QJsonObject& params,
                  const std::function<void(MarkBarcode*)>& change)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->callForId(method, id, params));
    MarkBarcode* barcode = d->directBarcode(id);
    if (!barcode)
        return false;
    change(barcode);
    d->document->notifyObjectChanged(id);
    d->q->clearError();
    return true;
}

} // namespace

bool TarvexSDK::setBarcodeText(quint64 id, const QString& text)
{
    // Refused whole in both modes, as the application refuses it.
    QString tooLong;
    if (textTooLong(text, &tooLong))
        return d->refuseArgument(tooLong);
    // The custom text follows.
    return directSetter(d.get(), id, QStringLiteral("setBarcodeText"), {{QStringLiteral("text"), text}},
                        [&](MarkBarcode* barcode) { barcode->setText(text); });
}

bool TarvexSDK::setBarcodeIsBitmap(quint64 id, bool enable)
{
    return directSetter(d.get(), id, QStringLiteral("setBarcodeIsBitmap"), {{QStringLiteral("enable"), enable}},
                        [&](MarkBarcode* barcode) { barcode->setIsBitmap(enable); });
}

// The legacy setter changes the barcode in place too, with the executor
// setters' checks.
bool TarvexSDK::setBarcodeParams(quint64 id, const QString& text, int type, int scale, bool showHrt, bool isBitmap)
{
    return d->barcodeSetter(id, QStringLiteral("setBarcodeParams"),
                            {{QStringLiteral("text"), text},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("scale"), scale},
                             {QStringLiteral("showHrt"), showHrt},
                             {QStringLiteral("isBitmap"), isBitmap}},
                            [&](MarkBarcode* barcode) {
                                barcode->setBarcodeParams(text, type, scale, showHrt, isBitmap);
                                d->document->notifyObjectChanged(id);
                            });
}

// ---- executor setters: one undo step each when something changes ------------------------------

bool TarvexSDK::setBarcodeBarHeightMM(quint64 id, double mm)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(
            d->callForId(QStringLiteral("setBarcodeBarHeightMM"), id, {{QStringLiteral("mm"), mm}}));
    // Any object: the executor leaves everything but linear barcodes alone.
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setBarcodeBarHeightMM(id, mm); });
}

bool TarvexSDK::setBarcodeDotStyle(quint64 id, int style)
{
    return d->barcodeSetter(id, QStringLiteral("setBarcodeDotStyle"), {{QStringLiteral("style"), style}},
                            [&](MarkBarcode*) { d->executor()->setBarcodeDotStyle(id, style); });
}

bool TarvexSDK::setBarcodeDotSizePercent(quint64 id, double percent)
{
    return d->barcodeSetter(id, QStringLiteral("setBarcodeDotSizePercent"), {{QStringLiteral("percent"), percent}},
                            [&](MarkBarcode*) { d->executor()->setBarcodeDotSizePercent(id, percent); });
}

bool TarvexSDK::setBarcodeHrtMode(quint64 id, int mode)
{
    return d->barcodeSetter(id, QStringLiteral("setBarcodeHrtMode"), {{QStringLiteral("mode"), mode}},
                            [&](MarkBarcode*) { d->executor()->setBarcodeHrtMode(id, mode); });
}

bool TarvexSDK::setBarcodeProps(quint64 id, const QJsonObject& props)
{
    if (props.isEmpty())
        return d->refuseArgument(QStringLiteral("props 不能为空"));
    QJsonObject prepared = props;
    const QJsonValue numberingValue = prepared.value(QStringLiteral("numbering"));
    if (numberingValue.isObject()) {
        QJsonObject numbering = numberingValue.toObject();
        if (!numberingPropsValid(numbering))
            return d->refuseArgument(QStringLiteral("无效的跳号配置（step 必须非 0，padding >= 0）"));
        // A blank source, or one that is not a string, means the built-in counter.
        if (numbering.contains(QStringLiteral("source"))
            && numbering.value(QStringLiteral("source")).toString().isEmpty()) {
            numbering.insert(QStringLiteral("source"), QLatin1String(NumberingConfig::kLocalSource));
            prepared.insert(QStringLiteral("numbering"), numbering);
        }
    }
    if (d->isRemote())
        return d->barcodeReply(
            d->callForId(QStringLiteral("setBarcodeProps"), id, {{QStringLiteral("props"), prepared}}),
            QStringLiteral("setBarcodeProps 失败：对象不存在或不是条码（id=%1）").arg(id));
    const MarkBarcode* barcode = d->editableBarcode(id);
    if (!barcode)
        return false;
    const NumberingConfig before = barcode->numberingConfig();
    // False only when the lock is taken elsewhere or the barcode is locked.
    if (!d->executor()->applyBarcodeProps(id, prepared.toVariantMap())) {
        setError(ErrorCode::Internal, QStringLiteral("applyBarcodeProps 失败：id=%1").arg(id));
        return false;
    }
    NumberingRound::showAfterChange(d->document, {{id, before}});
    clearError();
    return true;
}

bool TarvexSDK::setHrtFill(quint64 id, int group, const FillParams& params, int layer)
{
    if (unsigned(group) > unsigned(kMaxFillGroup))
        return d->refuseArgument(QStringLiteral("填充组必须在 0..2 之间：%1").arg(group));
    // A negative layer leaves the text's layer alone.
    if (layer >= 0) {
        if (const TarvexSdkRefusal::Refusal r = TarvexSdkRefusal::layerRefusal(layer))
            return d->refuseArgument(r.text);
    }
    if (d->isRemote()) {
        QJsonObject request{{QStringLiteral("group"), group},
                            {QStringLiteral("params"), TarvexSdkJson::fillParamsToJson(params)}};
        if (layer >= 0) // absent: the text keeps its layer
            request.insert(QStringLiteral("layer"), layer);
        return d->barcodeReply(d->callForId(QStringLiteral("setHrtFill"), id, request), noCustomHrt(id));
    }
    const MarkBarcode* barcode = d->editableBarcode(id);
    if (!barcode)
        return false;
    const quint64 textId = barcode->customHrtTextId();
    if (textId == 0 || !d->textOf(textId)) {
        setError(ErrorCode::ObjectNotFound, noCustomHrt(id));
        return false;
    }
    // On the custom text, not on the barcode; two steps when both change.
    d->executor()->setFillParams(group, textId, params);
    if (layer >= 0)
        d->executor()->setLayerId(textId, quint64(layer));
    clearError();
    return true;
}

// ---- read-backs: errors recorded without errorOccurred ------------------------------------------

namespace {

// The remote form of both readers.
QJsonObject readerReply(TarvexSDKPrivate* d, const QJsonObject& reply, quint64 id)
{
    if (!d->storeReplyError(reply))
        return {};
    const QJsonValue result = reply.value(QStringLiteral("result"));
    if (!result.isObject()) { // the application's false for anything but a barcode
        d->storeError(Code::ObjectNotFound, notABarcode(id));
        return {};
    }
    d->storeError(Code::None, QString());
    return result.toObject();
}

// The local checks of both readers.
const MarkBarcode* readerTarget(TarvexSDKPrivate* d, quint64 id)
{
    if (!d->document) {
        d->storeError(Code::Internal, QStringLiteral("document 为空"));
        return nullptr;
    }
    const MarkBarcode* barcode = d->barcodeOf(id);
    d->storeError(barcode ? Code::None : Code::ObjectNotFound, barcode ? QString() : notABarcode(id));
    return barcode;
}

} // namespace

QJsonObject TarvexSDK::barcodeInfo(quint64 id) const
{
    if (d->isRemote())
        return readerReply(d.get(), d->callForId(QStringLiteral("barcodeInfo"), id), id);
    const MarkBarcode* barcode = readerTarget(d.get(), id);
    return barcode ? barcodeInfoJson(*barcode) : QJsonObject();
}

QJsonObject TarvexSDK::barcodeHrtInfo(quint64 id) const
{
    if (d->isRemote())
        return readerReply(d.get(), d->callForId(QStringLiteral("barcodeHrtInfo"), id), id);
    const MarkBarcode* barcode = readerTarget(d.get(), id);
    if (!barcode)
        return {};
    return barcodeHrtInfoJson(*barcode, d->textOf(barcode->customHrtTextId()));
}
