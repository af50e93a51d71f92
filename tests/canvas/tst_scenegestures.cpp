/*
 * Plays mouse gestures, clipboard calls, transforms and context menus on a scene and checks the
 * document's objects and the undo stack afterwards. The usual test builds a Canvas, attaches it,
 * selects by id and drives a SceneMouse through press, move and release. A gesture that commits
 * leaves one step on the stack, a refused or empty one none. Moving shifts only the items until
 * release, whereas rotating and scaling write to the objects as the pointer moves, so they have
 * more to put back when a job takes the document away.
 */
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvasfixture.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "document/markgroup.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "scenemouse.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QUndoStack>
#include <QtTest>
#include <future>
#include <thread>

using namespace CanvasTest;

namespace {

QUndoStack* stack(Canvas& c)
{
    return c.doc.executor()->undoStack();
}

// The selection's frame the scene keeps is where the selection is now.
bool selectionFrameFollows(Canvas& c)
{
    // Reads the kept frame first, because the refresh overwrites it; the other order would compare
    // the fresh frame with itself. The scene is left refreshed, so a second call right after tells
    // nothing.
    const QRectF kept = c.scene.selectionBounds();
    c.scene.refreshSelectionBounds();
    return kept == c.scene.selectionBounds();
}

QString lastStep(Canvas& c)
{
    // Text of the topmost command, or an empty string for an empty stack. count() still includes
    // undone commands, so after an undo this names the undone step, not the one undo() would take
    // next.
    QUndoStack* s = stack(c);
    return s->count() ? s->text(s->count() - 1) : QString();
}

bool near(const QPointF& a, const QPointF& b, double eps = 1e-9)
{
    return QLineF(a, b).length() <= eps;
}

QPointF scenePoint(const MarkObject* object, int index)
{
    // Control points are in the object's own coordinates, mouse events in the scene's. Mapping
    // through the world transform keeps the two in step wherever the object stands. The index must
    // exist.
    return object->worldTransform().map(object->controlPoints().at(index));
}

// An open Bézier through three anchors whose middle node has the given
// handles (manual smoothing).
MarkShape* addBezier(MarkDocument& doc, const QPointF& in, const QPointF& out, quint64* id)
{
    auto shape = std::make_unique<MarkShape>();
    // The nodes come first, since the handles are then set on node 1. Handles are offsets from
    // their anchor: (5, 0) is a point 5 mm to the anchor's right. The raw pointer is taken before
    // the move and stays usable while the document owns the shape.
    shape->setBezierNodes({QPointF(0, 0), QPointF(20, 0), QPointF(40, 0)}, false);
    shape->setBezierNodeHandles(1, in, out);
    MarkShape* raw = shape.get();
    *id = doc.addObject(std::move(shape));
    return raw;
}

QStringList enabledTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isEnabled())
            out << a->text();
    }
    return out;
}

// The document's lock held by another thread (a job) for its lifetime.
class LockedElsewhere
{
public:
    // Returns only after the other thread has made its try for the lock, so the code after the
    // declaration does not race it. The thread then waits on m_done and unlocks by itself, as a
    // mutex has to be released by the thread that took it.
    explicit LockedElsewhere(MarkDocument& doc)
        : m_thread([this, &doc] {
            doc.tryLock();
            m_locked.set_value();
            m_done.get_future().wait();
            doc.unlock();
        })
    {
        m_locked.get_future().wait();
    }
    ~LockedElsewhere()
    {
        // The signal comes before the join: the other way round, the join would wait for a thread
        // that waits for the signal. Once the join returns, unlock() has run, so the document is
        // free right after the scope ends.
        m_done.set_value();
        m_thread.join();
    }

private:
    // Members are built in the order declared, so the two promises have to stand before the
    // thread, whose function uses them as soon as it starts.
    std::promise<void> m_locked;
    std::promise<void> m_done;
    std::thread m_thread;
};

} // namespace

// Points are scene millimetres with y growing downwards, so a handle at y = −27 stands above the
// selection. The number given to Canvas is the view's pixels per millimetre; it decides how far a
// pixel distance, such as the drag threshold, reaches in the scene.
class TestSceneGestures : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // clipboard and structure
    void copyTakesBarcodeAndTextOnce();
    void twoPastesAreIndependent();
    void copiedGroupPastesAfterItsSourceIsDeleted();
    void groupingNeedsTwo();
    void deleteRefusedWhileNotEditable();
    // drags
    void belowThresholdNothingMoves();
    void tenMillimetreDragIsOneStep();
    void clickOrDragBackRecordsNothing();
    void dragSnapsToAnEndPoint_data();
    void dragSnapsToAnEndPoint();
    void shiftDragMovesTheSelection();
    void shiftPressWithOnlyLockedDoesNothing();
    void altCyclesStackedItems();
    void jobTakesTheDocumentMidDrag_data();
    void jobTakesTheDocumentMidDrag();
    void boostedItemForgottenWhenItsObjectGoes();
    void centreClickRestoresTheIndex();
    // transforms
    void rotateHandleTurnsTwoSquares();
    void editableLostMidRotationRestoresObjects();
    void singleScaleKeepsBottomLeft_data();
    void singleScaleKeepsBottomLeft();
    void multiScaleStartsWithoutAJump();
    void programmaticTransforms_data();
    void programmaticTransforms();
    void programmaticTransformsRefusedWhileNotEditable();
    void scaleOverTheShapeLimitMovesNothing();
    void multiScaleHandleStopsAtTheShapeLimit();
    void singleScaleHandleStopsAtTheShapeLimit();
    // control points
    void vertexDragSnapsAsOneStep();
    void handleDrags_data();
    void handleDrags();
    void handleAndNodeTies_data();
    void handleAndNodeTies();
    void twoPointPolylineKeepsItsVertex();
    void insertIndexAtInnerVertex();
    void doubleClickTogglesAutoSmooth();
    // context menu
    void menuEnabling_data();
    void menuEnabling();
    void insertNodeBesideSegment();
    void pasteWhereTheMenuOpened();
    void bezierInsertBesideTheCurveNotOnAHandle();
};

void TestSceneGestures::init()
{
    AppSettings::instance()->setMarkAreaSize(100, 100);
}

// ---- clipboard and structure ------------------------------------------------------------

