/*
 * Checks what a canvas item reports and does for the document object behind it: padded bounds, hit
 * area, thinned path, cache mode, the dialog a double click opens and the hand-over of a press to
 * the scene. The usual path is to fill a Canvas document, attach it so that items exist, fetch the
 * item by object id, act on it and compare. A few geometry checks wrap a bare TestObject without a
 * scene. Dialog tests create a RecordingPrompts before the double click, which answers for the
 * user and logs the call.
 */
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvasfixture.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "common/testobjects.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "objects/texttesthelpers.h"
#include "settings/appsettings.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

using namespace CanvasTest;

class TestPathItem : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. The settings object is
    // shared by the whole process, so the area is set again rather than relied on.
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void boundsArePadded_data();
    void boundsArePadded();
    void longPolylineIsThinned();
    void openLineIsHitSixPixelsWide_data();
    void openLineIsHitSixPixelsWide();
    void closedOutlineIsHitInsideAndAlongItsEdge();
    void openSubpathsAmongSeveralCanBeHit();
    void heavyOpenOutlineIsHitByItsBox();
    void lodBuckets_data();
    void lodBuckets();
    void cacheModes_data();
    void cacheModes();
    void thinnedLinesSpanTheWholeFill_data();
    void thinnedLinesSpanTheWholeFill();
    void arcTextCentreMarkerIsInsideTheBounds();
    void subPixelEmptyBoundaryDoesNotRebuildAgain();
    void unchangedTextDialogKeepsRedo();
    void changedTextDialogIsOneStep();
    void barcodeDialogHonoursLockAndEditable_data();
    void barcodeDialogHonoursLockAndEditable();
    void cancelledDialogChangesNothing();
    void linkedTextDialogHasTheHrtTitle();
    void pressOnUnlockedItemHandsTheDragToTheScene();
    void pressOnLockedItemOnlySelects();
    void itemFollowsTurnsAndScalesBackToPlain();
};

// The padding is 1 mm or 1 % of the longer side, whichever is more. For 20 × 10 the percentage is
// 0.2 mm, so 1 mm applies and the width becomes 22; for 400 × 100 it is 4 mm on both axes, so the
// height of 100 grows to 108.
void TestPathItem::boundsArePadded_data()
{
    QTest::addColumn<QPainterPath>("path");
    QTest::addColumn<QRectF>("bounds");
    QTest::newRow("small: 1 mm") << TestObject::rect(-10, -5, 20, 10) << QRectF(-11, -6, 22, 12);
    QTest::newRow("large: 1 % of the longer side") << TestObject::rect(0, 0, 400, 100)
                                                    << QRectF(-4, -4, 408, 108);
    // A lone moveTo gives a path with a position but no extent. It gets half a millimetre per
    // side, not a whole one: 3 − 0.5 = 2.5.
    QPainterPath point;
    point.moveTo(3, 4);
    QTest::newRow("point: 1 mm square") << point << QRectF(2.5, 3.5, 1, 1);
}

void TestPathItem::boundsArePadded()
{
    QFETCH(QPainterPath, path);
    QFETCH(QRectF, bounds);
    TestObject object;
    object.setPath(path);
    PathItem item(&object);
    QCOMPARE(item.boundingRect(), bounds);
    QCOMPARE(item.type(), 65537);
}

void TestPathItem::longPolylineIsThinned()
{
    PathItem::setSimplifyIntervalMs(30);
    Canvas c;
    const quint64 id = addPolyline(c.doc, zigzag(12000));
    c.attach();
    PathItem* item = c.item(id);
    QCOMPARE(item->elementCount(), 12000);
    QVERIFY(item->isHeavy());
    const QPainterPath& full = c.doc.findById(id)->localPath();
    const QPainterPath& thin = item->simplifiedPath();
    // Points 0, 6, 12, ..., 11994 and the last point.
    QCOMPARE(thin.elementCount(), 1 + 1999 + 1);
    // With 12000 points the stride is 6, so thinned element k is source point 6k: 1 gives 6 and
    // 1999 gives 11994. The final element breaks the stride, because 11999 is not a multiple of 6
    // and without it the thin line would stop short of the real end.
    QCOMPARE(QPointF(thin.elementAt(1)), QPointF(full.elementAt(6)));
    QCOMPARE(QPointF(thin.elementAt(1999)), QPointF(full.elementAt(11994)));
    QCOMPARE(QPointF(thin.elementAt(2000)), QPointF(full.elementAt(11999)));
    // The fast rendering after a geometry change ends with the interval.
    QVERIFY(item->isSimplifiedActive());
    QTRY_VERIFY(!item->isSimplifiedActive());
    PathItem::setSimplifyIntervalMs(PathItem::kSimplifyIntervalMs);
}

