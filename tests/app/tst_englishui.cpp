// The window as an English reader sees it: with the effective language
// "en_US" the main window, its menus and the dialogs behind them show no
// Chinese text, except user data and the font names of the font lists, and
// no code name where a caption belongs.

#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "objects/marktext.h"
#include "serial/nuvmonitordialog.h"
#include "settings/appsettings.h"
#include "settings/translationmanager.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QFontComboBox>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Han ideographs and the CJK and full-width punctuation that comes with them.
bool hasChinese(const QString& text)
{
    // Looks at each UTF-16 unit. "。" (U+3002) falls in the second range and the full-width colon
    // "：" (U+FF1A) in the third, so punctuation left behind in an English text is found too. The
    // ellipsis "…" (U+2026) is in none of them and passes.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// A code name where a caption belongs: a caption that opens with a word in
// camel case ("logicalId:", "taskCount: 3"; units such as "kHz" are no keys).
bool hasRawKey(const QString& text)
{
    // Two or more small letters, a capital and a small letter must open the text, and a colon or
    // the end must follow the word. "logicalId:" matches; "kHz" does not, with one small letter
    // before the capital; nor does "Source ID:", which opens with a capital.
    static const QRegularExpression key(QStringLiteral("^\\s*[a-z]{2,}[A-Z][a-z][A-Za-z0-9]*\\s*(:|$)"));
    return key.match(text).hasMatch();
}

// The language menu names each language in itself.
const QStringList kOwnNames = {QStringLiteral("简体中文")};

// Lists whose entries are font names (user data by nature).
const QStringList kFontLists = {QStringLiteral("fontTypeCombo"), QStringLiteral("fontInfo"),
                                QStringLiteral("fontPreview")};

// The debug panel reads out the code's own counters by their names.
bool inDebugPanel(const QWidget* widget)
{
    // Starts at the widget itself and climbs through its parents, so everything inside the dock
    // counts.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("DebugPanelDock"))
            return true;
    }
    return false;
}

bool isFontList(const QWidget* widget)
{
    // The parents are asked too, because a combo box has widgets of its own inside it, such as its
    // line edit and its list, and these show font names as well.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QFontComboBox*>(w) || kFontLists.contains(w->objectName()))
            return true;
    }
    return false;
}

// The letter after a single '&', lower case; empty when there is none.
QChar mnemonic(const QString& text)
{
    // Stops one short of the end, so a trailing '&' with no letter after it marks nothing.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        // Skips the second half of "&&", which would otherwise be taken for a mark of its own:
        // "Save && &Close" gives 'c', not a space.
        ++i;
    }
    return {};
}

// The entries of one menu (or the menu bar) that share a mnemonic.
QStringList clashingMnemonics(const QList<QAction*>& actions, const QString& path)
{
    // The first visible entry with a letter owns it, and each later one is reported against that
    // owner: three entries on 'f' give two lines.
    QHash<QChar, QString> owner;
    QStringList clashes;
    for (const QAction* action : actions) {
        const QChar key = mnemonic(action->text());
        if (key.isNull() || !action->isVisible())
            continue;
        if (owner.contains(key))
            clashes << QStringLiteral("%1: %2 / %3").arg(path, owner.value(key), action->text());
        else
            owner.insert(key, action->text());
    }
    // Each submenu is a call with a map of its own, since a letter has to be unique only among
    // entries shown together. The path grows with each level and tells where the clash is.
    for (const QAction* action : actions) {
        if (action->menu())
            clashes += clashingMnemonics(action->menu()->actions(), path + QStringLiteral(" > ") + action->text());
    }
    return clashes;
}

