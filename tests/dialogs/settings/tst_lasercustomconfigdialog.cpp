/*
 * Drives LaserCustomConfigDialog through its named child widgets and checks the laser block it
 * builds, the mask text, the validation message and the dialog result. Each test constructs its
 * own dialog from an mc_laser_cfg_t, changes check boxes or combos, and then reads labels,
 * buildFromUi() or config(). The two _data slots feed rows to the slot of the same base name,
 * which reads them with QFETCH. Tests that may raise the loop-back message install a
 * RecordingPrompts first, so the prompt is recorded instead of needing a user.
 */
#include "common/recordingprompts.h"
#include "dialogs/settings/lasercustomconfigdialog.h"
#include "dialogs/settings/settingstesthelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <cstring>

using SettingsTest::child;

class TestLaserCustomConfigDialog : public QObject
{
    Q_OBJECT

    static QCheckBox* box(QObject* d, const char* name) { return child<QCheckBox>(d, name); }

private slots:
    void standardTypeOpensWithDefaults();
    void validation_data();
    void validation();
    void masks_data();
    void masks();
    void typedWinsOverTypee();
    // Qt Test runs slots in declaration order and the warning comes once per process, so this has
    // to stay ahead of resultIsAlwaysCustom, which can open with loop-back on and use the warning
    // up.
    void loopBackWarnsOncePerProcess();
    void resultIsAlwaysCustom();
    void cancelLeavesResultZero();
};

// A block whose LASER_TYPE is a standard type (3 here) is not taken over. The second DA channel
// and the delay of 7 are set only to prove that they do not reach the UI.
void TestLaserCustomConfigDialog::standardTypeOpensWithDefaults()
{
    mc_laser_cfg_t standard{};
    standard.LASER_TYPE = 3;
    standard.da_b_ena = 1;
    standard.online_delay_us = 7;
    LaserCustomConfigDialog d(standard);
    QVERIFY(d.validate());
    QVERIFY(child<QPushButton>(&d, "okButton")->isEnabled());
    const mc_laser_cfg_t shown = d.buildFromUi();
    const mc_laser_cfg_t defaults = LaserCustomConfigDialog::defaults();
    // The comparison is bytewise, so reserved fields have to match the defaults as well.
    QCOMPARE(memcmp(&shown, &defaults, sizeof shown), 0);
    // Each off mask is the complement of its on mask within one byte: 0x01 gives 0xfe and 0x04
    // gives 0xfb.
    QCOMPARE(child<QLabel>(&d, "masks")->text(),
             QStringLiteral("laser_on_mask      = 0x01\nlaser_off_mask     = 0xfe\nlaser_online_mask  = 0x04\n"
                            "laser_offline_mask = 0xfb"));
}

void TestLaserCustomConfigDialog::validation_data()
{
    QTest::addColumn<bool>("qPrr");
    QTest::addColumn<bool>("emPa");
    QTest::addColumn<bool>("daA");
    QTest::addColumn<bool>("daB");
    QTest::addColumn<QString>("message");
    const QString noDa = QStringLiteral("⚠ 至少使能一路 DA 通道");
    const QString noSwitch = QStringLiteral("⚠ 至少选择一种开关光方式");
    QTest::newRow("Q/PRR, DA A") << true << false << true << false << QString();
    QTest::newRow("Q/PRR, DA B") << true << false << false << true << QString();
    QTest::newRow("Q/PRR, no DA") << true << false << false << false << noDa;
    QTest::newRow("no switching, DA A") << false << false << true << false << noSwitch;
    // With both faults present the missing switching method is reported, not the missing DA
    // channel, so the order of the two checks matters.
    QTest::newRow("no switching, no DA") << false << false << false << false << noSwitch;
    QTest::newRow("EM_PA, DA A") << false << true << true << false << QString();
    QTest::newRow("EM_PA, no DA") << false << true << false << false << noDa;
    QTest::newRow("both, both DA") << true << true << true << true << QString();
}

