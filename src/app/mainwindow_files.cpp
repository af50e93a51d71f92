// Document files: new, open, save, save as, close, the unsaved-changes
// question and the recent-file list.

#include "app/mainwindow.h"
#include "app/backendcadimport.h"

#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/layerfilemanager.h"
#include "document/markdocument.h"
#include "numbering/documentsave.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberingcontroller.h"
#include "numbering/vtsstore.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

namespace {

// Takes the document through new, open, save and close, and keeps the recent-file list in step.
// Whatever replaces the document first passes refuseWhileMarking and then maybeSave; afterwards
// the modified flag, undo history, window title and job state are brought back to a fresh start.
// Both save actions end in saveDocumentTo. The recent list itself lives in AppSettings, and the
// menu is rebuilt from it after each change made here.
const char* const kDocumentSuffix = ".nuv";

// Removes every entry naming `absolute`; true when one went.
bool dropEntry(QStringList& list, const QString& absolute)
{
    bool removed = false;
    // Runs from the end because removeAt shifts the later entries down; counting up would skip the
    // entry after a removed one.
    for (int i = list.size() - 1; i >= 0; --i) {
        // The stored entry is made absolute before the comparison, but `absolute` is taken as it
        // is, so the caller has to pass an absolute path.
        if (QFileInfo(list.at(i)).absoluteFilePath() == absolute) {
            list.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

} // namespace

void MainWindow::connectFileActions()
{
    const QList<QPair<QAction*, void (MainWindow::*)()>> rows = {
        {m_actionOpen, &MainWindow::onActionOpen},           {m_actionSave, &MainWindow::onActionSave},
        {m_actionSaveAs, &MainWindow::onActionSaveAs},       {m_actionCloseFile, &MainWindow::onActionCloseFile},
        {m_actionImportImage, &MainWindow::onActionImportImage}, {m_actionImportCad, &MainWindow::onActionImportCad},
    };
    for (const auto& [action, slot] : rows) {
        if (action)
            connect(action, &QAction::triggered, this, slot);
    }
    // Import services set earlier are kept. Otherwise m_ownCadImport owns a new set and
    // m_cadImport only points into it, so the owner must not be reset while that pointer is in
    // use.
    if (!m_cadImport) {
        m_ownCadImport = std::make_shared<BackendCadImportServices>();
        m_cadImport = m_ownCadImport.get();
    }
    setCadImportServices(m_cadImport);
}

// True means the caller must stop; the operator has then already been told in the status bar.
bool MainWindow::refuseWhileMarking()
{
    // The job works on this document and its counters: replacing it now
    // would zero the link's job counters and drop the numbering rollback.
    // A loop between two jobs and a red-light preview count as running.
    if (!markingSessionActive())
        return false;
    statusBar()->showMessage(tr("⚠ 打标进行中，请先停止打标再操作文件"), 3000);
    return true;
}

// True means the caller may go on: there was nothing to save, the save worked, or the changes were
// given up.
bool MainWindow::maybeSave()
{
    if (!m_document || !m_document->isModified())
        return true;
    const QMessageBox::StandardButton answer =
        Prompts::instance().question(this, tr("未保存的修改"), tr("当前文档有未保存的修改，是否保存？"),
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        onActionSave();
        // onActionSave returns nothing, so the modified flag tells the outcome. A failed write or
        // a cancelled file dialog leaves it set, and the caller then stops instead of losing the
        // changes.
        return !m_document->isModified();
    }
    return answer == QMessageBox::Discard;
}

void MainWindow::resetJobState()
{
    // Only the TCP controller has these counters; for any other the cast gives null and the block
    // is skipped.
    if (auto* tcp = qobject_cast<TcpMarkController*>(m_controller)) {
        if (TcpWorker* worker = tcp->worker()) {
            // These are separate stores, so another thread could read some values already reset
            // and others not. The callers have ruled out a running job before they get here.
            worker->batchesStarted.store(0);
            worker->batchesDone.store(0);
            worker->batchesAborted.store(0);
            worker->batchesConfirmed.store(0);
            worker->batchOpen.store(false);
        }
    }
    if (m_numberingController && m_document) {
        m_numberingController->syncTextsAfterLoad(m_document);
        // Cleared after the sync, so any record the sync might add goes too.
        m_numberingController->clearAdvanceRecords();
    }
}

void MainWindow::clearDocument(const QString& message)
{
    // The order counts: while a job runs the operator gets the refusal alone, without a question
    // about saving first.
    if (!m_document || refuseWhileMarking() || !maybeSave())
        return;
    m_document->reset();
    LayerFileManager::applyDefaults(m_document);
    // Flag and history are cleared after the reset and the defaults, so neither makes the empty
    // document look edited or can be undone.
    m_document->setModified(false);
    m_document->executor()->clearHistory();
    statusBar()->showMessage(message, 2000);
    updateWindowTitle();
    resetJobState();
}

void MainWindow::onActionNew()
{
    clearDocument(tr("已新建文档"));
}

// Closing leaves an empty document behind, exactly as New does; only the message differs.
void MainWindow::onActionCloseFile()
{
    clearDocument(tr("已关闭文件"));
}

void MainWindow::onActionOpen()
{
    if (refuseWhileMarking() || !maybeSave())
        return;
    const QString path =
        Prompts::instance().openFileName(this, tr("打开文件"), QString(), tr("TARVEX 文件 (*.nuv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    openFileByPath(path);
}

bool MainWindow::openFileByPath(const QString& path)
{
    if (!m_document || path.isEmpty() || refuseWhileMarking())
        return false;
    // Tested before the save question, so nobody is asked to save for a file that cannot be
    // opened.
    if (!QFileInfo::exists(path)) {
        Prompts::instance().warning(this, tr("打开文件"), tr("文件不存在：\n%1\n\n已从最近列表移除。").arg(path));
        removeRecentFile(path);
        return false;
    }
    if (!maybeSave())
        return false;
    QString error;
    if (!m_document->loadFromFile(path, &error)) {
        // Both strings go in with one arg() call: a file name that itself contains "%2" is left
        // alone, where chained calls would replace it.
        Prompts::instance().warning(this, tr("加载失败"), tr("加载 %1 失败：\n%2\n\n已从最近列表移除。")
                                                               .arg(QFileInfo(path).fileName(), error));
        removeRecentFile(path);
        return false;
    }
    statusBar()->showMessage(tr("已加载: %1").arg(path), 3000);
    // Comes before the flag and the history are cleared, so changes made by the text sync do not
    // count as an edit of the file just loaded.
    resetJobState();
    m_document->setModified(false);
    m_document->executor()->clearHistory();
    updateWindowTitle();
    addRecentFile(path);
    return true;
}

bool MainWindow::saveDocumentTo(const QString& path)
{
    QString error;
    // The counters learn the file they belong to from the saved path.
    if (!DocumentSave::save(m_document, path, &error, DocumentSave::Path::Take)) {
        Prompts::instance().warning(this, tr("保存失败"), error);
        return false;
    }
    // Reached only after a successful write. maybeSave relies on this: a flag still set means the
    // changes are not on disk.
    m_document->setModified(false);
    statusBar()->showMessage(tr("已保存: %1").arg(path), 3000);
    updateWindowTitle();
    addRecentFile(path);
    return true;
}

void MainWindow::onActionSave()
{
    if (!m_document)
        return;
    const QString path = m_document->filePath();
    // A document without a path has not been given a file yet, so the operator is asked for a
    // name.
    if (path.isEmpty()) {
        onActionSaveAs();
        return;
    }
    saveDocumentTo(path);
}

void MainWindow::onActionSaveAs()
{
    if (!m_document)
        return;
    QString name = Prompts::instance().saveFileName(this, tr("另存为"), m_document->filePath(), tr("TARVEX 文件 (*.nuv)"));
    if (name.isEmpty())
        return;
    // The suffix is added, never exchanged, and its case is ignored: "part.NUV" stays, "part.txt"
    // becomes "part.txt.nuv".
    if (!name.endsWith(QLatin1String(kDocumentSuffix), Qt::CaseInsensitive)) {
        name += QLatin1String(kDocumentSuffix);
        // The dialog asked about the name without the suffix; the file
        // written is this one.
        if (QFileInfo::exists(name)
            && Prompts::instance().question(this, tr("另存为"), tr("%1 已存在。\n要替换它吗？").arg(QFileInfo(name).fileName()),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
    }
    saveDocumentTo(name);
}

void MainWindow::addRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    AppSettings* settings = AppSettings::instance();
    QStringList list = settings->recentFiles();
    // Dropping the old entry first moves a reopened file to the top instead of listing it twice.
    dropEntry(list, absolute);
    list.prepend(absolute);
    // A loop, not a single removal, so a stored list that is longer than the limit is also cut
    // down.
    while (list.size() > AppSettings::kRecentFilesMax)
        list.removeLast();
    settings->setRecentFiles(list);
    rebuildRecentMenu();
}

void MainWindow::removeRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    AppSettings* settings = AppSettings::instance();
    QStringList list = settings->recentFiles();
    // When the path was not listed, neither the settings nor the menu are touched.
    if (!dropEntry(list, QFileInfo(path).absoluteFilePath()))
        return;
    settings->setRecentFiles(list);
    rebuildRecentMenu();
}

void MainWindow::rebuildRecentMenu()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    // QMenu::clear deletes the actions the menu owns, so the pointers kept here have to go with
    // them.
    m_recentActions.clear();
    const QStringList list = AppSettings::instance()->recentFiles();
    if (list.isEmpty()) {
        m_recentMenu->addAction(tr("（暂无最近文件）"))->setEnabled(false);
        return;
    }
    const int count = std::min<int>(list.size(), AppSettings::kRecentFilesMax);
    for (int i = 0; i < count; ++i) {
        const QString entry = list.at(i);
        const bool exists = QFileInfo::exists(entry);
        // The number is the keyboard mnemonic: the first entry reads "&1  part.nuv". The file name
        // goes in last, so a percent sign in it is not taken for a marker.
        QAction* action =
            m_recentMenu->addAction(QStringLiteral("&%1  %2").arg(i + 1).arg(QFileInfo(entry).fileName()));
        action->setToolTip(exists ? entry : entry + tr("\n（文件不存在）"));
        // This reflects the moment the menu was built; a file that vanishes later is caught by the
        // check in openFileByPath.
        action->setEnabled(exists);
        // Queued: opening rebuilds this menu, which deletes the entry.
        connect(action, &QAction::triggered, this, [this, entry] { openFileByPath(entry); }, Qt::QueuedConnection);
        m_recentActions.append(action);
    }
    m_recentMenu->addSeparator();
    connect(m_recentMenu->addAction(tr("清除列表")), &QAction::triggered, this, [this] {
        AppSettings::instance()->setRecentFiles({});
        rebuildRecentMenu();
    });
}
