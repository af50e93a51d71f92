/*
 * Tests the source that fetches numbers over TCP by sending a request and reading a line as the
 * answer. Each test sets up a local peer with one kind of behaviour, such as closing, delaying or
 * staying silent, then reads values and compares them as text, where a leading "!" marks an error.
 * Several tests also compare the bytes and connections the peer has counted, which shows when the
 * source asks again or connects anew. A timeout leaves the source running, while a failed
 * connection puts it into the error state.
 */
#include "numbering/networknumbersource.h"

#include "externalsourcetesthelpers.h"
#include "numberingtesthelpers.h"
#include "numberpeer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using ExternalSourceTest::nextText;
using ExternalSourceTest::shown;

namespace {

// Waits that are not about time get room to spare on a busy machine.
constexpr int kRoomyTimeoutMs = 5000;

SourceConfig networkConfig(qint64 port, int timeoutMs = kRoomyTimeoutMs, const QString& host = "127.0.0.1")
{
    return NumberingTest::sourceConfig(QStringLiteral("net1"), QStringLiteral("network"),
                                       {{"host", host}, {"port", port}, {"timeoutMs", timeoutMs}});
}

// Returns null when either creating or starting fails, and logs the reason, since the caller sees
// only the pointer.
std::shared_ptr<INumberSource> running(const SourceConfig& config)
{
    QString error;
    std::shared_ptr<INumberSource> source = NetworkNumberSource::create(config, &error);
    if (!source || !source->start(&error)) {
        qWarning() << error;
        return nullptr;
    }
    return source;
}

// The exact bytes a peer should have received after n requests, so one request too many or too few
// fails the comparison.
QByteArray requests(int n)
{
    return QByteArray(NetworkNumberSource::kRequest).repeated(n);
}

} // namespace

