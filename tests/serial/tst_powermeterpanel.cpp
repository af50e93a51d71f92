/*
 * Drives the power meter panel of the monitor dialog against a simulated meter on a serial port. A
 * click on connect opens the port and asks *VER, then *GMD, then *CVU again and again; the answers
 * end up in the status and value labels, which the tests read together with their colours.
 * Disconnecting, closing the dialog or ten failed readings in a row end the polling with *CSU. The
 * peer's scripted replies are shared state that a test may change while polling runs. The last
 * tests run the laser link beside the meter.
 */
#include "monitordialogrig.h"
#include "powermeterpeer.h"

#include <QComboBox>
#include <QDir>
#include <QSerialPort>

namespace {

const QString kStandardVersion = QStringLiteral("INTEGRA Version 2.01.08");

// A dialog whose meter port list holds the meter peer's port.
struct MeterRig
{
    // The peer comes first because its port name goes into the dialog's port list. Being declared
    // before the rig, it also outlives the dialog and can still receive the sign-off.
    MeterRig()
    {
        meter.loadStandardTable();
        rig = std::make_unique<MonitorDialogRig>(
            QList<SerialPortEntry>{{meter.slaveName(), "power meter", {}, meter.slaveName()}});
    }

    QString status() const { return rig->text("powerMeterStatusLabel"); }
    QString value() const { return rig->text("powerValueLabel"); }
    QPushButton* connectButton() const { return rig->button("powerMeterConnectButton"); }
    // Looks only at the dialog's direct children, so a serial port owned by some nested object is
    // not returned. The result is null if there is none.
    QSerialPort* port() const { return rig->dialog->findChild<QSerialPort*>(QString(), Qt::FindDirectChildrenOnly); }
    // Judged by the button's caption: while connected it offers to disconnect.
    bool connected() const { return connectButton()->text() == QStringLiteral("断开功率计"); }

    PowerMeterPeer meter;
    std::unique_ptr<MonitorDialogRig> rig;
};

} // namespace

class TestPowerMeterPanel : public QObject
{
    Q_OBJECT

private slots:
    void portList()
    {
        MonitorDialogRig rig;
        auto* combo = rig.part<QComboBox>("powerMeterPortCombo");
        // An empty port list still shows one entry, a placeholder text, so the count is 1 and not
        // 0.
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->itemText(0), QStringLiteral("(无串口)"));
        QVERIFY(!rig.button("powerMeterConnectButton")->isEnabled());
        // click() does nothing on a disabled button, so no prompt may appear.
        rig.button("powerMeterConnectButton")->click();
        QVERIFY(rig.prompts.calls.isEmpty());

