// Methods that change nothing: the image export, versions, capabilities,
// the programming guide, the object type and its fills.
#include "rpc/rpcimageexport.h"
#include "rpc/rpcjsonforms.h"
#include "rpc/rpcmetamethods.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "settings/appsettings.h"

#include <QJsonArray>

using RpcMethods::setResult;

namespace {

void mergeInto(QJsonObject& reply, const QJsonObject& members)
{
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        reply.insert(it.key(), it.value());
}

void exportImage(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (!c.document) {
        setResult(reply, false);
        return;
    }
    mergeInto(reply, exportDocumentImage(*c.document, p));
}

void allowRpcFullTest(RpcContext&, const QJsonObject&, QJsonObject& reply)
{
    setResult(reply, AppSettings::instance()->allowRpcFullTest());
}

void appVersion(RpcContext&, const QJsonObject&, QJsonObject& reply)
{
    setResult(reply, RpcMeta::kAppVersion);
}

void rpcVersion(RpcContext&, const QJsonObject&, QJsonObject& reply)
{
    setResult(reply, RpcMeta::kRpcVersion);
}

void capabilities(RpcContext&, const QJsonObject&, QJsonObject& reply)
{
    mergeInto(reply, RpcMeta::capabilities(AppSettings::instance()->allowRpcFullTest()));
}

void aiRpcProgGuide(RpcContext&, const QJsonObject& p, QJsonObject& reply)
{
    mergeInto(reply, RpcMeta::guide(p));
}

void objectType(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkObject* object = c.document ? c.document->findById(RpcParams::id(p)) : nullptr;
    setResult(reply, object ? int(object->type()) : -1);
}

void fillParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    QJsonArray groups;
    if (const MarkObject* object = c.document ? c.document->findById(RpcParams::id(p)) : nullptr) {
        for (int group = 0; group < 3; ++group)
            groups.append(fillParamsToJson(object->fillParams(group)));
    }
    setResult(reply, groups);
}

} // namespace

void RpcMethods::addMetaMethods(RpcMethodTable& table)
{
    table.insertFree(QStringLiteral("exportImage"), exportImage);
    table.insertFree(QStringLiteral("allowRpcFullTest"), allowRpcFullTest);
    table.insertFree(QStringLiteral("appVersion"), appVersion);
    table.insertFree(QStringLiteral("rpcVersion"), rpcVersion);
    table.insertFree(QStringLiteral("capabilities"), capabilities);
    table.insertFree(QStringLiteral("aiRpcProgGuide"), aiRpcProgGuide);
    table.insertFree(QStringLiteral("objectType"), objectType);
    table.insertFree(QStringLiteral("fillParams"), fillParams);
}