void TestLaserCustomConfigDialog::validation()
{
    QFETCH(bool, qPrr);
    QFETCH(bool, emPa);
    QFETCH(bool, daA);
    QFETCH(bool, daB);
    QFETCH(QString, message);
    LaserCustomConfigDialog d(LaserCustomConfigDialog::defaults());
    box(&d, "byQPrr")->setChecked(qPrr);
    box(&d, "byEmPa")->setChecked(emPa);
    box(&d, "daA")->setChecked(daA);
    box(&d, "daB")->setChecked(daB);
    auto* label = child<QLabel>(&d, "validation");
    QCOMPARE(label->text(), message);
    // isHidden() tells whether the label itself was hidden. isVisible() would be false in each
    // row, because the dialog is not shown.
    QCOMPARE(label->isHidden(), message.isEmpty());
    QCOMPARE(child<QPushButton>(&d, "okButton")->isEnabled(), message.isEmpty());
    QCOMPARE(d.validate(), message.isEmpty());
    // The slot is called directly because a click on a disabled OK button does nothing. An invalid
    // setup must be refused here too, which leaves result() at Rejected.
    d.onAcceptClicked();
    QCOMPARE(d.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
}

// Q/PRR contributes bit 0x01 and EM_PA bit 0x02, so both together give 0x03 and the complement
// 0xfc. The online and offline masks do not depend on either box.
void TestLaserCustomConfigDialog::masks_data()
{
    QTest::addColumn<bool>("qPrr");
    QTest::addColumn<bool>("emPa");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::newRow("Q/PRR") << true << false << "01" << "fe";
    QTest::newRow("EM_PA") << false << true << "02" << "fd";
    QTest::newRow("both") << true << true << "03" << "fc";
    QTest::newRow("neither") << false << false << "00" << "ff";
}

void TestLaserCustomConfigDialog::masks()
{
    QFETCH(bool, qPrr);
    QFETCH(bool, emPa);
    QFETCH(QString, on);
    QFETCH(QString, off);
    LaserCustomConfigDialog d(LaserCustomConfigDialog::defaults());
    box(&d, "byQPrr")->setChecked(qPrr);
    box(&d, "byEmPa")->setChecked(emPa);
    QCOMPARE(child<QLabel>(&d, "masks")->text(),
             QStringLiteral("laser_on_mask      = 0x%1\nlaser_off_mask     = 0x%2\nlaser_online_mask  = 0x04\n"
                            "laser_offline_mask = 0xfb")
                 .arg(on, off));
}

void TestLaserCustomConfigDialog::typedWinsOverTypee()
{
    mc_laser_cfg_t cfg = LaserCustomConfigDialog::defaults();
    cfg.type_d1_ena = 0;
    cfg.type_e1_ena = 1;
    LaserCustomConfigDialog d(cfg);
    QVERIFY(box(&d, "typeE")->isEnabled());
    QVERIFY(box(&d, "typeE")->isChecked());
    // Ticking typeD clears and disables typeE. Unticking it enables typeE again but does not bring
    // the old tick back.
    box(&d, "typeD")->setChecked(true);
    QVERIFY(!box(&d, "typeE")->isChecked());
    QVERIFY(!box(&d, "typeE")->isEnabled());
    box(&d, "typeD")->setChecked(false);
    QVERIFY(box(&d, "typeE")->isEnabled());
    QVERIFY(!box(&d, "typeE")->isChecked());
    // A block with both on opens with TYPED alone.
    cfg.type_d1_ena = 1;
    LaserCustomConfigDialog both(cfg);
    QCOMPARE(int(both.buildFromUi().type_e1_ena), 0);
    QCOMPARE(int(both.buildFromUi().type_d1_ena), 1);
}

void TestLaserCustomConfigDialog::loopBackWarnsOncePerProcess()
{
    RecordingPrompts prompts;
    {
        // Toggling on, off and on again in one dialog must not repeat the message. The scope then
        // destroys the dialog, so the second one shows that the memory outlives it.
        LaserCustomConfigDialog d(LaserCustomConfigDialog::defaults());
        box(&d, "loopBack")->setChecked(true);
        box(&d, "loopBack")->setChecked(false);
        box(&d, "loopBack")->setChecked(true);
    }
    // Here loop-back is on from the start instead of being clicked, and a further field change
    // still adds no second message.
    mc_laser_cfg_t looped = LaserCustomConfigDialog::defaults();
    looped.com_loop_back = 1;
    LaserCustomConfigDialog again(looped);
    again.onFieldChanged();
    QCOMPARE(prompts.calls, QStringList{"message2|注意|回环仅用于硬件自测，正式打标请务必关闭。"});
}

void TestLaserCustomConfigDialog::resultIsAlwaysCustom()
{
    mc_laser_cfg_t cfg{};
    // This also turns on both type_d1_ena and type_e1_ena, the conflict that the check on
    // type_e1_ena below relies on.
    memset(&cfg, 0x01, sizeof cfg); // every byte set, reserved ones too
    cfg.LASER_TYPE = 0x8123;
    cfg.online_delay_us = 250;
    RecordingPrompts prompts; // the loop-back box may be asked for
    LaserCustomConfigDialog d(cfg);
    child<QComboBox>(&d, "qPole")->setCurrentIndex(1);
    child<QPushButton>(&d, "okButton")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const mc_laser_cfg_t r = d.config();
    // Only the custom type value survives: 0x8123 goes in and 0x8000 comes out, so the low bits
    // are not passed on.
    QCOMPARE(r.LASER_TYPE, quint16(0x8000));
    QCOMPARE(int(r.q_pole), 1);
    QCOMPARE(int(r.online_delay_us), 250);
    QCOMPARE(int(r.type_e1_ena), 0); // TYPED won
    QCOMPARE(int(r.reserved0), 0);
    for (quint8 b : r.reserved1)
        QCOMPARE(int(b), 0);
}

void TestLaserCustomConfigDialog::cancelLeavesResultZero()
{
    LaserCustomConfigDialog d(LaserCustomConfigDialog::defaults());
    child<QPushButton>(&d, "cancelButton")->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    const mc_laser_cfg_t zero{};
    // config() is filled on acceptance only, so after a cancel it is still all zero bytes even
    // though the widgets held the defaults.
    QCOMPARE(memcmp(&d.config(), &zero, sizeof zero), 0);
    // A polarity byte outside 0/1 leaves no item and builds 0.
    mc_laser_cfg_t odd = LaserCustomConfigDialog::defaults();
    odd.q_pole = 7;
    LaserCustomConfigDialog o(odd);
    QCOMPARE(child<QComboBox>(&o, "qPole")->currentIndex(), -1);
    QCOMPARE(int(o.buildFromUi().q_pole), 0);
}

QTEST_MAIN(TestLaserCustomConfigDialog)
#include "tst_lasercustomconfigdialog.moc"
