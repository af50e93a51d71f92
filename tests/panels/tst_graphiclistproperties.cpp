/*
 * Drives a GraphicListPanel through its own widgets and checks what reaches the document, the undo
 * stack and the screen. Each test builds a fresh Rig, which ties a document, a scene and a shown
 * panel together, then adds objects, selects them through the scene, types or clicks in fields
 * found by object name, and compares object values with the undo count and text. Objects must be
 * in the document before they are selected, because selection goes by id through the scene's
 * items. Setters called straight on an object bypass the undo stack, so the step count measures
 * what was done through the panel or the executor. Settings go to a temporary directory that is
 * set up before the first test runs.
 */
#include "canvas/canvastesthelpers.h"
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/marktext.h"
#include "panels/graphiclistpanel.h"
#include "panels/graphiclistpanel_p.h"
#include "sequence/sequencetesthelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

using namespace CanvasTest;

namespace {

constexpr int kCode128 = 20;

// The bound is inclusive, and a NaN on either side gives false. The tight default suits values
// computed directly; callers pass 1e-3 or 1e-6 where a number has gone through a spin box, a
// rotation or a bounding rectangle.
bool near(double a, double b, double tol = 1e-9)
{
    return std::abs(a - b) <= tol;
}

// A document on a scene with a shown panel; objects are added by the test.
struct Rig
{
    // Declaration order matters: members are destroyed in reverse, so the panel goes first, then
    // the scene it was given, then the document that the scene points to.
    MarkDocument doc;
    MarkScene scene;
    std::unique_ptr<GraphicListPanel> panel;
    // Time in milliseconds as the merge clock sees it: each reading adds a second, so successive
    // calls return 1000, 2000, 3000. The clock's lambda captures this, so a Rig must stay where it
    // was built.
    qint64 now = 0;

    Rig()
    {
        // No delay before geometry is rebuilt, so tests need not wait for it.
        // typedSpacingWritesOnceAndRebuildsAtOnce overrides this with a long delay to tell the two
        // ways of rebuilding apart.
        doc.setGeometryDebounceMs(0);
        // Each edit a second after the one before, so steps never merge.
        doc.executor()->setMergeClock([this] { return now += 1000; });
        // The scene gets its document before the panel is built, since the panel is handed nothing
        // but the scene.
        scene.setDocument(&doc);
        panel = std::make_unique<GraphicListPanel>(&scene);
        panel->resize(420, 900);
        panel->show();
        // Key and mouse events are sent to real widgets, so the window should be on screen first.
        // A timeout does not stop the test here; the attribute keeps the compiler quiet about the
        // unread result.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(panel.get());
    }