QString plain(const QString& text)
{
    // Plain text is returned as it is. Rich text is reduced to what the reader sees; otherwise
    // "<b>logicalId:</b>" would escape the raw key test, which looks at the start of the text.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// Every Chinese text found, one line each: where it is and what it says.
class Finder
{
public:
    // Grows with every check and is never cleared, so one Finder can gather several windows; use a
    // new one for each verdict.
    QStringList found;

    // Lists what was found (the failure message alone would be cut short).
    bool clean() const
    {
        for (const QString& line : found)
            qInfo().noquote() << "Not English:" << line;
        return found.isEmpty();
    }

    void check(const QString& where, const QString& text)
    {
        const QString shown = plain(text);
        // Only a text that is a language's own name and nothing else is exempt; the same name
        // inside a longer text is reported.
        if (hasChinese(shown) && !kOwnNames.contains(shown))
            found << QStringLiteral("%1: %2").arg(where, shown);
    }

    // A caption, a button or a group title (tool tips may name the code's
    // switches for those who look for them).
    void checkLabel(const QString& where, const QString& text, const QWidget* widget)
    {
        // The two tests are independent, so a caption can add a line for each. A raw key is
        // tolerated inside the debug panel, Chinese text is not.
        check(where, text);
        const QString shown = plain(text);
        if (hasRawKey(shown) && !inDebugPanel(widget))
            found << QStringLiteral("%1: raw key in \"%2\"").arg(where, shown);
    }

    void menu(const QMenu* menu, const QString& path)
    {
        check(path, menu->title());
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString here = path + QStringLiteral(" > ") + action->text();
            check(here, action->text());
            // An action with no tool tip of its own returns one made from its text, so one
            // untranslated entry usually shows up in two lines.
            check(here + QStringLiteral(" (tool tip)"), action->toolTip());
            // Goes down through the submenus with the path so far. The this-> is needed because
            // the parameter has the same name as the method.
            if (action->menu())
                this->menu(action->menu(), here);
        }
    }

    void widgetTree(QWidget* root)
    {
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        // findChildren() does not include the root itself, whose title and tool tip are to be read
        // as well.
        widgets.prepend(root);
        // Hidden widgets are read too: a closed dock, a tab page behind another or a row not shown
        // now must be English as well.
        for (QWidget* w : std::as_const(widgets)) {
            if (isFontList(w))
                continue;
            const QString where = QStringLiteral("%1 %2#%3")
                                      .arg(root->objectName(), QString::fromLatin1(w->metaObject()->className()),
                                           w->objectName());
            // Other widgets may carry a window title, but it is not shown anywhere, so it is not
            // read.
            if (w->isWindow() || qobject_cast<QDockWidget*>(w) || qobject_cast<QToolBar*>(w))
                check(where, w->windowTitle());
            check(where + QStringLiteral(" (tool tip)"), w->toolTip());
            if (auto* label = qobject_cast<QLabel*>(w))
                checkLabel(where, label->text(), w);
            // One test for push buttons, tool buttons, check boxes and radio buttons, as they all
            // take their text from this base class.
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                checkLabel(where, button->text(), w);
            if (auto* group = qobject_cast<QGroupBox*>(w))
                checkLabel(where, group->title(), w);
            // The captions are read from the tab bar, which a QTabWidget holds as a child, so tab
            // widgets and bare tab bars are both covered.
            if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    check(where, tabs->tabText(i));
            }
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                // Every entry is read, not only the one that is showing.
                for (int i = 0; i < combo->count(); ++i)
                    check(where, combo->itemText(i));
            }
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                check(where, edit->placeholderText());
            if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
                check(where, edit->placeholderText());
            // Prefix, suffix and special text belong to the two concrete classes and not to their
            // common base, hence one block for each.
            if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                check(where, spin->prefix());
                check(where, spin->suffix());
                check(where, spin->specialValueText());
            }
            if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
                check(where, spin->prefix());
                check(where, spin->suffix());
                check(where, spin->specialValueText());
            }
            if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
                // Of a tree or a table only the column headers are read; the rows are not looked
                // at.
                for (int i = 0; i < tree->columnCount(); ++i)
                    check(where, tree->headerItem()->text(i));
            }
            if (auto* table = qobject_cast<QTableWidget*>(w)) {
                for (int i = 0; i < table->columnCount(); ++i) {
                    // A column without a header item returns null here and shows only its number.
                    if (const QTableWidgetItem* item = table->horizontalHeaderItem(i))
                        check(where, item->text());
                }
            }
            if (auto* bar = qobject_cast<QToolBar*>(w)) {
                for (const QAction* action : bar->actions()) {
                    check(where, action->text());
                    check(where + QStringLiteral(" (tool tip)"), action->toolTip());
                }
            }
            if (auto* menu = qobject_cast<QMenu*>(w))
                this->menu(menu, where);
        }
    }
};

