#include "rpc/rpcdispatcher.h"

#include "coordinator/markcoordinator.h"
#include "rpc/rpcmethods.h"

namespace RpcDispatcher {

namespace {

const RpcMethodTable& methodTable()
{
    static const RpcMethodTable table = [] {
        RpcMethodTable t;
        RpcMethods::addDeviceMethods(t);
        RpcMethods::addObjectQueries(t);
        RpcMethods::addMarkingMethods(t);
        RpcMethods::addMetaMethods(t);
        RpcMethods::addArrangeMethods(t);
        RpcMethods::addFillUndoMethods(t);
        RpcMethods::addLayerMethods(t);
        RpcMethods::addCreateMethods(t);
        RpcMethods::addTextMethods(t);
        RpcMethods::addTextLayoutMethods(t);
        RpcMethods::addBarcodeMethods(t);
        RpcMethods::addImportMethods(t);
        RpcMethods::addNumberingMethods(t);
        RpcMethods::addCounterMethods(t);
        return t;
    }();
    return table;
}

} // namespace

const QSet<QString>& mutationMethods()
{
    static const QSet<QString> kMutationMethods = {
        // document
        QStringLiteral("clearDocument"), QStringLiteral("loadDocument"), QStringLiteral("saveDocument"),
        // creation and import
        QStringLiteral("addRect"), QStringLiteral("addEllipse"), QStringLiteral("addLine"),
        QStringLiteral("addPolyline"), QStringLiteral("addText"), QStringLiteral("addBarcode"),
        QStringLiteral("addArc"), QStringLiteral("addPolygon"), QStringLiteral("addBezier"),
        QStringLiteral("importImage"), QStringLiteral("importCad"),
        // object properties
        QStringLiteral("setObjectPosition"), QStringLiteral("setObjectRotation"), QStringLiteral("setObjectScale"),
        QStringLiteral("setObjectVisible"), QStringLiteral("setObjectName"), QStringLiteral("setObjectLayerId"),
        QStringLiteral("setBitmapLayer"),
        // text
        QStringLiteral("setText"), QStringLiteral("setFont"), QStringLiteral("setTextFontSystem"),
        QStringLiteral("setTextFontFile"), QStringLiteral("setTextPixelSize"), QStringLiteral("setTextIsBitmap"),
        QStringLiteral("setTextLongSide"), QStringLiteral("setTextCharSpacing"),
        QStringLiteral("setTextCharSpacingMode"), QStringLiteral("setTextLineSpacing"),
        QStringLiteral("setTextLayoutMode"), QStringLiteral("setTextAlign"), QStringLiteral("setTextArc"),
        QStringLiteral("setTextStrictBaseline"), QStringLiteral("setTextPerCharFill"),
        QStringLiteral("setTextCapHeight"),
        // barcode
        QStringLiteral("setBarcodeText"), QStringLiteral("setBarcodeIsBitmap"), QStringLiteral("setBarcodeDotStyle"),
        QStringLiteral("setBarcodeDotSizePercent"), QStringLiteral("setBarcodeBarHeightMM"),
        QStringLiteral("setBarcodeHrtMode"), QStringLiteral("setBarcodeParams"), QStringLiteral("setBarcodeProps"),
        QStringLiteral("setHrtFill"),
        // fill and outline
        QStringLiteral("setDrawOutline"), QStringLiteral("setFillFirst"), QStringLiteral("setFillParams"),
        // delete, duplicate, undo
        QStringLiteral("removeObject"), QStringLiteral("removeObjects"), QStringLiteral("duplicateObjects"),
        QStringLiteral("undo"), QStringLiteral("redo"), QStringLiteral("clearUndoHistory"),
        QStringLiteral("beginMacro"), QStringLiteral("endMacro"),
        // layers
        QStringLiteral("setCurrentLayer"), QStringLiteral("setLayerColor"), QStringLiteral("setLayerLaserParams"),
        QStringLiteral("setObjectsLayer"),
        // numbering and counters
        QStringLiteral("setNumbering"), QStringLiteral("numberingReset"), QStringLiteral("numberingAdvance"),
        QStringLiteral("vtsMigrate"), QStringLiteral("vtsRebuild"), QStringLiteral("vtsSetNext"),
        // arrangement
        QStringLiteral("groupObjects"), QStringLiteral("ungroupObject"), QStringLiteral("alignObjects"),
        QStringLiteral("distributeObjects"), QStringLiteral("arrayObjects"), QStringLiteral("arrayRadial"),
    };
    return kMutationMethods;
}

bool hasMethod(const QString& method)
{
    return methodTable().contains(method);
}

QJsonObject dispatch(RpcContext& context, const QJsonObject& request)
{
    QJsonObject reply;
    const auto idIt = request.constFind(QStringLiteral("id"));
    if (idIt != request.constEnd())
        reply.insert(QStringLiteral("id"), idIt.value());
    const QJsonValue methodValue = request.value(QStringLiteral("method"));
    const QString method = methodValue.isString() ? methodValue.toString() : QString();

    // Before any parameter is read: a refused request has no effect at all.
    if (context.coordinator && context.coordinator->state() != MarkCoordinator::State::Idle
        && mutationMethods().contains(method)) {
        RpcMethods::setError(reply, QStringLiteral("Document is busy (marking in progress)"), 7);
        return reply;
    }
    if (context.importRunning && context.importRunning() && mutationMethods().contains(method)) {
        RpcMethods::setError(reply, QStringLiteral("Document is busy (import in progress)"), 7);
        return reply;
    }

    const RpcHandler handler = methodTable().value(method, nullptr);
    if (!handler) {
        RpcMethods::setError(reply, QStringLiteral("Method not found: ") + method, 9);
        return reply;
    }
    const QJsonObject params = request.value(QStringLiteral("params")).toObject();
    handler(context, params, reply);
    return reply;
}

} // namespace RpcDispatcher
