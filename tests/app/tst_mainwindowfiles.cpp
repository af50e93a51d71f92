/*
 * Drives the main window's open, new, close, save and recent-file actions and checks what happens
 * to the document, the settings and the screen. Dialogs are not shown: a test queues button
 * answers and file names in the recorded prompts, runs a slot by name, then reads back the calls
 * that were logged. The tests share one temporary folder and one settings object, so init() has to
 * clear both before each test and data row. Object counts serve as the fingerprint of a document:
 * files on disk hold one rectangle, while windows often hold two.
 */
#include "mainwindowfixture.h"

#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "numbering/numberingcontroller.h"
#include "objects/marktext.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using AppTest::Window;

namespace {

// A saved document of one rectangle at `path`.
void writeDocument(const QString& path)
{
    MarkDocument doc;
    auto shape = std::make_unique<MarkShape>();
    shape->setRect(QRectF(-1, -1, 2, 2));
    doc.addObject(std::move(shape));
    // QVERIFY returns only from this helper. A failed save marks the test as failed, yet the
    // caller carries on without the file.
    QVERIFY(doc.saveToFile(path));
}

// Looks the slot up by name at run time, so the compiler does not notice a renamed slot;
// invokeMethod() then returns false and the test fails. Within one thread the call is direct, so
// the slot has finished when this returns.
void invoke(MainWindow* mw, const char* slot)
{
    QVERIFY(QMetaObject::invokeMethod(mw, slot));
}

} // namespace

class TestMainWindowFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_userConfig;
    QTemporaryDir m_dir;

    // Absolute path inside the shared folder. Expected values in the tests are built with it too,
    // so paths are compared in the same form.
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private slots:
    // Qt reads this variable for the user's configuration folder on Linux, so it must be set
    // before the first init() touches the settings.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_userConfig.path().toLocal8Bit()); }
    // Runs before each data row as well. Without the clean-up, the mine.nuv written by "save asks
    // once" would still exist in the "cancel loads nothing" row, which expects no such file.
    void init()
    {
        AppTest::freshSettings();
        for (const QFileInfo& f : QDir(m_dir.path()).entryInfoList(QDir::Files))
            QFile::remove(f.filePath());
    }

    // `answers` are the replies to the unsaved-changes question, in order. Discard leaves the
    // document modified, so the question comes once before the file dialog and again before
    // loading: two questions. Save leaves it unmodified, so the second check stays silent and the
    // count is 1.
    void maybeSaveOnOpen_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("savedFirst");
        QTest::newRow("discard asks again") << QList<int>{QMessageBox::Discard, QMessageBox::Discard} << 2 << true << false;
        QTest::newRow("discard then cancel") << QList<int>{QMessageBox::Discard, QMessageBox::Cancel} << 2 << false << false;
        QTest::newRow("save asks once") << QList<int>{QMessageBox::Save} << 1 << true << true;
        QTest::newRow("cancel loads nothing") << QList<int>{QMessageBox::Cancel} << 1 << false << false;
    }
    void maybeSaveOnOpen()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(bool, loaded);
        QFETCH(bool, savedFirst);
        writeDocument(file("other.nuv"));
        Window w;
        // With a path already set, answering Save writes straight to mine.nuv and does not use up
        // the one file name queued for the open dialog.
        w.doc.setFilePath(file("mine.nuv"));
        w.addRect(QPointF(0, 0));
        // Two rectangles here against one in other.nuv, so the object count alone tells which
        // document the window holds.
        w.addRect(QPointF(20, 0));
        QVERIFY(w.doc.isModified());
        for (const int a : answers)
            w.prompts.buttons << QMessageBox::StandardButton(a);
        w.prompts.fileNames = {file("other.nuv")};
        invoke(w.window.get(), "onActionOpen");
        // Title and full text are matched, so other prompts do not add to the count.
        QCOMPARE(w.prompts.calls.filter(QStringLiteral("|未保存的修改|当前文档有未保存的修改，是否保存？")).size(), questions);
        QCOMPARE(w.doc.objects().size(), size_t(loaded ? 1 : 2));
        QCOMPARE(QFileInfo::exists(file("mine.nuv")), savedFirst);
        QCOMPARE(w.doc.filePath(), loaded ? file("other.nuv") : file("mine.nuv"));
        // Cancelled at the first question, the file dialog never opens.
        const bool dialogShown = !w.prompts.calls.filter(QStringLiteral("openFileName|")).isEmpty();
        // In "discard then cancel" the dialog does open, although nothing is loaded in the end.
        QCOMPARE(dialogShown, answers.first() != QMessageBox::Cancel);
    }

    void cancelledSaveAsInsideTheQuestionCountsAsCancel()
    {
        Window w;
        w.addRect(QPointF(0, 0));
        // The new document has no path, so Save leads on to Save As. No file name is queued, which
        // makes that dialog come back cancelled, and the whole action must then stop with the
        // rectangle still there and unsaved.
        w.prompts.buttons = {QMessageBox::Save};
        invoke(w.window.get(), "onActionNew"); // Save As dialog cancelled
        QCOMPARE(w.doc.objects().size(), size_t(1));
        QVERIFY(w.doc.isModified());
    }

    // The suffix test ignores case and keeps the spelling chosen. A foreign suffix is not replaced
    // but extended: "a.txt" becomes "a.txt.nuv".
    void saveAsSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "a" << "a.nuv";
        QTest::newRow("upper-case suffix kept") << "a.NUV" << "a.NUV";
        QTest::newRow("other suffix") << "a.txt" << "a.txt.nuv";
    }
    void saveAsSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        Window w;
        w.addRect(QPointF(0, 0));
        w.prompts.fileNames = {file(chosen)};
        invoke(w.window.get(), "onActionSaveAs");
        QVERIFY(QFileInfo::exists(file(written)));
        QCOMPARE(w.doc.filePath(), file(written));
        QVERIFY(!w.doc.isModified());
        QCOMPARE(w.status(), QStringLiteral("已保存: %1").arg(file(written)));
        // The list must hold the name actually written, not the one chosen in the dialog.
        QCOMPARE(AppSettings::instance()->recentFiles(), QStringList{file(written)});
        QVERIFY(w.window->windowTitle().endsWith(QFileInfo(written).fileName()));
        // init() emptied the folder, so none of the target names exists and the replace question
        // must not appear.
        QVERIFY(w.prompts.calls.filter(QStringLiteral("message4|另存为|")).isEmpty());
    }

    void saveAsAsksBeforeReplacingTheSuffixedFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("keep") << int(QMessageBox::No);
        QTest::newRow("replace") << int(QMessageBox::Yes);
    }
    // The name picked is "job", but the file written is job.nuv. A check on the picked name would
    // miss the existing file, so the question has to come after the suffix is added.
    void saveAsAsksBeforeReplacingTheSuffixedFile()
    {
        QFETCH(int, answer);
        writeDocument(file("job.nuv"));
        Window w;
        w.addRect(QPointF(0, 0));
        w.addRect(QPointF(5, 0));
        w.prompts.fileNames = {file("job")};
        w.prompts.buttons = {QMessageBox::StandardButton(answer)};
        invoke(w.window.get(), "onActionSaveAs");
        QCOMPARE(w.prompts.calls.filter(QStringLiteral("message4|另存为|job.nuv 已存在。\n要替换它吗？")).size(), 1);
        MarkDocument check;
        QVERIFY(check.loadFromFile(file("job.nuv")));
        // One rectangle was on disk and two are in the window: after Yes the file holds 2, after
        // No it still holds 1.
        QCOMPARE(check.objects().size(), size_t(answer == QMessageBox::Yes ? 2 : 1));
        QCOMPARE(w.doc.isModified(), answer != QMessageBox::Yes);
    }

    void refusedAndMissingFilesLeaveTheList()
    {
        QFile garbage(file("garbage.nuv"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a document <b>bold</b>");
        garbage.close();
        writeDocument(file("good.nuv"));
        // Filled directly, so the list contains a missing file and an unreadable one, which
        // opening them is then expected to drop.
        AppSettings::instance()->setRecentFiles({file("gone.nuv"), file("garbage.nuv"), file("good.nuv")});
        Window w;
        MainWindow* mw = w.window.get();
        QVERIFY(!mw->openFileByPath(file("gone.nuv")));
        QCOMPARE(w.prompts.calls.last(),
                 QStringLiteral("message2|打开文件|文件不存在：\n%1\n\n已从最近列表移除。").arg(file("gone.nuv")));
        QVERIFY(!mw->openFileByPath(file("garbage.nuv")));
        // Only the start and the end of the message are compared; the loader's reason in between
        // is left free.
        QVERIFY(w.prompts.calls.last().startsWith(QStringLiteral("message2|加载失败|加载 garbage.nuv 失败：\n")));
        QVERIFY(w.prompts.calls.last().endsWith(QStringLiteral("\n\n已从最近列表移除。")));
        QCOMPARE(AppSettings::instance()->recentFiles(), QStringList{file("good.nuv")});
        // A refused file must not leave a half-loaded or modified document behind.
        QVERIFY(w.doc.objects().empty());
        QVERIFY(!w.doc.isModified());
    }

    void recentMenuEntries()
    {
        Window w;
        MainWindow* mw = w.window.get();
        // An empty list still shows one entry, a disabled placeholder.
        QCOMPARE(mw->recentMenu()->actions().size(), 1);
        QCOMPARE(mw->recentMenu()->actions().first()->text(), QStringLiteral("（暂无最近文件）"));
        QVERIFY(!mw->recentMenu()->actions().first()->isEnabled());
        // Nine files go into a list that keeps eight, newest first: f1 drops out, f9 is numbered 1
        // and f2 is numbered 8.
        for (int i = 1; i <= 9; ++i) {
            writeDocument(file(QStringLiteral("f%1.nuv").arg(i)));
            mw->addRecentFile(file(QStringLiteral("f%1.nuv").arg(i)));
        }
        QCOMPARE(mw->recentActions().size(), 8);
        QCOMPARE(mw->recentActions().first()->text(), QStringLiteral("&1  f9.nuv"));
        QCOMPARE(mw->recentActions().last()->text(), QStringLiteral("&8  f2.nuv"));
        QCOMPARE(mw->recentActions().first()->toolTip(), file("f9.nuv"));
        // A relative path names the same entry as its absolute form.
        const QString previous = QDir::currentPath();
        // The current directory belongs to the whole process, so it is put back as soon as the
        // relative name has been added.
        QDir::setCurrent(m_dir.path());
        mw->addRecentFile(QStringLiteral("f5.nuv"));
        QDir::setCurrent(previous);
        QCOMPARE(AppSettings::instance()->recentFiles().size(), 8);
        QCOMPARE(AppSettings::instance()->recentFiles().first(), file("f5.nuv"));
        // f5 moves to the front instead of being listed twice, so the size stays at 8.
        QCOMPARE(AppSettings::instance()->recentFiles().count(file("f5.nuv")), 1);
        // A file deleted before the rebuild is shown disabled.
        QFile::remove(file("f9.nuv"));
        mw->rebuildRecentMenu();
        // Index 1, because the f5 entry just moved in front of f9.
        QAction* gone = mw->recentActions().at(1);
        QVERIFY(!gone->isEnabled());
        QCOMPARE(gone->toolTip(), file("f9.nuv") + QStringLiteral("\n（文件不存在）"));
        // "清除列表" leaves only the empty entry.
        mw->recentMenu()->actions().last()->trigger();
        QVERIFY(AppSettings::instance()->recentFiles().isEmpty());
        QCOMPARE(mw->recentMenu()->actions().size(), 1);
        QCOMPARE(mw->recentMenu()->actions().first()->text(), QStringLiteral("（暂无最近文件）"));
    }

    void openNewAndCloseForgetThePreviousJob_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::newRow("open") << "open";
        QTest::newRow("new") << "onActionNew";
        QTest::newRow("close") << "onActionCloseFile";
    }
    // Fills each place that could carry the old job over: undo history, batch counters and pending
    // number advances. "open" is not a slot name; it selects openFileByPath(), while the other
    // rows are invoked by name.
    void openNewAndCloseForgetThePreviousJob()
    {
        QFETCH(QString, slot);
        writeDocument(file("job.nuv"));
        RecordingPrompts prompts;
        MarkDocument doc;
        TcpMarkController tcp;
        // Declared after the document and the controller, so it is destroyed before the objects it
        // points to.
        MainWindow window(&doc, &tcp);
        auto text = std::make_unique<MarkText>();
        NumberingConfig numbering;
        numbering.enabled = true;
        text->setNumberingConfig(numbering);
        const quint64 id = doc.executor()->addObject(std::move(text), QStringLiteral("add"));
        window.numberingController()->advance(&doc, {id}, 1, 1);
        // Without this the added text would count as an unsaved change and raise the save
        // question, but the test expects no prompts.
        doc.setModified(false);
        QVERIFY(window.numberingController()->pendingAdvanceCount(0) > 0);
        TcpWorker* worker = tcp.worker();
        // Set by hand to nonzero values, since a reset would not show on counters that are already
        // zero.
        worker->batchesStarted = 3;
        worker->batchesDone = 2;
        worker->batchesAborted = 1;
        worker->batchesConfirmed = 2;
        worker->batchOpen = true;
        if (slot == QLatin1String("open"))
            QVERIFY(window.openFileByPath(file("job.nuv")));
        else
            invoke(&window, qPrintable(slot));
        // An undo step left over from the old job could otherwise be applied to the new document.
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
        QVERIFY(!doc.isModified());
        QCOMPARE(worker->batchesStarted.load(), 0);
        QCOMPARE(worker->batchesDone.load(), 0);
        QCOMPARE(worker->batchesAborted.load(), 0);
        QCOMPARE(worker->batchesConfirmed.load(), 0);
        QVERIFY(!worker->batchOpen.load());
        QCOMPARE(window.numberingController()->pendingAdvanceCount(0), 0);
        QCOMPARE(doc.filePath(), slot == QLatin1String("open") ? file("job.nuv") : QString());
        QVERIFY(prompts.calls.isEmpty());
    }

    void fileActionsWaitForTheJob_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::newRow("new") << "onActionNew";
        QTest::newRow("close") << "onActionCloseFile";
        QTest::newRow("open") << "onActionOpen";
        QTest::newRow("recent") << "recent";
    }
    void fileActionsWaitForTheJob()
    {
        QFETCH(QString, slot);
        writeDocument(file("job.nuv"));
        Window w;
        MainWindow* mw = w.window.get();
        w.controller.setConnection(MarkController::ConnectionState::Connected);
        w.addRect(QPointF(0, 0));
        // Unmodified, so the unsaved-changes question has no part in this and the running job is
        // the only reason to refuse.
        w.doc.setModified(false);
        QVERIFY(mw->doStartMarking(MarkOptions()));
        w.prompts.fileNames = {file("job.nuv")};
        if (slot == QLatin1String("recent"))
            QVERIFY(!mw->openFileByPath(file("job.nuv")));
        else
            invoke(mw, qPrintable(slot));
        QCOMPARE(w.status(), QStringLiteral("⚠ 打标进行中，请先停止打标再操作文件"));
        QCOMPARE(w.doc.objects().size(), size_t(1));
        // For "open" this also shows that the refusal comes before the file dialog, although a
        // file name is queued.
        QVERIFY(w.prompts.calls.isEmpty());
        // Refusing the file action must not stop the job either.
        QVERIFY(mw->coordinator()->state() != MarkCoordinator::State::Idle);
    }

    void saveFailureKeepsTheDocument()
    {
        Window w;
        w.addRect(QPointF(0, 0));
        // The folder is not created anywhere, so the file cannot be written.
        const QString target = file("missing-folder/x.nuv");
        w.doc.setFilePath(target);
        invoke(w.window.get(), "onActionSave");
        QVERIFY(w.prompts.calls.last().startsWith(QStringLiteral("message2|保存失败|")));
        // The edits stay marked as unsaved and the path is kept, so the user can try again. The
        // recent list gains nothing from a failed save.
        QVERIFY(w.doc.isModified());
        QCOMPARE(w.doc.filePath(), target);
        QVERIFY(AppSettings::instance()->recentFiles().isEmpty());
    }
};

QTEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindowfiles.moc"
