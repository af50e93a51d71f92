/*
 * Exercises LaserSettingsDialog against no controller, an unconnected TcpMarkController, and one
 * connected to a card simulator running on this machine. Laser type tests follow a value from the
 * combo box through the apply button to the simulator's counters, and back into the readback
 * label. Grey curve tests go through the file prompts, the curve widget and AppSettings. The
 * settings object is shared by the whole process, so init() resets it before each test. A test
 * that needs the card calls startCard() first and connectTo() after it.
 */
#include "cardsimthread.h"
#include "common/recordingprompts.h"
#include "controller/greycurvefile.h"
#include "controller/tcpmarkcontroller.h"
#include "dialogs/settings/greycurvewidget.h"
#include "dialogs/settings/lasercustomconfigdialog.h"
#include "dialogs/settings/lasersettingsdialog.h"
#include "dialogs/settings/settingstesthelpers.h"
#include "platform/apppaths.h"
#include "settings/appsettings.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using SettingsTest::child;

class TestLaserSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardSimThread> m_sim;

    static QString banner(QObject* d) { return child<QLabel>(d, "banner")->text(); }

    // Port 0 lets the system pick a free port, so parallel runs do not collide. The chosen one is
    // read back through m_sim->port().
    bool startCard()
    {
        CardSimConfig c;
        c.port = 0;
        c.packetsPerSecond = 0;
        m_sim = std::make_unique<CardSimThread>(c);
        return m_sim->start();
    }
    // Needs a started simulator, since m_sim is dereferenced. Connecting is asynchronous, so
    // qWaitFor keeps the event loop running for up to 5 seconds and returns false if the state
    // does not arrive.
    bool connectTo(TcpMarkController& ctl)
    {
        ctl.connectToDevice(QStringLiteral("127.0.0.1"), m_sim->port());
        return QTest::qWaitFor(
            [&] { return ctl.connectionState() == MarkController::ConnectionState::Connected; }, 5000);
    }
    // Spreads x evenly over 0 to 255 and alternates y between 20 and 200. With 40 points the step
    // is 255/39, so the second line is "6.54,200". At least two points are needed, as one would
    // divide by zero. An empty path means that the file could not be opened.
    static QString writeCurve(const QString& name, int points)
    {
        const QString path = AppPaths::dataPath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write("# test curve\n");
        for (int i = 0; i < points; ++i)
            f.write(QByteArray::number(i * 255.0 / (points - 1), 'f', 2) + ',' + QByteArray::number(i % 2 ? 200 : 20)
                    + '\n');
        return path;
    }

private slots:
    // The file has to go before the reset: resetForTest() reads the settings from disk again, so a
    // file left by an earlier test would bring its values back.
    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
    }
    // Runs after each test, also after a failed one. The controller and dialog are locals of the
    // test, so they are already gone when the simulator stops.
    void cleanup() { m_sim.reset(); }

    void withoutControllerNothingApplies();
    void disconnectedThenConnecting();
    void readBack();
    void unknownStoredTypeSelectsNone();
    void customSummaryOfTheDefaults();
    void applyingTheCustomTypeSendsItsBlock();
    void applyingAStandardType();
    void refusedSendIsNotReportedAsSent();
    void acceptedCustomConfigIsStoredNotSent();
    void resetCurveAppliesAtOnce();
    void loadingFortyPointsResamplesTo33();
    void badCurveFileChangesNothing();
    void saveWritesThePoints();
    void closingFlushesTheArray();
};

void TestLaserSettingsDialog::withoutControllerNothingApplies()
{
    LaserSettingsDialog d(nullptr);
    QCOMPARE(banner(&d), QStringLiteral("⚠ 控制器未初始化，无法修改"));
    QVERIFY(!child<QComboBox>(&d, "typeBox")->isEnabled());
    QCOMPARE(child<QLabel>(&d, "readback")->text(), QStringLiteral("—"));
    const int before = AppSettings::instance()->laserType();
    // Called directly, so the slot's own guard is tested and not just the disabled widgets.
    d.onApplyClicked();
    QCOMPARE(AppSettings::instance()->laserType(), before);
}