class TestNetworkNumberSource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }

    void answerWithCarriageReturn()
    {
        NumberPeerOptions options;
        options.start = 1001;
        NumberPeerThread peer(options);
        QVERIFY(peer.isListening());
        auto source = running(networkConfig(peer.port()));
        QVERIFY(source);
        const NumberingResult r = source->nextValue(ExternalSourceTest::requestOf(1));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.values, QList<qint64>{1001});
        QCOMPARE(peer.peer()->received(), requests(1));
    }

    // The second line of an answer is a value already: no request for it.
    void twoLinesForOneRequest()
    {
        NumberPeerOptions options;
        options.twoLines = true;
        NumberPeerThread peer(options);
        auto source = running(networkConfig(peer.port()));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(nextText(*source), shown(n));
        // Reads 1 and 3 each send a request; reads 2 and 4 take the line left over from the answer
        // before. Four values therefore cost two requests on one connection.
        QCOMPARE(peer.peer()->received(), requests(2));
        QCOMPARE(peer.peer()->connectionCount(), 1);
    }

    void peerClosingAfterEachAnswer()
    {
        NumberPeerOptions options;
        options.closeAfterAnswer = true;
        NumberPeerThread peer(options);
        auto source = running(networkConfig(peer.port()));
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(nextText(*source), shown(n));
        QCOMPARE(peer.peer()->received(), requests(3));
        // The peer hangs up after each answer, so every read has to connect again. A closed
        // connection is normal here and must not move the source out of Running.
        QCOMPARE(peer.peer()->connectionCount(), 3);
        QCOMPARE(source->state(), INumberSource::State::Running);
    }

    void downPeerMovesToErrorOnce()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            // Port 0 lets the system pick a free port. The probe closes at the end of the block,
            // which leaves a port number where nothing listens.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        auto source = NetworkNumberSource::create(networkConfig(port), nullptr);
        QVERIFY(source);
        // Attached before start(), so the change to Running is recorded too and the error is the
        // second entry, at index 1.
        QSignalSpy states(source.get(), &INumberSource::stateChanged);
        // Starting succeeds with no peer there, because the connection is only made by the first
        // read.
        QVERIFY(source->start(nullptr));
        QCOMPARE(source->state(), INumberSource::State::Running);
        const QString failed = nextText(*source);
        const QString expected = QStringLiteral("!连接 127.0.0.1:%1 失败：").arg(port);
        QVERIFY2(failed.startsWith(expected), qPrintable(failed));
        QCOMPARE(source->state(), INumberSource::State::Error);
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(1).at(0).value<INumberSource::State>(), INumberSource::State::Error);
        // The signal carries the same message as the read, without the "!" that nextText() puts in
        // front.
        QCOMPARE(states.at(1).at(1).toString(), failed.mid(1));
        // Once in the error state a read is refused at once, with no new connection attempt and no
        // further signal.
        QCOMPARE(nextText(*source), QStringLiteral("!数据源未运行"));
        QCOMPARE(states.size(), 2);
    }

    void factoryRefusesAnIncompleteEndpoint_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::newRow("port 0") << QJsonObject{{"host", "127.0.0.1"}, {"port", 0}};
        QTest::newRow("no port") << QJsonObject{{"host", "127.0.0.1"}};
        // The port has to be a JSON number; text is not converted.
        QTest::newRow("port as text") << QJsonObject{{"host", "127.0.0.1"}, {"port", "7000"}};
        QTest::newRow("no host") << QJsonObject{{"port", 7000}};
        // Cut down to 16 bits, 70000 would become 4464 and look like a valid port, so the range
        // has to be checked before narrowing.
        QTest::newRow("port beyond 16 bits") << QJsonObject{{"host", "127.0.0.1"}, {"port", 70000}};
    }
    void factoryRefusesAnIncompleteEndpoint()
    {
        QFETCH(QJsonObject, params);
        QString error;
        QVERIFY(!NetworkNumberSource::create(NumberingTest::sourceConfig("net1", "network", params), &error));
        QCOMPARE(error, QStringLiteral("主机/端口未配置"));
    }

    // An answer that comes after its read gave up belongs to no later read.
    void lateAnswerIsNeverDelivered()
    {
        NumberPeerOptions options;
        // The answer takes 300 ms and the read waits 100 ms, so the value 1 arrives after its read
        // has already failed.
        options.delayMs = 300;
        NumberPeerThread peer(options);
        // 10 ms is below the shortest wait and is taken as 100 ms.
        auto source = running(networkConfig(peer.port(), 10));
        QCOMPARE(nextText(*source), QStringLiteral("!网络读取超时（100 ms）"));
        QCOMPARE(source->state(), INumberSource::State::Running);
        // The late answer is out before the next read; the later ones come
        // at once.
        QTRY_COMPARE(peer.peer()->answersDue(), 1);
        options.delayMs = 0;
        peer.peer()->setOptions(options);
        // The late answer carried 1. Getting 2 here shows that it was dropped; had it stayed in
        // the buffer, this read and each one after it would be one value behind.
        QCOMPARE(nextText(*source), shown(2));
        QCOMPARE(nextText(*source), shown(3));
    }

    void silentPeerTimesOut()
    {
        NumberPeerOptions options;
        options.silent = true;
        NumberPeerThread peer(options);
        // Uses a short wait instead of the roomy one, because this test has to sit through the
        // whole timeout.
        auto source = running(networkConfig(peer.port(), 100));
        QCOMPARE(nextText(*source), QStringLiteral("!网络读取超时（100 ms）"));
        QCOMPARE(source->state(), INumberSource::State::Running);
    }

    void overlongAnswerRefusedAndTheNextRead()
    {
        NumberPeerOptions options;
        options.overlong = true;
        NumberPeerThread peer(options);
        auto source = running(networkConfig(peer.port()));
        QCOMPARE(nextText(*source), QStringLiteral("!数据行过长（超过 4096 字节）"));
        options.overlong = false;
        peer.peer()->setOptions(options);
        // The rest of the refused line must not run into this answer. The expected 1 also shows
        // that the peer did not use up a number for the overlong line.
        QCOMPARE(nextText(*source), shown(1));
    }
};

QTEST_GUILESS_MAIN(TestNetworkNumberSource)

#include "tst_networknumbersource.moc"
