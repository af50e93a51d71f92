/*
 * Tests the laser monitor over a real serial transaction layer, with a simulated source at the
 * other end. Each test builds its own Rig, sets the peer's replies, opens the port, and then polls
 * or sends one command. Results are read from two sides: the requests the peer received and the
 * signals the monitor emitted. The tests cover request order, command text, reply decoding, the
 * judging of a round by its valid frames, the pause after long silence, and the loss of the port.
 */
#include "serial/nuvlasermonitor.h"
#include "serial/serialporttransaction.h"

#include "lasersourcepeer.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using StatusCheck = std::function<bool(const NuvLaserStatus&)>;
// Declared as metatypes so that a data row can carry its own lambda: a check on the decoded status
// here, a call on the monitor below.
Q_DECLARE_METATYPE(StatusCheck)
using MonitorCall = std::function<void(NuvLaserMonitor&)>;
Q_DECLARE_METATYPE(MonitorCall)

namespace {

// Gives the codes the form in which the peer records requests: "1" becomes "$1", with no
// terminator.
QByteArrayList codesAsRequests(const QStringList& codes)
{
    QByteArrayList list;
    for (const QString& code : codes)
        list << "$" + code.toUtf8();
    return list;
}

// Member order matters: the monitor keeps working on tx, so tx is built before it and destroyed
// after it. The port stays closed until open(), which leaves room to set replies or to call the
// monitor on a closed port.
struct Rig
{
    LaserSourcePeer peer;
    SerialPortTransaction tx;
    NuvLaserMonitor monitor{&tx};

    bool open() { return tx.open(peer.slaveName(), 115200, 8, 0, 1, 0, nullptr); }
};

// Takes the first argument of each recorded signal, in the order of emission.
QStringList texts(const QSignalSpy& spy)
{
    QStringList list;
    for (const auto& args : spy)
        list << args.at(0).toString();
    return list;
}

} // namespace

class TestNuvLaserMonitor : public QObject
{
    Q_OBJECT

private slots:
    void pollsDeviceInfoThenStatus()
    {
        Rig rig;
        rig.peer.loadStandardTable();
        QVERIFY(rig.open());
        QSignalSpy status(&rig.monitor, &NuvLaserMonitor::statusUpdated);
        QSignalSpy health(&rig.monitor, &NuvLaserMonitor::linkHealthChanged);
        rig.monitor.startPolling(500);
        QVERIFY(rig.monitor.isPolling());
        // startPolling returns before any request has reached the peer; the requests follow while
        // the event loop runs.
        QVERIFY(rig.peer.received().isEmpty());
        const QByteArrayList device = codesAsRequests(NuvLaserMonitor::deviceInfoCodes());
        const QByteArrayList round = codesAsRequests(NuvLaserMonitor::statusCodes());
        QCOMPARE(device.size(), 16);
        QCOMPARE(device.first(), QByteArray("$1"));
        QCOMPARE(device.last(), QByteArray("$63"));
        QCOMPARE(round.size(), 13);
        // 16 device requests and two status rounds of 13 make 42, so the slices below start at 0,
        // 16 and 29.
        QTRY_VERIFY_WITH_TIMEOUT(rig.peer.received().size() >= 16 + 2 * 13, 10000);
        const QByteArrayList got = rig.peer.received();
        QCOMPARE(got.mid(0, 16), device);
        QCOMPARE(got.mid(16, 13), round);
        QCOMPARE(got.mid(29, 13), round);
        // One status is published per finished round: the first after the device round, the second
        // after the first status round.
        QVERIFY(status.count() >= 2);
        const auto first = status.first().at(0).value<NuvLaserStatus>();
        QVERIFY(first.deviceInfoRoundDone);
        QCOMPARE(first.deviceId, QStringLiteral("NUV-20"));
        QCOMPARE(first.vendor, QStringLiteral("ACME"));
        QCOMPARE(first.pulseWidthList, QStringLiteral("2;4;8;200"));
        QCOMPARE(first.prrRangeMax, 80.0f);
        QCOMPARE(first.maxPrepump, quint16(4095));
        // The temperature is read in the status rounds, so the first status still holds its
        // initial 0 and the second has 25.5.
        QCOMPARE(first.moduleTemp, 0.0f);
        const auto second = status.at(1).at(0).value<NuvLaserStatus>();
        QCOMPARE(second.moduleTemp, 25.5f);
        QVERIFY(second.ready);
        QVERIFY(second.guideOn);
        QCOMPARE(second.prepump, quint16(100));
        // Only a change of link health is signalled, and the link counts as healthy from the
        // start, so good rounds report nothing.
        QVERIFY(health.isEmpty());
        rig.monitor.stopPolling();
        QVERIFY(!rig.monitor.isPolling());
    }