void TestLaserSettingsDialog::disconnectedThenConnecting()
{
    QVERIFY(startCard());
    TcpMarkController ctl;
    // The dialog is created before the connection exists, so the enabled state further down has to
    // come from a connection change and not from the constructor.
    LaserSettingsDialog d(&ctl);
    auto* typeBox = child<QComboBox>(&d, "typeBox");
    auto* apply = child<QPushButton>(&d, "applyButton");
    QCOMPARE(banner(&d), QStringLiteral("⚠ 控制器未连接，无法修改激光器设置。\n    请先连接控制卡后再修改。"));
    QVERIFY(!child<QLabel>(&d, "banner")->isHidden());
    QVERIFY(child<QLabel>(&d, "banner")->styleSheet().contains(QStringLiteral("#fff8e1")));
    QVERIFY(!typeBox->isEnabled());
    QVERIFY(!apply->isEnabled());
    QCOMPARE(apply->toolTip(), QStringLiteral("控制器未连接，无法修改"));
    QCOMPARE(child<QLabel>(&d, "readback")->text(), QStringLiteral("—  （未连接）"));

    QVERIFY(connectTo(ctl));
    // The dialog may react a little after the controller reports Connected, hence the retrying
    // check. The plain checks after it rely on that update having happened.
    QTRY_VERIFY(typeBox->isEnabled());
    QVERIFY(apply->isEnabled());
    QVERIFY(child<QLabel>(&d, "banner")->isHidden());
    QCOMPARE(apply->toolTip(), QStringLiteral("保存并下发激光器类型"));
}

void TestLaserSettingsDialog::readBack()
{
    QVERIFY(startCard());
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    LaserSettingsDialog d(&ctl);
    auto* readback = child<QLabel>(&d, "readback");
    // Being connected is not enough for a value; the label waits until the card has reported one.
    QCOMPARE(readback->text(), QStringLiteral("等待数据 ..."));
    // The type is sent through the controller and not the dialog, so the label can only follow
    // what the card reports. 12 is not a known type and is shown as unknown with its number, while
    // 0x8000 appears as 32768.
    QVERIFY(ctl.sendLaserType(12));
    QTRY_COMPARE(readback->text(), QStringLiteral("未知 (12)  (值=12)"));
    QVERIFY(ctl.sendLaserType(0x8000));
    QTRY_COMPARE(readback->text(), QStringLiteral("自定义激光器  (值=32768)"));
    QVERIFY(ctl.sendLaserType(2));
    QTRY_COMPARE(readback->text(), QStringLiteral("CO2 激光器  (值=2)"));
}

void TestLaserSettingsDialog::unknownStoredTypeSelectsNone()
{
    // 12 has no entry in the combo box. The dialog falls back to the first entry, type 0, and
    // keeps the configure button hidden because that button belongs to the custom type.
    AppSettings::instance()->setLaserType(12);
    LaserSettingsDialog d(nullptr);
    QCOMPARE(child<QComboBox>(&d, "typeBox")->currentIndex(), 0);
    QCOMPARE(d.laserType(), 0);
    QCOMPARE(child<QLabel>(&d, "typeInfo")->text(), QStringLiteral("当前选择：无激光器 (None)\n\n未连接激光器"));
    QVERIFY(child<QPushButton>(&d, "configButton")->isHidden());
}

void TestLaserSettingsDialog::customSummaryOfTheDefaults()
{
    LaserSettingsDialog d(nullptr);
    auto* typeBox = child<QComboBox>(&d, "typeBox");
    // findData() looks the entry up by type value, so the test does not depend on the order of the
    // list.
    typeBox->setCurrentIndex(typeBox->findData(0x8000));
    QVERIFY(!child<QPushButton>(&d, "configButton")->isHidden());
    QCOMPARE(child<QLabel>(&d, "typeInfo")->text(),
             QStringLiteral("当前选择：自定义激光器 (User Type)\n\nauto_latche=1  da_a=1  da_b=0  D1=1  E1=0\n"
                            "Q/PRR=1  EM_PA=0  Q极性=0  预燃=1000µs"));
}

