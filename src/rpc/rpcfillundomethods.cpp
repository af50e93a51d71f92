// Outline and fill switches, fill groups, removal and duplication, and the
// undo stack: steps, queries, history and client-controlled macros.
#include "rpc/rpcjsonforms.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"

#include <QJsonArray>
#include <QPointF>

using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

// Null when the context has no document. Callers take that as nothing to do: the actions still
// answer true, duplicateObjects an empty list, and the two queries false.
CommandExecutor* executorOf(const RpcContext& c)
{
    return c.document ? c.document->executor() : nullptr;
}

// Every method here answers true whether or not the executor acted.
template <typename Action>
void withExecutor(RpcContext& c, QJsonObject& reply, Action action)
{
    if (CommandExecutor* e = executorOf(c))
        action(*e);
    setResult(reply, true);
}

bool enableOf(const QJsonObject& p)
{
    return RpcParams::boolean(p, QStringLiteral("enable"));
}

// The pattern of the editing methods here: check the kinds of the keys, return if the reply was
// refused, and only then read the values and hand them to the executor.
void setDrawOutline(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"enable", K::Switch}}))
        return;
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setDrawOutline(RpcParams::id(p), enableOf(p)); });
}

void setFillFirst(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"enable", K::Switch}}))
        return;
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setFillFirst(RpcParams::id(p), enableOf(p)); });
}

void setFillParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // The outer keys are checked first, then those inside "params". The || stops at the first
    // refusal, so the reply names one key, for example "Invalid parameter: spacing".
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"group", K::Integer}, {"params", K::Object}})
        || RpcMethods::refuseWrongKind(fillJsonWrongKind(RpcParams::object(p, QStringLiteral("params"))), reply))
        return;
    // This builds a complete set, not a change to the object's present one: a key the client
    // leaves out takes its default from fillParamsFromJson.
    const FillParams fill = fillParamsFromJson(RpcParams::object(p, QStringLiteral("params")));
    const quint64 id = RpcParams::id(p);
    const int group = RpcParams::integer(p, QStringLiteral("group"));
    // The executor takes the group before the id, the other way round from the key list above;
    // both are integers, so a swap would still compile.
    withExecutor(c, reply, [&](CommandExecutor& e) { e.setFillParams(group, id, fill); });
}

void removeObject(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}))
        return;
    withExecutor(c, reply, [&](CommandExecutor& e) { e.removeObject(RpcParams::id(p)); });
}

// The whole list goes to the executor in one call, not as a loop over removeObject.
void removeObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}}))
        return;
    const QList<quint64> ids = RpcParams::idList(p, QStringLiteral("ids"));
    withExecutor(c, reply, [&](CommandExecutor& e) { e.removeObjects(ids); });
}

// Copies the listed objects with the offset (ox, oy), so ox 10 and oy 0 pass QPointF(10, 0), and
// answers the ids of the copies in the order the executor returns them.
void duplicateObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}, {"ox", K::Number}, {"oy", K::Number}}))
        return;
    const QList<quint64> ids = RpcParams::idList(p, QStringLiteral("ids"));
    const double oy = RpcParams::number(p, QStringLiteral("oy"));
    const double ox = RpcParams::number(p, QStringLiteral("ox"));
    QJsonArray created;
    // withExecutor does not fit here, because it would answer true in place of the list. Without
    // an executor the list stays empty.
    if (CommandExecutor* e = executorOf(c)) {
        // QJsonValue has no constructor for an unsigned 64-bit number, so the id is cast to the
        // signed one it does take.
        for (const quint64 id : e->duplicateObjects(ids, QPointF(ox, oy)))
            created.append(qint64(id));
    }
    setResult(reply, created);
}

void canUndo(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    const CommandExecutor* e = executorOf(c);
    // The null test comes first, so a context without a document answers false rather than
    // failing.
    setResult(reply, e && e->canUndo());
}

void canRedo(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    const CommandExecutor* e = executorOf(c);
    setResult(reply, e && e->canRedo());
}

void undo(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    withExecutor(c, reply, [](CommandExecutor& e) { e.undo(); });
}

void redo(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    withExecutor(c, reply, [](CommandExecutor& e) { e.redo(); });
}

void clearUndoHistory(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    withExecutor(c, reply, [](CommandExecutor& e) { e.clearHistory(); });
}

// One request opens the macro and a separate endMacro request closes it. No count of open macros
// is kept here, so pairing the two is up to the client.
void beginMacro(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"name", K::String}}))
        return;
    withExecutor(c, reply, [&](CommandExecutor& e) { e.beginMacro(RpcParams::string(p, QStringLiteral("name"))); });
}

void endMacro(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    withExecutor(c, reply, [](CommandExecutor& e) { e.endMacro(); });
}

} // namespace

// The two queries, which only read, are entered with insertFree; the others, undo and redo
// included, go in with insert. A new method that edits belongs with the latter. The names are what
// clients send and are matched exactly.
void RpcMethods::addFillUndoMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("setDrawOutline"), setDrawOutline);
    table.insert(QStringLiteral("setFillFirst"), setFillFirst);
    table.insert(QStringLiteral("setFillParams"), setFillParams);
    table.insert(QStringLiteral("removeObject"), removeObject);
    table.insert(QStringLiteral("removeObjects"), removeObjects);
    table.insert(QStringLiteral("duplicateObjects"), duplicateObjects);
    table.insertFree(QStringLiteral("canUndo"), canUndo);
    table.insertFree(QStringLiteral("canRedo"), canRedo);
    table.insert(QStringLiteral("undo"), undo);
    table.insert(QStringLiteral("redo"), redo);
    table.insert(QStringLiteral("clearUndoHistory"), clearUndoHistory);
    table.insert(QStringLiteral("beginMacro"), beginMacro);
    table.insert(QStringLiteral("endMacro"), endMacro);
}