void TestPathItem::openLineIsHitSixPixelsWide_data()
{
    QTest::addColumn<double>("viewScale");
    QTest::addColumn<double>("objectScale");
    QTest::newRow("1 px/mm") << 1.0 << 1.0;
    QTest::newRow("8 px/mm") << 8.0 << 1.0;
    QTest::newRow("0.25 px/mm") << 0.25 << 1.0;
    QTest::newRow("object scaled 3") << 2.0 << 3.0;
}

void TestPathItem::openLineIsHitSixPixelsWide()
{
    QFETCH(double, viewScale);
    QFETCH(double, objectScale);
    Canvas c(viewScale);
    const quint64 id = addLine(c.doc, QLineF(-10, 0, 10, 0));
    c.doc.findById(id)->setScale(QPointF(objectScale, objectScale));
    c.attach();
    PathItem* item = c.item(id);
    // Turns a pixel distance into item coordinates. In the last row 2.9 px is 1.45 mm in the scene
    // at 2 px/mm, and about 0.48 in the item, whose object is scaled by 3.
    auto hits = [&](double pixelsOff) {
        return item->shape().contains(item->mapFromScene(QPointF(0, pixelsOff / viewScale)));
    };
    QVERIFY(hits(0.0));
    QVERIFY(hits(2.9));
    QVERIFY(hits(-2.9));
    QVERIFY(!hits(3.2));
}

void TestPathItem::closedOutlineIsHitInsideAndAlongItsEdge()
{
    Canvas c;
    const quint64 id = addRect(c.doc, 20, 10);
    c.attach();
    // The 20 × 10 rectangle is centred on the origin, so it spans x from −10 to 10. shape() ends
    // at that edge and refuses x = 12, while contains() below accepts it; for a closed outline the
    // two give different answers.
    QVERIFY(c.item(id)->shape().contains(QPointF(3, 2)));
    QVERIFY(!c.item(id)->shape().contains(QPointF(12, 0)));
    // A hit takes the edge too, and three pixels beside it.
    QVERIFY(c.item(id)->contains(QPointF(3, 2)));
    QVERIFY(c.item(id)->contains(QPointF(10, 0))); // on the edge
    QVERIFY(c.item(id)->contains(QPointF(12, 0))); // 2 px out
    QVERIFY(c.item(id)->contains(QPointF(8, 0)));  // 2 px in
    QVERIFY(!c.item(id)->contains(QPointF(14, 0)));
}

void TestPathItem::openSubpathsAmongSeveralCanBeHit()
{
    TestObject object;
    QPainterPath p;
    // addRect closes its subpath, the two lines stay open. An open line has no inside, so it can
    // be hit only through a band along it, even when the same path also holds a closed part.
    p.addRect(0, 0, 10, 10);
    p.moveTo(20, 0);
    p.lineTo(40, 0);
    p.moveTo(20, 10);
    p.lineTo(40, 10);
    object.setPath(p);
    PathItem item(&object);
    QVERIFY(item.shape().contains(QPointF(5, 5))); // the closed square, inside
    QVERIFY(item.shape().contains(QPointF(30, 2))); // 2 px from an open line
    QVERIFY(item.shape().contains(QPointF(30, 9)));
    QVERIFY(!item.shape().contains(QPointF(30, 5))); // between the lines
}

void TestPathItem::heavyOpenOutlineIsHitByItsBox()
{
    Canvas c;
    const quint64 id = addPolyline(c.doc, zigzag(6000));
    c.attach();
    PathItem* item = c.item(id);
    const QRectF b = c.doc.findById(id)->localBounds();
    // The 1 mm margin matches the bounds' padding: 6000 points span 59.99 mm, whose 1 % is less
    // than 1 mm. A band along the line would reach 3 px, which is 3 mm at this view scale, so the
    // comparison also tells the two kinds of shape apart.
    QCOMPARE(item->shape().boundingRect(), b.adjusted(-1, -1, 1, 1));
}

