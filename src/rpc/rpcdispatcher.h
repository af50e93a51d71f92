#pragma once

#include "rpc/rpccontext.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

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
// Answered at once: a method that could answer later runs to its end here.
QJsonObject dispatch(RpcContext& context, const QJsonObject& request);
// The reply, or none when a method took `later` (with the "id" echo added)
// to answer once its work has ended.
std::optional<QJsonObject> dispatch(RpcContext& context, const QJsonObject& request,
                                    const RpcContext::Answer& later);

} // namespace RpcDispatcher
