#pragma once

// The scripted-peer cases the SDK's property tests share: the one request an
// operation sends and what it makes of the reply, and the refused checks that
// send nothing.
#include "sdk/scriptedrpcpeer.h"
#include "sdk/tarvexsdk.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using PeerOp = std::function<QJsonValue(TarvexSDK&)>;
Q_DECLARE_METATYPE(PeerOp)

namespace SdkPeerTest {

inline void addShapeColumns()
{
    QTest::addColumn<PeerOp>("op");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QJsonValue>("expected");
}

// The peer answers {"result": reply}; an undefined expected value leaves the
// operation's own answer unchecked.
inline void addShape(const char* name, const PeerOp& op, const char* method, const QJsonObject& params,
                     const QJsonValue& reply, const QJsonValue& expected)
{
    QTest::newRow(name) << op << QString::fromLatin1(method) << params << reply << expected;
}

inline void runShape()
{
    QFETCH(PeerOp, op);
    QFETCH(QString, method);
    QFETCH(QJsonObject, params);
    QFETCH(QJsonValue, reply);
    QFETCH(QJsonValue, expected);
    ScriptedRpcPeer peer([reply](const QJsonObject& request, int) -> QByteArrayList {
        return {ScriptedRpcPeer::resultFor(request, reply)};
    });
    TarvexSDK sdk(QStringLiteral("127.0.0.1"), peer.port());
    const QJsonValue got = op(sdk);
    if (!expected.isUndefined())
        QCOMPARE(got, expected);
    const QList<QJsonObject> requests = peer.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value("method").toString(), method);
    QCOMPARE(requests.first().value("params").toObject(), params);
}

inline void addRefusedColumns()
{
    QTest::addColumn<PeerOp>("op");
    QTest::addColumn<QString>("message");
}

inline void addRefused(const char* name, const std::function<bool(TarvexSDK&)>& op, const QString& message)
{
    QTest::newRow(name) << PeerOp([op](TarvexSDK& s) { return QJsonValue(op(s)); }) << message;
}

// The refusal records InvalidArgument through errorOccurred; the request
// after it is the first the peer sees.
inline void runRefused()
{
    QFETCH(PeerOp, op);
    QFETCH(QString, message);
    ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
        return {ScriptedRpcPeer::resultFor(request, true)};
    });
    TarvexSDK sdk(QStringLiteral("127.0.0.1"), peer.port());
    QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
    QCOMPARE(op(sdk), QJsonValue(false));
    QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::InvalidArgument);
    QCOMPARE(sdk.lastError(), message);
    QCOMPARE(errors.count(), 1);
    QVERIFY(sdk.objectExists(1));
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(peer.requests().first().value("method").toString(), QStringLiteral("objectExists"));
}

} // namespace SdkPeerTest
