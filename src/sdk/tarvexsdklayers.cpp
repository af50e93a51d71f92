// Layer parameters, layer colours and the current layer.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "rpc/rpcjsonforms.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkrefusal.h"

#include <QVariant>
#include <memory>

using TarvexSdkRefusal::isLayerSlot;

namespace {

const QString kLayer = QStringLiteral("layer");
const QString kResult = QStringLiteral("result");
const QString kError = QStringLiteral("error");

} // namespace

// Every failure, whether an error reply, no document or a layer out of range, yields default
// parameters, so the result alone does not show that the layer was read.
LaserParams TarvexSDK::layerLaserParams(int layer) const
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("layerLaserParams"), {{kLayer, layer}});
        LaserParams params;
        if (!reply.contains(kError))
            applyLaserJson(reply.value(kResult).toObject(), params); // the members present, over the defaults
        return params;
    }
    if (!d->document || !isLayerSlot(layer))
        return LaserParams();
    return readLaserParams(d->document->params(layer));
}

void TarvexSDK::setLayerLaserParams(int layer, const LaserParams& params)
{
    if (d->isRemote()) {
        // All fifteen members travel, so the application replaces the whole record.
        QJsonObject request = laserParamsToJson(params);
        // The layer number sits beside the laser members in one flat object, so no laser member
        // may use that key.
        request.insert(kLayer, layer);
        const QJsonObject reply = d->call(QStringLiteral("setLayerLaserParams"), request);
        // Three outcomes: an error text is recorded as a bad argument, a true result clears the
        // last error, and anything else is recorded as internal.
        if (reply.contains(kError))
            setError(ErrorCode::InvalidArgument, reply.value(kError).toString());
        else if (TarvexSDKPrivate::resultBool(reply))
            clearError();
        else
            setError(ErrorCode::Internal, QStringLiteral("setLayerLaserParams 失败"));
        return;
    }
    // A layer out of range is skipped without recording an error; importEzd relies on this when
    // startLayer shifts a pen past the last layer.
    if (!d->document || !isLayerSlot(layer))
        return;
    // 64 KiB: kept off the stack. The colour and the rest of the block stay.
    auto block = std::make_unique<MarkParams>(d->document->params(layer));
    block->marker = MarkParams::kMarkerSet;
    block->laser = params;
    if (CommandExecutor* executor = d->executor())
        executor->setLayerParams(layer, *block);
}

QColor TarvexSDK::layerColor(int layer) const
{
    if (d->isRemote()) {
        const QJsonValue result = d->call(QStringLiteral("layerColor"), {{kLayer, layer}}).value(kResult);
        // The colour arrives as an unsigned 32-bit ARGB number. A missing result reads as 0,
        // transparent black, whereas the local branch returns an invalid QColor.
        return QColor::fromRgba(result.toVariant().toUInt());
    }
    if (!d->document || !isLayerSlot(layer))
        return QColor();
    return QColor::fromRgba(d->document->params(layer).color);
}

void TarvexSDK::setLayerColor(int layer, const QColor& color)
{
    if (d->isRemote()) {
        // Widened to qint64 because an opaque colour does not fit a signed int: 0xFFFF0000 is
        // 4294901760.
        d->call(QStringLiteral("setLayerColor"), {{kLayer, layer}, {QStringLiteral("color"), qint64(color.rgba())}});
        return;
    }
    if (CommandExecutor* executor = d->executor(); executor && isLayerSlot(layer))
        executor->setLayerColor(layer, color);
}

int TarvexSDK::currentLayer() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(d->call(QStringLiteral("currentLayer")));
    // -1 stands for "no document", since 0 is a real layer.
    return d->document ? d->document->currentLayer() : -1;
}

void TarvexSDK::setCurrentLayer(int layer)
{
    if (d->isRemote()) {
        d->call(QStringLiteral("setCurrentLayer"), {{kLayer, layer}});
        return;
    }
    if (!d->document)
        return;
    // The layer is checked before the document is touched, so a refused number leaves the current
    // layer as it was and records the reason.
    if (const TarvexSdkRefusal::Refusal r = TarvexSdkRefusal::layerRefusal(layer)) {
        setError(r.code, r.text);
        return;
    }
    d->document->setCurrentLayer(layer);
    clearError();
}