void TestSceneGestures::copyTakesBarcodeAndTextOnce()
{
    Canvas c;
    auto barcode = std::make_unique<MarkBarcode>();
    barcode->setText(QStringLiteral("12345"));
    MarkBarcode* raw = barcode.get();
    const quint64 id = c.doc.addObject(std::move(barcode));
    c.attach();
    QVERIFY(c.doc.executor()->setBarcodeHrtMode(id, MarkBarcode::HrtCustomText));
    const quint64 textId = raw->customHrtTextId();
    QVERIFY(textId != 0 && c.item(textId));

    c.select({id});
    c.scene.copySelected();
    QCOMPARE(int(c.scene.clipboard().size()), 2);
    QCOMPARE(c.scene.clipboard().at(0)->id(), id);
    QCOMPARE(c.scene.clipboard().at(1)->id(), textId);

    // With the text selected as well, and listed first, it could be taken twice, once for itself
    // and once as the barcode's companion. The size of 2 shows that it is taken once.
    c.select({textId, id});
    c.scene.copySelected();
    QCOMPARE(int(c.scene.clipboard().size()), 2);
}

void TestSceneGestures::twoPastesAreIndependent()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a, b});
    c.scene.copySelected();
    // The selection is centred on the origin, with its objects 20 mm to either side. The paste
    // moves that centre to the given point and keeps the spacing, so x stays at −20 and 20 while y
    // becomes the point's.
    c.scene.pasteAt(QPointF(0, 30));
    QCOMPARE(lastStep(c), QStringLiteral("粘贴 2 个对象"));
    const QList<quint64> first = c.doc.executor()->selection();
    c.scene.pasteAt(QPointF(0, -30));
    QCOMPARE(lastStep(c), QStringLiteral("粘贴 2 个对象"));
    const QList<quint64> second = c.doc.executor()->selection();
    QCOMPARE(first.size(), 2);
    QCOMPARE(second.size(), 2);
    for (const quint64 id : second)
        QVERIFY(!first.contains(id) && id != a && id != b);
    // Centred where asked, in whichever order the selection lists them.
    QList<double> xs;
    for (const quint64 id : second) {
        QVERIFY(qAbs(c.doc.findById(id)->position().y() + 30) < 1e-6);
        xs << c.doc.findById(id)->position().x();
    }
    std::sort(xs.begin(), xs.end());
    QVERIFY(qAbs(xs.at(0) + 20) < 1e-6 && qAbs(xs.at(1) - 20) < 1e-6);
    QCOMPARE(int(c.doc.objects().size()), 6);
}

// A copied group's members are copied with it: the clipboard does not depend
// on the document keeping them.
void TestSceneGestures::copiedGroupPastesAfterItsSourceIsDeleted()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    const quint64 group = c.doc.executor()->groupObjects({a, b}, 0);
    QVERIFY(group != 0);
    c.select({group});
    c.scene.copySelected();
    // The group and its two members. The step text below still says one object, since it counts
    // the pasted group and not what is inside it.
    QCOMPARE(int(c.scene.clipboard().size()), 3);
    c.scene.deleteSelected();
    QVERIFY(c.doc.objects().empty());

    c.scene.pasteAt(QPointF(0, 0));
    QCOMPARE(lastStep(c), QStringLiteral("粘贴 1 个对象"));
    const QList<quint64> pasted = c.doc.executor()->selection();
    QCOMPARE(pasted.size(), 1);
    const auto* copy = dynamic_cast<const MarkGroup*>(c.doc.findById(pasted.first()));
    QVERIFY(copy);
    QCOMPARE(copy->children().size(), 2);
    // The link runs both ways by id: the group lists its children, and each child names its group.
    // Both have to point at the pasted objects, since the ones copied from are gone.
    for (const quint64 child : copy->children()) {
        QVERIFY(c.doc.findById(child));
        QCOMPARE(c.doc.findById(child)->parentGroupId(), copy->id());
    }
    QCOMPARE(int(c.doc.objects().size()), 3);
}

void TestSceneGestures::groupingNeedsTwo()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 5, 5, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 5, 5, QPointF(0, 0));
    const quint64 d = addRect(c.doc, 5, 5, QPointF(20, 0));
    c.attach();
    c.select({a});
    // One object is not grouped and leaves no step. The later call with three gives a single
    // group, which becomes the selection, so the ungroup needs no new select.
    c.scene.groupSelected();
    QCOMPARE(stack(c)->count(), 0);
    c.select({a, b, d});
    c.scene.groupSelected();
    const QList<quint64> selection = c.doc.executor()->selection();
    QCOMPARE(selection.size(), 1);
    QVERIFY(dynamic_cast<const MarkGroup*>(c.doc.findById(selection.first())));
    c.scene.ungroupSelected();
    QCOMPARE(int(c.doc.objects().size()), 3);
}

void TestSceneGestures::deleteRefusedWhileNotEditable()
{
    Canvas c;
    const quint64 a = addRect(c.doc, 5, 5);
    c.attach();
    c.select({a});
    c.doc.setEditable(false);
    c.scene.deleteSelected();
    QVERIFY(c.doc.findById(a));
    c.doc.setEditable(true);
    c.scene.deleteSelected();
    QVERIFY(!c.doc.findById(a));
}

// ---- drags ----------------------------------------------------------------------------

void TestSceneGestures::belowThresholdNothingMoves()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    SceneMouse m{c.scene, {}};
    // startDragDistance() is in screen pixels, so it is divided by the 4 px/mm. With a distance of
    // 10 px the threshold is 2.5 mm and the move goes 2 mm.
    const double threshold = QApplication::startDragDistance() / 4.0;
    // Inside the square but off its centre; a press on the centre of a selected object starts a
    // different drag, covered by centreClickRestoresTheIndex.
    m.press(QPointF(4, 0));
    QVERIFY(c.item(a)->isSelected());
    m.move(QPointF(4 + threshold * 0.8, 0));
    QVERIFY(!c.scene.isActuallyDragging());
    QCOMPARE(c.item(a)->pos(), QPointF(0, 0));
    m.release(QPointF(4 + threshold * 0.8, 0));
    QCOMPARE(stack(c)->count(), 0);
    QCOMPARE(c.doc.findById(a)->position(), QPointF(0, 0));
}

