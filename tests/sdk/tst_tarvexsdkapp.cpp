#include "app/mainwindow.h"
#include "common/fakemarkcontroller.h"
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "rpc/tarvexrpcserver.h"
#include "sdk/tarvexsdk.h"
#include "settings/appsettings.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

// A remote SDK against a running main window on a free port: the window's
// events reach the program. The window answers requests on this thread, so
// requests are sent from a second one.
class TstTarvexSdkApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
        AppSettings::instance()->setControllerIp(QString());
    }

    void windowEventsArriveAsRemoteEvents()
    {
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        QVERIFY(window.rpcServer() && window.rpcServer()->isListening());

        TarvexSDK sdk("127.0.0.1", window.rpcServer()->serverPort());
        std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject* mo = sdk.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                spies.emplace_back(mo->method(i).name(), std::make_unique<QSignalSpy>(&sdk, mo->method(i)));

        // A finished round trip shows that the window has taken the connection.
        std::atomic<bool> answered{false};
        std::thread caller([&] {
            sdk.objectCount();
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 5000);
        caller.join();

        auto object = std::make_unique<TestObject>();
        object->setPath(TestObject::rect(0, 0, 2, 2));
        const quint64 id = document.addObject(std::move(object));

        QSignalSpy& events = *std::find_if(spies.begin(), spies.end(), [](const auto& p) {
                                   return p.first == "remoteEventReceived";
                               })->second;
        auto added = [&] {
            for (const QList<QVariant>& args : events)
                if (args.at(0).toString() == "objectAdded")
                    return args.at(1).toJsonObject();
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!added().isEmpty(), 5000);
        QCOMPARE(added(), (QJsonObject{{"id", qint64(id)}}));
        for (const auto& [name, spy] : spies)
            if (name != "remoteEventReceived")
                QVERIFY2(spy->isEmpty(), name.constData());
    }
};

QTEST_MAIN(TstTarvexSdkApp)
#include "tst_tarvexsdkapp.moc"