    void setCommandBytes_data()
    {
        QTest::addColumn<MonitorCall>("call");
        QTest::addColumn<QByteArray>("sent");
        // 150 is limited to 100 and sent with one decimal.
        QTest::newRow("power clamped") << MonitorCall([](NuvLaserMonitor& m) { m.setPowerPercent(150); }) << QByteArray("$32;100.0");
        QTest::newRow("power below 0") << MonitorCall([](NuvLaserMonitor& m) { m.setPowerPercent(-3); }) << QByteArray("$32;0.0");
        QTest::newRow("prepump negative") << MonitorCall([](NuvLaserMonitor& m) { m.setPrepump(-5); }) << QByteArray("$64;0");
        QTest::newRow("prr") << MonitorCall([](NuvLaserMonitor& m) { m.setPRR(20); }) << QByteArray("$28;20.0");
        // On and off are separate codes without a value, unlike the settings, which put the value
        // after a semicolon.
        QTest::newRow("emission on") << MonitorCall([](NuvLaserMonitor& m) { m.setEmission(true); }) << QByteArray("$30");
        QTest::newRow("emission off") << MonitorCall([](NuvLaserMonitor& m) { m.setEmission(false); }) << QByteArray("$31");
        QTest::newRow("guide on") << MonitorCall([](NuvLaserMonitor& m) { m.setGuideLaser(true); }) << QByteArray("$40");
        QTest::newRow("guide off") << MonitorCall([](NuvLaserMonitor& m) { m.setGuideLaser(false); }) << QByteArray("$41");
        QTest::newRow("reset") << MonitorCall([](NuvLaserMonitor& m) { m.resetAlarms(); }) << QByteArray("$50");
        QTest::newRow("save") << MonitorCall([](NuvLaserMonitor& m) { m.saveParameters(); }) << QByteArray("$54");
        // A negative pulse duration goes out with its sign, whereas power and prepump stop at 0.
        QTest::newRow("pulse ns") << MonitorCall([](NuvLaserMonitor& m) { m.setPulseDuration(-20); }) << QByteArray("$49;-20");
        // 4000000000 is above the signed 32-bit limit of 2147483647, so the row fails if the value
        // passes through an int.
        QTest::newRow("pulse ps") << MonitorCall([](NuvLaserMonitor& m) { m.setPulseDurationPs(4000000000u); }) << QByteArray("$62;4000000000");
    }
    void setCommandBytes()
    {
        QFETCH(MonitorCall, call);
        QFETCH(QByteArray, sent);
        Rig rig;
        call(rig.monitor); // port closed: nothing is sent
        QVERIFY(rig.open());
        call(rig.monitor);
        // Compares the whole list: two calls were made but one request arrived, so the call on the
        // closed port was not kept for later either.
        QTRY_COMPARE(rig.peer.received(), QByteArrayList{sent});
        // No reply is set for the command, so it is still waiting here; abortAll ends it before
        // the rig goes away.
        QCOMPARE(rig.tx.pendingCount(), 1);
        rig.tx.abortAll();
    }

