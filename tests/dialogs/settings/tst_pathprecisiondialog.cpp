/*
 * Drives the path precision dialog through its child widgets, looked up by name, and checks what
 * reaches the shared AppSettings instance. The widgets take their values from the settings when
 * the dialog is built, so a test stores its starting values first, then constructs the dialog,
 * edits it and accepts or cancels. Because the settings object outlives each test, init() clears
 * it and its file beforehand. The two help tests watch recorded prompts instead of settings.
 */
#include "common/recordingprompts.h"
#include "dialogs/settings/pathprecisiondialog.h"
#include "dialogs/settings/settingstesthelpers.h"
#include "platform/apppaths.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using SettingsTest::child;

class TestPathPrecisionDialog : public QObject
{
    Q_OBJECT

    AppSettings* settings() { return AppSettings::instance(); }

    // Every setting the dialog writes, in its writing order.
    QString snapshot()
    {
        // Fields are joined by single spaces and no number contains one, so splitting on a space
        // gives back fourteen fields whose index is the writing position. Booleans come out as 0
        // or 1.
        const AppSettings* s = settings();
        return QStringList{QString::number(s->pathPrecisionEnabled()), QString::number(s->pathMinSegmentFromSpeed()),
                           QString::number(s->pathMinSegmentMM()), QString::number(s->mergeCriterion()),
                           QString::number(s->pathSegmentCutFactor()), QString::number(s->sagittaToleranceMM()),
                           QString::number(s->pathMergeMaxAngleDeg()), QString::number(s->cornerDelayEnabled()),
                           QString::number(s->cornerDelayThresholdDeg()), QString::number(s->simpleMarkMode()),
                           QString::number(s->preheatUs()), QString::number(s->preheatRevU8()),
                           QString::number(s->weldToleranceMM()), QString::number(s->cropIntersectionToleranceMM())}
            .join(QLatin1Char(' '));
    }


private slots:
    void init()
    {
        // Both copies of the state have to go: the file on disk and the values held in memory by
        // the shared instance.
        QFile::remove(AppSettings::configFilePath());
        settings()->resetForTest();
    }

    void micronsRoundTrip();
    void settersRunInOrder();
    void defaultsThenCancelWriteNothing();
    void enablingRules();
    void storedSagittaCriterionOpensSagittaFields();
    void missingManualNamesTheFolder();
    void manualThatWillNotOpenWarns();
};

void TestPathPrecisionDialog::micronsRoundTrip()
{
    // 0.0125 mm is 12.5 µm, which falls between two steps of the whole-micron spin box. The dialog
    // shows 13, and accepting it untouched stores 13 / 1000 = 0.013, so OK can change a value
    // nobody edited.
    settings()->setPathMinSegmentMM(0.0125);
    PathPrecisionDialog d;
    QCOMPARE(child<QSpinBox>(&d, "minSegment")->value(), 13);
    d.onOkClicked();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(settings()->pathMinSegmentMM(), 0.013);
}