    // Finds a child by object name and by type; a mismatch in either gives null. qFatal then ends
    // the whole test program with the name in the message, so callers may use the returned pointer
    // unchecked.
    template<typename T>
    T* w(const char* name) const
    {
        T* widget = panel->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QDoubleSpinBox* dspin(const char* name) const { return w<QDoubleSpinBox>(name); }
    QSpinBox* ispin(const char* name) const { return w<QSpinBox>(name); }
    QCheckBox* check(const char* name) const { return w<QCheckBox>(name); }
    QComboBox* combo(const char* name) const { return w<QComboBox>(name); }
    QPushButton* button(const char* name) const { return w<QPushButton>(name); }
    // Pages 0 to 2 are the three fill groups and page 3 is the bitmap page; the tests address them
    // by these numbers.
    QTabWidget* tabs() const { return w<QTabWidget>("fillTabs"); }
    QString type() const { return w<QLabel>("typeLabel")->text(); }
    // The panel and the document's executor share this one stack, so edits from either side are
    // counted together.
    QUndoStack* stack() const { return doc.executor()->undoStack(); }
    // Objects enter the document as unique_ptr and come back as plain pointers: the document stays
    // the owner, and nothing obtained here may be deleted.
    MarkObject* object(quint64 id) const { return doc.findById(id); }

    // Replaces the selection with the given ids, going through the scene as a click on the canvas
    // would, so the panel has to notice by itself. Every id needs an item in the scene, since the
    // looked-up item is used unchecked. An empty list just clears the selection.
    void select(const QList<quint64>& ids)
    {
        {
            // The inner block ends the guard's life before the event loop runs below, so clearing
            // and reselecting are finished by the time queued work is handled.
            MarkScene::SelectionBatchGuard guard(&scene);
            scene.clearSelection();
            for (const quint64 id : ids)
                scene.itemForObject(id)->setSelected(true);
        }
        // The first pass handles what the selection change queued; the second gives a turn to
        // anything those handlers left pending in their turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Types a value into a field and confirms it with Enter.
    static void enter(QAbstractSpinBox* spin, const QString& text)
    {
        // Selecting first makes the typed text replace the old value instead of being inserted
        // into it. A suffix such as mm or DPI is not part of the selection and stays in place.
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }
    static void enter(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // QUndoStack::count() includes steps that have been undone, so undo() does not lower this
    // number.
    int steps() const { return stack()->count(); }
    // Text of the step that undo would take back next, which after an edit is the one just
    // recorded.
    QString undoText() const { return stack()->undoText(); }
};

// The barcode starts in vector mode, which vectorBarcodeShowsItsBarHeight checks. It is returned
// by unique_ptr so that a test can still adjust it before moving it into the document; after the
// move, the object has to be reached by its id.
std::unique_ptr<MarkBarcode> code128(const QString& text = QStringLiteral("ABC"))
{
    auto b = std::make_unique<MarkBarcode>();
    b->setBarcodeParams(text, kCode128, 2, false, false);
    return b;
}

// An image of this many pixels whose world size is w × h mm.
quint64 addImage(MarkDocument& doc, int px, int py, double w, double h)
{
    auto image = std::make_unique<MarkImage>();
    // The pixel data stays uninitialised; tests may rely on the dimensions, not on the content.
    image->setImage(QImage(px, py, QImage::Format_Grayscale8));
    // Turned off because the wanted width and height may need different factors on the two axes.
    image->setKeepAspect(false);
    const QRectF lb = image->localBounds();
    // The factor is wanted size over local size, so the result is w × h whatever local size the
    // image picked for itself. For instance 1000 × 500 pixels with w = 0.5 and h = 25 ends up 0.5
    // mm wide and 25 mm high. Both pixel counts must be above zero, or the division has no usable
    // result.
    image->setScale(QPointF(w / lb.width(), h / lb.height()));
    return doc.addObject(std::move(image));
}

// Sends one wheel notch (120 units, away from the user) at the widget's centre. The event goes
// straight to the target, so neither the focus nor the real pointer position plays a part.
void wheel(QWidget* target)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row, with a new Rig each time.
class TstGraphicListProperties : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the redirected settings path stays valid for all tests;
    // the directory is removed at the end.
    QTemporaryDir m_dir;

private slots:
    // Runs once before the first test. The redirection has to come before any panel exists, so
    // that no panel reads or writes the settings of the user who runs the tests.
    void initTestCase()
    {
        SequenceTest::useFreshSettings(m_dir);
        // The path is kept per format and scope, hence one call for each format. QSettings objects
        // that already exist are not affected by it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("TarvexTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_graphiclistproperties"));
    }

    // ---- layout -------------------------------------------------------------------

    void tabsAndFillTypesAreInPlace()
    {
        Rig rig;
        QTabWidget* tabs = rig.tabs();
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QStringLiteral("填 1"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("填 2"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("填 3"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("位图"));
        QComboBox* type = rig.combo("typeCombo0");
        // Looks the entry up by label and compares the stored code, since the two need not follow
        // list order. A missing label also fails: findText gives -1, whose data converts to 0 and
        // not to 7.
        QCOMPARE(type->itemData(type->findText(QStringLiteral("等距"))).toInt(), 7);
        QCOMPARE(type->itemData(type->findText(QStringLiteral("科技迷宫"))).toInt(), 9);
        // Sixteen entries for layers 0 to 15, so entry 15 reads 层 15 and the index equals the
        // layer number.
        QCOMPARE(rig.combo("fillLayerCombo2")->count(), 16);
        QCOMPARE(rig.combo("bitmapLayerCombo")->count(), 16);
        QCOMPARE(rig.combo("fillLayerCombo0")->itemText(15), QStringLiteral("层 15"));
        // Nothing has been selected yet, so this and the next checks describe the panel's idle
        // state.
        QVERIFY(rig.check("bitmapFillCheck")->isChecked());
        QVERIFY(!rig.button("numberingSettingsButton")->isEnabled());
        QCOMPARE(rig.w<QLabel>("numberingSummaryLabel")->text(), QStringLiteral("未选中"));
    }

    // Each row pairs a field with the longest text it should hold and the pixels added around that
    // text.
    void spinBoxWidthsFitTheirSamples_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("extra");
        QTest::newRow("position") << "posXSpin" << "-1000000.000" << 14;
        QTest::newRow("size") << "heightSpin" << "1000000.000" << 14;
        QTest::newRow("scale") << "scaleYSpin" << "1000.000 x" << 14;
        QTest::newRow("angle") << "rotationSpin" << "-360.000 °" << 16;
        QTest::newRow("spacing") << "spacingSpin1" << "1000.000" << 14;
        QTest::newRow("repeat") << "outlineRepeatSpin" << "9999" << 14;
        QTest::newRow("dpi") << "dpiHSpin" << "25400 DPI" << 16;
        QTest::newRow("pixels") << "sourceLongSidePxSpin" << "8192 px" << 16;
        QTest::newRow("millimetres") << "barHeightMMSpin" << "500.000 mm" << 16;
    }
    void spinBoxWidthsFitTheirSamples()
    {
        QFETCH(QString, name);
        QFETCH(QString, sample);
        QFETCH(int, extra);
        Rig rig;
        auto* spin = rig.panel->findChild<QAbstractSpinBox*>(name);
        QVERIFY(spin);
        // The text is measured in the panel's own font, so the test holds on systems with other
        // fonts. If the sample measures 80 pixels and extra is 14, the field should be 94 wide,
        // unless its size hint is larger, in which case the hint wins.
        const int wanted = QFontMetrics(rig.panel->font()).horizontalAdvance(sample) + extra;
        QCOMPARE(spin->width(), qMax(spin->sizeHint().width(), wanted));
        // Without step buttons the full width is left to the text.
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    }

    // Qt's spin boxes and combo boxes step on a wheel notch by default, so scrolling over the
    // panel could alter an object unnoticed. An object is selected to make the fields live: a
    // change that slipped through would show up in a value or as an undo step.
    void wheelChangesNoValueAndNoTab()
    {
        Rig rig;
        rig.select({addRect(rig.doc, 4, 4)});
        QDoubleSpinBox* spacing = rig.dspin("spacingSpin0");
        QComboBox* type = rig.combo("typeCombo0");
        QTabBar* bar = rig.tabs()->tabBar();
        wheel(spacing);
        wheel(type);
        wheel(rig.dspin("posXSpin"));
        wheel(bar);
        QCOMPARE(spacing->value(), 1.0);
        QCOMPARE(type->currentIndex(), 0);
        QCOMPARE(rig.dspin("posXSpin")->value(), 0.0);
        QCOMPARE(rig.tabs()->currentIndex(), 0);
        QCOMPARE(rig.steps(), 0);
    }

    void lockTextDoesNotToggleTheLock()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 4);
        rig.select({id});
        QCheckBox* lock = rig.check("lockEditCheck");
        // Checked first because a disabled box would ignore the click, and the test would then
        // pass without proving anything.
        QVERIFY(lock->isEnabled());
        // The click lands three pixels from the right edge, at the end of the label and away from
        // the indicator, which sits at the left in a left-to-right layout.
        QTest::mouseClick(lock, Qt::LeftButton, {}, QPoint(lock->width() - 3, lock->height() / 2));
        QVERIFY(!lock->isChecked());
        QVERIFY(!rig.object(id)->isLocked());
        QCOMPARE(lock->focusPolicy(), Qt::ClickFocus);
    }

    // The two spin boxes differ in keyboard tracking. Were spacing to report each key, typing 0.5
    // would pass through intermediate values such as 0 and write them to the object.
    void onlyTheOutlineCountReportsEachKeystroke()
    {
        Rig rig;
        rig.select({addRect(rig.doc, 4, 4)});
        QSpinBox* outline = rig.ispin("outlineRepeatSpin");
        QDoubleSpinBox* spacing = rig.dspin("spacingSpin0");
        QSignalSpy outlineSpy(outline, &QSpinBox::valueChanged);
        QSignalSpy spacingSpy(spacing, &QDoubleSpinBox::valueChanged);
        outline->selectAll();
        QTest::keyClicks(outline, QStringLiteral("25"));
        // One signal for the 2 and one for the 25.
        QCOMPARE(outlineSpy.count(), 2);
        spacing->selectAll();
        QTest::keyClicks(spacing, QStringLiteral("0.5"));
        // Nothing is reported until Return, which then gives exactly one signal with the final
        // value.
        QCOMPARE(spacingSpy.count(), 0);
        QTest::keyClick(spacing, Qt::Key_Return);
        QCOMPARE(spacingSpy.count(), 1);
        QCOMPARE(spacing->value(), 0.5);
    }

    // ---- display --------------------------------------------------------------------

    void rectangleShowsItsGeometry()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 2, QPointF(3, 7));
        // Off, so that the two axes can have different factors below.
        rig.object(id)->setKeepAspect(false);
        rig.object(id)->setScale(QPointF(2, 1.5));
        rig.select({id});
        QCOMPARE(rig.type(), QStringLiteral("矩形"));
        QCOMPARE(rig.dspin("posXSpin")->value(), 3.0);
        QCOMPARE(rig.dspin("posYSpin")->value(), 7.0);
        // Size is local size times scale: 4 × 2 for the width and 2 × 1.5 for the height. For a
        // single object X and Y show its position, which for a rectangle is the centre; a multiple
        // selection shows a corner instead.
        QCOMPARE(rig.dspin("widthSpin")->value(), 8.0);
        QCOMPARE(rig.dspin("heightSpin")->value(), 3.0);
        QCOMPARE(rig.dspin("scaleXSpin")->value(), 2.0);
        QVERIFY(rig.dspin("scaleXSpin")->isEnabled());
        QVERIFY(rig.dspin("scaleYSpin")->isEnabled());
        QVERIFY(rig.button("editObjectButton")->isEnabled());
        QVERIFY(!rig.button("fontButton")->isEnabled());
        QCOMPARE(rig.button("fontButton")->toolTip(), QStringLiteral("仅文字或条码对象可设置"));
        QVERIFY(rig.tabs()->isTabEnabled(0));
        QVERIFY(!rig.tabs()->isTabEnabled(3));
        QCOMPARE(rig.w<QLabel>("numberingSummaryLabel")->text(), QStringLiteral("不适用"));
    }

