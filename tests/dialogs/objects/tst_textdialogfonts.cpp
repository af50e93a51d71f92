/*
 * Drives TextInputDialog's font controls against a small font library on disk: the list with its
 * search and filter, the choose button, the system font dialog and the hover preview. Library
 * files are written before the dialog is built, the controls are then worked, and the outcome is
 * read from fontSpec(), the list, the labels and the preview. Row numbers in the tests rest on the
 * order that fillLibrary() produces. Questions the dialog asks are answered by RecordingPrompts,
 * except where inFontDialog() steps into the real, modal QFontDialog.
 */
#include "textdialogtesthelpers.h"

#include "common/recordingprompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QListView>
#include <QStringListModel>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace TextDialogTest;

namespace {

// Label expected in row 0 whatever the search or filter. Whole lists are compared, so it has to
// match the dialog's text character for character.
const QString kSystemEntry = QStringLiteral("系统字体 (TrueType)");

// Written out of order and with one upper-case suffix, so a sorted list can't come from creation
// order or from matching ".shx" exactly. Unfiltered rows become: 0 system entry, 1 a.shx, 2 b.SHX,
// 3 c.stf, 4 z.stf.
void fillLibrary()
{
    writeLibraryFile(QStringLiteral("b.SHX"), oneStrokeShx());
    writeLibraryFile(QStringLiteral("a.shx"), oneStrokeShx());
    writeLibraryFile(QStringLiteral("z.stf"), oneStrokeStf());
    writeLibraryFile(QStringLiteral("c.stf"), oneStrokeStf());
}

// The size is given in pixels, so the 30 that the tests expect in specs and in "30px" labels
// doesn't depend on the screen's resolution.
QFont dejaVu()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    return f;
}

// The list of the open font dialog whose entries satisfy test.
QListView* dialogList(QFontDialog* dialog, const std::function<bool(const QStringList&)>& test)
{
    // The dialog offers no accessor for its lists, so they are told apart by content. A view
    // without a QStringListModel is passed over, and null comes back if no list fits.
    for (QListView* view : dialog->findChildren<QListView*>()) {
        const auto* model = qobject_cast<const QStringListModel*>(view->model());
        if (model && test(model->stringList()))
            return view;
    }
    return nullptr;
}

// Works only where DejaVu Sans is installed, since that entry identifies the list. The tests that
// use it skip themselves otherwise.
QListView* familyListOf(QFontDialog* dialog)
{
    return dialogList(dialog, [](const QStringList& list) { return list.contains(QStringLiteral("DejaVu Sans")); });
}

QListView* styleListOf(QFontDialog* dialog)
{
    // The styles are those of the family selected at this moment, and the whole list must be
    // equal, order included. Call this again after a change of family instead of keeping the
    // expected styles.
    const QStringList styles = QFontDatabase::styles(dialog->currentFont().family());
    return dialogList(dialog, [&](const QStringList& list) { return list == styles; });
}

QString currentText(QListView* list)
{
    // A list that wasn't found gives an empty string, which then fails the caller's comparison
    // instead of crashing inside the open dialog.
    return list ? list->currentIndex().data().toString() : QString();
}

// Clicks the row of this text, as the operator does.
bool clickRow(QListView* list, const QString& text)
{
    // The list must not be null and must have a string list model; the callers pass what
    // styleListOf() found.
    const QStringList rows = qobject_cast<QStringListModel*>(list->model())->stringList();
    const int row = int(rows.indexOf(text));
    if (row < 0)
        return false;
    const QModelIndex index = list->model()->index(row, 0);
    // A row outside the visible part has a rectangle outside the viewport, so without scrolling
    // the click would miss it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    // Success is judged by the entry that is current afterwards, so a click that did not select
    // the row counts as a failure.
    return currentText(list) == text;
}