void TestSceneGestures::tenMillimetreDragIsOneStep()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    SceneMouse m{c.scene, {}};
    m.press(QPointF(4, 0));
    // The first move only has to pass the threshold; 5 mm is 20 px at this scale. The shift is
    // counted from the press, so nothing is lost to the threshold: 14 − 4 gives 10 mm at release.
    m.move(QPointF(9, 0));
    QVERIFY(c.scene.isActuallyDragging());
    QVERIFY(c.item(a)->isSceneDragging());
    // A BSP index would have to be kept up to date with each move of the item, so it is off during
    // the drag. It returns some time after the release, hence the polling further down.
    QCOMPARE(c.scene.itemIndexMethod(), QGraphicsScene::NoIndex);
    m.move(QPointF(14, 0));
    // Only the item moves while the drag runs.
    QCOMPARE(c.doc.findById(a)->position(), QPointF(0, 0));
    m.release(QPointF(14, 0));
    QCOMPARE(stack(c)->count(), 1);
    QCOMPARE(lastStep(c), QStringLiteral("移动 1 个对象"));
    QCOMPARE(c.doc.findById(a)->position(), QPointF(10, 0));
    QVERIFY(selectionFrameFollows(c));
    QTRY_COMPARE(c.scene.itemIndexMethod(), QGraphicsScene::BspTreeIndex);
    QVERIFY(!c.item(a)->isSceneDragging());
}

void TestSceneGestures::clickOrDragBackRecordsNothing()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    SceneMouse m{c.scene, {}};
    m.press(QPointF(4, 0));
    m.release(QPointF(4, 0));
    m.press(QPointF(4, 0));
    // Past the threshold and then back to where it began. This is a real drag, but its net shift
    // is zero, so it ends like a click, without a step.
    m.move(QPointF(13, 0));
    m.move(QPointF(4, 0));
    m.release(QPointF(4, 0));
    QCOMPARE(stack(c)->count(), 0);
    QCOMPARE(c.doc.findById(a)->position(), QPointF(0, 0));
}

void TestSceneGestures::dragSnapsToAnEndPoint_data()
{
    QTest::addColumn<bool>("alt");
    QTest::addColumn<bool>("two");
    QTest::addColumn<bool>("snapped");
    QTest::newRow("one object") << false << false << true;
    QTest::newRow("Alt held") << true << false << false;
    QTest::newRow("two objects") << false << true << false;
}

void TestSceneGestures::dragSnapsToAnEndPoint()
{
    QFETCH(bool, alt);
    QFETCH(bool, two);
    QFETCH(bool, snapped);
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 other = addRect(c.doc, 10, 10, QPointF(0, 40));
    const quint64 target = addLine(c.doc, QLineF(30, -10, 40, -10));
    c.attach();
    const QPointF end = scenePoint(c.doc.findById(target), 0);
    QVERIFY(near(end, QPointF(30, -10), 1e-6));
    if (two)
        c.select({a, other});
    const Qt::KeyboardModifiers mods = alt ? Qt::AltModifier : Qt::NoModifier;
    SceneMouse m{c.scene, {}};
    // Alt is left out of the press, where it means cycling through stacked items; during the moves
    // it switches snapping off. Shift makes the press take the whole selection, which the
    // two-object row uses.
    m.press(QPointF(4, 0), two ? Qt::ShiftModifier : Qt::NoModifier);
    // Puts the square's centre 0.5 mm from the end point, which is 2 px at 4 px/mm, so it is
    // within reach of the snap. Without snapping the centre keeps that offset.
    const QPointF to = QPointF(4, 0) + end + QPointF(0.4, -0.3);
    m.move((QPointF(4, 0) + to) / 2, mods);
    m.move(to, mods);
    QCOMPARE(c.scene.isSnapMarkerVisible(), snapped);
    m.release(to, mods);
    const QPointF expected = snapped ? end : end + QPointF(0.4, -0.3);
    QVERIFY2(near(c.doc.findById(a)->position(), expected, 1e-9),
             qPrintable(QStringLiteral("%1 %2").arg(c.doc.findById(a)->position().x()).arg(c.doc.findById(a)->position().y())));
}

void TestSceneGestures::shiftDragMovesTheSelection()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    c.select({a});
    SceneMouse m{c.scene, {}};
    // The press lands on empty canvas, far from the square. With Shift held, the drag moves what
    // is selected although it begins elsewhere, so the square goes 10 mm and stays selected.
    m.drag(QPointF(-40, 40), QPointF(-30, 40), Qt::ShiftModifier);
    QCOMPARE(c.doc.findById(a)->position(), QPointF(10, 0));
    QVERIFY(c.item(a)->isSelected());
}

void TestSceneGestures::shiftPressWithOnlyLockedDoesNothing()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10, QPointF(30, 0));
    c.attach();
    // Locking through the executor adds no undo step, which is why the stack can be expected empty
    // at the end.
    c.doc.executor()->setObjectLocked(a, true);
    c.select({a});
    QSignalSpy selection(&c.scene, &QGraphicsScene::selectionChanged);
    SceneMouse m{c.scene, {}};
    // Pressed over an unlocked, unselected square. Shift works on the selection, which holds only
    // the locked one, so neither moves and the one under the pointer is not picked instead.
    m.drag(QPointF(30, 0), QPointF(50, 0), Qt::ShiftModifier);
    QCOMPARE(selection.count(), 0);
    QCOMPARE(c.doc.findById(a)->position(), QPointF(0, 0));
    QCOMPARE(c.doc.findById(b)->position(), QPointF(30, 0));
    QCOMPARE(stack(c)->count(), 0);
}

void TestSceneGestures::altCyclesStackedItems()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10);
    const quint64 d = addRect(c.doc, 10, 10);
    c.attach();
    const QList<PathItem*> order = c.scene.pathItemsAt(QPointF(4, 0));
    QCOMPARE(order.size(), 3);
    // An Alt press raises the chosen item while the button is down. The z values are saved here
    // and compared after each release, since an item left raised would alter the stacking and so
    // the next turn of the cycle.
    QMap<PathItem*, double> z;
    for (PathItem* item : {c.item(a), c.item(b), c.item(d)})
        z.insert(item, item->zValue());
    SceneMouse m{c.scene, {}};
    QList<PathItem*> chosen;
    for (int i = 0; i < 4; ++i) {
        m.press(QPointF(4, 0), Qt::AltModifier);
        const QList<QGraphicsItem*> selected = c.scene.selectedItems();
        QCOMPARE(selected.size(), 1);
        chosen << static_cast<PathItem*>(selected.first());
        m.release(QPointF(4, 0), Qt::AltModifier);
        for (auto it = z.cbegin(); it != z.cend(); ++it)
            QCOMPARE(it.key()->zValue(), it.value());
    }
    QCOMPARE(chosen, (QList<PathItem*>{order.at(0), order.at(1), order.at(2), order.at(0)}));
    QCOMPARE(stack(c)->count(), 0);
}

void TestSceneGestures::jobTakesTheDocumentMidDrag_data()
{
    QTest::addColumn<bool>("lockOnly");
    QTest::newRow("editable flag cleared") << false;
    QTest::newRow("lock held by a job's thread at release") << true;
}