    // A line offers nothing to fill and no bitmap settings. QTabWidget moves to another enabled
    // page when the current one is disabled, so the index is checked at the end to make sure the
    // panel comes to rest on the first page.
    void lineDisablesEveryTab()
    {
        Rig rig;
        const quint64 id = addLine(rig.doc, QLineF(0, 0, 10, 0));
        rig.select({id});
        QCOMPARE(rig.type(), QStringLiteral("直线"));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(!rig.tabs()->isTabEnabled(i), qPrintable(QString::number(i)));
        QCOMPARE(rig.tabs()->currentIndex(), 0);
    }

    // The panel picks the page that fits the object: an image brings up page 3, and the rectangle
    // after it must lead back to page 0 and not leave a disabled page in front.
    void fillTabReturnsAfterABitmap()
    {
        Rig rig;
        const quint64 image = addImage(rig.doc, 10, 10, 5, 5);
        const quint64 rect = addRect(rig.doc, 4, 4, QPointF(20, 0));
        rig.select({image});
        QCOMPARE(rig.tabs()->currentIndex(), 3);
        QVERIFY(rig.check("isBitmapCheck")->isChecked());
        // An image is a bitmap by nature, so the box is ticked but cannot be switched.
        QVERIFY(!rig.check("isBitmapCheck")->isEnabled());
        QCOMPARE(rig.w<QLabel>("sourceSizeLabel")->text(), QStringLiteral("10 × 10"));
        rig.select({rect});
        QCOMPARE(rig.tabs()->currentIndex(), 0);
        QVERIFY(!rig.tabs()->isTabEnabled(3));
    }

    void bitmapTextShowsItsDotDensity()
    {
        Rig rig;
        quint64 id = 0;
        MarkText* text = addText(rig.doc, QStringLiteral("AB"), &id);
        // addText returns null when its font is not there, and id stays 0, so the rest cannot run.
        if (!text)
            QSKIP("DejaVu Sans is not installed");
        text->setIsBitmap(true);
        text->setDotSpacingH(0.0423333);
        text->setDotSpacingV(0.0423333);
        rig.select({id});
        // DPI is 25.4 mm divided by the dot spacing: 25.4 / 0.0423333 is about 600.0005, shown as
        // 600. The tooltip gives the spacing to four decimals.
        QCOMPARE(rig.ispin("dpiHSpin")->value(), 600);
        QCOMPARE(rig.ispin("dpiVSpin")->value(), 600);
        QVERIFY(rig.ispin("dpiHSpin")->toolTip().endsWith(QStringLiteral("当前对应点距：0.0423 mm")));
        QCOMPARE(rig.tabs()->currentIndex(), 3);
        QVERIFY(!rig.tabs()->isTabEnabled(0));
        QVERIFY(rig.check("bitmapFillCheck")->isEnabled());
        QCOMPARE(rig.check("fillFirstCheck")->text(), QStringLiteral("先加工轮廓"));
        QVERIFY(rig.check("isBitmapCheck")->isChecked());
        QVERIFY(rig.button("fontButton")->isEnabled());
        // Filling the fields must not count as an edit. The shown 600 is rounded, so writing it
        // back would also change the stored spacing slightly.
        QCOMPARE(rig.steps(), 0);
    }

    // In vector mode the bitmap page stays reachable and the bitmap box can be switched, while the
    // DPI fields are off because there are no dots to space.
    void vectorBarcodeShowsItsBarHeight()
    {
        Rig rig;
        auto barcode = code128();
        barcode->setBarHeightMM(12.5);
        const quint64 id = rig.doc.addObject(std::move(barcode));
        rig.select({id});
        QCOMPARE(rig.type(), QStringLiteral("条码"));
        QCOMPARE(rig.dspin("barHeightMMSpin")->value(), 12.5);
        QVERIFY(rig.dspin("barHeightMMSpin")->isEnabled());
        QVERIFY(!rig.check("isBitmapCheck")->isChecked());
        QVERIFY(rig.check("isBitmapCheck")->isEnabled());
        QVERIFY(rig.tabs()->isTabEnabled(3));
        QVERIFY(!rig.ispin("dpiHSpin")->isEnabled());
        QCOMPARE(rig.w<QLineEdit>("contentEdit")->text(), QStringLiteral("ABC"));
        QCOMPARE(rig.w<QLabel>("numberingSummaryLabel")->text(), QStringLiteral("未启用"));
    }

    // With several objects there is no single scale to show, so both factors read a neutral 1 and
    // are disabled. The tab widget is disabled as a whole, unlike the single-object case where
    // pages are switched one by one. Numbering remains available for the group.
    void twoObjectsShowTheSelection()
    {
        Rig rig;
        const quint64 a = addRect(rig.doc, 4, 4, QPointF(12, 7));
        const quint64 b = addRect(rig.doc, 4, 4, QPointF(26, 9));
        rig.select({a, b});
        QCOMPARE(rig.type(), QStringLiteral("多选 (2 个对象)"));
        QCOMPARE(rig.dspin("scaleXSpin")->value(), 1.0);
        QCOMPARE(rig.dspin("scaleYSpin")->value(), 1.0);
        QVERIFY(!rig.dspin("scaleXSpin")->isEnabled());
        QVERIFY(!rig.dspin("scaleYSpin")->isEnabled());
        QVERIFY(!rig.tabs()->isEnabled());
        QVERIFY(!rig.button("editObjectButton")->isEnabled());
        QVERIFY(rig.button("numberingSettingsButton")->isEnabled());
        QCOMPARE(rig.w<QLabel>("numberingSummaryLabel")->text(), QStringLiteral("2 个对象（0 已启用）"));
    }

    // With the document not editable, the buttons and the lock box are off while plain fields stay
    // enabled. An enabled field does not mean that its edit is accepted:
    // lockedObjectRefusesPanelEdits shows that such edits leave the object alone.
    void runningJobLocksTheButtonsOnly()
    {
        Rig rig;
        const quint64 id = rig.doc.addObject(code128());
        rig.doc.setEditable(false);
        rig.select({id});
        QVERIFY(rig.dspin("posXSpin")->isEnabled());
        QVERIFY(rig.w<QLineEdit>("nameEdit")->isEnabled());
        QVERIFY(!rig.check("lockEditCheck")->isEnabled());
        QVERIFY(!rig.button("editObjectButton")->isEnabled());
        QVERIFY(!rig.button("numberingSettingsButton")->isEnabled());
    }

