/*
 * Drives a MarkView with mouse gestures, keys and direct calls, then checks what came of them:
 * item selection, document positions, undo steps, tool mode and emitted signals. Test bodies build
 * their own ViewCanvas, which bundles document, scene and view, so no object or selection carries
 * over between tests or rows. Positions are scene millimetres at 4 pixels per mm, and the Px
 * variants take viewport pixels. The state that outlives a test is the AppSettings singleton,
 * which is why init() sets it again before each one. Functions ending in _data supply rows to the
 * test of the same name, whose QFETCH names and types must match the columns.
 */
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "settings/appsettings.h"
#include "viewfixture.h"

#include <QGraphicsSimpleTextItem>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>
#include <algorithm>

using namespace CanvasTest;

// Test columns and QFETCH look types up through the meta-type system, so the enum has to be
// declared before its first use in addColumn below.
Q_DECLARE_METATYPE(MarkView::ToolMode)

namespace {

// Reads the number shown by the mark-order animation by taking the first simple text item in the
// scene. An empty string stands for no label, so a scene under test must hold no other item of
// that type.
QString labelText(const ViewCanvas& c)
{
    for (QGraphicsItem* item : c.scene->items()) {
        if (auto* label = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            return label->text();
    }
    return QString();
}

} // namespace

class TstViewTools : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row. The nudge test
    // relies on the 0.1 mm step, and the animation tests rely on numbering by object order.
    void init()
    {
        AppSettings::instance()->setMarkAreaSize(100, 100);
        AppSettings::instance()->setKeyNudgeStepMM(0.1);
        AppSettings::instance()->setMarkByObjectOrder(true);
    }

    // ---- bands ----------------------------------------------------------------------------------------

