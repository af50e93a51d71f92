#include "textdialogtesthelpers.h"

#include "common/recordingprompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace TextDialogTest;

namespace {

const QString kSystemEntry = QStringLiteral("系统字体 (TrueType)");

void fillLibrary()
{
    writeLibraryFile(QStringLiteral("b.SHX"), oneStrokeShx());
    writeLibraryFile(QStringLiteral("a.shx"), oneStrokeShx());
    writeLibraryFile(QStringLiteral("z.stf"), oneStrokeStf());
    writeLibraryFile(QStringLiteral("c.stf"), oneStrokeStf());
}

QFont dejaVu()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    return f;
}

} // namespace

class TestTextDialogFonts : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearLibrary(); }

    void listOffersShxThenStrokeFontsByName()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        QCOMPARE(entries(fontList(d)),
                 (QStringList{kSystemEntry, QStringLiteral("SHX 字体：a.shx"), QStringLiteral("SHX 字体：b.SHX"),
                              QStringLiteral("NUV 单线：c.stf"), QStringLiteral("NUV 单线：z.stf")}));
        QCOMPARE(fontList(d)->itemData(2).toString(), library() + QStringLiteral("/b.SHX"));
        QCOMPARE(fontList(d)->currentIndex(), 0);
    }

    void searchAndFilterNarrowTheList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two words, mixed case, spaces")
            << QStringLiteral("  SHX   B ") << 0 << QStringList{kSystemEntry, QStringLiteral("SHX 字体：b.SHX")};
        QTest::newRow("type word") << QStringLiteral("nuv") << 0
                                   << QStringList{kSystemEntry, QStringLiteral("NUV 单线：c.stf"),
                                                  QStringLiteral("NUV 单线：z.stf")};
        QTest::newRow("shx filter") << QString() << 1
                                    << QStringList{kSystemEntry, QStringLiteral("SHX 字体：a.shx"),
                                                   QStringLiteral("SHX 字体：b.SHX")};
        QTest::newRow("stf filter and word") << QStringLiteral("Z") << 2
                                             << QStringList{kSystemEntry, QStringLiteral("NUV 单线：z.stf")};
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
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
    }

    void filteredOutSpecStaysListedAndSelected()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        d.setFontSpec(libraryFont(FontSpec::kShx, QStringLiteral("b.SHX"), 30));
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
        QVERIFY(QFile::remove(library() + QStringLiteral("/c.stf")));
        // Any change of the search rebuilds the list.
        child<QLineEdit>(d, "fontSearch")->setText(QStringLiteral(" "));
        QComboBox* list = fontList(d);
        QCOMPARE(list->itemText(list->count() - 1), QStringLiteral("⚠ 缺失：c.stf"));
        QCOMPARE(list->itemData(list->count() - 1).toString(), QString());
        QCOMPARE(list->currentIndex(), list->count() - 1);
        QMetaObject::invokeMethod(&d, "onFontTypeChanged", Q_ARG(int, list->currentIndex()));
        QCOMPARE(child<QPushButton>(d, "chooseFontButton")->text(), QStringLiteral("重新选择..."));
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
        QDir().mkpath(library() + QStringLiteral("/sub"));
        writeLibraryFile(name, oneStrokeStf());
        TextInputDialog d(dejaVu());
        d.setFontSpec(libraryFont(FontSpec::kNuv, name, 30));
        QComboBox* list = fontList(d);
        QCOMPARE(list->currentText(), QStringLiteral("⚠ 缺失：") + name);
        QCOMPARE(list->currentData().toString(), QString());
        QCOMPARE(list->count(), 6);
    }

    void fontInfoShowsFileNamesLiterally()
    {
        writeLibraryFile(QStringLiteral("<i>x.stf"), oneStrokeStf());
        TextInputDialog d(dejaVu());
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
        d.setFontType(TextInputDialog::FontType::Shx);
        QCOMPARE(fontList(d)->currentText(), QStringLiteral("NUV 单线：z.stf"));
        QCOMPARE(d.fontType(), TextInputDialog::FontType::Stroke);
        d.setFontType(TextInputDialog::FontType::System);
        QCOMPARE(d.fontType(), TextInputDialog::FontType::System);
        d.setFontType(TextInputDialog::FontType::Shx);
        QCOMPARE(fontList(d)->currentText(), QStringLiteral("SHX 字体：a.shx"));
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("a.shx"));
        QCOMPARE(d.fontSpec().font.pixelSize(), 30);
    }

    void unreadableLibraryFileWarnsAndFallsBack()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        RecordingPrompts prompts;
        // An entry whose file went away after the list was built.
        QVERIFY(QFile::remove(library() + QStringLiteral("/z.stf")));
        fontList(d)->setCurrentIndex(4);
        QCOMPARE(prompts.calls.size(), 1);
        QVERIFY(prompts.calls.first().startsWith(QStringLiteral("message2|字库入库失败|")));
        QVERIFY(prompts.calls.first().contains(QStringLiteral("z.stf")));
        QCOMPARE(fontList(d)->currentIndex(), 0);
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("DejaVu Sans"));
        QVERIFY(child<QPushButton>(d, "convertButton")->isVisibleTo(&d));
    }

    void chooseButtonGoesThroughPrompts()
    {
        fillLibrary();
        TextInputDialog d(dejaVu());
        RecordingPrompts prompts;
        QFont chosen(QStringLiteral("DejaVu Serif"));
        chosen.setPointSize(20);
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
        prompts.calls.clear();
        prompts.fileNames << QStringLiteral("/nowhere/x.stf");
        QTest::mouseClick(child<QPushButton>(d, "chooseFontButton"), Qt::LeftButton);
        QCOMPARE(prompts.calls.size(), 2);
        QCOMPARE(prompts.calls.first(),
                 QStringLiteral("openFileName|选择 NUV 单线条字库|NUV 单线条字库 (*.stf);;所有文件 (*.*)"));
        QVERIFY(prompts.calls.last().startsWith(QStringLiteral("message2|字库入库失败|")));
        QCOMPARE(d.fontSpec().fileName, QStringLiteral("c.stf"));
        QCOMPARE(child<QLabel>(d, "fontInfo")->text(),
                 QStringLiteral("c.stf %1px").arg(d.fontSpec().font.pixelSize()));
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
        QTRY_VERIFY(view->isVisible());
        auto* info = child<QLabel>(d, "fontInfo");
        const QStringList expected{QStringLiteral("DejaVu Sans 30px"), QStringLiteral("a.shx 30px"),
                                   QStringLiteral("b.SHX 30px"), QStringLiteral("c.stf 30px")};
        for (int row : {1, 2, 0, 3}) {
            const QRect r = view->visualRect(list->model()->index(row, 0));
            QTest::mouseMove(view->viewport(), r.center());
            QTRY_COMPARE(info->text(), expected.at(row));
            QCOMPARE(preview(d)->strokeMode, row != 0);
        }
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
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
        const QRect r = list->view()->visualRect(list->model()->index(3, 0));
        QTest::mouseMove(list->view()->viewport(), r.center());
        QTRY_VERIFY(preview(d)->strokeMode);
        // The same entry again must not rebuild: a marker path survives.
        QPainterPath marker;
        marker.addRect(0, 0, 1, 1);
        preview(d)->previewPath = marker;
        QTest::mouseMove(list->view()->viewport(), r.center() + QPoint(1, 0));
        emit list->highlighted(3);
        QCOMPARE(preview(d)->previewPath, marker);
        list->hidePopup();
        QTRY_VERIFY(!preview(d)->strokeMode);
    }
};

QTEST_MAIN(TestTextDialogFonts)
#include "tst_textdialogfonts.moc"
