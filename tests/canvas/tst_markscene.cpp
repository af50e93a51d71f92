/*
 * Drives a MarkScene through real document changes and checks that its PathItems, signals, fill
 * queue and spatial index keep up. Changes reach the scene at once, at the end of a batch, or on
 * unfreezing, and large imports and fill computations continue in slices from the event loop.
 * Tests therefore look at the queues before letting events run, then wait with QTRY macros until
 * they drain. The mark area lives in the shared AppSettings instance, which is set afresh before
 * every test.
 */
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"
#include "common/testobjects.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QtTest>

using namespace CanvasTest;

namespace {

// Counts by walking the scene itself rather than its id map, so an item that the map has lost or
// never knew still shows up.
int pathItemCount(const QGraphicsScene& scene)
{
    int n = 0;
    for (QGraphicsItem* item : scene.items())
        n += item->type() == PathItem::Type ? 1 : 0;
    return n;
}

// The cast is unchecked and a null lookup stays null. The lookup can itself create items that are
// still pending, so it is not a passive look at the scene.
PathItem* itemOf(const MarkScene& scene, quint64 id)
{
    return static_cast<PathItem*>(scene.itemForObject(id));
}

} // namespace

class TestMarkScene : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void oneItemPerTopLevelObject();
    void childrenHaveNoItem();
    void batchEmitsOnceAtItsEnd();
    void batchRemovalDetachesTheObject();
    void batchRefreshKeepsMovableInvariant();
    void editableFlagReachesEveryItem();
    void frozenChangesAreSilent();
    void unfreezingDropsOrphansWithAWarning();
    void topLevelItemThroughBrokenChains_data();
    void topLevelItemThroughBrokenChains();
    void sceneRectFollowsMarkArea_data();
    void sceneRectFollowsMarkArea();
    void viewScaleFallsBackToOne();
    void fillRequestIsQueuedOnce();
    void fillQueueDropsDeletedIds();
    void fillQueueSlicesByTheClock();
    void fillQueueRepaintsOnlyReadyItems();
    void resetQueuesStaleFills();
    void documentDestroyedFirstLeavesNoDanglingItems();
    void clearingManyObjectsKeepsOtherItems();
    void manyObjectsGetTheirItemsInSlices();
    void batchImportKeepsTheSpatialIndex();
    void indexDepthFollowsTheItemCount_data();
    void indexDepthFollowsTheItemCount();
};

void TestMarkScene::init()
{
    // The settings object outlives each test, and sceneRectFollowsMarkArea leaves other sizes in
    // it. Without this, later scenes would start from that area.
    AppSettings::instance()->setMarkAreaSize(100, 100);
}

void TestMarkScene::oneItemPerTopLevelObject()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    QCOMPARE(pathItemCount(scene), 1);
    // The literal pins the type value: QGraphicsItem::UserType is 65536, plus 1.
    QCOMPARE(scene.itemForObject(a)->type(), 65537);
    QCOMPARE(itemOf(scene, a)->object(), doc.findById(a));

    // Created after attaching, so signals from setDocument are not counted. The count is
    // cumulative: 1 after the add, 2 after the removal.
    QSignalSpy content(&scene, &MarkScene::sceneContentChanged);
    const quint64 b = addRect(doc, 5, 5, QPointF(20, 0));
    QCOMPARE(content.count(), 1);
    QCOMPARE(pathItemCount(scene), 2);
    QVERIFY(scene.itemForObject(b));

    doc.removeObject(b);
    QCOMPARE(content.count(), 2);
    QCOMPARE(pathItemCount(scene), 1);
    QVERIFY(!scene.itemForObject(b));
}

void TestMarkScene::childrenHaveNoItem()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    const quint64 b = addRect(doc, 10, 10, QPointF(20, 0));
    MarkScene scene;
    scene.setDocument(&doc);
    // Grouping turns two top-level objects into children of one new object, so the scene goes from
    // two items to one. A child then resolves to the group's item through its parent id.
    const quint64 g = doc.executor()->groupObjects({a, b}, 0);
    QVERIFY(g != 0);
    QVERIFY(scene.itemForObject(g));
    QVERIFY(!scene.itemForObject(a));
    QVERIFY(!scene.itemForObject(b));
    QCOMPARE(pathItemCount(scene), 1);
    QCOMPARE(scene.findTopLevelItemFor(doc.findById(a)), itemOf(scene, g));

    // Ungrouped, the members have items again.
    QVERIFY(doc.executor()->ungroupObject(g));
    QVERIFY(scene.itemForObject(a));
    QVERIFY(scene.itemForObject(b));
    QVERIFY(!scene.itemForObject(g));
}

