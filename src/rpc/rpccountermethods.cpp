// The per-object counters of the process: listed, made for the objects that
// count locally or name a missing one, and set to a next value.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "numbering/vtsstore.h"

#include <QJsonArray>

using RpcMethods::setError;
using RpcMethods::setResult;

namespace {

constexpr int kParamError = 15;

void vtsSources(RpcContext&, const QJsonObject&, QJsonObject& reply)
{
    QJsonArray list;
    for (const VtsSource* source : VtsStore::instance()->sources()) {
        list.append(QJsonObject{
            {QStringLiteral("id"), source->logicalId()},
            {QStringLiteral("name"), source->name},
            {QStringLiteral("next"), source->next},
            {QStringLiteral("objectId"), qint64(source->objectId)},
            {QStringLiteral("path"), source->filePath},
        });
    }
    setResult(reply, list);
}

// The store does the work and collects a line per object it could not serve.
using Upkeep = int (VtsStore::*)(MarkDocument* doc, QList<QString>* errors);

void upkeep(RpcContext& c, QJsonObject& reply, const QString& countKey, Upkeep run)
{
    QList<QString> errors;
    const int count = (VtsStore::instance()->*run)(c.document, &errors);
    setResult(reply, QJsonObject{{countKey, count}, {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}});
}

void vtsMigrate(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    upkeep(c, reply, QStringLiteral("migrated"), &VtsStore::migrateLocal);
}

void vtsRebuild(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    upkeep(c, reply, QStringLiteral("rebuilt"), &VtsStore::rebuildMissing);
}

void vtsSetNext(RpcContext&, const QJsonObject& p, QJsonObject& reply)
{
    // Counter ids are texts: a number is refused, not looked up as "".
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", RpcParams::Kind::String}, {"next", RpcParams::Kind::Int64}}))
        return;
    const QString id = RpcParams::string(p, QStringLiteral("id"));
    VtsSource* source = VtsStore::instance()->byId(id);
    if (!source) {
        setError(reply, QStringLiteral("vts source not found: ") + id, kParamError);
        return;
    }
    source->next = RpcParams::int64(p, QStringLiteral("next"));
    // Written at once; a failed write leaves the value dirty in memory for
    // the next save of all counters.
    source->dirty = true;
    QString error;
    setResult(reply, source->save(&error));
    if (!error.isEmpty())
        reply.insert(QStringLiteral("error"), error);
}

} // namespace

void RpcMethods::addCounterMethods(RpcMethodTable& table)
{
    table.insertFree(QStringLiteral("vtsSources"), vtsSources);
    table.insert(QStringLiteral("vtsMigrate"), vtsMigrate);
    table.insert(QStringLiteral("vtsRebuild"), vtsRebuild);
    table.insert(QStringLiteral("vtsSetNext"), vtsSetNext);
}
