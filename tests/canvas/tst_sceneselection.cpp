/*
 * Checks that the selection on the canvas and the one in the command executor stay in step, and
 * where the handles of a selection lie and react. Selection flows both ways: item changes inside
 * nested guards are published to the executor once, while a selection set on the executor is
 * filtered and applied to the items. Handle sizes are fixed in screen pixels, so the handle tests
 * use a canvas at 2 px/mm and halve the pixel figures to get millimetres. Signal spies are created
 * after the set-up, so their counts cover only the action under test.
 */
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvasfixture.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "settings/appsettings.h"

#include <QGraphicsView>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

using namespace CanvasTest;


class TestSceneSelection : public QObject
{
    Q_OBJECT
private slots:
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void unionBoundsOfTheSelection();
    void singleHandlesAtScaleTwo();
    void multiHandlesAboveTheUnion();
    void controlPointBeatsCentreHandle_data();
    void controlPointBeatsCentreHandle();
    void lockedHiddenOrFrozenHaveNoHandle();
    void guardPublishesOnceAtTheOutermostEnd();
    void executorSelectionDropsChildren();
    void equalExecutorSelectionIsSilent();
    void singleSelectionSetsCurrentLayer();
    void dragFromItemSelectsOnce();
    void dragFromItemRefusedWhenLockedOrReadOnly();
};

void TestSceneSelection::unionBoundsOfTheSelection()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 20, 10);
    const quint64 b = addRect(c.doc, 4, 4, QPointF(30, 30));
    c.attach();
    QCOMPARE(c.scene.computeSelectionUnionBounds(), QRectF(0, 0, 0, 0));
    c.select({a, b});
    // In x the objects span -10..10 and 28..32, hence the width 42; in y -5..5 and 28..32 give the
    // height 37.
    QCOMPARE(c.scene.computeSelectionUnionBounds(), QRectF(-10, -5, 42, 37));
    // A padded repaint rectangle is kept: 32 px beyond the control points' 30 px.
    const QRectF kept = c.scene.selectionBounds();
    // 30 + 32 = 62 on each side, so 124 is added to the width and to the height.
    QVERIFY(kept.contains(QRectF(-10 - 62, -5 - 62, 42 + 124, 37 + 124)));
}

void TestSceneSelection::singleHandlesAtScaleTwo()
{
    Canvas c(2.0);
    const quint64 a = addRect(c.doc, 20, 10);
    c.attach();
    c.select({a});
    QCOMPARE(c.scene.currentViewScale(), 2.0);
    const QPolygonF box = c.scene.singleSelectionOBB();
    QCOMPARE(box.size(), 4);
    QCOMPARE(box[0], QPointF(-10, -5));
    QCOMPARE(box[2], QPointF(10, 5));
    // 22 px beyond the top edge: 11 mm.
    const QPointF rotate = c.scene.singleSelectionRotateHandle();
    QCOMPARE(rotate, QPointF(0, -16));
    // 12 px along the diagonal from the bottom-left to the top-right corner.
    const QPointF scale = c.scene.singleSelectionScaleHandle();
    const QPointF d = QPointF(20, -10) / std::hypot(20.0, 10.0);
    // 12 px are 6 mm here, which puts the handle at about (15.37, -7.68).
    QCOMPARE(scale, QPointF(10, -5) + d * 6.0);
    // The press square is 12 mm wide (12 px half side at 2 px/mm).
    QVERIFY(c.scene.isOnHandle(rotate + QPointF(5.9, 5.9)));
    QVERIFY(!c.scene.isOnHandle(rotate + QPointF(6.1, 0)));
    QVERIFY(c.scene.isOnHandle(scale + QPointF(-5.9, 5.9)));
    // Hovering uses a smaller square than pressing: 8 px, or 4 mm, to each side.
    QVERIFY(c.scene.isOverInteractiveHandle(rotate + QPointF(3.9, 0)));
    QVERIFY(!c.scene.isOverInteractiveHandle(rotate + QPointF(4.1, 0)));
}

