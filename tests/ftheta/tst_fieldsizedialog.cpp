/*
 * Drives a field-size dialog through its child widgets and slots, and checks the tables on disk,
 * the stored settings, the recorded prompts and what reaches the marking controller. Tests
 * typically set up a prompt recorder, then a dialog over no controller, a recording fake or a TCP
 * controller that talks to a simulated card. State that outlives a dialog sits in the settings
 * store, the application settings and the tables folder, and is emptied before each test. What a
 * dialog should find on opening must therefore be written before it is constructed. The card tests
 * also need the simulator started before the controller connects, and they wait on its counters
 * because the job runs asynchronously.
 */
#include "cardsimthread.h"
#include "common/cardsimrecords.h"
#include "common/fakemarkcontroller.h"
#include "common/recordingprompts.h"
#include "controller/mockmarkcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "dialogs/settings/settingstesthelpers.h"
#include "ftheta/fieldsizedialog.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetagridview.h"
#include "ftheta/fthetatable.h"
#include "platform/apppaths.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using SettingsTest::child;

namespace {

// Records every installation, and whether the active table's file still
// existed when it came.
class RecordingController : public FakeMarkController
{
public:
    // One recorded call. The shared pointers keep the installed objects alive, so a later
    // comparison by address cannot be fooled by a freed and reused one.
    struct Install
    {
        // Null together with the corrector when the dialog takes the correction away, as the
        // deletion test checks.
        std::shared_ptr<FThetaTable> table;
        std::shared_ptr<FThetaCorrector> corrector;
        bool watchedFileExists = false;
    };
    QList<Install> installs;
    // Empty means nothing is watched, and every installation then records false. Set it after the
    // dialog is open to leave the opening installation out of the check.
    QString watchedFile;

    void setFThetaCorrection(std::shared_ptr<FThetaTable> table, std::shared_ptr<FThetaCorrector> corrector) override
    {
        // The file is looked up during the call, not when the test reads the list. That captures
        // the order of events: true here and a missing file afterwards means the installation came
        // before the deletion.
        installs.append({table, corrector, !watchedFile.isEmpty() && QFile::exists(watchedFile)});
    }
};

// A fresh object on each call, which goes away with the returned pointer. QSettings objects for
// the same organization and application in one process see each other's changes at once, so a
// value written here is visible to a dialog built next.
std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QStringLiteral("TARVEX"), QStringLiteral("TARVEX"));
}

// Tests compare this string directly with the dialog's active path and the combo box data, so it
// has to be joined in the same form, with a forward slash.
QString tableFile(const QString& name)
{
    return FThetaTable::defaultDir() + QLatin1Char('/') + name;
}

// A 100 x 100 mm table at the given ratio, written to the tables folder.
std::shared_ptr<FThetaTable> writeTable(const QString& fileName, double ratio = 0.7, int cols = 5, int rows = 5)
{
    // The ratio is set before the grid is laid out, because the nodes span the field times the
    // ratio: 100 mm at 0.7 puts them from -35 to 35, five columns being 17.5 mm apart.
    auto t = std::make_shared<FThetaTable>();
    t->name = FThetaTable::nameFromPath(fileName);
    t->correctionRatio = ratio;
    t->initMeasureGrid(cols, rows, 100, 100);
    // QVERIFY returns without a value and so cannot be used in a function that returns one. A
    // failed write ends the whole run instead of letting tests continue without their table.
    if (!t->saveToFile(tableFile(fileName)))
        qFatal("cannot write %s", qPrintable(fileName));
    return t;
}

// Reads a JSON array [x, y]. A missing or malformed value turns into (0, 0) rather than an error,
// which the corner checks at 35 mm from the axes would still notice.
QPointF pointOf(const QJsonValue& v)
{
    return QPointF(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
}

} // namespace

// Holds the slots Qt Test runs in their declared order, plus helpers for the simulated card and
// the store. The temporary directory is a member so that the redirected settings folder lasts from
// initTestCase() to the end of the run.
class TestFieldSizeDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_userStore;
    // Null except in tests that call startCard(). connectTo() and the counter checks dereference
    // it without asking, so startCard() has to succeed first.
    std::unique_ptr<CardSimThread> m_sim;

    // Port 0 lets the system choose a free port, which connectTo() then asks for, so no fixed port
    // has to be available. Recorded jobs go to recordDir, which has to exist as long as the card
    // writes to it.
    bool startCard(const QString& recordDir, int packetsPerSecond)
    {
        CardSimConfig c;
        c.port = 0;
        c.packetsPerSecond = packetsPerSecond;
        c.recordDir = recordDir;
        m_sim = std::make_unique<CardSimThread>(c);
        return m_sim->start();
    }
    // The connection is established through the event loop, so the wait has to keep that loop
    // turning; a plain sleep would never see the state change. Gives up with false after 5
    // seconds, which callers turn into a failure with QVERIFY.
    bool connectTo(TcpMarkController& ctl)
    {
        ctl.connectToDevice(QStringLiteral("127.0.0.1"), m_sim->port());
        return QTest::qWaitFor(
            [&] { return ctl.connectionState() == MarkController::ConnectionState::Connected; }, 5000);
    }
    // Leaves the store as an earlier session would have. The dialog reads these values when it
    // opens, so this has to come before its constructor.
    static void rememberTable(const QString& path, bool enabled)
    {
        const auto s = store();
        s->setValue(QStringLiteral("ftheta/activeTablePath"), path);
        s->setValue(QStringLiteral("ftheta/enabled"), enabled);
    }
    // The status line is the dialog's visible result of building, marking and resizing, so tests
    // compare its full text.
    static QString status(QObject* d) { return child<QLabel>(d, "fthetaStatusLabel")->text(); }

private slots:
    // QSettings::setPath() affects objects created after the call, not existing ones, so it has to
    // run before the first store(). Both formats are redirected to the same temporary folder.
    void initTestCase()
    {
        QVERIFY(m_userStore.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userStore.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_userStore.path());
    }
    // Runs before each test function, and again before each data row.
    // firstOpeningListsAndLoadsTheDefaultTable() depends on it: it expects listFiles() to be
    // empty, which a table left by an earlier test would spoil.
    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        QDir(FThetaTable::defaultDir()).removeRecursively();
        store()->clear();
    }
    // Runs after a test function has returned, also when a check failed midway. The function's
    // local controller, dialog and job folder are already destroyed by then, so the card is the
    // last to go.
    void cleanup() { m_sim.reset(); }

    void sanitizeFileName_data();
    void sanitizeFileName();
    void newTableProposalAvoidsAnExistingName();
    void newTableWithAnEmptyNameIsRefused();
    void firstOpeningListsAndLoadsTheDefaultTable();
    void deletingTheDefaultTableRecreatesIt();
    void deletingWithTheSwitchOnRemovesTheCorrectionFirst();
    void openingWithTheSwitchOnInstallsTheRememberedTable();
    void openingWithoutARememberedPathKeepsTheSwitchOff();
    void applyWithTheSwitchOffBuildsButMarksUncorrected();
    void failedBuildIsReported();
    void loadingATableShowsItsArea();
    void fileNamesStayTextInTheInfoLine();
    void gridClickSelectsTheNodeInThePanel();
    void iterateModeAddsThisPassToTheBase();
    void markAllWithNothingFilledAsksNothing();
    void moreColumnsKeepEveryNodeFilled();
    void changingTheAreaDropsTheMeasurements();
    void testGridRefusals();
    void testGridOfASimulatedControllerIsRefused();
    void testGridIsMarkedOnTheCard();
    void abortedTestGridLeavesTheCardReady();
    void escWhileTheTestGridMarksStopsItAndKeepsTheDialog();
    void setFieldSizeScalesEveryNode();
    void setFieldSizeReinstallsWhenSwitchedOn();
    void exitStoresTheChoiceButNotTheGalvoSettings();
    void applyStoresSettingsAndTheTable();
    void failedTableWriteIsReported();
    void helpListsTheTriedPlaces();
    void mainWindowOpensItModally();
};

