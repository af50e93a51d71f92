/*
 * Follows text values from Prompts::editText() through the dialog and back, and from a double
 * click on the canvas to an undoable change. A DialogDriver takes the place of the installed
 * Prompts and answers runDialog() at once, so no window waits for input. It must be alive before
 * the edit is started and until it has finished. The last test needs a real message box and
 * therefore runs with no prompts of its own installed.
 */
#include "textdialogtesthelpers.h"

#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvas/canvasfixture.h"
#include "canvas/canvastesthelpers.h"
#include "canvas/prompts.h"
#include "commands/commandexecutor.h"
#include "objects/marktext.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

using namespace TextDialogTest;

namespace {

// The real prompts with the text dialog's run answered by the test: it
// may change the dialog's controls, then accepts or rejects.
class DialogDriver : public Prompts
{
public:
    // Installs itself for its own lifetime, and the destructor installs null whatever was there
    // before. Two drivers alive at once would therefore disturb each other.
    DialogDriver() { Prompts::install(this); }
    ~DialogDriver() override { Prompts::install(nullptr); }

    // Runs before the answer is given, also when that answer is a rejection. Left empty, the
    // dialog is answered untouched.
    std::function<void(TextInputDialog&)> change;
    bool accept = true;
    QString title;

    int runDialog(QDialog* dialog) override
    {
        auto* text = qobject_cast<TextInputDialog*>(dialog);
        // Any dialog other than the text dialog is rejected, so an unexpected one can't hold up
        // the test.
        if (!text)
            return QDialog::Rejected;
        title = text->windowTitle();
        if (change)
            change(*text);
        return accept ? QDialog::Accepted : QDialog::Rejected;
    }
};

} // namespace

class TestTextEditPrompt : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearLibrary(); }

    void dialogShowsAndReturnsTheValues()
    {
        writeLibraryFile(QStringLiteral("c.stf"), oneStrokeStf());
        TextEditValues current;
        current.text = QStringLiteral("A\nB");
        current.fontSpec = libraryFont(FontSpec::kNuv, QStringLiteral("c.stf"), 44);
        // These values differ from the defaults that freshDialogDefaults() pins, for example a
        // line spacing of 3 against 2 and a base angle of 45 against 90. A field that is not
        // passed on therefore breaks the equality below.
        current.layoutMode = 2;
        current.charSpacing = 1.5;
        current.charSpacingMode = 1;
        current.lineSpacing = 3;
        current.textAlign = 2;
        current.perCharFill = true;
        current.arcDiameter = 250;
        current.arcBaseAngle = 45;
        current.arcLimitAngle = true;
        current.arcTotalAngle = 120;
        current.strictBaselineAlign = false;
        DialogDriver driver;
        bool previewUpToDate = false;
        driver.change = [&](TextInputDialog& d) {
            // Compared while the dialog is up, because the preview belongs to it. It shows that
            // the preview already matches the loaded values before any control is touched.
            previewUpToDate = preview(d)->previewPath == d.buildPreviewPath(d.fontSpec());
        };
        // Accepted untouched, the dialog gives back what it was shown.
        TextEditValues result;
        QVERIFY(Prompts::instance().editText(nullptr, QStringLiteral("编辑文字"), current, &result));
        QCOMPARE(driver.title, QStringLiteral("编辑文字"));
        QVERIFY(result == current);
        QVERIFY(previewUpToDate);
        QCOMPARE(result.fontSpec.fileName, QStringLiteral("c.stf"));
        QCOMPARE(result.fontSpec.font.pixelSize(), 44);
        driver.change = [](TextInputDialog& d) { child<QDoubleSpinBox>(d, "charSpacingSpin")->setValue(4); };
        QVERIFY(Prompts::instance().editText(nullptr, QStringLiteral("编辑文字"), current, &result));
        // A copy with one field changed: equality proves both that the new spacing arrived and
        // that the other compared values stayed as they were.
        TextEditValues expected = current;
        expected.charSpacing = 4;
        QVERIFY(result == expected);
        driver.accept = false;
        QVERIFY(!Prompts::instance().editText(nullptr, QString(), current, &result));
    }

    void doubleClickedTextTakesTheDialogsValues_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void doubleClickedTextTakesTheDialogsValues()
    {
        QFETCH(bool, accept);
        CanvasTest::Canvas c;
        quint64 id = 0;
        MarkText* text = CanvasTest::addText(c.doc, QStringLiteral("AB"), &id);
        if (!text)
            QSKIP("DejaVu Sans is not installed");
        c.attach();
        DialogDriver driver;
        driver.accept = accept;
        // The same edits are made in both rows, so the cancelled row shows that changed controls
        // are dropped and not merely that nothing was edited.
        driver.change = [](TextInputDialog& d) {
            child<QDoubleSpinBox>(d, "charSpacingSpin")->setValue(2.5);
            setContent(d, QStringLiteral("XY"));
        };
        QUndoStack* stack = c.doc.executor()->undoStack();
        // Taken after the text was added, so the difference below comes from the edit alone.
        const int before = stack->count();
        CanvasTest::doubleClick(c.scene, c.item(id));
        // Spacing and content change together as one undo step. Cancelling adds none.
        QCOMPARE(stack->count(), before + (accept ? 1 : 0));
        QCOMPARE(text->charSpacing(), accept ? 2.5 : 0.0);
        QCOMPARE(text->text(), accept ? QStringLiteral("XY") : QStringLiteral("AB"));
        if (accept)
            QCOMPARE(stack->undoText(), QStringLiteral("编辑文字"));
    }

    void messageTextsShowAsPlainText()
    {
        // Holds a tag, an entity and a line break, each of which would look different if the box
        // read the text as rich text.
        const QString text = QStringLiteral("单线条字库已存在：\n/tmp/<b>bold</b>&amp;.stf");
        QString shown;
        int format = -1;
        // Queued first, because warning() blocks until its box is closed and the timer has to fire
        // while it is open.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            format = int(box->textFormat());
            // The message sits in a child label that is found by its exact text. If the box had
            // altered it, shown would stay empty and the last comparison would fail.
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() == text)
                    shown = label->text();
            }
            box->reject();
        });
        // With no prompts installed, the call below opens the real message box that the timer
        // looks for.
        Prompts::install(nullptr);
        Prompts::instance().warning(nullptr, QStringLiteral("确认覆盖"), text);
        QCOMPARE(format, int(Qt::PlainText));
        QCOMPARE(shown, text);
    }
};

QTEST_MAIN(TestTextEditPrompt)
#include "tst_texteditprompt.moc"
