/*
 * Drives a LayerPanel through its child widgets, looked up by object name, and checks what arrives
 * in the MarkDocument, on its undo stack, in the status bar and in the .sly files. A test builds
 * its own Rig, so no document or panel state passes from one test to the next. Where the panel
 * would ask the user something, a RecordingPrompts supplies the prepared answer and logs the call;
 * answers have to be set before the widget is triggered. The layer folder is shared by the tests
 * and emptied before each one, so files that the panel should list at startup are written before
 * the Rig is built.
 */
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "panels/layerpanel.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>
#include <cstring>
#include <memory>

namespace {

// Takes a snapshot that stays as it was when the document's block changes later; a reference from
// params() could not serve as the "before" side of a comparison.
std::unique_ptr<MarkParams> blockOf(const MarkDocument& doc, int slot)
{
    auto copy = std::make_unique<MarkParams>();
    // Copying raw bytes carries padding along, which sameBlock() depends on. The cast to void*
    // tells the compiler that the raw write to a class type is intended.
    std::memcpy(static_cast<void*>(copy.get()), &doc.params(slot), sizeof(MarkParams));
    return copy;
}

// Compares every byte, padding included, so a difference in any field shows up, even one that no
// test names. Use it with snapshots from blockOf(); a memberwise copy need not preserve padding.
bool sameBlock(const MarkParams& a, const MarkParams& b)
{
    return std::memcmp(&a, &b, sizeof(MarkParams)) == 0;
}

// Changes a copy and hands the whole block back through setParams(), so fields that the callback
// leaves alone keep their stored values.
void setLaser(MarkDocument& doc, int slot, const std::function<void(LaserParams&)>& change)
{
    std::unique_ptr<MarkParams> block = blockOf(doc, slot);
    // Without the marker the layer would count as unset, and the panel would show defaults such as
    // power 60 instead of the values written here.
    block->marker = MarkParams::kMarkerSet;
    change(block->laser);
    doc.setParams(slot, *block);
}

// A panel docked in a main window (for its status bar) on a document.
struct Rig
{
    // Declared before the window on purpose of lifetime: members are destroyed in reverse order,
    // so the window and its panel go first, while the document the panel points to still exists.
    MarkDocument doc;
    QMainWindow window;
    // Owned by the window through Qt's parent-child tree, so Rig never deletes it.
    LayerPanel* panel = nullptr;

    Rig()
    {
        panel = new LayerPanel(&doc, &window);
        window.addDockWidget(Qt::RightDockWidgetArea, panel);
    }
    // Matches both object name and type T, and yields null if either differs. Names used in the
    // tests must therefore equal the object names that the panel sets.
    template<typename T>
    T* child(const char* name) const
    {
        return panel->findChild<T*>(QLatin1String(name));
    }
    QDoubleSpinBox* spin(const char* name) const { return child<QDoubleSpinBox>(name); }
    QComboBox* sly() const { return child<QComboBox>("slyCombo"); }
    // Types a value into a double field and commits it.
    void commit(const char* name, double value)
    {
        // setValue() rounds to the field's decimals and clamps to its range, but does not emit
        // editingFinished. That signal normally needs Return or a loss of focus, so it is emitted
        // by hand.
        spin(name)->setValue(value);
        emit spin(name)->editingFinished();
    }
    void contextMenu(RecordingPrompts& prompts, const QString& choice)
    {
        // The choice must be in place before the signal is emitted, because the menu is handled
        // during the emit. The entry is picked by its full text, which includes the layer number.
        prompts.menuChoiceText = choice;
        QComboBox* layers = child<QComboBox>("layerCombo");
        emit layers->customContextMenuRequested(QPoint(1, 1));
    }
    QString status() const { return window.statusBar()->currentMessage(); }
};

} // namespace

// Qt Test runs the private slots as tests: initTestCase() once at the start, init() before every
// test and every data row. A slot ending in _data supplies the rows for the slot of the same name.
class TstLayerPanel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString folder() const { return LayerFileManager::layerDir(); }

