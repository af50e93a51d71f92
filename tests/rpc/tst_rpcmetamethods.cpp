#include "rpc/rpcmetamethods.h"

#include "settings/appsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestRpcMetaMethods : public QObject
{
    Q_OBJECT

private slots:
    void capabilitiesAreTheFixedTable()
    {
        AppSettings::instance()->resetForTest();
        const QJsonObject reply = RpcMeta::capabilities(AppSettings::instance()->allowRpcFullTest());
        const QByteArray expected = R"({"result":{"aiGuide":{"appVersion":"4.4.9","docs":["quick","guide",)"
                                    R"("drawing","process","reference","examples","prompts"],"format":1,)"
                                    R"("langs":["cpp","csharp","python"]},"allowRpcFullTest":false,)"
                                    R"("backendVersion":"4.4.9","features":["laserParams","numbering",)"
                                    R"("layers","group","selection","align","array","export","events"],)"
                                    R"("rpcVersion":100}})";
        QCOMPARE(QJsonDocument(reply).toJson(QJsonDocument::Compact), expected);
        QCOMPARE(RpcMeta::capabilities(true).value("result").toObject().value("allowRpcFullTest"),
                 QJsonValue(true));
    }

    void guidePassesTheQueryThrough_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("table") << QJsonObject{} << 0 << "";
        QTest::newRow("unknown lang") << QJsonObject{{"lang", "rust"}} << 4
                                      << "unknown lang: rust (supported: cpp, csharp, python)";
        QTest::newRow("unknown doc") << QJsonObject{{"doc", "Quick"}} << 4 << "unknown doc: Quick";
    }

    void guidePassesTheQueryThrough()
    {
        QFETCH(QJsonObject, params);
        QFETCH(int, code);
        QFETCH(QString, error);
        const QJsonObject reply = RpcMeta::guide(params);
        if (code == 0) {
            QCOMPARE(reply.keys(), QStringList{"result"});
            QCOMPARE(reply.value("result").toObject().value("docs").toArray().size(), 7);
        } else {
            QCOMPARE(reply, (QJsonObject{{"error", error}, {"errorCode", code}}));
        }
    }
};

QTEST_GUILESS_MAIN(TestRpcMetaMethods)
#include "tst_rpcmetamethods.moc"