// The file question answered with a file, as a user picking it would (a real
// file dialog loads its folder on a thread of its own and may refuse an
// accept that comes too early); its caption is checked like any text.
struct FileAnswer : Prompts
{
    // Has to be set before the first file question; it is used without a test.
    Finder* finder = nullptr;
    QString file;

    // The one question answered here. All others stay with Prompts itself, so other dialogs have
    // to be dismissed from outside, which is the work of the timer in ModalReader.
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        finder->check(QStringLiteral("file dialog caption"), caption);
        finder->check(QStringLiteral("file dialog filter"), filter);
        return file;
    }
};

// Runs what opens a modal dialog; every modal window that comes up while it
// runs is read and then closed, as a user would dismiss it. A file question
// is answered with `file` instead.
struct ModalReader
{
    Finder* finder = nullptr;
    QString file;
    // One title for each reading. Empty after run() means that no modal window came up, and a test
    // has to check that, since a Finder that read nothing has found nothing either.
    QStringList titles;

    void run(const std::function<void()>& open)
    {
        // Lives on the stack of run() and is installed by pointer, so it must be taken out again
        // before the function ends.
        FileAnswer answer;
        answer.finder = finder;
        answer.file = file;
        Prompts::install(&answer);
        QTimer timer;
        // open() does not return while a modal dialog is up, so the work is left to a timer that
        // fires inside the dialog's own event loop.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Asked again at each tick: when one dialog closes and another follows, the next tick
            // finds the new one.
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            titles << modal->windowTitle();
            // Reads before dismissing, since the dialog may be destroyed as soon as its loop ends.
            finder->widgetTree(modal);
            // reject() ends a dialog the way Esc does, so nothing is accepted; a modal window that
            // is no dialog can only be closed.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer.start();
        // Returns once the last modal window opened by it has been dismissed; if none comes up, it
        // simply returns.
        open();
        timer.stop();
        Prompts::install(nullptr);
    }
};

} // namespace

class TestEnglishUi : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    MarkDocument m_doc;
    FakeMarkController m_controller;
    std::unique_ptr<MainWindow> m_window;
    // Set by selectedTextInTheObjectList() and used again by the numbering test; 0 means that the
    // text has not been added yet.
    quint64 m_textId = 0;

    QAction* action(const QString& text) const
    {
        // Compares the English caption in full, with mnemonic and dots, so an entry with a changed
        // or missing translation is not found and the test stops there.
        for (QAction* a : m_window->findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    // The window's entry bound to a standard key (its text changes).
    QAction* standardAction(QKeySequence::StandardKey key) const
    {
        for (QAction* a : m_window->findChildren<QAction*>()) {
            // The shortcuts are compared with the platform's own bindings for the key. Without the
            // first test, a key with no bindings would match any action that has no shortcut.
            if (!a->shortcuts().isEmpty() && a->shortcuts() == QKeySequence::keyBindings(key))
                return a;
        }
        return nullptr;
    }

    void selectText()
    {
        QGraphicsItem* item = m_window->scene()->itemForObject(m_textId);
        // A failed check in a helper returns from the helper alone; the test that called it runs
        // on and is still marked as failed.
        QVERIFY(item);
        m_window->scene()->clearSelection();
        item->setSelected(true);
        // Lets the object list and its buttons follow the new selection before the caller looks at
        // them.
        QCoreApplication::processEvents();
    }

    void clickCanvas()
    {
        QWidget* viewport = m_window->view()->viewport();
        const QPoint p = viewport->rect().center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(p), QPointF(viewport->mapToGlobal(p)), Qt::LeftButton, held, {});
            // sendEvent() delivers at once and returns after the handler. A dialog opened by the
            // click therefore blocks right here, and a ModalReader must already be running.
            QApplication::sendEvent(viewport, &event);
        }
    }

