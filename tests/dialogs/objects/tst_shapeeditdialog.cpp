/*
 * Tests the shape edit dialog page by page: each test builds a shape, opens the dialog on it, sets
 * spin boxes by position and checks the shape after applyTo(). Sizes in the boxes are local sizes
 * times the absolute scale, and applyTo() has to convert them back without touching the scale. A
 * second theme is that accepting without edits must leave the serialized shape identical, even
 * where a box cannot show the stored value exactly. The last two tests repeat this through
 * editObjectWithDialog() and the undo stack.
 */
#include "common/recordingprompts.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/objecteditflow.h"
#include "dialogs/objects/shapeeditdialog.h"
#include "document/markdocument.h"
#include "objects/markshape.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QUndoStack>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QList<QDoubleSpinBox*> doubleBoxes(const QDialog& d)
{
    return d.findChildren<QDoubleSpinBox*>();
}

// Boxes in the order the page builds them.
QDoubleSpinBox* box(const QDialog& d, int index)
{
    return doubleBoxes(d).at(index);
}

// Serializes the whole object to compact JSON, so one comparison covers all the fields it saves,
// including ones a test does not think of. QJsonObject keeps its keys sorted, which makes the
// bytes comparable.
QByteArray record(const MarkObject& o)
{
    QJsonObject json;
    o.serialize(json);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// Centred on the origin, so w = 20 and h = 10 give a rectangle from (-10, -5) to (10, 5).
std::unique_ptr<MarkShape> rect(double w, double h)
{
    auto s = std::make_unique<MarkShape>();
    s->setRect(QRectF(-w / 2, -h / 2, w, h));
    return s;
}

// Five corners in a 10 × 10 size, with star mode on so that the inner ratio is in use. The angle
// is in radians.
std::unique_ptr<MarkShape> polygon(double innerRatio, double startAngle)
{
    auto s = std::make_unique<MarkShape>();
    s->setPolygon(5, 10, 10, startAngle);
    s->setPolygonStar(true);
    s->setPolygonInnerRatio(innerRatio);
    return s;
}

// Absolute tolerance, for values that have passed through a division by the scale. It suits the
// small sizes used here, not very large numbers.
bool near(double a, double b, double eps = 1e-9)
{
    return std::abs(a - b) <= eps;
}

} // namespace

class TestShapeEditDialog : public QObject
{
    Q_OBJECT

private slots:
    void pagesByKind_data();
    void pagesByKind();
    void uniformCornersOpenAsOne();
    void shrinkingTheRectangleClampsTheRadii();
    void zeroRadiiGiveSharpCorners();
    void circlePageMakesACircle();
    void lineEndsOnOnePointAreIgnored();
    void regularPolygonCopiesTheSize();
    void tinyScaleCountsAsOne();
    void untouchedOkChangesNothing_data();
    void untouchedOkChangesNothing();
    void mirroredShapeStaysMirrored();
    void listEditIsOneUndoStep();
    void listEditUntouchedRecordsNothing();
};

// An empty title marks the kinds that have no page: for polylines and paths the dialog must be
// invalid.
void TestShapeEditDialog::pagesByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("rect") << int(MarkShape::Rect) << QStringLiteral("编辑矩形");
    QTest::newRow("ellipse") << int(MarkShape::Ellipse) << QStringLiteral("编辑圆");
    QTest::newRow("line") << int(MarkShape::Line) << QStringLiteral("编辑直线");
    QTest::newRow("polygon") << int(MarkShape::Polygon) << QStringLiteral("编辑多边形");
    QTest::newRow("polyline") << int(MarkShape::Polyline) << QString();
    QTest::newRow("path") << int(MarkShape::Path) << QString();
}

