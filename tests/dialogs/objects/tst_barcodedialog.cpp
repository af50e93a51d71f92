/*
 * Drives the barcode dialog through its child widgets, found by object name, and checks its
 * readout labels, preview size, enabled states and returned values. Most tests build a fresh
 * dialog, choose a symbology by id, type content and then change a sizing box, since the readouts
 * refresh on sizing changes and not on content alone. Tests that would open another window or
 * leave the program use RecordingPrompts, which logs each request in calls and answers dialogs
 * through dialogAnswer. One test goes the whole way from a double click on the canvas to the undo
 * stack.
 */
#include "canvas/canvasfixture.h"
#include "canvas/objectedits.h"
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "dialogs/objects/barcodedialog.h"
#include "dialogs/objects/manualwindow.h"
#include "objects/markbarcode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QGraphicsSceneMouseEvent>
#include <QUndoStack>
#include <QtTest>

namespace {

// The combo box stores these ids under Qt::UserRole, and choose() finds its rows by them.
constexpr int kQr = 58;
constexpr int kCode128 = 20;
constexpr int kEan13 = 15;
constexpr int kHibcDm = 102;

template<typename T>
T* child(const QDialog& d, const char* name)
{
    // The lookup needs both the object name and the widget type to match. In a debug build the
    // assert stops at once on a renamed widget, before a null pointer reaches the caller.
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(w);
    return w;
}

void choose(BarcodeDialog& d, int id)
{
    auto* combo = child<QComboBox>(d, "symbology");
    // Rows are looked up by id because the list is sorted by name and broken by headers, so a row
    // number says nothing about the symbology. A missing id gives -1, which must not reach
    // setCurrentIndex, where it would clear the selection.
    const int row = combo->findData(id, Qt::UserRole, Qt::MatchExactly);
    QVERIFY(row >= 0);
    combo->setCurrentIndex(row);
}

QString labelText(const BarcodeDialog& d, const char* name)
{
    return child<QLabel>(d, name)->text();
}

QSize previewSize(const BarcodeDialog& d)
{
    // A label that shows text has no pixmap, so the size is then empty; the failure test relies on
    // this.
    return child<QLabel>(d, "preview")->pixmap().size();
}

// Records like the test double but runs the real barcode dialog.
struct DialogPrompts : RecordingPrompts
{
    bool editBarcode(QWidget* parent, const QString& title, const BarcodeEditValues& current,
                     BarcodeEditValues* result) override
    {
        // The qualified name turns off virtual dispatch and runs the body in Prompts, which opens
        // the real dialog. A plain editBarcode call would enter this override again without end.
        return Prompts::editBarcode(parent, title, current, result);
    }
};

} // namespace

class TestBarcodeDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // table row, so the two names must stay paired.
    void listHoldsTheLibrarySymbologiesGrouped();
    void headersAreBoldAndUnselectable();
    void newDialogState();
    void qrReadoutAtFixedLongSide();
    void fixedTotalWidthReadout_data();
    void fixedTotalWidthReadout();
    void freeWidthReadoutAndPreview();
    void switchingFixedWidthOnKeepsTheSize_data();
    void switchingFixedWidthOnKeepsTheSize();
    void previewSizes_data();
    void previewSizes();
    void rejectedContentShowsTheFailure();
    void enablingFollowsSymbologyAndModes_data();
    void enablingFollowsSymbologyAndModes();
    void oneDSymbologyResetsDotStyle();
    void fillingFromABarcode();
    void unlistedSymbologyIsKeptThroughOk_data();
    void unlistedSymbologyIsKeptThroughOk();
    void hibcDataMatrixIsSquare();
    void canvasDoubleClickEditsThroughTheDialog();
    void manualOpensInOurOwnWindow();
    void manualOnDiskGoesToTheDesktop();
    void screenshot();
};

