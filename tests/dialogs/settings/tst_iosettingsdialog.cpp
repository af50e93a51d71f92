#include "cardsimthread.h"
#include "common/recordingprompts.h"
#include "controller/tcpmarkcontroller.h"
#include "dialogs/settings/iosettingsdialog.h"
#include "dialogs/settings/settingstesthelpers.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using SettingsTest::child;

class TestIoSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardSimThread> m_sim;
    std::unique_ptr<TcpMarkController> m_ctl;

    static bool lit(QObject* d, const QString& name) { return child<QLabel>(d, name)->property("ioOn").toBool(); }
    static QList<int> litLamps(QObject* d, const char* prefix, int count)
    {
        QList<int> on;
        for (int i = 0; i < count; ++i)
            if (lit(d, QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i)))
                on << i;
        return on;
    }
    CardSimulator* card() const { return m_sim->simulator(); }

    bool connectCard()
    {
        CardSimConfig c;
        c.port = 0;
        c.packetsPerSecond = 0;
        m_sim = std::make_unique<CardSimThread>(c);
        if (!m_sim->start())
            return false;
        m_ctl = std::make_unique<TcpMarkController>();
        m_ctl->connectToDevice(QStringLiteral("127.0.0.1"), m_sim->port());
        if (!QTest::qWaitFor(
                [&] { return m_ctl->connectionState() == MarkController::ConnectionState::Connected; }, 5000))
            return false;
        // Every output inactive (active low), as a card at rest reports.
        return m_ctl->setOutputPorts(0xFFFF, 100, 100)
               && QTest::qWaitFor([&] { return m_ctl->lastOutputPort() == 0xFFFF; }, 5000);
    }

private slots:
    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
    }
    void cleanup()
    {
        m_ctl.reset();
        m_sim.reset();
    }

    void statusLineAndInputLamps();
    void outputsAreDrivenOnTheCard();
    void laserByte();
    void openingDrivesNothing();
    void withoutController();
    void conflictingTriggerIsRefused_data();
    void conflictingTriggerIsRefused();
    void savedConflictsRefuseEveryChange();
    void triggersAreSavedAtOnce();
};

void TestIoSettingsDialog::statusLineAndInputLamps()
{
    QVERIFY(connectCard());
    IoSettingsDialog d(m_ctl.get());
    card()->setInputPorts(0xFFFFFE);
    auto* status = child<QLabel>(&d, QStringLiteral("status"));
    QTRY_COMPARE(status->text(), QStringLiteral("IO 状态：输入=0xfffffe  输出=0xffff"));
    QCOMPARE(status->styleSheet(), QStringLiteral("color: #28a745;"));
    QCOMPARE(litLamps(&d, "inputLamp", 24), QList<int>{0});
    QCOMPARE(litLamps(&d, "outputLamp", 16), QList<int>{});
    card()->setInputPorts(0);
    QTRY_COMPARE(litLamps(&d, "inputLamp", 24).size(), 24);
}

void TestIoSettingsDialog::outputsAreDrivenOnTheCard()
{
    QVERIFY(connectCard());
    IoSettingsDialog d(m_ctl.get());
    child<QCheckBox>(&d, QStringLiteral("outputBox3"))->setChecked(true);
    QTRY_COMPARE(card()->counters().outputPorts & 0x0008, 0);
    QCOMPARE(int(card()->counters().outputPwm[3]), 100);

    child<QSlider>(&d, QStringLiteral("o14Slider"))->setValue(40);
    QCOMPARE(child<QLabel>(&d, QStringLiteral("o14Value"))->text(), QStringLiteral("40 %"));
    child<QCheckBox>(&d, QStringLiteral("outputBox14"))->setChecked(true);
    QTRY_COMPARE(card()->counters().outputPorts & 0x4000, 0);
    QCOMPARE(int(card()->counters().outputPwm[14]), 40);
    QTRY_COMPARE(litLamps(&d, "outputLamp", 16), (QList<int>{3, 14}));

    // Releasing the O15 slider with its box clear sends nothing.
    auto* o15 = child<QSlider>(&d, QStringLiteral("o15Slider"));
    const quint16 o15Pwm = card()->counters().outputPwm[15];
    o15->setValue(25);
    emit o15->sliderReleased();
    child<QCheckBox>(&d, QStringLiteral("outputBox3"))->setChecked(false);
    QTRY_COMPARE(card()->counters().outputPorts & 0x0008, 0x0008);
    QCOMPARE(card()->counters().outputPwm[15], o15Pwm);
    QVERIFY(card()->counters().outputPorts & 0x8000);
}

void TestIoSettingsDialog::laserByte()
{
    QVERIFY(connectCard());
    IoSettingsDialog d(m_ctl.get());
    card()->setLaserInputPort(0x05);
    QTRY_COMPARE(litLamps(&d, "laserLamp", 8), (QList<int>{0, 2}));
    card()->setLaserInputPort(255);
    QTRY_COMPARE(litLamps(&d, "laserLamp", 8), QList<int>{});
}