void TestSceneSelection::multiHandlesAboveTheUnion()
{
    Canvas c(2.0);
    const quint64 a = addRect(c.doc, 20, 10);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(30, 0));
    c.attach();
    c.select({a, b});
    const QRectF u = c.scene.computeSelectionUnionBounds();
    QCOMPARE(u, QRectF(-10, -5, 45, 10));
    // The union spans x -10..35, so its middle is 12.5; 22 px or 11 mm above the top edge at -5
    // gives -16. The scale handle below is also 11 mm beyond the right edge: 35 + 11 = 46.
    QCOMPARE(c.scene.multiRotateHandleCenter(), QPointF(12.5, -16));
    QCOMPARE(c.scene.singleRotateHandleCenter(), QPointF(12.5, -16));
    QCOMPARE(c.scene.multiScaleHandleCenter(), QPointF(46, -16));
    QVERIFY(c.scene.singleSelectionOBB().isEmpty());
    // With several objects a press reaches only 4 mm from the centre on each axis, against 6 mm
    // for a single selection.
    QVERIFY(c.scene.isOnHandle(QPointF(12.5 + 3.9, -16)));
    QVERIFY(!c.scene.isOnHandle(QPointF(12.5 + 4.1, -16)));
}

void TestSceneSelection::controlPointBeatsCentreHandle_data()
{
    QTest::addColumn<double>("pixelsFromCorner");
    QTest::addColumn<bool>("onCentre");
    QTest::newRow("7 px from a corner") << 7.0 << false;
    QTest::newRow("9 px from a corner") << 9.0 << true;
}

void TestSceneSelection::controlPointBeatsCentreHandle()
{
    QFETCH(double, pixelsFromCorner);
    QFETCH(bool, onCentre);
    Canvas c(2.0);
    const quint64 a = addRect(c.doc, 10, 10); // corners at (±5, ±5); centre square ±7 mm
    c.attach();
    c.select({a});
    // The distance runs along the diagonal, so each axis gets it divided by the root of two. 7 px
    // become 2.47 mm and a press at (2.53, 2.53); 9 px become 3.18 mm and (1.82, 1.82). Both
    // points lie in the centre square, so only the distance to the corner decides.
    const double mm = pixelsFromCorner / 2.0 / std::sqrt(2.0);
    const QPointF press(5 - mm, 5 - mm);
    quint64 id = 0;
    QCOMPARE(c.scene.isOnCenterHandle(press, id), onCentre);
    QCOMPARE(id, onCentre ? a : quint64(0));
}

void TestSceneSelection::lockedHiddenOrFrozenHaveNoHandle()
{
    Canvas c(2.0);
    const quint64 a = addRect(c.doc, 20, 10);
    c.attach();
    c.select({a});
    quint64 id = 0;
    // Shows that the handle is there to begin with; without this the refusals below would prove
    // nothing.
    QVERIFY(c.scene.isOnCenterHandle(QPointF(0, 0), id));
    c.doc.setEditable(false);
    QVERIFY(!c.scene.isOnCenterHandle(QPointF(0, 0), id));
    c.doc.setEditable(true);
    // The flags are set on the object with no notifyObjectChanged call here, so the handle queries
    // have to go by its present state. Each state is undone before the next one, so that each is
    // tested alone.
    c.doc.findById(a)->setLocked(true);
    QVERIFY(!c.scene.isOnHandle(QPointF(0, 0)));
    QVERIFY(!c.scene.isOnHandle(c.scene.singleSelectionRotateHandle()));
    QVERIFY(!c.scene.isOverInteractiveHandle(QPointF(-10, -5)));
    c.doc.findById(a)->setLocked(false);
    c.doc.findById(a)->setVisible(false);
    QVERIFY(!c.scene.isOnCenterHandle(QPointF(0, 0), id));
}