void TestPathItem::lodBuckets_data()
{
    QTest::addColumn<double>("viewScale");
    QTest::addColumn<int>("bucket");
    QTest::newRow("0.1") << 0.1 << 0;
    QTest::newRow("0.3") << 0.3 << 1;
    QTest::newRow("0.7") << 0.7 << 2;
    QTest::newRow("1.5") << 1.5 << 3;
    QTest::newRow("3") << 3.0 << 4;
}

void TestPathItem::lodBuckets()
{
    QFETCH(double, viewScale);
    QFETCH(int, bucket);
    Canvas c(viewScale);
    const quint64 id = addRect(c.doc, 10, 10);
    c.attach();
    QCOMPARE(c.item(id)->currentLodBucket(), bucket);

    TestObject loose;
    loose.setPath(TestObject::rect(0, 0, 1, 1));
    PathItem alone(&loose);
    // Without a scene there is no view scale to read; the item then answers 2, the same bucket as
    // 0.7 px/mm.
    QCOMPARE(alone.currentLodBucket(), 2); // no scene
}

// A cached pixmap is used for an item that is costly to draw and small on screen. The first two
// rows share a 12000-point path of 119.99 mm: at 1 px/mm it is cached, at 40 px/mm the pixmap
// would be about 4800 px wide and it is not. The last row is small but cheap.
void TestPathItem::cacheModes_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("viewScale");
    QTest::addColumn<int>("mode");
    // A zigzag of n points spans (n - 1) * 0.01 mm.
    QTest::newRow("heavy, 120 px wide") << 12000 << 1.0 << int(QGraphicsItem::DeviceCoordinateCache);
    QTest::newRow("heavy, 4800 px wide") << 12000 << 40.0 << int(QGraphicsItem::NoCache);
    QTest::newRow("light") << 100 << 1.0 << int(QGraphicsItem::NoCache);
}

void TestPathItem::cacheModes()
{
    QFETCH(int, points);
    QFETCH(double, viewScale);
    QFETCH(int, mode);
    Canvas c(viewScale);
    const quint64 id = addPolyline(c.doc, zigzag(points));
    c.attach();
    QCOMPARE(int(c.item(id)->cacheMode()), mode);
}

void TestPathItem::thinnedLinesSpanTheWholeFill_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("lastIndex");
    QTest::newRow("fits") << 10 << 10 << 10 << 9;
    QTest::newRow("one and a half times") << 15 << 10 << 8 << 14;
    QTest::newRow("twice") << 20 << 10 << 10 << 18;
    QTest::newRow("two and a half times") << 25 << 10 << 9 << 24;
}

void TestPathItem::thinnedLinesSpanTheWholeFill()
{
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(int, kept);
    QFETCH(int, lastIndex);
    QList<QLineF> source;
    for (int i = 0; i < count; ++i)
        source << QLineF(0, i, 1, i);
    const QList<QLineF> thin = PathItem::thinLines(source, limit);
    QCOMPARE(thin.size(), kept);
    QCOMPARE(thin.first(), source.first());
    QCOMPARE(thin.last(), source[lastIndex]);
}

void TestPathItem::arcTextCentreMarkerIsInsideTheBounds()
{
    Canvas c;
    quint64 id = 0;
    MarkText* raw = addText(c.doc, QStringLiteral("ARC"), &id);
    if (!raw)
        QSKIP("DejaVu Sans is not installed");
    raw->setLayoutMode(MarkText::Arc);
    raw->setArcDiameter(60);
    c.attach();
    const QPointF centre = raw->arcCenterLocal();
    const QRectF marker(centre - QPointF(6, 6), centre + QPointF(6, 6));
    QVERIFY(!raw->localBounds().contains(marker)); // the case that matters
    // Qt expects an item to paint inside its boundingRect. A marker drawn outside it could be cut
    // off or leave traces behind when the item moves.
    QVERIFY(c.item(id)->boundingRect().contains(marker));
}