void TestBarcodeDialog::listHoldsTheLibrarySymbologiesGrouped()
{
    BarcodeDialog d;
    auto* combo = child<QComboBox>(d, "symbology");
    // One header, 19 two-dimensional names, a second header and 80 one-dimensional names: 1 + 19 +
    // 1 + 80 = 101.
    QCOMPARE(combo->count(), 101);
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    // The order ignores case: Han Xin stands before HIBC_AZTEC, which a plain character comparison
    // would turn round.
    const QStringList twoD = {"AZRUNE",    "Aztec",      "Code One", "Compact PDF417", "Data Matrix",
                              "DotCode",   "Grid Matrix", "Han Xin", "HIBC_AZTEC",     "HIBC_DM",
                              "HIBC_QR",   "MaxiCode",   "Micro QR", "MicroPDF417",    "PDF417",
                              "QR Code",   "RMQR",       "Ultracode", "UPNQR"};
    QCOMPARE(texts.first(), QStringLiteral("── 二维码 ──"));
    QCOMPARE(texts.mid(1, 19), twoD);
    // The second header follows at row 20, after the first header at row 0 and names in rows 1 to
    // 19.
    QCOMPARE(texts.at(20), QStringLiteral("── 一维码 ──"));
    const QStringList oneDStart = {"AUSPOST", "AUSREDIRECT", "AUSREPLY", "AUSROUTE", "BC412", "CEPNet"};
    QCOMPARE(texts.mid(21, 6), oneDStart);
    QCOMPARE(texts.last(), QStringLiteral("VIN"));
    QCOMPARE(texts.size() - 21, 80);
    // The generator's EAN numbers are listed although the library names them
    // under one EAN number.
    QCOMPARE(combo->itemText(combo->findData(10)), QStringLiteral("EAN-8"));
    QCOMPARE(combo->itemText(combo->findData(kEan13)), QStringLiteral("EAN-13"));
    QCOMPARE(combo->currentData().toInt(), kQr);
    QCOMPARE(d.symbology(), kQr);
}

void TestBarcodeDialog::headersAreBoldAndUnselectable()
{
    BarcodeDialog d;
    auto* model = qobject_cast<QStandardItemModel*>(child<QComboBox>(d, "symbology")->model());
    QVERIFY(model);
    for (int row : {0, 20}) {
        QStandardItem* item = model->item(row);
        QCOMPARE(item->flags(), Qt::NoItemFlags);
        // Without an id under Qt::UserRole, a header can never be the row that a lookup by
        // symbology lands on.
        QVERIFY(!item->data(Qt::UserRole).isValid());
        QCOMPARE(item->font().weight(), QFont::Bold);
    }
    QVERIFY(model->item(1)->flags() & Qt::ItemIsSelectable);
}

void TestBarcodeDialog::newDialogState()
{
    BarcodeDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("条码设置"));
    QCOMPARE(child<QComboBox>(d, "symbology")->currentText(), QStringLiteral("QR Code"));
    QVERIFY(child<QComboBox>(d, "dotStyle")->isEnabled());
    QVERIFY(!child<QDoubleSpinBox>(d, "dotSize")->isEnabled());
    QVERIFY(!child<QDoubleSpinBox>(d, "barHeight")->isEnabled());
    auto* hrtRow = child<QWidget>(d, "hrtOptions");
    // isHidden() reads the widget's own hidden state. The dialog is never shown here, so
    // isVisible() would be false for every child and prove nothing.
    QVERIFY(hrtRow->isHidden());
    auto* form = d.findChild<QFormLayout*>();
    // The form layout keeps the label as a separate widget, so it has to be hidden along with its
    // row or it would stand alone.
    QVERIFY(form->labelForField(hrtRow)->isHidden());
    QVERIFY(d.twoDFixedLongSide());
    QCOMPARE(d.twoDLongSideMM(), 20.0);
    auto* module = child<QDoubleSpinBox>(d, "moduleWidth");
    // While the long side is fixed the module width is a derived value, so the box only displays
    // it: disabled, read-only and without arrows.
    QVERIFY(!module->isEnabled());
    QVERIFY(module->isReadOnly());
    QCOMPARE(module->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QCOMPARE(labelText(d, "preview"), QStringLiteral("（请输入内容）"));
    QVERIFY(labelText(d, "twoDInfo").isEmpty());
}

