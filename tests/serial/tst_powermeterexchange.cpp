/*
 * Runs single command and reply exchanges over a QSerialPort whose other end is a simulated meter.
 * A test scripts the peer's reply, opens the port and starts an exchange; the finished signal then
 * carries a success flag and the reply text, caught by a spy. Other tests check what happens to
 * bytes and signals when no exchange is active, after an abort, or on a closed port.
 */
#include "serial/powermeterexchange.h"

#include "powermeterpeer.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Member order matters: the exchange takes the port's address and the spy the exchange's, so they
// are built in that order and destroyed in reverse.
struct ExchangeRig
{
    ExchangeRig()
    {
        port.setPortName(meter.slaveName());
        port.setBaudRate(115200);
    }
    bool open() { return port.open(QIODevice::ReadWrite); }

    PowerMeterPeer meter;
    QSerialPort port;
    PowerMeterExchange exchange{&port};
    QSignalSpy finished{&exchange, &PowerMeterExchange::finished};
};

} // namespace

class TestPowerMeterExchange : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("text");
        QTest::newRow("line") << QByteArray(" 1.25 \r\n") << 0 << "1.25";
        QTest::newRow("chunks") << QByteArray("INTEGRA 2.01\n") << 4 << "INTEGRA 2.01";
        QTest::newRow("no line end") << QByteArray("0.5") << 0 << "0.5";
        QTest::newRow("nothing") << QByteArray() << 0 << "";
        QTest::newRow("latin-1") << QByteArray("\xb5W\r") << 0 << QStringLiteral("µW");
        // A meter that never ends a line fills a capped buffer.
        QTest::newRow("endless") << QByteArray(5000, 'A') << 0 << QString(PowerMeterExchange::kMaxReplyBytes, 'A');
    }
    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, chunk);
        QFETCH(QString, text);
        ExchangeRig rig;
        rig.meter.setReply("*CVU", reply);
        rig.meter.setChunks(chunk, 10);
        QVERIFY(rig.open());
        rig.exchange.start("*CVU", 6, 50, true);
        QVERIFY(rig.exchange.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(rig.finished.count(), 1, 5000);
        QVERIFY(!rig.exchange.isActive());
        // The flag is true even for the row without a reply: it tells that the command went out,
        // not that an answer came.
        QCOMPARE(rig.finished.first().at(0).toBool(), true);
        QCOMPARE(rig.finished.first().at(1).toString(), text);
        QCOMPARE(rig.meter.received(), QByteArrayList{"*CVU"});
    }

    void bytesOutsideAnExchangeAreDropped()
    {
        ExchangeRig rig;
        rig.meter.setReply("*GMD", "1\r");
        QVERIFY(rig.open());
        QSignalSpy arrived(&rig.port, &QSerialPort::readyRead);
        QVERIFY(rig.meter.writeAll("stale 9.99\r"));
        QTRY_VERIFY(!arrived.isEmpty());
        // Zero bytes left means the idle exchange drained the port, so the stale line cannot
        // become the next answer.
        QCOMPARE(rig.port.bytesAvailable(), qint64(0));
        QVERIFY(rig.finished.isEmpty());
        rig.exchange.start("*GMD", 8, 100, false);
        QTRY_COMPARE(rig.finished.count(), 1);
        QCOMPARE(rig.finished.first().at(1).toString(), QStringLiteral("1"));
    }

    void abortedExchangeSaysNothing()
    {
        ExchangeRig rig;
        rig.meter.setReply("*VER", "INTEGRA\r");
        // Pieces of four bytes split the reply into "INTE" and "GRA\r".
        rig.meter.setChunks(4, 100); // the line end comes after the abort
        QVERIFY(rig.open());
        QSignalSpy arrived(&rig.port, &QSerialPort::readyRead);
        rig.exchange.start("*VER", 8, 100, false);
        QTRY_COMPARE(rig.meter.received(), QByteArrayList{"*VER"});
        rig.exchange.abort();
        QVERIFY(!rig.exchange.isActive());
        QTRY_VERIFY(arrived.count() >= 2);
        QCOMPARE(rig.port.bytesAvailable(), qint64(0));
        QVERIFY(rig.finished.isEmpty());
    }

    void closedPortFailsTheWrite()
    {
        ExchangeRig rig;
        // The port was never opened. The result is checked without waiting, so finished must be
        // emitted before start() returns.
        rig.exchange.start("*CVU", 6, 50, true);
        QCOMPARE(rig.finished.count(), 1);
        QCOMPARE(rig.finished.first().at(0).toBool(), false);
        QCOMPARE(rig.finished.first().at(1).toString(), QString());
    }
};

QTEST_MAIN(TestPowerMeterExchange)
#include "tst_powermeterexchange.moc"
