/*
 * Works the font manager dialog as a user would, through its buttons, filters and table, and
 * checks the rows, the texts and the files on disk. The dialog lists the two font folders when it
 * is built, so a test first puts its files there, often with populate(), and files added later
 * show up only after a refresh. Widgets are found by object name, so a renamed widget breaks the
 * tests. A message box blocks the click that opens it, so a BoxAnswers object must exist before
 * that click and answers from a timer.
 */
#include "fonts/appfontloader.h"
#include "fonts/fontmanagerdialog.h"
#include "fonts/nuvfont.h"
#include "fonts/strokefontconverter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Only the size matters, not the content, as the dialog lists files by suffix. The function
// returns nothing because QVERIFY and QCOMPARE leave it with a plain return; a failure is
// recorded, but the calling test runs on.
void writeFile(const QString& folder, const QString& name, qint64 size)
{
    // init() deletes both folders, so they are made again on demand.
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

QString library() { return StrokeFontConverter::defaultFontDir(); }
QString appFonts() { return AppFontLoader::fontsDir(); }

// Answers the message boxes that open, one button per box in order, and
// keeps their titles and texts.
class BoxAnswers : public QObject
{
public:
    // Needs one button for each box expected. A box beyond the list gets no answer and keeps the
    // click from returning.
    explicit BoxAnswers(QList<QMessageBox::StandardButton> buttons)
        : m_buttons(buttons)
    {
        m_timer.setInterval(5);
        // The click that opens a box does not return until the box closes, so the test cannot
        // answer it itself. The timer still fires in the box's own event loop and looks for it
        // every 5 ms.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no box on screen yet, this tick does nothing and the button stays in the list
            // for a later one.
            if (!box || !box->isVisible() || m_buttons.isEmpty())
                return;
            // Kept before the click, which closes the box.
            titles.append(box->windowTitle());
            texts.append(box->text());
            const QMessageBox::StandardButton wanted = m_buttons.takeFirst();
            // A box that lacks the wanted button is dismissed, so the test goes on to its
            // comparisons instead of hanging.
            if (QAbstractButton* b = box->button(wanted))
                b->click();
            else
                box->reject();
            if (m_buttons.isEmpty())
                m_timer.stop();
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QList<QMessageBox::StandardButton> m_buttons;
    QTimer m_timer;
};

} // namespace

class TestFontManagerDialog : public QObject
{
    Q_OBJECT
private:
    static QTableWidget* table(FontManagerDialog& d) { return d.findChild<QTableWidget*>(QStringLiteral("table")); }
    static QString countText(FontManagerDialog& d)
    {
        return d.findChild<QLabel*>(QStringLiteral("countLabel"))->text();
    }
    static QPushButton* button(FontManagerDialog& d, const char* name)
    {
        return d.findChild<QPushButton*>(QLatin1String(name));
    }
    // Lists the rows that the filters leave visible, in table order, as base name, dot and stored
    // suffix. The suffix is held in lower case, so A.SHX appears as "A.shx". Filtered rows stay in
    // the table and are only hidden, which is why rowCount() alone would not do.
    static QStringList shownNames(FontManagerDialog& d)
    {
        QStringList names;
        QTableWidget* t = table(d);
        for (int row = 0; row < t->rowCount(); ++row)
            if (!t->isRowHidden(row))
                names.append(t->item(row, 0)->text() + QLatin1Char('.') + t->item(row, 0)->data(Qt::UserRole + 1).toString());
        return names;
    }
    // Replaces the selection with the rows of these base names. The Rows flag widens each index to
    // its whole row, and Select adds to what is selected so far, so several rows can be gathered.
    // Hidden rows are not left out.
    static void selectRows(FontManagerDialog& d, const QStringList& baseNames)
    {
        QTableWidget* t = table(d);
        t->clearSelection();
        for (int row = 0; row < t->rowCount(); ++row) {
            if (baseNames.contains(t->item(row, 0)->text()))
                t->selectionModel()->select(t->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Six files, of which notes.txt must never be listed, so the tests count from five. The sizes
    // sit on the edges of the rounding to KB, and the capital suffixes check that case is ignored.
    static void populate()
    {
        writeFile(library(), QStringLiteral("b.stf"), 1);
        writeFile(library(), QStringLiteral("A.SHX"), 1024);
        writeFile(library(), QStringLiteral("Hei Ti.stf"), 1025);
        writeFile(library(), QStringLiteral("notes.txt"), 5);
        writeFile(appFonts(), QStringLiteral("Sans.ttf"), 0);
        writeFile(appFonts(), QStringLiteral("Mono.OTF"), 3000);
    }

private slots:
    void init()
    {
        // Folders first, then the scan, so the registry starts without fonts of the test before.
        QDir(library()).removeRecursively();
        QDir(appFonts()).removeRecursively();
        NuvFontCache::scanAndRegister();
    }

    void emptyFoldersListNothing()
    {
        // Removed again after the scan in init(), so that the dialog surely starts without the
        // folder. Opening it must not create either folder.
        QDir(library()).removeRecursively();
        FontManagerDialog dialog;
        QCOMPARE(table(dialog)->rowCount(), 0);
        QCOMPARE(countText(dialog), QStringLiteral("共 0 个，显示 0 个"));
        QVERIFY(!QDir(library()).exists());
        QVERIFY(!QDir(appFonts()).exists());
    }

    void rowsShowNameKindSizeAndPath()
    {
        populate();
        FontManagerDialog dialog;
        QTableWidget* t = table(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("字库管理"));
        QCOMPARE(t->columnCount(), 4);
        QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("大小"));
        // Library first, case-sensitive name order; then the application fonts.
        const QStringList names{"A", "Hei Ti", "b", "Mono", "Sans"};
        const QStringList kinds{"单线字库 (SHX)", "单线字库 (STF)", "单线字库 (STF)", "OpenType (OTF)", "TrueType (TTF)"};
        // Sizes are rounded up to whole KB: 1 and 1024 bytes give 1, 1025 gives 2, 3000 gives 3,
        // and an empty file stays at 0.
        const QStringList sizes{"1 KB", "2 KB", "1 KB", "3 KB", "0 KB"};
        const QStringList suffixes{"shx", "stf", "stf", "otf", "ttf"};
        QCOMPARE(t->rowCount(), names.size());
        for (int row = 0; row < t->rowCount(); ++row) {
            QCOMPARE(t->item(row, 0)->text(), names.at(row));
            QCOMPARE(t->item(row, 1)->text(), kinds.at(row));
            QCOMPARE(t->item(row, 2)->text(), sizes.at(row));
            QCOMPARE(t->item(row, 0)->data(Qt::UserRole + 1).toString(), suffixes.at(row));
            // The first cell carries the full path under one role and the suffix under the next,
            // and the path column must show the same path.
            const QString path = t->item(row, 0)->data(Qt::UserRole).toString();
            QVERIFY(QFileInfo(path).isAbsolute());
            QCOMPARE(t->item(row, 3)->text(), path);
            QCOMPARE(t->item(row, 3)->toolTip(), path);
        }
        QCOMPARE(countText(dialog), QStringLiteral("共 5 个，显示 5 个"));
    }

    void kindFilter_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("shown");
        // The rows depend on the order of the combo box: 0 is everything, 1 both stroke kinds, and
        // 2 to 5 one kind each.
        QTest::newRow("all") << 0 << QStringList{"A.shx", "Hei Ti.stf", "b.stf", "Mono.otf", "Sans.ttf"};
        QTest::newRow("single line") << 1 << QStringList{"A.shx", "Hei Ti.stf", "b.stf"};
        QTest::newRow("shx") << 2 << QStringList{"A.shx"};
        QTest::newRow("stf") << 3 << QStringList{"Hei Ti.stf", "b.stf"};
        QTest::newRow("ttf") << 4 << QStringList{"Sans.ttf"};
        QTest::newRow("otf") << 5 << QStringList{"Mono.otf"};
        // An index of -1 leaves the combo box with no choice, which must count as no filter and
        // not as no match.
        QTest::newRow("no current index") << -1 << QStringList{"A.shx", "Hei Ti.stf", "b.stf", "Mono.otf", "Sans.ttf"};
    }
    void kindFilter()
    {
        QFETCH(int, index);
        QFETCH(QStringList, shown);
        populate();
        FontManagerDialog dialog;
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("typeCombo"));
        QCOMPARE(combo->count(), 6);
        QCOMPARE(combo->itemText(1), QStringLiteral("单线字库（STF/SHX）"));
        // Changing the index applies the filter at once; no button is needed.
        combo->setCurrentIndex(index);
        QCOMPARE(shownNames(dialog), shown);
        // The total stays at 5 whatever is hidden.
        QCOMPARE(countText(dialog), QStringLiteral("共 5 个，显示 %1 个").arg(shown.size()));
    }

    void keywordFilter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");
        // The text is split at spaces, and each word must be found in the row, in any case: "hEI"
        // in the name, "sTf" elsewhere in the same row.
        QTest::newRow("two words, mixed case, extra spaces")
            << 0 << QStringLiteral("  hEI    sTf ") << QStringList{"Hei Ti.stf"} << QStringLiteral("共 5 个，显示 1 个");
        QTest::newRow("kind text matches") << 0 << QStringLiteral("opentype") << QStringList{"Mono.otf"}
                                           << QStringLiteral("共 5 个，显示 1 个");
        // Matches by folder alone, so the three library fonts stay and the two application fonts
        // go.
        QTest::newRow("path matches") << 0 << QStringLiteral("/nuvfont/") << QStringList{"A.shx", "Hei Ti.stf", "b.stf"}
                                      << QStringLiteral("共 5 个，显示 3 个");
        // The word fits all three library fonts, but kind 3 admits only STF, which leaves two.
        // Both filters must agree.
        QTest::newRow("kind filter first") << 3 << QStringLiteral("单线") << QStringList{"Hei Ti.stf", "b.stf"}
                                           << QStringLiteral("共 5 个，显示 2 个");
        // "hei" and "shx" each fit some row, but no row fits both. With nothing shown, the label
        // gives this text instead of the counts.
        QTest::newRow("nothing matches") << 0 << QStringLiteral("hei shx") << QStringList{}
                                         << QStringLiteral("没有匹配的字库");
    }
    void keywordFilter()
    {
        QFETCH(int, kind);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        populate();
        FontManagerDialog dialog;
        dialog.findChild<QComboBox*>(QStringLiteral("typeCombo"))->setCurrentIndex(kind);
        dialog.findChild<QLineEdit*>(QStringLiteral("searchEdit"))->setText(search);
        QCOMPARE(shownNames(dialog), shown);
        QCOMPARE(countText(dialog), count);
    }

    void removeWithoutSelectionOnlyInforms()
    {
        populate();
        FontManagerDialog dialog;
        // Only a notice is expected and no question, so a single Ok is enough.
        BoxAnswers answers({QMessageBox::Ok});
        QTest::mouseClick(button(dialog, "removeButton"), Qt::LeftButton);
        QCOMPARE(answers.titles, QStringList{QStringLiteral("字库管理")});
        QCOMPARE(answers.texts, QStringList{QStringLiteral("请先选中要移除的字库。")});
        QCOMPARE(table(dialog)->rowCount(), 5);
    }

    void removeDeletesOnlyShownSelectedRows()
    {
        populate();
        FontManagerDialog dialog;
        // Selected before the filter is set, so "Sans" is selected and then hidden by index 1. A
        // hidden row must be neither named in the question nor deleted.
        selectRows(dialog, {"A", "b", "Sans"});
        dialog.findChild<QComboBox*>(QStringLiteral("typeCombo"))->setCurrentIndex(1);
        BoxAnswers answers({QMessageBox::Yes});
        QTest::mouseClick(button(dialog, "removeButton"), Qt::LeftButton);
        QCOMPARE(answers.titles, QStringList{QStringLiteral("移除字库")});
        // value() gives an empty string if no box came, so the comparison fails cleanly where at()
        // would stop the program. The count and the names cover the two visible rows.
        QCOMPARE(answers.texts.value(0), QStringLiteral("确定移除以下 2 个字库？\n\nA、b\n\n"
                                                        "单线字库移除后立即生效；TTF/OTF 需重启程序后完全生效。"));
        QVERIFY(!QFile::exists(library() + QStringLiteral("/A.SHX")));
        QVERIFY(!QFile::exists(library() + QStringLiteral("/b.stf")));
        QVERIFY(QFile::exists(appFonts() + QStringLiteral("/Sans.ttf")));
        QCOMPARE(table(dialog)->rowCount(), 3);
    }

    void declinedRemovalDeletesNothing()
    {
        populate();
        FontManagerDialog dialog;
        selectRows(dialog, {"b"});
        BoxAnswers answers({QMessageBox::No});
        QTest::mouseClick(button(dialog, "removeButton"), Qt::LeftButton);
        // The question was asked once, and No ended the matter with no second box.
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(QFile::exists(library() + QStringLiteral("/b.stf")));
        QCOMPARE(table(dialog)->rowCount(), 5);
    }

    void onlyLibraryRemovalsRescanTheRegistry()
    {
        populate();
        FontManagerDialog dialog;
        // Arrives after the last scan, so only a rescan registers it.
        writeFile(library(), QStringLiteral("late.stf"), 10);
        QVERIFY(!NuvFontCache::registry().contains(QStringLiteral("late")));

        // Sans is an application font and has no place in the stroke font registry, so removing it
        // must not cause a scan, and "late" stays unknown.
        selectRows(dialog, {"Sans"});
        {
            // The block ends this helper and its timer before the next one starts, so two never
            // compete for a box.
            BoxAnswers answers({QMessageBox::Yes});
            QTest::mouseClick(button(dialog, "removeButton"), Qt::LeftButton);
            QCOMPARE(answers.texts.size(), 1);
        }
        QVERIFY(!QFile::exists(appFonts() + QStringLiteral("/Sans.ttf")));
        QVERIFY(!NuvFontCache::registry().contains(QStringLiteral("late")));

        selectRows(dialog, {"b"});
        {
            BoxAnswers answers({QMessageBox::Yes});
            QTest::mouseClick(button(dialog, "removeButton"), Qt::LeftButton);
            QCOMPARE(answers.texts.size(), 1);
        }
        // Removing a library font rescans the folder, which shows in both directions: "late" comes
        // in and "b" drops out.
        QVERIFY(NuvFontCache::registry().contains(QStringLiteral("late")));
        QVERIFY(!NuvFontCache::registry().contains(QStringLiteral("b")));
    }

    void undeletableFilesAreNamedAndOthersStillGo()
    {
        populate();
        FontManagerDialog dialog;
        selectRows(dialog, {"b", "Hei Ti"});
        // Gone behind the dialog's back: its deletion fails.
        QVERIFY(QFile::remove(library() + QStringLiteral("/Hei Ti.stf")));
        // Yes answers the question and Ok closes the report about the file that could not be
        // deleted.
        BoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
        QTest::mouseClick(button(dialog, "removeButton"), Qt::LeftButton);
        QCOMPARE(answers.texts.size(), 2);
        QCOMPARE(answers.titles.value(1), QStringLiteral("移除字库"));
        // Files are named here with their suffix, unlike the base names in the question.
        QCOMPARE(answers.texts.value(1), QStringLiteral("以下文件无法删除：\nHei Ti.stf"));
        QVERIFY(!QFile::exists(library() + QStringLiteral("/b.stf")));
        // Both selected rows are gone, 5 - 2 = 3: the failed file is no longer on disk, and the
        // table is read anew after the removal.
        QCOMPARE(table(dialog)->rowCount(), 3);
    }

    void importRunsTheCallbackThenRefreshes()
    {
        FontManagerDialog dialog;
        QCOMPARE(table(dialog)->rowCount(), 0);
        // No callback is set yet, so the click does nothing but refresh, and that brings in the
        // new file.
        writeFile(library(), QStringLiteral("x.stf"), 1);
        QTest::mouseClick(button(dialog, "importButton"), Qt::LeftButton);
        QCOMPARE(table(dialog)->rowCount(), 1);

        int calls = 0;
        dialog.importCallback = [&calls] {
            ++calls;
            writeFile(appFonts(), QStringLiteral("new.ttf"), 1);
        };
        QTest::mouseClick(button(dialog, "importButton"), Qt::LeftButton);
        QCOMPARE(calls, 1);
        // The callback's own file is listed, which proves that the refresh comes after the
        // callback. The other way round there would still be one row.
        QCOMPARE(table(dialog)->rowCount(), 2);
        QCOMPARE(countText(dialog), QStringLiteral("共 2 个，显示 2 个"));
    }

    void refreshAndCloseButtons()
    {
        FontManagerDialog dialog;
        // Written after the dialog was built, so the row can come only from the refresh button.
        writeFile(appFonts(), QStringLiteral("z.otf"), 1);
        QTest::mouseClick(button(dialog, "refreshButton"), Qt::LeftButton);
        QCOMPARE(table(dialog)->rowCount(), 1);
        dialog.show();
        QTest::mouseClick(button(dialog, "closeButton"), Qt::LeftButton);
        // A dialog's result starts as Rejected, so this value shows that the button really closed
        // it by accepting.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// The dialog is made of widgets, so it needs the QApplication that this macro creates.
QTEST_MAIN(TestFontManagerDialog)
#include "tst_fontmanagerdialog.moc"