    void setCommandTimesOut()
    {
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy errors(&rig.monitor, &NuvLaserMonitor::errorOccurred);
        rig.monitor.resetAlarms();
        // With no reply set, the command runs into its timeout, and the message reports 0 bytes
        // received where at least 1 was needed.
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("手动指令超时：数据不足（0 < 1 字节）"));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<StatusCheck>("check");
        // Used where there is no field to look at. Rows with parsed = false never call their
        // check.
        const StatusCheck none = [](const NuvLaserStatus&) { return true; };
        QTest::newRow("18 two parts") << QByteArray("18;20\r") << false << none;
        QTest::newRow("18 three parts") << QByteArray("18;20;80\r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return s.prrRangeMin == 20 && s.prrRangeMax == 80; });
        // The two range values are treated differently: a bad second one becomes 0 and the frame
        // still counts, while a bad first one rejects the frame.
        QTest::newRow("18 bad second") << QByteArray("18;20;x\r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return s.prrRangeMin == 20 && s.prrRangeMax == 0; });
        QTest::newRow("18 bad first") << QByteArray("18;x;80\r") << false << none;
        QTest::newRow("46 range") << QByteArray("46;1;4000\r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return s.extPrrRangeMin == 1 && s.extPrrRangeMax == 4000; });
        // 70000 does not fit in 16 bits (at most 65535), so the frame is refused instead of being
        // cut to 4464. Code 15 below takes the same number because its field is wider.
        QTest::newRow("63 beyond 16 bits") << QByteArray("63;70000\r") << false << none;
        QTest::newRow("15 wide") << QByteArray("15;70000\r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return s.nominalPulseWidth == 70000u; });
        // 65 = 64 + 1 sets bits 0 and 6; the flags of the other bits must stay clear.
        QTest::newRow("4 word") << QByteArray("4;65\r") << true << StatusCheck([](const NuvLaserStatus& s) {
            return s.brAlarm && s.ready && !s.tempAlarm1 && !s.tempAlarm2 && !s.sysAlarm && !s.powerAlarm1
                && !s.powerAlarm2 && !s.statusBit7;
        });
        // 65825 = 65536 + 256 + 32 + 1.
        QTest::newRow("11 word") << QByteArray("11;65825\r") << true << StatusCheck([](const NuvLaserStatus& s) {
            // bits 0, 5, 8, 16
            return s.eStop && s.guideOn && s.emissionOn && s.stateBit16 && !s.stateBit1 && !s.stateBit11;
        });
        // 0x1082 is 4226 = 4096 + 128 + 2, that is bits 12, 7 and 1. Codes 25 and 52 fill the same
        // word, so they share this check.
        const StatusCheck options = [](const NuvLaserStatus& s) {
            return s.optionsWord == 0x1082 && s.optionRs232 && s.optionGuide && s.optionManualPrepump
                && !s.optionBit0 && !s.optionHc;
        };
        QTest::newRow("25 options") << QByteArray("25;4226\r") << true << options;
        QTest::newRow("52 options") << QByteArray("52;4226\r") << true << options;
        QTest::newRow("23 modes") << QByteArray("23;2177\r") << true << StatusCheck([](const NuvLaserStatus& s) {
            // bits 0, 7, 11
            return s.modeWord == 2177 && s.modeDb25 && s.modeJumpPrr && s.modeManualPrepump && !s.modeRs232;
        });
        // Everything after the first semicolon is kept as it came, with the empty entry.
        QTest::newRow("51 list") << QByteArray("51;2;4;;8\r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return s.pulseWidthList == "2;4;;8"; });
        // An empty value after the semicolon is accepted; the "no value" row below, without a
        // semicolon, is not.
        QTest::newRow("empty id") << QByteArray("1;\r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return s.deviceId.isEmpty(); });
        // Blanks around the frame are ignored. 23.4 has no exact float form, hence the fuzzy
        // comparison.
        QTest::newRow("float") << QByteArray(" 5;23.4 \r") << true
            << StatusCheck([](const NuvLaserStatus& s) { return qFuzzyCompare(s.moduleTemp, 23.4f); });
        QTest::newRow("float garbage") << QByteArray("5;warm\r") << false << none;
        // Counts as parsed although it carries no field, so a status is published for it too.
        QTest::newRow("acknowledgement") << QByteArray("50;OK\r") << true << none;
        QTest::newRow("unknown code") << QByteArray("77;1\r") << false << none;
        QTest::newRow("no value") << QByteArray("50\r") << false << none;
        QTest::newRow("blank") << QByteArray("  \r") << false << none;
    }
    // Set-command replies publish the status they were parsed into, which
    // shows the decoding without a polling round.
    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, parsed);
        QFETCH(StatusCheck, check);
        Rig rig;
        // The reply is decoded by the code it carries, not by the request it answers, so one reset
        // command can deliver any row's frame.
        rig.peer.setReply("$50", reply);
        QVERIFY(rig.open());
        QSignalSpy status(&rig.monitor, &NuvLaserMonitor::statusUpdated);
        QSignalSpy finished(&rig.tx, &SerialPortTransaction::transactionFinished);
        rig.monitor.resetAlarms();
        QTRY_COMPARE(finished.count(), 1);
        // Checked without waiting: a status has to be out by the time the transaction is seen as
        // finished.
        QCOMPARE(status.count(), parsed ? 1 : 0);
        if (parsed)
            QVERIFY(check(status.first().at(0).value<NuvLaserStatus>()));
    }

    void pulseWidthAcceptedRereadsDeviceInfo_data()
    {
        QTest::addColumn<bool>("picoseconds");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("rereads");
        // Only "Y" counts as acceptance; "N" and even "OK" start no new reading.
        QTest::newRow("49;Y") << false << QByteArray("49;Y\r") << true;
        QTest::newRow("62;Y") << true << QByteArray("62;Y\r") << true;
        QTest::newRow("49;N") << false << QByteArray("49;N\r") << false;
        QTest::newRow("62;OK") << true << QByteArray("62;OK\r") << false;
    }
    void pulseWidthAcceptedRereadsDeviceInfo()
    {
        QFETCH(bool, picoseconds);
        QFETCH(QByteArray, reply);
        QFETCH(bool, rereads);
        Rig rig;
        rig.peer.setReply(picoseconds ? "$62;500" : "$49;200", reply);
        // Answers the device requests that may follow with a frame that has no semicolon and so
        // does not parse; the test looks only at whether they are sent.
        rig.peer.setDefaultReply("zz\r");
        QVERIFY(rig.open());
        QSignalSpy finished(&rig.tx, &SerialPortTransaction::transactionFinished);
        if (picoseconds)
            rig.monitor.setPulseDurationPs(500);
        else
            rig.monitor.setPulseDuration(200);
        QTRY_VERIFY(!finished.isEmpty());
        if (rereads) {
            // "$1" is the first device request, so its arrival shows that the device round has
            // begun, although startPolling was never called.
            QTRY_VERIFY(rig.peer.received().contains("$1"));
        } else {
            // No second transaction may finish within 300 ms, and the peer has seen the pulse
            // command alone.
            QVERIFY(!finished.wait(300));
            QCOMPARE(rig.peer.received().size(), 1);
        }
        // Ends the reading that an accepted pulse width has started.
        rig.monitor.stopPolling();
    }

    void halfRule_data()
    {
        QTest::addColumn<int>("validDevice");
        QTest::addColumn<int>("validStatus");
        QTest::addColumn<QString>("complaint");
        // A round passes when at least half of its frames are valid. 6 of 13 is below 6.5 and
        // fails, 7 passes; exactly 8 of 16 still passes and 7 fails.
        QTest::newRow("6 of 13") << 16 << 6 << QStringLiteral("链路异常：本轮 6/13 帧有效，请检查激光器上电/串口配置");
        QTest::newRow("7 of 13") << 16 << 7 << QString();
        QTest::newRow("8 of 16") << 8 << 13 << QString();
        QTest::newRow("7 of 16") << 7 << 13 << QStringLiteral("链路异常：本轮 7/16 帧有效，请检查激光器上电/串口配置");
    }
    void halfRule()
    {
        QFETCH(int, validDevice);
        QFETCH(int, validStatus);
        QFETCH(QString, complaint);
        Rig rig;
        rig.peer.setDefaultReply("zz\r");
        const QStringList device = NuvLaserMonitor::deviceInfoCodes();
        const QStringList round = NuvLaserMonitor::statusCodes();
        // Device replies carry two values because a range code such as 18 is refused with one.
        // Codes past validDevice fall back to the unusable default reply.
        for (int i = 0; i < validDevice; ++i)
            rig.peer.setReply("$" + device.at(i).toUtf8(), device.at(i).toUtf8() + ";1;2\r");
        for (int i = 0; i < validStatus; ++i)
            rig.peer.setReply("$" + round.at(i).toUtf8(), round.at(i).toUtf8() + ";1\r");
        QVERIFY(rig.open());
        QSignalSpy status(&rig.monitor, &NuvLaserMonitor::statusUpdated);
        QSignalSpy health(&rig.monitor, &NuvLaserMonitor::linkHealthChanged);
        QSignalSpy errors(&rig.monitor, &NuvLaserMonitor::errorOccurred);
        rig.monitor.startPolling(500);
        // Two statuses mean that the device round and one status round have both been judged.
        QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 2, 10000);
        rig.monitor.stopPolling();
        if (complaint.isEmpty()) {
            QVERIFY(health.isEmpty());
            QVERIFY(errors.isEmpty());
        } else {
            QVERIFY(!health.isEmpty());
            QCOMPARE(health.first().at(0).toBool(), false);
            // The first message comes from the round under test: in the 6 of 13 row the device
            // round before it passes and says nothing.
            QCOMPARE(texts(errors).first(), complaint);
        }
    }

    // A source that never answers: the first round fails, and after forty
    // silent frames polling rests for two seconds. The pause alone does not
    // make the link healthy; only a passing round does.
    void silentSourcePausesThenRecovers()
    {
        Rig rig;
        rig.peer.setSilent(true);
        // The table is loaded although the peer is silent, so lifting the silence is enough for
        // valid replies later on.
        rig.peer.loadStandardTable();
        QVERIFY(rig.open());
        QSignalSpy status(&rig.monitor, &NuvLaserMonitor::statusUpdated);
        QSignalSpy health(&rig.monitor, &NuvLaserMonitor::linkHealthChanged);
        QSignalSpy errors(&rig.monitor, &NuvLaserMonitor::errorOccurred);
        // Must stand before the warning is logged. Qt Test also fails the test if the message
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "[NuvMonitor] 连续 40 帧无有效回复，暂停轮询 2 秒");
        rig.monitor.startPolling(500);
        // A round without one valid frame still publishes a status and still marks the device
        // round as done.
        QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, 6000);
        QVERIFY(status.first().at(0).value<NuvLaserStatus>().deviceInfoRoundDone);
        QCOMPARE(texts(errors), QStringList{"链路异常：本轮 0/16 帧有效，请检查激光器上电/串口配置"});
        QCOMPARE(health.count(), 1);
        QCOMPARE(health.first().at(0).toBool(), false);

        // 40 frames are the device round (16), a full status round (13) and 11 frames of the next.
        // The failed status round adds no message because the link is already reported as bad, so
        // the second message is the pause.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 8000);
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("连续 40 帧无有效回复，暂停轮询 2 秒"));
        QCOMPARE(rig.peer.received().size(), 40);
        QVERIFY(!rig.monitor.isPolling());
        // Nothing is sent during the pause.
        QTest::qWait(1800);
        // 1.8 s is still inside the two-second pause.
        QCOMPARE(rig.peer.received().size(), 40);
        // At least two requests beyond the 40 show that polling has resumed by itself. The peer is
        // still silent, so health must not have changed.
        QTRY_VERIFY_WITH_TIMEOUT(rig.peer.received().size() > 41, 3000);
        QVERIFY(rig.monitor.isPolling());
        QCOMPARE(health.count(), 1);