void TestMarkScene::batchEmitsOnceAtItsEnd()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    QSignalSpy content(&scene, &MarkScene::sceneContentChanged);
    QSignalSpy sync(&scene, &MarkScene::batchSelectionSyncRequested);
    QSignalSpy geometry(&scene, &MarkScene::itemGeometryChanged);
    {
        MarkDocument::BatchGuard batch(&doc);
        addRect(doc, 5, 5, QPointF(20, 0));
        addRect(doc, 5, 5, QPointF(30, 0));
        // This object is moved, reported and then removed in the same batch. No geometry signal
        // may come out of it, neither now nor at the end.
        doc.findById(a)->setPosition(QPointF(3, 4));
        doc.notifyObjectChanged(a);
        doc.removeObject(a);
        QCOMPARE(content.count(), 0);
        QCOMPARE(sync.count(), 0);
        // A nested batch neither starts nor ends anything.
        doc.beginBatch();
        doc.endBatch();
        QCOMPARE(sync.count(), 0);
    }
    // Two adds, a move and a removal collapse into one content signal and one selection sync. The
    // item count is 1 + 2 − 1 = 2.
    QCOMPARE(content.count(), 1);
    QCOMPARE(sync.count(), 1);
    QCOMPARE(geometry.count(), 0);
    QCOMPARE(pathItemCount(scene), 2);
    QVERIFY(!scene.itemForObject(a));
}

void TestMarkScene::batchRemovalDetachesTheObject()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    PathItem* item = itemOf(scene, a);
    QVERIFY(item);
    {
        // removeObject hands ownership to the caller, who may destroy the object long before the
        // batch ends. The item must let go of it during the call, not in the work put off to the
        // batch end.
        MarkDocument::BatchGuard batch(&doc);
        // The caller destroys the object at once, inside the batch.
        std::unique_ptr<MarkObject> taken = doc.removeObject(a);
        QVERIFY(taken);
        taken.reset();
        // The item is still in the scene but no longer reaches the object.
        QVERIFY(item->scene() == &scene);
        QVERIFY(!item->object());
        QImage image(64, 64, QImage::Format_ARGB32);
        QPainter painter(&image);
        scene.render(&painter); // must not touch the destroyed object
    }
    // The item leaves the scene when the guard closes, so the raw pointer taken above must not be
    // used from here on.
    QCOMPARE(pathItemCount(scene), 0);
}

void TestMarkScene::batchRefreshKeepsMovableInvariant()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    QVERIFY(itemOf(scene, a)->flags() & QGraphicsItem::ItemIsMovable);
    {
        MarkDocument::BatchGuard batch(&doc);
        // The lock is changed inside a batch so that the refresh goes through the batch path. That
        // path has to work out the movable flag again just as a single change does, in both
        // directions.
        doc.findById(a)->setLocked(true);
        doc.notifyObjectChanged(a);
    }
    QVERIFY(!(itemOf(scene, a)->flags() & QGraphicsItem::ItemIsMovable));
    {
        MarkDocument::BatchGuard batch(&doc);
        doc.findById(a)->setLocked(false);
        doc.notifyObjectChanged(a);
    }
    QVERIFY(itemOf(scene, a)->flags() & QGraphicsItem::ItemIsMovable);
}