// A job takes the document mid-drag: the items stand on their objects again
// (at once when the flag goes, at the refused commit otherwise) and nothing
// is recorded.
void TestSceneGestures::jobTakesTheDocumentMidDrag()
{
    QFETCH(bool, lockOnly);
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    SceneMouse m{c.scene, {}};
    m.press(QPointF(4, 0));
    m.move(QPointF(14, 0));
    QCOMPARE(c.item(a)->pos(), QPointF(10, 0));
    if (lockOnly) {
        // The lock lasts to the end of this block, so the release meets it and the checks below
        // run with the document free again.
        const LockedElsewhere job(c.doc);
        m.release(QPointF(14, 0));
    } else {
        // The drag is given up inside this call, with no event loop in between, so the item is
        // back at once. The move and release that still arrive from the held button must then do
        // nothing.
        c.doc.setEditable(false);
        QVERIFY(!c.scene.isActuallyDragging());
        QCOMPARE(c.item(a)->pos(), QPointF(0, 0));
        QVERIFY(!c.item(a)->isSceneDragging());
        m.move(QPointF(20, 0));
        m.release(QPointF(20, 0));
        c.doc.setEditable(true);
    }
    QCOMPARE(c.item(a)->pos(), QPointF(0, 0));
    QCOMPARE(c.doc.findById(a)->position(), QPointF(0, 0));
    QCOMPARE(stack(c)->count(), 0);
    QVERIFY(selectionFrameFollows(c));
}

void TestSceneGestures::boostedItemForgottenWhenItsObjectGoes()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    const quint64 b = addRect(c.doc, 10, 10);
    c.attach();
    Q_UNUSED(a);
    c.select({b});
    SceneMouse m{c.scene, {}};
    m.press(QPointF(4, 0), Qt::AltModifier);
    PathItem* boosted = c.scene.boostedItem();
    QVERIFY(boosted);
    // Which of the two stacked squares is raised does not matter; the id comes from the scene's
    // own boosted item. It is read now because the item goes with its object.
    const quint64 gone = boosted->object()->id();
    c.doc.removeObject(gone); // an undo or an RPC client while the button is held
    // Both pointers have to be dropped during the removal. The next move or release would
    // otherwise reach an item that no longer exists.
    QVERIFY(!c.scene.boostedItem());
    QVERIFY(!c.scene.pressedItem());
    m.move(QPointF(10, 0), Qt::AltModifier);
    m.release(QPointF(10, 0), Qt::AltModifier);
    QVERIFY(!c.doc.findById(gone));
}

void TestSceneGestures::centreClickRestoresTheIndex()
{
    Canvas c(4.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    c.select({a});
    SceneMouse m{c.scene, {}};
    // Press on the centre of the selection. The index goes off already at the press, before it is
    // known whether a drag will follow, so a mere click has to switch it on again too.
    m.press(QPointF(0, 0));
    QCOMPARE(c.scene.itemIndexMethod(), QGraphicsScene::NoIndex);
    m.release(QPointF(0, 0));
    QTRY_COMPARE(c.scene.itemIndexMethod(), QGraphicsScene::BspTreeIndex);
    QCOMPARE(stack(c)->count(), 0);
    // The armed centre drag moves at the threshold.
    m.drag(QPointF(0, 0), QPointF(10, 0));
    QCOMPARE(c.doc.findById(a)->position(), QPointF(10, 0));
    QTRY_COMPARE(c.scene.itemIndexMethod(), QGraphicsScene::BspTreeIndex);
}

// ---- transforms -----------------------------------------------------------------------

void TestSceneGestures::rotateHandleTurnsTwoSquares()
{
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a, b});
    // The selection's box runs from −25 to 25 across and −5 to 5 down; the handle sits centred, 22
    // mm above its top edge.
    QCOMPARE(c.scene.multiRotateHandleCenter(), QPointF(0, -27));
    SceneMouse m{c.scene, {}};
    m.press(QPointF(0, -27));
    QVERIFY(c.scene.isRotating());
    // A quarter turn clockwise on screen about the box's centre, by way of 45°. With y downwards,
    // (x, y) goes to (−y, x), so (−20, 0) becomes (0, −20) and (20, 0) becomes (0, 20). The
    // squares turn about themselves as well, hence the rotation of 90.
    m.move(QPointF(20, -20));
    m.move(QPointF(27, 0));
    m.release(QPointF(27, 0));
    QVERIFY(near(c.doc.findById(a)->position(), QPointF(0, -20), 1e-9));
    QVERIFY(near(c.doc.findById(b)->position(), QPointF(0, 20), 1e-9));
    QCOMPARE(c.doc.findById(a)->rotation(), 90.0);
    QCOMPARE(stack(c)->count(), 1);
    QCOMPARE(lastStep(c), QStringLiteral("旋转 2 个对象"));
    QVERIFY(c.doc.executor()->undo());
    QCOMPARE(c.doc.findById(a)->position(), QPointF(-20, 0));
    QCOMPARE(c.doc.findById(b)->position(), QPointF(20, 0));
    QCOMPARE(c.doc.findById(a)->rotation(), 0.0);
}

void TestSceneGestures::editableLostMidRotationRestoresObjects()
{
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a, b});
    SceneMouse m{c.scene, {}};
    m.press(QPointF(0, -27));
    m.move(QPointF(27, 0));
    // The object itself has moved already, before the release. Losing the flag therefore has to
    // put document values back and not just items, and the checks below compare them with the
    // start values without any tolerance for a turn calculated backwards.
    QVERIFY(near(c.doc.findById(a)->position(), QPointF(0, -20), 1e-9));
    c.doc.setEditable(false);
    QVERIFY(!c.scene.isRotating());
    QCOMPARE(c.doc.findById(a)->position(), QPointF(-20, 0));
    QCOMPARE(c.doc.findById(a)->rotation(), 0.0);
    QCOMPARE(c.item(a)->pos(), QPointF(-20, 0));
    m.release(QPointF(27, 0));
    QCOMPARE(stack(c)->count(), 0);
}

void TestSceneGestures::singleScaleKeepsBottomLeft_data()
{
    QTest::addColumn<QPointF>("pointerShift");
    QTest::addColumn<bool>("toAnchor");
    // An expected scale of (0, 0) means that no exact value is checked, only that both factors are
    // positive and the corner stays.
    QTest::addColumn<QPointF>("expectedScale");
    QTest::newRow("wider") << QPointF(10, 0) << false << QPointF(0, 0);
    QTest::newRow("past the corner: no mirror") << QPointF(-40, 40) << false << QPointF(0, 0);
    QTest::newRow("far: clamped at 100") << QPointF(1e5, -1e5) << false << QPointF(100, 100);
    QTest::newRow("on the anchor: clamped at 0.01") << QPointF() << true << QPointF(0.01, 0.01);
}