void TestLaserSettingsDialog::applyingTheCustomTypeSendsItsBlock()
{
    QVERIFY(startCard());
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    // Stored before the dialog is built, because the constructor takes its selection from the
    // settings.
    AppSettings::instance()->setLaserType(0x8000);
    LaserSettingsDialog d(&ctl);
    QCOMPARE(d.laserType(), 0x8000);
    child<QPushButton>(&d, "applyButton")->click();
    QTRY_COMPARE(m_sim->simulator()->counters().laserType, quint16(0x8000));
    const QByteArray packet = m_sim->simulator()->counters().lastLaserCfgPacket;
    QCOMPARE(packet.size(), 64);
    // The 32-byte block starts at offset 8 of the 64-byte packet. Numbers are little endian: 00 80
    // is 0x8000 and E8 03 is 1000, the delay in the default summary. The 14 bytes listed plus 18
    // zero bytes make up the 32.
    QCOMPARE(packet.mid(8, 32).toHex(' ').toUpper(),
             QByteArray("00 80 01 01 00 01 00 00 00 01 00 00 E8 03") + QByteArray(" 00").repeated(18));
    QCOMPARE(AppSettings::instance()->laserType(), 0x8000);
    QCOMPARE(AppSettings::instance()->laserCustomCfg().LASER_TYPE, quint16(0x8000));
    QCOMPARE(banner(&d), QStringLiteral("✅ 已下发自定义激光器配置（type=32768），请观察上方回读确认。"));
    // The banner only says that the command went out. The readback changes later, when the card
    // reports the type, so it needs the retrying check.
    QTRY_COMPARE(child<QLabel>(&d, "readback")->text(), QStringLiteral("自定义激光器  (值=32768)"));
}

void TestLaserSettingsDialog::applyingAStandardType()
{
    QVERIFY(startCard());
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    LaserSettingsDialog d(&ctl);
    auto* typeBox = child<QComboBox>(&d, "typeBox");
    // 9 is the type value and not the list index. A standard type is sent by its number, and the
    // banner names that number instead of the custom configuration.
    typeBox->setCurrentIndex(typeBox->findData(9));
    d.onApplyClicked();
    QTRY_COMPARE(m_sim->simulator()->counters().laserType, quint16(9));
    QCOMPARE(AppSettings::instance()->laserType(), 9);
    QCOMPARE(banner(&d), QStringLiteral("✅ 已下发激光器类型 9，请观察上方回读确认。"));
}

void TestLaserSettingsDialog::refusedSendIsNotReportedAsSent()
{
    // The dialog believes the card is there; the controller refuses.
    TcpMarkController ctl;
    LaserSettingsDialog d(&ctl);
    // Emitting the signal by hand enables the dialog while the controller itself has no
    // connection, so its send functions return failure.
    emit ctl.connectionStateChanged(MarkController::ConnectionState::Connected);
    QVERIFY(child<QPushButton>(&d, "applyButton")->isEnabled());
    auto* typeBox = child<QComboBox>(&d, "typeBox");
    typeBox->setCurrentIndex(typeBox->findData(3));
    d.onApplyClicked();
    QCOMPARE(banner(&d), QStringLiteral("⚠ 下发失败：控制器未接受命令。"));
    // The custom type is sent as a whole block instead of a number, so its failure needs a check
    // of its own.
    typeBox->setCurrentIndex(typeBox->findData(0x8000));
    d.onApplyClicked();
    QCOMPARE(banner(&d), QStringLiteral("⚠ 下发失败：控制器未接受命令。"));
}

void TestLaserSettingsDialog::acceptedCustomConfigIsStoredNotSent()
{
    QVERIFY(startCard());
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    RecordingPrompts prompts;
    // Plays the user's part when the dialog under test asks for the custom configuration: it
    // enters 300, accepts, and returns the result code as running the dialog would. It has to be
    // in place before the configure button is clicked.
    prompts.dialogAnswer = [](QDialog* dialog) {
        auto* custom = qobject_cast<LaserCustomConfigDialog*>(dialog);
        custom->findChild<QSpinBox*>(QStringLiteral("onlineDelay"))->setValue(300);
        custom->onAcceptClicked();
        return int(custom->result());
    };
    LaserSettingsDialog d(&ctl);
    auto* typeBox = child<QComboBox>(&d, "typeBox");
    typeBox->setCurrentIndex(typeBox->findData(0x8000));
    child<QPushButton>(&d, "configButton")->click();
    QCOMPARE(prompts.calls, QStringList{"runDialog|自定义激光器配置|"});
    QCOMPARE(int(AppSettings::instance()->laserCustomCfg().online_delay_us), 300);
    QVERIFY(child<QLabel>(&d, "typeInfo")->text().endsWith(QStringLiteral("预燃=300µs")));
    QCOMPARE(banner(&d), QStringLiteral("已更新自定义配置，点击 [设置] 下发到控制器。"));
    // An empty packet shows that accepting the sub-dialog only stored the block. Sending is left
    // to the apply button.
    QVERIFY(m_sim->simulator()->counters().lastLaserCfgPacket.isEmpty());
}