void TestMarkScene::editableFlagReachesEveryItem()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    const quint64 b = addRect(doc, 10, 10, QPointF(20, 0));
    doc.findById(b)->setLocked(true);
    MarkScene scene;
    scene.setDocument(&doc);
    QVERIFY(itemOf(scene, a)->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(!(itemOf(scene, b)->flags() & QGraphicsItem::ItemIsMovable));
    // An item is movable only if the document is editable and its own object is unlocked. Turning
    // editing back on must therefore free the first item but leave the locked one fixed.
    doc.setEditable(false);
    QVERIFY(!(itemOf(scene, a)->flags() & QGraphicsItem::ItemIsMovable));
    doc.setEditable(true);
    QVERIFY(itemOf(scene, a)->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(!(itemOf(scene, b)->flags() & QGraphicsItem::ItemIsMovable));
}

void TestMarkScene::frozenChangesAreSilent()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    scene.setFrozen(true);
    QSignalSpy content(&scene, &MarkScene::sceneContentChanged);
    QSignalSpy geometry(&scene, &MarkScene::itemGeometryChanged);
    {
        MarkDocument::BatchGuard batch(&doc);
        // Covers the batch path while frozen: neither this add nor the end of the batch may emit
        // anything. The changes below take the direct path.
        addRect(doc, 5, 5, QPointF(30, 0));
    }
    const quint64 b = addRect(doc, 5, 5, QPointF(20, 0));
    doc.findById(a)->setPosition(QPointF(7, 0));
    doc.notifyObjectChanged(a);
    QCOMPARE(content.count(), 0);
    QCOMPARE(geometry.count(), 0);
    QVERIFY(scene.itemForObject(b)); // the map stays consistent
    QCOMPARE(itemOf(scene, a)->pos(), QPointF(0, 0)); // not refreshed yet
    scene.setFrozen(false);
    QCOMPARE(itemOf(scene, a)->pos(), QPointF(7, 0)); // the owed refresh
    // The refresh on unfreezing is silent too; listeners get no content signal for what happened
    // meanwhile.
    QCOMPARE(content.count(), 0);
}

void TestMarkScene::unfreezingDropsOrphansWithAWarning()
{
    MarkDocument doc;
    addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    scene.setFrozen(true);
    // An item the map does not know, standing for an object the document
    // does not hold.
    TestObject stray;
    // The stray object is declared after the scene and so is destroyed before it. Its item has to
    // be gone by then, which the unfreeze below sees to.
    stray.setId(999);
    stray.setPath(TestObject::rect(0, 0, 1, 1));
    scene.addItem(new PathItem(&stray));
    QCOMPARE(pathItemCount(scene), 2);
    // Must be registered before the call that warns. QtTest fails the test if the message never
    // arrives, so this also asserts the warning.
    QTest::ignoreMessage(QtWarningMsg, "[scene] setFrozen(false): 清理孤儿 PathItem 999");
    scene.setFrozen(false);
    QCOMPARE(pathItemCount(scene), 1);
}

void TestMarkScene::topLevelItemThroughBrokenChains_data()
{
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("warning");
    // Object 1 names 2 and 2 names 1, so the climb meets id 1 a second time and reports it as the
    // place of the cycle.
    QTest::newRow("cycle") << "cycle" << "[scene] findTopLevelItemFor: parentGroupId 循环引用，obj id=1 cycle at=1";
    QTest::newRow("missing parent") << "missing" << "[scene] findTopLevelItemFor: 父组不存在，obj id=1 missing parent=77";
    // The climb is bounded: 34 objects need 33 steps from the first to the top, one too many, and
    // the result is null without a warning. With 33 objects the 32 steps still succeed.
    QTest::newRow("33 steps, silently") << "deep" << "";
    QTest::newRow("32 steps reach the top") << "reachable" << "";
}

void TestMarkScene::topLevelItemThroughBrokenChains()
{
    QFETCH(QString, chain);
    QFETCH(QString, warning);
    MarkDocument doc;
    MarkScene scene;
    // Object i names object i + 1 as its parent; the last one is top-level
    // unless the chain is broken.
    const int length = chain == "deep" ? 34 : chain == "reachable" ? 33 : 2;
    for (int i = 1; i <= length; ++i) {
        auto object = std::make_unique<TestObject>();
        object->setId(quint64(i));
        object->setPath(TestObject::rect(0, 0, 1, 1));
        // A parent id of 0 marks a top-level object. The two branches below overwrite this for the
        // broken chains.
        object->setParentGroupId(i < length ? quint64(i + 1) : 0);
        if (chain == "cycle" && i == length)
            object->setParentGroupId(1);
        // With two objects this hits object 1, whose parent becomes 77, an id that nothing in the
        // document has. Object 2 stays top-level but is no longer on the path.
        if (chain == "missing" && i == length - 1)
            object->setParentGroupId(77);
        doc.addObject(std::move(object));
    }
    scene.setDocument(&doc);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    PathItem* top = scene.findTopLevelItemFor(doc.findById(1));
    if (chain == "reachable") {
        QVERIFY(top);
        QCOMPARE(top->object()->id(), quint64(length));
    } else {
        QVERIFY(!top);
    }
}