    void bands_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("selected");
        // The square spans (-5, -5) to (5, 5); the bands cover its left half.
        QTest::newRow("window over half") << QPointF(-10, -10) << QPointF(0, 10) << false;
        // Direction decides the rule: dragging left to right needs the whole object inside,
        // dragging right to left needs only a touch. Here x runs from 0 to -10 over the same area
        // as the row above, so the half-covered square is taken.
        QTest::newRow("crossing over half") << QPointF(0, 10) << QPointF(-10, -10) << true;
        QTest::newRow("window around all") << QPointF(-10, -10) << QPointF(10, 10) << true;
    }
    // The band must appear during the move and be gone after the release, so its visibility is
    // checked on both sides of the release and not just the final selection.
    void bands()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, selected);
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 10, 10);
        c.press(from);
        c.move(to);
        QVERIFY(c.view.isRubberBandShown());
        c.release(to);
        QVERIFY(!c.view.isRubberBandShown());
        QCOMPARE(c.item(id)->isSelected(), selected);
    }

    // Both bands run right to left, so touching would be enough. The first covers x 2 to 8 and y
    // -8 to -2, inside the line's bounding box but clear of the line y = x. The second spans the
    // origin, which the line passes through. Hit testing by bounding box would select in the first
    // case too.
    void crossingOverADiagonalLinesBoxOnly()
    {
        ViewCanvas c;
        const quint64 id = addLine(c.doc, QLineF(-10, -10, 10, 10));
        c.press(QPointF(8, -8));
        c.move(QPointF(2, -2));
        c.release(QPointF(2, -2));
        QVERIFY(!c.item(id)->isSelected());
        c.press(QPointF(3, -3));
        c.move(QPointF(-3, 3));
        c.release(QPointF(-3, 3));
        QVERIFY(c.item(id)->isSelected());
    }

    // Square b covers x 18 to 22 and y -2 to 2, so the band from (15, -5) to (25, 5) encloses it
    // and leaves a out. With Ctrl the band adds to the selection; the same band without Ctrl
    // replaces it, which drops a.
    void ctrlBandAdds()
    {
        ViewCanvas c;
        const quint64 a = addRect(c.doc, 4, 4, QPointF(-20, 0));
        const quint64 b = addRect(c.doc, 4, 4, QPointF(20, 0));
        c.select({a});
        c.press(QPointF(15, -5), Qt::LeftButton, Qt::ControlModifier);
        c.move(QPointF(25, 5));
        c.release(QPointF(25, 5), Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(c.item(a)->isSelected());
        QVERIFY(c.item(b)->isSelected());
        c.press(QPointF(15, -5));
        c.move(QPointF(25, 5));
        c.release(QPointF(25, 5));
        QVERIFY(!c.item(a)->isSelected());
        QVERIFY(c.item(b)->isSelected());
    }

    // Ctrl+click on an object, as QTest clicks the viewport: the object goes
    // into the selection or out of it, the executor hears one change, and
    // nothing moves or records a step. Objects: 10 mm squares a (-20, 0),
    // b (0, 0) locked or not, c (20, 0); the click lands inside b, away from
    // its corners' grips, or on empty canvas.
    void ctrlClickTogglesTheClickedObject_data()
    {
        // The names in "before" and "after" must be in the order a, b, c, because the test
        // collects the selected names in that fixed order and compares the lists as they are.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("lockB");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QStringList>("after");
        const QPointF inB(1, 1);
        QTest::newRow("adds b to a") << QStringList{"a"} << false << inB << QStringList{"a", "b"};
        QTest::newRow("takes b out of a, b, c") << QStringList{"a", "b", "c"} << false << inB
                                                << QStringList{"a", "c"};
        QTest::newRow("adds b to nothing") << QStringList{} << false << inB << QStringList{"b"};
        QTest::newRow("takes the only b out") << QStringList{"b"} << false << inB << QStringList{};
        QTest::newRow("adds a locked b") << QStringList{"a"} << true << inB << QStringList{"a", "b"};
        QTest::newRow("takes a locked b out") << QStringList{"a", "b"} << true << inB << QStringList{"a"};
        QTest::newRow("empty canvas keeps all") << QStringList{"a", "c"} << false << QPointF(0, 30)
                                                << QStringList{"a", "c"};
    }
    void ctrlClickTogglesTheClickedObject()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, lockB);
        QFETCH(QPointF, at);
        QFETCH(QStringList, after);
        ViewCanvas c;
        // Braced lists are evaluated left to right, so a, b and c are added to the document in
        // that order. The sorted comparison further down depends on their ids rising in the same
        // order.
        const QHash<QString, quint64> ids{{"a", addRect(c.doc, 10, 10, QPointF(-20, 0))},
                                          {"b", addRect(c.doc, 10, 10)},
                                          {"c", addRect(c.doc, 10, 10, QPointF(20, 0))}};
        if (lockB) {
            // The lock is set straight on the object, not through the executor, so the document
            // has to be told of the change; this way the set-up also leaves the undo stack empty
            // for the final check.
            c.object(ids["b"])->setLocked(true);
            c.doc.notifyObjectChanged(ids["b"]);
        }
        QList<quint64> selected;
        for (const QString& name : before)
            selected << ids[name];
        c.doc.executor()->setSelectedIds(selected);
        // Created after the initial selection is made, so that the spy counts the click's own
        // change and not the set-up.
        QSignalSpy published(c.doc.executor(), &CommandExecutor::selectionChanged);
        QTest::mouseClick(c.view.viewport(), Qt::LeftButton, Qt::ControlModifier, c.px(at));
        QStringList now;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            if (c.item(ids[name])->isSelected())
                now << name;
        }
        QCOMPARE(now, after);
        QList<quint64> expected;
        for (const QString& name : after)
            expected << ids[name];
        QList<quint64> executorIds = c.doc.executor()->selection();
        // Selection order depends on the order of clicks, which is not under test, so the ids are
        // sorted before comparing. The expected list is already in ascending order because later
        // objects get larger ids.
        std::sort(executorIds.begin(), executorIds.end());
        QCOMPARE(executorIds, expected);
        // A toggle must reach listeners as one change, not as a clear followed by a new selection.
        // Where the click changes nothing, as on empty canvas, no signal may come at all.
        QCOMPARE(published.count(), before == after ? 0 : 1);
        QCOMPARE(c.object(ids["b"])->position(), QPointF(0, 0));
        QCOMPARE(c.doc.executor()->undoStack()->count(), 0);
    }

    // A click exactly on a closed outline, or a pixel or two beside it, takes
    // the object; four pixels out it does not. 10 mm shapes at the origin
    // (4 px/mm), clicked on their right edge at x = 5 mm, away from grips.
    void clickOnTheOutlineSelects_data()
    {
        QTest::addColumn<bool>("ellipse");
        QTest::addColumn<double>("pixelsOut");
        QTest::addColumn<bool>("selected");
        // The offsets are turned into millimetres in the test: 2 px out is 5 + 2 / 4 = 5.5 mm, 2
        // px in is 4.5 mm and 4 px out is 6 mm. The tolerance is thus a screen distance, and the
        // limit lies somewhere between 2 and 4 pixels.
        for (const bool ellipse : {false, true}) {
            const QByteArray kind = ellipse ? "circle" : "square";
            QTest::newRow(kind + ": on the edge") << ellipse << 0.0 << true;
            QTest::newRow(kind + ": 1 px out") << ellipse << 1.0 << true;
            QTest::newRow(kind + ": 2 px out") << ellipse << 2.0 << true;
            QTest::newRow(kind + ": 2 px in") << ellipse << -2.0 << true;
            QTest::newRow(kind + ": 4 px out") << ellipse << 4.0 << false;
        }
    }
    void clickOnTheOutlineSelects()
    {
        QFETCH(bool, ellipse);
        QFETCH(double, pixelsOut);
        QFETCH(bool, selected);
        ViewCanvas c;
        auto shape = std::make_unique<MarkShape>();
        if (ellipse)
            shape->setEllipse(QRectF(-5, -5, 10, 10));
        else
            shape->setRect(QRectF(-5, -5, 10, 10));
        const quint64 id = addShape(c.doc, std::move(shape));
        const QPointF at(5 + pixelsOut / ViewCanvas::kScale, 0);
        // Guards the test itself: if the point did not fall exactly on a pixel, rounding would
        // shift the click and the row would measure another distance than its name says.
        QCOMPARE(c.view.mapToScene(c.px(at)), at);
        QTest::mouseClick(c.view.viewport(), Qt::LeftButton, {}, c.px(at));
        QCOMPARE(c.item(id)->isSelected(), selected);
        QCOMPARE(c.doc.executor()->selection(), selected ? QList<quint64>{id} : QList<quint64>{});
    }

    // A Ctrl press on an object that then travels moves nothing: Ctrl is the
    // toggle, not a drag.
    void ctrlDragMovesNothing()
    {
        ViewCanvas c;
        const quint64 a = addRect(c.doc, 10, 10, QPointF(-20, 0));
        const quint64 b = addRect(c.doc, 10, 10);
        c.select({a});
        QWidget* vp = c.view.viewport();
        QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, c.px(QPointF(1, 1)));
        for (const QPointF& to : {QPointF(4, 1), QPointF(10, 5)}) {
            // Built by hand so that the move carries the held left button and Ctrl, as a real drag
            // does. A move event has no button of its own, hence NoButton beside the LeftButton
            // state.
            QMouseEvent move(QEvent::MouseMove, QPointF(c.px(to)), QPointF(vp->mapToGlobal(c.px(to))),
                             Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, c.px(QPointF(10, 5)));
        QCOMPARE(c.object(a)->position(), QPointF(-20, 0));
        QCOMPARE(c.object(b)->position(), QPointF(0, 0));
        // The item is checked as well as the document object, since a drag could shift the item on
        // screen without the document having changed.
        QCOMPARE(c.item(b)->pos(), QPointF(0, 0));
        QVERIFY(c.item(a)->isSelected());
        QVERIFY(c.item(b)->isSelected());
        QCOMPARE(c.doc.executor()->undoStack()->count(), 0);
    }

    // Pixel (0, 0) is a place like any other for a band to start.
    void bandFromTheCornerPixel()
    {
        ViewCanvas c;
        // QPoint(0, 0) is what isNull() reports as null, so a view that used a null point to mean
        // "no band" would miss this press. The 4 mm square lies 4 to 8 mm from the corner on both
        // axes, well inside the 12 mm band.
        const QPointF corner = c.view.mapToScene(QPoint(0, 0));
        const quint64 id = addRect(c.doc, 4, 4, corner + QPointF(6, 6));
        c.pressPx(QPoint(0, 0));
        QVERIFY(c.view.isRubberBandPending());
        c.move(corner + QPointF(12, 12));
        QVERIFY(c.view.isRubberBandShown());
        c.release(corner + QPointF(12, 12));
        QVERIFY(c.item(id)->isSelected());
    }

    // A press on empty canvas makes a band pending before it is known whether the mouse will
    // travel. A release without travel must drop that pending band as well as clear the selection.
    void clickOnEmptyCanvasClearsAndLeavesNoBand()
    {
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4);
        c.select({id});
        c.click(QPointF(30, 30));
        QVERIFY(!c.item(id)->isSelected());
        QVERIFY(!c.view.isRubberBandPending());
        QVERIFY(!c.view.isRubberBandShown());
    }

    void zoomWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("zooms");
        // Both sides must reach 6 pixels: one side of 5 is enough to refuse the zoom, however long
        // the other is.
        QTest::newRow("5 x 200") << QSize(5, 200) << false;
        QTest::newRow("200 x 5") << QSize(200, 5) << false;
        QTest::newRow("6 x 6") << QSize(6, 6) << true;
    }
    void zoomWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, zooms);
        ViewCanvas c;
        QSignalSpy back(&c.view, &MarkView::selectModeRequested);
        c.view.setToolMode(MarkView::ZoomWindow);
        const QPoint a(100, 100);
        // A pixel rectangle includes both of its corners, so a width of 6 means the corners are 5
        // pixels apart: (100, 100) to (105, 105).
        const QPoint b = a + QPoint(size.width() - 1, size.height() - 1);
        c.pressPx(a);
        c.movePx(b);
        c.releasePx(b);
        // A refused window leaves the tool active so the user can try again, and sends no signal.
        // A successful one returns to Select and announces it once.
        QCOMPARE(c.view.toolMode(), zooms ? MarkView::Select : MarkView::ZoomWindow);
        QCOMPARE(back.size(), zooms ? 1 : 0);
        // m11() is the horizontal scale in pixels per mm, which starts at 4. A 6 pixel window is
        // 1.5 mm wide, so filling the view with it has to push the scale past 40.
        QCOMPARE(c.view.transform().m11() > 10 * ViewCanvas::kScale, zooms);
        if (zooms)
            QCOMPARE(c.view.zoomFactor(), c.view.transform().m11());
    }

    // ---- mark-order animation -----------------------------------------------------------------------

    void animationStepsOnTicks()
    {
        // Ticks are called directly, so the test does not wait out the 250 ms interval. Starting
        // frames the first object at once, which leaves two ticks for objects 2 and 3; the third
        // tick finds nothing more and must remove both frame and label.
        ViewCanvas c;
        addRect(c.doc, 4, 4, QPointF(-20, 0));
        addRect(c.doc, 4, 4, QPointF(0, 0));
        addRect(c.doc, 4, 4, QPointF(20, 0));
        QCOMPARE(c.view.markOrderTimer()->interval(), 250);
        c.view.startMarkOrderAnimation();
        QVERIFY(c.view.isMarkOrderAnimating());
        QCOMPARE(labelText(c), QStringLiteral("1"));
        c.view.onMarkOrderAnimTick();
        QCOMPARE(labelText(c), QStringLiteral("2"));
        c.view.onMarkOrderAnimTick();
        QCOMPARE(labelText(c), QStringLiteral("3"));
        QCOMPARE(c.countItems<QGraphicsRectItem>(), 1);
        c.view.onMarkOrderAnimTick();
        QVERIFY(!c.view.isMarkOrderAnimating());
        QCOMPARE(c.countItems<QGraphicsRectItem>(), 0);
        QVERIFY(labelText(c).isEmpty());
    }

    void animationFramesTheObject()
    {
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 10, 6, QPointF(5, 5));
        c.view.startMarkOrderAnimation();
        QGraphicsRectItem* frame = nullptr;
        // Keeps the first rectangle item found. This identifies the frame because the marked
        // objects' own items are not QGraphicsRectItem, as the counts in the test above show.
        for (QGraphicsItem* item : c.scene->items())
            frame = frame ? frame : dynamic_cast<QGraphicsRectItem*>(item);
        QVERIFY(frame);
        const QRectF bounds = c.item(id)->sceneTransform().mapRect(c.object(id)->localBounds());
        QCOMPARE(frame->rect(), bounds.adjusted(-1, -1, 1, 1)); // 4 pixels at 4 px/mm
        c.view.startMarkOrderAnimation(); // starting again stops it
        QVERIFY(!c.view.isMarkOrderAnimating());
        QCOMPARE(c.countItems<QGraphicsRectItem>(), 0);
    }

    // Grouping takes a and b out of the steps yet leaves the count alone: the remaining object is
    // labelled 3, not 1. It is also the last step, so one tick ends the animation.
    void animationSkipsGroupMembersWithoutAStep()
    {
        ViewCanvas c;
        const quint64 a = addRect(c.doc, 4, 4, QPointF(-20, 0));
        const quint64 b = addRect(c.doc, 4, 4, QPointF(-10, 0));
        addRect(c.doc, 4, 4, QPointF(20, 0));
        QVERIFY(c.doc.executor()->groupObjects({a, b}, 0) != 0);
        // The members have no item: the third object is framed at once,
        // numbered by its place in the marking order.
        c.view.startMarkOrderAnimation();
        QCOMPARE(labelText(c), QStringLiteral("3"));
        c.view.onMarkOrderAnimTick();
        QVERIFY(!c.view.isMarkOrderAnimating());
    }

    void emptyDocumentStartsNoAnimation()
    {
        ViewCanvas c;
        c.view.startMarkOrderAnimation();
        QVERIFY(!c.view.isMarkOrderAnimating());
        QCOMPARE(c.countItems<QGraphicsRectItem>(), 0);
    }

    // ---- keys -----------------------------------------------------------------------------------------

    void nudgeMovesTheUnlockedSelection()
    {
        ViewCanvas c;
        const quint64 a = addRect(c.doc, 4, 4);
        const quint64 b = addRect(c.doc, 4, 4, QPointF(5, 5));
        c.object(b)->setLocked(true);
        c.doc.notifyObjectChanged(b);
        c.doc.executor()->setSelectedIds({a, b});
        c.view.setFocus();
        c.key(Qt::Key_Right);
        QCOMPARE(c.object(a)->position(), QPointF(0.1, 0));
        QCOMPARE(c.object(b)->position(), QPointF(5, 5));
        QUndoStack* undo = c.doc.executor()->undoStack();
        QCOMPARE(undo->count(), 1);
        QCOMPARE(undo->text(0), QStringLiteral("移动 1 个对象"));
        c.key(Qt::Key_Up);
        QCOMPARE(undo->count(), 2);
        QVERIFY(qAbs(c.object(a)->position().y() + 0.1) < 1e-12);
        c.doc.setEditable(false);
        c.key(Qt::Key_Left);
        QCOMPARE(undo->count(), 2);
        c.doc.setEditable(true);
    }

    void escape_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("handlerTakes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<MarkView::ToolMode>("modeAfter");
        QTest::addColumn<bool>("viaKey");
        for (const bool viaKey : {true, false}) {
            const char* how = viaKey ? "key: " : "call: ";
            // The temporary string behind qPrintable lives until the end of the full expression,
            // which is long enough because newRow keeps its own copy of the name.
            auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(QString::fromLatin1(how) + QLatin1String(name))); };
            // Rows follow the order in which Escape is offered: an active curve first, then the
            // installed handler, then the view's other states. One press undoes one thing, so a
            // cancelled pick, rotation, polyline or shape leaves its tool active, while the zoom
            // window goes back to Select.
            row("curve beats the handler") << "curve" << true << true << MarkView::Select << viaKey;
            row("handler takes a shape") << "shape" << true << true << MarkView::Rect << viaKey;
            row("pick keeps the tool") << "pick" << false << true << MarkView::Rect << viaKey;
            row("animation") << "animation" << false << true << MarkView::Select << viaKey;
            row("zoom window") << "zoomwindow" << false << true << MarkView::Select << viaKey;
            row("band") << "band" << false << true << MarkView::Select << viaKey;
            row("rotate") << "rotate" << false << true << MarkView::RotateAround << viaKey;
            row("polyline") << "polyline" << false << true << MarkView::Polyline << viaKey;
            row("shape") << "shape" << false << true << MarkView::Rect << viaKey;
            row("nothing") << "nothing" << false << false << MarkView::Rect << viaKey;
        }
    }
    void escape()
    {
        QFETCH(QString, state);
        QFETCH(bool, handlerTakes);
        QFETCH(bool, taken);
        QFETCH(MarkView::ToolMode, modeAfter);
        QFETCH(bool, viaKey);
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4, QPointF(20, 0));
        int handlerCalls = 0;
        c.view.setEscapeHandler([&] {
            ++handlerCalls;
            return handlerTakes;
        });
        QSignalSpy lines(&c.view, &MarkView::polylineDrawn);
        QSignalSpy curves(&c.view, &MarkView::bezierDrawn);
        QSignalSpy cancelled(&c.view, &MarkView::pointPickCancelled);
        if (state == QLatin1String("curve")) {
            c.view.setToolMode(MarkView::Bezier);
            c.click(QPointF(0, 0));
            c.click(QPointF(5, 0));
        } else if (state == QLatin1String("shape") || state == QLatin1String("nothing")) {
            c.view.setToolMode(MarkView::Rect);
            if (state == QLatin1String("shape"))
                c.click(QPointF(0, 0));
        } else if (state == QLatin1String("pick")) {
            c.view.setToolMode(MarkView::Rect);
            c.view.startPointPick(QPointF(), true);
        } else if (state == QLatin1String("animation")) {
            c.view.startMarkOrderAnimation();
        } else if (state == QLatin1String("zoomwindow")) {
            c.view.setToolMode(MarkView::ZoomWindow);
            c.press(QPointF(0, 0));
        } else if (state == QLatin1String("band")) {
            c.press(QPointF(-30, -30));
        } else if (state == QLatin1String("rotate")) {
            c.select({id});
            c.view.setToolMode(MarkView::RotateAround);
            c.click(QPointF(0, 0));
            c.move(QPointF(0, 10));
        } else if (state == QLatin1String("polyline")) {
            c.view.setToolMode(MarkView::Polyline);
            c.click(QPointF(0, 0));
            c.click(QPointF(5, 0));
        }
        bool result = true;
        if (viaKey)
            c.key(Qt::Key_Escape);
        else
            result = c.view.handleEscape();
        // A key press gives no return value to look at, so the result is compared only for the
        // direct call.
        if (!viaKey)
            QCOMPARE(result, taken);
        QCOMPARE(c.view.toolMode(), modeAfter);
        // The handler is asked once even when nothing is active; a curve in progress uses up the
        // Escape before the handler is reached, although this row's handler would have accepted
        // it.
        QCOMPARE(handlerCalls, state == QLatin1String("curve") ? 0 : 1);
        const bool handled = !handlerTakes;
        if (handled) {
            QVERIFY(!c.view.isDrawing());
            QVERIFY(!c.view.isPolylineActive());
            QVERIFY(!c.view.isRotateActive());
            QVERIFY(!c.view.isRubberBandPending());
            QVERIFY(!c.view.isMarkOrderAnimating());
            QVERIFY(!c.view.isPointPickActive());
        } else if (state == QLatin1String("shape")) {
            QVERIFY(c.view.isDrawing());
        }
        QVERIFY(!c.view.isBezierActive());
        // The rotate row moved the mouse after picking a centre, so this also shows that the
        // cancelled rotation never reached the document. The empty spies show that Escape discards
        // points, unlike a right click, which finishes with them.
        QCOMPARE(c.object(id)->position(), QPointF(20, 0));
        QCOMPARE(lines.size(), 0);
        QCOMPARE(curves.size(), 0);
        QCOMPARE(cancelled.size(), state == QLatin1String("pick") ? 1 : 0);
    }

    // ---- polyline and curve --------------------------------------------------------------------------

    void polylineAndCurve_data()
    {
        QTest::addColumn<MarkView::ToolMode>("mode");
        QTest::addColumn<QList<QPointF>>("clicks");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<QPointF>>("emitted");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<MarkView::ToolMode>("modeAfter");
        using P = QList<QPointF>;
        QTest::newRow("polyline right") << MarkView::Polyline << P{{0, 0}, {5, 0}, {5, 5}} << false << "right"
                                        << P{{0, 0}, {5, 0}, {5, 5}} << false << MarkView::Select;
        // Shift keeps the larger of the two offsets and zeroes the other: (10, 3) becomes (10, 0)
        // and (3, 10) becomes (0, 10). On a tie, as with (5, -5), the horizontal one wins.
        QTest::newRow("shift (10, 3)") << MarkView::Polyline << P{{0, 0}, {10, 3}} << true << "right"
                                       << P{{0, 0}, {10, 0}} << false << MarkView::Select;
        QTest::newRow("shift (3, 10)") << MarkView::Polyline << P{{0, 0}, {3, 10}} << true << "right"
                                       << P{{0, 0}, {0, 10}} << false << MarkView::Select;
        QTest::newRow("shift (5, -5)") << MarkView::Polyline << P{{0, 0}, {5, -5}} << true << "right"
                                       << P{{0, 0}, {5, 0}} << false << MarkView::Select;
        // Changing the tool finishes a polyline but discards a curve, as the last row shows. A
        // polyline of one vertex is dropped without a signal.
        QTest::newRow("one vertex, tool change") << MarkView::Polyline << P{{0, 0}} << false << "tool" << P{}
                                                 << false << MarkView::Rect;
        QTest::newRow("polyline tool change") << MarkView::Polyline << P{{0, 0}, {5, 0}} << false << "tool"
                                              << P{{0, 0}, {5, 0}} << false << MarkView::Rect;
        // A repeated click is kept as a second equal vertex in a polyline, whereas a curve ignores
        // it.
        QTest::newRow("polyline twice the same") << MarkView::Polyline << P{{0, 0}, {5, 0}, {5, 0}} << false
                                                 << "right" << P{{0, 0}, {5, 0}, {5, 0}} << false << MarkView::Select;
        QTest::newRow("curve twice the same") << MarkView::Bezier << P{{0, 0}, {5, 0}, {5, 0}} << false << "right"
                                              << P{{0, 0}, {5, 0}} << false << MarkView::Select;
        // A click 1 mm from the first anchor closes a curve only if three anchors exist already.
        // Here there are two, so (1, 0) becomes an ordinary third anchor.
        QTest::newRow("curve third near first") << MarkView::Bezier << P{{0, 0}, {10, 0}, {1, 0}} << false
                                                << "right" << P{{0, 0}, {10, 0}, {1, 0}} << false << MarkView::Select;
        // With three anchors set, the click at (1, 0) closes the curve at once. It is not added as
        // an anchor, and no finishing action is needed, hence "none".
        QTest::newRow("curve closes") << MarkView::Bezier << P{{0, 0}, {10, 0}, {10, 10}, {1, 0}} << false << "none"
                                      << P{{0, 0}, {10, 0}, {10, 10}} << true << MarkView::Select;
        QTest::newRow("curve enter, one anchor") << MarkView::Bezier << P{{0, 0}} << false << "enter" << P{}
                                                 << false << MarkView::Select;
        QTest::newRow("curve enter") << MarkView::Bezier << P{{0, 0}, {10, 0}} << false << "enter"
                                     << P{{0, 0}, {10, 0}} << false << MarkView::Select;
        QTest::newRow("curve double click") << MarkView::Bezier << P{{0, 0}, {10, 0}} << false << "double"
                                            << P{{0, 0}, {10, 0}} << false << MarkView::Select;
        QTest::newRow("curve tool change") << MarkView::Bezier << P{{0, 0}, {10, 0}} << false << "tool" << P{}
                                           << false << MarkView::Rect;
    }
    void polylineAndCurve()
    {
        QFETCH(MarkView::ToolMode, mode);
        QFETCH(QList<QPointF>, clicks);
        QFETCH(bool, shift);
        QFETCH(QString, end);
        QFETCH(QList<QPointF>, emitted);
        QFETCH(bool, closed);
        QFETCH(MarkView::ToolMode, modeAfter);
        ViewCanvas c;
        QSignalSpy lines(&c.view, &MarkView::polylineDrawn);
        QSignalSpy curves(&c.view, &MarkView::bezierDrawn);
        c.view.setToolMode(mode);
        for (const QPointF& p : clicks)
            c.click(p, shift ? Qt::ShiftModifier : Qt::NoModifier);
        if (end == QLatin1String("right")) {
            c.rightClick(clicks.last());
        } else if (end == QLatin1String("tool")) {
            c.view.setToolMode(MarkView::Rect);
        } else if (end == QLatin1String("enter")) {
            c.key(Qt::Key_Return);
        } else if (end == QLatin1String("double")) {
            // Sent at (20, 20), away from the anchors, to show that the finishing double click
            // adds no anchor of its own.
            c.sendAt(QEvent::MouseButtonDblClick, c.px(QPointF(20, 20)), Qt::LeftButton, {});
        }
        QSignalSpy& spy = mode == MarkView::Polyline ? lines : curves;
        // The other tool's signal must stay silent, so a drawing cannot be reported as both a
        // polyline and a curve.
        QCOMPARE((mode == MarkView::Polyline ? curves : lines).size(), 0);
        QCOMPARE(spy.size(), emitted.isEmpty() ? 0 : 1);
        if (!emitted.isEmpty()) {
            QCOMPARE(spy.at(0).at(0).value<QList<QPointF>>(), emitted);
            if (mode == MarkView::Bezier)
                QCOMPARE(spy.at(0).at(1).toBool(), closed);
        }
        QCOMPARE(c.view.toolMode(), modeAfter);
        QVERIFY(!c.view.isPolylineActive());
        QVERIFY(!c.view.isBezierActive());
        // The preview path has to be gone however the drawing ended, including the rows where
        // nothing was emitted.
        QCOMPARE(c.countItems<QGraphicsPathItem>(), 0);
    }

    // ---- destruction ------------------------------------------------------------------------------------

    void sceneGoesFirst_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("rotate-around") << "rotate";
        QTest::newRow("pick") << "pick";
        QTest::newRow("animation") << "animation";
        QTest::newRow("shape") << "shape";
    }
    // Each state leaves the view with helper items in the scene, and a QGraphicsScene deletes its
    // items when it goes. The calls after the reset are those that would normally clean such items
    // up, so they must cope with a scene already gone. There is nothing to compare: the test
    // passes by running to the end, the view's own destruction included.
    void sceneGoesFirst()
    {
        QFETCH(QString, state);
        auto c = std::make_unique<ViewCanvas>();
        const quint64 id = addRect(c->doc, 4, 4, QPointF(20, 0));
        if (state == QLatin1String("rotate")) {
            c->select({id});
            c->view.setToolMode(MarkView::RotateAround);
            c->click(QPointF(0, 0));
            c->click(QPointF(0, 10));
        } else if (state == QLatin1String("pick")) {
            c->view.startPointPick(QPointF(), false);
            c->click(QPointF(3, 3));
        } else if (state == QLatin1String("animation")) {
            c->view.startMarkOrderAnimation();
        } else {
            c->view.setToolMode(MarkView::Rect);
            c->click(QPointF(0, 0));
        }
        c->scene.reset();
        c->view.setToolMode(MarkView::Line);
        c->view.stopMarkOrderAnimation();
        c->view.clearPickedPoint();
        c.reset();
    }

    void screenshot()
    {
        // Without the variable the test is skipped. With it, success means that the image was
        // saved; what it shows is for a person to judge, with a rectangle left half drawn.
        const QString path = qEnvironmentVariable("TARVEX_VIEW_SHOT");
        if (path.isEmpty())
            QSKIP("set TARVEX_VIEW_SHOT to a PNG path to look at the view");
        ViewCanvas c;
        c.scene->setGridVisible(true);
        addRect(c.doc, 20, 10, QPointF(-20, -15));
        addLine(c.doc, QLineF(-30, 20, 30, 35));
        const quint64 r = addRect(c.doc, 12, 12, QPointF(25, -10));
        c.select({r});
        c.view.startMarkOrderAnimation();
        c.view.setToolMode(MarkView::Rect);
        c.click(QPointF(0, 0));
        c.move(QPointF(15, 12));
        QVERIFY(c.view.grab().save(path));
    }
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TstViewTools)
#include "tst_viewtools.moc"
