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
using K = RpcParams::Kind;

namespace {

constexpr int kParamError = 15;

void layerColor(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // Outside 0..255, or not read as a slot: slot 0's colour.
    const int layer = RpcParams::layer(p, 0);
    setResult(reply, c.document ? qint64(c.document->params(layer).color) : qint64(0));
}

void setLayerColor(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"layer", K::Integer}}))
        return;
    // Without a colour there is nothing to set: read as 0 it would make the
    // slot fully transparent.
    quint32 word = 0;
    if (!RpcParams::colorWord(p.value(QStringLiteral("color")), &word)) {
        RpcMethods::refuseWrongKind(QStringLiteral("color"), reply);
        return;
    }
    const QColor color = QColor::fromRgba(word);
    const int layer = RpcParams::layer(p, 0); // the executor ignores a slot outside 0..255
    if (c.document && c.document->executor())
        c.document->executor()->setLayerColor(layer, color);
    setResult(reply, true);
}

void layerLaserParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    int layer = 0;
    if (!RpcMethods::readLayerSlot(p, -1, &layer, reply)) // the laser methods need a real slot
        return;
    setResult(reply, laserParamsToJson(c.document ? readLaserParams(c.document->params(layer)) : LaserParams()));
}

void setLayerLaserParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    int layer = 0;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"layer", K::Integer}})
        || !RpcMethods::readLayerSlot(p, -1, &layer, reply)) // the laser methods need a real slot
        return;
    if (RpcMethods::refuseWrongKind(laserJsonWrongKind(p), reply))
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

bool RpcMethods::readLayerSlot(const QJsonObject& params, int missing, int* layer, QJsonObject& reply)
{
    const int value = RpcParams::layer(params, missing);
    if (value < 0 || value >= MarkParams::kSlotCount) {
        setError(reply, QStringLiteral("Invalid layer: %1").arg(value), kParamError);
        return false;
    }
    *layer = value;
    return true;
}

void RpcMethods::addLayerMethods(RpcMethodTable& table)
{
    table.insertFree(QStringLiteral("layerColor"), layerColor);
    table.insert(QStringLiteral("setLayerColor"), setLayerColor);
    table.insertFree(QStringLiteral("layerLaserParams"), layerLaserParams);
    table.insert(QStringLiteral("setLayerLaserParams"), setLayerLaserParams);
}
