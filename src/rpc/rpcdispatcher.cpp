/*
 * Answers RPC requests from one table of methods, built on first use. A request's "id" goes into
 * the reply first, then a changing method is refused while a job or an import runs, and then the
 * handler found by name fills in the rest. The two dispatch forms differ in whether a handler may
 * keep a callback and answer after it has returned. The two refusal helpers are for the handlers
 * themselves, to be called before they act.
 */
#include "rpc/rpcdispatcher.h"

#include "coordinator/markcoordinator.h"
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

QSet<QString> RpcMethodTable::changingMethods() const
{
    QSet<QString> names;
    for (auto it = m_methods.cbegin(); it != m_methods.cend(); ++it) {
        if (it->changesDocument)
            names.insert(it.key());
    }
    return names;
}

// True means the reply already holds the error, so the handler must return at once without
// touching the document.
bool RpcMethods::refuseWrongKeys(const QJsonObject& params, QJsonObject& reply,
                                 std::initializer_list<RpcParams::KeyKind> keys)
{
    return refuseWrongKind(RpcParams::wrongKind(params, keys), reply);
}

bool RpcMethods::refuseWrongKind(const QString& key, QJsonObject& reply)
{
    if (key.isEmpty())
        return false;
    setError(reply, QStringLiteral("Invalid parameter: %1").arg(key), 4);
    return true;
}

namespace RpcDispatcher {

namespace {

const RpcMethodTable& methodTable()
{
    // A local static is initialised once, on the first call, even if threads race for it; later
    // calls share the same table.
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
    static const QSet<QString> names = methodTable().changingMethods();
    return names;
}

bool hasMethod(const QString& method)
{
    return methodTable().contains(method);
}

QJsonObject dispatch(RpcContext& context, const QJsonObject& request)
{
    context.later = nullptr;
    // The optional can be dereferenced because a handler takes the deferred path only when `later`
    // is set, and an empty Answer leaves it null.
    return *dispatch(context, request, RpcContext::Answer());
}

std::optional<QJsonObject> dispatch(RpcContext& context, const QJsonObject& request, const RpcContext::Answer& later)
{
    QJsonObject reply;
    const auto idIt = request.constFind(QStringLiteral("id"));
    const bool hasId = idIt != request.constEnd();
    if (hasId)
        reply.insert(QStringLiteral("id"), idIt.value());
    context.answersLater = false;
    context.later = nullptr;
    if (later) {
        // The id is copied into the callback, which may run long after the request object is gone.
        const QJsonValue id = hasId ? idIt.value() : QJsonValue(QJsonValue::Undefined);
        context.later = [later, hasId, id](const QJsonObject& answer) {
            QJsonObject withId = answer;
            if (hasId)
                withId.insert(QStringLiteral("id"), id);
            later(withId);
        };
    }
    const QJsonValue methodValue = request.value(QStringLiteral("method"));
    const QString method = methodValue.isString() ? methodValue.toString() : QString();

    // Before any parameter is read: a refused request has no effect at all.
    const RpcMethodTable::Method entry = methodTable().value(method);
    // An unknown name or a "method" that is no string yields an entry without a handler, which
    // ends in code 9 below.
    if (entry.changesDocument) {
        // A loop run is one job from its start to its stop, and an aborted
        // job lasts until its numbers are settled.
        if (context.coordinator && context.coordinator->isBusy()) {
            RpcMethods::setError(reply, QStringLiteral("Document is busy (marking in progress)"), 7);
            return reply;
        }
        if (context.importRunning && context.importRunning()) {
            RpcMethods::setError(reply, QString::fromLatin1(kImportBusyText), 7);
            return reply;
        }
    }
    if (!entry.handler) {
        RpcMethods::setError(reply, QStringLiteral("Method not found: ") + method, 9);
        return reply;
    }
    // Missing "params", or a value that is no object, reads as an empty object.
    const QJsonObject params = request.value(QStringLiteral("params")).toObject();
    entry.handler(context, params, reply);
    // The callback belongs to this request; left in the context, it would outlive the call it was
    // made for.
    context.later = nullptr;
    if (context.answersLater)
        return std::nullopt;
    return reply;
}

} // namespace RpcDispatcher