void TestSceneGestures::singleScaleKeepsBottomLeft()
{
    QFETCH(QPointF, pointerShift);
    QFETCH(bool, toAnchor);
    QFETCH(QPointF, expectedScale);
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    MarkObject* object = c.doc.findById(a);
    object->setKeepAspect(false);
    object->setRotation(30);
    // The values above were set on the object directly, so the document has to announce the change
    // before the item and the scale handle's position can be relied on.
    c.doc.notifyObjectChanged(a);
    c.select({a});
    // The lower left corner in the object's coordinates, as y grows downwards. A new scale alone
    // would shift it in the scene, so the object has to be moved along with it; the corner is
    // mapped again at the end to show that.
    const QPointF anchorBefore = object->worldTransform().map(QPointF(-5, 5));
    const QPointF handle = c.scene.singleSelectionScaleHandle();
    const QPointF to = toAnchor ? anchorBefore : handle + pointerShift;
    SceneMouse m{c.scene, {}};
    m.press(handle);
    QVERIFY(c.scene.isScaling());
    m.move(to);
    m.release(to);
    QVERIFY(object->scale().x() > 0 && object->scale().y() > 0);
    if (!expectedScale.isNull()) {
        QVERIFY(qFuzzyCompare(object->scale().x(), expectedScale.x()));
        QVERIFY(qFuzzyCompare(object->scale().y(), expectedScale.y()));
    }
    QVERIFY(near(object->worldTransform().map(QPointF(-5, 5)), anchorBefore, 1e-6));
    QCOMPARE(lastStep(c), QStringLiteral("缩放 1 个对象"));
}

// The factor is measured from the press, so the first move does not jump.
void TestSceneGestures::multiScaleStartsWithoutAJump()
{
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a, b});
    const QPointF handle = c.scene.multiScaleHandleCenter();
    // This is 22 mm outside the box's upper right corner (25, −5) on both axes. A factor measured
    // from that corner would differ from 1 already at the press; measured from the pressed point
    // it starts at 1.
    QCOMPARE(handle, QPointF(47, -27));
    SceneMouse m{c.scene, {}};
    m.press(handle);
    QVERIFY(c.scene.isScaling());
    m.move(handle);
    QVERIFY(near(c.doc.findById(a)->position(), QPointF(-20, 0)));
    QVERIFY(near(c.doc.findById(b)->position(), QPointF(20, 0)));
    // Twice the press's distance from the anchor (-25, 5): factor 2.
    m.move(QPointF(-25 + 2 * 72, -27));
    // Distances from the anchor double: −25 + 2 × 5 = −15 and 5 + 2 × (−5) = −5. The pointer's
    // height did not change, so the factor here comes from the horizontal distance, 144 to 72.
    QVERIFY(near(c.doc.findById(a)->position(), QPointF(-15, -5)));
    QVERIFY(near(c.doc.findById(a)->scale(), QPointF(2, 2)));
    // Left of the anchor the horizontal ratio is −175 / 72, which is negative. It is held at 0.001
    // instead of turning the squares over.
    m.move(QPointF(-200, -27));
    QVERIFY(near(c.doc.findById(a)->scale(), QPointF(0.001, 0.001), 1e-12));
    m.release(QPointF(-200, -27));
    QCOMPARE(lastStep(c), QStringLiteral("缩放 2 个对象"));
}

void TestSceneGestures::programmaticTransforms_data()
{
    // op picks the call: 0 moves from a to b, 1 turns by angle about a, 2 scales by b about a. A
    // value that the call does not use is left at zero.
    QTest::addColumn<int>("op");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("scale");
    QTest::addColumn<double>("rotation");
    QTest::newRow("move") << 0 << QPointF(1, 1) << QPointF(4, 5) << 0.0 << 1 << QPointF(13, 4) << QPointF(1, 1) << 0.0;
    // Rows with 0 steps are calls that would change nothing or, for a scale of 0, would flatten
    // the object; both leave the stack alone. An angle of 1e-13 counts as nothing.
    QTest::newRow("move by nothing") << 0 << QPointF(1, 1) << QPointF(1, 1) << 0.0 << 0 << QPointF(10, 0)
                                     << QPointF(1, 1) << 0.0;
    QTest::newRow("rotate 1e-13") << 1 << QPointF(0, 0) << QPointF() << 1e-13 << 0 << QPointF(10, 0) << QPointF(1, 1)
                                  << 0.0;
    QTest::newRow("rotate 90") << 1 << QPointF(0, 0) << QPointF() << 90.0 << 1 << QPointF(0, 10) << QPointF(1, 1)
                               << 90.0;
    QTest::newRow("scale (0, 0)") << 2 << QPointF(0, 0) << QPointF(0, 0) << 0.0 << 0 << QPointF(10, 0)
                                  << QPointF(1, 1) << 0.0;
    // Unlike the scale handle on a shape that keeps its aspect, this call takes the two factors as
    // given: x goes from 10 to 20, and the scale is (2, 1), not their mean on both axes.
    QTest::newRow("scale (2, 1) with keep-aspect") << 2 << QPointF(0, 0) << QPointF(2, 1) << 0.0 << 1
                                                   << QPointF(20, 0) << QPointF(2, 1) << 0.0;
}

void TestSceneGestures::programmaticTransforms()
{
    QFETCH(int, op);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(double, angle);
    QFETCH(int, steps);
    QFETCH(QPointF, position);
    QFETCH(QPointF, scale);
    QFETCH(double, rotation);
    Canvas c(1.0);
    const quint64 id = addRect(c.doc, 10, 10, QPointF(10, 0));
    const quint64 locked = addRect(c.doc, 10, 10, QPointF(-30, 0));
    c.attach();
    QVERIFY(c.doc.findById(id)->keepAspect());
    c.doc.executor()->setObjectLocked(locked, true);
    // The locked square is selected too, to show that it is passed over while the other one is
    // changed, and that it does not make the whole call fail.
    c.select({id, locked});
    if (op == 0)
        c.scene.moveSelectedObjects(a, b);
    else if (op == 1)
        c.scene.rotateSelectedObjects(a, angle);
    else
        c.scene.scaleSelectedObjects(a, b);
    QCOMPARE(stack(c)->count(), steps);
    const MarkObject* object = c.doc.findById(id);
    QVERIFY(near(object->position(), position, 1e-9));
    QVERIFY(near(object->scale(), scale, 1e-12));
    QCOMPARE(object->rotation(), rotation);
    QVERIFY(near(c.item(id)->pos(), position, 1e-9));
    QVERIFY(object->keepAspect());
    QCOMPARE(c.doc.findById(locked)->position(), QPointF(-30, 0));
    QCOMPARE(c.doc.findById(locked)->scale(), QPointF(1, 1));
}