// Each row gives a typed name and the file name expected without its extension. In the first,
// trimming gives "a/b:c.", the slash and the colon become underscores, and the trailing dot is
// dropped, leaving "a_b_c".
void TestFieldSizeDialog::sanitizeFileName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");
    QTest::newRow("reserved and trailing dot") << QStringLiteral("  a/b:c.  ") << QStringLiteral("a_b_c");
    QTest::newRow("three slashes") << QStringLiteral("///") << QStringLiteral("___");
    // Once spaces and dots are stripped nothing is left, and the fallback name takes over. The row
    // of slashes above does not get there, since each slash turns into an underscore first and
    // something remains.
    QTest::newRow("dots between spaces") << QStringLiteral(" .. ") << QStringLiteral("default");
    // The final \x01 is not white space, so trimming leaves it and it becomes an underscore of its
    // own: two control characters, two underscores.
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01") << QStringLiteral("a_b_");
    // Seven reserved characters in front of the x give seven underscores; a run of them is not
    // merged into one.
    QTest::newRow("every reserved one") << QStringLiteral("\\*?\"<>|x") << QStringLiteral("_______x");
    QTest::newRow("chinese kept") << QStringLiteral("校正 1") << QStringLiteral("校正 1");
}

// Called on the class without a dialog, so the rows check the name rule alone, apart from prompts
// and files.
void TestFieldSizeDialog::sanitizeFileName()
{
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QCOMPARE(FieldSizeDialog::sanitizeFileName(typed), file);
}

void TestFieldSizeDialog::newTableProposalAvoidsAnExistingName()
{
    // Declared before the dialog, here and in the other tests, so it is in place while the
    // constructor runs and is destroyed after the dialog.
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    d.onNewTableClicked(); // cancelled
    QCOMPARE(prompts.lastTextInitial, QStringLiteral("新建表"));
    writeTable(QStringLiteral("新建表.ftheta"));
    d.onNewTableClicked();
    // The plain proposal is taken now, so the dialog offers one made of date and time. The clock
    // makes the exact text unpredictable, so just the shape is checked: eight digits, an
    // underscore, six digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^表_\\d{8}_\\d{6}$")).match(prompts.lastTextInitial).hasMatch(),
             qPrintable(prompts.lastTextInitial));

    // The queued text answers the next name prompt. The typed name goes through the same rule as
    // in sanitizeFileName(), and the cleaned form is used for the file, the combo box entry and
    // the name inside the table alike.
    prompts.texts << QStringLiteral("  a/b:c.  ");
    d.onNewTableClicked();
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("a_b_c.ftheta")));
    QVERIFY(QFile::exists(d.activeTablePath()));
    QCOMPARE(child<QComboBox>(&d, "tableCombo")->currentText(), QStringLiteral("a_b_c.ftheta"));
    QCOMPARE(d.table()->name, QStringLiteral("a_b_c"));
}

void TestFieldSizeDialog::newTableWithAnEmptyNameIsRefused()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    const QStringList before = FThetaTable::listFiles();
    // Three spaces are an entered text, not a cancelled prompt, so the user gets a message.
    // Comparing the file list before and after shows that no file was created on the way.
    prompts.texts << QStringLiteral("   ");
    d.onNewTableClicked();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message1|新建校正表|名称不能为空。"));
    QCOMPARE(FThetaTable::listFiles(), before);

    // An existing name asks; anything but Yes keeps the old file.
    writeTable(QStringLiteral("x.ftheta"), 0.5);
    prompts.texts << QStringLiteral("x");
    prompts.buttons << QMessageBox::No;
    d.onNewTableClicked();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message4|文件已存在|名为「x.ftheta」的文件已存在。\n是否覆盖？"));
    // Read back from disk, since the dialog's own table would not tell whether the file was
    // touched. The ratio of 0.5 marks the old file: a new table made here would carry 0.7.
    FThetaTable kept;
    QVERIFY(kept.loadFromFile(tableFile(QStringLiteral("x.ftheta"))));
    QCOMPARE(kept.correctionRatio, 0.5);
}

void TestFieldSizeDialog::firstOpeningListsAndLoadsTheDefaultTable()
{
    RecordingPrompts prompts;
    // Confirms the starting point: the one entry found below was created by the dialog on opening,
    // not left in the folder.
    QVERIFY(FThetaTable::listFiles().isEmpty());
    FieldSizeDialog d(nullptr);
    auto* combo = child<QComboBox>(&d, "tableCombo");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("default.ftheta"));
    QCOMPARE(combo->currentData().toString(), tableFile(QStringLiteral("default.ftheta")));
    QVERIFY(d.table());
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("default.ftheta")));
    QCOMPARE(d.table()->correctionRatio, 0.7);
    // The default grid has 5 x 5 nodes. The grid view is compared by address further down, because
    // it has to draw the very table the panel edits and not a copy.
    QCOMPARE(d.table()->measures.size(), 25);
    QVERIFY(child<QPushButton>(&d, "deleteTableButton")->isEnabled());
    QVERIFY(child<QLabel>(&d, "tableInfoLabel")->text().contains(QStringLiteral("正在使用：default.ftheta")));
    QCOMPARE(d.gridView()->table(), d.table());
    QVERIFY(prompts.calls.isEmpty());
}

void TestFieldSizeDialog::deletingTheDefaultTableRecreatesIt()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    d.table()->measures[3].filled = true;
    QVERIFY(d.table()->saveToFile(d.activeTablePath()));
    // Holding on to the old table keeps its address in use, so the comparison by address after the
    // deletion cannot match by chance.
    const std::shared_ptr<FThetaTable> before = d.table();
    // The column count stays in the box after the deletion, and the recreated default table takes
    // it: 7 columns, not 5.
    child<QSpinBox>(&d, "gridColsSpin")->setValue(7); // also rebuilds the active table
    prompts.buttons << QMessageBox::Yes;
    d.onDeleteTableClicked();
    QCOMPARE(prompts.calls.size(), 1);
    QVERIFY(prompts.calls.first().startsWith(
        QStringLiteral("message2|删除校正表|确定要删除校正表：\n\n    default.ftheta\n\n删除后无法恢复。\n\n注意：这是默认表")));
    QVERIFY(d.table());
    QVERIFY(d.table() != before);
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("default.ftheta")));
    QCOMPARE(child<QComboBox>(&d, "tableCombo")->currentText(), QStringLiteral("default.ftheta"));
    // Empty again, with the node counts entered.
    QCOMPARE(d.table()->gridCols, 7);
    // The old table had filled nodes, both in its file and after the rebuild. Finding none filled
    // shows that the default was made anew and not reloaded.
    for (const FThetaTable::MeasurePoint& p : d.table()->measures)
        QVERIFY(!p.filled);

    // Anything but Yes keeps the table.
    prompts.buttons << QMessageBox::No;
    // With No the path must still be active and its file present, so the deletion may not begin
    // before the answer is in.
    d.onDeleteTableClicked();
    QVERIFY(QFile::exists(d.activeTablePath()));
}