void TestPathItem::subPixelEmptyBoundaryDoesNotRebuildAgain()
{
    Canvas c(1.0);
    c.doc.setGeometryDebounceMs(0);
    const quint64 id = addRect(c.doc, 10, 10);
    MarkObject* object = c.doc.findById(id);
    object->setFillParams(0, hatch(0.1, 6.0)); // the inset leaves nothing
    object->rebuildGeometryCache();
    // Valid and empty at once: the square has 5 mm from edge to centre, so an inset of 6 mm leaves
    // no boundary, and that is a finished result, not a missing one.
    QVERIFY(object->isGeometryCacheValid());
    QVERIFY(object->getFillBoundary(0).isEmpty());
    c.attach();
    // Counting starts after attach, so only what the render causes is seen. Were an empty boundary
    // taken for a missing cache, painting would rebuild it, report a change and so bring on the
    // next paint.
    QSignalSpy changed(&c.doc, &MarkDocument::objectChanged);
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    c.scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(-50, -50, 100, 100));
    painter.end();
    QCOMPARE(changed.count(), 0);
}

void TestPathItem::unchangedTextDialogKeepsRedo()
{
    Canvas c;
    quint64 id = 0;
    if (!addText(c.doc, QStringLiteral("AB"), &id))
        QSKIP("DejaVu Sans is not installed");
    c.attach();
    CommandExecutor* ex = c.doc.executor();
    // Leaves one undone command to redo. Pushing a new command onto a QUndoStack throws such
    // commands away, so canRedo() at the end shows that the dialog pushed nothing.
    QVERIFY(ex->setTextCharSpacing(id, 1.5));
    QVERIFY(ex->undo());
    QVERIFY(ex->canRedo());
    RecordingPrompts prompts;
    prompts.textEdit = [](TextEditValues&) {};
    doubleClick(c.scene, c.item(id));
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("editText|编辑文字|AB")});
    QVERIFY(ex->canRedo());
}

void TestPathItem::changedTextDialogIsOneStep()
{
    Canvas c;
    quint64 id = 0;
    MarkText* raw = addText(c.doc, QStringLiteral("AB"), &id);
    if (!raw)
        QSKIP("DejaVu Sans is not installed");
    c.attach();
    RecordingPrompts prompts;
    prompts.textEdit = [](TextEditValues& v) {
        v.text = QStringLiteral("XYZ");
        v.charSpacing = 2.0;
    };
    const int before = c.doc.executor()->undoStack()->count();
    doubleClick(c.scene, c.item(id));
    QCOMPARE(raw->text(), QStringLiteral("XYZ"));
    QCOMPARE(raw->charSpacing(), 2.0);
    QCOMPARE(c.doc.executor()->undoStack()->count(), before + 1);
    QCOMPARE(c.doc.executor()->undoStack()->undoText(), QStringLiteral("编辑文字"));
}

void TestPathItem::barcodeDialogHonoursLockAndEditable_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("applied");
    QTest::newRow("free") << false << true << true;
    QTest::newRow("object locked") << true << true << false;
    QTest::newRow("document read-only") << false << false << false;
}

void TestPathItem::barcodeDialogHonoursLockAndEditable()
{
    QFETCH(bool, locked);
    QFETCH(bool, editable);
    QFETCH(bool, applied);
    Canvas c;
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setText(QStringLiteral("12345"));
    MarkBarcode* raw = barcode.get();
    const quint64 id = c.doc.addObject(std::move(barcode));
    c.attach();
    raw->setLocked(locked);
    c.doc.setEditable(editable);
    RecordingPrompts prompts;
    prompts.barcodeEdit = [](BarcodeEditValues& v) { v.text = QStringLiteral("67890"); };
    const int before = c.doc.executor()->undoStack()->count();
    doubleClick(c.scene, c.item(id));
    // The dialog opens in the refused rows too, with the current text. The lock and the editable
    // flag take effect when its values are applied.
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("editBarcode|编辑条码|12345")});
    QCOMPARE(raw->text(), applied ? QStringLiteral("67890") : QStringLiteral("12345"));
    QCOMPARE(c.doc.executor()->undoStack()->count(), before + (applied ? 1 : 0));
    if (applied)
        QCOMPARE(c.doc.executor()->undoStack()->undoText(), QStringLiteral("编辑条码"));
}

