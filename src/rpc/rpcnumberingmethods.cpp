// The numbering settings of texts and barcodes, and their counters moved on
// or reset by the window's numbering controller, the one marking uses.
#include "rpc/rpcjsonforms.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numberinground.h"

#include <QJsonArray>
#include <QSet>

using RpcMethods::setError;
using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

constexpr int kParamError = 15;

const MarkObject* objectOf(const RpcContext& c, quint64 id)
{
    return c.document ? c.document->findById(id) : nullptr;
}

// "kind" and "text" of a numbered object; a text linked to a barcode shows
// the barcode's content, which MarkText::text gives.
void describe(const MarkObject* object, QJsonObject& out)
{
    if (const auto* t = dynamic_cast<const MarkText*>(object)) {
        out.insert(QStringLiteral("kind"), QStringLiteral("text"));
        out.insert(QStringLiteral("text"), t->text());
    } else if (const auto* b = dynamic_cast<const MarkBarcode*>(object)) {
        out.insert(QStringLiteral("kind"), QStringLiteral("barcode"));
        out.insert(QStringLiteral("text"), b->text());
    }
}

QList<quint64> idsOf(const QJsonObject& p)
{
    return RpcParams::idList(p, QStringLiteral("ids"));
}

void numberingInfo(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    setResult(reply, numberingInfoJson(c.document, objectOf(c, RpcParams::id(p))));
}

void setNumbering(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}))
        return;
    const quint64 id = RpcParams::id(p);
    const NumberingConfig* current = NumberedObjects::configOf(objectOf(c, id));
    if (!current) {
        setError(reply, QStringLiteral("Object is not text/barcode: %1").arg(id), kParamError);
        return;
    }
    if (RpcMethods::refuseWrongKind(numberingJsonWrongKind(p), reply))
        return;
    const NumberingConfig before = *current;
    NumberingConfig config = before;
    applyNumberingJson(p, config);
    if (RpcMethods::refuseInvalidNumbering(config, reply))
        return;
    // The executor records the step only when the settings differ and the
    // document may be edited.
    if (CommandExecutor* executor = c.document->executor()) {
        executor->setNumberingConfig(id, config);
        NumberingRound::showAfterChange(c.document, {{id, before}});
    }
    setResult(reply, true);
}

void numberingReset(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // A list of the wrong kind would read as none, which means every counter.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}}))
        return;
    const QList<quint64> ids = idsOf(p);
    if (ids.isEmpty()) {
        if (c.numbering)
            c.numbering->resetAll(c.document);
        setResult(reply, -1);
        return;
    }
    if (c.numbering) {
        for (quint64 id : ids)
            c.numbering->resetOne(c.document, id);
    }
    setResult(reply, qint64(ids.size()));
}

void numberingAdvance(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}}))
        return;
    const QList<quint64> list = idsOf(p);
    const QSet<quint64> ids(list.cbegin(), list.cend());
    int advanced = 0;
    if (c.numbering && c.document) {
        // Outside any job: no task to give the values back to.
        c.numbering->advance(c.document, ids, 0, 0);
        advanced = c.numbering->lastAdvanceCount();
    }
    // Every numbered object asked for, those the round skipped included.
    QJsonArray objects;
    if (c.document) {
        for (const auto& owned : c.document->objects()) {
            const MarkObject* object = owned.get();
            const NumberingConfig* config = NumberedObjects::configOf(object);
            if (!config || !config->enabled || (!ids.isEmpty() && !ids.contains(object->id())))
                continue;
            QJsonObject entry{{QStringLiteral("id"), qint64(object->id())}};
            describe(object, entry);
            entry.insert(QStringLiteral("currentValue"), config->currentValue);
            objects.append(entry);
        }
    }
    setResult(reply, QJsonObject{{QStringLiteral("advanced"), advanced}, {QStringLiteral("objects"), objects}});
}

} // namespace

bool RpcMethods::refuseInvalidNumbering(const NumberingConfig& config, QJsonObject& reply)
{
    if (config.isValid())
        return false;
    setError(reply, QStringLiteral("Invalid numbering config (step must be non-zero, padding >= 0)"), kParamError);
    return true;
}

void RpcMethods::addNumberingMethods(RpcMethodTable& table)
{
    table.insertFree(QStringLiteral("numberingInfo"), numberingInfo);
    table.insert(QStringLiteral("setNumbering"), setNumbering);
    table.insert(QStringLiteral("numberingReset"), numberingReset);
    table.insert(QStringLiteral("numberingAdvance"), numberingAdvance);
}