// With the switch on, the controller holds the table being deleted. The expected order is: install
// nothing, remove the file, turn the switch off in the box and in the store, then fall back to the
// default table.
void TestFieldSizeDialog::deletingWithTheSwitchOnRemovesTheCorrectionFirst()
{
    RecordingPrompts prompts;
    writeTable(QStringLiteral("b.ftheta"));
    rememberTable(tableFile(QStringLiteral("b.ftheta")), true);
    RecordingController ctl;
    FieldSizeDialog d(&ctl);
    QCOMPARE(ctl.installs.size(), 1);
    QVERIFY(ctl.installs.first().table);
    // Watched only from here on, so the first installation, made while opening, plays no part in
    // the order check.
    ctl.watchedFile = tableFile(QStringLiteral("b.ftheta"));
    prompts.buttons << QMessageBox::Yes;
    d.onDeleteTableClicked();
    QVERIFY(!QFile::exists(ctl.watchedFile));
    QCOMPARE(ctl.installs.size(), 2);
    // Both pointers have to be null, as a table without its corrector, or the reverse, would be
    // half an installation.
    QVERIFY(!ctl.installs.at(1).table && !ctl.installs.at(1).corrector);
    QVERIFY(ctl.installs.at(1).watchedFileExists); // before the file went
    QVERIFY(!child<QCheckBox>(&d, "enableFThetaCheck")->isChecked());
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("default.ftheta")));
    QCOMPARE(store()->value(QStringLiteral("ftheta/enabled")).toBool(), false);
}

void TestFieldSizeDialog::openingWithTheSwitchOnInstallsTheRememberedTable()
{
    RecordingPrompts prompts;
    writeTable(QStringLiteral("a.ftheta"));
    // Two tables besides the remembered state make the choice visible: picking the first file in
    // the list would give a.ftheta.
    writeTable(QStringLiteral("b.ftheta"));
    rememberTable(tableFile(QStringLiteral("b.ftheta")), true);
    store()->setValue(QStringLiteral("ftheta/algorithmId"), QStringLiteral("bilinear"));
    RecordingController ctl;
    FieldSizeDialog d(&ctl);
    QVERIFY(child<QCheckBox>(&d, "enableFThetaCheck")->isChecked());
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("b.ftheta")));
    QCOMPARE(ctl.installs.size(), 1);
    // Compared by address: the controller and the dialog share one table and one corrector, so the
    // table edited in the dialog is the one installed.
    QCOMPARE(ctl.installs.first().table, d.table());
    QCOMPARE(ctl.installs.first().corrector, d.corrector());
    // The table's own algorithm ("bilinear" as written) wins.
    QCOMPARE(d.corrector()->algorithmId(), QStringLiteral("bilinear"));
}

// Covers two stores that say "enabled" without a usable table: an empty path, and a path whose
// file does not exist. Both openings use the same controller, so the empty installation list at
// the end speaks for the two of them.
void TestFieldSizeDialog::openingWithoutARememberedPathKeepsTheSwitchOff()
{
    RecordingPrompts prompts;
    writeTable(QStringLiteral("b.ftheta"));
    rememberTable(QString(), true);
    RecordingController ctl;
    {
        // The inner scope destroys the first dialog before the store is rewritten for the second
        // case.
        FieldSizeDialog d(&ctl);
        QVERIFY(!child<QCheckBox>(&d, "enableFThetaCheck")->isChecked());
        QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("default.ftheta")));
        QVERIFY(ctl.installs.isEmpty());
    }
    // A remembered table that is gone: switch off, default table, no box.
    rememberTable(tableFile(QStringLiteral("gone.ftheta")), true);
    FieldSizeDialog d(&ctl);
    QVERIFY(!child<QCheckBox>(&d, "enableFThetaCheck")->isChecked());
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("default.ftheta")));
    QVERIFY(ctl.installs.isEmpty());
    QVERIFY(prompts.calls.isEmpty());
}

// Separates building the lookup table from putting it to use. With the switch off, applying builds
// it but leaves the controller's galvo without a table; turning the switch on then installs the
// finished one.
void TestFieldSizeDialog::applyWithTheSwitchOffBuildsButMarksUncorrected()
{
    RecordingPrompts prompts;
    TcpMarkController ctl;
    QSignalSpy log(&ctl, &TcpMarkController::logMessage);
    FieldSizeDialog d(&ctl);
    // No node is filled yet, so applying is refused with a message. onMarkAllFilled() then gives
    // the build its 25 points.
    d.onApplyCorrectionClicked();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message1|应用校正|请先填写至少一个测量点的实际位置。"));
    d.onMarkAllFilled();
    d.onApplyCorrectionClicked();
    QVERIFY(!d.table()->lutDirty);
    // Kept to detect a rebuild: the same time after the switch is turned on means that the
    // existing lookup table was reused, which the controller's log line also reports as cached.
    const QDateTime built = d.table()->lutGeneratedAt;
    QVERIFY(built.isValid());
    QVERIFY(!ctl.correctedGalvo()->fthetaTable);
    QCOMPARE(status(&d), QStringLiteral("✓ 已生成 LUT（25 个测量点）。当前未勾选\"启用校正\"，打标时校正不会生效。"));
    QVERIFY(prompts.calls.last().startsWith(QStringLiteral("message1|应用校正|LUT 已生成。")));
    QVERIFY(child<QLabel>(&d, "tableInfoLabel")->text().contains(QStringLiteral("（刚刚）")));

    // Drops the messages of the steps so far, so the count of one belongs to the switch alone.
    log.clear();
    child<QCheckBox>(&d, "enableFThetaCheck")->setChecked(true);
    QCOMPARE(ctl.correctedGalvo()->fthetaTable, d.table());
    QCOMPARE(d.table()->lutGeneratedAt, built); // no rebuild
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.first().first().toString(), QStringLiteral("[Duzev] F-Theta 校正：已启用（缓存 LUT）"));
    QCOMPARE(store()->value(QStringLiteral("ftheta/enabled")).toBool(), true);

    d.onApplyCorrectionClicked();
    QCOMPARE(status(&d), QStringLiteral("✓ 已应用校正并生效（25 个测量点）"));
    child<QCheckBox>(&d, "enableFThetaCheck")->setChecked(false);
    QVERIFY(!ctl.correctedGalvo()->fthetaTable);
}

