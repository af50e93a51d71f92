// The per-slot data of the document: display colour and laser parameters.
#include "rpc/rpcjsonforms.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markparams.h"

#include <QColor>

#include <memory>

using RpcMethods::setError;
using RpcMethods::setResult;

namespace {

constexpr int kParamError = 15;

// The laser methods need a real slot; an absent "layer" reads as -1.
bool readLaserLayer(const QJsonObject& p, QJsonObject& reply, int* layer)
{
    const qint64 value = RpcParams::int64(p, QStringLiteral("layer"), -1);
    if (value < 0 || value >= MarkParams::kSlotCount) {
        setError(reply, QStringLiteral("Invalid layer: %1").arg(value), kParamError);
        return false;
    }
    *layer = int(value);
    return true;
}

// A JSON number or a string of decimal digits; anything else 0.
quint32 colorWord(const QJsonValue& value)
{
    return quint32(value.toVariant().toUInt());
}

void layerColor(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const int layer = RpcParams::integer(p, QStringLiteral("layer"));
    setResult(reply, c.document ? qint64(c.document->params(layer).color) : qint64(0));
}

void setLayerColor(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const QColor color = QColor::fromRgba(colorWord(p.value(QStringLiteral("color"))));
    const int layer = RpcParams::integer(p, QStringLiteral("layer"));
    if (c.document && c.document->executor())
        c.document->executor()->setLayerColor(layer, color);
    setResult(reply, true);
}

void layerLaserParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    int layer = 0;
    if (!readLaserLayer(p, reply, &layer))
        return;
    setResult(reply, laserParamsToJson(c.document ? readLaserParams(c.document->params(layer)) : LaserParams()));
}

void setLayerLaserParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    int layer = 0;
    if (!readLaserLayer(p, reply, &layer))
        return;
    if (c.document && c.document->executor()) {
        // 64 KiB: kept off the stack.
        auto block = std::make_unique<MarkParams>(c.document->params(layer));
        LaserParams laser = readLaserParams(*block);
        applyLaserJson(p, laser);
        block->marker = MarkParams::kMarkerSet;
        block->laser = laser;
        c.document->executor()->setLayerParams(layer, *block);
    }
    setResult(reply, true);
}

} // namespace

void RpcMethods::addLayerMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("layerColor"), layerColor);
    table.insert(QStringLiteral("setLayerColor"), setLayerColor);
    table.insert(QStringLiteral("layerLaserParams"), layerLaserParams);
    table.insert(QStringLiteral("setLayerLaserParams"), setLayerLaserParams);
}