void TestBarcodeDialog::qrReadoutAtFixedLongSide()
{
    BarcodeDialog d;
    child<QLineEdit>(d, "content")->setText(QStringLiteral("12345"));
    // Content alone refreshes only the preview; a sizing change brings the readout.
    QVERIFY(labelText(d, "twoDInfo").isEmpty());
    QCOMPARE(previewSize(d), QSize(184, 184));
    // A spin box signals only when its value changes, and it already stands at 20.0. The detour
    // over 20.5 makes the second call a real change that refreshes the readout.
    child<QDoubleSpinBox>(d, "longSide")->setValue(20.5);
    child<QDoubleSpinBox>(d, "longSide")->setValue(20.0);
    // 20 mm over 21 modules is 0.95238, shown as 0.952. The readout below says 20.00 mm, while 21
    // × 0.952 would print 19.99, so it cannot be built from the rounded module width.
    QCOMPARE(labelText(d, "moduleInfo"), QStringLiteral("模块尺寸 0.952 mm"));
    QCOMPARE(labelText(d, "twoDInfo"), QStringLiteral("≈ 21 × 21 模块，长边约 20.00 mm，短边约 20.00 mm"));
    QVERIFY(child<QLabel>(d, "twoDInfo")->styleSheet().contains(QStringLiteral("#2e7d32")));
    QCOMPARE(d.moduleWidthMM(), 0.952);

    // Free long side with a small module: bold red, derived long side.
    child<QCheckBox>(d, "fixedLongSide")->setChecked(false);
    child<QDoubleSpinBox>(d, "moduleWidth")->setValue(0.15);
    // With the long side free the calculation runs the other way: 21 modules × 0.15 mm = 3.15 mm,
    // and the getter must return this derived length too.
    QCOMPARE(labelText(d, "twoDInfo"),
             QStringLiteral("≈ 21 × 21 模块，长（由模块尺寸推导）边约 3.15 mm，短边约 3.15 mm"
                            "  ⚠ 模块过小，建议增大模块尺寸或减少内容"));
    QVERIFY(child<QLabel>(d, "twoDInfo")->styleSheet().contains(QStringLiteral("font-weight: bold")));
    QCOMPARE(d.twoDLongSideMM(), 3.15);
}

void TestBarcodeDialog::fixedTotalWidthReadout_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warned");
    // "ABCDEFGHIJKLMNO" is 200 modules in Code 128.
    QTest::newRow("30 mm") << 30.0 << QStringLiteral("≈ 200 个模块，自动计算 X = 0.150 mm（固定总宽 30.00 mm）")
                           << false;
    // 15 mm over 200 modules gives 0.075 mm, which already earns the warning, while the 0.150 mm
    // of the row above does not.
    QTest::newRow("15 mm") << 15.0
                           << QStringLiteral("≈ 200 个模块，自动计算 X = 0.075 mm（固定总宽 15.00 mm）"
                                             "  ⚠ X过窄，建议减少内容或增大总宽")
                           << true;
    // 5 mm over 200 modules would be 0.025 mm. The module width stops at 0.05 mm, while the text
    // still quotes the requested total of 5.00 mm.
    QTest::newRow("5 mm, limited") << 5.0
                                   << QStringLiteral("≈ 200 个模块，自动计算 X = 0.050 mm（固定总宽 5.00 mm）"
                                                     "  ⚠ X过窄，建议减少内容或增大总宽")
                                   << true;
}

void TestBarcodeDialog::fixedTotalWidthReadout()
{
    QFETCH(double, total);
    QFETCH(QString, text);
    QFETCH(bool, warned);
    BarcodeDialog d;
    choose(d, kCode128);
    child<QLineEdit>(d, "content")->setText(QStringLiteral("ABCDEFGHIJKLMNO"));
    // The mode has to be switched on before the total is set, because switching it on writes a
    // total derived from the current module width and would overwrite the row's value.
    child<QCheckBox>(d, "fixedWidth")->setChecked(true);
    child<QDoubleSpinBox>(d, "totalWidth")->setValue(total);
    QCOMPARE(labelText(d, "moduleInfo"), text);
    auto* info = child<QLabel>(d, "moduleInfo");
    QCOMPARE(info->styleSheet().contains(QStringLiteral("#d32f2f")), warned);
    QCOMPARE(info->styleSheet().contains(QStringLiteral("#2e7d32")), !warned);
    // The expected value is worked out anew, rounded to three decimals and then held at 0.05 or
    // more: 15 / 200 gives 0.075, and 5 / 200 gives 0.025, raised to 0.05.
    QCOMPARE(d.moduleWidthMM(), std::max(0.05, std::round(total / 200 * 1000) / 1000));
}