// Brings about a failing build by choosing an algorithm that needs at least 4 x 4 nodes for a 3 x
// 3 grid. The failure has to leave three traces: a message, a table still marked dirty, and a
// controller without a table.
void TestFieldSizeDialog::failedBuildIsReported()
{
    RecordingPrompts prompts;
    TcpMarkController ctl;
    FieldSizeDialog d(&ctl);
    child<QCheckBox>(&d, "enableFThetaCheck")->setChecked(true);
    child<QSpinBox>(&d, "gridColsSpin")->setValue(3); // every node filled
    child<QSpinBox>(&d, "gridRowsSpin")->setValue(3);
    auto* algorithms = child<QComboBox>(&d, "algorithmCombo");
    algorithms->setCurrentIndex(algorithms->findData(QStringLiteral("bspline"))); // needs 4 x 4
    QCOMPARE(d.corrector()->algorithmId(), QStringLiteral("bspline"));
    // Earlier steps with the switch on may have put up messages of their own; clearing them makes
    // the count below that of the apply click.
    prompts.calls.clear();
    d.onApplyCorrectionClicked();
    QCOMPARE(prompts.calls.size(), 1);
    QVERIFY2(prompts.calls.first().startsWith(QStringLiteral("message2|应用校正|LUT 生成失败")),
             qPrintable(prompts.calls.first()));
    QVERIFY(!status(&d).startsWith(QStringLiteral("✓")));
    QVERIFY(d.table()->lutDirty);
    // Marking through a table nothing was built for would send every mark wrong.
    QVERIFY(!ctl.correctedGalvo()->fthetaTable);

    // Another algorithm builds, and the switch makes it count at once.
    algorithms->setCurrentIndex(algorithms->findData(QStringLiteral("bilinear")));
    QVERIFY(!d.table()->lutDirty);
    QCOMPARE(ctl.correctedGalvo()->fthetaTable, d.table());
}

void TestFieldSizeDialog::loadingATableShowsItsArea()
{
    RecordingPrompts prompts;
    writeTable(QStringLiteral("half.ftheta"), 0.5);
    FieldSizeDialog d(nullptr);
    auto* ratio = child<QDoubleSpinBox>(&d, "correctionRatioSpin");
    // The box shows percent while the table stores a fraction: 0.7 appears as 70, and 0.5 as 50
    // after loading.
    QCOMPARE(ratio->value(), 70.0);
    auto* combo = child<QComboBox>(&d, "tableCombo");
    combo->setCurrentIndex(combo->findText(QStringLiteral("half.ftheta")));
    QCOMPARE(d.table()->correctionRatio, 0.5);
    QCOMPARE(ratio->value(), 50.0);
    // The first node lies at minus half the measured width: 100 mm x 0.5 / 2 = 25. Loading has to
    // update the ratio box without the box acting as if the user had changed the area, which would
    // drop the measurements.
    QCOMPARE(d.table()->measures.at(0).theoX, -25.0); // not rebuilt by the box
    QCOMPARE(child<QLabel>(&d, "ratioHintLabel")->text(), QStringLiteral("幅面 100.0×100.0 mm，实际测量 50.0×50.0 mm"));
    // A new table takes that ratio.
    prompts.texts << QStringLiteral("n");
    d.onNewTableClicked();
    QCOMPARE(d.table()->correctionRatio, 0.5);
}

void TestFieldSizeDialog::fileNamesStayTextInTheInfoLine()
{
    RecordingPrompts prompts;
    // The name holds the characters that mean something in rich text. The label has to escape the
    // name but keep its own markup, hence the plain closing tag at the end of the expected text.
    writeTable(QStringLiteral("<b>x&y.ftheta"));
    FieldSizeDialog d(nullptr);
    auto* combo = child<QComboBox>(&d, "tableCombo");
    combo->setCurrentIndex(combo->findText(QStringLiteral("<b>x&y.ftheta")));
    const QString info = child<QLabel>(&d, "tableInfoLabel")->text();
    QVERIFY2(info.contains(QStringLiteral("正在使用：&lt;b&gt;x&amp;y.ftheta</b>")), qPrintable(info));

    // A broken file: the reader's text, shown as it is.
    QFile broken(tableFile(QStringLiteral("<i>broken.ftheta")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Valid JSON, but an array. Parsing succeeds and the reader fails one step later, where it
    // asks for an object, which is the message expected below.
    broken.write("[1]");
    broken.close();
    FieldSizeDialog d2(nullptr);
    auto* combo2 = child<QComboBox>(&d2, "tableCombo");
    // Taken before the failing selection, as a failed load must leave the dialog with the table it
    // had.
    const QString before = d2.activeTablePath();
    QVERIFY(!before.isEmpty());
    prompts.calls.clear();
    combo2->setCurrentIndex(combo2->findText(QStringLiteral("<i>broken.ftheta")));
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("message2|加载失败|无法加载校正表：文件格式错误：不是 JSON 对象")});
    QCOMPARE(d2.activeTablePath(), before); // the previous table stays
}

void TestFieldSizeDialog::gridClickSelectsTheNodeInThePanel()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    FThetaGridView* view = d.gridView();
    // Nodes are numbered row by row, so the centre of the 5 x 5 grid at (0, 0) is row 2, column 2:
    // 2 x 5 + 2 = 12. Asking the view for the pixel keeps the click right whatever the widget's
    // size.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->toPixel(0, 0).toPoint());
    QCOMPARE(d.selectedPoint(), 12);
    QCOMPARE(child<QLabel>(&d, "pointCaptionLabel")->text(), QStringLiteral("点 2-2    理论 (0.000, 0.000) mm"));
    QCOMPARE(child<QLabel>(&d, "pointDeltaLabel")->text(), QStringLiteral("尚未测量"));
    QVERIFY(child<QDoubleSpinBox>(&d, "realXSpin")->isEnabled());
    // Typing a value is enough to make the node count as measured. The difference is 0.3 - 0 =
    // 0.300 mm, which as the one filled node is also the largest error.
    child<QDoubleSpinBox>(&d, "realXSpin")->setValue(0.3);
    QCOMPARE(d.table()->measures.at(12).realX, 0.3);
    QVERIFY(d.table()->measures.at(12).filled);
    QCOMPARE(child<QLabel>(&d, "pointDeltaLabel")->text(), QStringLiteral("ΔX 0.300 mm    ΔY 0.000 mm"));
    QCOMPARE(child<QLabel>(&d, "filledCountLabel")->text(), QStringLiteral("已填：1/25"));
    QCOMPARE(child<QLabel>(&d, "maxErrorLabel")->text(), QStringLiteral("最大：0.300 mm"));
    // Sets the measured position back to the nominal one, so the 0.3 is gone but the node stays
    // filled. The view is then rendered and the pixel at the node compared with the exact colour
    // of such a node.
    d.onMarkPointFilled();
    QCOMPARE(d.table()->measures.at(12).realX, 0.0);
    QCOMPARE(view->grab().toImage().pixelColor(view->toPixel(0, 0).toPoint()), QColor(0x22, 0xC5, 0x5E));

    // Another table: nothing selected.
    writeTable(QStringLiteral("other.ftheta"));
    prompts.texts << QStringLiteral("other2");
    // An index into the old table means nothing in the new one, so the selection is cleared in the
    // dialog and in the view.
    d.onNewTableClicked();
    QCOMPARE(d.selectedPoint(), -1);
    QCOMPARE(view->selectedIndex(), -1);
    QCOMPARE(child<QLabel>(&d, "pointCaptionLabel")->text(), QStringLiteral("点击上方网格选择测量点"));
}

