/*
 * Drives the monitor dialog through its real widgets while a simulated laser source answers on the
 * other end of a serial port. Tests script the source's replies as "$n" query and "n;value"
 * answer, connect, wait for status rounds, click or type, then compare label texts, styles, the
 * recorded prompts and the commands that reached the source. Prompts and widget changes made by a
 * click are compared at once, while whatever must travel over the port is awaited with a time
 * limit. Replies that differ from the standard table are mostly set before connecting, so that the
 * first rounds already carry them.
 */
#include "monitordialogrig.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSerialPort>

#include <algorithm>

namespace {

const QString kLinked = QStringLiteral("● 已连接");

// Object names of the controls that are enabled exactly while the port is open. The pulse width
// combo is left out because it is enabled without a link too, and the guide and emission toggles
// because they also depend on what the source reports.
QStringList linkControls()
{
    return {"setPulseWidthButton", "powerEdit", "setPowerButton", "prrEdit", "setPrrButton",
            "prepumpEdit", "setPrepumpButton", "resetAlarmsButton", "saveParamsButton", "refreshInfoButton"};
}

// Builds the entry the recorder is expected to hold for a warning box. Warning has the value 2, so
// title "A" and text "B" give "message2|A|B". Title and text go into one arg call, so a percent
// sign and digit inside the title is not taken for a place marker.
QString warning(const QString& title, const QString& text)
{
    return QStringLiteral("message%1|%2|%3").arg(int(QMessageBox::Warning)).arg(title, text);
}

bool sentWithPrefix(const QByteArrayList& commands, const QByteArray& prefix)
{
    for (const QByteArray& c : commands) {
        if (c.startsWith(prefix))
            return true;
    }
    return false;
}

// Simulates an unplugged adapter by calling the transaction's error slot with the error
// QSerialPort reports when a device vanishes. The slot is found by name at run time, so renaming
// it or changing its int parameter still compiles and fails here. A failed QVERIFY returns from
// this helper only; the calling test runs on.
void loseLaserPort(MonitorDialogRig& rig)
{
    QVERIFY(QMetaObject::invokeMethod(rig.transaction(), "onErrorOccurred",
                                      Q_ARG(int, int(QSerialPort::ResourceError))));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. There is no init or cleanup slot, so each test builds its own peer or rig
// and releases it by scope.
class TestNuvMonitorDialog : public QObject
{
    Q_OBJECT

private slots:
    // While a dialog is alive, further calls return that same dialog whatever owner is passed.
    // Once it is closed and deleted, the next call has to build a fresh one that shows none of the
    // old readings.
    void oneWindowThroughShowNonModal()
    {
        RecordingPrompts prompts;
        FakePorts ports({});
        LaserSourcePeer peer;
        peer.loadStandardTable();
        configureLaserPort(peer.slaveName());
        QWidget owner;
        // QPointer becomes null when the dialog is deleted, which is how the test sees that
        // closing destroys the window and does not merely hide it.
        QPointer<NuvMonitorDialog> first = NuvMonitorDialog::showNonModal(&owner);
        QVERIFY(first);
        QCOMPARE(NuvMonitorDialog::showNonModal(&owner), first.data());
        QCOMPARE(NuvMonitorDialog::showNonModal(nullptr), first.data());
        // Equal pointers alone would not reveal an extra dialog that was created and left behind,
        // so the top-level windows are counted as well.
        const QWidgetList windows = qApp->topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget* w) { return qobject_cast<NuvMonitorDialog*>(w) != nullptr; }),
                 1);
        // The dialog has no QObject parent even though an owner was passed. Its removal together
        // with the owner, tested in closesWithItsParentAndAtQuit, therefore cannot rely on Qt's
        // parent-child deletion.
        QVERIFY(!first->parent());
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("NUV_MOPA 激光器监控助手"));
        QCOMPARE(first->size(), QSize(780, 720));

        // Asking for the dialog again must also bring it back from the minimized state, not just
        // return the pointer.
        first->setWindowState(first->windowState() | Qt::WindowMinimized);
        QVERIFY(first->isMinimized());
        QCOMPARE(NuvMonitorDialog::showNonModal(&owner), first.data());
        QVERIFY(!first->isMinimized());

        // Fills the first window with real readings, so that the defaults checked in the second
        // window prove that nothing was carried over.
        first->findChild<QPushButton*>("connectButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(first->findChild<QLabel*>("moduleTempLabel")->text(), QStringLiteral("25.5"), 15000);
        QCOMPARE(first->findChild<QLabel*>("idLabel")->text(), QStringLiteral("NUV-20"));
        first->close();
        QTRY_VERIFY(first.isNull());
        // The port setting outlives the window. It is emptied here so that the second dialog has
        // to show the unconfigured text.
        configureLaserPort(QString());
        QPointer<NuvMonitorDialog> second = NuvMonitorDialog::showNonModal(nullptr);
        QVERIFY(second);
        QCOMPARE(second->findChild<QLabel*>("idLabel")->text(), QStringLiteral("--"));
        QCOMPARE(second->findChild<QLabel*>("moduleTempLabel")->text(), QStringLiteral("0.0"));
        QCOMPARE(second->findChild<QLabel*>("linkStateLabel")->text(), QStringLiteral("● 未连接"));
        QCOMPARE(second->findChild<QLabel*>("laserPortLabel")->text(), QStringLiteral("激光器: (未配置)"));
        QVERIFY(!second->findChild<QPushButton*>("guideTestButton")->isChecked());
        second->close();
        QTRY_VERIFY(second.isNull());
    }

    void closesWithItsParentAndAtQuit()
    {
        RecordingPrompts prompts;
        FakePorts ports({});
        // Held by unique_ptr so that the owner can be destroyed in the middle of the test while
        // the QPointer keeps watching the dialog.
        auto owner = std::make_unique<QWidget>();
        QPointer<NuvMonitorDialog> dialog = NuvMonitorDialog::showNonModal(owner.get());
        owner.reset();
        QTRY_VERIFY(dialog.isNull());

        dialog = NuvMonitorDialog::showNonModal(nullptr);
        QVERIFY(dialog);
        // Emits only the signal, by name. The dialog's reaction to quitting is tested while the
        // application keeps running for the remaining tests.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
        QTRY_VERIFY(dialog.isNull());
    }

    // Covers two ways for connecting to fail before any traffic: no port configured gives a
    // warning, and a port that cannot be opened gives a critical box with the reason. In both
    // cases the dialog stays in its disconnected state.
    void connectRefusals()
    {
        MonitorDialogRig rig;
        configureLaserPort(QString());
        rig.button("connectButton")->click();
        QCOMPARE(rig.prompts.calls,
                 QStringList{warning("提示", "尚未配置激光器监控串口，请先在系统设置中配置。")});
        QCOMPARE(rig.text("linkStateLabel"), QStringLiteral("● 未连接"));

        const QString gone = QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath("no-such-tty");
        configureLaserPort(gone);
        QString expected;
        // Opens the same missing path directly to learn the error text, which can differ between
        // systems. The dialog must show exactly this text, so the expectation is taken from the
        // port layer instead of being written out.
        SerialPortTransaction probe;
        QVERIFY(!probe.open(gone, 115200, 8, 0, 1, 0, &expected));
        QVERIFY(!expected.isEmpty());
        rig.prompts.calls.clear();
        rig.button("connectButton")->click();
        QCOMPARE(rig.prompts.calls,
                 QStringList{QStringLiteral("message%1|连接失败|%2").arg(int(QMessageBox::Critical)).arg(expected)});
        QCOMPARE(rig.button("connectButton")->text(), QStringLiteral("连接串口"));
        QVERIFY(!rig.part("powerEdit")->isEnabled());
    }

    void connectEnablesTheControls()
    {
        MonitorDialogRig rig;
        for (const QString& name : linkControls())
            QVERIFY2(!rig.part(qPrintable(name))->isEnabled(), qPrintable(name));
        // A width may be chosen or typed without a link; only the button that sends it waits for
        // the connection.
        QVERIFY(rig.part("pulseWidthCombo")->isEnabled());
        QVERIFY(rig.connectLaser());
        QCOMPARE(rig.button("connectButton")->text(), QStringLiteral("断开串口"));
        QVERIFY(rig.style("linkStateLabel").contains("#2e7d32"));
        for (const QString& name : linkControls())
            QVERIFY2(rig.part(qPrintable(name))->isEnabled(), qPrintable(name));
        QVERIFY(rig.part("pulseWidthCombo")->isEnabled());
        // An open port is not enough for the toggles. Until a status has arrived the state of the
        // source is unknown, so both stay disabled.
        QVERIFY(!rig.button("guideTestButton")->isEnabled());
        QVERIFY(!rig.button("emissionTestButton")->isEnabled());
        QCOMPARE(rig.text("laserPortLabel"), QStringLiteral("激光器: %1").arg(rig.peer.slaveName()));
        QCOMPARE(rig.part("laserPortLabel")->toolTip(),
                 QStringLiteral("串口: %1\n波特率: 115200\n数据位: 8\n校验: 0\n停止位: 1").arg(rig.peer.slaveName()));

        // The standard source reports the guide laser on.
        QVERIFY(rig.waitStatuses(2));
        QVERIFY(rig.button("guideTestButton")->isEnabled());
        // The toggles exclude each other: while the source reports the guide laser on, the
        // emission toggle stays disabled.
        QVERIFY(!rig.button("emissionTestButton")->isEnabled());
        QVERIFY(rig.button("guideTestButton")->isChecked());
        QCOMPARE(rig.button("guideTestButton")->text(), QStringLiteral("红光: ON"));
        QCOMPARE(rig.text("idLabel"), QStringLiteral("NUV-20"));
        QCOMPARE(rig.text("moduleTempLabel"), QStringLiteral("25.5"));
        QVERIFY(rig.prompts.calls.isEmpty());
    }

    // Feeds unusual replies, set before connecting, and checks how each one is shown: lamps,
    // ranges, an empty identity and an untidy pulse width list.
    void statusDisplay()
    {
        MonitorDialogRig rig;
        // 65 is 64 + 1. In emissionTest 64 alone makes the source ready, so here the ready lamp
        // turns green while the added 1 turns one alarm lamp red and leaves the other alarms
        // green.
        rig.peer.setReply("$4", "4;65\r");
        rig.peer.setReply("$11", "11;0\r");
        // The list holds an empty entry and 20 twice, to exercise the clean-up done for the combo.
        rig.peer.setReply("$51", "51;10;20;;20;30\r");
        // An identity reply with nothing after the semicolon must show as "--", not as a blank
        // label.
        rig.peer.setReply("$1", "1;\r");
        rig.peer.setReply("$23", "23;0\r");
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));

        QVERIFY(rig.style("ledBrAlarm").contains("background-color: #d32f2f"));
        QVERIFY(rig.style("ledReady").contains("background:#4caf50"));
        for (const char* lamp : {"ledModuleTempAlarm", "ledSysAlarm", "ledPowerAlarm"})
            QVERIFY2(rig.style(lamp).contains("background-color: #4caf50"), lamp);
        // With a state word of 0 the resting colours differ: this lamp is green, while the
        // emission and guide lamps are grey.
        QCOMPARE(rig.style("ledEStop"), QStringLiteral("background:#4caf50;border-radius:7px;"));
        QCOMPARE(rig.style("ledEmission"), QStringLiteral("background:#9e9e9e;border-radius:7px;"));
        QCOMPARE(rig.style("ledGuide"), QStringLiteral("background:#9e9e9e;border-radius:7px;"));

        QCOMPARE(rig.text("prrRangeLabel"), QStringLiteral("20.0 - 80.0"));
        QCOMPARE(rig.part("prrEdit")->toolTip(), QStringLiteral("运行脉冲重复频率，允许范围 20.0 ~ 80.0 kHz"));
        QCOMPARE(rig.part("prepumpEdit")->toolTip(), QStringLiteral("Prepump 预泵值，允许范围 0 ~ 4095"));
        QCOMPARE(rig.text("maxPrepumpLabel"), QStringLiteral("4095"));
        QCOMPARE(rig.text("idLabel"), QStringLiteral("--"));
        QCOMPARE(rig.text("snLabel"), QStringLiteral("SN123456"));
        QCOMPARE(rig.text("modeLabel"), QStringLiteral("--"));
        QCOMPARE(rig.text("optionsLabel"), QStringLiteral("RS232 Guide"));
        QCOMPARE(rig.text("pulseListLabel"), QStringLiteral("10;20;;20;30"));

        // The label keeps the list as received, but the combo takes usable entries once each:
        // "10;20;;20;30" loses the empty entry and the second 20, leaving 10, 20 and 30.
        auto* combo = rig.part<QComboBox>("pulseWidthCombo");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(QStringList({combo->itemText(0), combo->itemText(1), combo->itemText(2)}),
                 QStringList({"10", "20", "30"}));
        // The same list again leaves the combo and the text being typed alone.
        combo->setEditText("77");
        // Created after the edit above so that this edit is not counted. It would also catch a
        // clear and refill that ended with the same text, which the currentText comparison cannot
        // see.
        QSignalSpy edited(combo, &QComboBox::editTextChanged);
        QVERIFY(rig.waitStatuses(2));
        QCOMPARE(combo->currentText(), QStringLiteral("77"));
        QCOMPARE(combo->count(), 3);
        QVERIFY(edited.isEmpty());
    }

    // Status rounds rewrite the setting fields with the source's values, except the one the user
    // is typing in. Two fields are edited and only one has the focus, so both sides of the rule
    // show in the same round.
    void focusedEditorIsLeftAlone()
    {
        MonitorDialogRig rig;
        rig.dialog->show();
        // A widget gets keyboard focus only in an active window, so the dialog is shown and
        // activated before setFocus can take effect.
        rig.dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.dialog.get()));
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        auto* power = rig.part<QLineEdit>("powerEdit");
        auto* prr = rig.part<QLineEdit>("prrEdit");
        QCOMPARE(power->text(), QStringLiteral("50.0"));
        QCOMPARE(prr->text(), QStringLiteral("30.0"));
        power->setFocus();
        QTRY_VERIFY(power->hasFocus());
        power->setText("12.5");
        prr->setText("99.0");
        // The new maximum serves as a marker. Once the tooltip shows 777, a refresh requested
        // after both edits has reached the dialog, and one more status then gives it the chance to
        // rewrite the fields.
        rig.peer.setReply("$63", "63;777\r");
        rig.button("refreshInfoButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.part("prepumpEdit")->toolTip(), QStringLiteral("Prepump 预泵值，允许范围 0 ~ 777"),
                                  15000);
        QVERIFY(rig.waitStatuses(1));
        QCOMPARE(power->text(), QStringLiteral("12.5"));
        QCOMPARE(prr->text(), QStringLiteral("30.0"));
    }

    // The identity labels are filled once per connection and again when the refresh button asks
    // for it. A device round started elsewhere must leave them alone, even if the source now
    // answers differently.
    void identityOncePerConnection()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(1));
        QCOMPARE(rig.text("idLabel"), QStringLiteral("NUV-20"));
        QCOMPARE(rig.text("fwLabel"), QStringLiteral("V2.1"));
        QCOMPARE(rig.text("vendorLabel"), QStringLiteral("ACME"));
        rig.peer.setReply("$1", "1;NUV-30\r");
        rig.monitor()->refreshDeviceInfo(); // a device round the dialog did not ask for
        // The first "$1" came with the connection and the second comes from the call above. Whole
        // entries are compared, so "$11" does not count as "$1".
        QTRY_VERIFY_WITH_TIMEOUT(rig.peer.received().count("$1") == 2, 15000);
        // An unchanged label cannot be waited for, so two more rounds pass to let the new answer
        // arrive before the old text is checked.
        QVERIFY(rig.waitStatuses(2));
        QCOMPARE(rig.text("idLabel"), QStringLiteral("NUV-20"));
        rig.button("refreshInfoButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("idLabel"), QStringLiteral("NUV-30"), 15000);

        // A disconnect through the button refills on the next connection.
        rig.button("connectButton")->click();
        rig.peer.setReply("$1", "1;NUV-40\r");
        QVERIFY(rig.connectLaser());
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("idLabel"), QStringLiteral("NUV-40"), 15000);
    }

    // Texts from the device must appear literally. A QLabel left at its default format guesses
    // from the content and would render tags such as these as markup.
    void deviceTextsArePlain()
    {
        MonitorDialogRig rig;
        rig.peer.setReply("$1", "1;<b>NUV</b>\r");
        rig.peer.setReply("$99", "99;<img src=x>\r");
        rig.peer.setReply("$51", "51;<i>2</i>;4\r");
        QVERIFY(rig.connectLaser());
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("idLabel"), QStringLiteral("<b>NUV</b>"), 15000);
        QCOMPARE(rig.text("vendorLabel"), QStringLiteral("<img src=x>"));
        QCOMPARE(rig.text("pulseListLabel"), QStringLiteral("<i>2</i>;4"));
        // text() returns the raw string in either format, so the comparisons above do not show how
        // it is drawn. Only the format check does, which is why each label that shows device text
        // belongs in this list.
        for (const char* name : {"idLabel", "snLabel", "fwLabel", "vendorLabel", "modeLabel", "optionsLabel",
                                 "pulseListLabel", "powerMeterStatusLabel"})
            QVERIFY2(rig.part<QLabel>(name)->textFormat() == Qt::PlainText, name);
    }

    void togglesFollowTheSource()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        auto* guide = rig.button("guideTestButton");
        auto* emission = rig.button("emissionTestButton");
        QVERIFY(guide->isChecked() && guide->isEnabled());
        QVERIFY(!emission->isChecked() && !emission->isEnabled());
        QCOMPARE(rig.style("ledGuide"), QStringLiteral("background:#d32f2f;border-radius:7px;"));

        // The reply replaces the whole state word. 256 reports emission on and the guide laser
        // off, so one status round has to flip both toggles and swap which of them is enabled.
        rig.peer.setReply("$11", "11;256\r");
        QTRY_VERIFY_WITH_TIMEOUT(emission->isChecked(), 15000);
        QCOMPARE(emission->text(), QStringLiteral("出光: ON"));
        QVERIFY(emission->isEnabled());
        QVERIFY(!guide->isChecked() && !guide->isEnabled());
        QCOMPARE(guide->text(), QStringLiteral("红光: OFF"));
        QCOMPARE(rig.style("ledEmission"), QStringLiteral("background:#1976d2;border-radius:7px;"));
        // Following the source never runs the test slots.
        QCOMPARE(rig.commands(), QByteArrayList());
        QVERIFY(rig.prompts.calls.isEmpty());
    }

    // An empty "sent" marks a row that must be refused with a prompt. 3000000000 is a proper
    // number but exceeds the largest 32-bit int, 2147483647, so it is refused like letters.
    void pulseWidthInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("letters") << "abc" << QByteArray();
        QTest::newRow("zero") << "0" << QByteArray();
        QTest::newRow("beyond int") << "3000000000" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        // Surrounding spaces are dropped from the command, and a width missing from the offered
        // list is still sent; accepting it or not is left to the source.
        QTest::newRow("not offered") << " 250 " << QByteArray("$49;250");
    }
    void pulseWidthInput()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        rig.part<QComboBox>("pulseWidthCombo")->setEditText(typed);
        rig.button("setPulseWidthButton")->click();
        if (sent.isEmpty()) {
            QCOMPARE(rig.prompts.calls, QStringList{warning("提示", "请输入有效的脉宽值（正整数，单位 ns）。")});
            // received() also holds the polling queries, whereas commands() holds only settings.
            // Waiting for some traffic first gives a wrongly sent command time to arrive before
            // the list is checked for being empty.
            QTRY_VERIFY_WITH_TIMEOUT(rig.peer.received().size() >= 3, 10000);
            QVERIFY(rig.commands().isEmpty());
        } else {
            QVERIFY(rig.prompts.calls.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QByteArrayList{sent}, 10000);
        }
        // The typed text stays untouched in both cases, including the spaces around " 250 ".
        QCOMPARE(rig.part<QComboBox>("pulseWidthCombo")->currentText(), typed);
    }

    // Power and frequency treat values beyond their limits differently: too much power is lowered
    // to 100.0 and sent without a prompt, while a frequency outside the reported range is refused
    // and nothing is sent.
    void powerAndFrequency()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        auto* power = rig.part<QLineEdit>("powerEdit");
        auto* prr = rig.part<QLineEdit>("prrEdit");
        // Before any status the frequency goes as typed.
        prr->setText("150");
        rig.button("setPrrButton")->click();
        power->setText("150");
        rig.button("setPowerButton")->click();
        power->setText("");
        rig.button("setPowerButton")->click();
        prr->setText("0");
        rig.button("setPrrButton")->click();
        // Four clicks give two prompts: only the empty power and the zero frequency are refused.
        // The two values of 150 pass, the frequency because no range is known yet and the power as
        // "$32;100.0".
        QCOMPARE(rig.prompts.calls, QStringList({warning("提示", "请输入有效的功率百分比（0.0 ~ 100.0）。"),
                                                 warning("提示", "请输入有效的频率值（正数，单位 kHz）。")}));
        QCOMPARE(prr->text(), QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QByteArrayList({"$28;150.0", "$32;100.0"}), 10000);

        QVERIFY(rig.waitStatuses(2)); // the standard range is 20 to 80 kHz
        rig.prompts.calls.clear();
        // The same 150 that was sent earlier is refused now that a range of 20 to 80 has been
        // reported. The text stays in the field for correction.
        prr->setText("150");
        rig.button("setPrrButton")->click();
        QCOMPARE(rig.prompts.calls,
                 QStringList{warning("超出范围", "频率 150.0 kHz 不在允许范围 20.0 ~ 80.0 kHz 内。")});
        QCOMPARE(prr->text(), QStringLiteral("150"));
        prr->setText("25.5");
        rig.button("setPrrButton")->click();
        // The command list grows over the whole test, so the two earlier commands appear again,
        // and the refused 150 must not stand between them and 25.5.
        QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QByteArrayList({"$28;150.0", "$32;100.0", "$28;25.5"}), 10000);
    }

    // The source takes each setting and reports it from then on: the field,
    // which follows the source, shows the new value after the next rounds,
    // and no command waits out its time limit.
    void settingsReachTheSource_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The typed 55 has to come back as "55.0". Typed and shown text differ here and in the
        // frequency row, so these rows pass only after the field was rewritten from the source's
        // report.
        QTest::newRow("power") << "powerEdit" << "setPowerButton" << "55" << "55.0";
        QTest::newRow("frequency") << "prrEdit" << "setPrrButton" << "40" << "40.0";
        QTest::newRow("prepump") << "prepumpEdit" << "setPrepumpButton" << "7" << "7";
    }
    void settingsReachTheSource()
    {
        QFETCH(QString, edit);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        // Attached after the first rounds, so it counts only the errors raised from the setting
        // onwards.
        QSignalSpy errors(rig.monitor(), &NuvLaserMonitor::errorOccurred);
        auto* field = rig.part<QLineEdit>(qPrintable(edit));
        // Makes sure the field does not already show the target value; otherwise the final
        // comparison would prove nothing.
        QVERIFY(field->text() != shown);
        field->setText(typed);
        rig.button(qPrintable(button))->click();
        // A round already under way at the click can still carry the old value, so several are
        // awaited.
        QVERIFY(rig.waitStatuses(3));
        QCOMPARE(field->text(), shown);
        QCOMPARE(errors.count(), 0);
        QVERIFY(rig.prompts.calls.isEmpty());
    }

    void pulseWidthAndSwitchesReachTheSource()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        QSignalSpy errors(rig.monitor(), &NuvLaserMonitor::errorOccurred);
        // Reads the status carried by the newest recorded signal. last() needs a non-empty list,
        // so call this only after waitStatuses has succeeded.
        auto latest = [&rig] { return rig.statuses->last().at(0).value<NuvLaserStatus>(); };
        QCOMPARE(latest().pulseWidthNs, quint16(200));

        // An offered width is taken (and re-reads the nominal values); one
        // the source does not offer leaves the width as it was.
        auto* combo = rig.part<QComboBox>("pulseWidthCombo");
        combo->setEditText(QStringLiteral("8"));
        rig.button("setPulseWidthButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(latest().pulseWidthNs, quint16(8), 15000);
        combo->setEditText(QStringLiteral("9"));
        rig.button("setPulseWidthButton")->click();
        // A width that should stay at 8 offers no change to wait for, so a few full rounds pass
        // before it is read again.
        QVERIFY(rig.waitStatuses(3));
        QCOMPARE(latest().pulseWidthNs, quint16(8));

        // The guide laser goes off and on through the source's own state word.
        auto* guide = rig.button("guideTestButton");
        QVERIFY(guide->isChecked());
        guide->click();
        QTRY_VERIFY_WITH_TIMEOUT(!latest().guideOn, 15000);
        // The click already unchecked the button by itself. Further rounds show that the source's
        // own reports agree and do not check it again.
        QVERIFY(rig.waitStatuses(2));
        QVERIFY(!guide->isChecked());
        guide->click();
        QTRY_VERIFY_WITH_TIMEOUT(latest().guideOn, 15000);

        // Neither button changes a value compared here; the test only requires that the source
        // answers both without an error.
        rig.button("saveParamsButton")->click();
        rig.button("resetAlarmsButton")->click();
        QVERIFY(rig.waitStatuses(2));
        QCOMPARE(errors.count(), 0);
    }

    // A reported maximum of 0 is a real limit, not a sign that none is known, so 5 is refused.
    // Text that is no number gets a different prompt.
    void prepumpAgainstTheReportedMaximum()
    {
        MonitorDialogRig rig;
        rig.peer.setReply("$63", "63;0\r");
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(1));
        auto* prepump = rig.part<QLineEdit>("prepumpEdit");
        prepump->setText("5");
        rig.button("setPrepumpButton")->click();
        QCOMPARE(rig.prompts.calls, QStringList{warning("超出范围", "Prepump 值 5 超过最大值 0，请重新输入。")});
        prepump->setText("x");
        rig.button("setPrepumpButton")->click();
        QCOMPARE(rig.prompts.calls.last(), warning("提示", "请输入有效的 Prepump 整数值（0 或正整数）。"));
        // A negative number is raised to 0 and sent without a prompt. Together with the plain 0
        // below this gives "$64;0" twice, while the prompt count stays at 2.
        prepump->setText("-3");
        rig.button("setPrepumpButton")->click();
        prepump->setText("0");
        rig.button("setPrepumpButton")->click();
        QCOMPARE(rig.prompts.calls.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QByteArrayList({"$64;0", "$64;0"}), 10000);
    }

    // Walks through the conditions for switching emission on: the source is ready, the guide laser
    // is off and the user confirms. Switching off needs none of these.
    void emissionTest()
    {
        MonitorDialogRig rig;
        rig.peer.setReply("$4", "4;0\r"); // not ready
        rig.peer.setReply("$11", "11;0\r");
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        auto* guide = rig.button("guideTestButton");
        auto* emission = rig.button("emissionTestButton");
        QVERIFY(emission->isEnabled());
        emission->click();
        QCOMPARE(rig.prompts.calls,
                 QStringList{warning("未就绪", "激光器当前未就绪（Ready = false），不允许测试出光。\n"
                                               "请检查温度、电源、系统报警等状态。")});
        // A checkable button changes its state on the click itself, so a refusal has to set it
        // back. The same check follows each refused click below.
        QVERIFY(!emission->isChecked());

        rig.peer.setReply("$4", "4;64\r");
        // The ready lamp is the visible sign that the dialog has taken in the new state; clicking
        // earlier would meet the not-ready refusal again.
        QTRY_COMPARE_WITH_TIMEOUT(rig.style("ledReady"), QStringLiteral("background:#4caf50;border-radius:7px;"),
                                  15000);
        rig.prompts.calls.clear();
        // Each step below runs before a status can change the toggles.
        guide->click();
        emission->click();
        QCOMPARE(rig.prompts.calls, QStringList{warning("提示", "请先关闭红光，再启动激光出光。")});
        QVERIFY(!emission->isChecked());
        guide->click();

        const QString question = QStringLiteral("message%1|确认出光|确认要在激光器上测试出光吗？\n"
                                                "请确保光路安全、无人员处于光路中。")
                                     .arg(int(QMessageBox::Question));
        rig.prompts.calls.clear();
        // Sets the answer for the next question box: first No, which must leave the toggle off and
        // send nothing, then Yes.
        rig.prompts.buttons = {QMessageBox::No};
        emission->click();
        QCOMPARE(rig.prompts.calls, QStringList{question});
        QVERIFY(!emission->isChecked());

        rig.prompts.buttons = {QMessageBox::Yes};
        emission->click();
        QVERIFY(emission->isChecked());
        // While emission is checked the guide laser is refused.
        guide->click();
        QVERIFY(!guide->isChecked());
        emission->click(); // off never asks
        // The question appears twice, once for No and once for Yes, followed by the guide refusal.
        // Switching emission off adds no entry.
        QCOMPARE(rig.prompts.calls,
                 QStringList({question, question, warning("提示", "请先关闭激光出光，再打开红光。")}));
        // Guide on and off, then emission on and off. The clicks that were refused or answered
        // with No left no command between them.
        QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QByteArrayList({"$40", "$41", "$30", "$31"}), 10000);
    }

    // Neither button asks for confirmation, and the commands reach the source in the order of the
    // clicks.
    void resetAndSaveAtOnce()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        rig.button("resetAlarmsButton")->click();
        rig.button("saveParamsButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.commands(), QByteArrayList({"$50", "$54"}), 10000);
        QVERIFY(rig.prompts.calls.isEmpty());
    }

    // A source that stops answering is not a lost port. The port stays open, so the button still
    // offers to disconnect and the controls stay enabled, and the link state recovers by itself
    // once answers return.
    void silentSourceIsALinkFault()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(1));
        rig.peer.setSilent(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("linkStateLabel"), QStringLiteral("● 通讯异常"), 20000);
        QVERIFY(rig.style("linkStateLabel").contains("#f57c00"));
        QCOMPARE(rig.button("connectButton")->text(), QStringLiteral("断开串口"));
        QVERIFY(rig.part("powerEdit")->isEnabled());
        rig.peer.setSilent(false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("linkStateLabel"), kLinked, 20000);
    }

    // Compares the two ways a link ends. A lost port and a disconnect by button both keep the last
    // readings on screen and disable the toggles, but they show different link texts, and the
    // disconnect must also leave both toggles unchecked.
    void portLossAndDisconnect()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        loseLaserPort(rig);
        QCOMPARE(rig.text("linkStateLabel"), QStringLiteral("● 未连接 (已拔出)"));
        QVERIFY(rig.style("linkStateLabel").contains("#d32f2f"));
        QCOMPARE(rig.button("connectButton")->text(), QStringLiteral("连接串口"));
        for (const QString& name : linkControls())
            QVERIFY2(!rig.part(qPrintable(name))->isEnabled(), qPrintable(name));
        QVERIFY(!rig.button("guideTestButton")->isEnabled());
        QCOMPARE(rig.text("moduleTempLabel"), QStringLiteral("25.5"));
        QCOMPARE(rig.text("idLabel"), QStringLiteral("NUV-20"));

        // The loss must not leave the dialog stuck: the same window connects again and its guide
        // toggle follows the source as before.
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        QVERIFY(rig.button("guideTestButton")->isChecked());
        rig.button("connectButton")->click();
        QCOMPARE(rig.text("linkStateLabel"), QStringLiteral("● 未连接"));
        for (const char* name : {"guideTestButton", "emissionTestButton"}) {
            QVERIFY(!rig.button(name)->isChecked());
            QVERIFY(!rig.button(name)->isEnabled());
        }
        QCOMPARE(rig.button("guideTestButton")->text(), QStringLiteral("红光: OFF"));
        QCOMPARE(rig.button("emissionTestButton")->text(), QStringLiteral("出光: OFF"));
        QCOMPARE(rig.text("moduleTempLabel"), QStringLiteral("25.5"));
    }

    // After a loss the identity of the old source is still on screen, so the next connection has
    // to fetch it again and replace it. This covers the loss, as identityOncePerConnection does
    // for a disconnect by button.
    void reconnectAfterALossShowsTheNewSource()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("idLabel"), QStringLiteral("NUV-20"), 15000);
        loseLaserPort(rig);

        LaserSourcePeer other;
        other.loadStandardTable();
        other.setReply("$1", "1;NUV-50\r");
        other.setReply("$2", "2;SN999\r");
        // The port setting changes while the dialog is open. The next connection has to use the
        // new value, not the one from the first connect.
        configureLaserPort(other.slaveName());
        QVERIFY(rig.connectLaser());
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("idLabel"), QStringLiteral("NUV-50"), 15000);
        QCOMPARE(rig.text("snLabel"), QStringLiteral("SN999"));
    }

    void looksRightOffscreen()
    {
        MonitorDialogRig rig;
        QVERIFY(rig.connectLaser());
        QVERIFY(rig.waitStatuses(2));
        rig.dialog->show();
        // Nothing is squeezed below what its text needs.
        for (const char* name : {"idLabel", "snLabel", "fwLabel", "vendorLabel", "setPrrButton", "prepumpEdit"}) {
            QWidget* w = rig.part(name);
            // Retried because the layout may still be settling after show(). A width below the
            // minimum size hint would cut off the text.
            QTRY_VERIFY2(w->width() >= w->minimumSizeHint().width(), name);
        }
        const QString shot = QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath("nuvmonitordialog.png");
        // The test checks only that the picture can be saved; judging its look is left to a
        // person.
        QVERIFY(rig.dialog->grab().save(shot));
        // The whole content, unscrolled.
        QWidget* content = rig.dialog->findChild<QScrollArea*>()->widget();
        QVERIFY(content->grab().save(QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath("nuvmonitorcontent.png")));
    }
};

// Supplies main() with the QApplication that widgets need. The class with Q_OBJECT is defined in
// this source file, so its moc output has to be included below or linking fails.
QTEST_MAIN(TestNuvMonitorDialog)
#include "tst_nuvmonitordialog.moc"