void TestBarcodeDialog::freeWidthReadoutAndPreview()
{
    BarcodeDialog d;
    choose(d, kCode128);
    child<QLineEdit>(d, "content")->setText(QStringLiteral("HELLO"));
    child<QDoubleSpinBox>(d, "barHeight")->setValue(10.0);
    child<QSpinBox>(d, "scale")->setValue(3); // no readout refresh
    // The step over 0.3 makes the following 0.25 a real change, whatever the box held before, so
    // the readout is refreshed with the values under test.
    child<QDoubleSpinBox>(d, "moduleWidth")->setValue(0.3);
    child<QDoubleSpinBox>(d, "moduleWidth")->setValue(0.25);
    // In Code 128 the start, the five letters and the check symbol take 11 modules each and the
    // stop takes 13: 7 × 11 + 13 = 90. At 0.25 mm that is 22.50 mm.
    QCOMPARE(labelText(d, "moduleInfo"), QStringLiteral("≈ 90 个模块 × 0.250 mm = 总宽 22.50 mm"));
    QVERIFY(child<QLabel>(d, "moduleInfo")->styleSheet().contains(QStringLiteral("#666")));
    QCOMPARE(labelText(d, "barInfo"), QStringLiteral("条高 10.00 mm，总尺寸约 22.50 × 10.00 mm"));
    QVERIFY(labelText(d, "twoDInfo").isEmpty());
}

void TestBarcodeDialog::switchingFixedWidthOnKeepsTheSize_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("module");
    QTest::addColumn<double>("total");
    QTest::newRow("90 modules") << QStringLiteral("HELLO") << 0.25 << 22.5;
    // A single "1" takes 3 × 11 + 13 = 46 modules; at 0.05 mm that is 2.3 mm, raised to the lower
    // limit of 5.
    QTest::newRow("lower limit") << QStringLiteral("1") << 0.05 << 5.0;
    // 34 letters take 36 × 11 + 13 = 409 modules; at 5 mm that is 2045 mm, cut to the upper limit
    // of 300.
    QTest::newRow("upper limit") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH") << 5.0 << 300.0;
}

void TestBarcodeDialog::switchingFixedWidthOnKeepsTheSize()
{
    QFETCH(QString, content);
    QFETCH(double, module);
    QFETCH(double, total);
    BarcodeDialog d;
    choose(d, kCode128);
    child<QLineEdit>(d, "content")->setText(content);
    child<QDoubleSpinBox>(d, "moduleWidth")->setValue(module);
    // Switching the mode on must take over the width the symbol has at this moment, so content and
    // module width are set first.
    child<QCheckBox>(d, "fixedWidth")->setChecked(true);
    QCOMPARE(d.oneDTotalWidthMM(), total);
    auto* box = child<QDoubleSpinBox>(d, "totalWidth");
    // These limits are the ones the two clamped rows run into; a changed range needs new expected
    // totals in the table.
    QCOMPARE(box->minimum(), 5.0);
    QCOMPARE(box->maximum(), 300.0);
    QVERIFY(box->isEnabled());
}

void TestBarcodeDialog::previewSizes_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("content");
    QTest::addColumn<double>("barHeight");
    QTest::addColumn<QSize>("size");
    // The bar height has no part in a QR preview, which stays square.
    QTest::newRow("QR") << kQr << QStringLiteral("12345") << 10.0 << QSize(184, 184);
    // 90 modules × 0.25 mm is 22.5 mm, so the picture keeps the proportion 22.5 : 10, which is 270
    // : 120.
    QTest::newRow("HELLO at 10 mm") << kCode128 << QStringLiteral("HELLO") << 10.0 << QSize(270, 120);
    // The higher bars are the limit here: at 144 px for 50 mm, the 22.5 mm width comes to 64.8,
    // rounded to 65 px.
    QTest::newRow("HELLO at 50 mm") << kCode128 << QStringLiteral("HELLO") << 50.0 << QSize(65, 144);
    // 200 modules × 0.25 mm at 10 mm would be 600 px wide: the height shrinks.
    QTest::newRow("wide") << kCode128 << QStringLiteral("ABCDEFGHIJKLMNO") << 10.0 << QSize(285, 57);
}

void TestBarcodeDialog::previewSizes()
{
    QFETCH(int, symbology);
    QFETCH(QString, content);
    QFETCH(double, barHeight);
    QFETCH(QSize, size);
    BarcodeDialog d;
    choose(d, symbology);
    child<QDoubleSpinBox>(d, "barHeight")->setValue(barHeight);
    child<QLineEdit>(d, "content")->setText(content);
    QCOMPARE(previewSize(d), size);
    // The picture takes the place of the prompt for content, so no text may remain on the label.
    QVERIFY(labelText(d, "preview").isEmpty());
}