// In iterate mode the typed figure is this pass's reading, and its error against the nominal
// position is added to a base. The base is fixed when the mode is switched on: 10.05 + (10.02 -
// 10.00) = 10.07.
void TestFieldSizeDialog::iterateModeAddsThisPassToTheBase()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    auto t = d.table();
    // A node with a nominal x of 10 and 10.050 from the last pass.
    FThetaTable::MeasurePoint& p = t->measures[13];
    p.theoX = 10.0;
    p.realX = 10.05;
    p.filled = true;
    // Selecting the node loads its values into the panel, so the changes made directly to the
    // table have to come first.
    d.onGridPointSelected(13);
    child<QCheckBox>(&d, "iterateModeCheck")->setChecked(true);
    auto* x = child<QDoubleSpinBox>(&d, "realXSpin");
    QCOMPARE(x->value(), 10.05);
    x->setValue(10.02);
    QCOMPARE(t->measures[13].realX, 10.07);
    QCOMPARE(child<QLabel>(&d, "iterateHintLabel")->text(), QStringLiteral("本轮 X=10.020 → real=10.070（基准 10.050）"));
    QCOMPARE(x->value(), 10.07); // the box shows the sum
    // The sum is formed from the base again and not from the 10.07 now shown: 10.05 + 0.01 =
    // 10.06. Otherwise correcting a typing mistake would add both readings.
    x->setValue(10.01);
    QCOMPARE(t->measures[13].realX, 10.06);
    QCOMPARE(child<QLabel>(&d, "iterateHintLabel")->text(), QStringLiteral("本轮 X=10.010 → real=10.060（基准 10.050）"));
    // A new pass starts from where the node stands now.
    child<QCheckBox>(&d, "iterateModeCheck")->setChecked(false);
    child<QCheckBox>(&d, "iterateModeCheck")->setChecked(true);
    x->setValue(10.02);
    QCOMPARE(t->measures[13].realX, 10.08);

    // Iterate mode off: the figure is stored as it is; the same figure again changes nothing.
    child<QCheckBox>(&d, "iterateModeCheck")->setChecked(false);
    x->setValue(10.5);
    QCOMPARE(t->measures[13].realX, 10.5);
    // Cleared by hand so that a later change would show.
    t->lutDirty = false;
    // The slot is called directly, because a spin box already at 10.5 sends no signal when it is
    // set to 10.5 again.
    d.onRealXChanged(10.5);
    QVERIFY(!t->lutDirty);
}

void TestFieldSizeDialog::markAllWithNothingFilledAsksNothing()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    // With no node filled there is nothing to overwrite, so no question is asked. The three cases
    // differ: none filled acts at once, all filled reports that nothing is to do, some filled asks
    // first.
    d.onMarkAllFilled();
    QVERIFY(prompts.calls.isEmpty());
    for (const FThetaTable::MeasurePoint& p : d.table()->measures) {
        QVERIFY(p.filled);
        QCOMPARE(p.realX, p.theoX);
    }
    QCOMPARE(status(&d), QStringLiteral("✓ 已将全部点标记为已测（实测 = 理论）"));
    d.onMarkAllFilled();
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("message1|标记全部为已测|当前所有点已经是已测状态。")});

    // With some filled it asks; No changes nothing.
    d.onClearSelectedPoint();
    // This answer is used up by the clearing step on the next line; the No queued later goes to
    // the question about marking all.
    prompts.buttons << QMessageBox::Yes;
    d.onClearMeasuresClicked();
    // Written straight into the table, so the "1" in the question shows that the filled nodes are
    // counted there at the time of the click. Node 1 staying unfilled then proves that No changed
    // nothing.
    d.table()->measures[0].filled = true;
    d.table()->measures[0].realX = 1;
    prompts.buttons << QMessageBox::No;
    d.onMarkAllFilled();
    QVERIFY(prompts.calls.last().startsWith(QStringLiteral("message4|标记全部为已测|将把所有未测点标记为已测（实测 = 理论）。\n已填的 1 个")));
    QVERIFY(!d.table()->measures[1].filled);
}

// Changing the node count carries the measured error over to the new nodes, and all 7 x 5 = 35 of
// them count as filled, although one had been measured. The corner node exists in both grids, so
// its error of 0.4 must come through unchanged.
void TestFieldSizeDialog::moreColumnsKeepEveryNodeFilled()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    d.table()->measures[0].realX += 0.4; // top-left corner error
    d.table()->measures[0].filled = true;
    d.onGridPointSelected(3);
    child<QSpinBox>(&d, "gridColsSpin")->setValue(7);
    QCOMPARE(d.table()->gridCols, 7);
    QCOMPARE(d.table()->measures.size(), 35);
    for (const FThetaTable::MeasurePoint& p : d.table()->measures)
        QVERIFY(p.filled);
    QCOMPARE(d.table()->measures[0].realX - d.table()->measures[0].theoX, 0.4);
    // The same index would now name another place: node 3 lay at x = 17.5 with five columns and
    // lies at x = 0 with seven. Hence the selection is dropped.
    QCOMPARE(d.selectedPoint(), -1);
    QCOMPARE(child<QLabel>(&d, "filledCountLabel")->text(), QStringLiteral("已填：35/35"));
    QVERIFY(child<QLabel>(&d, "tableInfoLabel")->text().contains(QStringLiteral("网格 7 × 5")));
}

void TestFieldSizeDialog::changingTheAreaDropsTheMeasurements()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    d.onMarkAllFilled();
    auto* ratio = child<QDoubleSpinBox>(&d, "correctionRatioSpin");
    // A new ratio moves the nodes, to 100 x 0.8 / 2 = 40 mm at the edge, so readings taken at the
    // old positions no longer apply. They are dropped without a question, unlike when the node
    // count changes.
    ratio->setValue(80);
    QVERIFY(prompts.calls.isEmpty());
    QCOMPARE(d.table()->correctionRatio, 0.8);
    QCOMPARE(d.table()->measures[0].theoX, -40.0);
    for (const FThetaTable::MeasurePoint& p : d.table()->measures)
        QVERIFY(!p.filled);
    // Back to the value in force: nothing happens.
    d.table()->measures[0].filled = true;
    ratio->setValue(80);
    QVERIFY(d.table()->measures[0].filled);
}

// Takes the refusals one after the other: no controller, one that is not connected, one that is
// busy. Each has its own message, and the dialog and the unconnected controller must stay idle
// after it.
void TestFieldSizeDialog::testGridRefusals()
{
    RecordingPrompts prompts;
    {
        FieldSizeDialog d(nullptr);
        d.onMarkTestGridClicked();
        QCOMPARE(prompts.calls.last(), QStringLiteral("message2|打标|控制器未初始化"));
    }
    TcpMarkController ctl;
    FieldSizeDialog d(&ctl);
    d.onMarkTestGridClicked();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message2|打标|控制卡未连接"));
    QVERIFY(!d.isTestGridRunning());
    QCOMPARE(ctl.operationState(), MarkController::OperationState::Idle);

    RecordingController busy;
    // The fake's state is set by hand, which reaches the busy check without a real job in
    // progress.
    busy.op = MarkController::OperationState::Busy;
    FieldSizeDialog d2(&busy);
    d2.onMarkTestGridClicked();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message2|打标|控制卡忙，请稍后"));
}

void TestFieldSizeDialog::testGridOfASimulatedControllerIsRefused()
{
    RecordingPrompts prompts;
    MockMarkController ctl;
    ctl.connectToDevice(QStringLiteral("127.0.0.1"), 8888);
    // The mock connects with a delay. Waiting for it makes sure that the refusal below is about
    // the kind of controller and not the missing connection.
    QTRY_COMPARE(ctl.connectionState(), MarkController::ConnectionState::Connected);
    FieldSizeDialog d(&ctl);
    d.onMarkTestGridClicked();
    QCOMPARE(prompts.calls.last(), QStringLiteral("message2|打标|当前控制器不支持测试打标"));
    QVERIFY(!d.isTestGridRunning());
    QVERIFY(child<QPushButton>(&d, "markTestGridButton")->isEnabled());
}