void TestSceneGestures::programmaticTransformsRefusedWhileNotEditable()
{
    Canvas c(1.0);
    const quint64 id = addRect(c.doc, 10, 10, QPointF(10, 0));
    c.attach();
    c.select({id});
    c.doc.setEditable(false);
    c.scene.moveSelectedObjects(QPointF(0, 0), QPointF(5, 0));
    c.scene.rotateSelectedObjects(QPointF(0, 0), 45);
    c.scene.scaleSelectedObjects(QPointF(0, 0), QPointF(2, 2));
    c.doc.setEditable(true);
    {
        // The flag is on again, so this refusal comes from the lock alone. The block ends before
        // the object is read, which gives the document back first.
        const LockedElsewhere job(c.doc);
        c.scene.moveSelectedObjects(QPointF(0, 0), QPointF(5, 0));
    }
    const MarkObject* object = c.doc.findById(id);
    QCOMPARE(object->position(), QPointF(10, 0));
    QCOMPARE(object->rotation(), 0.0);
    QCOMPARE(object->scale(), QPointF(1, 1));
    QCOMPARE(stack(c)->count(), 0);
}

// A scale that one shape of the selection refuses changes no object, and the
// window's status bar says why.
void TestSceneGestures::scaleOverTheShapeLimitMovesNothing()
{
    Canvas c(1.0);
    const quint64 big = addRect(c.doc, 20, 15, QPointF(0, 0));
    const quint64 small = addRect(c.doc, 2, 2, QPointF(30, 0));
    c.attach();
    QMainWindow window;
    // The message appears in the status bar of the window that shows the scene, so the scene needs
    // a view inside a QMainWindow. The window owns the view and, being declared after the canvas,
    // is destroyed before the scene.
    window.setCentralWidget(new QGraphicsView(&c.scene));
    c.select({big, small});
    // 20 mm × 6000 = 120 m: over the limit; 2 mm × 6000 would be taken.
    const bool applied = c.scene.scaleSelectedObjects(QPointF(-10, 7.5), QPointF(6000, 6000));
    // The small square would reach 12 m and fit, yet it must stay as it was too: the refusal
    // covers the whole selection and is not decided shape by shape.
    for (const auto& [id, position] : {std::pair{big, QPointF(0, 0)}, std::pair{small, QPointF(30, 0)}}) {
        QCOMPARE(c.doc.findById(id)->position(), position);
        QCOMPARE(c.doc.findById(id)->scale(), QPointF(1, 1));
    }
    QCOMPARE(stack(c)->count(), 0);
    QVERIFY(!applied);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("宽度 120000.00 mm 超过上限 100000 mm，未缩放"));
    // Within the limit the same call scales both.
    QVERIFY(c.scene.scaleSelectedObjects(QPointF(-10, 7.5), QPointF(2, 2)));
    QCOMPARE(stack(c)->count(), 1);
    QVERIFY(near(c.doc.findById(big)->scale(), QPointF(2, 2)));
    QVERIFY(near(c.doc.findById(small)->position(), QPointF(70, -7.5)));
}

// Dragging the selection's scale handle past a shape's size limit leaves
// that shape as the last step within the limit left it.
void TestSceneGestures::multiScaleHandleStopsAtTheShapeLimit()
{
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 10, 10, QPointF(20, 0));
    c.attach();
    c.select({a, b});
    const QPointF handle = c.scene.multiScaleHandleCenter();
    SceneMouse m{c.scene, {}};
    m.press(handle);
    m.move(QPointF(-25 + 2 * 72, -27)); // factor 2
    QVERIFY(near(c.doc.findById(a)->position(), QPointF(-15, -5)));
    m.move(QPointF(-25 + 20000 * 72, -27)); // factor 20000: 200 m
    // Same values as after factor 2, since the refused move leaves nothing behind. The second
    // square stands at −25 + 2 × 45 = 65.
    QVERIFY(near(c.doc.findById(a)->position(), QPointF(-15, -5)));
    QVERIFY(near(c.doc.findById(a)->scale(), QPointF(2, 2)));
    QVERIFY(near(c.doc.findById(b)->position(), QPointF(65, -5)));
    m.release(QPointF(-25 + 20000 * 72, -27));
    QVERIFY(near(c.doc.findById(b)->scale(), QPointF(2, 2)));
}

// The single object's scale handle pulled straight up on a shape that keeps
// its aspect: the mean of the two factors (1 and 100) would make it 151.5 m
// wide. It stays as the last step within the limit left it, its lower left
// corner in place, and the status bar says why.
void TestSceneGestures::singleScaleHandleStopsAtTheShapeLimit()
{
    Canvas c(1.0);
    const quint64 id = addRect(c.doc, 3000, 10, QPointF(0, 0));
    c.attach();
    QMainWindow window;
    window.setCentralWidget(new QGraphicsView(&c.scene));
    MarkObject* object = c.doc.findById(id);
    QVERIFY(object->keepAspect());
    c.select({id});
    const QPointF corner(-1500, 5);
    const QPointF handle = c.scene.singleSelectionScaleHandle();
    // The vertical distance from the corner, times 2 and times 200 (taken as 100).
    const auto up = [&](double factor) { return QPointF(handle.x(), corner.y() - factor * (corner.y() - handle.y())); };
    SceneMouse m{c.scene, {}};
    m.press(handle);
    QVERIFY(c.scene.isScaling());
    // The pointer's x is the handle's, so the horizontal factor is 1; the vertical one is 2 and
    // the mean 1.5. That fits the limit: 3000 × 1.5 = 4500 mm.
    m.move(up(2));
    QVERIFY(near(object->scale(), QPointF(1.5, 1.5), 1e-9));
    const QPointF position = object->position();
    m.move(up(200));
    QVERIFY(near(object->scale(), QPointF(1.5, 1.5), 1e-9));
    QCOMPARE(object->position(), position);
    QVERIFY(near(object->worldTransform().map(corner), corner, 1e-6));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("宽度 151500.00 mm 超过上限 100000 mm，未缩放"));
    m.release(up(200));
    // The move within the limit still counts: the gesture ends as one ordinary step although its
    // last move was refused.
    QCOMPARE(stack(c)->count(), 1);
    QCOMPARE(lastStep(c), QStringLiteral("缩放 1 个对象"));
    QVERIFY(near(object->scale(), QPointF(1.5, 1.5), 1e-9));
}