void TestBarcodeDialog::rejectedContentShowsTheFailure()
{
    BarcodeDialog d;
    choose(d, kEan13);
    // EAN-13 encodes digits only, so the library refuses letters.
    child<QLineEdit>(d, "content")->setText(QStringLiteral("ABC"));
    // Typing refreshes just the preview. The changed bar height is what makes the readout labels
    // report the failure.
    child<QDoubleSpinBox>(d, "barHeight")->setValue(12.0);
    QCOMPARE(labelText(d, "moduleInfo"), QStringLiteral("（无法计算模块数）"));
    QVERIFY(labelText(d, "barInfo").isEmpty());
    QVERIFY(labelText(d, "preview").startsWith(QStringLiteral("生成失败：")));
    // Something must follow the prefix, so that the user gets a reason as well as the bare
    // statement.
    QVERIFY(labelText(d, "preview").size() > QStringLiteral("生成失败：").size());
    QVERIFY(previewSize(d).isEmpty());

    choose(d, kQr);
    // The largest QR symbol holds 4296 alphanumeric characters, so 8000 cannot fit at any size.
    child<QLineEdit>(d, "content")->setText(QString(8000, QLatin1Char('A')));
    child<QDoubleSpinBox>(d, "longSide")->setValue(30.0);
    QCOMPARE(labelText(d, "twoDInfo"), QStringLiteral("（无法计算模块数）"));
    // The failure text left by the EAN-13 part must not linger on the label after the change to a
    // 2D symbology.
    QVERIFY(labelText(d, "moduleInfo").isEmpty());
    QVERIFY(labelText(d, "preview").startsWith(QStringLiteral("生成失败：")));
}

void TestBarcodeDialog::enablingFollowsSymbologyAndModes_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<bool>("fixedWidth");
    QTest::addColumn<bool>("fixedLongSide");
    QTest::addColumn<bool>("zintHrt");
    // Expected: total width enabled, module width editable, long side enabled,
    // HRT row shown, HRT options enabled.
    QTest::addColumn<bool>("totalOn");
    // Module width is editable just when nothing fixes the overall size: the total width for a 1D
    // symbol, the long side for a 2D one.
    QTest::addColumn<bool>("moduleOn");
    QTest::addColumn<bool>("longOn");
    QTest::addColumn<bool>("hrtShown");
    QTest::addColumn<bool>("hrtOptionsOn");
    QTest::newRow("1D free") << kCode128 << false << true << false << false << true << false << true << false;
    QTest::newRow("1D fixed") << kCode128 << true << true << true << true << false << false << true << true;
    // The built-in HRT box is checked in this row, yet its options are expected hidden and
    // disabled, because the symbol is 2D.
    QTest::newRow("2D fixed") << kQr << false << true << true << false << false << true << false << false;
    // The 1D mode box stays checked but counts for nothing on a 2D symbol.
    QTest::newRow("2D free, 1D box on") << kQr << true << false << false << false << true << false << false
                                        << false;
}