void TestMarkScene::sceneRectFollowsMarkArea_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QRectF>("markArea");
    QTest::addColumn<QRectF>("sceneRect");
    // The scene rect is a centred square reaching four times the longer side each way, but at
    // least 100 mm: 4 × 100 = 400 here, 4 × 20 = 80 raised to 100 in the next row, and 4 × 300 =
    // 1200 in the last.
    QTest::newRow("100 mm") << 100.0 << 100.0 << QRectF(-50, -50, 100, 100) << QRectF(-400, -400, 800, 800);
    QTest::newRow("20 mm raised to 100") << 20.0 << 20.0 << QRectF(-10, -10, 20, 20)
                                         << QRectF(-100, -100, 200, 200);
    QTest::newRow("300 x 200 mm") << 300.0 << 200.0 << QRectF(-150, -100, 300, 200)
                                  << QRectF(-1200, -1200, 2400, 2400);
}

void TestMarkScene::sceneRectFollowsMarkArea()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QRectF, markArea);
    QFETCH(QRectF, sceneRect);
    // Built before the size changes, so it can only be right by following the change. The
    // temporary scene below is built afterwards and reads the new size at construction.
    MarkScene scene;
    AppSettings::instance()->setMarkAreaSize(w, h);
    QCOMPARE(MarkScene(nullptr).sceneRect(), sceneRect);
    // The scene follows the settings' change signal.
    QCOMPARE(MarkScene::markAreaRect(), markArea);
    QCOMPARE(scene.sceneRect(), sceneRect);
}

void TestMarkScene::viewScaleFallsBackToOne()
{
    MarkScene scene;
    QCOMPARE(scene.currentViewScale(), 1.0);
    QGraphicsView view(&scene);
    view.setTransform(QTransform::fromScale(2.5, 2.5));
    QCOMPARE(scene.currentViewScale(), 2.5);
    // A scale this close to zero is not reported as it is; 1.0 comes back, the same value as with
    // no view at all.
    view.setTransform(QTransform::fromScale(0.0005, 0.0005));
    QCOMPARE(scene.currentViewScale(), 1.0);
}


void TestMarkScene::fillRequestIsQueuedOnce()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10);
    MarkScene scene;
    scene.setDocument(&doc);
    scene.requestFillCompute(a);
    scene.requestFillCompute(a);
    // No events have run since the two requests, so the queue still shows them, merged into one
    // entry. The wait below then lets it be worked off.
    QCOMPARE(scene.fillQueue(), QList<quint64>{a});
    QTRY_VERIFY(scene.fillQueue().isEmpty());
    scene.requestFillCompute(a); // computed: accepted again
    QCOMPARE(scene.fillQueue(), QList<quint64>{a});
}

void TestMarkScene::fillQueueDropsDeletedIds()
{
    MarkDocument doc;
    doc.setGeometryDebounceMs(0);
    const quint64 a = addRect(doc, 10, 10);
    const quint64 b = addRect(doc, 10, 10, QPointF(20, 0));
    doc.findById(b)->setFillParams(0, hatch(1.0));
    // Fill lines are only computed from a valid geometry cache, so the cache is built here before
    // the request is made.
    doc.findById(b)->rebuildGeometryCache();
    MarkScene scene;
    scene.setDocument(&doc);
    scene.requestFillCompute(a);
    scene.requestFillCompute(b);
    // The removed id sits ahead of the live one in the queue. It has to be skipped without holding
    // up the fill behind it, which the last check confirms.
    doc.removeObject(a);
    QTRY_VERIFY(scene.fillQueue().isEmpty());
    QVERIFY(!doc.findById(b)->fillLinesStale());
}

