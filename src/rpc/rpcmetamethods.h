#pragma once

#include <QJsonObject>
#include <QString>

// The RPC methods that tell a client what it talks to, and the guide method.
// Each returns the reply members to add beside "id".
namespace RpcMeta {

inline const QString kAppVersion = QStringLiteral("4.4.9");
constexpr int kRpcVersion = 100;

// "capabilities": a fixed table, not derived from the guide's manifest.
QJsonObject capabilities(bool allowRpcFullTest);

// "aiRpcProgGuide": {"result": the query's object} or {"error", "errorCode"}.
QJsonObject guide(const QJsonObject& params);

} // namespace RpcMeta