    void longSummaryIsCut()
    {
        Rig rig;
        auto barcode = code128();
        NumberingConfig config;
        config.enabled = true;
        config.format = QStringLiteral("LOT-{prefix}{n}{suffix}");
        config.prefix = QStringLiteral("AB");
        config.padding = 6;
        barcode->setNumberingConfig(config);
        const quint64 id = rig.doc.addObject(std::move(barcode));
        rig.select({id});
        auto* label = rig.w<QLabel>("numberingSummaryLabel");
        // The format followed by its first result: prefix AB, then 1 padded to six digits, and
        // nothing for the suffix, which was left unset.
        const QString whole = QStringLiteral("LOT-{prefix}{n}{suffix} → LOT-AB000001");
        QCOMPARE(label->toolTip(), whole);
        // The label keeps 19 characters and adds the ellipsis, 20 in all, giving
        // LOT-{prefix}{n}{suf…. The full text stays available in the tooltip.
        QCOMPARE(label->text(), whole.left(19) + QStringLiteral("…"));
        QVERIFY(rig.button("numberingSettingsButton")->isEnabled());
    }

    // The list covers layers 0 to 15. A stored layer 20 gets an extra entry, so it is shown as it
    // is and not as some other layer. Once such an entry exists, index and layer number no longer
    // match, since 20 sits at index 16.
    void storedBitmapLayerBeyondTheListIsAppendedOnce()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 4);
        rig.object(id)->setBitmapLayer(20);
        const quint64 other = addRect(rig.doc, 4, 4, QPointF(10, 0));
        rig.select({id});
        QComboBox* combo = rig.combo("bitmapLayerCombo");
        QCOMPARE(combo->count(), 17);
        QCOMPARE(combo->currentText(), QStringLiteral("层 20"));
        // Going away and back makes the panel show layer 20 a second time; it has to find the
        // entry it added before instead of adding another.
        rig.select({other});
        rig.select({id});
        QCOMPARE(combo->count(), 17);
    }

    // ---- fill groups -------------------------------------------------------------------

    void centreChoiceFollowsTheType()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 10, 10);
        FillParams fp = hatch(1.0);
        fp.align = FillAlignCenter;
        rig.object(id)->setFillParams(0, fp);
        rig.select({id});
        QComboBox* type = rig.combo("typeCombo0");
        QCheckBox* align = rig.check("alignCheck0");
        QVERIFY(align->isChecked() && align->isEnabled());
        // findData looks for the stored type code, not the list position. Setting the index from
        // code emits the same change signal as a user's choice, so the panel treats it as an edit.
        type->setCurrentIndex(type->findData(3));
        QVERIFY(align->isChecked());
        // Type 3 forces centring: the box stays ticked but cannot be changed, and the object
        // stores 1. Type 1 frees the box again with the choice kept, while type 0 stores 0.
        QVERIFY(!align->isEnabled());
        QCOMPARE(rig.object(id)->fillParams(0).type, 3);
        QCOMPARE(int(rig.object(id)->fillParams(0).align), 1);
        type->setCurrentIndex(type->findData(1));
        QVERIFY(align->isChecked() && align->isEnabled());
        QCOMPARE(int(rig.object(id)->fillParams(0).align), 1);
        type->setCurrentIndex(type->findData(0));
        QVERIFY(!align->isEnabled());
        QCOMPARE(int(rig.object(id)->fillParams(0).align), 0);
        // Three type changes make three steps, so the adjusted alignment is part of the step for
        // its type change and not a step of its own.
        QCOMPARE(rig.steps(), 3);
        QCOMPARE(rig.undoText(), QStringLiteral("修改填充"));
        // The outline flag has come through all three changes untouched; a type change may rewrite
        // no more than type and alignment.
        QVERIFY(rig.object(id)->fillParams(0).drawOutline);
    }

    void typedSpacingWritesOnceAndRebuildsAtOnce()
    {
        Rig rig;
        rig.doc.setGeometryDebounceMs(10000); // only the immediate rebuild can run
        const quint64 id = addRect(rig.doc, 10, 10);
        rig.object(id)->setFillParams(0, hatch(1.0));
        rig.select({id});
        Rig::enter(rig.dspin("spacingSpin0"), QStringLiteral("0.5"));
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("修改填充"));
        QCOMPARE(rig.object(id)->fillParams(0).spacing, 0.5);
        // The document's own delay is ten seconds here, so a valid cache at this point can only
        // come from a rebuild that the confirmation ran directly.
        QVERIFY(rig.object(id)->isGeometryCacheValid());
        // The debounce that the same confirmation started finds nothing left.
        QTest::qWait(300);
        QCOMPARE(rig.steps(), 1);
    }

    // Arrow keys change the value at once on screen, but the write waits until the stepping
    // pauses. Five presses of 0.1 take 1.0 to 1.5 and are recorded as one step instead of five.
    void steppedSpacingIsWrittenOnce()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 10, 10);
        rig.object(id)->setFillParams(1, hatch(1.0));
        rig.select({id});
        QDoubleSpinBox* spacing = rig.dspin("spacingSpin1");
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(spacing, Qt::Key_Up);
        QCOMPARE(rig.steps(), 0);
        // Polls until the delayed write has happened, so the test does not depend on the exact
        // delay.
        QTRY_COMPARE(rig.steps(), 1);
        // Fill groups count from 0 in code and from 1 in texts. Group 1 is named 2 here, whereas
        // the first group's text carries no number.
        QCOMPARE(rig.undoText(), QStringLiteral("修改填充 2"));
        // Compared with a tolerance because repeated additions of 0.1 are not exact in binary.
        QVERIFY(near(rig.object(id)->fillParams(1).spacing, 1.5));
    }

    // A delayed write must go to the object it was made for. The Up key raises a's angle from 0 to
    // 1, and b is selected before the delay has run out, so the edit has to be written to a before
    // b's values fill the fields.
    void pendingFillEditStaysWithItsObject()
    {
        Rig rig;
        const quint64 a = addRect(rig.doc, 10, 10);
        const quint64 b = addRect(rig.doc, 10, 10, QPointF(20, 0));
        rig.object(a)->setFillParams(0, hatch(1.0));
        rig.object(b)->setFillParams(0, hatch(2.0));
        rig.select({a});
        QTest::keyClick(rig.dspin("angleSpin0"), Qt::Key_Up);
        rig.select({b}); // within the 200 ms
        QCOMPARE(rig.object(a)->fillParams(0).angle, 1.0);
        // Longer than the delay, so a timer still running after the switch would have written to b
        // by now.
        QTest::qWait(300);
        QCOMPARE(rig.object(b)->fillParams(0).angle, 0.0);
        QCOMPARE(rig.object(b)->fillParams(0).spacing, 2.0);
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.dspin("spacingSpin0")->value(), 2.0);
    }

    void storedValuesBeyondTheListsAreKept()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 10, 10);
        FillParams fp = hatch(1.0);
        fp.fillLayer = 20;
        fp.direction = 2;
        rig.object(id)->setFillParams(0, fp);
        rig.select({id});
        QCOMPARE(rig.combo("fillLayerCombo0")->currentText(), QStringLiteral("层 20"));
        // Inset is edited because it has nothing to do with the two odd values. The write has to
        // carry layer 20 and direction 2 over from the object, not take them from combo boxes that
        // may have no entry for them.
        Rig::enter(rig.dspin("insetSpin0"), QStringLiteral("0.2"));
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.object(id)->fillParams(0).fillLayer, 20);
        QCOMPARE(rig.object(id)->fillParams(0).direction, 2);
        QCOMPARE(rig.object(id)->fillParams(0).inset, 0.2);
    }

    // ---- geometry --------------------------------------------------------------------

    void selectionMovesByItsLowerLeftCorner()
    {
        Rig rig;
        // Union (10, 5) to (30, 13).
        const quint64 a = addRect(rig.doc, 4, 4, QPointF(12, 7));
        const quint64 b = addRect(rig.doc, 4, 4, QPointF(28, 11));
        // The 4 × 4 squares are centred on their positions: a spans x 10 to 14 and y 5 to 9, b
        // spans x 26 to 30 and y 9 to 13. Y grows downwards, so the lower left corner of the union
        // is (10, 13), and these are the values the fields show.
        rig.select({a, b});
        QDoubleSpinBox* y = rig.dspin("posYSpin");
        QVERIFY(near(rig.dspin("posXSpin")->value(), 10.0, 1e-3));
        QVERIFY(near(y->value(), 13.0, 1e-3));
        Rig::enter(y, QStringLiteral("20"));
        QCOMPARE(rig.steps(), 1);
        // Moving the corner from 13 to 20 shifts everything by 7, which takes a from 7 to 14 and b
        // from 11 to 18. The whole move is a single step and leaves x alone.
        QVERIFY(near(rig.object(a)->position().y(), 14.0, 1e-3));
        QVERIFY(near(rig.object(b)->position().y(), 18.0, 1e-3));
        QVERIFY(near(rig.object(a)->position().x(), 12.0, 1e-9));
    }

    // The field holds the total turn of the current selection, not an amount to add. After 30,
    // entering 45 turns the objects by the remaining 15, and entering 45 again turns them by
    // nothing and records nothing.
    void selectionRotationAccumulates()
    {
        Rig rig;
        const quint64 a = addRect(rig.doc, 4, 4, QPointF(0, 0));
        const quint64 b = addRect(rig.doc, 4, 4, QPointF(10, 0));
        rig.select({a, b});
        QDoubleSpinBox* rotation = rig.dspin("rotationSpin");
        QCOMPARE(rotation->value(), 0.0);
        Rig::enter(rotation, QStringLiteral("30"));
        QVERIFY(near(rig.object(a)->rotation(), 30.0, 1e-6));
        Rig::enter(rotation, QStringLiteral("45"));
        QVERIFY(near(rig.object(a)->rotation(), 45.0, 1e-6));
        QCOMPARE(rig.steps(), 2);
        Rig::enter(rotation, QStringLiteral("45"));
        QCOMPARE(rig.steps(), 2);
        // One object and then two again start a new accumulation.
        rig.select({a});
        rig.select({a, b});
        // The objects are still turned by 45 degrees; only the running total of the selection
        // starts again at 0.
        QCOMPARE(rotation->value(), 0.0);
    }

    // Typing 8 over a width of 4 gives factor 2, which the aspect lock applies to the height as
    // well, so 2 becomes 4. The lower left corner stays at (3, 6), which means the centre moves
    // from (5, 5) to (7, 4). Scale and move together form one step.
    void widthWithAspectScalesBothInOneStep()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 2, QPointF(5, 5));
        rig.object(id)->setKeepAspect(true);
        rig.select({id});
        QVERIFY(rig.check("lockAspectCheck")->isChecked());
        const QRectF before = rig.object(id)->worldPath().boundingRect();
        Rig::enter(rig.dspin("widthSpin"), QStringLiteral("8"));
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("修改宽度"));
        QVERIFY(near(rig.object(id)->scale().x(), 2.0));
        QVERIFY(near(rig.object(id)->scale().y(), 2.0));
        QVERIFY(near(rig.dspin("heightSpin")->value(), 4.0, 1e-3));
        const QRectF after = rig.object(id)->worldPath().boundingRect();
        QVERIFY(near(after.left(), before.left(), 1e-6));
        QVERIFY(near(after.bottom(), before.bottom(), 1e-6));
    }

    // The W field takes no more than a shape does: typing 200000 into it
    // stops at 20000, which the rectangle takes, growing away from its
    // lower left corner.
    void widthFieldStopsAtTheShapeLimit()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 20, 15, QPointF(0, 0));
        rig.object(id)->setKeepAspect(false);
        rig.select({id});
        QVERIFY(!rig.check("lockAspectCheck")->isChecked());
        QDoubleSpinBox* width = rig.dspin("widthSpin");
        // The field's maximum is 100000. The digits build up 2, 20, 200, 2000 and 20000; the sixth
        // would make 200000, which the spin box does not accept, so Enter confirms 20000.
        Rig::enter(width, QStringLiteral("200000"));
        const QRectF after = rig.object(id)->worldPath().boundingRect();
        // The 20 × 15 rectangle around (0, 0) has its lower left corner at (-10, 7.5), and that
        // corner is the fixed point while the width grows a thousandfold.
        QVERIFY(near(after.left(), -10.0, 1e-6));
        QVERIFY(near(after.bottom(), 7.5, 1e-6));
        QVERIFY(near(after.width(), 20000.0, 1e-6));
        QCOMPARE(width->value(), 20000.0);
        QCOMPARE(width->maximum(), 100000.0);
        QCOMPARE(rig.steps(), 1);
    }

    // A size the shape refuses through the partner field of 等比 changes
    // nothing, position included, and the status bar says why.
    void refusedSizeMovesNothing()
    {
        Rig rig;
        QMainWindow window;
        // The panel stands outside this window; what links them is the view of the scene, through
        // which the status bar is reached. The window takes ownership of the view, and being
        // declared after the rig it is destroyed before the scene.
        window.setCentralWidget(new QGraphicsView(&rig.scene));
        const quint64 id = addRect(rig.doc, 15, 20, QPointF(0, 0));
        rig.object(id)->setKeepAspect(true);
        rig.select({id});
        QVERIFY(rig.check("lockAspectCheck")->isChecked());
        // W 90000 asks H 120000: over the limit.
        Rig::enter(rig.dspin("widthSpin"), QStringLiteral("90000"));
        QCOMPARE(rig.steps(), 0);
        QCOMPARE(rig.object(id)->position(), QPointF(0, 0));
        QCOMPARE(rig.object(id)->scale(), QPointF(1, 1));
        // 90000 / 15 is a factor of 6000, and 20 × 6000 is 120000. The typed width itself fits, so
        // the message names the height.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("高度 120000.00 mm 超过上限 100000 mm，未缩放"));
        // The refused number does not stay in the field: both fields show the object's actual size
        // again.
        QCOMPARE(rig.dspin("widthSpin")->value(), 15.0);
        QCOMPARE(rig.dspin("heightSpin")->value(), 20.0);
    }

    // A factor typed into SX or SY that the shape refuses (directly, or
    // through the partner factor of 等比) records no step, moves nothing,
    // puts the fields back and says why in the status bar.
    void refusedScaleFactorChangesNothing_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("aspect");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // The factor typed later is 600. It turns 200 into 120000, above the limit of 100000,
        // while the side of 10 only reaches 6000, so each of the first two rows breaks the limit
        // on one axis.
        QTest::newRow("SX past the width") << QSizeF(200, 10) << false << "scaleXSpin"
                                           << "宽度 120000.00 mm 超过上限 100000 mm，未缩放";
        QTest::newRow("SY past the height") << QSizeF(10, 200) << false << "scaleYSpin"
                                            << "高度 120000.00 mm 超过上限 100000 mm，未缩放";
        // The width passes with 100 × 600 = 60000; the height, tied to it by the aspect lock,
        // reaches 120000 and blocks the entry for both.
        QTest::newRow("SX with 等比, height past") << QSizeF(100, 200) << true << "scaleXSpin"
                                                 << "高度 120000.00 mm 超过上限 100000 mm，未缩放";
    }
    void refusedScaleFactorChangesNothing()
    {
        QFETCH(QSizeF, size);
        QFETCH(bool, aspect);
        QFETCH(QString, field);
        QFETCH(QString, message);
        Rig rig;
        QMainWindow window;
        window.setCentralWidget(new QGraphicsView(&rig.scene));
        const quint64 id = addRect(rig.doc, size.width(), size.height(), QPointF(3, 4));
        rig.object(id)->setKeepAspect(aspect);
        rig.select({id});
        QCOMPARE(rig.check("lockAspectCheck")->isChecked(), aspect);
        // The pointer from constData() is valid because the temporary from toLatin1() lives until
        // the end of the full expression, which includes the lookup.
        Rig::enter(rig.dspin(field.toLatin1().constData()), QStringLiteral("600"));
        QCOMPARE(rig.steps(), 0);
        QCOMPARE(rig.object(id)->position(), QPointF(3, 4));
        QCOMPARE(rig.object(id)->scale(), QPointF(1, 1));
        QCOMPARE(window.statusBar()->currentMessage(), message);
        QCOMPARE(rig.dspin("scaleXSpin")->value(), 1.0);
        QCOMPARE(rig.dspin("scaleYSpin")->value(), 1.0);
        // A factor within the limit is taken as before.
        Rig::enter(rig.dspin(field.toLatin1().constData()), QStringLiteral("400"));
        // 200 × 400 is 80000 and fits. The count of 1 also confirms that the refused entry left
        // nothing behind.
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("缩放"));
    }

    // The lock keeps the ratio the object has when it is ticked, here 2 to 1. Raising SX from 2 to
    // 4 doubles it, so SY goes from 1 to 2 and not to 4.
    void scaleWithAspectKeepsTheRatio()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 4);
        rig.object(id)->setKeepAspect(false);
        rig.object(id)->setScale(QPointF(2, 1));
        rig.select({id});
        rig.check("lockAspectCheck")->setChecked(true);
        // Ticking the lock changes the object and is a step of its own, ahead of the scaling.
        QCOMPARE(rig.undoText(), QStringLiteral("锁定宽高比例"));
        Rig::enter(rig.dspin("scaleXSpin"), QStringLiteral("4"));
        QVERIFY(near(rig.object(id)->scale().x(), 4.0));
        QVERIFY(near(rig.object(id)->scale().y(), 2.0));
        QCOMPARE(rig.dspin("scaleYSpin")->value(), 2.0);
        QCOMPARE(rig.undoText(), QStringLiteral("缩放"));
    }

    void unchangedValueRecordsNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("X") << "posXSpin" << "3";
        QTest::newRow("W") << "widthSpin" << "4";
        QTest::newRow("SX") << "scaleXSpin" << "1";
        QTest::newRow("rotation") << "rotationSpin" << "0";
    }
    void unchangedValueRecordsNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 2, QPointF(3, 1));
        rig.select({id});
        auto* spin = rig.panel->findChild<QDoubleSpinBox*>(field);
        // A typed value that differs from the shown one only in the text.
        spin->selectAll();
        // Types an intermediate 1 and then replaces it with the value already shown. Only the text
        // present at Enter counts, so the detour must neither reach the object nor leave a step.
        QTest::keyClicks(spin, QStringLiteral("1"));
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(rig.steps(), 0);
    }

    void objectRowsRecordTheirSteps()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 4, 4);
        rig.object(id)->setName(QStringLiteral("tag"));
        rig.select({id});
        QLineEdit* name = rig.w<QLineEdit>("nameEdit");
        // Typing an empty string would send no keys, so the name is selected and deleted instead.
        // An empty name is accepted and recorded like any other.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(rig.undoText(), QStringLiteral("修改识别名"));
        QVERIFY(rig.object(id)->name().isEmpty());
        rig.ispin("outlineRepeatSpin")->setValue(3);
        QCOMPARE(rig.undoText(), QStringLiteral("修改轮廓次数"));
        QCOMPARE(rig.object(id)->outlineRepeatCount(), 3);
        rig.check("fillFirstCheck")->setChecked(true);
        QCOMPARE(rig.undoText(), QStringLiteral("先加工填充"));
        QVERIFY(rig.object(id)->fillFirst());
        const int steps = rig.steps();
        rig.check("lockEditCheck")->setChecked(true);
        QVERIFY(rig.object(id)->isLocked());
        QCOMPARE(rig.steps(), steps); // no undo step for the lock
        QVERIFY(!rig.button("editObjectButton")->isEnabled());
    }

    void dpiEntrySetsTheDotSpacing()
    {
        Rig rig;
        const quint64 id = addImage(rig.doc, 100, 100, 10, 10);
        rig.select({id});
        Rig::enter(rig.ispin("dpiHSpin"), QStringLiteral("300"));
        auto* image = static_cast<MarkImage*>(rig.object(id));
        // DPI turns into spacing as 25.4 / DPI, about 0.0847 mm for 300.
        QVERIFY(near(image->dotSpacingH(), 25.4 / 300));
        QCOMPARE(rig.undoText(), QStringLiteral("水平点间距"));
        const int steps = rig.steps();
        // Entering the same DPI again compares as unchanged, although the spacing behind it is not
        // a round number.
        Rig::enter(rig.ispin("dpiHSpin"), QStringLiteral("300"));
        QCOMPARE(rig.steps(), steps);
    }

    // ---- content ------------------------------------------------------------------------

    void contentEditsRecordTheirSteps()
    {
        Rig rig;
        const quint64 barcode = rig.doc.addObject(code128());
        quint64 textId = 0;
        MarkText* text = addText(rig.doc, QStringLiteral("AB"), &textId);
        rig.select({barcode});
        QLineEdit* content = rig.w<QLineEdit>("contentEdit");
        Rig::enter(content, QStringLiteral("XYZ"));
        QCOMPARE(rig.undoText(), QStringLiteral("修改条码内容"));
        QCOMPARE(static_cast<MarkBarcode*>(rig.object(barcode))->text(), QStringLiteral("XYZ"));
        // The skip comes after the barcode half, so that part is tested even where the font is not
        // installed.
        if (!text)
            QSKIP("DejaVu Sans is not installed");
        rig.select({textId});
        const int before = rig.steps();
        // Confirming the text the object already has records nothing; the next entry, with a
        // different text, does.
        Rig::enter(content, QStringLiteral("AB"));
        QCOMPARE(rig.steps(), before);
        Rig::enter(content, QStringLiteral("CD"));
        QCOMPARE(rig.undoText(), QStringLiteral("修改文字"));
        QCOMPARE(text->text(), QStringLiteral("CD"));
    }

    void textDialogIsOneStep()
    {
        Rig rig;
        quint64 id = 0;
        MarkText* text = addText(rig.doc, QStringLiteral("AB"), &id);
        if (!text)
            QSKIP("DejaVu Sans is not installed");
        rig.select({id});
        // Never handed to the panel: it takes the place of the dialogs just by existing, so it has
        // to be alive before the button is clicked and until the test is done with it.
        RecordingPrompts prompts;
        const int oldPixels = text->fontSpec().font.pixelSize();
        rig.button("fontButton")->click();
        // The call was made, but with no textEdit callback set the dialog counts as cancelled and
        // the text stays as it was.
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("editText|编辑文字|AB")});
        QCOMPARE(rig.steps(), 0); // cancelled
        // The callback plays the user: it edits the values offered by the dialog, and the panel
        // then applies them as accepted.
        prompts.textEdit = [](TextEditValues& v) {
            v.fontSpec.setPixelSize(v.fontSpec.font.pixelSize() * 2);
            v.charSpacing = 1.5;
        };
        rig.button("fontButton")->click();
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("编辑文字"));
        QCOMPARE(text->fontSpec().font.pixelSize(), oldPixels * 2);
        QCOMPARE(text->charSpacing(), 1.5);
        QVERIFY(rig.button("fontButton")->toolTip().contains(QStringLiteral("%1px").arg(oldPixels * 2)));
        // A single undo takes back both font size and character spacing, which shows that they
        // were stored as one step.
        rig.stack()->undo();
        QCOMPARE(text->fontSpec().font.pixelSize(), oldPixels);
        QCOMPARE(text->charSpacing(), 0.0);
    }

    void barcodeDialogRecordsOnlyAChange()
    {
        Rig rig;
        const quint64 id = rig.doc.addObject(code128());
        rig.select({id});
        RecordingPrompts prompts;
        // An empty callback means accepted without a change, which is not the same as cancelled:
        // the dialog runs, but the values equal the old ones and no step is recorded.
        prompts.barcodeEdit = [](BarcodeEditValues&) {};
        rig.button("fontButton")->click();
        QCOMPARE(prompts.calls.size(), 1);
        QCOMPARE(rig.steps(), 0);
        prompts.barcodeEdit = [](BarcodeEditValues& v) { v.barHeightMM = 7.0; };
        rig.button("fontButton")->click();
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("修改条码设置"));
        QCOMPARE(static_cast<MarkBarcode*>(rig.object(id))->barHeightMM(), 7.0);
    }

    void barcodeBitmapSwitchIsOneStep()
    {
        Rig rig;
        const quint64 id = rig.doc.addObject(code128());
        rig.select({id});
        rig.check("isBitmapCheck")->setChecked(true);
        auto* barcode = static_cast<MarkBarcode*>(rig.object(id));
        QVERIFY(barcode->isBitmap());
        // Switching to bitmap also sets the outline count to 0. The step count of 1 below shows
        // that mode and count change together, so one undo covers both.
        QCOMPARE(barcode->outlineRepeatCount(), 0);
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("条码转位图"));
        QCOMPARE(rig.tabs()->currentIndex(), 3);
        rig.check("isBitmapCheck")->setChecked(false);
        QCOMPARE(rig.undoText(), QStringLiteral("条码转矢量"));
    }

    void scanOptionsGoToTheirKind_data()
    {
        QTest::addColumn<int>("kind"); // 0 image, 1 barcode in bitmap mode, 2 vector barcode
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("undo"); // empty: nothing recorded
        QTest::newRow("image 双向") << 0 << "bidirectionalCheck" << "双向打标";
        QTest::newRow("image 垂扫") << 0 << "verticalScanCheck" << "垂直扫描";
        QTest::newRow("bitmap barcode 优化") << 1 << "scanOptimizeCheck" << "条码扫描优化";
        QTest::newRow("vector barcode 双向") << 2 << "bidirectionalCheck" << "";
    }
    // Images and bitmap barcodes share the same boxes but record their own steps; a vector barcode
    // has no scan lines, so the tick must change nothing.
    void scanOptionsGoToTheirKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, box);
        QFETCH(QString, undo);
        Rig rig;
        quint64 id = 0;
        if (kind == 0) {
            id = addImage(rig.doc, 10, 10, 5, 5);
        } else {
            auto barcode = code128();
            barcode->setIsBitmap(kind == 1);
            id = rig.doc.addObject(std::move(barcode));
        }
        rig.select({id});
        // setChecked works even on a disabled box, so the change reaches the panel's handler
        // whatever the box's state.
        rig.panel->findChild<QCheckBox*>(box)->setChecked(true);
        QCOMPARE(rig.steps(), undo.isEmpty() ? 0 : 1);
        if (!undo.isEmpty())
            QCOMPARE(rig.undoText(), undo);
    }

    // The DPI that gives one dot per source pixel is pixels × 25.4 / millimetres. For 1000 pixels
    // on 50 mm and for 500 pixels on 25 mm that is 508. At 0.5 mm width it would be 50800, which
    // is held at the field's upper limit of 25400.
    void sourceResolutionSetsBothSpacings_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("dpiH");
        QTest::addColumn<int>("dpiV");
        QTest::newRow("50 × 25 mm") << 50.0 << 508 << 508;
        QTest::newRow("0.5 mm wide") << 0.5 << 25400 << 508;
    }
    void sourceResolutionSetsBothSpacings()
    {
        QFETCH(double, width);
        QFETCH(int, dpiH);
        QFETCH(int, dpiV);
        Rig rig;
        const quint64 id = addImage(rig.doc, 1000, 500, width, 25);
        rig.select({id});
        QCOMPARE(rig.w<QLabel>("sourceSizeLabel")->text(), QStringLiteral("1000 × 500"));
        rig.button("applySourceSizeButton")->click();
        QCOMPARE(rig.ispin("dpiHSpin")->value(), dpiH);
        QCOMPARE(rig.ispin("dpiVSpin")->value(), dpiV);
        auto* image = static_cast<MarkImage*>(rig.object(id));
        // Compared with the spacing that belongs to the shown DPI, so a capped value must be
        // capped in the object too: 25.4 / 25400 is 0.001 mm.
        QVERIFY(near(image->dotSpacingH(), 25.4 / dpiH));
        QVERIFY(near(image->dotSpacingV(), 25.4 / dpiV));
        // Each axis is written as its own step, so taking the button's effect back needs two
        // undos.
        QCOMPARE(rig.steps(), 2);
    }

    void editButtonRunsTheObjectDialog()
    {
        Rig rig;
        const quint64 id = addRect(rig.doc, 20, 10);
        rig.select({id});
        RecordingPrompts prompts;
        rig.button("editObjectButton")->click(); // rejected
        QCOMPARE(prompts.calls.size(), 1);
        QCOMPARE(rig.steps(), 0);
        prompts.dialogAnswer = [](QDialog* dialog) {
            // Relies on the width being the first QDoubleSpinBox among the dialog's children; the
            // check on widthSpin below would fail if that order changed.
            dialog->findChildren<QDoubleSpinBox*>().first()->setValue(33.0);
            return int(QDialog::Accepted);
        };
        rig.button("editObjectButton")->click();
        QCOMPARE(rig.steps(), 1);
        QCOMPARE(rig.undoText(), QStringLiteral("编辑图形参数"));
        QVERIFY(near(rig.dspin("widthSpin")->value(), 33.0, 1e-3));
    }

    void numberingButtonRunsTheDialogForTheSelection()
    {
        Rig rig;
        const quint64 a = rig.doc.addObject(code128());
        const quint64 b = rig.doc.addObject(code128(QStringLiteral("DEF")));
        rig.select({a, b});
        RecordingPrompts prompts;
        // The callback stands for the work the dialog does itself: it enables numbering on b
        // through the executor. The panel then has to refresh its summary, which counts one of the
        // two selected objects as enabled.
        prompts.dialogAnswer = [&](QDialog*) {
            NumberingConfig config;
            config.enabled = true;
            rig.doc.executor()->setNumberingConfig(b, config);
            return int(QDialog::Accepted);
        };
        rig.button("numberingSettingsButton")->click();
        QCOMPARE(prompts.calls.size(), 1);
        QVERIFY(prompts.calls.first().startsWith(QStringLiteral("runDialog|")));
        QCOMPARE(rig.w<QLabel>("numberingSummaryLabel")->text(), QStringLiteral("2 个对象（1 已启用）"));
    }

    // ---- faults mended ------------------------------------------------------------------

    void changeOfAnotherObjectDoesNotRetargetTheArea()
    {
        Rig rig;
        const quint64 a = addRect(rig.doc, 4, 4);
        const quint64 b = addRect(rig.doc, 4, 4, QPointF(20, 0));
        rig.select({a});
        // Moves b while a is shown. The panel hears of the change but must neither display b's
        // position nor take b as the target of the next edit, which the name entry then checks.
        QVERIFY(rig.doc.executor()->setPosition(b, QPointF(30, 3)));
        QCOMPARE(rig.dspin("posXSpin")->value(), 0.0);
        Rig::enter(rig.w<QLineEdit>("nameEdit"), QStringLiteral("mine"));
        QCOMPARE(rig.object(a)->name(), QStringLiteral("mine"));
        QVERIFY(rig.object(b)->name().isEmpty());
        // The shown object's own change still refreshes the area.
        QVERIFY(rig.doc.executor()->setPosition(a, QPointF(4, 0)));
        QCOMPARE(rig.dspin("posXSpin")->value(), 4.0);
    }

    void lockedObjectRefusesPanelEdits_data()
    {
        QTest::addColumn<bool>("documentLocked"); // true: a job runs; false: the object is locked
        QTest::newRow("object locked") << false;
        QTest::newRow("document not editable") << true;
    }
    // Tries edits by field, combo box, check box and dialog on a locked object or in a document
    // that is not editable. All of them must leave the objects as they were and the undo stack
    // empty.
    void lockedObjectRefusesPanelEdits()
    {
        QFETCH(bool, documentLocked);
        Rig rig;
        const quint64 rect = addRect(rig.doc, 4, 2);
        const quint64 barcode = rig.doc.addObject(code128());
        quint64 textId = 0;
        MarkText* text = addText(rig.doc, QStringLiteral("AB"), &textId);
        if (documentLocked) {
            rig.doc.setEditable(false);
        } else {
            // Locking records no undo step, so the final count of 0 still covers the whole test.
            rig.doc.executor()->setObjectLocked(rect, true);
            rig.doc.executor()->setObjectLocked(barcode, true);
            if (text)
                rig.doc.executor()->setObjectLocked(textId, true);
        }
        RecordingPrompts prompts;
        // The dialogs are prepared to accept with changed values. If one were opened and applied,
        // the new value would show in the object, so unchanged values prove a refusal and not just
        // a cancelled dialog.
        prompts.barcodeEdit = [](BarcodeEditValues& v) { v.barHeightMM = 7.0; };
        prompts.textEdit = [](TextEditValues& v) { v.charSpacing = 2.0; };
        prompts.dialogResult = QDialog::Accepted;

        rig.select({rect});
        Rig::enter(rig.dspin("widthSpin"), QStringLiteral("8"));
        Rig::enter(rig.dspin("heightSpin"), QStringLiteral("8"));
        // Changing the index from code works whether or not the combo box is enabled, so the
        // refusal has to come from behind the widget.
        rig.combo("bitmapLayerCombo")->setCurrentIndex(5);
        rig.button("editObjectButton")->click();
        QCOMPARE(rig.object(rect)->scale(), QPointF(1, 1));
        QCOMPARE(rig.object(rect)->bitmapLayer(), quint64(0));

        rig.select({barcode});
        Rig::enter(rig.w<QLineEdit>("contentEdit"), QStringLiteral("XYZ"));
        rig.check("isBitmapCheck")->setChecked(true);
        rig.button("fontButton")->click();
        auto* b = static_cast<MarkBarcode*>(rig.object(barcode));
        QCOMPARE(b->text(), QStringLiteral("ABC"));
        QVERIFY(!b->isBitmap());
        QCOMPARE(b->barHeightMM(), BarcodeEditValues::of(*b).barHeightMM);
        // 7.0 is what the prepared dialog would have written.
        QVERIFY(b->barHeightMM() != 7.0);
        if (text) {
            rig.select({textId});
            rig.button("fontButton")->click();
            QCOMPARE(text->charSpacing(), 0.0);
        }
        QCOMPARE(rig.steps(), 0);
        // For the rectangle the dialog must not even open: click() on a disabled button does
        // nothing.
        QVERIFY(!prompts.calls.contains(QStringLiteral("runDialog|编辑矩形|")));
    }

    void bitmapLayerEditRecordsOneStep()
    {
        Rig rig;
        const quint64 id = addImage(rig.doc, 10, 10, 5, 5);
        rig.select({id});
        rig.combo("bitmapLayerCombo")->setCurrentIndex(5);
        // Entry 5 stands for layer 5, since the regular entries start at layer 0. The cast gives
        // both sides of QCOMPARE the same type, which the macro requires.
        QCOMPARE(rig.object(id)->bitmapLayer(), quint64(5));
        QCOMPARE(rig.undoText(), QStringLiteral("设置位图打标层"));
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TstGraphicListProperties)
#include "tst_graphiclistproperties.moc"