void TestShapeEditDialog::pagesByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    MarkShape s;
    switch (kind) {
    case MarkShape::Rect: s.setRect(QRectF(0, 0, 10, 5)); break;
    case MarkShape::Ellipse: s.setEllipse(QRectF(0, 0, 10, 10)); break;
    case MarkShape::Line: s.setLine(QLineF(0, 0, 10, 0)); break;
    case MarkShape::Polygon: s.setPolygon(6, 10, 10, -M_PI / 2); break;
    case MarkShape::Polyline: s.setPolyline({{0, 0}, {1, 1}, {2, 0}}); break;
    // Serves the path row. The braces are needed because a variable with a constructor is declared
    // inside the case.
    default: {
        QPainterPath p;
        p.addRect(0, 0, 3, 3);
        s.setPath(p);
    }
    }
    ShapeEditDialog d(&s, nullptr);
    QCOMPARE(d.isValid(), !title.isEmpty());
    QCOMPARE(d.windowTitle(), title);
    const QByteArray before = record(s);
    // applyTo() is called for each kind, with or without a page. Where there is none, it must
    // leave the record as it was.
    d.applyTo(&s);
    if (!d.isValid())
        QCOMPARE(record(s), before);
    ShapeEditDialog none(nullptr, nullptr);
    QVERIFY(!none.isValid());
}

// Four equal radii open in uniform mode: the shared box is active, and the four corner boxes are
// locked but follow it, here from 2 to 3.
void TestShapeEditDialog::uniformCornersOpenAsOne()
{
    auto s = rect(20, 10);
    s->setCornerRadii(2, 2, 2, 2);
    ShapeEditDialog d(s.get(), nullptr);
    auto* uniform = d.findChild<QCheckBox*>();
    QVERIFY(uniform->isChecked());
    // width, height, uniform, TL, TR, BR, BL
    QVERIFY(box(d, 2)->isEnabled());
    QCOMPARE(box(d, 2)->value(), 2.0);
    for (int i = 3; i < 7; ++i)
        QVERIFY(!box(d, i)->isEnabled());
    box(d, 2)->setValue(3.0);
    for (int i = 3; i < 7; ++i)
        QCOMPARE(box(d, i)->value(), 3.0);
}

void TestShapeEditDialog::shrinkingTheRectangleClampsTheRadii()
{
    auto s = rect(20, 10);
    // One radius differs from the others, so the corners have to be treated individually.
    s->setCornerRadii(4, 1, 1, 1);
    ShapeEditDialog d(s.get(), nullptr);
    // The limit is half the shorter side: 10 / 2 = 5 at first, then 6 / 2 = 3 once the height
    // shrinks. The radius of 4 no longer fits and is pulled down to 3.
    QCOMPARE(box(d, 3)->maximum(), 5.0);
    box(d, 1)->setValue(6.0);
    for (int i = 2; i < 7; ++i)
        QCOMPARE(box(d, i)->maximum(), 3.0);
    QCOMPARE(box(d, 3)->value(), 3.0);
    d.applyTo(s.get());
    QVERIFY(near(s->cornerTL(), 3.0));
    QVERIFY(near(s->localBounds().height(), 6.0));
}

void TestShapeEditDialog::zeroRadiiGiveSharpCorners()
{
    auto s = rect(20, 10);
    s->setCornerRadii(1, 2, 3, 4);
    ShapeEditDialog d(s.get(), nullptr);
    // Starts at index 3, because box 2 is the shared radius and the four corners follow it.
    for (int i = 3; i < 7; ++i)
        box(d, i)->setValue(0.0);
    d.applyTo(s.get());
    QCOMPARE(s->cornerTL() + s->cornerTR() + s->cornerBR() + s->cornerBL(), 0.0);
}

void TestShapeEditDialog::circlePageMakesACircle()
{
    MarkShape s;
    s.setEllipse(QRectF(-6, -3, 12, 6));
    ShapeEditDialog d(&s, nullptr);
    // The ellipse has half-axes 6 and 3, and the single radius box shows the horizontal one.
    QCOMPARE(box(d, 2)->value(), 6.0);
    // Setting one radius must write both half-axes, so the ellipse becomes a circle of radius 4.
    // Box 0 is the x position.
    box(d, 2)->setValue(4.0);
    box(d, 0)->setValue(7.5);
    d.applyTo(&s);
    QVERIFY(near(s.ellipseRx(), 4.0));
    QVERIFY(near(s.ellipseRy(), 4.0));
    QCOMPARE(s.position().x(), 7.5);
}

