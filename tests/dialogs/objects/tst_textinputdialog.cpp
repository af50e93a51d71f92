/*
 * Checks TextInputDialog's values and controls one at a time: pixel sizes, defaults, the arc
 * controls, the preview and the keys of the text field. Values go in through setters or through
 * the child widgets, and the two ways differ: a user's change in a widget redraws the preview,
 * while some setters only store the value. The size field, the font list and fontSpec() have to
 * agree after every switch, which several tests check from both sides.
 */
#include "textdialogtesthelpers.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace TextDialogTest;

class TestTextInputDialog : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearLibrary(); }

    void pointSizedFontTakesTheReportedPixelSize()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(12);
        // A font sized in points reports -1 here, so the dialog has to obtain a pixel size
        // elsewhere.
        QVERIFY(font.pixelSize() < 1);
        const int reported = QFontInfo(font).pixelSize();
        TextInputDialog d(font);
        // The size QFontInfo reports is used if it is at least 1, otherwise 20. At 96 dots per
        // inch, 12 points are reported as 16, so 16 is expected; a reported 0 would give 20.
        const int expected = reported >= 1 ? reported : 20;
        QCOMPARE(d.fontSpec().font.pixelSize(), expected);
        QCOMPARE(child<QSpinBox>(d, "fontSizeSpin")->value(), expected);
    }

    void missingFamilyStaysUntilTheSystemEntryIsChosenAgain()
    {
        writeLibraryFile(QStringLiteral("z.stf"), oneStrokeStf());
        QFont font(QStringLiteral("No Such Family 7"));
        font.setPixelSize(33);
        TextInputDialog d(font);
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
        // The family is kept by name although nothing by that name is installed, so merely opening
        // the dialog doesn't change the text's font.
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("No Such Family 7"));
        QComboBox* list = fontList(d);
        list->setCurrentIndex(1);
        QCOMPARE(d.fontSpec().kind, FontSpec::kNuv);
        list->setCurrentIndex(0);
        QCOMPARE(d.fontSpec().kind, FontSpec::kSystem);
        // Leaving for z.stf in row 1 and coming back is a fresh choice of the system entry, and
        // now the absent family gives way to Arial. The size of 33 survives.
        QCOMPARE(d.fontSpec().font.family(), QStringLiteral("Arial"));
        QCOMPARE(d.fontSpec().font.pixelSize(), 33);
    }

    void freshDialogDefaults()
    {
        TextInputDialog d(QFont(QStringLiteral("DejaVu Sans")));
        QVERIFY(d.isStrictBaselineAlign());
        QCOMPARE(d.layoutMode(), 0);
        QCOMPARE(d.lineSpacing(), 2.0);
        QCOMPARE(d.charSpacing(), 0.0);
        QCOMPARE(d.arcDiameter(), 100.0);
        QCOMPARE(d.arcBaseAngle(), 90.0);
        // The total angle has a value although the limit is off; it counts only once the limit is
        // switched on.
        QCOMPARE(d.arcTotalAngle(), 90.0);
        QVERIFY(!d.arcLimitAngle());
        QCOMPARE(d.text(), QString());
        QCOMPARE(d.windowTitle(), QStringLiteral("输入文字"));
    }

    void arcControlsFollowLayoutAndLimit_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("limit");
        // groupOn follows the layout alone and is true just for 2, the arc. rangeOn needs both the
        // arc layout and the limit.
        QTest::addColumn<bool>("groupOn");
        QTest::addColumn<bool>("rangeOn");
        QTest::newRow("horizontal, limit") << 0 << true << false << false;
        QTest::newRow("horizontal") << 0 << false << false << false;
        QTest::newRow("vertical, limit") << 1 << true << false << false;
        QTest::newRow("arc, limit") << 2 << true << true << true;
        QTest::newRow("arc") << 2 << false << true << false;
    }
    void arcControlsFollowLayoutAndLimit()
    {
        QFETCH(int, layout);
        QFETCH(bool, limit);
        QFETCH(bool, groupOn);
        QFETCH(bool, rangeOn);
        TextInputDialog d(QFont(QStringLiteral("DejaVu Sans")));
        // Set before the layout, so the limit has to be remembered while the arc controls don't
        // apply and take effect when the arc layout arrives.
        d.setArcLimitAngle(limit);
        d.setLayoutMode(layout);
        QCOMPARE(child<QGroupBox>(d, "arcGroup")->isEnabled(), groupOn);
        QCOMPARE(child<QDoubleSpinBox>(d, "arcTotalSpin")->isEnabled(), rangeOn);
        // Disabled controls keep their state: a limit set in a horizontal layout still reads as
        // set.
        QCOMPARE(d.arcLimitAngle(), limit);
    }

    void limitToggleInArcLayoutRebuildsWithTheRange()
    {
        TextInputDialog d(QFont(QStringLiteral("DejaVu Sans")));
        setContent(d, QStringLiteral("AB"));
        d.setLayoutMode(2);
        // With the limit off these 300 degrees do not shape the path yet, so the bounds recorded
        // next are those of two letters set close together.
        d.setArcTotalAngle(300);
        const QRectF before = preview(d)->previewPath.boundingRect();
        child<QCheckBox>(d, "arcLimitCheck")->setChecked(true);
        QVERIFY(child<QDoubleSpinBox>(d, "arcTotalSpin")->isEnabled());
        // With the limit on, the same two letters spread over 300 degrees of the circle, which
        // must widen the drawing by more than half.
        QVERIFY(preview(d)->previewPath.boundingRect().width() > before.width() * 1.5);
        child<QCheckBox>(d, "arcLimitCheck")->setChecked(false);
        QVERIFY(!child<QDoubleSpinBox>(d, "arcTotalSpin")->isEnabled());
        // The range stays at 300, yet switching the limit off must give back exactly the earlier
        // bounds.
        QCOMPARE(preview(d)->previewPath.boundingRect(), before);
    }

    void quietSettersLeaveThePreview()
    {
        TextInputDialog d(QFont(QStringLiteral("DejaVu Sans")));
        setContent(d, QStringLiteral("AB"));
        const QPainterPath before = preview(d)->previewPath;
        // These setters store the value without redrawing, so code that calls them can't count on
        // the preview being current afterwards. A spacing of 30 would visibly move the letters if
        // a redraw took place.
        d.setCharSpacing(30);
        d.setStrictBaselineAlign(false);
        QCOMPARE(d.charSpacing(), 30.0);
        QCOMPARE(preview(d)->previewPath, before);
        // A user's change refreshes it.
        child<QDoubleSpinBox>(d, "lineSpacingSpin")->setValue(5);
        QVERIFY(preview(d)->previewPath != before);
    }

    void setTextSelectsAllAndRefreshes()
    {
        TextInputDialog d(QFont(QStringLiteral("DejaVu Sans")));
        const QPainterPath before = preview(d)->previewPath;
        d.setText(QStringLiteral("line 1\nline 2"));
        QCOMPARE(d.text(), QStringLiteral("line 1\nline 2"));
        // Each line has 6 characters, and the break between them counts as one in the selection: 6
        // + 1 + 6 = 13, the whole text.
        QCOMPARE(child<QPlainTextEdit>(d, "textEdit")->textCursor().selectedText().size(), 13);
        QVERIFY(preview(d)->previewPath != before);
    }

    void returnAddsALineAndControlReturnAccepts_data()
    {
        QTest::addColumn<int>("key");
        // Qt reports the main key and the keypad's as different codes, and both have to behave
        // alike.
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void returnAddsALineAndControlReturnAccepts()
    {
        QFETCH(int, key);
        TextInputDialog d(QFont(QStringLiteral("DejaVu Sans")));
        d.show();
        // Created before the first key, so an accept that comes too early, on the plain key, would
        // be counted too.
        QSignalSpy accepted(&d, &QDialog::accepted);
        auto* edit = child<QPlainTextEdit>(d, "textEdit");
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key(key));
        QTest::keyClicks(edit, QStringLiteral("c"));
        QCOMPARE(d.text(), QStringLiteral("ab\nc"));
        QCOMPARE(accepted.count(), 0);
        QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The accepting key must not also add a line, so the text is the same as before it.
        QCOMPARE(d.text(), QStringLiteral("ab\nc"));
    }

    void sizeFieldShowsTheSpecAfterEverySwitch()
    {
        writeLibraryFile(QStringLiteral("c.stf"), oneStrokeStf());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(24);
        TextInputDialog d(font);
        auto* size = child<QSpinBox>(d, "fontSizeSpin");
        QComboBox* list = fontList(d);
        list->setCurrentIndex(1);
        QCOMPARE(d.fontSpec().font.pixelSize(), 24);
        // Row 1 is c.stf, so the new size belongs to the stroke font's spec. The system font
        // remembered from before keeps its 24.
        size->setValue(50);
        QCOMPARE(d.fontSpec().font.pixelSize(), 50);
        // Back to the system entry: the remembered font keeps its own size,
        // and the field says so.
        list->setCurrentIndex(0);
        QCOMPARE(d.fontSpec().font.pixelSize(), 24);
        QCOMPARE(size->value(), 24);
        list->setCurrentIndex(1);
        // No particular number is expected on the return to the stroke font, only that the field
        // and the spec agree.
        QCOMPARE(size->value(), d.fontSpec().font.pixelSize());
    }
};

QTEST_MAIN(TestTextInputDialog)
#include "tst_textinputdialog.moc"
