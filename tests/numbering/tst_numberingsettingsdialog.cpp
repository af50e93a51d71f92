/*
 * Drives the numbering settings dialog as a user would, finding its widgets by object name, and
 * checks what its labels say, what reaches the document, how the undo stack grows and which
 * prompts are raised. Number sources live in process-wide singletons (the pool, the named store
 * and the per-object store), so they outlast the local document and dialog of a test. A case
 * therefore sets up its sources and objects first and builds the dialog afterwards, because most
 * checks depend on what the dialog loads when it is constructed. A RecordingPrompts object is
 * created before any click that may raise a message; it supplies the answers and keeps the calls
 * as strings for comparison. Slots ending in _data fill the table of rows for the slot of the same
 * name.
 */
#include "numbering/numberingsettingsdialog.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingformat.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtssource.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "platform/apppaths.h"

#include "externalsourcetesthelpers.h"
#include "numberingdialogtesthelpers.h"
#include "numberpeer.h"
#include "ptypair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUndoStack>
#include <QtTest>

using NumberingDialogTest::child;
using NumberingTest::addText;
using NumberingTest::configOf;
using NumberingTest::numbered;

namespace {

using Dialog = NumberingSettingsDialog;

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

QString labelText(Dialog& dlg, const char* name)
{
    return child<QLabel>(&dlg, name)->text();
}

// Joining with '|' lets one comparison cover the number of entries, their texts and their order,
// and a failure prints the whole list.
QString comboTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts.join(QLatin1Char('|'));
}

// Looks the entry up by the id kept as item data, not by the text shown, which carries the kind of
// source as well. An id that is not listed gives index -1, which clears the selection, so callers
// pass only ids that the dialog had when it filled the list.
void selectSource(Dialog& dlg, const QString& id)
{
    auto* combo = child<QComboBox>(&dlg, "sourceCombo");
    combo->setCurrentIndex(combo->findData(id));
}

// A button box returns null for a standard button it does not have, so this is asked only for Ok,
// Apply and Help.
QPushButton* boxButton(Dialog& dlg, QDialogButtonBox::StandardButton which)
{
    return child<QDialogButtonBox>(&dlg, "buttonBox")->button(which);
}

// The tests compare the document straight after this call without running the event loop, so they
// rely on the click being handled before click() returns.
void apply(Dialog& dlg)
{
    boxButton(dlg, QDialogButtonBox::Apply)->click();
}

// Texts and barcodes each have their own text(), hence the two casts. A null object fails both
// casts and ends at "?", which keeps a missing object apart from one whose text is empty.
QString textOf(MarkDocument& doc, quint64 id)
{
    if (auto* t = dynamic_cast<MarkText*>(doc.findById(id)))
        return t->text();
    if (auto* b = dynamic_cast<MarkBarcode*>(doc.findById(id)))
        return b->text();
    return QStringLiteral("?");
}

// Works for both texts and barcodes. The pointer is dereferenced unchecked, so the id must belong
// to an object that carries a numbering configuration. The result is a reference, not a copy; take
// a copy where the state before a change is needed.
const NumberingConfig& anyConfigOf(MarkDocument& doc, quint64 id)
{
    return *NumberedObjects::configOf(doc.findById(id));
}

// The configuration is set while the barcode is still owned here; std::move then hands the object
// to the document, and from there on it is reached only through the returned id.
quint64 addBarcode(MarkDocument& doc, const NumberingConfig& config)
{
    auto b = std::make_unique<MarkBarcode>();
    b->setNumberingConfig(config);
    return doc.addObject(std::move(b));
}

// Takes the configuration by value, so the caller's stays as it was. The flag has to be set with
// the number: without it the counter counts as not initialised and its current value is ignored,
// as the "fresh" row of the preview test shows.
NumberingConfig positioned(NumberingConfig c, qint64 current)
{
    c.currentValue = current;
    c.currentValueSet = true;
    return c;
}

// The id doubles as the file name, so "csv2" is read from csv2.csv in dir. The file is written
// before the source is added because the source reads it, and dir has to stay alive for as long as
// the source may read the file again. A failure only prints a warning; the test then fails at its
// own comparison.
QString addCsv(QTemporaryDir& dir, const QByteArray& lines, const QString& id = QStringLiteral("csv1"))
{
    const QString path = dir.filePath(id + QStringLiteral(".csv"));
    NumberingTest::writeFile(path, lines);
    QString error;
    if (!pool()->addSource(NumberingTest::sourceConfig(id, "csv", {{"filePath", path}}), &error))
        qWarning() << error;
    return path;
}

QString undoText(MarkDocument& doc)
{
    return doc.executor()->undoStack()->undoText();
}

void clearVts()
{
    for (VtsSource* s : VtsStore::instance()->sources())
        VtsStore::instance()->removeSource(s->id);
}

} // namespace

class TestNumberingSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingDialogTest::prepareTestCase(); }
    // Runs before each data row as well as each plain test. The same clearing is done in
    // cleanup(), which Qt Test calls even after a failed comparison, so neither a row that stopped
    // halfway nor state from before the first test shows up in a source list.
    void init()
    {
        clearVts();
        NumberingTest::resetNumbering();
    }
    void cleanup()
    {
        clearVts();
        NumberingTest::resetNumbering();
    }

    // ---- layout, loading, sources -----------------------------------------

    void severalIdsShowTheSelectionAndTheApplyToAllBox_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }
    // Uses findChild directly because absence is part of the check: with one id both pointers must
    // be null, with two both must be set. The label text can name a fixed 2 since only the "two"
    // row gets that far.
    void severalIdsShowTheSelectionAndTheApplyToAllBox()
    {
        QFETCH(int, count);
        MarkDocument doc;
        QList<quint64> ids;
        for (int i = 0; i < count; ++i)
            ids << addText(doc, numbered());
        Dialog dlg(&doc, ids);
        auto* label = dlg.findChild<QLabel*>("selectionLabel");
        auto* box = dlg.findChild<QCheckBox*>("applyToAllBox");
        QCOMPARE(label != nullptr, count > 1);
        QCOMPARE(box != nullptr, count > 1);
        if (label) {
            QCOMPARE(label->text(), QStringLiteral("已选中 2 个对象。"));
            QVERIFY(box->isChecked());
        }
    }

    // Switching numbering off is itself a change that has to be written, so Ok and Apply must stay
    // usable while the fields are grey. The second half checks that ticking the box again brings
    // every listed field back.
    void enableBoxGreysTheFieldsButNotOkAndApply()
    {
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered()), addText(doc, numbered())});
        auto* enable = child<QCheckBox>(&dlg, "enableBox");
        QVERIFY(enable->isChecked());
        // applyToAllBox exists only when the dialog gets several ids, which is why two objects are
        // passed above. The fields have different widget types, so they are looked up as plain
        // QWidget.
        const char* fields[] = {"sourceCombo", "manageButton", "templateCombo", "formatEdit", "prefixEdit",
                                "suffixEdit",  "paddingSpin",  "startEdit",     "stepEdit",   "resetButton",
                                "applyToAllBox"};
        enable->setChecked(false);
        for (const char* name : fields)
            QVERIFY2(!child<QWidget>(&dlg, name)->isEnabled(), name);
        QVERIFY(enable->isEnabled());
        QVERIFY(boxButton(dlg, QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(boxButton(dlg, QDialogButtonBox::Apply)->isEnabled());
        QVERIFY(boxButton(dlg, QDialogButtonBox::Help)->isEnabled());
        enable->setChecked(true);
        for (const char* name : fields)
            QVERIFY2(child<QWidget>(&dlg, name)->isEnabled(), name);
    }

    // The expected order is the built-in local source first, then the known sources sorted by id,
    // and last the id the object refers to although no source has it. The dialog must list and
    // select that missing id instead of falling back to another source.
    void sourceListNamesEveryKindAndAMissingOne()
    {
        QTemporaryDir dir;
        addCsv(dir, "1\n");
        QVERIFY(NamedSourceStore::instance()->create("n1", false, nullptr));
        MarkDocument doc;
        const quint64 own = addText(doc, numbered());
        VtsSource* vts = VtsStore::instance()->ensureForObject(&doc, own, configOf(doc, own), "mine", nullptr);
        QVERIFY(vts);
        const quint64 id = addText(doc, numbered(QStringLiteral("abc")));
        Dialog dlg(&doc, {id});
        auto* combo = child<QComboBox>(&dlg, "sourceCombo");
        QStringList expected{QStringLiteral("local（内置）")};
        // QMap iterates in key order, so the expected texts come out sorted by id however they are
        // written here. That matters for the per-object counter, whose id is made at run time and
        // can sort before or after the others.
        QMap<QString, QString> others{{"csv1", "csv1（csv）"}, {"n1", "n1（本地源）"}, {vts->id, QStringLiteral("mine（对象私有 · 文字 #%1）").arg(own)}};
        for (auto it = others.cbegin(); it != others.cend(); ++it)
            expected << it.value();
        expected << QStringLiteral("abc（缺失）");
        QCOMPARE(comboTexts(combo), expected.join('|'));
        QCOMPARE(combo->currentText(), QStringLiteral("abc（缺失）"));
        QCOMPARE(labelText(dlg, "statusLabel"), QStringLiteral("状态：数据源不存在"));
        // Applying keeps the missing id.
        RecordingPrompts prompts;
        // The prefix gives Apply something to write. Finding it in the object afterwards proves
        // that the write took place, so the kept source id is not merely the result of nothing
        // having been saved.
        child<QLineEdit>(&dlg, "prefixEdit")->setText("P");
        apply(dlg);
        QCOMPARE(configOf(doc, id).sourceLogicalId, QStringLiteral("abc"));
        QCOMPARE(configOf(doc, id).prefix, QStringLiteral("P"));
    }

    // Counters of one name are told apart by the object each belongs to, in
    // the list and in the hints that name the chosen source.
    void perObjectCounterNamedWithItsObject_data()
    {
        QTest::addColumn<QString>("owner"); // "text", "named barcode" or "gone"
        QTest::addColumn<QString>("kind");  // %1: the owner's id
        QTest::addColumn<QString>("display");
        QTest::newRow("unnamed text") << "text" << "对象私有 · 文字 #%1" << "SN（文字 #%1）";
        QTest::newRow("named barcode") << "named barcode" << "对象私有 · 条码「QR」#%1" << "SN（条码「QR」#%1）";
        QTest::newRow("owner not in the document") << "gone" << "对象私有 · 不在本文档 #%1" << "SN（不在本文档 #%1）";
    }
    // The counter is made for one object and viewed through a dialog on another, so the owner's
    // description must be looked up and cannot come from the dialog's own target. The third row
    // removes the owner and expects the counter to stay in the list with a text saying that its
    // object is not in this document.
    void perObjectCounterNamedWithItsObject()
    {
        QFETCH(QString, owner);
        QFETCH(QString, kind);
        QFETCH(QString, display);
        MarkDocument doc;
        quint64 id = 0;
        if (owner == QLatin1String("text")) {
            id = addText(doc, numbered());
        } else {
            id = addBarcode(doc, numbered());
            doc.findById(id)->setName(QStringLiteral("QR"));
        }
        VtsSource* vts = VtsStore::instance()->ensureForObject(&doc, id, anyConfigOf(doc, id), "SN", nullptr);
        QVERIFY(vts);
        // Kept as a string of its own, so that nothing after the removal of the owner reads
        // through vts.
        const QString counter = vts->id;
        // A second object shows the counter in its list.
        NumberingConfig onCounter = numbered(counter);
        const quint64 other = addText(doc, onCounter);
        // Removed after the second object has been put on the counter and before the dialog is
        // built, so the dialog loads a counter whose owner can no longer be found.
        if (owner == QLatin1String("gone"))
            doc.removeObject(id);
        Dialog dlg(&doc, {other});
        auto* combo = child<QComboBox>(&dlg, "sourceCombo");
        const int entry = combo->findData(counter);
        QVERIFY(entry >= 0);
        // The owner's id goes into kind first and the result into the outer text: for an unnamed
        // text with id 7 the entry reads "SN（对象私有 · 文字 #7）". The hint below uses the shorter form,
        // "SN（文字 #7）".
        QCOMPARE(combo->itemText(entry), QStringLiteral("SN（%1）").arg(kind.arg(id)));
        QCOMPARE(combo->currentIndex(), entry);
        QCOMPARE(labelText(dlg, "previewHint"), QStringLiteral("💡 上方为数据源「%1」的下一个值（预览不会消费它）。").arg(display.arg(id)));
    }

    void statusAndConnectButtonFollowTheSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("connectEnabled");
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QString>("tip");
        QTest::newRow("local") << "local" << "● 运行中" << "#080" << false << "连接" << "本地数据源无需连接";
        QTest::newRow("named") << "n1" << "● 运行中" << "#080" << false << "连接" << "本地数据源无需连接";
        QTest::newRow("csv running") << "csv1" << "● 运行中" << "#080" << true << "重新连接"
                                     << "数据源「csv1」正在运行；再次点击仅刷新状态";
        QTest::newRow("csv stopped") << "csv2" << "● 已停止" << "#999" << true << "连接"
                                     << "尝试连接数据源「csv2」并刷新状态";
        QTest::newRow("peer down") << "net1" << "● 错误" << "#c00" << true << "连接"
                                   << "尝试连接数据源「net1」并刷新状态";
    }
    // Each row looks at the dialog twice: as it loads for the source and again after a click on
    // the connect button. All the sources are set up in every row, so the rows differ only in
    // which one the object uses.
    void statusAndConnectButtonFollowTheSource()
    {
        QFETCH(QString, source);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(bool, connectEnabled);
        QFETCH(QString, connectText);
        QFETCH(QString, tip);
        QTemporaryDir dir;
        addCsv(dir, "1\n");
        addCsv(dir, "1\n", "csv2");
        pool()->stopSource("csv2");
        QVERIFY(NamedSourceStore::instance()->create("n1", false, nullptr));
        // The peer lives only in the inner block, just long enough to learn a port. Once it is
        // gone nothing listens there, so connecting to that port fails, and the short timeout
        // bounds the wait.
        quint16 downPort = 0;
        {
            NumberPeerThread peer;
            downPort = peer.port();
        }
        // The result is not checked, because this source is meant to end up in the error state.
        pool()->addSource(NumberingTest::sourceConfig("net1", "network",
                                                      {{"host", "127.0.0.1"}, {"port", downPort}, {"timeoutMs", 200}}),
                          nullptr);
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered(source))});
        QCOMPARE(labelText(dlg, "statusLabel"), QStringLiteral("状态：") + status);
        // Compares only the start of the style sheet, so the colour is fixed by the test while
        // further styling may follow it.
        QVERIFY(child<QLabel>(&dlg, "statusLabel")->styleSheet().startsWith("color:" + colour + ";"));
        auto* connect = child<QPushButton>(&dlg, "connectButton");
        QCOMPARE(connect->isEnabled(), connectEnabled);
        QCOMPARE(connect->text(), connectText);
        QCOMPARE(connect->toolTip(), tip);

        RecordingPrompts prompts;
        // For "local" and "n1" the button is disabled and click() does nothing. A running csv
        // source allows the click but only refreshes, a stopped one is started, and the
        // unreachable peer must produce exactly one message.
        connect->click();
        if (source == "net1") {
            QCOMPARE(prompts.calls.size(), 1);
            QVERIFY2(prompts.calls.first().startsWith("message2|连接数据源|连接数据源「net1」失败：\n"),
                     qPrintable(prompts.calls.first()));
            // The reason after the line break depends on the system, so the test only requires
            // that there is some text behind the fixed beginning.
            QVERIFY(prompts.calls.first().size() > QStringLiteral("message2|连接数据源|连接数据源「net1」失败：\n").size());
            QCOMPARE(labelText(dlg, "statusLabel"), QStringLiteral("状态：● 错误"));
        } else if (source == "csv2") {
            QVERIFY(prompts.calls.isEmpty());
            QCOMPARE(labelText(dlg, "statusLabel"), QStringLiteral("状态：● 运行中"));
            QCOMPARE(connect->text(), QStringLiteral("重新连接"));
        } else {
            QVERIFY(prompts.calls.isEmpty());
        }
    }

    // A lone minus sign is what the field holds while someone is typing -3. It is not a number
    // yet, so Apply must write the 5 loaded before and not turn it into 0.
    void startAndStepEditsKeepThePendingValueUnlessANumber()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered("local", 5, 2));
        Dialog dlg(&doc, {id});
        auto* start = child<QLineEdit>(&dlg, "startEdit");
        QCOMPARE(start->text(), QStringLiteral("5"));
        start->setText("-");
        RecordingPrompts prompts;
        apply(dlg);
        QCOMPARE(configOf(doc, id).startValue, qint64(5));
        // The largest qint64 is 9223372036854775807, which has 19 digits, so 19 nines would
        // overflow and must be refused as typed. 18 nines fit with either sign. validate() takes
        // the position by reference, hence the variable.
        QString digits19(19, QLatin1Char('9'));
        int pos = 0;
        QCOMPARE(start->validator()->validate(digits19, pos), QValidator::Invalid);
        QString digits18 = QStringLiteral("-") + QString(18, QLatin1Char('9'));
        QCOMPARE(start->validator()->validate(digits18, pos), QValidator::Acceptable);
    }

    // Asks for help twice, first without the manual and then with it. The signal is emitted
    // directly instead of clicking the button, so the test covers only what the dialog does with
    // the request.
    void helpShowsTheManualFromTheDataFolder()
    {
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered())});
        RecordingPrompts prompts;
        const QString manual = AppPaths::dataPath("doc/numbering_manual.html");
        // Removes a copy that an earlier run may have left in the data folder; with it the first
        // request would open the help window and raise no message.
        QFile::remove(manual);
        emit child<QDialogButtonBox>(&dlg, "buttonBox")->helpRequested();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral(
                                    "message1|帮助|未找到帮助文件（numbering_manual.html）。\n\n该文件应位于软件安装目录下，请联系管理员。")});

        QDir().mkpath(AppPaths::dataPath("doc"));
        NumberingTest::writeFile(manual, "<html><body><h1>跳号说明</h1></body></html>");
        prompts.calls.clear();
        QString shown;
        // Called in place of running the help window modally. The window exists only during this
        // call, so its text is copied out and its browser button pressed here; the openUrl entry
        // therefore follows the runDialog entry in the recorded calls.
        prompts.dialogAnswer = [&](QDialog* help) {
            shown = help->findChild<QTextBrowser*>()->toPlainText();
            NumberingDialogTest::buttonNamed(help, QStringLiteral("用浏览器打开"))->click();
            return 0;
        };
        emit child<QDialogButtonBox>(&dlg, "buttonBox")->helpRequested();
        // Done before the comparisons, since a failed QCOMPARE returns from the test at once and
        // would leave the file behind.
        QFile::remove(manual);
        QCOMPARE(shown, QStringLiteral("跳号说明"));
        QCOMPARE(prompts.calls, (QStringList{QStringLiteral("runDialog|跳号功能使用说明|"),
                                             QStringLiteral("openUrl||") + QUrl::fromLocalFile(manual).toString()}));
    }

    // ---- templates and preview --------------------------------------------

    void paddingRewritesWidthTokens_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QString>("rewritten");
        // Every token with a width is rewritten, not just the first, and surplus zeros in front of
        // the width collapse to one flag: 0003 becomes 04 for a padding of 4.
        QTest::newRow("two tokens") << "SN-{n:05d}-{n:0003d}" << 4 << "SN-{n:04d}-{n:04d}";
        // A width without the zero flag asks for padding with blanks, so the rewrite changes 7 to
        // 2 and must not add a zero.
        QTest::newRow("no zero flag") << "A{n:7d}" << 2 << "A{n:2d}";
        QTest::newRow("plain n") << "{prefix}{n}{suffix}" << 6 << "{prefix}{n}{suffix}";
    }
    void paddingRewritesWidthTokens()
    {
        QFETCH(QString, format);
        QFETCH(int, padding);
        QFETCH(QString, rewritten);
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered())});
        child<QLineEdit>(&dlg, "formatEdit")->setText(format);
        // The format goes in first, because typing a width moves the spin box too. A spin box
        // emits valueChanged only when its value really changes, so a row whose padding equals the
        // one already shown would test nothing.
        child<QSpinBox>(&dlg, "paddingSpin")->setValue(padding);
        QCOMPARE(child<QLineEdit>(&dlg, "formatEdit")->text(), rewritten);
    }

    void typedWidthSetsThePadding_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("padding");
        QTest::newRow("eight") << "X{n:08d}" << 8;
        QTest::newRow("above the range") << "X{n:123d}" << 3;
        QTest::newRow("beyond 32 bits") << "X{n:99999999999d}" << 0;
    }
    // The reverse of paddingRewritesWidthTokens: here the format drives the spin box. The second
    // comparison guards against a loop in which the spin box, set by the dialog, rewrites the
    // format being typed. With width 123 the box ends at 3, yet the text must still say 123.
    void typedWidthSetsThePadding()
    {
        QFETCH(QString, format);
        QFETCH(int, padding);
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered())});
        child<QLineEdit>(&dlg, "formatEdit")->setText(format);
        QCOMPARE(child<QSpinBox>(&dlg, "paddingSpin")->value(), padding);
        QCOMPARE(child<QLineEdit>(&dlg, "formatEdit")->text(), format);
    }

    // The template box is derived from the fields: any edit compares them with the templates
    // again. The test leaves template 4 and comes back to it, then picks template 1 and moves away
    // from that too.
    void templatesAreRecognisedAndPicked()
    {
        MarkDocument doc;
        NumberingConfig c = numbered("local", 1, 1, QStringLiteral("{prefix}{n}{suffix}"));
        Dialog dlg(&doc, {addText(doc, c)});
        auto* combo = child<QComboBox>(&dlg, "templateCombo");
        QCOMPARE(combo->currentIndex(), 4);
        // The format is still that of template 4, but a filled prefix no longer fits it, so the
        // box shows the user-defined entry. Clearing the prefix is enough to have the template
        // recognised again.
        child<QLineEdit>(&dlg, "prefixEdit")->setText("SN-");
        QCOMPARE(combo->currentText(), QStringLiteral("★ 用户自定义"));
        QVERIFY(labelText(dlg, "templateDescription").startsWith("直接编辑下方格式字段。"));
        child<QLineEdit>(&dlg, "prefixEdit")->clear();
        QCOMPARE(combo->currentIndex(), 4);
        child<QSpinBox>(&dlg, "paddingSpin")->setValue(5);
        QCOMPARE(combo->currentIndex(), 12);

        // Puts a leftover into the prefix, so that the comparison after the pick shows that
        // choosing a template replaces the prefix as well as the format and padding.
        child<QLineEdit>(&dlg, "prefixEdit")->setText("X");
        // setCurrentIndex emits currentIndexChanged but not activated, so the dialog has to
        // respond to an index changed from code for the following comparisons to hold.
        combo->setCurrentIndex(1);
        QCOMPARE(child<QLineEdit>(&dlg, "formatEdit")->text(), QStringLiteral("SN-{n:03d}"));
        QCOMPARE(child<QLineEdit>(&dlg, "prefixEdit")->text(), QString());
        QCOMPARE(child<QSpinBox>(&dlg, "paddingSpin")->value(), 3);
        QCOMPARE(labelText(dlg, "templateDescription"), QStringLiteral("3 位固定补零：SN-001 → SN-002 → ..."));
        QCOMPARE(labelText(dlg, "previewLabel"), QStringLiteral("SN-001"));
        // By the rule in paddingRewritesWidthTokens the format becomes SN-{n:07d}, which is no
        // longer template 1.
        child<QSpinBox>(&dlg, "paddingSpin")->setValue(7);
        QCOMPARE(combo->currentIndex(), 12);
        child<QLineEdit>(&dlg, "formatEdit")->setText("{uuid}");
        QCOMPARE(combo->currentIndex(), 10);
    }

    void previewAndCurrentValueOfALocalCounter_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("currentLine");
        // The flag is not set, so the current value of 0 is ignored and the preview is the start
        // value, 100.
        QTest::newRow("fresh") << qint64(100) << qint64(2) << qint64(0) << false << "100"
                               << "未初始化（启用跳号后自动应用起始值）";
        // A running counter holds the number after the one on screen, so what is shown and marked
        // next is current minus step: 104 - 2 = 102.
        QTest::newRow("running") << qint64(100) << qint64(2) << qint64(104) << true << "102"
                                 << "当前值 = 102（下次打标将打出 102）";
        // The same subtraction with a negative step goes upwards: 10 - (-1) = 11.
        QTest::newRow("counting down") << qint64(20) << qint64(-1) << qint64(10) << true << "11"
                                       << "当前值 = 11（下次打标将打出 11）";
        // A counter that stands at 0 is a position, not "not initialised".
        QTest::newRow("at zero") << qint64(5) << qint64(-1) << qint64(0) << true << "1"
                                 << "当前值 = 1（下次打标将打出 1）";
        // Here 1 - 1 gives 0, which must be printed as a value like any other and not replaced by
        // the start value of -3.
        QTest::newRow("shows zero") << qint64(-3) << qint64(1) << qint64(1) << true << "0"
                                    << "当前值 = 0（下次打标将打出 0）";
    }
    void previewAndCurrentValueOfALocalCounter()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, step);
        QFETCH(qint64, current);
        QFETCH(bool, set);
        QFETCH(QString, preview);
        QFETCH(QString, currentLine);
        MarkDocument doc;
        NumberingConfig c = numbered("local", start, step);
        c.currentValue = current;
        c.currentValueSet = set;
        Dialog dlg(&doc, {addText(doc, c)});
        QCOMPARE(labelText(dlg, "previewLabel"), preview);
        QVERIFY(child<QLabel>(&dlg, "previewLabel")->styleSheet().contains("color:#0366d6;"));
        QCOMPARE(labelText(dlg, "currentValueLabel"), currentLine);
        QCOMPARE(labelText(dlg, "previewHint"),
                 QStringLiteral("💡 上方为下一次打标将打出的内容（屏幕上当前显示的就是这个）。"));
    }

    void stoppedOrMissingSourcePreviewsItsError_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("hint");
        QTest::newRow("stopped") << "csv1" << "💡 跳号源「csv1」已停止（不处于运行状态），请启动后再试。";
        QTest::newRow("missing") << "gone" << "💡 跳号源「gone」不存在，请到“管理数据源”里检查。";
    }
    // Both causes put the same red error text in place of the number and share the line about the
    // current value; only the hint tells a stopped source from a missing one. csv1 is set up in
    // the "missing" row too, but is not used there.
    void stoppedOrMissingSourcePreviewsItsError()
    {
        QFETCH(QString, source);
        QFETCH(QString, hint);
        QTemporaryDir dir;
        addCsv(dir, "1\n");
        pool()->stopSource("csv1");
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered(source))});
        QCOMPARE(labelText(dlg, "previewLabel"), source + " ERROR!");
        QVERIFY(child<QLabel>(&dlg, "previewLabel")->styleSheet().contains("color:#cc0000;"));
        QCOMPARE(labelText(dlg, "previewHint"), hint);
        QCOMPARE(labelText(dlg, "currentValueLabel"), QStringLiteral("数据源「%1」不可用（已停止或不存在）").arg(source));
    }

    // A network source has to ask its peer even for a preview, and a number once sent is used up
    // on the peer's side. The source must therefore keep the line it peeked and hand it out in the
    // next round. The peer counts from 41, and the requests it received are compared at the end.
    void previewOfAPeerAsksItOnce()
    {
        NumberPeerOptions options;
        options.start = 41;
        NumberPeerThread peer(options);
        QString error;
        QVERIFY2(pool()->addSource(NumberingTest::sourceConfig(
                                       "net1", "network", {{"host", "127.0.0.1"}, {"port", peer.port()}, {"timeoutMs", 5000}}),
                                   &error),
                 qPrintable(error));
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered("net1"))});
        const QString shown = QStringLiteral("41");
        QCOMPARE(labelText(dlg, "previewLabel"), shown);
        QCOMPARE(labelText(dlg, "previewHint"), QStringLiteral("💡 上方为数据源「net1」的下一个值（预览不会消费它）。"));
        QCOMPARE(labelText(dlg, "currentValueLabel"), QStringLiteral("数据源「net1」下一个值：%1（下次打标将打出）").arg(shown));
        // An edited field, the enable box and a click on connect must each leave the peeked value
        // in place and send no further request.
        child<QLineEdit>(&dlg, "prefixEdit")->setText("P");
        child<QCheckBox>(&dlg, "enableBox")->setChecked(false);
        child<QPushButton>(&dlg, "connectButton")->click();
        QCOMPARE(labelText(dlg, "previewLabel"), shown);
        // The round takes the peeked line; only the next one asks again.
        const auto source = pool()->getSource("net1");
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(41));
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(42));
        // Two requests in all: the preview fetched 41, the first round reused it and the second
        // round fetched 42. The peer runs in a thread of its own, so the comparison is retried
        // until its record has caught up.
        QTRY_COMPARE(peer.peer()->received(), QByteArray("NEXT\nNEXT\n"));
    }

    // ---- apply ------------------------------------------------------------

    void switchingOnBindsACounterOfItsOwn_data()
    {
        QTest::addColumn<bool>("barcode");
        QTest::newRow("text") << false;
        QTest::newRow("barcode") << true;
    }
    // An object on the shared "local" source gets a counter of its own when numbering is switched
    // on, and its configuration then names that counter. The test applies first and presses Ok
    // afterwards, so it also covers a second write of settings already in force.
    void switchingOnBindsACounterOfItsOwn()
    {
        QFETCH(bool, barcode);
        MarkDocument doc;
        NumberingConfig off = numbered();
        off.enabled = false;
        const quint64 id = barcode ? addBarcode(doc, off) : addText(doc, off);
        Dialog dlg(&doc, {id});
        child<QCheckBox>(&dlg, "enableBox")->setChecked(true);
        RecordingPrompts prompts;
        apply(dlg);
        const NumberingConfig& c = anyConfigOf(doc, id);
        VtsSource* own = VtsStore::instance()->byId(c.sourceLogicalId);
        QVERIFY(own);
        QCOMPARE(own->objectId, id);
        QVERIFY(c.enabled);
        // The object shows the start value 1, and its current value is one step ahead of that: 1 +
        // 1 = 2.
        QCOMPARE(c.currentValue, qint64(2));
        QCOMPARE(textOf(doc, id), QStringLiteral("1"));
        QCOMPARE(undoText(doc), QStringLiteral("修改跳号配置"));
        QVERIFY(prompts.calls.isEmpty());
        // The dialog now shows the object's own counter, and OK keeps it.
        QCOMPARE(child<QComboBox>(&dlg, "sourceCombo")->currentData().toString(), own->id);
        QCOMPARE(labelText(dlg, "previewLabel"), QStringLiteral("1"));
        boxButton(dlg, QDialogButtonBox::Ok)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(anyConfigOf(doc, id).sourceLogicalId, own->id);
        QCOMPARE(textOf(doc, id), QStringLiteral("1"));
        // Neither the preview nor the two writes may use up a number, so the counter itself still
        // has 1 to give.
        QCOMPARE(VtsStore::instance()->byId(own->id)->next, qint64(1));
    }

    void applyCarriesEachObjectsCounterOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // a: the template stays, the counter too; the new step puts the value
        // shown and marked next at 8 - 3, as "nextText" says.
        QTest::newRow("a same template") << "step" << qint64(8) << "5" << true;
        // b: a changed prefix re-renders the shown value 8 - 1.
        QTest::newRow("b new prefix") << "prefix" << qint64(8) << "P7" << true;
        // d: switched off: counter and text stay.
        QTest::newRow("d off") << "off" << qint64(8) << "old" << false;
        // c: a named counter: restarted only when not running, position 0.
        QTest::newRow("c named counter") << "named" << qint64(0) << "50" << true;
        // c: from a line source back to the local counter: from the start.
        QTest::newRow("c back to local") << "local" << qint64(3) << "2" << true;
        // e: switched on onto a line source, which is started.
        QTest::newRow("e onto a line source") << "csv" << qint64(0) << "61" << true;
    }
    // Common start: a local counter at 8 with start 2 and step 1, so the number on screen would be
    // 7, a named counter at 50 and a stopped csv source whose first row is 61. Each row makes a
    // single change in the dialog and states the position, the text and the enabled flag it must
    // lead to.
    void applyCarriesEachObjectsCounterOver()
    {
        QFETCH(QString, change);
        QFETCH(qint64, current);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        NamedCounterSource* named = NamedSourceStore::instance()->create("n1", false, nullptr);
        // Puts the named counter at 50, far from the object's start value of 2. Switching to it
        // must then show 50; a 2 would mean that a running counter had been restarted.
        named->setInitialized(50);
        QTemporaryDir dir;
        addCsv(dir, "61\n62\n");
        pool()->stopSource("csv1");
        // Both kinds of object go through the same change. The sources are shared by the two
        // passes, so each pass must leave them as the next one needs them.
        for (bool barcode : {false, true}) {
            MarkDocument doc;
            NumberingConfig before = positioned(numbered("local", 2, 1, "{prefix}{n:raw}"), 8);
            // This row goes the other way, from the csv source to the local counter. The counter
            // starts afresh, showing the start value 2 and holding 2 + 1 = 3.
            if (change == "local")
                before = numbered("csv1", 2, 1, "{prefix}{n:raw}");
            if (change == "csv") {
                before.enabled = false;
                before.sourceLogicalId = "csv1";
                before.currentValue = 0;
                before.currentValueSet = false;
            }
            const quint64 id = barcode ? addBarcode(doc, before) : addText(doc, before);
            // "old" is a text that no counter here would produce. If it is still there after Apply
            // the text was left alone, which is what the "off" row expects.
            if (barcode)
                doc.executor()->setBarcodeTextForNumbering(id, "old");
            else
                doc.executor()->setTextForNumbering(id, "old");
            Dialog dlg(&doc, {id});
            if (change == "step")
                child<QLineEdit>(&dlg, "stepEdit")->setText("3");
            else if (change == "prefix")
                child<QLineEdit>(&dlg, "prefixEdit")->setText("P");
            else if (change == "off")
                child<QCheckBox>(&dlg, "enableBox")->setChecked(false);
            else if (change == "named")
                selectSource(dlg, "n1");
            else if (change == "local")
                selectSource(dlg, "local");
            else
                child<QCheckBox>(&dlg, "enableBox")->setChecked(true);
            RecordingPrompts prompts;
            apply(dlg);
            QVERIFY(prompts.calls.isEmpty());
            const NumberingConfig& c = anyConfigOf(doc, id);
            QCOMPARE(c.currentValue, current);
            QCOMPARE(c.enabled, enabled);
            QCOMPARE(textOf(doc, id), text);
            QCOMPARE(undoText(doc), QStringLiteral("修改跳号配置"));
            if (change == "named") {
                QCOMPARE(c.sourceLogicalId, QStringLiteral("n1"));
                // next() takes the number that Apply only displayed. Getting 50 shows that Apply
                // had not consumed it.
                QCOMPARE(named->next(), qint64(50));
            }
            if (change == "csv") {
                QCOMPARE(c.sourceLogicalId, QStringLiteral("csv1"));
                QCOMPARE(pool()->getSource("csv1")->state(), INumberSource::State::Running);
                // Stopped again so that the barcode pass also finds a source that Apply has to
                // start, and again reads 61 from the first row.
                pool()->stopSource("csv1");
            }
        }
    }

    // A round takes 11 beforehand, so the source stands at 12 when the dialog opens. After the
    // reset both the object's text and the preview say 11: the row is shown on the object but
    // remains the next one to be marked.
    void resetRestartsALineSource()
    {
        QTemporaryDir dir;
        addCsv(dir, "11\n12\n");
        const auto source = pool()->getSource("csv1");
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(11));
        MarkDocument doc;
        const quint64 id = addText(doc, numbered("csv1"));
        Dialog dlg(&doc, {id});
        QCOMPARE(labelText(dlg, "previewLabel"), QStringLiteral("12"));
        RecordingPrompts prompts;
        prompts.buttons = {QMessageBox::Yes};
        child<QPushButton>(&dlg, "resetButton")->click();
        QCOMPARE(textOf(doc, id), QStringLiteral("11"));
        QCOMPARE(labelText(dlg, "previewLabel"), QStringLiteral("11"));
    }

    void managerButtonRefreshesTheSourceList()
    {
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered())});
        RecordingPrompts prompts;
        // Stands in for the manager window and adds a source while that window would be open. The
        // dialog must read the list again once it returns and still keep "local" selected.
        prompts.dialogAnswer = [](QDialog*) {
            NamedSourceStore::instance()->create("n2", false, nullptr);
            return 0;
        };
        child<QPushButton>(&dlg, "manageButton")->click();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|数据源管理|")});
        QVERIFY(comboTexts(child<QComboBox>(&dlg, "sourceCombo")).contains(QStringLiteral("n2（本地源）")));
        QCOMPARE(child<QComboBox>(&dlg, "sourceCombo")->currentData().toString(), QStringLiteral("local"));
    }

    void objectWhoseSourceGivesNothingKeepsItsText_data()
    {
        QTest::addColumn<bool>("barcode");
        QTest::newRow("text") << false;
        QTest::newRow("barcode") << true;
    }
    // Numbering may be switched on although the source cannot deliver. The setting is saved, but
    // Apply must not overwrite the object's text with the error shown in the preview. This differs
    // from a reset, which does write the error text, as resetOnAnUnknownSourceShowsItsError
    // checks.
    void objectWhoseSourceGivesNothingKeepsItsText()
    {
        QFETCH(bool, barcode);
        QTemporaryDir dir;
        addCsv(dir, "1\n");
        MarkDocument doc;
        NumberingConfig off = numbered("csv1");
        off.enabled = false;
        const quint64 id = barcode ? addBarcode(doc, off) : addText(doc, off);
        if (barcode)
            doc.executor()->setBarcodeTextForNumbering(id, "old");
        else
            doc.executor()->setTextForNumbering(id, "old");
        // A file that is gone: switching on cannot start the source again.
        pool()->stopSource("csv1");
        QFile::remove(dir.filePath("csv1.csv"));
        Dialog dlg(&doc, {id});
        child<QCheckBox>(&dlg, "enableBox")->setChecked(true);
        QCOMPARE(labelText(dlg, "previewLabel"), QStringLiteral("csv1 ERROR!"));
        RecordingPrompts prompts;
        apply(dlg);
        QVERIFY(anyConfigOf(doc, id).enabled);
        QCOMPARE(textOf(doc, id), QStringLiteral("old"));
        // Tries once more with the object already enabled. A changed prefix would normally render
        // the text anew, but without a value from the source there is nothing to render.
        child<QLineEdit>(&dlg, "prefixEdit")->setText("P");
        apply(dlg);
        QCOMPARE(textOf(doc, id), QStringLiteral("old"));
    }

    // Several objects share one file source that is already in use. Apply works out what the next
    // round will give each of them and shows it, without moving the source. A round has taken 11,
    // so the rows 12, 13 and 14 are to be shared out.
    void csvSourceInUseKeepsItsRowAcrossApply()
    {
        QTemporaryDir dir;
        addCsv(dir, "11\n12\n13\n14\n");
        const auto source = pool()->getSource("csv1");
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(11));
        MarkDocument doc;
        const quint64 first = addText(doc, numbered("csv1"));
        NumberingConfig off = numbered("csv1");
        off.enabled = false;
        const quint64 second = addText(doc, off);
        const quint64 third = addText(doc, positioned(numbered(), 4));
        RecordingPrompts prompts;
        {
            Dialog dlg(&doc, {second});
            child<QCheckBox>(&dlg, "enableBox")->setChecked(true);
            apply(dlg);
        }
        // A round takes one row per object, in list order.
        QCOMPARE(textOf(doc, first), QStringLiteral("12"));
        QCOMPARE(textOf(doc, second), QStringLiteral("13"));
        {
            // The third object comes from a local counter standing at 4 and joins at the end of
            // the list, so it gets 14 while the first two keep 12 and 13.
            Dialog dlg(&doc, {third});
            selectSource(dlg, "csv1");
            apply(dlg);
        }
        QCOMPARE(textOf(doc, first), QStringLiteral("12"));
        QCOMPARE(textOf(doc, second), QStringLiteral("13"));
        QCOMPARE(textOf(doc, third), QStringLiteral("14"));
        // Two Applies have shown rows up to 14, yet the source still stands at 12.
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(12));
    }

    void applyToAllWritesEveryTargetInOneStep_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("changed");
        QTest::newRow("box off") << false << "修改跳号配置" << 1;
        QTest::newRow("box on") << true << "修改跳号配置（3 个对象）" << 3;
    }
    // The three objects stand at 5, 6 and 7. Applying to all must give them the same settings but
    // leave each its own position. With the box off only the first id is written, and the step
    // text names no count.
    void applyToAllWritesEveryTargetInOneStep()
    {
        QFETCH(bool, all);
        QFETCH(QString, step);
        QFETCH(int, changed);
        MarkDocument doc;
        QList<quint64> ids;
        for (int i = 0; i < 3; ++i)
            ids << addText(doc, positioned(numbered("local", 1, 1, "{prefix}{n:raw}"), 5 + i));
        Dialog dlg(&doc, ids);
        child<QCheckBox>(&dlg, "applyToAllBox")->setChecked(all);
        child<QLineEdit>(&dlg, "prefixEdit")->setText("Q");
        RecordingPrompts prompts;
        apply(dlg);
        QCOMPARE(undoText(doc), step);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(configOf(doc, ids.at(i)).prefix, i < changed ? QStringLiteral("Q") : QString());
            QCOMPARE(configOf(doc, ids.at(i)).currentValue, qint64(5 + i));
        }
        // count() stays the same after an undo while index() drops, so index == steps - 1 shows
        // that exactly one step was taken back. That one step must restore all three objects.
        const int steps = doc.executor()->undoStack()->count();
        QVERIFY(doc.executor()->undo());
        QCOMPARE(doc.executor()->undoStack()->index(), steps - 1);
        for (quint64 id : ids)
            QCOMPARE(configOf(doc, id).prefix, QString());
    }

    // Apply is an undo step of its own: a move just before it or just
    // after it, within the time quick edits of one object join, stays.
    void applyJoinsNoNeighbouringEdit()
    {
        MarkDocument doc;
        // Stops the clock at 1000, so all edits carry the same time and fall within any joining
        // interval. Only the rule that Apply stands alone can then keep the steps apart.
        doc.executor()->setMergeClock([] { return qint64(1000); });
        const quint64 id = addText(doc, positioned(numbered("local", 1, 1, "{prefix}{n:raw}"), 8));
        QVERIFY(doc.executor()->setPosition(id, QPointF(5, 3)));
        Dialog dlg(&doc, {id});
        child<QLineEdit>(&dlg, "prefixEdit")->setText("Q");
        RecordingPrompts prompts;
        apply(dlg);
        QVERIFY(doc.executor()->setPosition(id, QPointF(6, 3)));
        // Move, Apply and move make three steps. The undos below take them back one at a time:
        // first the second move alone, with the prefix still "Q", then the settings alone, with
        // the first move still in place.
        QCOMPARE(doc.executor()->undoStack()->count(), 3);
        QVERIFY(doc.executor()->undo());
        QCOMPARE(doc.findById(id)->position(), QPointF(5, 3));
        QCOMPARE(configOf(doc, id).prefix, QStringLiteral("Q"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(doc.findById(id)->position(), QPointF(5, 3));
        QCOMPARE(configOf(doc, id).prefix, QString());
    }

    void jobInProgressRefusesEveryWrite_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("poolFlag");
        QTest::newRow("apply, document held") << "apply" << false;
        QTest::newRow("ok, pool marking") << "ok" << true;
        QTest::newRow("reset, document held") << "reset" << false;
    }
    // A job can show itself in two ways, as a document that is not editable or as the flag on the
    // pool, and either must block Ok, Apply and reset. The prefix edit makes sure there is an
    // unsaved change that could have been written.
    void jobInProgressRefusesEveryWrite()
    {
        QFETCH(QString, button);
        QFETCH(bool, poolFlag);
        MarkDocument doc;
        const quint64 id = addText(doc, positioned(numbered("local", 1, 1, "{prefix}{n:raw}"), 8));
        doc.executor()->setTextForNumbering(id, "old");
        const NumberingConfig before = configOf(doc, id);
        Dialog dlg(&doc, {id});
        child<QLineEdit>(&dlg, "prefixEdit")->setText("P");
        if (poolFlag)
            pool()->markingInProgress = true;
        else
            doc.setEditable(false);
        RecordingPrompts prompts;
        // Any question would be answered with Yes, so nothing is held back by a declined prompt.
        // The exact list of calls further down also shows that reset refuses before it asks for
        // confirmation.
        prompts.defaultButton = QMessageBox::Yes;
        if (button == "apply")
            apply(dlg);
        else if (button == "ok")
            boxButton(dlg, QDialogButtonBox::Ok)->click();
        else
            child<QPushButton>(&dlg, "resetButton")->click();
        // The pool is shared, so the flag is cleared before the first comparison that could end
        // the test early and leave later tests locked out.
        pool()->markingInProgress = false;
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message2|跳号设置|打标进行中，不能修改跳号设置。")});
        QCOMPARE(configOf(doc, id), before);
        QCOMPARE(textOf(doc, id), QStringLiteral("old"));
        // Rejected is also the result of a dialog that was never closed, so this shows that Ok did
        // not accept it.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void stepZeroIsRefusedAsInvalid_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply") << "apply";
        QTest::newRow("reset") << "reset";
    }
    void stepZeroIsRefusedAsInvalid()
    {
        QFETCH(QString, button);
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        Dialog dlg(&doc, {id});
        child<QLineEdit>(&dlg, "stepEdit")->setText("0");
        RecordingPrompts prompts;
        prompts.defaultButton = QMessageBox::Yes;
        if (button == "apply")
            apply(dlg);
        else
            child<QPushButton>(&dlg, "resetButton")->click();
        QCOMPARE(prompts.calls.last(), QStringLiteral("message2|配置无效|step 不能为 0，padding 不能为负。"));
        // Reset asks for confirmation before it checks the fields, so the refusal is its second
        // message; Apply refuses straight away. In both cases the object keeps its step of 1.
        QCOMPARE(prompts.calls.size(), button == "reset" ? 2 : 1);
        QCOMPARE(configOf(doc, id).step, qint64(1));
    }

    // ---- reset ------------------------------------------------------------

    void resetOfALocalCounter()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, positioned(numbered("local", 1, 1), 9));
        Dialog dlg(&doc, {id});
        // Start and step are edited but not applied. The reset has to use these pending values and
        // save them with it, not the stored ones.
        child<QLineEdit>(&dlg, "startEdit")->setText("100");
        child<QLineEdit>(&dlg, "stepEdit")->setText("2");
        RecordingPrompts prompts;
        // Declining first shows that the position of 9 stays untouched; the same dialog is then
        // used for the confirmed reset.
        prompts.buttons = {QMessageBox::No};
        child<QPushButton>(&dlg, "resetButton")->click();
        QCOMPARE(configOf(doc, id).currentValue, qint64(9));
        QVERIFY(prompts.calls.first().startsWith("message4|复位当前值|确定复位当前值吗？"));
        prompts.buttons = {QMessageBox::Yes};
        child<QPushButton>(&dlg, "resetButton")->click();
        QCOMPARE(textOf(doc, id), QStringLiteral("100"));
        // The object shows the new start value and the counter is one step past it: 100 + 2 = 102.
        // The label turns this back into the value shown, 102 - 2 = 100.
        QCOMPARE(configOf(doc, id).currentValue, qint64(102));
        QCOMPARE(configOf(doc, id).startValue, qint64(100));
        QCOMPARE(undoText(doc), QStringLiteral("复位跳号"));
        QCOMPARE(labelText(dlg, "currentValueLabel"), QStringLiteral("当前值 = 100（下次打标将打出 100）"));
    }

    void resetOfACounterThatKeepsItsOwnPositionSavesIt_data()
    {
        QTest::addColumn<bool>("perObject");
        QTest::newRow("named counter") << false;
        QTest::newRow("per-object counter") << true;
    }
    // Named and per-object counters hold their position themselves and save it in a file. The
    // reset moves the counter from 30 to the start value 7, while the objects' own current value
    // stays 0. Two objects share the counter, so the question and the undo text speak of two.
    void resetOfACounterThatKeepsItsOwnPositionSavesIt()
    {
        QFETCH(bool, perObject);
        MarkDocument doc;
        QString source = QStringLiteral("n1");
        QString file;
        const quint64 id = addText(doc, numbered());
        if (perObject) {
            VtsSource* vts = VtsStore::instance()->ensureForObject(&doc, id, configOf(doc, id), QString(), nullptr);
            vts->next = 30;
            source = vts->id;
            file = vts->filePath;
        } else {
            NamedCounterSource* named = NamedSourceStore::instance()->create("n1", false, nullptr);
            named->setInitialized(30);
            file = named->filePath();
        }
        NumberingConfig c = numbered(source, 7);
        // The object has to exist before a per-object counter can be made for it, so it is added
        // on the local source and moved to the counter only here.
        doc.executor()->setNumberingConfig(id, c);
        const quint64 other = addText(doc, numbered(source, 7));
        Dialog dlg(&doc, {id, other});
        RecordingPrompts prompts;
        prompts.buttons = {QMessageBox::Yes};
        child<QPushButton>(&dlg, "resetButton")->click();
        QVERIFY(prompts.calls.first().startsWith("message4|复位当前值|确定复位 2 个对象的当前值吗？"));
        QCOMPARE(undoText(doc), QStringLiteral("复位跳号（2 个对象）"));
        QCOMPARE(textOf(doc, id), QStringLiteral("7"));
        QCOMPARE(configOf(doc, id).currentValue, qint64(0));
        const auto live = pool()->getSource(source);
        QString peeked;
        QVERIFY(live->peekValue(&peeked, nullptr, &c));
        QCOMPARE(peeked, QStringLiteral("7"));
        // On disk at once.
        const QJsonObject saved = NumberingTest::readJson(file);
        // Nothing is closed or saved between the click and this read, so the reset itself must
        // have written the new position.
        QCOMPARE(saved.value("next").toVariant().toLongLong(), 7);
    }

    // The question promises only what the reset of the dialog's source
    // keeps: counters and a file's rows go back with Ctrl+Z, a device or a
    // peer restarted does not.
    void resetQuestionSaysWhatUndoTakesBack_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("targets");
        QTest::addColumn<QString>("tail");
        const QString counter = QStringLiteral(
            "\n\n复位后：\n · 对象文本立即变为起始值对应的内容\n · 下一次打标从起始值开始\n\n此操作可撤销（Ctrl+Z）。");
        const QString file = QStringLiteral("\n\n复位后：\n · 数据源「%1」从文件的第一行重新读取\n · 对象文本立即变为第一行对应的内容\n"
                                            " · 下一次打标从第一行开始\n\n此操作可撤销（Ctrl+Z）。");
        const QString device = QStringLiteral(
            "\n\n复位后：\n · 数据源「%1」重新启动，已收到但尚未打标的数据将被丢弃\n · 对象文本立即变为数据源发来的下一个值\n"
            " · 下一次打标使用数据源发来的下一个值\n\n数据源的复位不能撤销：撤销（Ctrl+Z）只恢复对象的跳号设置。");
        QTest::newRow("local") << "local" << 1 << counter;
        QTest::newRow("named counter, two objects") << "n1" << 2 << counter;
        QTest::newRow("per-object counter") << "vts" << 1 << counter;
        QTest::newRow("missing source") << "gone" << 1 << counter;
        QTest::newRow("csv") << "csv1" << 1 << file.arg("csv1");
        QTest::newRow("csv, two objects") << "csv1" << 2 << file.arg("csv1");
        QTest::newRow("network") << "net1" << 1 << device.arg("net1");
        QTest::newRow("serial, two objects") << "com1" << 2 << device.arg("com1");
    }
    // Only the wording of the question matters here, so it is answered with No and no reset runs.
    // The question has a beginning that depends on the number of objects and an ending that
    // depends on the kind of source.
    void resetQuestionSaysWhatUndoTakesBack()
    {
        QFETCH(QString, source);
        QFETCH(int, targets);
        QFETCH(QString, tail);
        QTemporaryDir dir;
        // The peer and the terminal pair are made in every row, though only the network and serial
        // rows use them. Being declared before the dialog, they are destroyed after it.
        NumberPeerThread peer;
        PtyPair pty;
        MarkDocument doc;
        QList<quint64> ids;
        for (int i = 0; i < targets; ++i)
            ids << addText(doc, numbered());
        if (source == "n1") {
            QVERIFY(NamedSourceStore::instance()->create("n1", false, nullptr));
        } else if (source == "vts") {
            // "vts" in the table is only a mark. The real id is known once the counter has been
            // made for the first object, and it replaces the mark before the objects are put on
            // the source.
            source = VtsStore::instance()->ensureForObject(&doc, ids.first(), numbered(), QString(), nullptr)->id;
        } else if (source == "csv1") {
            addCsv(dir, "11\n12\n");
        } else if (source == "net1") {
            QVERIFY(pool()->addSource(
                NumberingTest::sourceConfig("net1", "network", {{"host", "127.0.0.1"}, {"port", int(peer.port())}}),
                nullptr));
        } else if (source == "com1") {
            QVERIFY(pool()->addSource(NumberingTest::sourceConfig("com1", "serial", {{"portName", pty.slaveName()}}),
                                      nullptr));
        }
        for (quint64 id : ids)
            doc.executor()->setNumberingConfig(id, numbered(source));
        Dialog dlg(&doc, ids);
        RecordingPrompts prompts;
        prompts.buttons = {QMessageBox::No};
        child<QPushButton>(&dlg, "resetButton")->click();
        const QString head =
            targets > 1 ? QStringLiteral("确定复位 %1 个对象的当前值吗？").arg(targets) : QStringLiteral("确定复位当前值吗？");
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message4|复位当前值|") + head + tail});
    }

    // Ctrl+Z after the reset of a file source puts it back on the row it
    // stood at, in its file as the reset read it (the rows it read before
    // when the file could not be read again); once a round took a row
    // after the reset, the source stays. Redo resets it again only while
    // it stands where the undo left it.
    void undoOfAFileSourceResetPutsItsRowBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("roundAfterReset");
        QTest::addColumn<QString>("shownAfterReset");
        QTest::addColumn<QList<int>>("afterUndo");
        QTest::newRow("file as it was") << "same" << false << "11" << QList<int>{13, 14};
        // The undo brings back 13, the value shown before the reset, and then goes on in the file
        // as it is now, where the fourth row is 24.
        QTest::newRow("file rewritten") << "rewritten" << false << "21" << QList<int>{13, 24};
        QTest::newRow("file gone") << "removed" << false << "csv1 ERROR!" << QList<int>{13, 14};
        // The round after the reset takes 11 and leaves the source at 12. Going back to 13 would
        // skip a row, so the undo leaves the source where it is and 12 and 13 follow.
        QTest::newRow("a round after the reset") << "same" << true << "11" << QList<int>{12, 13};
    }
    // Two rounds take 11 and 12, so the source stands at its third row when the dialog opens. The
    // test then resets, undoes, redoes and undoes again, checking the source's position after each
    // undo and redo. Until the end it only peeks, since taking a value would move the source and
    // change what undo and redo may do.
    void undoOfAFileSourceResetPutsItsRowBack()
    {
        QFETCH(QString, file);
        QFETCH(bool, roundAfterReset);
        QFETCH(QString, shownAfterReset);
        QFETCH(QList<int>, afterUndo);
        QTemporaryDir dir;
        const QString path = addCsv(dir, "11\n12\n13\n14\n");
        const auto source = pool()->getSource("csv1");
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(11));
        QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(12));
        MarkDocument doc;
        const quint64 id = addText(doc, numbered("csv1"));
        Dialog dlg(&doc, {id});
        QCOMPARE(labelText(dlg, "previewLabel"), QStringLiteral("13"));
        // The file changes while the dialog is open, after the source has read it, so the reset is
        // the first to meet the new contents or the missing file.
        if (file == "rewritten")
            NumberingTest::writeFile(path, "21\n22\n23\n24\n25\n");
        else if (file == "removed")
            QVERIFY(QFile::remove(path));
        RecordingPrompts prompts;
        prompts.buttons = {QMessageBox::Yes};
        child<QPushButton>(&dlg, "resetButton")->click();
        QCOMPARE(textOf(doc, id), shownAfterReset);
        QCOMPARE(undoText(doc), QStringLiteral("复位跳号"));
        if (roundAfterReset)
            QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(11));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(source->state(), INumberSource::State::Running);
        QCOMPARE(ExternalSourceTest::peekText(*source), ExternalSourceTest::shown(afterUndo.first()));
        // Left out when a round has run, because the source then no longer stands where it stood
        // before the reset.
        if (!roundAfterReset)
            QCOMPARE(textOf(doc, id), QString::number(afterUndo.first()));
        // With the file gone the repeated reset fails again and leaves the source in error. After
        // a round the redo must not pull the source back either, so it still gives 12. Otherwise
        // the object shows the same text as after the first reset.
        QVERIFY(doc.executor()->redo());
        if (file == "removed")
            QCOMPARE(source->state(), INumberSource::State::Error);
        else if (roundAfterReset)
            QCOMPARE(ExternalSourceTest::peekText(*source), ExternalSourceTest::shown(12));
        else
            QCOMPARE(textOf(doc, id), shownAfterReset);
        QVERIFY(doc.executor()->undo());
        // Now the values are really taken, which shows that the source has the right row after the
        // current one and not just the right value to peek at.
        for (int value : afterUndo)
            QCOMPARE(ExternalSourceTest::nextText(*source), ExternalSourceTest::shown(value));
    }

    // A source nobody knows gives no next value: the reset writes its error
    // text, as every next text of such a source is written.
    void resetOnAnUnknownSourceShowsItsError()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered("ghost"));
        Dialog dlg(&doc, {id});
        RecordingPrompts prompts;
        prompts.buttons = {QMessageBox::Yes};
        child<QPushButton>(&dlg, "resetButton")->click();
        QCOMPARE(textOf(doc, id), QStringLiteral("ghost ERROR!"));
        QCOMPARE(undoText(doc), QStringLiteral("复位跳号"));
    }

    // Makes no comparison of its own. Two objects are used so that the widgets shown only for
    // several objects appear in the picture.
    void picture()
    {
        MarkDocument doc;
        Dialog dlg(&doc, {addText(doc, numbered()), addText(doc, numbered())});
        NumberingDialogTest::savePicture(&dlg, "numberingsettingsdialog.png");
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNumberingSettingsDialog)

#include "tst_numberingsettingsdialog.moc"
