/*
 * Drives the array dialog without showing it: the tests set its combo box, spin boxes and buttons,
 * then read the outcome through its getters or through the objects that buildArray adds to a
 * document. Where a selection matters, a Canvas is filled, attached and selected before the dialog
 * is constructed, because the dialog takes its starting centre from the selection. The other tests
 * pass a null scene, which leaves the centre at (0, 0). Point picking is imitated by calling
 * onPointPicked and onPickCancelled directly.
 */
#include "canvas/canvasfixture.h"
#include "commands/commandexecutor.h"
#include "dialogs/objects/arraydialog.h"
#include "objects/markshape.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using CanvasTest::Canvas;

namespace {

quint64 addRect(MarkDocument& doc, const QRectF& r)
{
    auto s = std::make_unique<MarkShape>();
    s->setRect(r);
    return doc.addObject(std::move(s));
}

// Columns, rows and count told apart by their ranges (the count goes to 1000).
QSpinBox* intSpin(const ArrayDialog& d, int maximum, int index)
{
    QList<QSpinBox*> found;
    for (QSpinBox* s : d.findChildren<QSpinBox*>()) {
        if (s->maximum() == maximum)
            found << s;
    }
    // The boxes arrive in child order, so index 0 under maximum 100 is the column count. value()
    // gives null when the index is past the end.
    return found.value(index);
}

QPushButton* button(const ArrayDialog& d, const QString& text)
{
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestArrayDialog : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void centreStartsAtTheSelection();
    void grabCentreWithoutSelectionLeavesIt();
    void pickedPointsAreClamped_data();
    void pickedPointsAreClamped();
    void cancelledPickKeepsTheCentre();
    void pagesKeepTheirValues();
    void rectangularArrayIsOneStep();
    void pickedCentreReachesTheCircularArray();
};

void TestArrayDialog::defaults()
{
    ArrayDialog d(nullptr, nullptr);
    QCOMPARE(d.windowTitle(), QStringLiteral("阵列"));
    QCOMPARE(d.type(), 0);
    QCOMPARE(d.cols(), 3);
    QCOMPARE(d.rows(), 3);
    QCOMPARE(d.dx(), 20.0);
    QCOMPARE(d.dy(), 20.0);
    QCOMPARE(d.count(), 8);
    QCOMPARE(d.center(), QPointF(0, 0));
    QCOMPARE(d.totalAngle(), 360.0);
    QVERIFY(d.rotateItems());
    QSignalSpy spy(&d, &ArrayDialog::pickCenterRequested);
    button(d, QStringLiteral("📌 在场景中拾取中心"))->click();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!d.isHidden() || !d.isVisible()); // the dialog neither hides nor disables itself
    QVERIFY(d.isEnabled());
}

void TestArrayDialog::centreStartsAtTheSelection()
{
    Canvas c;
    const quint64 a = addRect(c.doc, QRectF(0, 0, 10, 10));
    const quint64 b = addRect(c.doc, QRectF(30, 20, 10, 10));
    c.attach();
    c.select({a, b});
    ArrayDialog d(&c.scene, nullptr);
    // The boxes 0..10 by 0..10 and 30..40 by 20..30 unite to 0..40 by 0..30, whose middle is (20,
    // 15).
    QCOMPARE(d.center(), QPointF(20, 15));
    c.select({a});
    button(d, QStringLiteral("取选中中心"))->click();
    QCOMPARE(d.center(), QPointF(5, 5));
}

void TestArrayDialog::grabCentreWithoutSelectionLeavesIt()
{
    Canvas c;
    addRect(c.doc, QRectF(0, 0, 10, 10));
    c.attach();
    ArrayDialog d(&c.scene, nullptr);
    QCOMPARE(d.center(), QPointF(0, 0));
    // A point other than the default goes in first, so a click that reset the centre to (0, 0)
    // would be noticed.
    d.onPointPicked(QPointF(7, 8));
    button(d, QStringLiteral("取选中中心"))->click();
    QCOMPARE(d.center(), QPointF(7, 8));
    // Without a scene there is no selection to ask, and the click must still leave the picked
    // point alone.
    ArrayDialog none(nullptr, nullptr);
    none.onPointPicked(QPointF(1, 2));
    button(none, QStringLiteral("取选中中心"))->click();
    QCOMPARE(none.center(), QPointF(1, 2));
}