void TestBarcodeDialog::enablingFollowsSymbologyAndModes()
{
    QFETCH(int, symbology);
    QFETCH(bool, fixedWidth);
    QFETCH(bool, fixedLongSide);
    QFETCH(bool, zintHrt);
    QFETCH(bool, totalOn);
    QFETCH(bool, moduleOn);
    QFETCH(bool, longOn);
    QFETCH(bool, hrtShown);
    QFETCH(bool, hrtOptionsOn);
    BarcodeDialog d;
    // The two 1D boxes are set while Code 128 is chosen, and only then is the row's symbology
    // applied. The later checks thus show that a box keeps its state through the change even where
    // it no longer counts.
    choose(d, kCode128);
    child<QCheckBox>(d, "fixedWidth")->setChecked(fixedWidth);
    child<QCheckBox>(d, "zintHrt")->setChecked(zintHrt);
    choose(d, symbology);
    child<QCheckBox>(d, "fixedLongSide")->setChecked(fixedLongSide);
    const bool twoD = MarkBarcode::is2DSymbology(symbology);
    QCOMPARE(child<QDoubleSpinBox>(d, "totalWidth")->isEnabled(), totalOn);
    QCOMPARE(child<QCheckBox>(d, "fixedWidth")->isEnabled(), !twoD);
    QCOMPARE(child<QCheckBox>(d, "fixedWidth")->isChecked(), fixedWidth);
    auto* module = child<QDoubleSpinBox>(d, "moduleWidth");
    QCOMPARE(module->isEnabled(), moduleOn);
    QCOMPARE(module->isReadOnly(), !moduleOn);
    // Enabled, writable and arrows shown must change together, so all three are compared with the
    // same expected flag.
    QCOMPARE(module->buttonSymbols() == QAbstractSpinBox::UpDownArrows, moduleOn);
    QCOMPARE(child<QDoubleSpinBox>(d, "longSide")->isEnabled(), longOn);
    QCOMPARE(child<QDoubleSpinBox>(d, "longSide")->isHidden(), !twoD);
    QCOMPARE(child<QLabel>(d, "twoDInfo")->isHidden(), !twoD);
    QCOMPARE(child<QLabel>(d, "barInfo")->isHidden(), twoD);
    QCOMPARE(child<QDoubleSpinBox>(d, "barHeight")->isEnabled(), !twoD);
    QCOMPARE(child<QComboBox>(d, "dotStyle")->isEnabled(), twoD);
    QCOMPARE(child<QWidget>(d, "hrtOptions")->isHidden(), !hrtShown);
    QCOMPARE(child<QCheckBox>(d, "zintHrt")->isHidden(), twoD);
    QCOMPARE(child<QCheckBox>(d, "hrtBold")->isEnabled(), hrtOptionsOn);
    QCOMPARE(child<QDoubleSpinBox>(d, "hrtTextGap")->isEnabled(), hrtOptionsOn);
    // The custom HRT box stays usable in every row, 1D or 2D, unlike the built-in one.
    QVERIFY(child<QCheckBox>(d, "customHrt")->isEnabled());
    // Built-in HRT reads false on a 2D symbol whatever its box says.
    QCOMPARE(d.zintHrt(), zintHrt && !twoD);
    QCOMPARE(d.hrtOptions().show, zintHrt && !twoD);
    // Bit 0 of the mode stands for the built-in HRT. It is masked out so that the custom HRT has
    // no influence on the comparison.
    QCOMPARE(d.hrtMode() & 1, (zintHrt && !twoD) ? 1 : 0);
}

void TestBarcodeDialog::oneDSymbologyResetsDotStyle()
{
    BarcodeDialog d;
    auto* dot = child<QComboBox>(d, "dotStyle");
    // The entry with data 1 is a style other than the default 0, and choosing it is what enables
    // the dot size box.
    dot->setCurrentIndex(dot->findData(1));
    QVERIFY(child<QDoubleSpinBox>(d, "dotSize")->isEnabled());
    choose(d, kCode128);
    QCOMPARE(d.dotStyle(), 0);
    QVERIFY(!dot->isEnabled());
    choose(d, kQr);
    // The earlier style is not brought back on returning to QR: leaving for a 1D symbology really
    // sets it to 0, it does not just mask it.
    QCOMPARE(d.dotStyle(), 0);
    QVERIFY(!child<QDoubleSpinBox>(d, "dotSize")->isEnabled());
}

void TestBarcodeDialog::fillingFromABarcode()
{
    MarkBarcode b;
    b.setSymbology(kCode128);
    b.setText(QStringLiteral("HELLO"));
    b.setBarcodeScale(0); // kept as stored; the box shows 1
    b.setHrtMode(MarkBarcode::HrtBoth);
    b.setIsBitmap(true);
    b.setBarHeightMM(12.5);
    b.setModuleWidthMM(0.3);
    b.setHrtBoldText(true);
    b.setHrtTextGap(2.5);
    BarcodeDialog d(&b, nullptr);
    QCOMPARE(d.symbology(), kCode128);
    QCOMPARE(d.text(), QStringLiteral("HELLO"));
    QCOMPARE(d.barcodeScale(), std::max(1, b.barcodeScale()));
    // HrtBoth sets both mode bits, 1 + 2 = 3, so both HRT boxes have to be filled for this to
    // hold.
    QCOMPARE(d.hrtMode(), 3);
    QVERIFY(d.isBitmap());
    QCOMPARE(d.barHeightMM(), 12.5);
    QCOMPARE(d.moduleWidthMM(), 0.3);
    QVERIFY(d.hrtBoldText());
    QCOMPARE(d.hrtTextGap(), 2.5);
    QVERIFY(child<QCheckBox>(d, "hrtBold")->isEnabled());
    // The readout follows the filled values at once.
    QCOMPARE(labelText(d, "moduleInfo"), QStringLiteral("≈ 90 个模块 × 0.300 mm = 总宽 27.00 mm"));
    // Filling the dialog and reading it back without touching anything must not look like an edit.
    QVERIFY(!BarcodeEditValues(d.values()).differsFrom(b));

    BarcodeEditValues zeroScale = BarcodeEditValues::of(b);
    // The zero is written straight into the values, past the setter of MarkBarcode, so the dialog
    // itself has to raise it to 1.
    zeroScale.scale = 0;
    BarcodeDialog z(zeroScale, nullptr);
    QCOMPARE(z.barcodeScale(), 1);
}