        rig.ports.ports = {{"ttyUSB0", {}, {}, {}}, {"ttyUSB1", {}, {}, {}}};
        rig.button("powerMeterRefreshButton")->click();
        QCOMPARE(combo->count(), 2);
        QVERIFY(rig.button("powerMeterConnectButton")->isEnabled());
        combo->setCurrentIndex(1);
        // The new first entry moves ttyUSB1 from index 1 to 2. The selection must follow the name;
        // kept by index it would land on ttyUSB0.
        rig.ports.ports.prepend({"ttyS0", {}, {}, {}});
        rig.button("powerMeterRefreshButton")->click();
        QCOMPARE(combo->currentText(), QStringLiteral("ttyUSB1"));
        rig.ports.ports = {{"ttyS0", {}, {}, {}}, {"ttyUSB0", {}, {}, {}}};
        rig.button("powerMeterRefreshButton")->click();
        // The selected port has gone from the list, so the choice falls back to the first entry.
        QCOMPARE(combo->currentText(), QStringLiteral("ttyS0"));
    }

    // Two stages of refusal: the placeholder name is turned down with a warning, while a name that
    // looks usable gets as far as opening the port and fails there with a critical message.
    void connectRefusals()
    {
        MonitorDialogRig rig({{"(placeholder)", {}, {}, {}}});
        rig.button("powerMeterConnectButton")->click();
        QCOMPARE(rig.prompts.calls,
                 QStringList{QStringLiteral("message%1|提示|请选择一个有效的功率计串口。").arg(int(QMessageBox::Warning))});

        rig.ports.ports = {{"/nonexistent/ttyMeter", {}, {}, {}}};
        rig.button("powerMeterRefreshButton")->click();
        // Cleared so that the count below covers the second click alone.
        rig.prompts.calls.clear();
        rig.button("powerMeterConnectButton")->click();
        QCOMPARE(rig.prompts.calls.size(), 1);
        // Only the beginning is compared, because the rest is the error text of the port.
        QVERIFY2(rig.prompts.calls.first().startsWith(
                     QStringLiteral("message%1|连接失败|打开功率计串口失败：").arg(int(QMessageBox::Critical))),
                 qPrintable(rig.prompts.calls.first()));
    }

    void connectIdentifiesThenPolls()
    {
        MeterRig m;
        m.connectButton()->click();
        // The exchange runs on the port's signals: the click returns at once.
        QVERIFY(m.port()->isOpen());
        // No reply can have been handled yet, since the event loop has not run since the click. An
        // open port is therefore not shown as connected; that takes the answers to *VER and *GMD.
        QCOMPARE(m.status(), QStringLiteral("未连接"));
        QTRY_COMPARE(m.status(), QStringLiteral("已连接 | %1 | POWER 模式").arg(kStandardVersion));
        QVERIFY(m.rig->style("powerMeterStatusLabel").contains("#2e7d32"));
        QTRY_COMPARE(m.value(), QStringLiteral("1.250"));
        QVERIFY(m.connected());
        // The port settings are locked while connected and released again on disconnect.
        for (const char* name : {"powerMeterPortCombo", "powerMeterBaudCombo", "powerMeterRefreshButton"})
            QVERIFY2(!m.rig->part(name)->isEnabled(), name);
        QTRY_VERIFY_WITH_TIMEOUT(m.meter.count("*CVU") >= 3, 10000);
        QWidget* panel = m.rig->part("powerMeterPanel");
        QVERIFY(panel->grab().save(QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath("powermeterpanel.png")));
        const QByteArrayList got = m.meter.received();
        // Identity and mode are asked once each, in this order, before the first reading.
        QCOMPARE(got.mid(0, 4), QByteArrayList({"*VER", "*GMD", "*CVU", "*CVU"}));

        m.connectButton()->click();
        QCOMPARE(m.status(), QStringLiteral("未连接"));
        QCOMPARE(m.value(), QStringLiteral("--"));
        QVERIFY(!m.connected());
        QVERIFY(!m.port()->isOpen());
        QVERIFY(m.rig->part("powerMeterPortCombo")->isEnabled());
        // The port is already closed here, but the peer reads through the event loop, so the
        // sign-off has to be waited for.
        QTRY_COMPARE(m.meter.received().last(), QByteArray("*CSU"));
    }

    void readingForms_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cr") << QByteArray("1.25\r") << 0 << "1.250";
        QTest::newRow("lf") << QByteArray("1.25\n") << 0 << "1.250";
        QTest::newRow("crlf") << QByteArray("1.25\r\n") << 0 << "1.250";
        // Trimmed, the text is 12.3456e-1, which is 1.23456 and shows as 1.235 with three
        // decimals. Its 14 bytes come in pieces of three, so the number must not be parsed before
        // the line is complete.
        QTest::newRow("chunks") << QByteArray("  12.3456e-1\r\n") << 3 << "1.235";
        QTest::newRow("no line end") << QByteArray("0.5") << 0 << "0.500";
    }
    void readingForms()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, chunk);
        QFETCH(QString, shown);
        MeterRig m;
        m.connectButton()->click();
        // Waits for a first reading from the standard table, so that identification is over before
        // the *CVU reply and the chunking change.
        QTRY_COMPARE(m.value(), QStringLiteral("1.250"));
        QCOMPARE(m.status(), QStringLiteral("已连接 | %1 | POWER 模式").arg(kStandardVersion));
        m.meter.setChunks(chunk, 20);
        m.meter.setReply("*CVU", reply);
        QTRY_COMPARE_WITH_TIMEOUT(m.value(), shown, 10000);
        QVERIFY(m.rig->style("powerValueLabel").contains("#1976d2"));
    }

    // Mode 0 is the only one shown in green. Modes 1 and 2 are named with a warning sign, and
    // others appear as unknown with the raw reply in brackets, empty when the meter stayed silent.
    // None of them refuses the connection.
    void modeAndIdentity_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        const QByteArray forty = "INTEGRA-0123456789-ABCDEFGHIJ-0123456789";
        QTest::newRow("energy") << QByteArray("INTEGRA\r") << QByteArray("1\r")
                                << "已连接 | INTEGRA | ⚠ ENERGY 模式" << "#f57c00";
        QTest::newRow("sse") << QByteArray("INTEGRA\r") << QByteArray("2\n") << "已连接 | INTEGRA | ⚠ SSE 模式"
                             << "#f57c00";
        QTest::newRow("power") << QByteArray("INTEGRA\r") << QByteArray("0\r\n") << "已连接 | INTEGRA | POWER 模式"
                               << "#2e7d32";
        QTest::newRow("unknown") << QByteArray("INTEGRA\r") << QByteArray("7\r") << "已连接 | INTEGRA | 模式未知(7)"
                                 << "#f57c00";
        QTest::newRow("no mode") << QByteArray("INTEGRA\r") << QByteArray() << "已连接 | INTEGRA | 模式未知()"
                                 << "#f57c00";
        // Only the first 30 of the 40 characters are shown, so the text ends with the dash after
        // the letter J.
        QTest::newRow("forty characters") << forty + "\r" << QByteArray("0\r")
                                          << "已连接 | " + QString::fromLatin1(forty.left(30)) + " | POWER 模式"
                                          << "#2e7d32";
        QTest::newRow("markup") << QByteArray("<b>INTEGRA</b>\r") << QByteArray("0\r")
                                << "已连接 | <b>INTEGRA</b> | POWER 模式" << "#2e7d32";
    }
    void modeAndIdentity()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, mode);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        MeterRig m;
        m.meter.setReply("*VER", version);
        m.meter.setReply("*GMD", mode);
        m.connectButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m.status(), status, 10000);
        QVERIFY(m.rig->style("powerMeterStatusLabel").contains(colour));
        // Plain text format keeps a reply such as <b>INTEGRA</b> literal; a label left to detect
        // the format could render it as bold text.
        QVERIFY(m.rig->part<QLabel>("powerMeterStatusLabel")->textFormat() == Qt::PlainText);
        // Readings arrive whatever the mode, even an unknown one.
        QTRY_COMPARE(m.value(), QStringLiteral("1.250"));
    }

    // Silence on *VER ends the attempt, unlike silence on *GMD. The port is closed, the advice is
    // shown once, and neither a mode query nor a sign-off has reached the meter.
    void noVersionAnswerClosesThePort()
    {
        MeterRig m;
        m.meter.setReply("*VER", QByteArray());
        m.connectButton()->click();
        const QString refused = QStringLiteral("message%1|验证失败|未收到 INTEGRA 回复。\n\n排查建议：\n1. USB 模式：检查 COM "
                                               "口选择是否正确；\n2. RS-232 模式：尝试其它波特率（9600/19200/38400/"
                                               "57600/115200）；\n3. 确认没有其它程序占用该串口。")
                                    .arg(int(QMessageBox::Warning));
        QTRY_COMPARE_WITH_TIMEOUT(m.rig->prompts.calls, QStringList{refused}, 10000);
        QVERIFY(!m.port()->isOpen());
        QCOMPARE(m.status(), QStringLiteral("未连接"));
        QVERIFY(!m.connected());
        QCOMPARE(m.meter.received(), QByteArrayList{"*VER"});
    }

    // Nine failures are one short of the limit: the value turns to an amber error text but the
    // link stays up, and the good reading that follows restores the blue.
    void failuresCountTogether()
    {
        MeterRig m;
        QByteArrayList unreadable;
        for (int i = 0; i < 9; ++i)
            unreadable << "bad\r";
        m.meter.queueReplies("*CVU", unreadable + QByteArrayList{"2.5\r"});
        m.connectButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m.value(), QStringLiteral("异常"), 10000);
        QVERIFY(m.rig->style("powerValueLabel").contains("#f57c00"));
        QTRY_COMPARE_WITH_TIMEOUT(m.value(), QStringLiteral("2.500"), 15000);
        QVERIFY(m.connected());
        QVERIFY(m.rig->style("powerValueLabel").contains("#1976d2"));

        // Ten in a row, of two kinds (no answer, an unreadable one), disconnect.
        const int before = m.meter.count("*CVU");
        // The good reading must have reset the count. Had the nine earlier failures been carried
        // over, the first of these would disconnect and the difference below would be 1 instead of
        // 10.
        m.meter.queueReplies("*CVU", {"", "x\r", "", "", "1.2.3\r", "", "nan?\r", "", "", "--\r"});
        QTRY_COMPARE_WITH_TIMEOUT(m.status(), QStringLiteral("未连接"), 20000);
        QVERIFY(!m.connected());
        QCOMPARE(m.meter.count("*CVU") - before, 10);
        QCOMPARE(m.value(), QStringLiteral("--"));
        // Disconnecting resets the text to "--" but leaves the amber of the last failure.
        QVERIFY(m.rig->style("powerValueLabel").contains("#f57c00"));
        QTRY_COMPARE(m.meter.received().last(), QByteArray("*CSU"));
        QVERIFY(!m.port()->isOpen());
    }

    void garbledNumbersAreFailures()
    {
        MeterRig m;
        m.meter.setGarble(true);
        m.meter.setReply("*VER", "INTEGRA\r");
        m.connectButton()->click();
        // INTEGRA comes through the garbling unchanged, while the mode digit arrives as "#" and is
        // shown as an unknown mode. The connection is still made, so garbled readings can follow.
        QTRY_COMPARE_WITH_TIMEOUT(m.status(), QStringLiteral("已连接 | INTEGRA | 模式未知(#)"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m.value(), QStringLiteral("异常"), 10000);
        m.meter.setGarble(false);
        // Readings recover without a new connect, as long as the run of failures stays below ten.
        QTRY_COMPARE_WITH_TIMEOUT(m.value(), QStringLiteral("1.250"), 10000);
        QVERIFY(m.connected());
    }

    void closingTheDialogSignsOff()
    {
        MeterRig m;
        m.connectButton()->click();
        QTRY_COMPARE(m.value(), QStringLiteral("1.250"));
        // Destroys the dialog while polling runs. From here on only the peer may be used, since
        // the rig's helpers go through the dialog.
        m.rig->dialog.reset();
        QTRY_COMPARE(m.meter.count("*CSU"), 1);
        QCOMPARE(m.meter.received().last(), QByteArray("*CSU"));
    }

    void silentMeterLeavesTheLaserLinkAlone()
    {
        MeterRig m;
        m.meter.setReply("*CVU", QByteArray());
        QVERIFY(m.rig->connectLaser());
        // Created after the laser link is up, so only health changes from here on are counted.
        QSignalSpy health(m.rig->monitor(), &NuvLaserMonitor::linkHealthChanged);
        m.connectButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m.connected(), 10000);
        // Silent readings while the laser link is polled beside them.
        QTRY_VERIFY_WITH_TIMEOUT(m.meter.count("*CVU") >= 5, 15000);
        // Five or so silent readings stay below the ten that disconnect the meter. Fresh laser
        // statuses must still arrive meanwhile, which shows that waiting for the meter does not
        // block the laser's polling.
        QVERIFY(m.rig->waitStatuses(1));
        QCOMPARE(m.rig->text("linkStateLabel"), QStringLiteral("● 已连接"));
        QVERIFY(health.isEmpty());
        QCOMPARE(m.rig->text("moduleTempLabel"), QStringLiteral("25.5"));
    }

    void meterLinkIsIndependentOfTheLaser()
    {
        MeterRig m;
        QVERIFY(m.rig->connectLaser());
        m.connectButton()->click();
        QTRY_COMPARE(m.value(), QStringLiteral("1.250"));
        m.rig->button("connectButton")->click(); // laser off
        QVERIFY(m.connected());
        // The count is taken after the laser is off, so a higher one proves that polling goes on
        // without it.
        const int readings = m.meter.count("*CVU");
        QTRY_VERIFY_WITH_TIMEOUT(m.meter.count("*CVU") > readings, 10000);
    }
};

QTEST_MAIN(TestPowerMeterPanel)
#include "tst_powermeterpanel.moc"