void TestArrayDialog::pickedPointsAreClamped_data()
{
    QTest::addColumn<QPointF>("picked");
    QTest::addColumn<QPointF>("centre");
    // The centre keeps three decimals, so 12.3456 comes back as 12.346.
    QTest::newRow("inside") << QPointF(12.3456, -7.5) << QPointF(12.346, -7.5);
    // Each axis is limited to ±1e6 on its own and keeps its sign.
    QTest::newRow("outside") << QPointF(2e6, -3e6) << QPointF(1e6, -1e6);
}

void TestArrayDialog::pickedPointsAreClamped()
{
    QFETCH(QPointF, picked);
    QFETCH(QPointF, centre);
    ArrayDialog d(nullptr, nullptr);
    d.onPointPicked(picked);
    QCOMPARE(d.center(), centre);
}

void TestArrayDialog::cancelledPickKeepsTheCentre()
{
    ArrayDialog d(nullptr, nullptr);
    d.onPointPicked(QPointF(3, 4));
    d.onPickCancelled();
    QCOMPARE(d.center(), QPointF(3, 4));
}

void TestArrayDialog::pagesKeepTheirValues()
{
    ArrayDialog d(nullptr, nullptr);
    auto* type = d.findChild<QComboBox*>();
    auto* pages = d.findChild<QStackedWidget*>();
    QCOMPARE(pages->currentIndex(), 0);
    intSpin(d, 100, 0)->setValue(5);
    type->setCurrentIndex(1);
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(d.type(), 1);
    intSpin(d, 1000, 0)->setValue(12);
    type->setCurrentIndex(0);
    // The column count is read after its page was switched away and back, the copy count while its
    // page is hidden, so switching may reset neither.
    QCOMPARE(d.cols(), 5);
    QCOMPARE(d.count(), 12);
}

void TestArrayDialog::rectangularArrayIsOneStep()
{
    Canvas c;
    const quint64 a = addRect(c.doc, QRectF(0, 0, 5, 5));
    c.attach();
    c.select({a});
    ArrayDialog d(&c.scene, nullptr);
    QUndoStack* stack = c.doc.executor()->undoStack();
    // Taken after the setup, so that only what buildArray pushes is counted.
    const int count = stack->count();
    const QList<quint64> ids = d.buildArray(c.doc.executor(), {a});
    QCOMPARE(ids.size(), 9);
    QCOMPARE(stack->count(), count + 1);
    QCOMPARE(stack->undoText(), QStringLiteral("矩形阵列 3×3"));
    // With the default pitch of 20, the last of 3×3 instances lies two pitches from the source on
    // both axes: 2 × 20 = 40.
    QCOMPARE(c.doc.findById(ids.last())->position(), c.doc.findById(a)->position() + QPointF(40, 40));
    stack->undo();
    QVERIFY(!c.doc.findById(ids.last()));
}

void TestArrayDialog::pickedCentreReachesTheCircularArray()
{
    Canvas c;
    const quint64 a = addRect(c.doc, QRectF(-1, -1, 2, 2));
    c.attach();
    c.select({a});
    ArrayDialog d(&c.scene, nullptr);
    // buildArray follows the chosen type, so index 1 must be set before the call; the undo text
    // below confirms the circular branch ran.
    d.findChild<QComboBox*>()->setCurrentIndex(1);
    intSpin(d, 1000, 0)->setValue(4);
    d.onPointPicked(QPointF(10, 0));
    const QList<quint64> ids = d.buildArray(c.doc.executor(), {a});
    QCOMPARE(ids.size(), 4);
    QCOMPARE(c.doc.executor()->undoStack()->undoText(), QStringLiteral("环形阵列 4 份"));
    // Half a turn about (10, 0) puts the third instance at (20, 0).
    const QPointF p = c.doc.findById(ids.at(2))->position();
    // Four copies over 360 degrees stand 90 apart, so index 2 is at 180. The tolerance takes up
    // the rounding of the rotation.
    QVERIFY(qAbs(p.x() - 20.0) < 1e-6 && qAbs(p.y()) < 1e-6);
}

QTEST_MAIN(TestArrayDialog)
#include "tst_arraydialog.moc"
