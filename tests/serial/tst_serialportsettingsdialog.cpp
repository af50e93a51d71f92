/*
 * Operates the serial port settings dialog through its widgets, with a scripted port list in place
 * of the machine's own. partsOf() finds the widgets, the tests change or click them, and the
 * outcome is read from the label texts, their colours, the dialog result and config(). Port list,
 * configured port and refresh act together: a configured port that is not listed stays selectable
 * and is marked as unavailable. One test opens a pseudo terminal held by the laser peer, so the
 * connection check can really succeed.
 */
#include "serial/serialportsettingsdialog.h"

#include "fakeports.h"
#include "lasersourcepeer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// The remaining members keep their defaults, 8N1 without flow control, on which the expected
// character times rely.
SerialPortConfig configFor(const QString& port, int baud = 9600)
{
    SerialPortConfig cfg;
    cfg.portName = port;
    cfg.baudRate = baud;
    return cfg;
}

// Borrowed pointers to children of the dialog, valid only as long as it lives.
struct Parts
{
    QComboBox* port;
    QComboBox* baud;
    QComboBox* parity;
    QLabel* description;
    QLabel* charTime;
    QLabel* status;
    QPushButton* test;
    QPushButton* ok;
    QToolButton* refresh;
};

// Finds the widgets by position, style or Chinese caption, so reordering the combo boxes or
// rewording a caption in the dialog breaks the lookup. Parts found by style or caption stay null
// when nothing matches.
Parts partsOf(SerialPortSettingsDialog& dlg)
{
    const auto combos = dlg.findChildren<QComboBox*>();
    Parts p{};
    p.port = combos.at(0);
    p.baud = combos.at(1);
    p.parity = combos.at(3);
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        // The style is tested first: only a label without the Consolas font can be taken for the
        // status, and then only if it wraps its text.
        if (label->styleSheet().contains("Consolas"))
            p.charTime = label;
        else if (label->wordWrap())
            p.status = label;
    }
    // The first detail label follows "描述:".
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        // The description label is reached as the buddy of its caption, so the dialog must keep
        // that pairing.
        if (label->text() == QStringLiteral("描述:"))
            p.description = qobject_cast<QLabel*>(label->buddy());
    }
    for (QPushButton* button : dlg.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("测试连接"))
            p.test = button;
    }
    p.ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    p.refresh = dlg.findChild<QToolButton*>();
    return p;
}

} // namespace

class TestSerialPortSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void noPortsNoneConfigured()
    {
        FakePorts ports({});
        SerialPortSettingsDialog dlg(SerialPortConfig{});
        const Parts p = partsOf(dlg);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("串口设置"));
        QCOMPARE(p.port->count(), 1);
        QCOMPARE(p.port->itemText(0), QStringLiteral("（无可用串口）"));
        QVERIFY(!p.port->isEnabled());
        QVERIFY(!p.test->isEnabled());
        QCOMPARE(p.status->text(), QStringLiteral("配置已就绪（点击\"测试连接\"验证）"));
        p.ok->click();
        // Rejected is also the result a new dialog starts with. This line shows that OK did not
        // accept, and the status text below that the click was answered.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(p.status->text(), QStringLiteral("⚠ 配置不完整或无效，请检查后重试"));
        QVERIFY(p.status->styleSheet().contains("#c82020"));
    }

    void absentConfiguredPortIsKept()
    {
        FakePorts ports({{"ttyS0", "Serial", "ACME", "/dev/ttyS0"}});
        SerialPortSettingsDialog dlg(configFor("ttyUSB7"));
        const Parts p = partsOf(dlg);
        QCOMPARE(p.port->count(), 2);
        // The absent port is put before the listed ones and stays selected, so opening the dialog
        // does not silently switch to ttyS0.
        QCOMPARE(p.port->itemText(0), QStringLiteral("ttyUSB7（当前不可用）"));
        QCOMPARE(p.port->itemText(1), QStringLiteral("ttyS0 (Serial)"));
        QCOMPARE(p.port->currentIndex(), 0);
        QCOMPARE(p.description->text(), QStringLiteral("⚠ 该串口当前不可用"));
        QVERIFY(p.description->styleSheet().contains("#c82020"));
        QVERIFY(p.status->text().startsWith(QStringLiteral("⚠ 原配置串口 ttyUSB7 当前不可用\n")));
        QVERIFY(p.status->styleSheet().contains("#c82020"));
        p.ok->click();
        // Being unavailable does not stop OK; only an incomplete or invalid configuration does.
        // config() returns the bare name, without the note shown in the list.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.config().portName, QStringLiteral("ttyUSB7"));
        QCOMPARE(dlg.config().baudRate, 9600);
    }

    void presentPortDetails()
    {
        FakePorts ports({{"ttyS0", "Serial", "", "/dev/ttyS0"}, {"ttyS1", "", "", ""}});
        SerialPortSettingsDialog dlg(configFor("ttyS1"));
        const Parts p = partsOf(dlg);
        QCOMPARE(p.port->currentText(), QStringLiteral("ttyS1"));
        // An empty description shows as "none" here, and the list entry is then the name without
        // brackets.
        QCOMPARE(p.description->text(), QStringLiteral("（无）"));
        QCOMPARE(p.status->text(), QStringLiteral("原配置串口 ttyS1 当前可用"));
        p.port->setCurrentIndex(0);
        QCOMPARE(p.description->text(), QStringLiteral("Serial"));
        QCOMPARE(dlg.config().portName, QStringLiteral("ttyS0"));
        // Refresh keeps the choice while the port exists, else lists it as gone.
        p.refresh->click();
        QCOMPARE(p.port->currentData().toString(), QStringLiteral("ttyS0"));
        // Removes ttyS0, the port now selected. Refresh must keep it as an unavailable entry
        // instead of moving on to ttyS1.
        ports.ports.removeFirst();
        p.refresh->click();
        QCOMPARE(p.port->itemText(0), QStringLiteral("ttyS0（当前不可用）"));
        QCOMPARE(p.port->currentIndex(), 0);
    }

    void baudBox()
    {
        FakePorts ports({{"ttyS0", {}, {}, {}}});
        SerialPortSettingsDialog dlg(configFor("ttyS0", 115200));
        const Parts p = partsOf(dlg);
        // Emptied first, or the typed digits would be added to 115200.
        p.baud->lineEdit()->clear();
        QTest::keyClicks(p.baud->lineEdit(), "250000");
        QCOMPARE(dlg.config().baudRate, 250000);
        p.baud->lineEdit()->clear();
        QCOMPARE(p.baud->currentText(), QString());
        // An empty box does not change the configuration. The last usable rate stays and is what
        // OK returns, although the box shows nothing.
        QCOMPARE(dlg.config().baudRate, 250000);
        p.ok->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.config().baudRate, 250000);
    }

    // 10 bits at 9600 baud take 1.0417 ms, and 3.5 times that is 3.646, shown as 3.65. At 19200
    // baud it is 0.521 ms and 1.82 ms; the character time is then below the 1 ms named in the
    // text, so the warning and the red appear.
    void charTimeLabel_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("9600") << 9600 << QStringLiteral("1.042 ms  (t3.5 = 3.65 ms)") << QStringLiteral("#0366d6");
        QTest::newRow("19200") << 19200
                               << QStringLiteral("0.521 ms  (t3.5 = 1.82 ms)  ⚠ 低于定时精度（±1ms），建议改用 exactBytes")
                               << QStringLiteral("#c82020");
    }
    void charTimeLabel()
    {
        QFETCH(int, baud);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        FakePorts ports({{"ttyS0", {}, {}, {}}});
        // Starts at 300 so that both rows really change the rate and make the label update.
        SerialPortSettingsDialog dlg(configFor("ttyS0", 300));
        const Parts p = partsOf(dlg);
        p.baud->setCurrentText(QString::number(baud));
        QCOMPARE(p.charTime->text(), text);
        QVERIFY(p.charTime->styleSheet().contains(colour));
        // Even parity adds one bit.
        p.parity->setCurrentIndex(1);
        // 11 bits give 1.146 ms at 9600 baud and 0.573 ms at 19200.
        QVERIFY(p.charTime->text().startsWith(QString::number(11 * 1000.0 / baud, 'f', 3)));
    }

    void testOpensThePty()
    {
        LaserSourcePeer peer;
        QVERIFY(peer.isOpen());
        // The pseudo terminal has to be in the list, because a port that is not listed is refused
        // before it is opened.
        FakePorts ports({{peer.slaveName(), "pty", {}, peer.slaveName()}});
        SerialPortSettingsDialog dlg(configFor(peer.slaveName()));
        const Parts p = partsOf(dlg);
        QVERIFY(p.test->isEnabled());
        // A change without a passed test leaves the status alone.
        const QString before = p.status->text();
        p.parity->setCurrentIndex(2);
        QCOMPARE(p.status->text(), before);
        p.test->click();
        QCOMPARE(p.status->text(), QStringLiteral("✅ 打开成功（已立即关闭），参数可用"));
        QVERIFY(p.status->styleSheet().contains("#28a745"));
        // After a passed test a changed parameter makes the result out of date, so the success
        // text must give way to a request to test again.
        p.parity->setCurrentIndex(0);
        QCOMPARE(p.status->text(), QStringLiteral("配置已修改，请重新测试"));
        QVERIFY(p.status->styleSheet().contains("#c88000"));

        // Saving an image does not create missing directories, so the path is made first.
        QDir().mkpath(qEnvironmentVariable("TARVEX_DATA_DIR"));
        const QString shot = QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath("serialportsettings.png");
        dlg.adjustSize();
        QVERIFY(dlg.grab().save(shot));
    }

    // The configured port is not listed and takes index 0, where the test is refused without
    // opening anything. Index 1 is the listed name, which passes that check and fails on opening.
    void testRefusals()
    {
        FakePorts ports({{"/nonexistent/ttyGone", {}, {}, {}}});
        SerialPortSettingsDialog dlg(configFor("gone0"));
        const Parts p = partsOf(dlg);
        p.test->click();
        QCOMPARE(p.status->text(),
                 QStringLiteral("❌ 串口 gone0 当前不可用，无法测试\n请检查硬件连接，或点\"刷新\"重新枚举"));
        // A listed name that cannot be opened reports the port's own error.
        p.port->setCurrentIndex(1);
        p.test->click();
        // The port's error text follows and depends on the system, so only the beginning is
        // compared.
        QVERIFY2(p.status->text().startsWith(QStringLiteral("❌ 打开失败：")), qPrintable(p.status->text()));
    }
};

QTEST_MAIN(TestSerialPortSettingsDialog)
#include "tst_serialportsettingsdialog.moc"