void TestFieldSizeDialog::testGridIsMarkedOnTheCard()
{
    QTemporaryDir jobs;
    QVERIFY(jobs.isValid());
    QVERIFY(startCard(jobs.path(), 0));
    RecordingPrompts prompts;
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    FieldSizeDialog d(&ctl);
    // The boxes show another field: the table's own 100 x 100 at 0.7 counts.
    child<QDoubleSpinBox>(&d, "fieldWidthSpin")->setValue(300);
    d.onMarkTestGridClicked();
    QVERIFY(prompts.calls.isEmpty());
    QVERIFY(d.isTestGridRunning());
    QVERIFY(!child<QPushButton>(&d, "markTestGridButton")->isEnabled());
    QVERIFY(child<QPushButton>(&d, "abortTestGridButton")->isEnabled());
    QCOMPARE(status(&d), QStringLiteral("正在打标测试网格（无校正，用于首次测量原始误差）..."));
    // Longer than the default wait, since the whole pattern has to be sent, executed and reported
    // back through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!d.isTestGridRunning(), 20000);
    QCOMPARE(status(&d), QStringLiteral("✓ 打标完成（无校正）。请测量并填入实测坐标，然后点【应用校正】生成 LUT"));
    // The card counts on its own side, and the record is read only after it has seen the job end;
    // reading earlier could find an incomplete file.
    QTRY_COMPARE(m_sim->simulator()->counters().jobsEnded, qint64(1));

    const QStringList files = QDir(jobs.path()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QList<QJsonObject> marks;
    for (const QJsonObject& o : CardSimRecords::readJsonLines(jobs.filePath(files.first())))
        if (o.value("type").toString() == QLatin1String("mark"))
            marks << o;
    QCOMPARE(marks.size(), 73);
    // The first mark is the upper edge of the measured area, from (-35, 35) to (35, 35). The
    // tolerance leaves room for the conversion to whole device steps and back.
    const QPointF from = pointOf(marks.first().value("from"));
    const QPointF to = pointOf(marks.first().value("to"));
    QVERIFY2(std::abs(from.x() + 35) < 1e-3 && std::abs(from.y() - 35) < 1e-3, qPrintable(QString::number(from.x())));
    QVERIFY2(std::abs(to.x() - 35) < 1e-3 && std::abs(to.y() - 35) < 1e-3, qPrintable(QString::number(to.x())));

    // Once finished, later jobs no longer reach the dialog.
    const QString finished = status(&d);
    emit ctl.markingFinished();
    QCOMPARE(status(&d), finished);
}

// An abort has to leave dialog, controller and card fit for another job. The second half proves it
// by marking a complete grid on the same connection.
void TestFieldSizeDialog::abortedTestGridLeavesTheCardReady()
{
    QTemporaryDir jobs;
    QVERIFY(jobs.isValid());
    QVERIFY(startCard(jobs.path(), 100000));
    RecordingPrompts prompts;
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    FieldSizeDialog d(&ctl);
    // About 1.3 s of pattern at the card's own rate.
    d.onMarkTestGridClicked();
    QVERIFY(d.isTestGridRunning());
    // Waits until the card has executed something, so the abort hits a job under way and not one
    // still being prepared.
    QTRY_VERIFY(m_sim->simulator()->counters().packetsExecuted > 0);
    d.onAbortTestGridClicked();
    QCOMPARE(status(&d), QStringLiteral("⚠ 已请求中止测试网格打标"));
    QVERIFY(!d.isTestGridRunning());
    QCOMPARE(ctl.operationState(), MarkController::OperationState::Idle);
    QVERIFY(child<QPushButton>(&d, "markTestGridButton")->isEnabled());
    // A lower bound and not an exact count. For the same reason the second run below compares with
    // a count taken just before it starts.
    QTRY_VERIFY(m_sim->simulator()->counters().jobsEnded >= 1);
    // The end of the aborted job is not reported to the dialog.
    QCOMPARE(status(&d), QStringLiteral("⚠ 已请求中止测试网格打标"));

    // The next job starts, and its end reaches the dialog.
    m_sim->simulator()->setPacketsPerSecond(0);
    const qint64 endedBefore = m_sim->simulator()->counters().jobsEnded;
    d.onMarkTestGridClicked();
    QVERIFY2(prompts.calls.isEmpty(), qPrintable(prompts.calls.join(QLatin1Char(';'))));
    QVERIFY(d.isTestGridRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!d.isTestGridRunning(), 20000);
    QVERIFY(status(&d).startsWith(QStringLiteral("✓ 打标完成（无校正）")));
    QVERIFY(m_sim->simulator()->counters().jobsEnded > endedBefore);
}

// Esc in the dialog run modally while its test grid marks: the grid stops
// and parks as with the abort button, and the dialog stays open.
void TestFieldSizeDialog::escWhileTheTestGridMarksStopsItAndKeepsTheDialog()
{
    QTemporaryDir jobs;
    QVERIFY(jobs.isValid());
    // A low rate keeps the grid running until the key arrives: the pattern that takes about 1.3 s
    // at 100000 packets per second takes about 65 s at 2000.
    QVERIFY(startCard(jobs.path(), 2000));
    RecordingPrompts prompts;
    TcpMarkController ctl;
    QVERIFY(connectTo(ctl));
    FieldSizeDialog d(&ctl);
    // Each flag starts with the opposite of what is expected, so the test fails if the timer's
    // function returns early.
    bool wasRunning = false;
    bool running = true;
    bool open = false;
    QString shown;
    // exec() blocks until the dialog closes, so the steps have to run from inside its event loop.
    // The timer fires once that loop turns, and what the steps see is stored for checks after
    // exec() has returned.
    QTimer::singleShot(0, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != &d || !QTest::qWaitForWindowExposed(modal))
            return;
        QTest::mouseClick(child<QPushButton>(&d, "markTestGridButton"), Qt::LeftButton);
        // The key is held back until the card executes packets; otherwise Esc might meet a grid
        // that has not started on the card.
        wasRunning = d.isTestGridRunning()
            && QTest::qWaitFor([&] { return m_sim->simulator()->counters().packetsExecuted > 0; }, 5000);
        QTest::keyClick(modal, Qt::Key_Escape);
        running = d.isTestGridRunning();
        open = d.isVisible();
        shown = status(&d);
        // Idle now, the same key closes the dialog.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Returns through the second Esc. Had the first one closed the dialog, the isVisible() reading
    // taken between the two would be false.
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    QVERIFY(wasRunning);
    QVERIFY(!running);
    QVERIFY(open);
    QCOMPARE(shown, QStringLiteral("⚠ 已请求中止测试网格打标"));
    QCOMPARE(ctl.operationState(), MarkController::OperationState::Idle);
    // The record of how the job ended is read below, so the card has to have ended it first.
    QTRY_VERIFY(m_sim->simulator()->counters().jobsEnded >= 1);
    const QStringList files = QDir(jobs.path()).entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QString end;
    // The "job" line carries the way the job ended. Without such a line the string stays empty and
    // the comparison fails.
    for (const QJsonObject& o : CardSimRecords::readJsonLines(jobs.filePath(files.first())))
        if (o.value("type").toString() == QLatin1String("job"))
            end = o.value("end").toString();
    QCOMPARE(end, QStringLiteral("aborted"));
}

// Going from 100 to 200 mm in width doubles each x, nominal and measured alike, so -35 becomes
// -70, while y keeps its values. The filled marks survive, unlike after a change of the ratio.
void TestFieldSizeDialog::setFieldSizeScalesEveryNode()
{
    RecordingPrompts prompts;
    QSignalSpy changed(AppSettings::instance(), &AppSettings::markAreaSizeChanged);
    FieldSizeDialog d(nullptr);
    // A copy by value, whereas "after" below is a reference into the live table. Copying that one
    // too would hide later changes from the last checks.
    const QList<FThetaTable::MeasurePoint> before = d.table()->measures;
    child<QDoubleSpinBox>(&d, "fieldWidthSpin")->setValue(200);
    QCOMPARE(child<QLabel>(&d, "currentFieldLabel")->text(), QStringLiteral("100.0 × 100.0 mm")); // a proposal only
    d.onSetFieldSizeClicked();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(AppSettings::instance()->markAreaWidth(), 200.0);
    QCOMPARE(child<QLabel>(&d, "currentFieldLabel")->text(), QStringLiteral("200.0 × 100.0 mm"));
    QCOMPARE(status(&d), QStringLiteral("✓ 幅面已设置为 200.0 × 100.0 mm"));
    const QList<FThetaTable::MeasurePoint>& after = d.table()->measures;
    QCOMPARE(d.table()->fieldWidth, 200.0);
    QCOMPARE(after[0].theoX, -70.0);
    QCOMPARE(after[0].theoY, -35.0);
    QCOMPARE(after[24].theoX, 70.0);
    QCOMPARE(after[24].theoY, 35.0);
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].theoX, before[i].theoX * 2);
        QCOMPARE(after[i].realX, before[i].realX * 2);
        QCOMPARE(after[i].theoY, before[i].theoY);
        QCOMPARE(after[i].filled, before[i].filled);
    }
    // The lookup table was made for the old field, so it has to be built again before use. The
    // view's range follows as well: 200 x 0.7 / 2 = 70.
    QVERIFY(d.table()->lutDirty);
    QCOMPARE(d.gridView()->maxX(), 70.0);
    QVERIFY(child<QLabel>(&d, "tableInfoLabel")->text().contains(QStringLiteral("幅面 200.0 × 100.0 mm")));

    // The values in force again: no settings change, the status line all the
    // same, and the table is left as it is.
    d.table()->lutDirty = false;
    d.onSetFieldSizeClicked();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(after[0].theoX, -70.0);
    QVERIFY(!d.table()->lutDirty);
    QCOMPARE(status(&d), QStringLiteral("✓ 幅面已设置为 200.0 × 100.0 mm"));
}

