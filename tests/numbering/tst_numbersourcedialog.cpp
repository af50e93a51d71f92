/*
 * Drives the source manager dialog against the real pool and counter stores, and checks what its
 * table shows and what its buttons change. Rows are found by the id kept in column 0; columns 1 to
 * 3 give kind, file and state, and column 4 holds the buttons. A test that clicks sets up its
 * sources, builds the dialog, puts its answers into a RecordingPrompts and only then clicks,
 * comparing the questions recorded as strings. The pool and the stores are singletons shared by
 * the tests, so they are reset around each one.
 */
#include "numbering/numbersourcedialog.h"

#include "common/languagetexts.h"
#include "numbering/numberingsettingsdialog.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberedobjects.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"

#include "externalsourcetesthelpers.h"
#include "numberingdialogtesthelpers.h"
#include "numberpeer.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

using NumberingTest::addText;
using NumberingTest::configOf;
using NumberingTest::numbered;

namespace {

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

NamedSourceStore* store()
{
    return NamedSourceStore::instance();
}

QTableWidget* table(NumberingSourceDialog& dlg)
{
    return dlg.findChild<QTableWidget*>();
}

// The row of a source by its id (the first column shows its name).
int rowOf(NumberingSourceDialog& dlg, const QString& id)
{
    QTableWidget* t = table(dlg);
    for (int r = 0; r < t->rowCount(); ++r) {
        if (t->item(r, 0)->data(Qt::UserRole).toString() == id)
            return r;
    }
    // Tests also use -1 to show that a row is gone, so a missing id is a normal answer here.
    return -1;
}

// A missing row gives "(no row)", so a comparison fails with a readable text instead of reading an
// item that is not there.
QString cellText(NumberingSourceDialog& dlg, const QString& id, int column)
{
    const int row = rowOf(dlg, id);
    return row < 0 ? QStringLiteral("(no row)") : table(dlg)->item(row, column)->text();
}

QPushButton* rowButton(NumberingSourceDialog& dlg, const QString& id, const QString& text)
{
    // The buttons sit in a cell widget, not in a table item, and are found by their label, which
    // must be in the language the dialog was built in. Callers use the result directly, so the row
    // has to exist.
    const int row = rowOf(dlg, id);
    return row < 0 ? nullptr
                   : qobject_cast<QPushButton*>(NumberingDialogTest::buttonNamed(table(dlg)->cellWidget(row, 4), text));
}

QPushButton* bottomButton(NumberingSourceDialog& dlg, const QString& text)
{
    return qobject_cast<QPushButton*>(NumberingDialogTest::buttonNamed(&dlg, text));
}

// The document takes ownership of the barcode. Callers keep the id and look the object up again
// when they need it.
quint64 addBarcode(MarkDocument& doc, const NumberingConfig& config)
{
    auto b = std::make_unique<MarkBarcode>();
    b->setNumberingConfig(config);
    return doc.addObject(std::move(b));
}

} // namespace