// Boxes 0 and 1 hold the first end, 2 and 3 the second. When both ends coincide the line has no
// length, and applyTo() must leave the old line in place.
void TestShapeEditDialog::lineEndsOnOnePointAreIgnored()
{
    MarkShape s;
    s.setLine(QLineF(0, 0, 10, 0));
    const QByteArray before = record(s);
    ShapeEditDialog d(&s, nullptr);
    box(d, 2)->setValue(box(d, 0)->value());
    box(d, 3)->setValue(box(d, 1)->value());
    d.applyTo(&s);
    QCOMPARE(record(s), before);
    // Moves the second end 4 away along x only, so the line is valid again and its length is 4.
    // This also shows that the refused attempt does not block a later one.
    box(d, 2)->setValue(box(d, 0)->value() + 4.0);
    d.applyTo(&s);
    QVERIFY(near(QLineF(s.lineP1(), s.lineP2()).length(), 4.0, 1e-6));
}

void TestShapeEditDialog::regularPolygonCopiesTheSize()
{
    MarkShape s;
    // Width 10 and height 8 differ, so the box for a regular polygon starts unticked.
    s.setPolygon(6, 10, 8, -M_PI / 2);
    ShapeEditDialog d(&s, nullptr);
    const QList<QCheckBox*> checks = d.findChildren<QCheckBox*>();
    QCheckBox* regular = checks.at(0);
    QVERIFY(!regular->isChecked());
    // width, height, angle, inner, cx, cy
    regular->setChecked(true);
    // Ticking copies the width over the height, 8 to 10. From then on the two boxes follow each
    // other in both directions.
    QCOMPARE(box(d, 1)->value(), 10.0);
    box(d, 1)->setValue(12.0);
    QCOMPARE(box(d, 0)->value(), 12.0);
    box(d, 0)->setValue(9.0);
    QCOMPARE(box(d, 1)->value(), 9.0);
}

void TestShapeEditDialog::tinyScaleCountsAsOne()
{
    auto s = rect(20, 10);
    // Aspect locking is switched off first, as the test needs a different scale on each axis. The
    // check after setScale() confirms that both values were stored.
    s->setKeepAspect(false);
    s->setScale(QPointF(1e-7, 2.0));
    QCOMPARE(s->scale(), QPointF(1e-7, 2.0));
    ShapeEditDialog d(s.get(), nullptr);
    // A scale of 1e-7 is treated as 1, so the width shows 20 × 1 = 20, while the height shows 10 ×
    // 2 = 20. This avoids dividing by almost zero on the way back: a width of 30 is stored as 30.
    QCOMPARE(box(d, 0)->value(), 20.0);
    QCOMPARE(box(d, 1)->value(), 20.0);
    box(d, 0)->setValue(30.0);
    d.applyTo(s.get());
    QVERIFY(near(s->localBounds().width(), 30.0));
    QVERIFY(near(s->localBounds().height(), 10.0));
}

// Writing the boxes back blindly would change each of these shapes: a ratio of 0.05, for instance,
// would become 0.1. An untouched field must keep its stored value.
void TestShapeEditDialog::untouchedOkChangesNothing_data()
{
    QTest::addColumn<int>("which");
    // Stored values the boxes round or clamp.
    QTest::newRow("inner ratio 0.05 (box 0.1..0.9)") << 0;
    QTest::newRow("start angle 12.345°") << 1;
    QTest::newRow("corner radius 0.0004 mm") << 2;
    QTest::newRow("position 1.23456") << 3;
}

void TestShapeEditDialog::untouchedOkChangesNothing()
{
    QFETCH(int, which);
    std::unique_ptr<MarkShape> s;
    switch (which) {
    case 0: s = polygon(0.05, -M_PI / 2); break;
    // Dividing by 57.29… turns 12.345 degrees into the radians that the shape stores.
    case 1: s = polygon(0.4, 12.345 / 57.29577951308232); break;
    case 2: s = rect(20, 10); s->setCornerRadii(0.0004, 0.0004, 0.0004, 0.0004); break;
    default: s = polygon(0.4, 0.0); s->setPosition(QPointF(1.23456, -7.65432)); break;
    }
    const QByteArray before = record(*s);
    ShapeEditDialog d(s.get(), nullptr);
    d.applyTo(s.get());
    QCOMPARE(record(*s), before);
}