// Types a family into the family list after a pause, as the operator does
// (the list's type-ahead starts afresh after one).
void typeFamily(QListView* list, const QString& family)
{
    // An empty search drops the letters collected so far. Without it a family typed soon after
    // another would be appended, and the list would look for "DejaVu SansLiberation Serif".
    list->keyboardSearch(QString());
    QTest::keyClicks(list, family);
}

// Runs step inside the font dialog that the choose button opens (in exec()),
// then closes it with OK.
void inFontDialog(TextInputDialog& d, const std::function<void(QFontDialog*)>& step)
{
    // Stays false if no font dialog became active, so a step that never ran can't pass for a
    // success.
    bool ran = false;
    // Has to be queued before the click: the click does not return while the dialog runs, and the
    // timer fires from the dialog's own event loop.
    QTimer::singleShot(0, &d, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return;
        ran = true;
        step(dialog);
        dialog->accept();
    });
    QTest::mouseClick(child<QPushButton>(d, "chooseFontButton"), Qt::LeftButton);
    // A failure here leaves only this helper. It is recorded, but the calling test runs on with
    // whatever values step did or did not fill in.
    QVERIFY(ran);
}

} // namespace

class TestTextDialogFonts : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and again for every data row, so each row
    // writes the library files it needs itself.
    void init() { clearLibrary(); }

    void listOffersShxThenStrokeFontsByName()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        // a.shx comes before b.SHX although it was written later and the suffixes differ in case.
        // SHX files come before stroke files, so c.stf follows b.SHX.
        QCOMPARE(entries(fontList(d)),
                 (QStringList{kSystemEntry, QStringLiteral("SHX 字体：a.shx"), QStringLiteral("SHX 字体：b.SHX"),
                              QStringLiteral("NUV 单线：c.stf"), QStringLiteral("NUV 单线：z.stf")}));
        // The item data carries the full path with the file's own spelling, while the label
        // carries only a prefix and the name.
        QCOMPARE(fontList(d)->itemData(2).toString(), library() + QStringLiteral("/b.SHX"));
        QCOMPARE(fontList(d)->currentIndex(), 0);
    }

    void searchAndFilterNarrowTheList_data()
    {
        // The filter column is the combo's index: 0 keeps both kinds, 1 keeps SHX files, 2 keeps
        // stf files.
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        // Surplus spaces are ignored and both words must occur, in either case. "SHX 字体：a.shx" has
        // the first word but no "b", so only b.SHX is left beside the system entry.
        QTest::newRow("two words, mixed case, spaces")
            << QStringLiteral("  SHX   B ") << 0 << QStringList{kSystemEntry, QStringLiteral("SHX 字体：b.SHX")};
        // No file name contains "nuv", only the label's prefix does, so this row shows that the
        // search covers the displayed text.
        QTest::newRow("type word") << QStringLiteral("nuv") << 0
                                   << QStringList{kSystemEntry, QStringLiteral("NUV 单线：c.stf"),
                                                  QStringLiteral("NUV 单线：z.stf")};
        QTest::newRow("shx filter") << QString() << 1
                                    << QStringList{kSystemEntry, QStringLiteral("SHX 字体：a.shx"),
                                                   QStringLiteral("SHX 字体：b.SHX")};
        // Filter and search add up: the filter leaves c.stf and z.stf, and the word then drops
        // c.stf.
        QTest::newRow("stf filter and word") << QStringLiteral("Z") << 2
                                             << QStringList{kSystemEntry, QStringLiteral("NUV 单线：z.stf")};
        // Even when no file matches, the system entry remains, so the list is never empty.
        QTest::newRow("nothing") << QStringLiteral("qqq") << 0 << QStringList{kSystemEntry};
    }
    void searchAndFilterNarrowTheList()
    {
        QFETCH(QString, search);
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        fillLibrary();
        TextInputDialog d(dejaVu());
        child<QComboBox>(d, "fontFilterCombo")->setCurrentIndex(filter);
        QTest::keyClicks(child<QLineEdit>(d, "fontSearch"), search);
        QCOMPARE(entries(fontList(d)), expected);
        // Narrowing the list must not change the chosen font.
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
    }

    void filteredOutSpecStaysListedAndSelected()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        d.setFontSpec(libraryFont(FontSpec::kShx, QStringLiteral("b.SHX"), 30));
        // This filter hides SHX files, which would leave the system entry, c.stf and z.stf. The
        // chosen b.SHX is kept as an extra entry in row 1, which makes the count 4.
        child<QComboBox>(d, "fontFilterCombo")->setCurrentIndex(2);
        QComboBox* list = fontList(d);
        QCOMPARE(list->itemText(1), QStringLiteral("SHX 字体：b.SHX"));
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->count(), 4);
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("b.SHX"));
    }

    void missingSpecFileOffersReselect()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        d.setFontSpec(libraryFont(FontSpec::kNuv, QStringLiteral("c.stf"), 30));
        QCOMPARE(child<QPushButton>(d, "chooseFontButton")->text(), QStringLiteral("c.stf"));
        // Removed only after the dialog has listed and selected it, so the dialog still holds a
        // spec for a file that is gone.
        QVERIFY(QFile::remove(library() + QStringLiteral("/c.stf")));
        // Any change of the search rebuilds the list.
        child<QLineEdit>(d, "fontSearch")->setText(QStringLiteral(" "));
        QComboBox* list = fontList(d);
        QCOMPARE(list->itemText(list->count() - 1), QStringLiteral("⚠ 缺失：c.stf"));
        // The missing entry has an empty path as its data, which sets it apart from the entries
        // that have a file.
        QCOMPARE(list->itemData(list->count() - 1).toString(), QString());
        QCOMPARE(list->currentIndex(), list->count() - 1);
        // The missing entry is already current, and QComboBox emits no index change when the index
        // stays the same, so the slot is called directly.
        QMetaObject::invokeMethod(&d, "onFontTypeChanged", Q_ARG(int, list->currentIndex()));
        QCOMPARE(child<QPushButton>(d, "chooseFontButton")->text(), QStringLiteral("重新选择..."));
        // The spec goes on naming c.stf as a stroke font. Only the button text and the empty
        // preview reflect the loss.
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("c.stf"));
        QCOMPARE(d.fontSpec().kind, FontSpec::kNuv);
        QVERIFY(preview(d)->previewPath.isEmpty());
    }

    void specNameLeadingOutOfTheLibraryIsMissing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << QStringLiteral("../outside.stf");
        QTest::newRow("sub folder") << QStringLiteral("sub/inner.stf");
    }
    void specNameLeadingOutOfTheLibraryIsMissing()
    {
        QFETCH(QString, name);
        fillLibrary();
        // The folder has to exist before sub/inner.stf can be written into it.
        QDir().mkpath(library() + QStringLiteral("/sub"));
        // The file is written under the very name the spec uses, so the missing entry comes from
        // where the name leads and not from an absent file.
        writeLibraryFile(name, oneStrokeStf());
        TextInputDialog d(dejaVu());
        d.setFontSpec(libraryFont(FontSpec::kNuv, name, 30));
        QComboBox* list = fontList(d);
        QCOMPARE(list->currentText(), QStringLiteral("⚠ 缺失：") + name);
        QCOMPARE(list->currentData().toString(), QString());
        // Six entries: the system entry, the four files of fillLibrary() and the missing one. The
        // file in the sub folder gets no entry of its own.
        QCOMPARE(list->count(), 6);
    }

    void fontInfoShowsFileNamesLiterally()
    {
        // A name that looks like markup. A label left to detect the format by itself could take it
        // for rich text and swallow part of the name.
        writeLibraryFile(QStringLiteral("<i>x.stf"), oneStrokeStf());
        TextInputDialog d(dejaVu());
        // The library holds one file here, so row 1 is that file. The 30px in the label is the
        // size carried over from the system font.
        fontList(d)->setCurrentIndex(1);
        auto* info = child<QLabel>(d, "fontInfo");
        QCOMPARE(info->text(), QStringLiteral("<i>x.stf 30px"));
        QCOMPARE(info->textFormat(), Qt::PlainText);
    }

    void setFontTypeOnAListedStrokeSpecSelectsIt()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        d.setFontSpec(libraryFont(FontSpec::kNuv, QStringLiteral("z.stf"), 30));
        // Asking for Shx while a listed stroke font is chosen keeps that font, even one of the
        // other kind: z.stf stays, and the type reads Stroke.
        d.setFontType(TextInputDialog::FontType::Shx);
        QCOMPARE(fontList(d)->currentText(), QStringLiteral("NUV 单线：z.stf"));
        QCOMPARE(d.fontType(), TextInputDialog::FontType::Stroke);
        d.setFontType(TextInputDialog::FontType::System);
        QCOMPARE(d.fontType(), TextInputDialog::FontType::System);
        // The same call coming from the system font has no stroke font to keep, so it takes the
        // first one listed, a.shx in row 1, at the current size of 30.
        d.setFontType(TextInputDialog::FontType::Shx);
        QCOMPARE(fontList(d)->currentText(), QStringLiteral("SHX 字体：a.shx"));
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("a.shx"));
        QCOMPARE(d.fontSpec().font.pixelSize(), 30);
    }

    void unreadableLibraryFileWarnsAndFallsBack()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        // Has to be in place before the selection below, because that selection raises the
        // message.
        RecordingPrompts prompts;
        // An entry whose file went away after the list was built.
        QVERIFY(QFile::remove(library() + QStringLiteral("/z.stf")));
        fontList(d)->setCurrentIndex(4);
        QCOMPARE(prompts.calls.size(), 1);
        // A recorded call reads kind, title and text, separated by bars. The text is checked only
        // for the file name.
        QVERIFY(prompts.calls.first().startsWith(QStringLiteral("message2|字库入库失败|")));
        QVERIFY(prompts.calls.first().contains(QStringLiteral("z.stf")));
        QCOMPARE(fontList(d)->currentIndex(), 0);
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("DejaVu Sans"));
        // The dialog is never shown here, so isVisible() would be false for each of its children.
        // isVisibleTo() tells whether the button would appear along with the dialog.
        QVERIFY(child<QPushButton>(d, "convertButton")->isVisibleTo(&d));
    }

    void chooseButtonGoesThroughPrompts()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        RecordingPrompts prompts;
        QFont chosen(QStringLiteral("DejaVu Serif"));
        // Sized in points on purpose: such a font reports no pixel size, so the checks below prove
        // that the dialog works one out and shows it in the size field.
        chosen.setPointSize(20);
        // One answer for two clicks on the button. The second click finds none left, which counts
        // as cancelling.
        prompts.fonts << chosen;
        QTest::mouseClick(child<QPushButton>(d, "chooseFontButton"), Qt::LeftButton);
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("font|选择字体|")});
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(d.fontSpec().font.pixelSize() > 0);
        QCOMPARE(child<QSpinBox>(d, "fontSizeSpin")->value(), d.fontSpec().font.pixelSize());
        // Cancelled: nothing changes.
        QTest::mouseClick(child<QPushButton>(d, "chooseFontButton"), Qt::LeftButton);
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("DejaVu Serif"));

        // A stroke font asks for a file; a refused one changes nothing.
        fontList(d)->setCurrentIndex(3);
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("c.stf"));
        // Emptied so that the count below covers only the click that follows.
        prompts.calls.clear();
        prompts.fileNames << QStringLiteral("/nowhere/x.stf");
        QTest::mouseClick(child<QPushButton>(d, "chooseFontButton"), Qt::LeftButton);
        // Two calls: the question for a file, then the message that it could not be taken into the
        // library.
        QCOMPARE(prompts.calls.size(), 2);
        QCOMPARE(prompts.calls.first(),
                 QStringLiteral("openFileName|选择 NUV 单线条字库|NUV 单线条字库 (*.stf);;所有文件 (*.*)"));
        QVERIFY(prompts.calls.last().startsWith(QStringLiteral("message2|字库入库失败|")));
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("c.stf"));
        QCOMPARE(child<QLabel>(d, "fontInfo")->text(),
                 QStringLiteral("c.stf %1px").arg(d.fontSpec().font.pixelSize()));
    }

    // The font dialog opens on the family the text is drawn in (a missing
    // one's substitute, not the list's first family) and on the style that
    // matches the text's, not the family's first listed; OK unchanged gives
    // the text its font back.
    void fontDialogOpensOnTheTextsFont_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("shownFamily"); // empty: the substitute the system draws with
        QTest::addColumn<QString>("shownStyle");
        // An empty style means that its name isn't compared, since the substitute and its style
        // names differ between systems. Weight and slant are still checked.
        QTest::newRow("missing family, 7 px") << "Arial" << 400 << false << QString() << QString();
        QTest::newRow("a family listing Oblique first") << "DejaVu Sans" << 400 << false << "DejaVu Sans" << "Book";
        QTest::newRow("bold italic") << "DejaVu Serif" << 700 << true << "DejaVu Serif" << "Bold Italic";
    }
    void fontDialogOpensOnTheTextsFont()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(QString, shownFamily);
        QFETCH(QString, shownStyle);
        // Needed for every row, including the Arial one, because familyListOf() recognises the
        // list by this family.
        if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
            QSKIP("DejaVu fonts are not installed");
        QFont font(family);
        font.setPixelSize(7);
        font.setWeight(QFont::Weight(weight));
        font.setItalic(italic);
        // QFontInfo describes the font the system really draws with, which is what the dialog
        // should open on when the family is absent.
        const QFontInfo drawn(font);
        if (shownFamily.isEmpty()) {
            // If the family were installed there would be no substitute, and the row would prove
            // nothing.
            QVERIFY(!QFontDatabase::families().contains(family));
            shownFamily = drawn.family();
        }
        TextInputDialog d(font);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QString openFamily, openStyle;
        int openPoints = 0;
        // The step only collects values. A QCOMPARE that failed inside it would leave just the
        // lambda, so the comparisons wait until the dialog is closed.
        inFontDialog(d, [&](QFontDialog* dialog) {
            openFamily = currentText(familyListOf(dialog));
            openStyle = currentText(styleListOf(dialog));
            openPoints = dialog->currentFont().pointSize();
        });
        QCOMPARE(openFamily, shownFamily);
        if (!shownStyle.isEmpty())
            QCOMPARE(openStyle, shownStyle);
        QCOMPARE(QFontDatabase::weight(openFamily, openStyle), weight);
        QCOMPARE(QFontDatabase::italic(openFamily, openStyle), italic);
        QCOMPARE(openPoints, drawn.pointSize());
        QCOMPARE(d.fontSpec().font.family(), shownFamily);
        // The font dialog counts in points, and 7 pixels are 5.25 points at 96 dots per inch, not
        // a whole size. An unchanged OK must still give back exactly 7 pixels.
        QCOMPARE(d.fontSpec().font.pixelSize(), 7);
    }

    // Typing another family keeps an upright regular style (the family's
    // first listed is "Oblique"); a style the operator picked stays through
    // the next family.
    void typedFamilyKeepsTheChosenStyle()
    {
        const QStringList families = QFontDatabase::families();
        if (!families.contains(QStringLiteral("DejaVu Sans")) || !families.contains(QStringLiteral("Liberation Serif")))
            QSKIP("DejaVu and Liberation fonts are not installed");
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(30);
        TextInputDialog d(font);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Collects what each step showed, so that one comparison after the dialog has closed gives
        // the whole sequence.
        QStringList seen;
        inFontDialog(d, [&](QFontDialog* dialog) {
            QListView* families = familyListOf(dialog);
            typeFamily(families, QStringLiteral("DejaVu Sans"));
            // styleListOf() is called afresh each time because it matches against the styles of
            // the family that is current now.
            seen << currentText(families) + QLatin1Char('/') + currentText(styleListOf(dialog));
            // The outcome of the click goes into the record, so a family without Bold shows up as
            // "no Bold" in the final comparison.
            seen << (clickRow(styleListOf(dialog), QStringLiteral("Bold")) ? QStringLiteral("clicked")
                                                                           : QStringLiteral("no Bold"));
            typeFamily(families, QStringLiteral("Liberation Serif"));
            seen << currentText(families) + QLatin1Char('/') + currentText(styleListOf(dialog));
        });
        QCOMPARE(seen, (QStringList{QStringLiteral("DejaVu Sans/Book"), QStringLiteral("clicked"),
                                    QStringLiteral("Liberation Serif/Bold")}));
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(d.fontSpec().font.weight(), QFont::Bold);
        QVERIFY(!d.fontSpec().font.italic());
    }

    void hoveringTheOpenListPreviewsEachEntryOnce()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        setContent(d, QStringLiteral("A"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QComboBox* list = fontList(d);
        list->showPopup();
        QAbstractItemView* view = list->view();
        // The rows' rectangles are needed next, so the popup has to be on screen first.
        QTRY_VERIFY(view->isVisible());
        auto* info = child<QLabel>(d, "fontInfo");
        const QStringList expected{QStringLiteral("DejaVu Sans 30px"), QStringLiteral("a.shx 30px"),
                                   QStringLiteral("b.SHX 30px"), QStringLiteral("c.stf 30px")};
        // The order covers a step from one stroke font to another, a step back to the system entry
        // and a step out of it again, so stroke mode must switch both ways.
        for (int row : {1, 2, 0, 3}) {
            const QRect r = view->visualRect(list->model()->index(row, 0));
            QTest::mouseMove(view->viewport(), r.center());
            // The highlight reaches the label through the event loop, so this waits for the text.
            // Once it has arrived, the preview's mode is compared directly.
            QTRY_COMPARE(info->text(), expected.at(row));
            QCOMPARE(preview(d)->strokeMode, row != 0);
        }
        // Four entries were hovered and none chosen, so the spec is still the system font.
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
        // Escape closes the popup without choosing. Label, mode and path must then return to the
        // chosen font, not stay on c.stf, which was hovered last.
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(info->text(), QStringLiteral("DejaVu Sans 30px"));
        QVERIFY(!preview(d)->strokeMode);
        QCOMPARE(preview(d)->previewPath, d.buildPreviewPath(d.fontSpec()));
        QCOMPARE(list->currentIndex(), 0);
    }

    void hoverBuildsAStrokePreviewOnlyOncePerEntry()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QComboBox* list = fontList(d);
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        // From another entry first: a move to where the pointer already is
        // is no move.
        QTest::mouseMove(list->view()->viewport(), list->view()->visualRect(list->model()->index(0, 0)).center());
        // Row 3 is c.stf, so stroke mode coming on shows that its preview has been built.
        const QRect r = list->view()->visualRect(list->model()->index(3, 0));
        QTest::mouseMove(list->view()->viewport(), r.center());
        QTRY_VERIFY(preview(d)->strokeMode);
        // The same entry again must not rebuild: a marker path survives.
        QPainterPath marker;
        marker.addRect(0, 0, 1, 1);
        // Put straight into the preview, past the dialog: any rebuild would overwrite it.
        preview(d)->previewPath = marker;
        // One pixel aside is a real mouse move that stays within the same row.
        QTest::mouseMove(list->view()->viewport(), r.center() + QPoint(1, 0));
        // Emitted by hand as well, so the dialog does get a second highlight for this row even if
        // the view sends none.
        emit list->highlighted(3);
        QCOMPARE(preview(d)->previewPath, marker);
        // Nothing was chosen, so closing the list must bring the preview back to the system font.
        list->hidePopup();
        QTRY_VERIFY(!preview(d)->strokeMode);
    }
};

QTEST_MAIN(TestTextDialogFonts)
#include "tst_textdialogfonts.moc"