void TestMarkScene::fillQueueSlicesByTheClock()
{
    MarkDocument doc;
    doc.setGeometryDebounceMs(0);
    QList<quint64> ids;
    for (int i = 0; i < 4; ++i) {
        const quint64 id = addRect(doc, 10, 10, QPointF(15 * i, 0));
        doc.findById(id)->setFillParams(0, hatch(1.0));
        doc.findById(id)->rebuildGeometryCache();
        ids << id;
    }
    MarkScene scene;
    scene.setDocument(&doc);
    // Every reading of the clock advances it by 6 ms: the first object ends
    // at 6 ms (goes on), the second at 12 ms (over the budget).
    qint64 now = 0;
    scene.setFillSliceClock([&now] { return now += 6; });
    for (const quint64 id : ids)
        scene.requestFillCompute(id);
    QCOMPARE(scene.fillQueue().size(), 4);
    // Calling the slot directly runs exactly one slice with no event loop involved, so what is
    // left in the queue can be checked. Two of the four objects are done, and the rest follow from
    // the event loop.
    QMetaObject::invokeMethod(&scene, "processFillComputeQueue", Qt::DirectConnection);
    QCOMPARE(scene.fillQueue(), (QList<quint64>{ids[2], ids[3]}));
    QVERIFY(!doc.findById(ids[1])->fillLinesStale());
    QVERIFY(doc.findById(ids[2])->fillLinesStale());
    QTRY_VERIFY(scene.fillQueue().isEmpty());
}

void TestMarkScene::fillQueueRepaintsOnlyReadyItems()
{
    MarkDocument doc;
    // A long debounce keeps the automatic rebuild out of the way, so the cache stays invalid until
    // the test rebuilds it by hand.
    doc.setGeometryDebounceMs(1000);
    const quint64 a = addRect(doc, 10, 10);
    MarkObject* object = doc.findById(a);
    MarkScene scene;
    scene.setDocument(&doc);
    object->setFillParams(0, hatch(1.0));
    object->invalidateGeometryCache(); // awaits its debounced rebuild
    QVERIFY(!object->isGeometryCacheValid());

    // While the cache is stale the queue computes nothing and must not
    // repaint (a repaint would ask again at once, without end).
    QCoreApplication::processEvents(); // the repaints of attaching
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    scene.requestFillCompute(a);
    QMetaObject::invokeMethod(&scene, "processFillComputeQueue", Qt::DirectConnection);
    QVERIFY(object->fillLinesStale());
    // QGraphicsScene emits changed from the event loop, not at once. Without this the count of 0
    // would hold even if a repaint had been asked for.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);

    object->rebuildGeometryCache();
    scene.requestFillCompute(a);
    QMetaObject::invokeMethod(&scene, "processFillComputeQueue", Qt::DirectConnection);
    QVERIFY(!object->fillLinesStale());
    QTRY_VERIFY(changed.count() > 0);
}

void TestMarkScene::resetQueuesStaleFills()
{
    MarkDocument doc;
    doc.setGeometryDebounceMs(0);
    MarkScene scene;
    scene.setDocument(&doc);
    scene.requestFillCompute(12345); // an old request, dropped by the reset
    QTemporaryDir dir;
    {
        MarkDocument source;
        const quint64 a = addRect(source, 10, 10);
        // Only this object gets a fill. Of the two objects loaded later, just one may end up in
        // the queue.
        source.findById(a)->setFillParams(0, hatch(0.5));
        addRect(source, 10, 10, QPointF(20, 0));
        QVERIFY(source.saveToFile(dir.filePath("a.nuv")));
    }
    QSignalSpy content(&scene, &MarkScene::sceneContentChanged);
    QVERIFY(doc.loadFromFile(dir.filePath("a.nuv")));
    QCOMPARE(content.count(), 1);
    QCOMPARE(pathItemCount(scene), 2);
    // Loading queues the one filled object by itself, without a request. The id 12345 is gone, as
    // the entry left must resolve to an object with a fill.
    QCOMPARE(scene.fillQueue().size(), 1);
    QVERIFY(doc.findById(scene.fillQueue().first())->hasFill());
    QTRY_VERIFY(scene.fillQueue().isEmpty());
}

void TestMarkScene::documentDestroyedFirstLeavesNoDanglingItems()
{
    // Declared outside the block so that it outlives the document, the reverse of the order in the
    // other tests. The scene must drop its items and its document pointer when the document is
    // destroyed.
    MarkScene scene;
    {
        MarkDocument doc;
        addRect(doc, 10, 10);
        scene.setDocument(&doc);
        QCOMPARE(pathItemCount(scene), 1);
    }
    QCOMPARE(pathItemCount(scene), 0);
    QVERIFY(!scene.document());
}