void TestIoSettingsDialog::openingDrivesNothing()
{
    QVERIFY(connectCard());
    // Some outputs active, so the boxes have something to follow.
    QVERIFY(m_ctl->setOutputPorts(0xBFF6, 100, 100));
    QTRY_COMPARE(m_ctl->lastOutputPort(), quint16(0xBFF6));
    const quint16 before = card()->counters().outputPorts;
    const CardSimulator::Counters was = card()->counters();
    {
        IoSettingsDialog d(m_ctl.get());
        // The boxes follow the card: a 0 bit is a ticked box.
        QVERIFY(child<QCheckBox>(&d, QStringLiteral("outputBox0"))->isChecked());
        QVERIFY(child<QCheckBox>(&d, QStringLiteral("outputBox3"))->isChecked());
        QVERIFY(child<QCheckBox>(&d, QStringLiteral("outputBox14"))->isChecked());
        QVERIFY(!child<QCheckBox>(&d, QStringLiteral("outputBox1"))->isChecked());
    }
    // Commands arrive in order: once a later one is seen, any output command
    // the dialog had sent would have been applied.
    QVERIFY(m_ctl->sendLaserType(3));
    QTRY_COMPARE(card()->counters().laserType, quint16(3));
    QCOMPARE(card()->counters().outputPorts, before);
    QCOMPARE(card()->counters().outputCommands, was.outputCommands);
}

void TestIoSettingsDialog::withoutController()
{
    IoSettingsDialog d(nullptr);
    QCOMPARE(child<QLabel>(&d, QStringLiteral("status"))->text(), QStringLiteral("⚠ 控制器未初始化"));
    QVERIFY(!child<QCheckBox>(&d, QStringLiteral("outputBox0"))->isEnabled());
    QVERIFY(!child<QSlider>(&d, QStringLiteral("o14Slider"))->isEnabled());
    QVERIFY(child<QComboBox>(&d, QStringLiteral("startPort"))->isEnabled());
    QVERIFY(!child<QComboBox>(&d, QStringLiteral("startLevel"))->isEnabled()); // port "无"
}

void TestIoSettingsDialog::conflictingTriggerIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("other");
    QTest::newRow("abort") << "abortPort" << "中止打标";
    QTest::newRow("fly") << "flyPort" << "飞行打标";
}

void TestIoSettingsDialog::conflictingTriggerIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, other);
    AppSettings::instance()->setMarkStartInputPort(3);
    AppSettings::instance()->setMarkAbortInputPort(7);
    AppSettings::instance()->setFlyMarkInputPort(9);
    RecordingPrompts prompts;
    IoSettingsDialog d(nullptr);
    auto* changed = child<QComboBox>(&d, box);
    const QString before = changed->currentText();
    QSignalSpy saved(AppSettings::instance(), &AppSettings::ioTriggerSettingsChanged);
    changed->setCurrentIndex(changed->findData(3));
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("message2|触发口冲突|开始打标 和 %1 不能使用同一个输入口（I3）。\n"
                                                       "请选择不同的输入口。")
                                            .arg(other)});
    QCOMPARE(changed->currentText(), before);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(AppSettings::instance()->markAbortInputPort(), 7);
    QCOMPARE(AppSettings::instance()->flyMarkInputPort(), 9);
}

void TestIoSettingsDialog::savedConflictsRefuseEveryChange()
{
    AppSettings::instance()->setMarkStartInputPort(5);
    AppSettings::instance()->setMarkAbortInputPort(5);
    AppSettings::instance()->setFlyMarkInputPort(5);
    RecordingPrompts prompts;
    IoSettingsDialog d(nullptr);
    auto* fly = child<QComboBox>(&d, QStringLiteral("flyPort"));
    fly->setCurrentIndex(fly->findData(11));
    QCOMPARE(prompts.calls.size(), 1);
    QVERIFY(prompts.calls.at(0).contains(QStringLiteral("开始打标 和 中止打标")));
    QCOMPARE(fly->currentData().toInt(), 5);
    QCOMPARE(AppSettings::instance()->flyMarkInputPort(), 5);
}

void TestIoSettingsDialog::triggersAreSavedAtOnce()
{
    RecordingPrompts prompts;
    IoSettingsDialog d(nullptr);
    auto* start = child<QComboBox>(&d, QStringLiteral("startPort"));
    auto* level = child<QComboBox>(&d, QStringLiteral("startLevel"));
    start->setCurrentIndex(start->findData(4));
    QVERIFY(level->isEnabled());
    level->setCurrentIndex(1);
    child<QSpinBox>(&d, QStringLiteral("abortDebounce"))->setValue(120);
    QCOMPARE(AppSettings::instance()->markStartInputPort(), 4);
    QCOMPARE(AppSettings::instance()->markStartInputPolarity(), 1);
    QCOMPARE(AppSettings::instance()->markAbortDebounceMs(), 120);
    start->setCurrentIndex(0);
    QVERIFY(!level->isEnabled());
    QCOMPARE(AppSettings::instance()->markStartInputPort(), -1);
    QVERIFY(prompts.calls.isEmpty());
}

QTEST_MAIN(TestIoSettingsDialog)
#include "tst_iosettingsdialog.moc"
