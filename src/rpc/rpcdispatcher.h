#pragma once

#include "rpc/rpccontext.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

// Turns one request into its reply: "id" echo, the busy guard, the method
// table and the error model shared by every method.
namespace RpcDispatcher {

// The busy reply (code 7) of an edit or a start while an import runs.
inline constexpr char kImportBusyText[] = "Document is busy (import in progress)";

// The methods that change the document or its settings, refused while a
// job or an import runs: those the method table enters as changing.
const QSet<QString>& mutationMethods();
// Whether the table offers the method (exact, case-sensitive).
bool hasMethod(const QString& method);
QJsonObject dispatch(RpcContext& context, const QJsonObject& request);

} // namespace RpcDispatcher