// Labels are given in Chinese because that is what the dialog shows while no LanguageTexts object
// is alive.
class TestNumberSourceDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingDialogTest::prepareTestCase(); }
    void init() { NumberingTest::resetNumbering(); }
    // The reset does not reach the objects' own counters in VtsStore; a test that makes one
    // removes it itself.
    void cleanup() { NumberingTest::resetNumbering(); }

    void freshInstallationShowsTheBuiltInRow()
    {
        // The dialog also works without a document; the tests that need no numbered objects pass
        // null.
        NumberingSourceDialog dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("数据源管理"));
        QCOMPARE(table(dlg)->rowCount(), 1);
        QCOMPARE(cellText(dlg, "local", 1), QStringLiteral("local（内置）"));
        QCOMPARE(cellText(dlg, "local", 2), QStringLiteral("内置（无文件）"));
        QCOMPARE(cellText(dlg, "local", 3), QStringLiteral("运行中"));
        // The labels are UTF-8 char literals, hence the conversion before the lookup.
        for (const char* b : {"编辑", "重命名", "删除"})
            QVERIFY(!rowButton(dlg, "local", QString::fromUtf8(b))->isEnabled());
    }

    // The manager names each source as the numbering dialog does (an
    // object's own counter by its name and kind, not by its id), under a
    // header of the operator's language, and every row's buttons lie whole
    // in sight, in both languages.
    void sourcesNamedAsInTheNumberingDialog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("header");
        // The %1 stays open in the data, because the object's id is known only once the test has
        // added it.
        QTest::addColumn<QString>("objectSource");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QStringLiteral("数据源")
                                 << QStringLiteral("SN（对象私有 · 文字 #%1）");
        QTest::newRow("English") << QStringLiteral("en_US") << QStringLiteral("Source")
                                 << QStringLiteral("SN (Object's own · Text #%1)");
    }
    void sourcesNamedAsInTheNumberingDialog()
    {
        QFETCH(QString, language);
        QFETCH(QString, header);
        QFETCH(QString, objectSource);
        // Has to outlive both dialogs, so that they are built and read in the same language.
        const LanguageTexts texts(language);
        QVERIFY(texts.ready());
        // Adds a row of a third kind, so the button check covers a named counter beside the
        // built-in source and the object's own counter.
        QVERIFY(store()->create("line-a", false, nullptr));
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        VtsSource* vts = VtsStore::instance()->ensureForObject(&doc, id, numbered("local", 4), "SN", nullptr);
        QVERIFY(vts);
        // The store outlives the document (and the numbering reset): a later
        // document at the same address would find this counter.
        const auto dropCounter = qScopeGuard([id = vts->id] { VtsStore::instance()->removeSource(id); });

        // What the numbering dialog of that object calls its source.
        NumberingSettingsDialog numbering(&doc, {id});
        auto* combo = numbering.findChild<QComboBox*>(QStringLiteral("sourceCombo"));
        QVERIFY(combo);
        // Looked up by the counter's id, which the combo keeps as data; the visible name is what
        // is being tested.
        const int entry = combo->findData(vts->id);
        QVERIFY(entry >= 0);
        QCOMPARE(combo->itemText(entry), objectSource.arg(id));

        NumberingSourceDialog dlg(&doc);
        QStringList problems;
        QString shownName, shownHeader;
        // Fires once exec() is running, as sizes and positions are real only after the window is
        // laid out and shown. The lambda collects its findings for later, because a failing
        // QVERIFY in here would leave only the lambda, with the dialog still open.
        QTimer::singleShot(0, &dlg, [&] {
            if (!QTest::qWaitForWindowExposed(&dlg))
                return;
            QTableWidget* t = table(dlg);
            shownHeader = t->horizontalHeaderItem(0)->text();
            shownName = cellText(dlg, vts->id, 0);
            // A maximum above 0 means the columns are wider than the visible area.
            if (t->horizontalScrollBar()->maximum() > 0)
                problems << QStringLiteral("the table scrolls sideways");
            const QRect viewport = t->viewport()->rect();
            for (int row = 0; row < t->rowCount(); ++row) {
                for (QPushButton* button : t->cellWidget(row, 4)->findChildren<QPushButton*>()) {
                    // The button's position is relative to its cell widget, so it is mapped to the
                    // viewport before the two rectangles are compared.
                    const QRect r(button->mapTo(t->viewport(), QPoint(0, 0)), button->size());
                    // Two ways to fail: the button reaches out of the visible area, or it is
                    // narrower than its label needs. In a viewport 600 wide, a button at x 560
                    // with width 50 ends at 609 and is reported.
                    if (!viewport.contains(r) || button->width() < button->sizeHint().width())
                        problems << QStringLiteral("row %1 \"%2\" at %3,%4 %5x%6 (needs %7) in %8")
                                        .arg(row)
                                        .arg(button->text())
                                        .arg(r.x())
                                        .arg(r.y())
                                        .arg(r.width())
                                        .arg(r.height())
                                        .arg(button->sizeHint().width())
                                        .arg(viewport.width());
                }
            }
            dlg.accept();
        });
        // Accepted shows that the lambda ran to its end, since its last step is what accepts the
        // dialog.
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(shownHeader, header);
        QCOMPARE(shownName, objectSource.arg(id));
    }

    void rowsShowFileAndState()
    {
        NamedCounterSource* a = store()->create("a", false, nullptr);
        // Sets the next number, which the state column must then show as 12. The counter "gone" is
        // left without this call and has to read as not initialized.
        a->setInitialized(12);
        NamedCounterSource* gone = store()->create("gone", false, nullptr);
        // Only the file goes; the counter stays in the store. Its row must therefore mark the path
        // as missing while the state still says running.
        QFile::remove(gone->filePath());
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        VtsSource* vts = VtsStore::instance()->ensureForObject(&doc, id, numbered("local", 4), "mine", nullptr);
        QVERIFY(vts);
        QTemporaryDir dir;
        const QString csv = dir.filePath("x.csv");
        NumberingTest::writeFile(csv, "1\n");
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig("csv1", "csv", {{"filePath", csv}}), nullptr));
        QFile::remove(csv);
        pool()->stopSource("csv1");
        // A file that is not there cannot start: the source is configured,
        // never created.
        QVERIFY(!pool()->addSource(
            NumberingTest::sourceConfig("csvGone", "csv", {{"filePath", dir.filePath("none.csv")}}), nullptr));
        // The port comes from a peer that really listened and ends with the block below, so no
        // answer is to be expected there when net1 asks.
        quint16 downPort = 0;
        {
            NumberPeerThread peer;
            downPort = peer.port();
        }
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig(
                                      "net1", "network", {{"host", "127.0.0.1"}, {"port", downPort}, {"timeoutMs", 200}}),
                                  nullptr));
        // The peek sends a request that gets no answer, which puts net1 into the error state its
        // row has to show. The timeout of 200 ms keeps the wait short.
        ExternalSourceTest::peekText(*pool()->getSource("net1"));

        // Built after the states above are set, because the cells are read straight after
        // construction with no refresh in between.
        NumberingSourceDialog dlg(&doc);
        QCOMPARE(cellText(dlg, "a", 1), QStringLiteral("local（命名）"));
        QCOMPARE(cellText(dlg, "a", 2), a->filePath());
        QCOMPARE(cellText(dlg, "a", 3), QStringLiteral("运行中 · 下一个 12"));
        QCOMPARE(cellText(dlg, "gone", 2), gone->filePath() + QStringLiteral("（缺失）"));
        QCOMPARE(cellText(dlg, "gone", 3), QStringLiteral("运行中 · 未初始化"));
        QCOMPARE(cellText(dlg, vts->id, 1), QStringLiteral("vts（对象私有）"));
        QCOMPARE(cellText(dlg, vts->id, 2), vts->filePath);
        QCOMPARE(cellText(dlg, vts->id, 3), QStringLiteral("运行中 · 下一个 4"));
        QCOMPARE(cellText(dlg, "csv1", 1), QStringLiteral("csv"));
        // The file column has a dash for a CSV source, so the deleted x.csv leaves no mark here,
        // unlike a missing counter file.
        QCOMPARE(cellText(dlg, "csv1", 2), QStringLiteral("—"));
        QCOMPARE(cellText(dlg, "csv1", 3), QStringLiteral("已停止"));
        QCOMPARE(cellText(dlg, "csvGone", 3), QStringLiteral("未创建"));
        QCOMPARE(cellText(dlg, "net1", 3), QStringLiteral("错误"));
        // The state is also told by colour: red for an error, green for a running source.
        QCOMPARE(table(dlg)->item(rowOf(dlg, "net1"), 3)->foreground().color(), QColor("#c00"));
        QCOMPARE(table(dlg)->item(rowOf(dlg, "a"), 3)->foreground().color(), QColor("#080"));
        // Which buttons work depends on the kind: a named counter can be renamed, a CSV source can
        // be edited but not renamed, and an object's own counter can be neither edited nor deleted
        // here.
        QVERIFY(rowButton(dlg, "a", "重命名")->isEnabled());
        QVERIFY(!rowButton(dlg, "csv1", "重命名")->isEnabled());
        QVERIFY(rowButton(dlg, "csv1", "编辑")->isEnabled());
        QVERIFY(!rowButton(dlg, vts->id, "编辑")->isEnabled());
        QVERIFY(!rowButton(dlg, vts->id, "删除")->isEnabled());
        VtsStore::instance()->removeSource(vts->id);
    }

    void renameRebindsTheDocumentInOneStep()
    {
        QVERIFY(store()->create("a", false, nullptr));
        MarkDocument doc;
        const quint64 t = addText(doc, numbered("a"));
        const quint64 b = addBarcode(doc, numbered("a"));
        // Bound to another id, so the rename must leave it alone. No source "c" has to exist for
        // that.
        const quint64 other = addText(doc, numbered("c"));
        NumberingConfig off = numbered("a");
        // A config that is switched off still carries its source id. It has to follow the rename
        // too, or switching it on later would look for the old name.
        off.enabled = false;
        const quint64 disabled = addText(doc, off);
        // Taken before the rename, while the counter still has its old name.
        const QString oldFile = store()->filePathFor("a");
        NumberingSourceDialog dlg(&doc);
        RecordingPrompts prompts;
        // The spaces check that the answer is trimmed: " b " must end up as the source "b".
        prompts.texts = QStringList{" b "};
        rowButton(dlg, "a", "重命名")->click();
        QCOMPARE(prompts.calls.size(), 1);
        QVERIFY(prompts.calls.first().startsWith("textInput|重命名数据源|源文件将改名为 <新名>.vts；"));
        QCOMPARE(prompts.textInitials, QStringList{"a"});
        QVERIFY(store()->byName("b"));
        QVERIFY(!QFile::exists(oldFile));
        QCOMPARE(rowOf(dlg, "a"), -1);
        QVERIFY(rowOf(dlg, "b") >= 0);
        for (quint64 id : {t, b, disabled})
            QCOMPARE(NumberedObjects::configOf(doc.findById(id))->sourceLogicalId, QStringLiteral("b"));
        QCOMPARE(configOf(doc, other).sourceLogicalId, QStringLiteral("c"));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QStringLiteral("重命名跳号源引用"));
        // One undo must bring back the text, the barcode and the disabled object together; with a
        // step for each object, two of them would still say "b".
        QVERIFY(doc.executor()->undo());
        for (quint64 id : {t, b, disabled})
            QCOMPARE(NumberedObjects::configOf(doc.findById(id))->sourceLogicalId, QStringLiteral("a"));
    }

    void renameToTheSameOrNoNameDoesNothing_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("same") << QStringList{" a "};
        QTest::newRow("empty") << QStringList{"  "};
        // With no answer prepared, the recorder's prompt counts as cancelled.
        QTest::newRow("cancelled") << QStringList();
    }
    void renameToTheSameOrNoNameDoesNothing()
    {
        QFETCH(QStringList, answers);
        QVERIFY(store()->create("a", false, nullptr));
        MarkDocument doc;
        const quint64 t = addText(doc, numbered("a"));
        NumberingSourceDialog dlg(&doc);
        RecordingPrompts prompts;
        prompts.texts = answers;
        rowButton(dlg, "a", "重命名")->click();
        QCOMPARE(prompts.calls.size(), 1);
        QVERIFY(store()->byName("a"));
        QCOMPARE(configOf(doc, t).sourceLogicalId, QStringLiteral("a"));
        // The undo stack must stay empty: a rename that changes nothing may not leave a step
        // behind.
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
    }

    void removeAsksFirst_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("yes");
        QTest::newRow("named, yes") << "a" << true;
        QTest::newRow("named, no") << "a" << false;
        QTest::newRow("csv, yes") << "csv1" << true;
    }
    void removeAsksFirst()
    {
        QFETCH(QString, id);
        QFETCH(bool, yes);
        QVERIFY(store()->create("a", false, nullptr));
        QTemporaryDir dir;
        const QString csv = dir.filePath("x.csv");
        NumberingTest::writeFile(csv, "1\n");
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig("csv1", "csv", {{"filePath", csv}}), nullptr));
        // Read before the click, since the path is still needed once the counter is deleted.
        const QString file = store()->filePathFor("a");
        NumberingSourceDialog dlg(nullptr);
        RecordingPrompts prompts;
        prompts.buttons = {yes ? QMessageBox::Yes : QMessageBox::No};
        rowButton(dlg, id, "删除")->click();
        // The file is named in the question just for the counter "a", whose file is deleted with
        // it. For csv1 the note is empty and the question does not mention x.csv.
        const QString note = id == "a" ? QStringLiteral("\n同时删除源文件：\n") + file : QString();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message4|删除确认|确定删除数据源 %1 吗？%2\n\n（引用此源的跳号对象将无法打标，需先修改）")
                                                .arg(id, note)});
        // After No, the source, its row and its file must all still be there; after Yes they must
        // be gone.
        QCOMPARE(pool()->exists(id), !yes);
        QCOMPARE(rowOf(dlg, id) >= 0, !yes);
        if (id == "a")
            QCOMPARE(QFile::exists(file), !yes);
    }

    void markingDisablesTheRowButtonsAndTheRescan()
    {
        QVERIFY(store()->create("a", false, nullptr));
        // Set before the dialog is built, because the row buttons are checked straight after
        // construction.
        pool()->markingInProgress = true;
        NumberingSourceDialog dlg(nullptr);
        for (const char* b : {"编辑", "重命名", "删除"})
            QVERIFY(!rowButton(dlg, "a", QString::fromUtf8(b))->isEnabled());
        RecordingPrompts prompts;
        // click() does nothing on a disabled button, so the recorded warning shows that this one
        // stays enabled and refuses when pressed.
        bottomButton(dlg, "重新扫描源目录")->click();
        // Cleared before the comparison, because a failing QCOMPARE leaves the test at once and
        // the flag would stay set in the shared pool.
        pool()->markingInProgress = false;
        QCOMPARE(prompts.calls,
                 QStringList{QStringLiteral("message2|重新扫描源目录|打标进行中，不能重新扫描数据源。")});
    }

    void rescanReportsTheNamedCounters()
    {
        QVERIFY(store()->create("a", false, nullptr));
        NumberingSourceDialog dlg(nullptr);
        QCOMPARE(rowOf(dlg, "z"), -1);
        // A counter file copied in from another machine.
        QVERIFY(QFile::copy(store()->filePathFor("a"), store()->sourceDir() + "/z.vts"));
        QFile z(store()->sourceDir() + "/z.vts");
        QVERIFY(z.open(QIODevice::ReadWrite));
        // The file carries its own id in quotes. Copied as it is, z.vts would still call itself
        // "a", so the id is changed to match the new file name.
        QByteArray bytes = z.readAll().replace("\"a\"", "\"z\"");
        z.resize(0);
        z.write(bytes);
        // Closed before the rescan, so that the new bytes are in the file when it is read.
        z.close();
        RecordingPrompts prompts;
        bottomButton(dlg, "重新扫描源目录")->click();
        // The 2 are "a" and "z"; the built-in source is not counted.
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message1|重新扫描源目录|已扫描到 2 个命名本地源。\n\n目录：\n%1")
                                                .arg(store()->sourceDir())});
        QVERIFY(rowOf(dlg, "z") >= 0);
    }

    void openFolderOpensOrWarns()
    {
        NumberingSourceDialog dlg(nullptr);
        RecordingPrompts prompts;
        bottomButton(dlg, "打开源目录")->click();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("openUrl||") + QUrl::fromLocalFile(store()->sourceDir()).toString()});

        // Neither the data folder nor the per-user fall-back can hold it.
        QTemporaryDir dir;
        // A plain file stands where a folder is needed, here and in the next line, so no source
        // folder can be created below either path.
        NumberingTest::writeFile(dir.filePath("data"), "");
        NumberingTest::writeFile(dir.filePath(".qttest"), "");
        const QByteArray oldData = qgetenv("TARVEX_DATA_DIR");
        const QByteArray oldHome = qgetenv("HOME");
        // Removed while the old environment still holds, so the usual folder is gone too.
        QVERIFY(QDir(store()->sourceDir()).removeRecursively());
        qputenv("TARVEX_DATA_DIR", dir.filePath("data").toLocal8Bit());
        qputenv("HOME", dir.path().toLocal8Bit());
        prompts.calls.clear();
        bottomButton(dlg, "打开源目录")->click();
        // sourceDir() follows the environment, so the path the warning should name has to be read
        // before the old values are put back.
        const QString missing = store()->sourceDir();
        // Put back before the checks, so that a failing one does not leave the later tests with an
        // unusable data folder.
        qputenv("TARVEX_DATA_DIR", oldData);
        qputenv("HOME", oldHome);
        QVERIFY(!missing.isEmpty());
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message2|打开源目录|源目录不存在：%1").arg(missing)});
        // The folder was removed above, so with the old environment back it has to exist again.
        QVERIFY(QDir(store()->sourceDir()).exists());
    }

    void addAndEditOpenTheEditDialog()
    {
        QVERIFY(store()->create("a", false, nullptr));
        NumberingSourceDialog dlg(nullptr);
        RecordingPrompts prompts;
        // Called with the edit dialog in place of its modal loop. It types an id, presses OK and
        // returns the dialog's own result, so the manager goes on as if an operator had accepted
        // it.
        prompts.dialogAnswer = [](QDialog* edit) {
            NumberingDialogTest::child<QLineEdit>(edit, "idEdit")->setText("b");
            NumberingDialogTest::buttonNamed(edit, QStringLiteral("OK"))->click();
            return edit->result();
        };
        bottomButton(dlg, "添加...")->click();
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|添加数据源|")});
        QVERIFY(rowOf(dlg, "b") >= 0);
        // Without an answer function the next dialog is recorded and not filled in, which is
        // enough to check that editing opens it.
        prompts.dialogAnswer = nullptr;
        rowButton(dlg, "a", "编辑")->click();
        // Compares the last call, because the recorder still holds the one from adding.
        QCOMPARE(prompts.calls.last(), QStringLiteral("runDialog|编辑数据源|"));
    }

    void picture()
    {
        // Gives the picture a named counter beside the built-in row, so that enabled row buttons
        // are seen as well.
        QVERIFY(store()->create("a", false, nullptr));
        NumberingSourceDialog dlg(nullptr);
        NumberingDialogTest::savePicture(&dlg, "numbersourcedialog.png");
    }
};

QTEST_MAIN(TestNumberSourceDialog)

#include "tst_numbersourcedialog.moc"
