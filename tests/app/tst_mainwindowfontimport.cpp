/*
 * Runs the font import through real Qt dialogs, which block their caller until they are closed.
 * ModalScript gets round that with a timer that keeps firing inside the nested event loops and
 * plays one prepared step per dialog. The steps store what they saw in locals of the test, which
 * are checked once the blocking call has returned. The script must therefore be built before the
 * import starts, and initTestCase() must have switched native dialogs off.
 */
#include "app/mainwindow.h"
#include "fonts/fontmanagerdialog.h"
#include "fonts/nuvfont.h"
#include "fonts/strokefontconverter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Plays steps against the modal widgets as they open: each step gets the
// active modal widget and returns true once it has handled it.
class ModalScript : public QObject
{
public:
    using Step = std::function<bool(QWidget*)>;

    // Polling starts at once, but a tick can only arrive when an event loop runs, which here means
    // inside a modal dialog.
    explicit ModalScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A widget that was just handled is skipped until another one has had its turn. The
            // font manager stays the active modal widget for a moment after its import button is
            // clicked, and the next step must wait for the file dialog.
            if (!modal || !modal->isVisible() || m_steps.isEmpty() || modal == m_lastHandled)
                return;
            // A step that returns false stays first in the list and is tried again on the next
            // tick.
            if (m_steps.first()(modal)) {
                m_steps.removeFirst();
                m_lastHandled = modal;
                ++done;
            }
            if (m_steps.isEmpty())
                m_timer.stop();
        });
        m_timer.start();
    }

    // Number of finished steps. Tests compare it with the length of the script, so a dialog that
    // did not appear is noticed.
    int done = 0;

private:
    QList<Step> m_steps;
    QTimer m_timer;
    // A QPointer turns null when its widget is destroyed, so a new dialog created at the same
    // address is not mistaken for the old one.
    QPointer<QWidget> m_lastHandled;
};

// The step runs later, from the timer, so `path` is captured by value, while `parentSeen` must
// point to something that outlives the script.
ModalScript::Step chooseFile(const QString& path, QWidget** parentSeen)
{
    return [path, parentSeen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        *parentSeen = dialog->parentWidget();
        dialog->selectFile(path);
        // QFileDialog hides accept(); QDialog's is the same virtual.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

// Text, parent and icon are read before the click, because the box may be gone once it has been
// closed.
ModalScript::Step answerBox(QString* text, QWidget** parentSeen, QMessageBox::Icon* icon)
{
    return [text, parentSeen, icon](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        *text = box->text();
        *parentSeen = box->parentWidget();
        *icon = box->icon();
        box->button(QMessageBox::Ok)->click();
        return true;
    };
}

ModalScript::Step cancelFileDialog()
{
    return [](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        dialog->reject();
        return true;
    };
}

} // namespace

class TestMainWindowFontImport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Writes a font source with a single glyph of one two-point stroke. Returns an empty path if
    // the file cannot be opened. The base name matters: Mine.stf is reported as "Mine".
    QString stfSource(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(R"({"U+0041": [[[0,0],[1,1]]]})");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The widget file dialog, so the test can drive it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // Removes fonts left by earlier tests. The single table row and the empty folder expected
    // further down depend on it.
    void init() { QDir(StrokeFontConverter::defaultFontDir()).removeRecursively(); }

    void importedFontIsReportedOverTheMainWindow()
    {
        MainWindow window;
        QWidget* fileParent = nullptr;
        QWidget* boxParent = nullptr;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalScript script({chooseFile(stfSource(QStringLiteral("Mine.stf")), &fileParent),
                            answerBox(&text, &boxParent, &icon)});
        window.onActionImportFont();
        QCOMPARE(script.done, 2);
        // No other dialog is open here, so both the file dialog and the message must belong to the
        // main window.
        QCOMPARE(fileParent, &window);
        QCOMPARE(boxParent, &window);
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(text, QStringLiteral("字库已导入：Mine"));
        QVERIFY(QFile::exists(StrokeFontConverter::defaultFontDir() + QStringLiteral("/Mine.stf")));
    }

    void failureIsAWarning()
    {
        MainWindow window;
        QWidget* fileParent = nullptr;
        QWidget* boxParent = nullptr;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        const QString path = m_dir.filePath(QStringLiteral("bad.jsf"));
        {
            // The inner block closes the file, so its content is on disk before the import reads
            // it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a font");
        }
        ModalScript script({chooseFile(path, &fileParent), answerBox(&text, &boxParent, &icon)});
        window.onActionImportFont();
        QCOMPARE(script.done, 2);
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(text, QStringLiteral("导入失败：不是有效的 JSF 字库文件"));
    }

    void cancellingDoesNothing()
    {
        MainWindow window;
        ModalScript script({cancelFileDialog()});
        window.onActionImportFont();
        QCOMPARE(script.done, 1);
        // init() removed the folder, so it may be absent or have been created empty; both mean
        // that nothing was imported.
        QVERIFY(!QDir(StrokeFontConverter::defaultFontDir()).exists()
                || QDir(StrokeFontConverter::defaultFontDir()).isEmpty());
    }

    // Four steps: the manager starts the import, the file dialog and the message box are answered,
    // then the manager is active again and its table is read.
    void fontManagerOwnsTheImportDialogsAndListsTheResult()
    {
        MainWindow window;
        FontManagerDialog manager(&window);
        manager.importCallback = [&window] { window.onActionImportFont(); };
        QWidget* fileParent = nullptr;
        QWidget* boxParent = nullptr;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // No table has -1 rows, so a last step that did not run cannot pass for a result.
        int rowsAfterImport = -1;
        ModalScript script({
            [](QWidget* modal) {
                auto* dialog = qobject_cast<FontManagerDialog*>(modal);
                if (!dialog)
                    return false;
                // The click is posted instead of made here. It leads into blocking dialogs, and
                // this step has to return first so that the script can move on to the next one.
                QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("importButton")),
                                   &QPushButton::click);
                return true;
            },
            chooseFile(stfSource(QStringLiteral("Listed.stf")), &fileParent),
            answerBox(&text, &boxParent, &icon),
            [&rowsAfterImport](QWidget* modal) {
                auto* dialog = qobject_cast<FontManagerDialog*>(modal);
                if (!dialog)
                    return false;
                rowsAfterImport = dialog->findChild<QTableWidget*>(QStringLiteral("table"))->rowCount();
                // Ends manager.exec() below; the manager is handled a second time because the
                // message box came in between.
                dialog->accept();
                return true;
            },
        });
        manager.exec();
        QCOMPARE(script.done, 4);
        // The window runs the import, yet its dialogs must belong to the manager that is open on
        // top of it.
        QCOMPARE(fileParent, &manager);
        QCOMPARE(boxParent, &manager);
        QCOMPARE(rowsAfterImport, 1);
    }
};

QTEST_MAIN(TestMainWindowFontImport)
#include "tst_mainwindowfontimport.moc"