void TestPathItem::cancelledDialogChangesNothing()
{
    Canvas c;
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setText(QStringLiteral("12345"));
    const quint64 id = c.doc.addObject(std::move(barcode));
    c.attach();
    RecordingPrompts prompts; // no answers: cancelled
    const int before = c.doc.executor()->undoStack()->count();
    doubleClick(c.scene, c.item(id));
    QCOMPARE(prompts.calls.size(), 1);
    QCOMPARE(c.doc.executor()->undoStack()->count(), before);
    // Accepted without a change: no step.
    prompts.barcodeEdit = [](BarcodeEditValues&) {};
    doubleClick(c.scene, c.item(id));
    QCOMPARE(c.doc.executor()->undoStack()->count(), before);
}

void TestPathItem::linkedTextDialogHasTheHrtTitle()
{
    Canvas c;
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setText(QStringLiteral("12345"));
    MarkBarcode* raw = barcode.get();
    const quint64 id = c.doc.addObject(std::move(barcode));
    c.attach();
    QVERIFY(c.doc.executor()->setBarcodeHrtMode(id, MarkBarcode::HrtCustomText));
    // The mode change makes a separate text object, linked to the barcode and with an id and item
    // of its own. The double click goes to that item, and its dialog opens with the barcode's
    // text.
    const quint64 textId = raw->customHrtTextId();
    QVERIFY(c.item(textId));
    RecordingPrompts prompts;
    doubleClick(c.scene, c.item(textId));
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("editText|编辑 HRT 文字（内容跟随条码）|12345")});
}

namespace {

// Delivers a left press straight to the item, past the scene's own press handling, so the result
// comes from the item's handler. QGraphicsScene::sendEvent needs the item to be in this scene.
void press(QGraphicsScene& scene, QGraphicsItem* item)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    event.setScenePos(item->sceneBoundingRect().center());
    event.setAccepted(false);
    scene.sendEvent(item, &event);
}

} // namespace

void TestPathItem::pressOnUnlockedItemHandsTheDragToTheScene()
{
    Canvas c;
    const quint64 id = addRect(c.doc, 10, 10);
    c.attach();
    QSignalSpy finished(&c.scene, &MarkScene::selectionBatchFinished);
    press(c.scene, c.item(id));
    QCOMPARE(c.scene.pressedItem(), c.item(id));
    QVERIFY(c.item(id)->isSelected());
    QCOMPARE(finished.count(), 1); // selected by the scene, in one guard
    QCOMPARE(c.doc.executor()->selection(), QList<quint64>{id});
}

void TestPathItem::pressOnLockedItemOnlySelects()
{
    Canvas c;
    const quint64 id = addRect(c.doc, 10, 10);
    c.doc.findById(id)->setLocked(true);
    c.attach();
    QSignalSpy finished(&c.scene, &MarkScene::selectionBatchFinished);
    press(c.scene, c.item(id));
    // With no pressed item the scene has nothing to drag, yet the locked object still becomes
    // selected.
    QVERIFY(!c.scene.pressedItem());
    QVERIFY(c.item(id)->isSelected()); // the base handler's selection
    QCOMPARE(finished.count(), 0);
}

QTEST_MAIN(TestPathItem)
// Items keep no transform while their object has none; a turned or scaled
// object's item follows it, and back to plain, its item is plain again.
void TestPathItem::itemFollowsTurnsAndScalesBackToPlain()
{
    Canvas c;
    const quint64 id = addRect(c.doc, 20, 10, QPointF(20, 15));
    c.attach();
    PathItem* item = c.item(id);
    QVERIFY(item->transform().isIdentity());
    // These are padded bounds, 22 × 12 for the 20 × 10 rectangle, so the turned item should stand
    // 22 high.
    const QRectF plain = item->sceneBoundingRect();
    CommandExecutor* ex = c.doc.executor();
    QVERIFY(ex->setRotation(id, 90));
    // The item takes the new rotation some time after the command returns, so the checks poll
    // while events run.
    QTRY_VERIFY(!item->transform().isIdentity());
    // turned a quarter about its centre: as tall as it was wide
    QTRY_VERIFY(std::abs(item->sceneBoundingRect().height() - plain.width()) < 1e-6);
    QVERIFY(ex->setRotation(id, 0));
    QTRY_VERIFY(item->transform().isIdentity());
    QCOMPARE(item->sceneBoundingRect(), plain);
}

#include "tst_pathitem.moc"