void TestPathPrecisionDialog::settersRunInOrder()
{
    PathPrecisionDialog d;
    // Check boxes whose stored state is not assumed are inverted, so the new value differs
    // whatever the default is.
    child<QCheckBox>(&d, "precisionEnabled")->setChecked(!settings()->pathPrecisionEnabled());
    child<QCheckBox>(&d, "minSegFromSpeed")->setChecked(true);
    // Checking minSegFromSpeed has just disabled this box, but setValue() still works from code
    // and the 20 is still expected in the settings.
    child<QSpinBox>(&d, "minSegment")->setValue(20);
    child<QComboBox>(&d, "criterion")->setCurrentIndex(1);
    child<QDoubleSpinBox>(&d, "cutFactor")->setValue(3.5);
    child<QSpinBox>(&d, "sagitta")->setValue(7);
    child<QSpinBox>(&d, "mergeAngle")->setValue(45);
    child<QCheckBox>(&d, "cornerEnabled")->setChecked(!settings()->cornerDelayEnabled());
    child<QSpinBox>(&d, "cornerAngle")->setValue(60);
    child<QCheckBox>(&d, "simpleMode")->setChecked(!settings()->simpleMarkMode());
    child<QSpinBox>(&d, "preFire")->setValue(400);
    child<QSpinBox>(&d, "preheat")->setValue(255);
    child<QSpinBox>(&d, "weld")->setValue(120);
    child<QSpinBox>(&d, "crop")->setValue(35);

    QStringList seen;
    // The snapshot is taken inside the slot, which runs during the emit, so it shows the settings
    // at that moment. A setter therefore has to store its value before it signals.
    const auto record = [&](const char* what) { seen << QString::fromLatin1(what) + QLatin1Char('|') + snapshot(); };
    // The lambdas refer to locals while the settings object lives on. Declared after them, this
    // context object is destroyed first and cuts the connections while they are still valid.
    QObject listeners; // the recorders die with the test function
    AppSettings* s = settings();
    connect(s, &AppSettings::pathPrecisionEnableChanged, &listeners, [&] { record("enable"); });
    connect(s, &AppSettings::pathPrecisionChanged, &listeners, [&] { record("path"); });
    connect(s, &AppSettings::cornerDelayFilterChanged, &listeners, [&] { record("corner"); });
    connect(s, &AppSettings::simpleMarkModeChanged, &listeners, [&] { record("simple"); });
    connect(s, &AppSettings::preheatUsChanged, &listeners, [&] { record("preheatUs"); });
    connect(s, &AppSettings::preheatRevU8Changed, &listeners, [&] { record("preheatRev"); });
    connect(s, &AppSettings::weldToleranceChanged, &listeners, [&] { record("weld"); });
    connect(s, &AppSettings::cropIntersectionToleranceChanged, &listeners, [&] { record("crop"); });
    // Taken after the widgets were edited but before OK, so it is the baseline that the accept has
    // to change.
    const QString before = snapshot();
    d.onOkClicked();

    // Each signal sees exactly one more setting changed than the one before,
    // in the writing order.
    QCOMPARE(seen.size(), 14);
    const QStringList start = before.split(QLatin1Char(' '));
    const QStringList end = snapshot().split(QLatin1Char(' '));
    // Meant only for the boolean fields, here indexes 0, 7 and 9.
    const auto flipped = [&](int i) { return start.at(i) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"); };
    // Micron boxes are stored in millimetres: 20 becomes 0.02, 7 becomes 0.007, 120 becomes 0.12
    // and 35 becomes 0.035. The cut factor, the angles and the two preheat values are stored
    // unscaled.
    QCOMPARE(end, (QStringList{flipped(0), "1", "0.02", "1", "3.5", "0.007", "45", flipped(7), "60", flipped(9),
                               "400", "255", "0.12", "0.035"}));
    const QStringList kinds{"enable", "path", "path", "path", "path", "path", "path", "corner", "corner",
                            "simple", "preheatUs", "preheatRev", "weld", "crop"};
    // For i = 2, the first three fields must already hold their final values and the other eleven
    // their starting ones. A setter moved earlier or later breaks one of the two comparisons. At i
    // = 13 the second comparison is between empty lists.
    for (int i = 0; i < 14; ++i) {
        const QString kind = seen.at(i).section(QLatin1Char('|'), 0, 0);
        const QStringList values = seen.at(i).section(QLatin1Char('|'), 1).split(QLatin1Char(' '));
        QCOMPARE(kind, kinds.at(i));
        QCOMPARE(values.mid(0, i + 1), end.mid(0, i + 1));
        QCOMPARE(values.mid(i + 1), start.mid(i + 1));
    }
}

void TestPathPrecisionDialog::defaultsThenCancelWriteNothing()
{
    // These values differ from the defaults checked below: 200 µm against 10, 500 µm against 50,
    // and simple mode on against off. Restoring them therefore has a visible effect in the
    // widgets.
    settings()->setPathMinSegmentMM(0.2);
    settings()->setWeldToleranceMM(0.5);
    settings()->setSimpleMarkMode(true);
    const QString before = snapshot();
    QFile file(AppSettings::configFilePath());
    // init() removed the file, so opening it succeeds only if the setters above have already
    // written it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();

    PathPrecisionDialog d;
    // Created after the setters ran, so their signals are not counted.
    QSignalSpy anyPath(settings(), &AppSettings::pathPrecisionChanged);
    child<QPushButton>(&d, "restoreDefaults")->click();
    QCOMPARE(child<QSpinBox>(&d, "minSegment")->value(), 10);
    QCOMPARE(child<QSpinBox>(&d, "weld")->value(), 50);
    QVERIFY(!child<QCheckBox>(&d, "simpleMode")->isChecked());
    // Restoring defaults also has to refresh the enabled states, since simple mode going off
    // disables this box.
    QVERIFY(!child<QSpinBox>(&d, "preFire")->isEnabled());
    child<QPushButton>(&d, "cancel")->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(snapshot(), before);
    QCOMPARE(anyPath.count(), 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
}

void TestPathPrecisionDialog::enablingRules()
{
    settings()->setPathPrecisionEnabled(false);
    PathPrecisionDialog d;
    auto* merge = child<QGroupBox>(&d, "mergeGroup");
    auto* corner = child<QGroupBox>(&d, "cornerGroup");
    QVERIFY(!merge->isEnabled());
    QVERIFY(!corner->isEnabled());
    // The weld tolerance and simple mode do not depend on the precision switch.
    QVERIFY(child<QSpinBox>(&d, "weld")->isEnabled());
    QVERIFY(child<QCheckBox>(&d, "simpleMode")->isEnabled());

    child<QCheckBox>(&d, "precisionEnabled")->setChecked(true);
    QVERIFY(merge->isEnabled());
    QVERIFY(corner->isEnabled());

    auto* minSeg = child<QSpinBox>(&d, "minSegment");
    auto* autoLabel = child<QLabel>(&d, "autoLabel");
    child<QCheckBox>(&d, "minSegFromSpeed")->setChecked(true);
    QVERIFY(!minSeg->isEnabled());
    // The dialog is never shown, so isVisible() would be false for every child. isHidden() reports
    // only whether the label itself was hidden.
    QVERIFY(!autoLabel->isHidden());
    child<QCheckBox>(&d, "minSegFromSpeed")->setChecked(false);
    QVERIFY(minSeg->isEnabled());
    QVERIFY(autoLabel->isHidden());

    child<QCheckBox>(&d, "cornerEnabled")->setChecked(false);
    QVERIFY(!child<QSpinBox>(&d, "cornerAngle")->isEnabled());
    child<QCheckBox>(&d, "simpleMode")->setChecked(true);
    QVERIFY(child<QSpinBox>(&d, "preFire")->isEnabled());
    QVERIFY(child<QSpinBox>(&d, "preheat")->isEnabled());

    // Disabled groups are still written.
    child<QCheckBox>(&d, "precisionEnabled")->setChecked(false);
    // Disabling a spin box stops user input, not setValue(), so 77 µm has to arrive as 0.077 mm
    // even with the precision switch off.
    child<QSpinBox>(&d, "minSegment")->setValue(77);
    d.onOkClicked();
    QCOMPARE(settings()->pathMinSegmentMM(), 0.077);
    QVERIFY(!settings()->pathPrecisionEnabled());
}

void TestPathPrecisionDialog::storedSagittaCriterionOpensSagittaFields()
{
    settings()->setMergeCriterion(1);
    PathPrecisionDialog d;
    QVERIFY(!child<QDoubleSpinBox>(&d, "cutFactor")->isEnabled());
    QVERIFY(child<QSpinBox>(&d, "sagitta")->isEnabled());
    QCOMPARE(child<QLabel>(&d, "criterionHint")->text(), QStringLiteral("按形状偏差切段，曲线更精确"));
    // The fields and the hint follow the combo box at once, without OK. Index 0 selects the cut
    // factor and index 1 the sagitta, the same numbers that are stored.
    child<QComboBox>(&d, "criterion")->setCurrentIndex(0);
    QVERIFY(child<QDoubleSpinBox>(&d, "cutFactor")->isEnabled());
    QVERIFY(!child<QSpinBox>(&d, "sagitta")->isEnabled());
    QCOMPARE(child<QLabel>(&d, "criterionHint")->text(), QStringLiteral("按累积长度切段，通用"));
}

void TestPathPrecisionDialog::missingManualNamesTheFolder()
{
    QFile::remove(AppPaths::dataPath(QStringLiteral("path_precision_manual.html")));
    // The recorder is not handed to the dialog, so it has to be alive when help is clicked.
    RecordingPrompts prompts;
    PathPrecisionDialog d;
    child<QPushButton>(&d, "help")->click();
    // Comparing the whole list also proves that no attempt to open a URL was recorded.
    QCOMPARE(prompts.calls,
             QStringList{QStringLiteral("message1|帮助|未找到帮助文档：\n%1/path_precision_manual.html\n\n"
                                        "请确认安装目录下存在 path_precision_manual.html。")
                             .arg(AppPaths::dataDir())});
}

void TestPathPrecisionDialog::manualThatWillNotOpenWarns()
{
    const QString path = AppPaths::dataPath(QStringLiteral("path_precision_manual.html"));
    QFile manual(path);
    // The file has to exist, otherwise the handler would stop at the missing-manual message and
    // never try to open it.
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.write("<html></html>");
    manual.close();
    RecordingPrompts prompts;
    prompts.urlOpens = false;
    PathPrecisionDialog d;
    d.onHelpClicked();
    // Removed before the comparisons, because a failing QCOMPARE returns from the function and
    // would leave the file behind for later tests.
    QFile::remove(path);
    QCOMPARE(prompts.calls.size(), 2);
    QCOMPARE(prompts.calls.at(0), QStringLiteral("openUrl||") + QUrl::fromLocalFile(path).toString());
    QCOMPARE(prompts.calls.at(1), QStringLiteral("message2|帮助|无法打开帮助文档：\n%1").arg(path));
}

QTEST_MAIN(TestPathPrecisionDialog)
#include "tst_pathprecisiondialog.moc"