// ---- control points --------------------------------------------------------------------

void TestSceneGestures::vertexDragSnapsAsOneStep()
{
    Canvas c(4.0);
    const quint64 poly = addPolyline(c.doc, {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)});
    const quint64 line = addLine(c.doc, QLineF(30, 30, 40, 30));
    c.attach();
    c.select({poly});
    const MarkObject* object = c.doc.findById(poly);
    const QPointF vertex = scenePoint(object, 2);
    const QPointF end = scenePoint(c.doc.findById(line), 0);
    SceneMouse m{c.scene, {}};
    m.press(vertex);
    QVERIFY(c.scene.isDraggingControlPoint());
    QCOMPARE(c.scene.editControlPointObjectId(), poly);
    QCOMPARE(c.scene.selectedControlPointIndex(), 2);
    m.move(end + QPointF(0.5, -0.4));
    m.release(end + QPointF(0.5, -0.4));
    QVERIFY(near(scenePoint(object, 2), end, 1e-6));
    QCOMPARE(stack(c)->count(), 1);
    QCOMPARE(lastStep(c), QStringLiteral("拖拽控制点"));
    QVERIFY(c.doc.executor()->undo());
    QVERIFY(near(scenePoint(c.doc.findById(poly), 2), vertex, 1e-6));
}

void TestSceneGestures::handleDrags_data()
{
    QTest::addColumn<bool>("alt");
    // Without Alt the other handle is kept opposite: the out handle at (0, 8) puts the in handle
    // at (0, −8). With Alt the in handle stays at (−5, 0).
    QTest::newRow("mirrored") << false;
    QTest::newRow("Alt: alone") << true;
}

void TestSceneGestures::handleDrags()
{
    QFETCH(bool, alt);
    Canvas c(1.0);
    quint64 id = 0;
    MarkShape* shape = addBezier(c.doc, QPointF(-5, 0), QPointF(5, 0), &id);
    c.attach();
    c.select({id});
    const QTransform w = shape->worldTransform();
    const QPointF anchor = shape->bezierNodes().at(1).anchor;
    const QPointF handle = w.map(anchor + QPointF(5, 0));
    SceneMouse m{c.scene, {}};
    const Qt::KeyboardModifiers mods = alt ? Qt::AltModifier : Qt::NoModifier;
    m.press(handle, mods);
    QVERIFY(c.scene.isDraggingControlPoint());
    m.move(w.map(anchor + QPointF(0, 8)), mods);
    m.release(w.map(anchor + QPointF(0, 8)), mods);
    QVERIFY(near(shape->bezierNodes().at(1).outCtrl, QPointF(0, 8), 1e-9));
    QVERIFY(near(shape->bezierNodes().at(1).inCtrl, alt ? QPointF(-5, 0) : QPointF(0, -8), 1e-9));
    QVERIFY(!shape->bezierNodes().at(1).autoSmooth);
    QCOMPARE(lastStep(c), QStringLiteral("拖拽控制点"));
}

void TestSceneGestures::handleAndNodeTies_data()
{
    QTest::addColumn<double>("handleOffset");
    QTest::addColumn<double>("pointer");
    QTest::addColumn<int>("role");
    // The handle stands handleOffset to the right of the node and the pointer lies between them.
    // With 5 and 3 the node is 3 away and the handle 2, so the nearer handle wins; with 4 and 2
    // both are 2 away and the handle still wins; with 3 and 1 the node is nearer.
    QTest::newRow("node 3, handle 2: handle") << 5.0 << 3.0 << int(MarkScene::OutHandle);
    QTest::newRow("node 2, handle 2: handle") << 4.0 << 2.0 << int(MarkScene::OutHandle);
    QTest::newRow("node 1, handle 2: node") << 3.0 << 1.0 << int(MarkScene::Node);
}

void TestSceneGestures::handleAndNodeTies()
{
    QFETCH(double, handleOffset);
    QFETCH(double, pointer);
    QFETCH(int, role);
    Canvas c(1.0);
    quint64 id = 0;
    MarkShape* shape = addBezier(c.doc, QPointF(-handleOffset, 0), QPointF(handleOffset, 0), &id);
    c.attach();
    c.select({id});
    const QPointF p = shape->worldTransform().map(shape->bezierNodes().at(1).anchor + QPointF(pointer, 0));
    quint64 hitId = 0;
    int index = -1;
    MarkScene::BezierHitRole hitRole = MarkScene::NoHit;
    QVERIFY(c.scene.hitBezierHandle(p, hitId, index, hitRole));
    QCOMPARE(hitId, id);
    QCOMPARE(index, 1);
    QCOMPARE(int(hitRole), role);
}

void TestSceneGestures::twoPointPolylineKeepsItsVertex()
{
    Canvas c(4.0);
    const quint64 poly = addPolyline(c.doc, {QPointF(0, 0), QPointF(10, 0)});
    c.attach();
    c.select({poly});
    SceneMouse m{c.scene, {}};
    const QPointF vertex = scenePoint(c.doc.findById(poly), 1);
    m.press(vertex);
    m.release(vertex);
    QCOMPARE(c.scene.editControlPointObjectId(), poly);
    // A polyline needs two points, so the vertex is kept. The edit state is cleared all the same:
    // object id 0 and index −1 stand for no point.
    c.scene.deleteSelectedControlPoint();
    QCOMPARE(c.doc.findById(poly)->controlPoints().size(), 2);
    QCOMPARE(c.scene.editControlPointObjectId(), quint64(0));
    QCOMPARE(c.scene.selectedControlPointIndex(), -1);
}

void TestSceneGestures::insertIndexAtInnerVertex()
{
    Canvas c(1.0);
    const quint64 poly = addPolyline(c.doc, {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)});
    c.attach();
    c.select({poly});
    quint64 id = 0;
    int index = -1;
    QPointF local;
    // The probe lies exactly on vertex 1, where two segments meet at distance 0, so the index of 1
    // depends on how that tie is broken.
    QVERIFY(c.scene.findPolylineSegmentForInsert(scenePoint(c.doc.findById(poly), 1), 5, id, index, local));
    QCOMPARE(id, poly);
    QCOMPARE(index, 1);
    QVERIFY(!c.scene.findPolylineSegmentForInsert(QPointF(0, 0), 0, id, index, local));
}