void TestLaserSettingsDialog::resetCurveAppliesAtOnce()
{
    // 7 points and a flat array of 77 differ from the defaults, and the array does not match any
    // curve on screen. That way the test can tell whether opening the dialog overwrote the stored
    // array.
    AppSettings::instance()->setGreyCurvePointCount(7);
    GreyCurveFile::GreyArray flat{};
    flat.fill(77);
    AppSettings::instance()->setGreyArray(flat);
    LaserSettingsDialog d(nullptr);
    auto* count = child<QSpinBox>(&d, "pointCount");
    QCOMPARE(count->value(), 7);
    QCOMPARE(AppSettings::instance()->greyArray(), flat); // loading applies nothing
    child<QPushButton>(&d, "resetCurveButton")->click();
    QCOMPARE(count->value(), 16);
    QCOMPARE(AppSettings::instance()->greyCurvePointCount(), 16);
    // An empty point list yields the default array, which is what a reset has to store without a
    // further click.
    QCOMPARE(AppSettings::instance()->greyArray(), GreyCurveFile::toGreyArray({}));
}

void TestLaserSettingsDialog::loadingFortyPointsResamplesTo33()
{
    // 40 is chosen to exceed the 33 that the point count box ends up with.
    const QString path = writeCurve(QStringLiteral("forty.gry"), 40);
    RecordingPrompts prompts;
    prompts.fileNames = {path};
    LaserSettingsDialog d(nullptr);
    auto* curve = d.findChild<GreyCurveWidget*>();
    child<QPushButton>(&d, "loadCurveButton")->click();
    QCOMPARE(prompts.calls, QStringList{"openFileName|加载灰度曲线|灰度曲线文件 (*.gry)"});
    // The box settles at 33, and the change of its value resamples the curve to as many points.
    // Widget, stored count and stored array then have to agree.
    QCOMPARE(child<QSpinBox>(&d, "pointCount")->value(), 33);
    QCOMPARE(curve->controlPointCount(), 33);
    QCOMPARE(AppSettings::instance()->greyCurvePointCount(), 33);
    QCOMPARE(AppSettings::instance()->greyCurveFilePath(), path);
    QCOMPARE(AppSettings::instance()->greyArray(), curve->toGreyArray());
    QCOMPARE(child<QLabel>(&d, "curveFile")->text(), QStringLiteral("当前文件：forty.gry"));

    // With 33 already shown the widget keeps all 40 points.
    prompts.fileNames = {path};
    child<QPushButton>(&d, "loadCurveButton")->click();
    QCOMPARE(curve->controlPointCount(), 40);
    QList<QPointF> points;
    // The points are read from the file again, independently of the dialog, to show that the
    // stored array comes from all 40 and not from a resampled set.
    QVERIFY(GreyCurveFile::loadPoints(path, points));
    QCOMPARE(AppSettings::instance()->greyArray(), GreyCurveFile::toGreyArray(points));
}