// A large document is cleared in bulk: every object item goes, the view's
// own items stay where they were, and the scene takes new objects after.
void TestMarkScene::clearingManyObjectsKeepsOtherItems()
{
    MarkDocument doc;
    MarkScene scene;
    scene.setDocument(&doc);
    // The scene takes ownership in addItem. This item goes in before the import and lies below the
    // shapes, while the ellipse goes in after it and lies above, so the bulk clear has a foreign
    // item on both sides.
    auto* below = new QGraphicsRectItem(0, 0, 1, 1);
    below->setZValue(-5);
    scene.addItem(below);
    std::vector<std::unique_ptr<MarkObject>> shapes;
    for (int i = 0; i < 1500; ++i) {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 1, 1));
        // Integer division lays the shapes out in rows of 50: index 1499 lands at (49, 29).
        shape->setPosition(QPointF(i % 50, i / 50));
        shapes.push_back(std::move(shape));
    }
    QCOMPARE(doc.executor()->importObjectsBatch(std::move(shapes)).size(), 1500);
    auto* above = new QGraphicsEllipseItem(0, 0, 2, 2);
    above->setZValue(7);
    scene.addItem(above);
    QCOMPARE(pathItemCount(scene), 1500);

    doc.reset();
    QCOMPARE(pathItemCount(scene), 0);
    QCOMPARE(below->scene(), &scene);
    QCOMPARE(above->scene(), &scene);
    QCOMPARE(below->zValue(), -5.0);
    // Ascending order lists the lowest item first, here z −5 before z 7. Comparing the whole list
    // also proves that nothing else was left behind.
    QCOMPARE(scene.items(Qt::AscendingOrder), (QList<QGraphicsItem*>{below, above}));

    const quint64 id = addRect(doc, 3, 3);
    QCOMPARE(pathItemCount(scene), 1);
    QVERIFY(scene.itemForObject(id));
}

// After a large import the items come in slices, the event loop running
// between them; an item asked for before its slice is made at once.
void TestMarkScene::manyObjectsGetTheirItemsInSlices()
{
    MarkDocument doc;
    MarkScene scene;
    scene.setDocument(&doc);
    std::vector<std::unique_ptr<MarkObject>> shapes;
    for (int i = 0; i < 5000; ++i) {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 1, 1));
        shape->setPosition(QPointF(i % 50, i / 50));
        shapes.push_back(std::move(shape));
    }
    qint64 now = 0;
    scene.setFillSliceClock([&now] { return now += 1; }); // 1 ms per look: short slices
    const QList<quint64> ids = doc.executor()->importObjectsBatch(std::move(shapes));
    QCOMPARE(ids.size(), 5000);
    // The import has returned but no events have run since, so part of the items must still be
    // outstanding.
    QVERIFY(scene.pendingItemCount() > 0);
    QVERIFY(pathItemCount(scene) < 5000);
    doc.removeObject(ids.at(4998)); // gone before its slice: never made
    // After this one lookup nothing at all is pending, although the event loop has not run. The
    // total is 5000 − 1 = 4999, since the removed object gets no item.
    QVERIFY(scene.itemForObject(ids.last()));
    QCOMPARE(scene.pendingItemCount(), 0);
    QCOMPARE(pathItemCount(scene), 4999);
    QVERIFY(!scene.itemForObject(ids.at(4998)));

    doc.reset();
    std::vector<std::unique_ptr<MarkObject>> again;
    for (int i = 0; i < 3000; ++i) {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 1, 1));
        again.push_back(std::move(shape));
    }
    doc.executor()->importObjectsBatch(std::move(again));
    QVERIFY(scene.pendingItemCount() > 0);
    // Nobody asks for an item this time, so the event loop alone has to finish the remaining
    // slices. The counting clock set above is still in use.
    QTRY_COMPARE(scene.pendingItemCount(), 0);
    QCOMPARE(pathItemCount(scene), 3000);
}