void TestBarcodeDialog::unlistedSymbologyIsKeptThroughOk_data()
{
    QTest::addColumn<int>("symbology");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");
    QTest::newRow("EAN-13") << kEan13 << QStringLiteral("590123412345") << QStringLiteral("EAN-13");
    // Newer than the installed library: not listed, so a row of its own.
    QTest::newRow("119") << 119 << QStringLiteral("ABC") << QStringLiteral("119");
}

void TestBarcodeDialog::unlistedSymbologyIsKeptThroughOk()
{
    QFETCH(int, symbology);
    QFETCH(QString, content);
    QFETCH(QString, shown);
    MarkBarcode b;
    b.setSymbology(symbology);
    b.setText(content);
    RecordingPrompts prompts;
    // The callback stands in for the user: its return value becomes the result of the dialog,
    // which never waits for input.
    prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Accepted); };
    BarcodeEditValues result;
    // The qualified call runs the real dialog code in Prompts, while the dialog it opens still
    // goes through the recording object, as the logged runDialog entry shows.
    QVERIFY(prompts.Prompts::editBarcode(nullptr, QStringLiteral("编辑条码"), BarcodeEditValues::of(b), &result));
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|编辑条码|")});
    QCOMPARE(result.symbology, symbology);
    QCOMPARE(result.text, content);

    BarcodeDialog d(&b, nullptr);
    QCOMPARE(child<QComboBox>(d, "symbology")->currentText(), shown);
    // An id found in the list adds no row, so the count stays 101; id 119 gets one extra row,
    // making 102.
    QCOMPARE(child<QComboBox>(d, "symbology")->count(), 101 + (shown == QStringLiteral("119") ? 1 : 0));

    // A cancelled dialog returns nothing.
    prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Rejected); };
    QVERIFY(!prompts.Prompts::editBarcode(nullptr, QString(), BarcodeEditValues::of(b), &result));
}

void TestBarcodeDialog::hibcDataMatrixIsSquare()
{
    QVERIFY(MarkBarcode::is2DSymbology(kHibcDm));
    BarcodeDialog d;
    choose(d, kHibcDm);
    child<QLineEdit>(d, "content")->setText(QStringLiteral("A123BJC5D6E71"));
    // 10.0 differs from the starting 20.0, so this call also refreshes the readout.
    child<QDoubleSpinBox>(d, "longSide")->setValue(10.0);
    // Only the millimetre part is compared, which leaves the module count of the symbol open.
    QVERIFY(labelText(d, "twoDInfo").contains(QStringLiteral("长边约 10.00 mm，短边约 10.00 mm")));
    const QSize preview = previewSize(d);
    QCOMPARE(preview.width(), preview.height());

    // The same symbol is measured on the object itself, so that the size the dialog announces and
    // the size on the canvas cannot drift apart.
    MarkBarcode b;
    b.setSymbology(kHibcDm);
    b.setText(QStringLiteral("A123BJC5D6E71"));
    b.setLongSideMM(10.0);
    const QRectF box = b.localBounds();
    QVERIFY(qAbs(box.width() - box.height()) < 1e-6);
    QVERIFY(qAbs(box.width() - 10.0) < 1e-6);
}

