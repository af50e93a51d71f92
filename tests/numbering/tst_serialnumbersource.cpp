/*
 * Drives the serial number source over a pseudo-terminal pair: the test writes to the master end
 * as the device would, and the source opens the slave end as its port. Each line the device sends
 * is one number, and lines received but not yet handed out wait inside the source, which is what
 * peeks, failed rounds and stepBack rely on. The helpers nextText and peekText return the shown
 * text, or the error with an exclamation mark in front. A timeout or an overlong line fails one
 * round and the source can still be read, whereas a lost device puts it into the Error state until
 * the port is opened again.
 */
#include "numbering/serialnumbersource.h"

#include "externalsourcetesthelpers.h"
#include "numberingtesthelpers.h"
#include "ptypair.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

using ExternalSourceTest::nextText;
using ExternalSourceTest::peekText;
using ExternalSourceTest::shown;

namespace {

// Builds the configuration for one port. A timeout given by the caller is kept; otherwise 100 ms
// is used, so that tests which wait for a timeout finish quickly.
SourceConfig serialConfig(const QString& port, QJsonObject params = {})
{
    params.insert(QStringLiteral("portName"), port);
    if (!params.contains(QStringLiteral("timeoutMs")))
        params.insert(QStringLiteral("timeoutMs"), 100);
    return NumberingTest::sourceConfig(QStringLiteral("com1"), QStringLiteral("serial"), params);
}

// Opens a source on the slave end through the factory and returns null, after logging the reason,
// if that fails. The cast gives the tests access to serialPort(), which is not reached through the
// factory's return type.
std::shared_ptr<SerialNumberSource> opened(const PtyPair& pty, const QJsonObject& params = {})
{
    QString error;
    auto source =
        std::dynamic_pointer_cast<SerialNumberSource>(SerialNumberSource::create(serialConfig(pty.slaveName(), params), &error));
    if (!source)
        qWarning() << error;
    return source;
}

} // namespace