private slots:
    void initTestCase()
    {
        // Settings left from an earlier run go first. The language has to be in force before the
        // window is built, because its captions are translated while it is put together.
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        AppSettings::instance()->setUiLanguage(QStringLiteral("en_US"));
        TranslationManager::installForCurrentSettings();
        QCOMPARE(TranslationManager::effectiveLanguage(), QStringLiteral("en_US"));
        // The compiled-in file is the one that loaded: the test data folder has none.
        QCOMPARE(QCoreApplication::translate("MainWindow", "文件(&F)"), QStringLiteral("&File"));

        m_controller.conn = MarkController::ConnectionState::Disconnected;
        m_window = std::make_unique<MainWindow>(&m_doc, &m_controller);
        // The name stands at the front of each line that widgetTree() reports for this window.
        m_window->setObjectName(QStringLiteral("main"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The window goes while the document and the controller it was given still exist; the
        // settings file is removed after it.
        m_window.reset();
        QFile::remove(AppSettings::configFilePath());
    }

    void mainWindowAndMenus()
    {
        Finder finder;
        finder.widgetTree(m_window.get());
        // The menus are walked from the bar as well, so a finding carries the readable path of its
        // entry, such as "&File > ...".
        for (const QAction* entry : m_window->menuBar()->actions()) {
            if (entry->menu())
                finder.menu(entry->menu(), entry->text());
        }
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
        // A positive check beside the negative ones: the title of a new document has to be the
        // English word, not merely free of Chinese.
        QVERIFY(m_window->windowTitle().contains(QStringLiteral("Untitled")));
    }

    void menuMnemonicsAreUnique()
    {
        // Starts at the bar, whose entries share one set of letters, and reaches the submenus by
        // recursion.
        const QStringList clashes = clashingMnemonics(m_window->menuBar()->actions(), QStringLiteral("menu bar"));
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
    }

    void selectedTextInTheObjectList()
    {
        // User data in plain ASCII, so only the panel's own texts can fail.
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("ABC"));
        // The object stays in the document after this test, because the numbering test selects it
        // again.
        m_textId = m_doc.executor()->addObject(std::move(text), QStringLiteral("add"));
        QVERIFY(m_textId != 0);
        selectText();
        Finder finder;
        // The whole window is read a second time, now that the selection makes the panel show the
        // fields of a text object.
        finder.widgetTree(m_window.get());
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
    }

    void dialogsFromTheMenus_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("path precision") << "&Path Precision...";
        // The entries are the English captions themselves, so each row also checks the exact
        // translation of its menu entry.
        QTest::newRow("network") << "Net&work Connection...";
        QTest::newRow("laser") << "La&ser Settings...";
        QTest::newRow("io") << "&IO Settings...";
        QTest::newRow("field size") << "Field Si&ze...";
        QTest::newRow("laser monitor port") << "Laser &Monitor Port...";
        QTest::newRow("general serial port") << "&General Serial Port...";
        QTest::newRow("advanced") << "Advanced Settings...";
        QTest::newRow("circle precision") << "&Circle Precision...";
        QTest::newRow("numbering data") << "&Numbering Data...";
        QTest::newRow("numbering sources") << "Numbering Sources...";
        QTest::newRow("font manager") << "&Font Manager...";
        QTest::newRow("cad import") << "Import &CAD File...";
        QTest::newRow("about") << "&About";
    }
    void dialogsFromTheMenus()
    {
        QFETCH(QString, entry);
        QAction* a = action(entry);
        QVERIFY2(a, qPrintable(entry));
        Finder finder;
        // The members are filled in their declared order: finder, file, titles. The path is used
        // twice, for the file written below and for the answer to the file question.
        ModalReader reader{&finder, m_dir.filePath(QStringLiteral("line.dxf")), {}};
        QFile dxf(reader.file);
        QVERIFY(dxf.open(QIODevice::WriteOnly));
        // One line from (0, 0) to (10, 10), so the import has something to show. The file must be
        // closed before the action runs, or its content might still sit in the buffer.
        dxf.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n10\n0\nENDSEC\n0\nEOF\n");
        dxf.close();
        reader.run([a] { a->trigger(); });
        // Comes before the language check, which would pass without having read anything.
        QVERIFY2(!reader.titles.isEmpty(), "no dialog came up");
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
    }

    void dialogsFromTheCanvas_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("text") << "Text";
        QTest::newRow("barcode") << "Barcode";
    }
    void dialogsFromTheCanvas()
    {
        QFETCH(QString, tool);
        QAction* a = action(tool);
        QVERIFY2(a, qPrintable(tool));
        // Choosing the tool opens nothing yet; the dialog comes with the click, so only the click
        // runs under the reader.
        a->trigger();
        Finder finder;
        ModalReader reader{&finder, {}, {}};
        reader.run([this] { clickCanvas(); });
        // Put back before the checks, so a failing row does not leave the drawing tool active for
        // the next one.
        m_window->view()->setToolMode(MarkView::Select);
        QVERIFY2(!reader.titles.isEmpty(), "no dialog came up");
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
    }

    void numberingDialogFromTheObjectList()
    {
        // Depends on selectedTextInTheObjectList() having run before; on its own this test stops
        // here.
        QVERIFY(m_textId != 0);
        selectText();
        QPushButton* numbering = nullptr;
        for (QPushButton* b : m_window->findChildren<QPushButton*>()) {
            // The button's caption ends in the single character "…", not in the three dots of the
            // menu entries, and has to match exactly.
            if (b->text() == QStringLiteral("Numbering…") && b->isVisible() && b->isEnabled())
                numbering = b;
        }
        QVERIFY2(numbering, "no enabled numbering button: select a text first");
        Finder finder;
        ModalReader reader{&finder, {}, {}};
        reader.run([numbering] { numbering->click(); });
        QVERIFY2(!reader.titles.isEmpty(), "no dialog came up");
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
    }

    // The source editor behind the source manager's "Add...", with every
    // source type's fields: captions, not code names.
    void numberSourceEditorFromTheSourceManager()
    {
        QAction* a = action(QStringLiteral("Numbering Sources..."));
        QVERIFY(a);
        Finder finder;
        QStringList titles;
        QStringList types;
        QString idCaption;
        // Turns true with the first click, so that the source manager is read, not clicked again,
        // when it is the active window for the second time.
        bool added = false;
        Prompts::install(nullptr);
        QTimer timer;
        timer.setInterval(10);
        // One handler serves both dialogs. First the manager comes up and Add is clicked; then the
        // editor is on top, is read and rejected; then the manager is back, is read and rejected
        // too. The titles therefore hold the editor first and the manager second.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (!dialog || !dialog->isVisible())
                return;
            if (auto* add = dialog->findChild<QPushButton*>(QStringLiteral("addButton")); add && !added) {
                added = true;
                // From a handler of its own: a timer's handler is not called
                // again while it runs the editor's event loop.
                QTimer::singleShot(0, add, [add] { QTest::mouseClick(add, Qt::LeftButton); });
                return;
            }
            titles << dialog->windowTitle();
            // Only the editor has a type box, so this tells the two dialogs apart.
            if (auto* type = dialog->findChild<QComboBox*>(QStringLiteral("typeBox"))) {
                if (auto* form = dialog->findChild<QFormLayout*>()) {
                    // The caption is reached through the form's layout, from the field to its
                    // label, so the test does not depend on a name for the label.
                    if (auto* caption = qobject_cast<QLabel*>(
                            form->labelForField(dialog->findChild<QLineEdit*>(QStringLiteral("idEdit")))))
                        idCaption = caption->text();
                }
                // The fields change with the type, so the dialog is read once for each entry. A
                // text that stays the same can be listed several times.
                for (int i = 0; i < type->count(); ++i) {
                    type->setCurrentIndex(i);
                    types << type->currentText();
                    finder.widgetTree(dialog);
                }
            } else {
                finder.widgetTree(dialog);
            }
            dialog->reject();
        });
        timer.start();
        a->trigger();
        timer.stop();
        QVERIFY2(added, "no Add button in the source manager");
        // The editor and the manager, each read once; another number means that a dialog was
        // missed or that an unexpected one came up.
        QCOMPARE(titles.size(), 2);
        QCOMPARE(types.size(), 4);
        // Checked by its exact words, since a caption may be free of Chinese and of raw keys and
        // still be the wrong one.
        QCOMPARE(idCaption, QStringLiteral("Source ID:"));
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
    }

    // An undo step that counts objects says "object" for one and "objects"
    // for more, in the Edit menu's undo and redo entries.
    void undoTextsCountTheObjects_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        for (const int n : {1, 2}) {
            const QString objects = n == 1 ? QStringLiteral("object") : QStringLiteral("objects");
            // For n = 2 the row "arrow key, 2" expects "Move 2 objects", for n = 1 "Move 1
            // object". The menu's own "Undo " or "Redo " is put in front only in the test.
            QTest::addRow("arrow key, %d", n) << "arrow" << n << QStringLiteral("Move %1 %2").arg(n).arg(objects);
            QTest::addRow("move to, %d", n) << "moveTo" << n << QStringLiteral("Move %1 %2").arg(n).arg(objects);
            QTest::addRow("duplicate, %d", n) << "duplicate" << n << QStringLiteral("Copy %1 %2").arg(n).arg(objects);
        }
        // One object deleted or aligned names no count.
        QTest::newRow("delete, 2") << "delete" << 2 << "Delete 2 objects";
        QTest::newRow("align, 2") << "align" << 2 << "Align 2 objects";
    }
    void undoTextsCountTheObjects()
    {
        QFETCH(QString, how);
        QFETCH(int, count);
        QFETCH(QString, expected);
        CommandExecutor* ex = m_doc.executor();
        QList<quint64> ids;
        for (int i = 0; i < count; ++i) {
            auto shape = std::make_unique<TestObject>();
            // The calls are rect(0, 0, 5, 5) and rect(10, 0, 5, 6), so two objects are never alike
            // and aligning them has something to move.
            shape->setPath(TestObject::rect(10 * i, 0, 5, 5 + i));
            ids << ex->addObject(std::move(shape), QStringLiteral("add"));
        }
        // Only the arrow key works on the selection; the other ways are given the ids directly.
        m_window->scene()->clearSelection();
        for (const quint64 id : std::as_const(ids))
            m_window->scene()->itemForObject(id)->setSelected(true);
        QCoreApplication::processEvents();
        if (how == QLatin1String("arrow")) {
            m_window->view()->setFocus();
            QTest::keyClick(m_window->view(), Qt::Key_Right);
        } else if (how == QLatin1String("moveTo")) {
            // One target for each id, in the same order, as the two lists are matched by position.
            // Each target differs from the present place, so that there is a move to undo.
            QList<QPointF> places;
            for (const quint64 id : std::as_const(ids))
                places << m_doc.findById(id)->position() + QPointF(1, 1);
            QCOMPARE(ex->moveObjectsTo(ids, places), count);
        } else if (how == QLatin1String("duplicate")) {
            QCOMPARE(ex->duplicateObjects(ids, QPointF(2, 2)).size(), count);
        } else if (how == QLatin1String("delete")) {
            QCOMPARE(ex->removeObjects(ids), count);
        } else {
            QVERIFY(ex->alignObjects(ids, CommandExecutor::AlignLeft));
        }
        // Found by shortcut, because the text of these entries is just what changes with each
        // step. The step under test must be the latest one, so the objects are added before it.
        QAction* undo = standardAction(QKeySequence::Undo);
        QAction* redo = standardAction(QKeySequence::Redo);
        QVERIFY(undo && redo);
        QCOMPARE(undo->text(), QStringLiteral("Undo ") + expected);
        // Undoing moves the step to the redo side, where the same words must follow "Redo ".
        // Redoing it afterwards restores the state the clean-up below expects.
        undo->trigger();
        QCOMPARE(redo->text(), QStringLiteral("Redo ") + expected);
        redo->trigger();
        // After the redo the objects of the delete row are gone already; in the other rows they
        // are still there and are removed.
        if (how != QLatin1String("delete"))
            ex->removeObjects(ids);
    }

    void laserMonitorWindow()
    {
        QAction* a = action(QStringLiteral("nuv_mopa_laser"));
        QVERIFY(a);
        a->trigger();
        NuvMonitorDialog* monitor = nullptr;
        // The window opens without blocking, so no ModalReader is needed: it is looked for among
        // the top-level windows until it is visible.
        QTRY_VERIFY((monitor = [] {
                        for (QWidget* w : QApplication::topLevelWidgets()) {
                            if (auto* d = qobject_cast<NuvMonitorDialog*>(w); d && d->isVisible())
                                return d;
                        }
                        return static_cast<NuvMonitorDialog*>(nullptr);
                    }()));
        Finder finder;
        finder.widgetTree(monitor);
        // Closed before the verdict, since a failed check returns at once and would leave the
        // window open.
        monitor->close();
        QVERIFY2(finder.clean(), "texts that are not English are listed above");
    }
};

// Runs the slots in the order they are declared, which the tests sharing m_textId rely on.
QTEST_MAIN(TestEnglishUi)
#include "tst_englishui.moc"