void TestFieldSizeDialog::setFieldSizeReinstallsWhenSwitchedOn()
{
    RecordingPrompts prompts;
    TcpMarkController ctl;
    FieldSizeDialog d(&ctl);
    d.onMarkAllFilled();
    child<QCheckBox>(&d, "enableFThetaCheck")->setChecked(true);
    QVERIFY(!d.table()->lutDirty);
    // Created after the switch was turned on, so it holds what the resize causes and not the first
    // installation.
    QSignalSpy log(&ctl, &TcpMarkController::logMessage);
    child<QDoubleSpinBox>(&d, "fieldWidthSpin")->setValue(200);
    d.onSetFieldSizeClicked();
    // The controller reads a table built for the new field.
    QVERIFY(!d.table()->lutDirty);
    QCOMPARE(ctl.correctedGalvo()->fthetaTable, d.table());
    QCOMPARE(ctl.correctedGalvo()->fieldSizeX, 200.0);
    // Looks for an "enabled" line without the word for cached, which means that the lookup table
    // was built anew. Other log lines may come before or after it, so the position does not
    // matter.
    QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const QList<QVariant>& l) {
        return l.first().toString().startsWith(QStringLiteral("[Duzev] F-Theta 校正：已启用（"))
            && !l.first().toString().contains(QStringLiteral("缓存"));
    }));
}