class TestSerialNumberSource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }

    void lineWithCarriageReturn()
    {
        PtyPair pty;
        QVERIFY(pty.isOpen());
        auto source = opened(pty);
        QVERIFY(source);
        // The carriage return belongs to the line ending and must not reach the number conversion.
        QVERIFY(pty.write("123\r\n"));
        const NumberingResult r = source->nextValue(ExternalSourceTest::requestOf(1));
        QVERIFY(r.ok);
        QCOMPARE(r.values, QList<qint64>{123});
    }

    void lineArrivingWhileTheReadWaits()
    {
        PtyPair pty;
        auto source = opened(pty, {{"timeoutMs", 5000}});
        QVERIFY(source);
        // The line arrives in two pieces, so the read has to join them: 6 and 1 followed by a line
        // feed give 61, not 6. The 5000 ms timeout leaves ample room for the two 50 ms pauses.
        std::thread device([&pty] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pty.write("6");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pty.write("1\n");
        });
        const QString text = nextText(*source);
        // Join before comparing: a failing QCOMPARE returns from the function at once, and
        // destroying a thread that is still joinable ends the process.
        device.join();
        QCOMPARE(text, shown(61));
    }

    // The second line is taken from what the first read received: the
    // device is already gone when it is asked for.
    void twoLinesInOneBurst()
    {
        PtyPair pty;
        auto source = opened(pty);
        QVERIFY(pty.write("1\n2\n"));
        QCOMPARE(nextText(*source), shown(1));
        pty.closeMaster();
        QCOMPARE(nextText(*source), shown(2));
        // The source has not touched the port for the second line, so the loss of the device has
        // not been noticed yet.
        QCOMPARE(source->state(), INumberSource::State::Running);
    }

    void partialLineTimesOutAndCompletesLater()
    {
        PtyPair pty;
        // 50 ms is below the shortest wait and is taken as 100 ms.
        auto source = opened(pty, {{"timeoutMs", 50}});
        QVERIFY(pty.write("12"));
        // A timeout is not a lost device: the source keeps running and keeps the 12 it has
        // received, which the next write completes to 123.
        QCOMPARE(nextText(*source), QStringLiteral("!串口读取超时（100 ms）"));
        QCOMPARE(source->state(), INumberSource::State::Running);
        QVERIFY(pty.write("3\r\n"));
        QCOMPARE(nextText(*source), shown(123));
    }

    void overlongLineRefusedAndTheNextRead()
    {
        PtyPair pty;
        auto source = opened(pty);
        // 5000 digits exceed the limit of 4096 bytes. The refused line is consumed up to its line
        // feed, so the following read finds 7.
        QVERIFY(pty.write(QByteArray(5000, '4') + "\n7\n"));
        QCOMPARE(nextText(*source), QStringLiteral("!数据行过长（超过 4096 字节）"));
        QCOMPARE(nextText(*source), shown(7));
    }

    // A line that never ends is cut off too, and its rest is dropped up to
    // its line feed.
    void endlessLineRefusedAndItsRestDropped()
    {
        PtyPair pty;
        auto source = opened(pty);
        // No line feed has arrived, yet 4500 bytes already exceed the limit, so the read fails
        // without waiting for the end. The 300 digits sent next still belong to the refused line;
        // taken as a line of their own they would be marked as a number.
        QVERIFY(pty.write(QByteArray(4500, '4')));
        QCOMPARE(nextText(*source), QStringLiteral("!数据行过长（超过 4096 字节）"));
        QVERIFY(pty.write(QByteArray(300, '4') + "\n8\n"));
        QCOMPARE(nextText(*source), shown(8));
    }

    void settings_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("parity");
        // Values outside the supported ones fall back one by one to 8 data bits, 1 stop bit and no
        // parity. "Even" with a capital letter is not recognised either.
        QTest::newRow("out of range") << QJsonObject{{"dataBits", 9}, {"stopBits", 3}, {"parity", "Even"}}
                                      << int(QSerialPort::Data8) << int(QSerialPort::OneStop)
                                      << int(QSerialPort::NoParity);
        QTest::newRow("chosen") << QJsonObject{{"dataBits", 7}, {"stopBits", 2}, {"parity", "odd"}}
                                << int(QSerialPort::Data7) << int(QSerialPort::TwoStop)
                                << int(QSerialPort::OddParity);
        // The JSON type counts as well: the text "7" is not converted, so the result is 8 data
        // bits and not 7.
        QTest::newRow("wrong types") << QJsonObject{{"dataBits", "7"}, {"stopBits", true}, {"parity", 1}}
                                     << int(QSerialPort::Data8) << int(QSerialPort::OneStop)
                                     << int(QSerialPort::NoParity);
    }
    void settings()
    {
        QFETCH(QJsonObject, params);
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        QFETCH(int, parity);
        PtyPair pty;
        auto source = opened(pty, params);
        QVERIFY(source && source->serialPort());
        QCOMPARE(int(source->serialPort()->dataBits()), dataBits);
        QCOMPARE(int(source->serialPort()->parity()), parity);
        QCOMPARE(int(source->serialPort()->stopBits()), stopBits);
        // The line itself: a pseudo-terminal keeps only the stop bits.
        QCOMPARE(bool(pty.settings().c_cflag & CSTOPB), stopBits == int(QSerialPort::TwoStop));
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << "" << "串口名未配置";
        // The expected text stops at the line break because a reason follows that depends on the
        // system; the test therefore compares only the beginning.
        QTest::newRow("missing") << "/dev/tarvex-no-such-port" << "串口打开失败：/dev/tarvex-no-such-port\n";
    }
    void openFailures()
    {
        QFETCH(QString, port);
        QFETCH(QString, error);
        SerialNumberSource source;
        source.setConfig(serialConfig(port));
        QSignalSpy states(&source, &INumberSource::stateChanged);
        QString reason;
        QVERIFY(!source.start(&reason));
        QVERIFY2(reason.startsWith(error), qPrintable(reason));
        QCOMPARE(source.state(), INumberSource::State::Error);
        QCOMPARE(states.size(), 1);
        QVERIFY(!source.serialPort());
        QString viaFactory;
        // The factory reports the same reason as a direct start and returns null instead of a
        // source in the Error state.
        QVERIFY(!SerialNumberSource::create(serialConfig(port), &viaFactory));
        QCOMPARE(viaFactory, reason);
    }

    // A lost device shows as Error instead of failing every round unseen;
    // the next peek opens the port again.
    void lostDeviceMovesToErrorAndPeekReopens()
    {
        auto pty = std::make_unique<PtyPair>();
        // The long timeout makes sure that the failure seen is the hang-up and not an expired
        // wait.
        auto source = opened(*pty, {{"timeoutMs", 5000}});
        QVERIFY(source);
        QSignalSpy states(source.get(), &INumberSource::stateChanged);
        pty->closeMaster();
        const QString failed = nextText(*source);
        QVERIFY2(failed.startsWith(QStringLiteral("!串口断开：")), qPrintable(failed));
        QCOMPARE(source->state(), INumberSource::State::Error);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(1).toString(), failed.mid(1));
        // In the Error state nextValue refuses and does not reopen the port; the peek below does.
        QCOMPARE(nextText(*source), QStringLiteral("!数据源未运行"));

        PtyPair replacement;
        // The new port name is used when the port is next opened, here by the peek.
        source->setConfig(serialConfig(replacement.slaveName()));
        QVERIFY(replacement.write("9\n"));
        QCOMPARE(peekText(*source), shown(9));
        QCOMPARE(source->state(), INumberSource::State::Running);
    }

    // A line read before the device went away is still marked first once
    // the port is open again.
    void lineReadBeforeALostDeviceComesFirstAfterReopening()
    {
        auto pty = std::make_unique<PtyPair>();
        auto source = opened(*pty, {{"timeoutMs", 5000}});
        QVERIFY(pty->write("1\n"));
        QCOMPARE(peekText(*source), shown(1));
        pty->closeMaster();
        // Two numbers are wanted but only one is held, so the source has to read and meets the
        // closed device. The held line must survive that failure.
        const NumberingResult failed = source->nextValue(ExternalSourceTest::requestOf(2));
        QVERIFY(failed.error.startsWith(QStringLiteral("串口断开：")));
        QCOMPARE(source->state(), INumberSource::State::Error);

        PtyPair replacement;
        source->setConfig(serialConfig(replacement.slaveName()));
        // An explicit start leaves the Error state too, and must not empty the lines already held.
        QVERIFY(source->start(nullptr));
        QVERIFY(replacement.write("2\n"));
        const NumberingResult both = source->nextValue(ExternalSourceTest::requestOf(2));
        QCOMPARE(both.values, (QList<qint64>{1, 2}));
    }

    // Each value the device sends is marked once: a line taken by a round
    // that fails, and the lines of a round given back, come again.
    void everyLineIsHandedOutOnce()
    {
        PtyPair pty;
        auto source = opened(pty);
        QVERIFY(pty.write("1\n2\n"));
        // Three lines are wanted and two exist, so the round times out and puts 1 and 2 back.
        const NumberingResult failed = source->nextValue(ExternalSourceTest::requestOf(3));
        QCOMPARE(failed.error, QStringLiteral("串口读取超时（100 ms）"));
        QVERIFY(pty.write("3\n4\n"));
        const NumberingRequest two = ExternalSourceTest::requestOf(2);
        const NumberingResult first = source->nextValue(two);
        QCOMPARE(first.values, (QList<qint64>{1, 2}));
        // The lines given back go in front of 3 and 4, which keeps the device's order for the
        // round of four.
        QVERIFY(source->stepBack(two, first));
        const NumberingResult all = source->nextValue(ExternalSourceTest::requestOf(4));
        QCOMPARE(all.values, (QList<qint64>{1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(TestSerialNumberSource)

#include "tst_serialnumbersource.moc"