void TestBarcodeDialog::canvasDoubleClickEditsThroughTheDialog()
{
    CanvasTest::Canvas c;
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setSymbology(kEan13);
    barcode->setText(QStringLiteral("590123412345"));
    // The document takes ownership below and leaves the unique_ptr empty. The raw pointer stays
    // usable to the end because the edit and its undo change this same object.
    MarkBarcode* raw = barcode.get();
    const quint64 id = c.doc.addObject(std::move(barcode));
    c.attach();
    DialogPrompts prompts;
    prompts.dialogAnswer = [](QDialog* dialog) {
        // The edit happens inside the callback, while the dialog is open, and the accepted result
        // then carries it to the barcode.
        dialog->findChild<QLineEdit*>(QStringLiteral("content"))->setText(QStringLiteral("400638133393"));
        return int(QDialog::Accepted);
    };
    QUndoStack* stack = c.doc.executor()->undoStack();
    // Read after the barcode was added, so the difference at the end counts the edit alone.
    const int before = stack->count();
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    QGraphicsItem* item = c.scene.itemForObject(id);
    // A hand-made event carries no position of its own, so it is given the middle of the item.
    // sendEvent then delivers it to the item directly, without a view.
    event.setScenePos(item->sceneBoundingRect().center());
    c.scene.sendEvent(item, &event);
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|编辑条码|")});
    QCOMPARE(raw->text(), QStringLiteral("400638133393"));
    QCOMPARE(raw->symbology(), kEan13);
    // Whatever the dialog changes has to arrive as one undo step, so a single undo restores the
    // old text.
    QCOMPARE(stack->count(), before + 1);
    QCOMPARE(stack->undoText(), QStringLiteral("编辑条码"));
    stack->undo();
    QCOMPARE(raw->text(), QStringLiteral("590123412345"));
}

void TestBarcodeDialog::manualOpensInOurOwnWindow()
{
    RecordingPrompts prompts;
    QString source;
    // The text is copied while the window is open, because the window need not outlive the call.
    // If some other dialog appears, the cast gives null, source stays empty and the last check
    // fails.
    prompts.dialogAnswer = [&source](QDialog* dialog) {
        if (auto* w = qobject_cast<ManualWindow*>(dialog))
            source = w->browser()->toPlainText();
        return int(QDialog::Rejected);
    };
    BarcodeDialog d;
    child<QPushButton>(d, "help")->click();
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|条码手册|")});
    QVERIFY(source.contains(QStringLiteral("单模块宽")));
}

void TestBarcodeDialog::manualOnDiskGoesToTheDesktop()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("barcode_manual.html")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    const QString previous = QDir::currentPath();
    // The manual is placed in the working directory, and its presence there is what sends the
    // click to the desktop instead of the dialog's own window.
    QDir::setCurrent(dir.path());
    RecordingPrompts prompts;
    // Reporting that the URL did not open forces the fallback, so both calls can be checked in one
    // run.
    prompts.urlOpens = false;
    BarcodeDialog d;
    child<QPushButton>(d, "help")->click();
    // Restored before the checks, since a failing QCOMPARE leaves the function at once and later
    // tests would then run inside a removed temporary folder.
    QDir::setCurrent(previous);
    const QString path = QFileInfo(file).absoluteFilePath();
    QCOMPARE(prompts.calls.size(), 2);
    QCOMPARE(prompts.calls.at(0), QStringLiteral("openUrl||%1").arg(QUrl::fromLocalFile(path).toString()));
    // When the desktop cannot open the manual, the message must contain the full path, so the user
    // can open the file by hand.
    QCOMPARE(prompts.calls.at(1),
             QStringLiteral("message%1|条码手册|无法调用系统默认程序打开手册，请手动打开：\n%2")
                 .arg(int(QMessageBox::Information))
                 .arg(path));
}

void TestBarcodeDialog::screenshot()
{
    BarcodeDialog d;
    child<QLineEdit>(d, "content")->setText(QStringLiteral("TARVEX-2026"));
    child<QDoubleSpinBox>(d, "longSide")->setValue(25.0);
    d.show();
    // The picture is saved only when the environment variable names a folder. Without it the test
    // still proves that the filled dialog can be drawn.
    const QString out = qEnvironmentVariable("TARVEX_SCREENSHOT_DIR");
    const QPixmap shot = d.grab();
    QVERIFY(!shot.isNull());
    if (!out.isEmpty())
        QVERIFY(shot.save(QDir(out).filePath(QStringLiteral("barcodedialog.png"))));
}

QTEST_MAIN(TestBarcodeDialog)
#include "tst_barcodedialog.moc"