void TestLaserSettingsDialog::badCurveFileChangesNothing()
{
    const QString path = AppPaths::dataPath(QStringLiteral("bad.gry"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One valid point is too few for a curve, and the last line does not parse as a point.
    f.write("# only one point\n5,5\nrubbish\n");
    f.close();
    RecordingPrompts prompts;
    prompts.fileNames = {path};
    LaserSettingsDialog d(nullptr);
    // auto makes a copy here, so the later comparison is against the points as they were before
    // the load.
    const auto before = d.findChild<GreyCurveWidget*>()->controlPoints();
    child<QPushButton>(&d, "loadCurveButton")->click();
    // The file prompt is recorded first, so the failure message is the last entry.
    QCOMPARE(prompts.calls.last(), QStringLiteral("message2|加载失败|文件内容无效或无有效控制点。"));
    QCOMPARE(d.findChild<GreyCurveWidget*>()->controlPoints(), before);
    QCOMPARE(AppSettings::instance()->greyCurveFilePath(), QString());
    QCOMPARE(child<QLabel>(&d, "curveFile")->text(), QStringLiteral("当前文件：未指定"));
}

void TestLaserSettingsDialog::saveWritesThePoints()
{
    // The name contains a tag on purpose: a label that guessed its text format would swallow the
    // tag and turn the rest bold.
    const QString path = AppPaths::dataPath(QStringLiteral("<b>saved.gry"));
    RecordingPrompts prompts;
    prompts.fileNames = {path};
    LaserSettingsDialog d(nullptr);
    child<QPushButton>(&d, "saveCurveButton")->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.startsWith("# GRY v1\n# laserType=0\n# laserName=无激光器 (None)\n"));
    // The untouched default curve contains a point at x = 0, y = 255. The newlines on both sides
    // make sure that a whole line is matched.
    QVERIFY(text.contains("\n0,255\n"));
    QCOMPARE(AppSettings::instance()->greyCurveFilePath(), path);
    // Names are shown as they stand, not as markup.
    auto* label = child<QLabel>(&d, "banner");
    QCOMPARE(label->text(), QStringLiteral("✅ 已另存为 <b>saved.gry"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(child<QLabel>(&d, "curveFile")->textFormat(), Qt::PlainText);
    QTextDocument tip;
    // Tool tips can be read as rich text, so the path has to be escaped there. Rendering the tip
    // and taking its plain text must give the exact path back.
    tip.setHtml(child<QLabel>(&d, "curveFile")->toolTip());
    QCOMPARE(tip.toPlainText(), path);

    // A folder cannot be written as a file.
    prompts.fileNames = {AppPaths::dataDir()};
    child<QPushButton>(&d, "saveCurveButton")->click();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message2|保存失败|无法写入文件。"));
    // A failed save must not replace the remembered path, which still names the file written
    // above.
    QCOMPARE(AppSettings::instance()->greyCurveFilePath(), path);
}

void TestLaserSettingsDialog::closingFlushesTheArray()
{
    GreyCurveFile::GreyArray dragged{};
    {
        // The inner scope matters: destroying the dialog is what has to write the dragged curve to
        // the settings file.
        LaserSettingsDialog d(nullptr);
        auto* curve = d.findChild<GreyCurveWidget*>();
        // The dialog is not shown, so no layout has given the curve a dependable size. A fixed
        // size makes the mapping from data to pixels usable for the mouse events.
        curve->resize(760, 460);
        const QPointF p = curve->dataToWidget(curve->controlPoints().at(5).x(), curve->controlPoints().at(5).y());
        QTest::mousePress(curve, Qt::LeftButton, {}, p.toPoint());
        // Built by hand so that the event carries the left button as held, which marks the
        // movement as a drag. Only y changes, to 30, while x stays on the grabbed point.
        QMouseEvent move(QEvent::MouseMove, QPointF(p.x(), 30), curve->mapToGlobal(QPointF(p.x(), 30)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(curve, &move);
        QTest::mouseRelease(curve, Qt::LeftButton, {}, QPoint(int(p.x()), 30));
        dragged = curve->toGreyArray();
        // Guards the test itself: had the drag missed the point, the default array would make the
        // final comparison pass for no reason.
        QVERIFY(dragged != GreyCurveFile::toGreyArray({}));
    }
    QFile f(AppSettings::configFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("greyArray"));
    // Drops the values held in memory, so the array compared next can only have come from the
    // file.
    AppSettings::instance()->resetForTest();
    QCOMPARE(AppSettings::instance()->greyArray(), dragged);
}

QTEST_MAIN(TestLaserSettingsDialog)
#include "tst_lasersettingsdialog.moc"