        rig.peer.setSilent(false);
        // The round in which the silence ends may hold too few valid frames, so recovery can take
        // until a later one.
        QTRY_VERIFY_WITH_TIMEOUT(health.count() == 2, 8000);
        QCOMPARE(health.last().at(0).toBool(), true);
        // The recovery notice comes through errorOccurred as well, so a message on that signal
        // does not always mean a failure.
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("通讯恢复正常"));
        rig.monitor.stopPolling();
    }

    // Stopping during the pause stays stopped when the pause ends.
    void stopDuringPauseStaysStopped()
    {
        Rig rig;
        rig.peer.setSilent(true);
        QVERIFY(rig.open());
        QSignalSpy errors(&rig.monitor, &NuvLaserMonitor::errorOccurred);
        QTest::ignoreMessage(QtWarningMsg, "[NuvMonitor] 连续 40 帧无有效回复，暂停轮询 2 秒");
        rig.monitor.startPolling(500);
        // The first message is the failed device round, the second the pause, so polling is
        // resting from here on.
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 14000);
        rig.monitor.stopPolling();
        // Longer than the two-second pause, so a restart left over from it would show up as new
        // requests.
        QTest::qWait(2300);
        QVERIFY(!rig.monitor.isPolling());
        QCOMPARE(rig.peer.received().size(), 40);
    }

    void resourceErrorStopsPolling()
    {
        Rig rig;
        rig.peer.loadStandardTable();
        QVERIFY(rig.open());
        QSignalSpy status(&rig.monitor, &NuvLaserMonitor::statusUpdated);
        QSignalSpy health(&rig.monitor, &NuvLaserMonitor::linkHealthChanged);
        QSignalSpy errors(&rig.monitor, &NuvLaserMonitor::errorOccurred);
        rig.monitor.startPolling(500);
        // Waits for a moment with a request in flight, so that the error strikes in the middle of
        // a transaction.
        QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1 && rig.tx.pendingCount() == 1, 5000);
        const int published = int(status.count());
        // Calls the slot by name with a plain int. invokeMethod returns false if no slot matches,
        // so a renamed slot fails here. Both objects live in this thread, so the call is finished
        // before the next line.
        QVERIFY(QMetaObject::invokeMethod(&rig.tx, "onErrorOccurred", Q_ARG(int, int(QSerialPort::ResourceError))));
        QVERIFY(!rig.monitor.isPolling());
        // Exactly one message: the request that was cut off must not add its own.
        QCOMPARE(texts(errors), QStringList{"串口已断开（可能 USB 被拔出）"});
        QCOMPARE(health.count(), 1);
        QCOMPARE(health.first().at(0).toBool(), false);
        const int sent = int(rig.peer.received().size());
        // 700 ms is longer than the interval of 500 given to startPolling, so a poll timer left
        // running would have had time to fire.
        QVERIFY(!status.wait(700));
        QCOMPARE(status.count(), published);
        QCOMPARE(rig.peer.received().size(), sent);
    }

    // The source going away closes the port like a pulled adapter, whether a
    // frame is in flight or not. Polling stops, the link is reported lost
    // once and the last status stays published.
    void vanishedSourceStopsPolling()
    {
        Rig rig;
        rig.peer.loadStandardTable();
        QVERIFY(rig.open());
        QSignalSpy status(&rig.monitor, &NuvLaserMonitor::statusUpdated);
        QSignalSpy health(&rig.monitor, &NuvLaserMonitor::linkHealthChanged);
        QSignalSpy errors(&rig.monitor, &NuvLaserMonitor::errorOccurred);
        rig.monitor.startPolling(500);
        QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1, 5000);
        const int published = int(status.count());
        rig.peer.vanish();
        // Here the loss has to be noticed by the port itself, at a time the test does not control,
        // hence the long wait.
        QTRY_VERIFY_WITH_TIMEOUT(health.count() == 1, 8000);
        QCOMPARE(health.first().at(0).toBool(), false);
        QVERIFY(!rig.monitor.isPolling());
        QVERIFY(!rig.tx.isOpen());
        // Counts this text alone, so other messages that depend on the moment of the loss do not
        // matter.
        QCOMPARE(texts(errors).count(QStringLiteral("串口已断开（可能 USB 被拔出）")), 1);
        QVERIFY(!health.wait(500));
        // Allows one more status, since a round may finish between taking the count and the loss
        // of the port.
        QVERIFY(status.count() <= published + 1);
    }
};

// The port and its timers need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestNuvLaserMonitor)
#include "tst_nuvlasermonitor.moc"