void TestSceneSelection::guardPublishesOnceAtTheOutermostEnd()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    QSignalSpy executor(c.doc.executor(), &CommandExecutor::selectionChanged);
    QSignalSpy finished(&c.scene, &MarkScene::selectionBatchFinished);
    {
        // The guards publish when they are destroyed, so the braces set the moment. The end of the
        // inner one must stay silent, because the outer one is still open.
        MarkScene::SelectionBatchGuard outer(&c.scene);
        c.item(a)->setSelected(true);
        {
            MarkScene::SelectionBatchGuard inner(&c.scene);
            c.item(b)->setSelected(true);
        }
        QCOMPARE(executor.count(), 0);
        QCOMPARE(finished.count(), 0);
    }
    QCOMPARE(executor.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(QSet<quint64>(c.doc.executor()->selection().cbegin(), c.doc.executor()->selection().cend()),
             (QSet<quint64>{a, b}));

    // Outside a guard every change goes straight through.
    c.item(b)->setSelected(false);
    // The spy still holds the signal from the batch, so one more makes 2.
    QCOMPARE(executor.count(), 2);
    QCOMPARE(c.doc.executor()->selection(), QList<quint64>{a});
}

void TestSceneSelection::executorSelectionDropsChildren()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    const quint64 d = addRect(c.doc, 10, 10, QPointF(40, 0));
    c.attach();
    const quint64 g = c.doc.executor()->groupObjects({a, b}, 0);
    QVERIFY(g);
    QSignalSpy finished(&c.scene, &MarkScene::selectionBatchFinished);
    // The unchecked setter lets a group member through; the scene skips it.
    c.doc.executor()->setSelection({a, d});
    QCOMPARE(c.scene.selectedItems().size(), 1);
    QVERIFY(c.item(d)->isSelected());
    // The scene's filtered result is written back, so the executor ends up with d alone as well.
    QCOMPARE(c.doc.executor()->selection(), QList<quint64>{d});
    QCOMPARE(finished.count(), 1);
}

void TestSceneSelection::equalExecutorSelectionIsSilent()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a, b});
    QSignalSpy scene(&c.scene, &QGraphicsScene::selectionChanged);
    QSignalSpy finished(&c.scene, &MarkScene::selectionBatchFinished);
    // Order and duplicates do not matter: b, a, b names the same two objects that are selected
    // already.
    c.doc.executor()->setSelection({b, a, b});
    QCOMPARE(scene.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestSceneSelection::singleSelectionSetsCurrentLayer()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10, QPointF(), 7);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0), 3);
    c.attach();
    QCOMPARE(c.doc.currentLayer(), 0);
    c.select({a});
    QCOMPARE(c.doc.currentLayer(), 7);
    c.select({a, b});
    // Two objects on layers 7 and 3 leave the current layer as it was, although b was added to the
    // selection.
    QCOMPARE(c.doc.currentLayer(), 7);
    c.select({b});
    QCOMPARE(c.doc.currentLayer(), 3);
}

void TestSceneSelection::dragFromItemSelectsOnce()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a});
    QSignalSpy executor(c.doc.executor(), &CommandExecutor::selectionChanged);
    QSignalSpy finished(&c.scene, &MarkScene::selectionBatchFinished);
    auto* item = static_cast<PathItem*>(c.item(b));
    QVERIFY(c.scene.beginDragFromItem(item, QPointF(20, 0)));
    // The selection goes from a to b, yet the executor reports one change, with no step in between
    // where nothing or both are selected.
    QCOMPARE(executor.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(c.doc.executor()->selection(), QList<quint64>{b});
    QCOMPARE(c.scene.pressedItem(), item);
    QVERIFY(!c.scene.isActuallyDragging());
    QVERIFY(!c.scene.isTransforming());
    // Already selected: no further change.
    QVERIFY(c.scene.beginDragFromItem(item, QPointF(20, 0)));
    QCOMPARE(executor.count(), 1);
}

void TestSceneSelection::dragFromItemRefusedWhenLockedOrReadOnly()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    auto* item = static_cast<PathItem*>(c.item(a));
    c.doc.findById(a)->setLocked(true);
    QVERIFY(!c.scene.beginDragFromItem(item, QPointF()));
    // Unlocked again, so that the next refusal comes from the read-only document and not from the
    // lock.
    c.doc.findById(a)->setLocked(false);
    c.doc.setEditable(false);
    QVERIFY(!c.scene.beginDragFromItem(item, QPointF()));
    // A refused drag must not select the item as a side effect.
    QVERIFY(!item->isSelected());
    QVERIFY(!c.scene.beginDragFromItem(nullptr, QPointF()));
}

QTEST_MAIN(TestSceneSelection)
#include "tst_sceneselection.moc"
