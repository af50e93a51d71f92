#include "rpc/rpcmetamethods.h"

#include "rpc/aiguideprovider.h"

#include <QJsonArray>

namespace RpcMeta {

QJsonObject capabilities(bool allowRpcFullTest)
{
    const QJsonObject aiGuide{
        {QStringLiteral("format"), 1},
        {QStringLiteral("appVersion"), kAppVersion},
        {QStringLiteral("docs"),
         QJsonArray{"quick", "guide", "drawing", "process", "reference", "examples", "prompts"}},
        {QStringLiteral("langs"), QJsonArray{"cpp", "csharp", "python"}},
    };
    const QJsonObject table{
        {QStringLiteral("features"), QJsonArray{"laserParams", "numbering", "layers", "group", "selection",
                                                "align", "array", "export", "events"}},
        {QStringLiteral("rpcVersion"), kRpcVersion},
        {QStringLiteral("backendVersion"), kAppVersion},
        {QStringLiteral("allowRpcFullTest"), allowRpcFullTest},
        {QStringLiteral("aiGuide"), aiGuide},
    };
    return {{QStringLiteral("result"), table}};
}

QJsonObject guide(const QJsonObject& params)
{
    int code = 0;
    QString error;
    const QJsonObject result = AiGuideProvider::instance().query(params, &code, &error);
    if (code != 0)
        return {{QStringLiteral("error"), error}, {QStringLiteral("errorCode"), code}};
    return {{QStringLiteral("result"), result}};
}

} // namespace RpcMeta