void TestSceneGestures::doubleClickTogglesAutoSmooth()
{
    Canvas c(1.0);
    quint64 id = 0;
    MarkShape* shape = addBezier(c.doc, QPointF(-5, 0), QPointF(5, 0), &id);
    c.attach();
    c.select({id});
    const QPointF node = shape->worldTransform().map(shape->bezierNodes().at(1).anchor);
    SceneMouse m{c.scene, {}};
    m.doubleClick(node);
    QVERIFY(shape->bezierNodes().at(1).autoSmooth);
    QCOMPARE(lastStep(c), QStringLiteral("拖拽控制点"));
}

// ---- context menu ---------------------------------------------------------------------

void TestSceneGestures::menuEnabling_data()
{
    QTest::addColumn<int>("selection"); // 0 none, 1 two shapes, 2 one group
    QTest::addColumn<bool>("clipboard");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("nothing") << 0 << false << QStringList();
    QTest::newRow("nothing, clipboard") << 0 << true << QStringList{QStringLiteral("粘贴")};
    QTest::newRow("two shapes") << 1 << false
                                << QStringList{QStringLiteral("复制"), QStringLiteral("删除"), QStringLiteral("组合")};
    QTest::newRow("one group") << 2 << false
                               << QStringList{QStringLiteral("复制"), QStringLiteral("删除"), QStringLiteral("打散")};
}

void TestSceneGestures::menuEnabling()
{
    QFETCH(int, selection);
    QFETCH(bool, clipboard);
    QFETCH(QStringList, enabled);
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 5, 5, QPointF(-20, 0));
    const quint64 b = addRect(c.doc, 5, 5, QPointF(20, 0));
    c.attach();
    // Copying works on the selection, so this row selects a square first and then clears the
    // selection again, leaving only the clipboard filled.
    if (clipboard) {
        c.select({a});
        c.scene.copySelected();
        c.select({});
    }
    if (selection == 1)
        c.select({a, b});
    if (selection == 2)
        c.select({c.doc.executor()->groupObjects({a, b}, 0)});
    std::unique_ptr<QMenu> menu(c.scene.buildContextMenu(QPointF(0, 40)));
    QCOMPARE(enabledTexts(menu.get()), enabled);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("组合"))
            QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        if (action->text() == QStringLiteral("打散"))
            QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    }
}

void TestSceneGestures::insertNodeBesideSegment()
{
    Canvas c(2.0);
    const quint64 poly = addPolyline(c.doc, {QPointF(0, 0), QPointF(20, 0), QPointF(20, 20)});
    c.attach();
    c.select({poly});
    const MarkObject* object = c.doc.findById(poly);
    const QPointF a = scenePoint(object, 0);
    const QPointF b = scenePoint(object, 1);
    const auto texts = [&c](const QPointF& p) {
        std::unique_ptr<QMenu> menu(c.scene.buildContextMenu(p));
        QStringList out;
        for (QAction* action : menu->actions())
            out << action->text();
        return out;
    };
    QVERIFY(!texts(b).contains(QStringLiteral("增加节点")));
    const QPointF beside = (a + b) / 2 + QPointF(0, 1.5); // 3 pixels off the segment
    QVERIFY(texts(beside).contains(QStringLiteral("增加节点")));

    RecordingPrompts prompts;
    prompts.menuChoiceText = QStringLiteral("增加节点");
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(beside);
    QApplication::sendEvent(&c.scene, &event);
    QCOMPARE(prompts.calls, QStringList{QStringLiteral("runMenu||")});
    QCOMPARE(c.doc.findById(poly)->controlPoints().size(), 4);
    // The pointer was 1.5 mm beside the segment, but the new node lies on it, at the nearest
    // point, and takes index 1 between the old points 0 and 1.
    QVERIFY(near(scenePoint(c.doc.findById(poly), 1), (a + b) / 2, 1e-9));
    QCOMPARE(lastStep(c), QStringLiteral("增加节点"));
}

void TestSceneGestures::pasteWhereTheMenuOpened()
{
    Canvas c(1.0);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    c.select({a});
    c.scene.copySelected();
    RecordingPrompts prompts;
    prompts.menuChoiceText = QStringLiteral("粘贴");
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(QPointF(30, 20));
    QApplication::sendEvent(&c.scene, &event);
    const QList<quint64> pasted = c.doc.executor()->selection();
    QCOMPARE(pasted.size(), 1);
    QVERIFY(near(c.doc.findById(pasted.first())->position(), QPointF(30, 20), 1e-6));
    // Dismissed: nothing.
    prompts.menuChoiceText = QStringLiteral("none");
    // The text set above matches no entry, which plays a menu closed without a choice. The count
    // stays at the original and one copy.
    QApplication::sendEvent(&c.scene, &event);
    QCOMPARE(int(c.doc.objects().size()), 2);
}

void TestSceneGestures::bezierInsertBesideTheCurveNotOnAHandle()
{
    Canvas c(2.0);
    quint64 id = 0;
    MarkShape* shape = addBezier(c.doc, QPointF(-5, 0), QPointF(5, 0), &id);
    c.attach();
    c.select({id});
    const QTransform w = shape->worldTransform();
    const QPointF handle = w.map(shape->bezierNodes().at(1).anchor + QPointF(5, 0));
    // The out handle lies on the curve itself, as the curve is straight along y = 0. Distance to
    // the curve alone would allow an insert here; the handle takes the point first.
    QCOMPARE(c.scene.findInsertTarget(handle).kind, MarkScene::InsertTarget::None);
    // The curve runs along y = 0 between the anchors; 3 pixels beside it.
    const QPointF middle = (shape->bezierNodes().at(1).anchor + shape->bezierNodes().at(2).anchor) / 2;
    const QPointF beside = w.map(middle) + QPointF(0, 1.5);
    const MarkScene::InsertTarget target = c.scene.findInsertTarget(beside);
    QCOMPARE(target.kind, MarkScene::InsertTarget::Bezier);
    QCOMPARE(target.id, id);
    RecordingPrompts prompts;
    prompts.menuChoiceText = QStringLiteral("增加节点");
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(beside);
    QApplication::sendEvent(&c.scene, &event);
    QCOMPARE(shape->bezierNodes().size(), 4);
    QCOMPARE(lastStep(c), QStringLiteral("拖拽控制点"));
}

QTEST_MAIN(TestSceneGestures)
#include "tst_scenegestures.moc"
