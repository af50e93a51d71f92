#pragma once

// A main window over its own document and card link, driven through its RPC
// port by one client; with the card simulator on loopback when a test needs a
// card. Tests that use CardRig link tarvex_cardsim.
#include "app/mainwindow.h"
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/rpctestclient.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "rpc/tarvexrpcserver.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUndoStack>
#include <QtTest>

namespace RpcWindowTest {

// Replies only, events left out.
inline QList<QByteArray> replies(RpcTestClient& client)
{
    QList<QByteArray> out;
    for (const QByteArray& line : client.lines()) {
        if (!line.startsWith("{\"data\""))
            out << line;
    }
    return out;
}

// Sends one request and returns its reply line (empty when none came).
// `waitMs` bounds the wait for the reply: a wait method asked to wait
// longer needs more.
inline QByteArray call(RpcTestClient& client, const QByteArray& request, int waitMs = 10000)
{
    if (!client.waitConnected())
        return {};
    const int before = replies(client).size();
    client.send(request + "\n");
    if (!QTest::qWaitFor([&] { return replies(client).size() > before; }, waitMs))
        return {};
    return replies(client).at(before);
}

inline QJsonValue result(RpcTestClient& client, const QByteArray& request)
{
    return QJsonDocument::fromJson(call(client, request)).object().value(QStringLiteral("result"));
}

// Default settings, the RPC server on a free loopback port, no card address.
inline void prepareSettings()
{
    AppSettings::instance()->resetForTest();
    AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
    AppSettings::instance()->setRpcListenPort(0);
    AppSettings::instance()->setControllerIp(QString());
}

// The same before any window, with the data folder (and with it the font
// library) in `dataDir`.
inline void prepareSettings(const QString& dataDir)
{
    qputenv("TARVEX_DATA_DIR", dataDir.toLocal8Bit());
    prepareSettings();
}

struct Rig
{
    Rig()
        : window(&document, &controller)
        , client(window.rpcServer()->serverPort())
    {
    }
    QUndoStack* stack() const { return document.executor()->undoStack(); }
    int undoCount() const { return stack()->count(); }

    MarkDocument document;
    TcpMarkController controller;
    MainWindow window;
    RpcTestClient client;
};

// The window's link connected to the simulator through the RPC itself.
struct CardRig
{
    explicit CardRig(int packetsPerSecond = 2000, const QString& recordDir = QString())
        : sim([&] {
            CardSimConfig config;
            config.port = 0;
            config.packetsPerSecond = packetsPerSecond;
            config.recordDir = recordDir;
            return config;
        }())
    {
    }

    bool connect()
    {
        if (!sim.start())
            return false;
        const QByteArray port = QByteArray::number(sim.port());
        if (result(rig.client, R"({"method":"connectToDevice","params":{"host":"127.0.0.1","port":)" + port + "}}")
            != QJsonValue(true))
            return false;
        if (result(rig.client, R"({"method":"waitForConnected","params":{"timeout":5000}})") != QJsonValue(true))
            return false;
        return QTest::qWaitFor([&] { return rig.controller.worker()->freeNodesKnown.load(); }, 5000);
    }

    // Connects and starts a job slow enough to be running when asked.
    bool startJob()
    {
        if (!connect())
            return false;
        SequenceTest::addRect(rig.document, QRectF(-10, -10, 20, 20));
        return result(rig.client, R"({"method":"startMarking"})") == QJsonValue(true);
    }

    CardSimThread sim;
    Rig rig;
};

// A request holding a value of the wrong kind, and the key its refusal names:
// the rows of the refusal tables, in the columns method, params and key.
struct RefusalRow
{
    const char* row;
    const char* method;
    const char* params;
    const char* key;
};

inline void addRefusalColumns()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("key");
}

inline void addRefusalRow(const char* name, const RefusalRow& r)
{
    QTest::newRow(name) << QByteArray(r.method) << QByteArray(r.params) << QString::fromLatin1(r.key);
}

} // namespace RpcWindowTest