// Leaving by the exit button keeps the table choice, the switch, the algorithm and the test grid's
// parameters, but discards the galvo, park point and field size entries. All boxes get values
// different from the defaults, so a wrongly stored one shows.
void TestFieldSizeDialog::exitStoresTheChoiceButNotTheGalvoSettings()
{
    RecordingPrompts prompts;
    writeTable(QStringLiteral("b.ftheta"));
    AppSettings* s = AppSettings::instance();
    {
        RecordingController ctl;
        FieldSizeDialog d(&ctl);
        auto* combo = child<QComboBox>(&d, "tableCombo");
        combo->setCurrentIndex(combo->findText(QStringLiteral("b.ftheta")));
        child<QCheckBox>(&d, "enableFThetaCheck")->setChecked(true);
        auto* algorithms = child<QComboBox>(&d, "algorithmCombo");
        algorithms->setCurrentIndex(algorithms->findData(QStringLiteral("tps")));
        child<QDoubleSpinBox>(&d, "testSpeedSpin")->setValue(1500);
        child<QDoubleSpinBox>(&d, "testPowerSpin")->setValue(35);
        child<QDoubleSpinBox>(&d, "testFrequencySpin")->setValue(40);
        child<QDoubleSpinBox>(&d, "testReleaseSpin")->setValue(7);
        child<QCheckBox>(&d, "swapXYCheck")->setChecked(true);
        child<QComboBox>(&d, "rotationCombo")->setCurrentIndex(2);
        child<QSpinBox>(&d, "cdnSpin")->setValue(9);
        child<QSpinBox>(&d, "syncsSpin")->setValue(30);
        child<QDoubleSpinBox>(&d, "parkXSpin")->setValue(12);
        child<QDoubleSpinBox>(&d, "parkYSpin")->setValue(-3);
        child<QDoubleSpinBox>(&d, "parkSpeedSpin")->setValue(5000);
        child<QDoubleSpinBox>(&d, "fieldWidthSpin")->setValue(250);
        child<QPushButton>(&d, "exitButton")->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
    // These are the defaults that init() restored, still in force although the boxes held other
    // values.
    QCOMPARE(s->galvoSwapXY(), false);
    QCOMPARE(s->galvoRotationDeg(), 0);
    QCOMPARE(s->galvoCdn(), quint16(4));
    QCOMPARE(s->galvoSyncs(), 14);
    QCOMPARE(s->parkPointX(), 0.0);
    QCOMPARE(s->parkPointY(), 0.0);
    QCOMPARE(s->parkSpeed(), 2000.0);
    QCOMPARE(s->markAreaWidth(), 100.0);
    const auto st = store();
    QCOMPARE(st->value(QStringLiteral("ftheta/activeTablePath")).toString(), tableFile(QStringLiteral("b.ftheta")));
    QCOMPARE(st->value(QStringLiteral("ftheta/enabled")).toBool(), true);
    QCOMPARE(st->value(QStringLiteral("ftheta/algorithmId")).toString(), QStringLiteral("tps"));
    QCOMPARE(st->value(QStringLiteral("ftheta/testGrid/speed")).toDouble(), 1500.0);
    QCOMPARE(st->value(QStringLiteral("ftheta/testGrid/power")).toDouble(), 35.0);
    QCOMPARE(st->value(QStringLiteral("ftheta/testGrid/frequency")).toDouble(), 40.0);
    QCOMPARE(st->value(QStringLiteral("ftheta/testGrid/releaseTime")).toDouble(), 7.0);

    // The next opening shows them.
    RecordingController ctl;
    FieldSizeDialog d(&ctl);
    QCOMPARE(child<QDoubleSpinBox>(&d, "testSpeedSpin")->value(), 1500.0);
    QCOMPARE(child<QDoubleSpinBox>(&d, "testReleaseSpin")->value(), 7.0);
    QCOMPARE(d.activeTablePath(), tableFile(QStringLiteral("b.ftheta")));
    QVERIFY(child<QCheckBox>(&d, "enableFThetaCheck")->isChecked());
}

// The apply button stores what the exit button discards, hands the galvo settings to the
// controller and writes the table. The field size is the exception: it needs its own button, so
// 250 is ignored and 100 remains.
void TestFieldSizeDialog::applyStoresSettingsAndTheTable()
{
    RecordingPrompts prompts;
    TcpMarkController ctl;
    FieldSizeDialog d(&ctl);
    child<QCheckBox>(&d, "swapXYCheck")->setChecked(true);
    // The entries are quarter turns, so index 3 is stored as 270 degrees.
    child<QComboBox>(&d, "rotationCombo")->setCurrentIndex(3);
    child<QSpinBox>(&d, "cdnSpin")->setValue(9);
    child<QSpinBox>(&d, "syncsSpin")->setValue(30);
    child<QDoubleSpinBox>(&d, "parkXSpin")->setValue(12.5);
    child<QDoubleSpinBox>(&d, "parkYSpin")->setValue(-3);
    child<QDoubleSpinBox>(&d, "parkSpeedSpin")->setValue(5000);
    child<QDoubleSpinBox>(&d, "fieldWidthSpin")->setValue(250); // not applied here
    d.onMarkAllFilled();
    child<QPushButton>(&d, "applyButton")->click();
    AppSettings* s = AppSettings::instance();
    QCOMPARE(s->galvoSwapXY(), true);
    QCOMPARE(s->galvoRotationDeg(), 270);
    QCOMPARE(s->galvoCdn(), quint16(9));
    QCOMPARE(s->galvoSyncs(), 30);
    QCOMPARE(s->parkPointX(), 12.5);
    QCOMPARE(s->parkPointY(), -3.0);
    QCOMPARE(s->parkSpeed(), 5000.0);
    QCOMPARE(s->markAreaWidth(), 100.0);
    // One value is checked on the corrected galvo and the other on the uncorrected one, as the
    // settings have to reach both.
    QCOMPARE(ctl.correctedGalvo()->cdn, quint16(9));
    QCOMPARE(ctl.uncorrectedGalvo()->syncs, 30);
    // Loaded from the file again, because the filled marks in the dialog's own table would not
    // show that it was written.
    FThetaTable onDisk;
    QVERIFY(onDisk.loadFromFile(d.activeTablePath()));
    QVERIFY(onDisk.measures.first().filled);
    auto* banner = child<QLabel>(&d, "settingsSavedLabel");
    // The dialog is never shown here, so isVisible() would be false for any child. isHidden()
    // tells whether the label itself was hidden.
    QVERIFY(!banner->isHidden());
    QCOMPARE(banner->text(), QStringLiteral("✅ 设置已保存\n   当前幅面：100.0 × 100.0 mm\n   X/Y 互换：开   打标方向：270°\n"
                                            "   振镜 CDN：9   SYNCS：30\n   打标完成停留点：(12.50, -3.00) mm"));
    QVERIFY(prompts.calls.isEmpty());
}

void TestFieldSizeDialog::failedTableWriteIsReported()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    d.onMarkAllFilled();
    // The file's place taken by a folder: the table cannot be written.
    QVERIFY(QFile::remove(d.activeTablePath()));
    // A folder of that name makes opening the path for writing fail on any platform, without
    // relying on file permissions.
    QVERIFY(QDir().mkpath(d.activeTablePath()));
    d.onApplyClicked();
    QCOMPARE(prompts.calls.size(), 1);
    QVERIFY2(prompts.calls.first().startsWith(QStringLiteral("message2|保存失败|")), qPrintable(prompts.calls.first()));
    // The reason after the title varies with the system, so the test asks only that there is one.
    // The saved banner has to stay hidden, as it would contradict the message.
    QVERIFY(prompts.calls.first().size() > QStringLiteral("message2|保存失败|").size());
    QVERIFY(child<QLabel>(&d, "settingsSavedLabel")->isHidden());
}

void TestFieldSizeDialog::helpListsTheTriedPlaces()
{
    RecordingPrompts prompts;
    FieldSizeDialog d(nullptr);
    d.onHelpClicked();
    QCOMPARE(prompts.calls.size(), 1);
    const QString call = prompts.calls.first();
    QVERIFY(call.startsWith(QStringLiteral("message1|帮助|未找到帮助文件 ftheta_manual.html。\n\n已尝试以下位置：\n")));
    // Counts the places listed in the message. One is taken from the current directory, so when
    // that is also the data folder two of them coincide and the list is one shorter.
    QCOMPARE(call.count(QStringLiteral("/ftheta_manual.html")), QDir::currentPath() == AppPaths::dataDir() ? 3 : 4);

    QFile manual(AppPaths::dataDir() + QStringLiteral("/help/ftheta_manual.html"));
    QVERIFY(QDir().mkpath(AppPaths::dataDir() + QStringLiteral("/help")));
    // An empty file will do, since the dialog looks for its existence and passes the address on;
    // the recorder notes the request to open it.
    QVERIFY(manual.open(QIODevice::WriteOnly));
    manual.close();
    prompts.calls.clear();
    d.onHelpClicked();
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("openUrl||") + QUrl::fromLocalFile(manual.fileName()).toString()});
    // init() does not empty this folder, so a manual left here would make the first half of the
    // test fail on the next run.
    QFile::remove(manual.fileName());
}

void TestFieldSizeDialog::mainWindowOpensItModally()
{
    // What the main window's field-size action does: a dialog with its
    // controller and itself as parent, run modally, destroyed on return.
    RecordingPrompts prompts;
    QWidget window;
    RecordingController ctl;
    int result = -1;
    // Answers in place of the modal loop. The -2 for a wrong dialog or parent differs from both
    // the start value of -1 and the dialog's own results, so a failure tells which case it was.
    prompts.dialogAnswer = [&](QDialog* dialog) {
        auto* d = qobject_cast<FieldSizeDialog*>(dialog);
        if (!d || d->parent() != &window)
            return -2;
        child<QPushButton>(d, "exitButton")->click();
        return d->result();
    };
    {
        // The inner scope destroys the dialog before the window that is its parent, so the parent
        // never tries to delete an object on the stack.
        FieldSizeDialog d(&ctl, &window);
        result = prompts.runDialog(&d);
    }
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(prompts.calls.first(), QStringLiteral("runDialog|打标幅面设置|"));
}

// Supplies main() with a QApplication, which the widgets need. The generated file is included
// below because the test class with its Q_OBJECT macro is defined in this source file and not in a
// header.
QTEST_MAIN(TestFieldSizeDialog)
#include "tst_fieldsizedialog.moc"