// A negative scale mirrors the shape. The boxes show positive sizes, and an edit must change the
// local size and keep the sign of the scale.
void TestShapeEditDialog::mirroredShapeStaysMirrored()
{
    auto s = rect(20, 10);
    s->setKeepAspect(false);
    s->setScale(QPointF(-2.0, 1.0));
    ShapeEditDialog d(s.get(), nullptr);
    // 20 × 2 = 40 is shown. Entering 60 gives a local width of 60 / 2 = 30.
    QCOMPARE(box(d, 0)->value(), 40.0);
    box(d, 0)->setValue(60.0);
    d.applyTo(s.get());
    QVERIFY(near(s->localBounds().width(), 30.0));
    QCOMPARE(s->scale(), QPointF(-2.0, 1.0));

    MarkShape p;
    p.setPolygon(6, 10, 10, -M_PI / 2);
    p.setKeepAspect(false);
    p.setScale(QPointF(1.0, -3.0));
    ShapeEditDialog dp(&p, nullptr);
    // Same rule on the vertical axis of a polygon: 10 × 3 = 30 is shown, and entering 15 stores 15
    // / 3 = 5.
    QCOMPARE(box(dp, 1)->value(), 30.0);
    box(dp, 1)->setValue(15.0);
    dp.applyTo(&p);
    QVERIFY(near(p.polyH(), 5.0));
    QCOMPARE(p.scale(), QPointF(1.0, -3.0));
}

void TestShapeEditDialog::listEditIsOneUndoStep()
{
    MarkDocument doc;
    auto s = rect(20, 10);
    s->setCornerRadii(1, 1, 1, 1);
    MarkShape* raw = s.get();
    const quint64 id = doc.addObject(std::move(s));
    const QByteArray before = record(*raw);
    RecordingPrompts prompts;
    // Changes the width and, through box 2, all four radii, because equal radii open in uniform
    // mode. Both changes must end up in the same undo step.
    prompts.dialogAnswer = [](QDialog* dialog) {
        box(*dialog, 0)->setValue(33.0);
        box(*dialog, 2)->setValue(2.5);
        return int(QDialog::Accepted);
    };
    QUndoStack* stack = doc.executor()->undoStack();
    const int count = stack->count();
    QVERIFY(editObjectWithDialog(nullptr, &doc, id));
    // Exactly one prompt is expected, so a successful edit shows no message afterwards.
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("runDialog|编辑矩形|")});
    QCOMPARE(stack->count(), count + 1);
    QCOMPARE(stack->undoText(), QStringLiteral("编辑图形参数"));
    QVERIFY(near(raw->localBounds().width(), 33.0));
    QVERIFY(near(raw->cornerBR(), 2.5));
    stack->undo();
    // Compares the whole record, so undo has to restore more than the two edited values.
    QCOMPARE(record(*raw), before);
}

// Covers three ways to end without a step: accepted untouched, cancelled after an edit, and a
// document that is not editable. In each case editObjectWithDialog() must return false.
void TestShapeEditDialog::listEditUntouchedRecordsNothing()
{
    MarkDocument doc;
    // The ratio lies outside its box's range and the position has more digits than the boxes keep,
    // so a comparison with rounded values would wrongly see a change.
    auto s = polygon(0.05, 0.3);
    s->setPosition(QPointF(3.14159, 2.71828));
    const quint64 id = doc.addObject(std::move(s));
    RecordingPrompts prompts;
    prompts.dialogAnswer = [](QDialog*) { return int(QDialog::Accepted); };
    QUndoStack* stack = doc.executor()->undoStack();
    const int count = stack->count();
    QVERIFY(!editObjectWithDialog(nullptr, &doc, id));
    QCOMPARE(prompts.calls.size(), 1);
    QCOMPARE(stack->count(), count);
    // Cancelled and read-only: no step, and read-only runs no dialog.
    prompts.dialogAnswer = [](QDialog* dialog) {
        box(*dialog, 0)->setValue(40.0);
        return int(QDialog::Rejected);
    };
    QVERIFY(!editObjectWithDialog(nullptr, &doc, id));
    doc.setEditable(false);
    QVERIFY(!editObjectWithDialog(nullptr, &doc, id));
    // Still 2, one for each of the first two attempts: the read-only case has to be refused before
    // a dialog is run.
    QCOMPARE(prompts.calls.size(), 2);
    QCOMPARE(stack->count(), count);
}

QTEST_MAIN(TestShapeEditDialog)
#include "tst_shapeeditdialog.moc"