// A batch import resets the document inside its batch; the scene's spatial
// index, set aside for the batch, is back afterwards (hit tests and painting
// of a large drawing would otherwise visit every item).
void TestMarkScene::batchImportKeepsTheSpatialIndex()
{
    MarkDocument doc;
    MarkScene scene;
    scene.setDocument(&doc);
    const QGraphicsScene::ItemIndexMethod before = scene.itemIndexMethod();
    // The tree is the QGraphicsScene default. Checking it first keeps the later comparisons from
    // passing on a scene that had no index to begin with.
    QCOMPARE(before, QGraphicsScene::BspTreeIndex);
    std::vector<std::unique_ptr<MarkObject>> shapes;
    for (int i = 0; i < 1500; ++i) {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 1, 1));
        shape->setPosition(QPointF(i % 40, i / 40));
        shapes.push_back(std::move(shape));
    }
    QCOMPARE(doc.executor()->importObjectsBatch(std::move(shapes)).size(), 1500);
    QCOMPARE(scene.itemIndexMethod(), before);
    addRect(doc, 3, 3); // an ordinary add afterwards leaves it alone
    QCOMPARE(scene.itemIndexMethod(), before);
}

// However the items came, the scene's spatial index ends as deep as for
// the same items made at once: added one at a time with a paint between
// each, or made in slices after a large reset (each slice indexed).
void TestMarkScene::indexDepthFollowsTheItemCount_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("one at a time") << QStringLiteral("single");
    QTest::newRow("slices after a reset") << QStringLiteral("slices");
}

void TestMarkScene::indexDepthFollowsTheItemCount()
{
    QFETCH(QString, how);
    constexpr int kCount = 4000;
    const auto square = [](int i) {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 1, 1));
        // A grid of 64 columns with a pitch of 1.5, evaluated from left to right: index 65 gives
        // column 1 and row 1, so (1.5, 1.5).
        shape->setPosition(QPointF(i % 64 * 1.5, i / 64 * 1.5));
        return shape;
    };
    // Paints nothing: looking items up by area is enough to make the scene bring its lazily
    // updated index up to date, as a real paint would.
    const auto paint = [](MarkScene& scene) { scene.items(QRectF(0, 0, 3, 3)); };

    MarkDocument batchDoc;
    {
        MarkDocument::BatchGuard batch(&batchDoc);
        for (int i = 0; i < kCount; ++i)
            batchDoc.addObject(square(i));
    }
    MarkScene atOnce;
    // The reference scene is attached only after the document is full, so it meets all 4000
    // objects at once.
    atOnce.setDocument(&batchDoc);
    paint(atOnce);
    const int depth = atOnce.bspTreeDepth();
    // Guards the comparison at the end, which would mean little if both depths were small or zero.
    QVERIFY2(depth >= 10, qPrintable(QString::number(depth)));

    MarkDocument doc;
    MarkScene scene;
    scene.setDocument(&doc);
    // Indexes the scene while it is still empty, so the depth has to grow with the items that
    // follow.
    paint(scene);
    if (how == QLatin1String("single")) {
        for (int i = 0; i < kCount; ++i) {
            doc.addObject(square(i));
            paint(scene);
        }
    } else {
        std::vector<std::unique_ptr<MarkObject>> shapes;
        for (int i = 0; i < kCount; ++i)
            shapes.push_back(square(i));
        qint64 now = 0;
        scene.setFillSliceClock([&now] { return now += 1; }); // 1 ms per look: short slices
        doc.executor()->importObjectsBatch(std::move(shapes));
        QVERIFY(scene.pendingItemCount() > 0);
        QTRY_COMPARE(scene.pendingItemCount(), 0);
    }
    QCOMPARE(pathItemCount(scene), kCount);
    // The depth is read only after a last lookup, so that items added since the previous one are
    // in the index.
    paint(scene);
    QCOMPARE(scene.bspTreeDepth(), depth);
    const QRectF corner(0, 0, 3, 3);
    // An equal depth alone does not show that the index is complete, so the same corner must also
    // yield as many items in both scenes.
    QCOMPARE(scene.items(corner, Qt::IntersectsItemBoundingRect).size(),
             atOnce.items(corner, Qt::IntersectsItemBoundingRect).size());
}

// Supplies a main with the application object that scenes and views need. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMarkScene)
#include "tst_markscene.moc"