private slots:
    void initTestCase()
    {
        SequenceTest::useFreshSettings(m_dir);
    }
    // Since this also runs between data rows, a file saved by one row is gone before the next, and
    // a test can expect exactly one file in the folder.
    void init()
    {
        QDir(folder()).removeRecursively();
        QVERIFY(QDir().mkpath(folder()));
    }

    // The period in μs is 1000 divided by the frequency in kHz, so 50 kHz gives 20 μs. A release
    // time of 20.0 already warns, 19.9 does not, and zero has a warning text of its own.
    void releaseTimeIsCheckedAgainstTheFrequencyPeriod_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("release");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("tip");
        QTest::newRow("equal to the period")
            << 50.0 << 20.0 << true
            << "⚠ 释放时间 20.00 μs ≥ 频率周期 20.00 μs（频率 50.00 kHz）\n释放时间必须小于频率周期，否则激光无法正常出光。";
        QTest::newRow("below the period")
            << 50.0 << 19.9 << false << "激光器 Q 开关释放时间\n对应下位机 Q_releas 字段\n约束：0 < 释放时间 < 频率周期";
        QTest::newRow("zero") << 50.0 << 0.0 << true
                              << "⚠ 释放时间不能为 0\n建议 ≥ 1 μs，否则激光切换 Q 开关时可能不稳定。";
    }
    void releaseTimeIsCheckedAgainstTheFrequencyPeriod()
    {
        QFETCH(double, frequency);
        QFETCH(double, release);
        QFETCH(bool, warned);
        QFETCH(QString, tip);
        Rig rig;
        rig.commit("frequencySpin", frequency);
        rig.commit("releaseTimeSpin", release);
        QDoubleSpinBox* field = rig.spin("releaseTimeSpin");
        QCOMPARE(field->toolTip(), tip);
        // A non-empty style sheet is the sign of a warning; the normal state has none.
        QCOMPARE(!field->styleSheet().isEmpty(), warned);
        QCOMPARE(rig.doc.params(0).laser.releaseTime, release); // stored anyway
    }

    void unsetLayerShowsDefaultsAndTheFirstCommitWritesThemAll()
    {
        Rig rig;
        rig.doc.setCurrentLayer(3);
        QVERIFY(rig.doc.params(3).marker != MarkParams::kMarkerSet);
        // Read before the first commit, because that commit writes a whole block and must carry
        // the layer's colour over instead of replacing it.
        const quint32 colour = rig.doc.params(3).color;
        QCOMPARE(rig.spin("powerSpin")->value(), 60.0);
        QCOMPARE(rig.spin("frequencySpin")->value(), 50.0);
        rig.commit("powerSpin", 42);
        const MarkParams& stored = rig.doc.params(3);
        QCOMPARE(stored.marker, MarkParams::kMarkerSet);
        QCOMPARE(stored.color, colour);
        QCOMPARE(stored.laser.power, 42.0);
        // Only power was typed. Speed, repeat count and pulse width come from the defaults on
        // display, so the layer never ends up half filled.
        QCOMPARE(stored.laser.speed, 1000.0);
        QCOMPARE(stored.laser.repeatCount, 1);
        QCOMPARE(stored.laser.pulseWidthNs, 200.0);
        // Editing a field does not create an undo step, unlike pasting parameters.
        QCOMPARE(rig.doc.executor()->undoStack()->count(), 0);
    }

    void committingOneFieldKeepsTheStoredOthers()
    {
        Rig rig;
        setLaser(rig.doc, 0, [](LaserParams& l) {
            l.pulseWidthNs = 200.4; // more decimals than the field shows
            l.speed = 25000;        // beyond the field's range
        });
        // The field can show neither stored value: 200.4 appears as 200 and 25000 is clamped to
        // 20000. Writing the displayed numbers back would silently alter the layer.
        QCOMPARE(rig.spin("pulseWidthSpin")->value(), 200.0);
        QCOMPARE(rig.spin("speedSpin")->value(), 20000.0);
        rig.commit("powerSpin", 33);
        emit rig.spin("pulseWidthSpin")->editingFinished(); // focus passed through, nothing typed
        emit rig.spin("speedSpin")->editingFinished();
        QCOMPARE(rig.doc.params(0).laser.power, 33.0);
        QCOMPARE(rig.doc.params(0).laser.pulseWidthNs, 200.4);
        QCOMPARE(rig.doc.params(0).laser.speed, 25000.0);
        rig.child<QSpinBox>("repeatSpin")->setValue(4); // the repeat field writes on every change
        QCOMPARE(rig.doc.params(0).laser.repeatCount, 4);
        QCOMPARE(rig.doc.params(0).laser.pulseWidthNs, 200.4);
        // A value that really was changed does replace the stored 200.4, so the protection covers
        // untouched fields only.
        rig.commit("pulseWidthSpin", 150);
        QCOMPARE(rig.doc.params(0).laser.pulseWidthNs, 150.0);
    }

    void pastingParametersIsOneUndoStepKeepingTheColour()
    {
        Rig rig;
        RecordingPrompts prompts;
        setLaser(rig.doc, 2, [](LaserParams& l) {
            l.power = 12.5;
            l.frequency = 33;
        });
        rig.doc.setCurrentLayer(2);
        rig.contextMenu(prompts, QStringLiteral("复制层 2 参数"));
        QCOMPARE(rig.status(), QStringLiteral("已复制层 2 的加工参数（不含颜色）"));
        rig.doc.setCurrentLayer(5);
        // Layer 5 is captured before the paste so that undo can be checked against the complete
        // block, marker and colour included.
        const std::unique_ptr<MarkParams> before = blockOf(rig.doc, 5);
        rig.contextMenu(prompts, QStringLiteral("粘贴层参数到层 5"));
        QCOMPARE(prompts.lastMenuTexts, QStringList({"复制层 5 参数", "粘贴层参数到层 5"}));
        const MarkParams& pasted = rig.doc.params(5);
        QCOMPARE(pasted.laser.power, 12.5);
        QCOMPARE(pasted.laser.frequency, 33.0);
        QCOMPARE(pasted.marker, MarkParams::kMarkerSet);
        QCOMPARE(pasted.color, before->color);
        QCOMPARE(rig.spin("powerSpin")->value(), 12.5);
        QUndoStack* stack = rig.doc.executor()->undoStack();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), QStringLiteral("粘贴层参数到层 5"));
        QCOMPARE(rig.status(), QStringLiteral("已粘贴参数到层 5（颜色保留，Ctrl+Z 撤销）"));
        QVERIFY(rig.doc.executor()->undo());
        QVERIFY(sameBlock(rig.doc.params(5), *before));
        // The field must follow the undo as well: it goes from the pasted 12.5 back to the default
        // 60.
        QCOMPARE(rig.spin("powerSpin")->value(), 60.0);
    }

    void pasteWhileNotEditableChangesNothing()
    {
        Rig rig;
        RecordingPrompts prompts;
        setLaser(rig.doc, 2, [](LaserParams& l) { l.power = 12.5; });
        rig.doc.setCurrentLayer(2);
        rig.contextMenu(prompts, QStringLiteral("复制层 2 参数"));
        rig.doc.setCurrentLayer(5);
        rig.doc.setEditable(false);
        // The copy above left its own message in the status bar; it has to go so that the final
        // check sees only what the paste does.
        rig.window.statusBar()->clearMessage();
        const std::unique_ptr<MarkParams> before = blockOf(rig.doc, 5);
        // Created after the setup edits, so it counts signals from the paste attempt alone.
        QSignalSpy params(&rig.doc, &MarkDocument::paramsChanged);
        rig.contextMenu(prompts, QStringLiteral("粘贴层参数到层 5")); // chosen although disabled
        QVERIFY(sameBlock(rig.doc.params(5), *before));
        QCOMPARE(params.count(), 0);
        QCOMPARE(rig.doc.executor()->undoStack()->count(), 0);
        QVERIFY(rig.status().isEmpty());
    }

    void useLayer0AndSimpleModeDisableTheirFields()
    {
        Rig rig;
        // Searching for QWidget lets one lambda serve spin boxes, check boxes and combo boxes
        // alike.
        auto enabled = [&rig](const char* name) { return rig.panel->findChild<QWidget*>(QLatin1String(name))->isEnabled(); };
        rig.child<QCheckBox>("simpleModeCheck")->setChecked(true);
        QVERIFY(!enabled("cornerDelaySpin"));
        QVERIFY(enabled("powerSpin"));
        QVERIFY(rig.doc.params(0).laser.simpleMode);
        rig.child<QCheckBox>("useLayer0Check")->setChecked(true);
        // cornerDelaySpin is left out because simple mode has already disabled it, so it would
        // prove nothing about useLayer0Check.
        for (const char* name : {"repeatSpin", "powerSpin", "keepPowerSpin", "frequencySpin", "releaseTimeSpin",
                                 "pulseWidthSpin", "speedSpin", "jumpSpeedSpin", "simpleModeCheck", "jumpDelaySpin"})
            QVERIFY2(!enabled(name), name);
        QVERIFY(enabled("zHeightSpin"));
        // The check box must stay usable, or the user could not switch the mode off again.
        QVERIFY(enabled("useLayer0Check"));
        QVERIFY(rig.doc.params(0).laser.useLayer0);
        rig.doc.setEditable(false);
        QVERIFY(!enabled("zHeightSpin"));
        // Switching layers and the file list remain available in a document that is not editable;
        // only value fields are locked.
        QVERIFY(enabled("layerCombo"));
        QVERIFY(enabled("slyCombo"));
    }

    void quickButtonsSwitchAndDoubleClickAsksToMove()
    {
        Rig rig;
        QSignalSpy move(rig.panel, &LayerPanel::moveSelectedObjectsToLayer);
        auto* button = rig.child<QPushButton>("quickLayer3");
        rig.window.show();
        // Waits until the window is really on screen, so that the simulated mouse input reaches a
        // visible button.
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(rig.doc.currentLayer(), 3);
        QCOMPARE(rig.child<QComboBox>("layerCombo")->currentIndex(), 3);
        QCOMPARE(button->toolTip(), QStringLiteral("当前层 3"));
        QTest::mouseDClick(button, Qt::LeftButton);
        QCOMPARE(move.count(), 1);
        QCOMPARE(move.first().first().toInt(), 3);
        rig.doc.setEditable(false);
        QTest::mouseDClick(button, Qt::LeftButton);
        // The count stays at 1: a double click on a document that is not editable sends no further
        // move request.
        QCOMPARE(move.count(), 1);
    }

    void wheelChangesNoValue()
    {
        Rig rig;
        QDoubleSpinBox* power = rig.spin("powerSpin");
        const double before = power->value();
        // An angle delta of 120 is one wheel notch upwards, which an ordinary spin box would
        // answer with one step.
        QWheelEvent wheel(QPointF(5, 5), power->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(power, &wheel);
        QCOMPARE(power->value(), before);
    }

    void colourDialogSetsTheColourOrItsDefault()
    {
        Rig rig;
        RecordingPrompts prompts;
        rig.doc.setCurrentLayer(4);
        // The callback takes the place of the user: it acts on the dialog and returns the result
        // code that the panel then evaluates.
        prompts.dialogAnswer = [](QDialog* dialog) {
            static_cast<QColorDialog*>(dialog)->setCurrentColor(QColor(1, 2, 3));
            return int(QDialog::Accepted);
        };
        rig.child<QPushButton>("colorButton")->click();
        QCOMPARE(prompts.calls.last(), QStringLiteral("runDialog|选择层颜色|"));
        // Colours are stored as packed ARGB, so QColor(1, 2, 3) with full opacity becomes
        // 0xFF010203.
        QCOMPARE(rig.doc.params(4).color, QColor(1, 2, 3).rgba());
        prompts.dialogAnswer = [](QDialog* dialog) {
            dialog->findChild<QPushButton*>(QStringLiteral("resetColourButton"))->click();
            return int(QDialog::Accepted);
        };
        rig.child<QPushButton>("colorButton")->click();
        QCOMPARE(rig.doc.params(4).color, MarkDocument::defaultLayerColor(4).rgba());
        // Rejecting must leave the colour from the previous step, here the layer's default.
        prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Rejected); };
        rig.child<QPushButton>("colorButton")->click();
        QCOMPARE(rig.doc.params(4).color, MarkDocument::defaultLayerColor(4).rgba());
    }

    void endDelayIsADocumentValue()
    {
        Rig rig;
        // No editingFinished is needed here: this field writes on every value change. The value
        // belongs to the document, so switching to layer 9 still shows 250.
        rig.spin("endTcSpin")->setValue(250);
        QCOMPARE(rig.doc.documentParams().endTcUs, 250.0);
        rig.doc.setCurrentLayer(9);
        QCOMPARE(rig.spin("endTcSpin")->value(), 250.0);
    }

    // ---- layer-parameter files ----

    void emptyFolderOffersOnlyANewFile()
    {
        Rig rig;
        RecordingPrompts prompts;
        QCOMPARE(rig.sly()->count(), 1);
        QCOMPARE(rig.sly()->itemText(0), QStringLiteral("＋ 新文件..."));
        QCOMPARE(rig.sly()->currentIndex(), 0);
        rig.child<QPushButton>("saveSlyButton")->click(); // asks for a name; cancelled
        // Comparing the whole list also proves that cancelling raises no further message.
        QCOMPARE(prompts.calls, QStringList({"textInput|保存层参数|文件名（无需扩展名）："}));
        QVERIFY(LayerFileManager::listFiles().isEmpty());
    }

    // Surrounding blanks are removed, and the extension is added only if it is absent in any
    // letter case: " abc " gives abc.sly, while x.SLY keeps its spelling.
    void newFileNamesGetOneExtension_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("file");
        QTest::newRow("blanks around") << " abc " << "abc.sly";
        QTest::newRow("upper-case extension") << "x.SLY" << "x.SLY";
    }
    void newFileNamesGetOneExtension()
    {
        QFETCH(QString, entered);
        QFETCH(QString, file);
        Rig rig;
        RecordingPrompts prompts;
        setLaser(rig.doc, 1, [](LaserParams& l) { l.power = 7; });
        // Clears the flag after the edit, so the later isModified() check concerns the save alone.
        rig.doc.setModified(false);
        prompts.texts << entered;
        QSignalSpy reloaded(&rig.doc, &MarkDocument::paramsReloaded);
        rig.child<QPushButton>("saveSlyButton")->click();
        const QList<QFileInfo> files = LayerFileManager::listFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().fileName(), file);
        QCOMPARE(rig.sly()->currentText(), file);
        QCOMPARE(rig.status(), QStringLiteral("已保存层参数：%1").arg(file));
        QCOMPARE(reloaded.count(), 0); // not loaded back from the file just written
        QVERIFY(!rig.doc.isModified());
        // Reading the file into a second document shows that the edited layer really reached the
        // disk.
        MarkDocument other;
        QVERIFY(LayerFileManager::loadIntoDocument(files.first().filePath(), &other));
        QCOMPARE(other.params(1).laser.power, 7.0);
    }

    void nameWithAPathIsRefused_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::newRow("parent folder") << "../x";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("absolute") << "/tmp/y";
    }
    void nameWithAPathIsRefused()
    {
        QFETCH(QString, entered);
        Rig rig;
        RecordingPrompts prompts;
        prompts.texts << entered;
        rig.child<QPushButton>("saveSlyButton")->click();
        // Two calls are expected, the name prompt and then the refusal, with no second request for
        // a name.
        QCOMPARE(prompts.calls.size(), 2);
        QVERIFY(prompts.calls.last().startsWith(QStringLiteral("message2|保存层参数|")));
        QVERIFY(LayerFileManager::listFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("x.sly"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/y.sly")));
        QCOMPARE(rig.sly()->count(), 1);
    }

    void existingNameAnsweredNoWritesNothing()
    {
        Rig rig;
        RecordingPrompts prompts;
        const QString path = folder() + QStringLiteral("/keep.sly");
        QVERIFY(LayerFileManager::saveFromDocument(path, &rig.doc));
        const QByteArray bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Makes the document differ from the saved file, so an overwrite would show up in the byte
        // comparison below.
        setLaser(rig.doc, 0, [](LaserParams& l) { l.power = 1; });
        // With signals blocked, moving to the last entry only sets the starting position and does
        // not run the panel's reaction to a selection.
        rig.sly()->blockSignals(true);
        rig.sly()->setCurrentIndex(rig.sly()->count() - 1); // the new-file entry
        rig.sly()->blockSignals(false);
        prompts.texts << QStringLiteral("keep");
        prompts.buttons << QMessageBox::No;
        rig.child<QPushButton>("saveSlyButton")->click();
        QCOMPARE(prompts.calls.last(), QStringLiteral("message4|覆盖确认|文件 keep.sly 已存在，是否覆盖？"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(rig.sly()->currentText(), QStringLiteral("＋ 新文件..."));
    }

    void choosingAFileLoadsItAndABadOneWarns()
    {
        MarkDocument source;
        setLaser(source, 6, [](LaserParams& l) { l.speed = 4321; });
        QVERIFY(LayerFileManager::saveFromDocument(folder() + QStringLiteral("/good.sly"), &source));
        QFile bad(folder() + QStringLiteral("/bad.sly"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("NOTALAYERFILE.......");
        bad.close();

        Rig rig;
        RecordingPrompts prompts;
        QCOMPARE(rig.sly()->count(), 3); // bad, good, new file
        QCOMPARE(rig.sly()->currentText(), QStringLiteral("bad.sly")); // no default file: the first
        rig.doc.setCurrentLayer(6);
        rig.doc.setModified(false);
        // Goes to good.sly first because bad.sly is already current, and a combo box reports only
        // a change of index. Returning to index 0 later is then a real selection.
        rig.sly()->setCurrentIndex(1);
        QCOMPARE(rig.doc.params(6).laser.speed, 4321.0);
        QCOMPARE(rig.spin("speedSpin")->value(), 4321.0);
        QVERIFY(rig.doc.isModified());
        // Loading a file marks the document as modified but cannot be undone through the stack.
        QCOMPARE(rig.doc.executor()->undoStack()->count(), 0);

        rig.doc.setModified(false);
        const std::unique_ptr<MarkParams> before = blockOf(rig.doc, 6);
        rig.sly()->setCurrentIndex(0);
        QCOMPARE(prompts.calls,
                 QStringList({"message2|加载层参数失败|加载 bad.sly 失败：\n不是有效的 NUVLAYER 文件"}));
        // A failed load leaves the layer untouched, byte for byte.
        QVERIFY(sameBlock(rig.doc.params(6), *before));
        QCOMPARE(rig.sly()->currentText(), QStringLiteral("bad.sly"));
        QVERIFY(!rig.doc.isModified());
    }

    void loadWarningShowsTheFileNameAsPlainText()
    {
        const QString name = QStringLiteral("<b>bold.sly");
        QFile bad(folder() + QLatin1Char('/') + name);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("<i>not a layer file</i>");
        bad.close();
        QFile good(folder() + QStringLiteral("/a.sly"));
        QVERIFY(good.open(QIODevice::WriteOnly)); // selected first, so choosing the bad one is a change
        good.close();
        Rig rig;
        // "<" sorts before "a", which puts the badly formed file at index 0 and a.sly at index 1.
        QCOMPARE(rig.sly()->itemText(0), name);
        // Blocked so that this step does not start loading the empty a.sly before the timer that
        // closes message boxes is armed.
        rig.sly()->blockSignals(true);
        rig.sly()->setCurrentIndex(1);
        rig.sly()->blockSignals(false);
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        // Must be armed before the selection below, which blocks inside the modal box. The box's
        // own event loop then fires the timer, which copies format and text before closing it.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    format = box->textFormat();
                    text = box->text();
                    box->accept();
                }
            }
        });
        rig.sly()->setCurrentIndex(0); // a real message box, closed by the timer
        // Plain text keeps the <b> in the file name visible as characters. The variable starts as
        // AutoText, so the check also fails if no box appeared.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, QStringLiteral("加载 %1 失败：\n不是有效的 NUVLAYER 文件").arg(name));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstLayerPanel)
#include "tst_layerpanel.moc"
