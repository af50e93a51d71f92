#pragma once

#include "rpc/rpccontext.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

// Turns one request into its reply: "id" echo, the busy guard, the method
// table and the error model shared by every method.
namespace RpcDispatcher {

// The document-changing methods, refused while a job runs.
const QSet<QString>& mutationMethods();
// Whether the table offers the method (exact, case-sensitive).
bool hasMethod(const QString& method);
QJsonObject dispatch(RpcContext& context, const QJsonObject& request);

} // namespace RpcDispatcher
