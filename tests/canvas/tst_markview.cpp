/*
 * Drives a MarkView with mouse, key and wheel input and checks three kinds of result: the signals
 * it emits, the objects and undo steps left in the document, and the pixels it draws. Each test
 * builds its own ViewCanvas, which bundles document, scene and view and takes positions in
 * millimetres, or in pixels through the calls ending in Px. Paint tests compare what the window
 * shows after partial repaints with a fresh grab of the whole viewport. Tool tests click through a
 * shape, rotation or pick and then look at what was emitted and which tool is left active. The
 * application settings are the state shared between tests, so they are set again before each one.
 */
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "settings/appsettings.h"
#include "viewfixture.h"

#include <QRubberBand>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

using namespace CanvasTest;

// Lets a ToolMode travel inside a QVariant, which addColumn and QFETCH need for the data tables
// below.
Q_DECLARE_METATYPE(MarkView::ToolMode)

namespace {

// Low blue is what separates the preview from the rest: white (255, 255, 255) and the selection
// tint near (255, 242, 195) pass the red and green limits but fail on blue. Blended edge pixels
// drop out as soon as their blue reaches 120.
bool isPreviewYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 150 && qBlue(c) < 120;
}

// The box of every pixel the test colour rule matches; null when none.
template<typename Pred>
QRect pixelBox(const QImage& image, Pred pred)
{
    // A default QRect is null, and uniting a null rectangle with another gives the other, so the
    // first match sets the box and later ones grow it. With no match it stays null, which callers
    // test with isNull().
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (pred(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}


// The tolerance applies to each axis on its own and includes the limit, so two points may be up to
// tol apart in x and in y at once.
bool near(const QPointF& a, const QPointF& b, double tol = 1e-9)
{
    return qAbs(a.x() - b.x()) <= tol && qAbs(a.y() - b.y()) <= tol;
}

} // namespace

// Qt Test runs each private slot as a test, except init() and the slots ending in _data. A _data
// slot fills the table for the test of the same name, which then runs once per row and reads its
// values with QFETCH.
class TstMarkView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row. The settings object is a singleton
    // that outlives a test, so without this the freeze switched on in frozenImageWhileLocked would
    // leak into the tests after it. resetZoomFitsTheMarkArea also relies on the 100 by 100 area
    // set here.
    void init()
    {
        AppSettings::instance()->setMarkAreaSize(100, 100);
        AppSettings::instance()->setFreezeUiDuringMark(false);
        AppSettings::instance()->setKeyNudgeStepMM(0.1);
        AppSettings::instance()->setMarkByObjectOrder(true);
    }

    void fixtureMapsPixelsToMillimetres()
    {
        // The pixel checks in the other tests rest on this mapping, so when this test fails, look
        // here before reading their failures.
        ViewCanvas c;
        QVERIFY(c.exact());
    }

    // After an edit the window shows what a full repaint draws: where a
    // moved, deleted or hidden object was is painted over, and a selection
    // highlight comes and goes.
    void screenMatchesFullRepaintAfterEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("drag") << QStringLiteral("drag");
        QTest::newRow("undo drag") << QStringLiteral("undo");
        QTest::newRow("delete") << QStringLiteral("delete");
        QTest::newRow("deselect") << QStringLiteral("deselect");
        QTest::newRow("hide") << QStringLiteral("hide");
    }

    void screenMatchesFullRepaintAfterEdits()
    {
        // The row picks the branch, and both closing checks are common to the rows. A new edit
        // needs its own branch, because the last else takes whatever name is left as "hide".
        QFETCH(QString, edit);
        ViewCanvas c;
        const quint64 moved = addRect(c.doc, 10, 10, QPointF(-20, 0));
        addRect(c.doc, 8, 8, QPointF(25, 25));
        c.select({moved});
        // Repaints reach the window through the event loop, so the comparison is retried until it
        // holds or times out. Starting from a settled window means that a later mismatch comes
        // from the edit alone.
        QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
        const QImage before = viewportOnScreen(c.view);

        if (edit == QLatin1String("drag") || edit == QLatin1String("undo")) {
            // The press is on the left edge of the 10 mm square centred at (-20, 0). The pointer
            // travels from (-25, 0) to (5, 10), which is (30, 10), so the centre ends at (10, 10).
            c.press(QPointF(-25, 0));
            c.move(QPointF(-15, 5));
            c.move(QPointF(5, 10));
            c.release(QPointF(5, 10));
            QVERIFY(near(c.object(moved)->position(), QPointF(10, 10)));
            if (edit == QLatin1String("undo")) {
                // The drag must be on the window before the undo starts. Otherwise both repaints
                // could merge into one, and a missing repaint by the undo would go unnoticed.
                QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
                c.doc.executor()->undoStack()->undo();
            }
        } else if (edit == QLatin1String("delete")) {
            c.scene->deleteSelected();
            QVERIFY(!c.object(moved));
        } else if (edit == QLatin1String("deselect")) {
            // This point is empty canvas: the squares cover y from -5 to 5 and from 21 to 29.
            c.click(QPointF(0, -30));
            QVERIFY(!c.item(moved)->isSelected());
        } else {
            // The object is changed directly and not through a command, so the document has to be
            // told before the view can follow.
            c.object(moved)->setVisible(false);
            c.doc.notifyObjectChanged(moved);
        }
        QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
        // Undo has to bring back the earlier picture pixel for pixel. The other edits must give a
        // different one, or a window that never changed could pass the comparison above.
        if (edit == QLatin1String("undo"))
            QCOMPARE(viewportOnScreen(c.view), before);
        else
            QVERIFY(viewportOnScreen(c.view) != before);
    }

    // The selection's tint lies inside exactly the selected squares, in the
    // window as the partial repaints leave it: after clicks that pick them,
    // at every move of a drag of them and after it, and after a click on
    // empty canvas. The probes are a point inside each square, clear of the
    // origin marker and the control points, where it is and where it was.
    void highlightCoversExactlyTheSelection_data()
    {
        // The numbers in picked are indexes into the row of six squares, and offset is the whole
        // drag in millimetres. Each offset carries the picked squares at least 12.5 mm in y, more
        // than their 8 mm side, so at the end the old places are fully uncovered.
        QTest::addColumn<QList<int>>("picked");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("one") << QList<int>{2} << QPointF(0, 15);
        QTest::newRow("every other") << QList<int>{0, 2, 4} << QPointF(5, -20);
        QTest::newRow("all but one") << QList<int>{0, 1, 2, 3, 5} << QPointF(-5, 12.5);
    }
    void highlightCoversExactlyTheSelection()
    {
        QFETCH(QList<int>, picked);
        QFETCH(QPointF, offset);
        ViewCanvas c;
        constexpr int kSquares = 6;
        constexpr double kHalf = 4.0; // mm
        const QPointF probe(1.5, 1.5);
        QList<quint64> ids;
        QList<QPointF> at;
        for (int k = 0; k < kSquares; ++k) {
            // The centres are 15 mm apart and the squares 8 mm wide, which leaves 7 mm of white
            // between neighbours, so a tint that spreads from one square does not hide inside the
            // next.
            at << QPointF(-40 + k * 15, -10);
            ids << addRect(c.doc, 2 * kHalf, 2 * kHalf, at.last());
        }
        // Each square where it is now, then each moved one where it was.
        const auto probes = [&](const QList<QPointF>& now) {
            // shown() and tintedAt() both take their points from here in the same order, so their
            // strings match character by character. The length varies: six characters at rest,
            // plus one for each square that has moved.
            QList<QPointF> points;
            for (int k = 0; k < kSquares; ++k)
                points << now.at(k) + probe;
            for (int k = 0; k < kSquares; ++k) {
                if (now.at(k) != at.at(k))
                    points << at.at(k) + probe;
            }
            return points;
        };
        // '#' where the window shows the tint over white, '.' elsewhere.
        const auto shown = [&](const QList<QPointF>& now) {
            const QList<QPointF> points = probes(now);
            const QImage image = viewportOnScreen(c.view);
            QString s;
            for (const QPointF& p : points) {
                const QColor colour = image.pixelColor(c.px(p));
                // White fails this test through its blue, 255 against about 195. Green and blue
                // may be off by up to 3, while red must be exact.
                const bool tint = colour.red() == 255 && std::abs(colour.green() - 242) <= 3
                    && std::abs(colour.blue() - 195) <= 3;
                s += tint ? QLatin1Char('#') : QLatin1Char('.');
            }
            return s;
        };
        // Tinted: inside a selected square where it is now.
        const auto tintedAt = [&](const QList<QPointF>& now, bool selected) {
            QString s;
            for (const QPointF& p : probes(now)) {
                bool inside = false;
                for (const int k : picked) {
                    const QPointF d = p - now.at(k);
                    // The expectation comes from geometry alone, so it also covers a square that
                    // still overlaps its old place. In row "one" the first step moves the square 3
                    // mm in y: the old probe then lies 1.5 - 3 = -1.5 mm from the new centre and
                    // is still tinted. After the second step it is 1.5 - 6 = -4.5 mm away, past
                    // the 4 mm half side, and must be plain.
                    inside = inside || (std::abs(d.x()) < kHalf && std::abs(d.y()) < kHalf);
                }
                s += selected && inside ? QLatin1Char('#') : QLatin1Char('.');
            }
            return s;
        };
        QTRY_COMPARE(shown(at), tintedAt(at, false));

        // The first click goes without a modifier and starts a new selection, and the Ctrl clicks
        // add to it.
        for (const int k : picked)
            c.click(at.at(k), k == picked.first() ? Qt::NoModifier : Qt::ControlModifier);
        QTRY_COMPARE(shown(at), tintedAt(at, true));

        QList<QPointF> now = at;
        // The grip lies on the other side of the centre from the probe, 1.5 mm off in both axes
        // and so well inside the 4 mm half side. It is on a square that is already selected, so
        // the drag takes the whole selection along.
        const QPointF grip = at.at(picked.first()) - probe;
        c.press(grip);
        constexpr int kSteps = 5;
        for (int i = 1; i <= kSteps; ++i) {
            c.move(grip + offset * i / kSteps);
            for (const int k : picked)
                now[k] = at.at(k) + offset * i / kSteps;
            // Waiting within the loop checks the repaint of each move by itself. One check at the
            // end would miss a stale patch that a later move happened to paint over.
            QTRY_COMPARE(shown(now), tintedAt(now, true));
        }
        c.release(grip + offset);
        QTRY_COMPARE(shown(now), tintedAt(now, true));
        QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
        // Ties the pixels to the document: the picked squares moved by the offset and the others
        // stayed where they were.
        for (int k = 0; k < kSquares; ++k)
            QVERIFY(near(c.object(ids.at(k))->position(), now.at(k)));

        // Only the selection may change here. The click is far from the squares, which reach no
        // further than y = 9 in the three rows, and the positions in now stay the same while the
        // expected tint goes.
        c.click(QPointF(0, 40));
        QTRY_COMPARE(shown(now), tintedAt(now, false));
    }

    // While a drag runs, the window shows what a full repaint draws after
    // every move, though a move repaints only what it changed: where the
    // dragged object was and is, and the snap marker coming and going.
    void screenMatchesFullRepaintDuringADrag_data()
    {
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<bool>("markerAtTheEnd");
        // The square at (-20, 0) is pressed on its left edge, (-25, 0); the
        // other one's corner at (21, 21) snaps a position within 2 mm.
        QTest::newRow("plain moves") << QList<QPointF>{{-15, 5}, {5, 10}, {-2, -12}} << false;
        // The press is 5 mm left of the centre, so the pointer at (16.5, 21.25) puts the centre at
        // (21.5, 21.25). That is about 0.56 mm from the corner (21, 21) and so within the 2 mm
        // reach.
        QTest::newRow("snapped") << QList<QPointF>{{-15, 5}, {16.5, 21.25}} << true;
        QTest::newRow("snapped, then free") << QList<QPointF>{{16.5, 21.25}, {-10, -20}} << false;
    }
    void screenMatchesFullRepaintDuringADrag()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(bool, markerAtTheEnd);
        ViewCanvas c;
        c.scene->setSnapEndpointEnabled(true);
        const quint64 moved = addRect(c.doc, 10, 10, QPointF(-20, 0));
        addRect(c.doc, 8, 8, QPointF(25, 25));
        // A neighbour for the drag to pass over. The move to (-15, 5) puts the dragged square at x
        // from -15 to -5, across this one's -8 to -2, so the partial repaint has to redraw both.
        addRect(c.doc, 6, 6, QPointF(-5, 5));
        c.select({moved});
        QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
        c.press(QPointF(-25, 0));
        for (const QPointF& to : std::as_const(moves)) {
            c.move(to);
            // Makes sure the comparison below is made in the middle of a drag and not after a
            // press the scene ignored.
            QVERIFY(c.scene->isActuallyDragging());
            QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
        }
        // Read before the release, while the drag that sets the marker is still running.
        QCOMPARE(c.scene->isSnapMarkerVisible(), markerAtTheEnd);
        c.release(moves.last());
        QTRY_COMPARE(viewportOnScreen(c.view), grabViewport(c.view));
    }

    void toolModes_data()
    {
        QTest::addColumn<MarkView::ToolMode>("mode");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("clears");
        QTest::newRow("Rect") << MarkView::Rect << int(Qt::CrossCursor) << true;
        QTest::newRow("Ellipse") << MarkView::Ellipse << int(Qt::CrossCursor) << true;
        QTest::newRow("Line") << MarkView::Line << int(Qt::CrossCursor) << true;
        QTest::newRow("Polyline") << MarkView::Polyline << int(Qt::CrossCursor) << true;
        QTest::newRow("Polygon") << MarkView::Polygon << int(Qt::CrossCursor) << true;
        QTest::newRow("Bezier") << MarkView::Bezier << int(Qt::CrossCursor) << true;
        QTest::newRow("Text") << MarkView::Text << int(Qt::IBeamCursor) << true;
        QTest::newRow("Barcode") << MarkView::Barcode << int(Qt::IBeamCursor) << true;
        // The one tool in this table that keeps the selection, because the selected objects are
        // what it turns.
        QTest::newRow("RotateAround") << MarkView::RotateAround << int(Qt::CrossCursor) << false;
        QTest::newRow("Measure") << MarkView::Measure << int(Qt::CrossCursor) << true;
        QTest::newRow("Trim") << MarkView::Trim << int(Qt::CrossCursor) << true;
        QTest::newRow("ZoomWindow") << MarkView::ZoomWindow << int(Qt::CrossCursor) << true;
    }
    void toolModes()
    {
        QFETCH(MarkView::ToolMode, mode);
        QFETCH(int, cursor);
        QFETCH(bool, clears);
        ViewCanvas c;
        const quint64 a = addRect(c.doc, 10, 10);
        // Something has to be selected before the switch, or the check on clears would see an
        // empty selection for each tool.
        c.select({a});
        c.view.setToolMode(mode);
        QCOMPARE(c.view.toolMode(), mode);
        QCOMPARE(int(c.view.cursor().shape()), cursor);
        QCOMPARE(c.scene->selectedItems().isEmpty(), clears);
        c.view.setToolMode(MarkView::Select);
        QCOMPARE(int(c.view.cursor().shape()), int(Qt::ArrowCursor));
        // Qt's own drag modes stay off even for Select. The rubber band and panning are asked
        // about through the view's own calls, as in lockLeavesEveryToolIdle.
        QCOMPARE(c.view.dragMode(), QGraphicsView::NoDrag);
    }

    void setToolModeRefusedWhileLocked()
    {
        ViewCanvas c;
        c.view.setUiLockedDuringMark(true);
        c.view.setToolMode(MarkView::Rect);
        QCOMPARE(c.view.toolMode(), MarkView::Select);
        // The same call succeeds once the lock is gone, which shows that the lock and not the mode
        // made the first one fail.
        c.view.setUiLockedDuringMark(false);
        c.view.setToolMode(MarkView::Rect);
        QCOMPARE(c.view.toolMode(), MarkView::Rect);
    }

    void rectangleEmitsCentredPath()
    {
        ViewCanvas c;
        QSignalSpy spy(&c.view, &MarkView::shapeDrawn);
        c.view.setToolMode(MarkView::Rect);
        // The second corner is smaller than the first in both axes, so the test also covers
        // normalising. Corners (10, 10) and (4, 2) give 6 by 8 mm around the centre (7, 6). The
        // path is emitted around its own origin, from (-3, -4), and the centre travels as a
        // separate argument.
        c.click(QPointF(10, 10));
        c.click(QPointF(4, 2));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QPainterPath>().boundingRect(), QRectF(-3, -4, 6, 8));
        QCOMPARE(spy.at(0).at(1).toPointF(), QPointF(7, 6));
        QCOMPARE(c.view.toolMode(), MarkView::Rect);
    }

    void shiftConstrainsShapes_data()
    {
        QTest::addColumn<MarkView::ToolMode>("mode");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QPointF>("position");
        // The second click is at (3, -7). For the square the longer side, 7, is used on both axes
        // and the signs are kept: the corner becomes (7, -7) and the centre (3.5, -3.5). The line
        // takes the axis with the larger travel, so it ends at (0, -7) with its middle at (0,
        // -3.5).
        QTest::newRow("square") << MarkView::Rect << QRectF(-3.5, -3.5, 7, 7) << QPointF(3.5, -3.5);
        QTest::newRow("line") << MarkView::Line << QRectF(0, -3.5, 0, 7) << QPointF(0, -3.5);
    }
    void shiftConstrainsShapes()
    {
        QFETCH(MarkView::ToolMode, mode);
        QFETCH(QRectF, bounds);
        QFETCH(QPointF, position);
        ViewCanvas c;
        QSignalSpy spy(&c.view, &MarkView::shapeDrawn);
        c.view.setToolMode(mode);
        c.click(QPointF(0, 0), Qt::ShiftModifier);
        c.click(QPointF(3, -7), Qt::ShiftModifier);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QPainterPath>().boundingRect(), bounds);
        QCOMPARE(spy.at(0).at(1).toPointF(), position);
    }

    void tinyShapesEmitNothing_data()
    {
        QTest::addColumn<MarkView::ToolMode>("mode");
        QTest::newRow("rect") << MarkView::Rect;
        QTest::newRow("ellipse") << MarkView::Ellipse;
        QTest::newRow("line") << MarkView::Line;
    }
    void tinyShapesEmitNothing()
    {
        QFETCH(MarkView::ToolMode, mode);
        ViewCanvas c;
        // 0.0005 mm is far below a pixel: zoom in until it is two pixels.
        c.view.setTransform(QTransform::fromScale(4000, 4000));
        // Keeps the origin inside the viewport at this scale, where a viewport shows only a
        // fraction of a millimetre.
        c.view.centerOn(0, 0);
        QSignalSpy spy(&c.view, &MarkView::shapeDrawn);
        c.view.setToolMode(mode);
        // Mapping the origin to a pixel and back gives a scene point that falls on a whole pixel.
        // The second click two pixels on is then 2 / 4000 = 0.0005 mm away, with no rounding in
        // between.
        const QPointF a = c.view.mapToScene(c.view.mapFromScene(QPointF(0, 0)));
        const QPoint pa = c.view.mapFromScene(a);
        c.pressPx(pa);
        c.releasePx(pa);
        c.pressPx(pa + QPoint(2, 0));
        c.releasePx(pa + QPoint(2, 0));
        // Guards the test itself: if the zoom had not taken effect, the shape would have another
        // size and the checks below would prove something else.
        QVERIFY(qAbs(c.view.mapToScene(pa + QPoint(2, 0)).x() - a.x() - 0.0005) < 1e-9);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(c.view.toolMode(), mode);
        // The second click ends the shape even though nothing is emitted, so the next click starts
        // afresh with the same tool.
        QVERIFY(!c.view.isDrawing());
    }

    void polygonAndMeasure()
    {
        ViewCanvas c;
        QSignalSpy polygons(&c.view, &MarkView::polygonDrawn);
        QSignalSpy measures(&c.view, &MarkView::measureFinished);
        c.view.setToolMode(MarkView::Polygon);
        c.click(QPointF(0, 0));
        c.click(QPointF(6, 4));
        QCOMPARE(polygons.size(), 1);
        // A polygon is emitted as the width and height of the dragged box followed by its centre:
        // (0, 0) to (6, 4) gives 6, 4 and (3, 2).
        QCOMPARE(polygons.at(0).at(0).toDouble(), 6.0);
        QCOMPARE(polygons.at(0).at(1).toDouble(), 4.0);
        QCOMPARE(polygons.at(0).at(2).toPointF(), QPointF(3, 2));
        c.view.setToolMode(MarkView::Measure);
        c.click(QPointF(0, 0));
        c.click(QPointF(3, 4));
        QCOMPARE(measures.size(), 1);
        // The third argument is the measured length, here the 3-4-5 triangle.
        QCOMPARE(measures.at(0).at(2).toDouble(), 5.0);
    }

    void textAndBarcodeToolsAskThePrompts()
    {
        ViewCanvas c;
        // Nothing hands this object to the view, so creating it is what puts it in place of the
        // dialogs. It has to exist before the first click. With no textEdit function set, a prompt
        // counts as cancelled.
        RecordingPrompts prompts;
        QSignalSpy texts(&c.view, &MarkView::textDrawn);
        QSignalSpy barcodes(&c.view, &MarkView::barcodeDrawn);
        c.view.setToolMode(MarkView::Text);
        c.click(QPointF(2, 3)); // cancelled
        prompts.textEdit = [](TextEditValues& v) { v.text = QStringLiteral("ABC"); };
        c.click(QPointF(2, 3));
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("ABC"));
        // The position is read by its index in the signal, 13 for text and 14 for barcodes. A
        // parameter inserted before it in either signal shifts the index, so the two lines must
        // change along with the signals.
        QCOMPARE(texts.at(0).at(13).toPointF(), QPointF(2, 3));
        c.view.setToolMode(MarkView::Barcode);
        // The prompt is accepted here but with an empty text, which must have the same effect as
        // cancelling: no barcode is emitted.
        prompts.barcodeEdit = [](BarcodeEditValues& v) { v.text.clear(); };
        c.click(QPointF(1, 1)); // empty text
        prompts.barcodeEdit = [](BarcodeEditValues& v) { v.text = QStringLiteral("123"); };
        c.click(QPointF(1, 1));
        QCOMPARE(barcodes.size(), 1);
        QCOMPARE(barcodes.at(0).at(0).toString(), QStringLiteral("123"));
        QCOMPARE(barcodes.at(0).at(14).toPointF(), QPointF(1, 1));
        QCOMPARE(c.view.toolMode(), MarkView::Barcode);
    }

    // The tools open the real dialogs, which keep their own titles.
    void textAndBarcodeToolsShowTheDialogsTitles_data()
    {
        QTest::addColumn<MarkView::ToolMode>("tool");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("text") << MarkView::Text << QStringList{QStringLiteral("runDialog|输入文字|")};
        // The recorded calls are compared as a whole list, so their order counts: the barcode tool
        // makes its newBarcode call before the dialog runs.
        QTest::newRow("barcode") << MarkView::Barcode
                                 << QStringList{QStringLiteral("newBarcode||"), QStringLiteral("runDialog|条码设置|")};
    }
    void textAndBarcodeToolsShowTheDialogsTitles()
    {
        QFETCH(MarkView::ToolMode, tool);
        QFETCH(QStringList, calls);
        ViewCanvas c;
        // Records like the double, but builds the real text dialog.
        struct DialogPrompts : RecordingPrompts
        {
            // The qualified call skips the version in RecordingPrompts and runs the one in
            // Prompts, which builds the real dialog. Running that dialog still goes through the
            // double, which records the title and cancels.
            bool editText(QWidget* parent, const QString& title, const TextEditValues& current,
                          TextEditValues* result) override
            {
                return Prompts::editText(parent, title, current, result);
            }
        } prompts;
        QSignalSpy texts(&c.view, &MarkView::textDrawn);
        QSignalSpy barcodes(&c.view, &MarkView::barcodeDrawn);
        c.view.setToolMode(tool);
        c.click(QPointF(2, 3)); // the double cancels the dialog
        QCOMPARE(prompts.calls, calls);
        QCOMPARE(texts.size() + barcodes.size(), 0);
    }

    void rubberPreviewFollowsThePointer()
    {
        ViewCanvas c;
        c.view.setToolMode(MarkView::Rect);
        c.click(QPointF(-10, -5));
        c.move(QPointF(12, 8));
        const QRect box = pixelBox(grabViewport(c.view), isPreviewYellow);
        // A QRect made from two points takes the first as its top left. That fits here because
        // scene y grows down the screen, so (-10, -5) is above and to the left of (12, 8). The
        // limit of one pixel below leaves room for the width of the pen.
        const QRect expected = QRect(c.px(QPointF(-10, -5)), c.px(QPointF(12, 8)));
        QVERIFY2(qAbs(box.left() - expected.left()) <= 1 && qAbs(box.top() - expected.top()) <= 1
                     && qAbs(box.right() - expected.right()) <= 1 && qAbs(box.bottom() - expected.bottom()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        c.click(QPointF(12, 8));
        // The second click must remove the preview. Nothing in this test turns the emitted shape
        // into an object, so no yellow may be left.
        QVERIFY(pixelBox(grabViewport(c.view), isPreviewYellow).isNull());
    }

    void pickDotAndSnapMarkerShowInTheirColours()
    {
        ViewCanvas c;
        // The false asks for a pick without a rubber line. The dot then stays after the click
        // until clearPickedPoint() is called.
        c.view.startPointPick(QPointF(), false);
        c.click(QPointF(5, 5));
        const auto green = [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 120 && qBlue(p) < 160; };
        const QRect dot = pixelBox(grabViewport(c.view), green);
        QVERIFY(!dot.isNull());
        QVERIFY(qAbs(dot.center().x() - c.px(QPointF(5, 5)).x()) <= 1);
        QVERIFY(qAbs(dot.center().y() - c.px(QPointF(5, 5)).y()) <= 1);
        // The size is tested in pixels, with a little slack for blended edges.
        QVERIFY(dot.width() >= 9 && dot.width() <= 12);
        c.view.clearPickedPoint();

        const quint64 id = addRect(c.doc, 10, 10, QPointF(-20, -20));
        Q_UNUSED(id);
        c.scene->setSnapEndpointEnabled(true);
        c.view.setToolMode(MarkView::Rect);
        c.move(QPointF(-25.5, -25.5)); // near the corner (-25, -25)
        // Cannot match the dot's colour rule: this one wants blue above 200, that one blue below
        // 160.
        const auto cyan = [](QRgb p) { return qRed(p) < 80 && qGreen(p) > 150 && qBlue(p) > 200; };
        const QRect marker = pixelBox(grabViewport(c.view), cyan);
        QVERIFY(!marker.isNull());
        // The marker must sit on the corner itself and not under the pointer, which is 0.5 mm away
        // in both axes.
        QVERIFY(qAbs(marker.center().x() - c.px(QPointF(-25, -25)).x()) <= 1);
        QVERIFY(qAbs(marker.center().y() - c.px(QPointF(-25, -25)).y()) <= 1);
        // Leaving the tool has to hide the marker at once, with no further mouse move.
        c.view.setToolMode(MarkView::Select);
        QVERIFY(pixelBox(grabViewport(c.view), cyan).isNull());
    }

    void frozenImageWhileLocked()
    {
        ViewCanvas c;
        // The setting is switched on before the lock, and init() switches it off again for the
        // next test.
        AppSettings::instance()->setFreezeUiDuringMark(true);
        const quint64 id = addRect(c.doc, 10, 10);
        const QImage before = grabViewport(c.view);
        c.view.setUiLockedDuringMark(true);
        // The object moves behind the frozen picture, so the next grab must still equal the one
        // taken before the lock.
        c.object(id)->setPosition(QPointF(30, 30));
        c.doc.notifyObjectChanged(id);
        QCOMPARE(grabViewport(c.view), before);
        c.view.setUiLockedDuringMark(false);
        QVERIFY(grabViewport(c.view) != before);
        // The item is checked as well as the picture: a change announced during the freeze must
        // not be lost when it ends.
        QCOMPARE(c.item(id)->pos(), QPointF(30, 30));
    }

    // A right click undoes one level at a time. The first drops the shape in progress and keeps
    // the tool, the second leaves the tool for Select, and the third, now in Select, opens the
    // context menu. One click must not do two of these, so the menu is checked to be absent after
    // the first two.
    void rightClicks()
    {
        ViewCanvas c;
        RecordingPrompts prompts;
        QSignalSpy back(&c.view, &MarkView::selectModeRequested);
        c.view.setToolMode(MarkView::Rect);
        c.click(QPointF(0, 0));
        c.rightClick(QPointF(5, 5));
        QVERIFY(!c.view.isDrawing());
        QCOMPARE(c.view.toolMode(), MarkView::Rect);
        QCOMPARE(back.size(), 0);
        c.rightClick(QPointF(5, 5));
        QCOMPARE(c.view.toolMode(), MarkView::Select);
        QCOMPARE(back.size(), 1);
        QVERIFY(!prompts.calls.contains(QStringLiteral("runMenu||")));
        c.rightClick(QPointF(5, 5));
        QCOMPARE(prompts.calls.count(QStringLiteral("runMenu||")), 1);
        QCOMPARE(back.size(), 1);
    }

    void zoomSteps()
    {
        ViewCanvas c;
        c.view.setTransform(QTransform());
        for (int i = 0; i < 50; ++i)
            c.view.zoomIn();
        // Each step multiplies by 1.2, so fifty of them give about 9100. The next step is refused
        // as a whole and not cut to a limit, so both the factor and the transform stay exactly as
        // they were.
        QVERIFY(qFuzzyCompare(c.view.zoomFactor(), std::pow(1.2, 50)));
        const double m11 = c.view.transform().m11();
        c.view.zoomIn();
        QVERIFY(qFuzzyCompare(c.view.zoomFactor(), std::pow(1.2, 50)));
        QCOMPARE(c.view.transform().m11(), m11);
        // The lock refuses zooming too, and this is tested with zoomOut because zoomIn is already
        // stopped by its limit.
        c.view.setUiLockedDuringMark(true);
        c.view.zoomOut();
        QCOMPARE(c.view.transform().m11(), m11);
    }

    void wheelZoomKeepsThePoint_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("factor");
        QTest::newRow("notch") << 120 << 1.15;
        // Only the sign of the delta counts: a touchpad's 2 zooms by the same 1.15 as a full notch
        // of 120.
        QTest::newRow("touchpad") << 2 << 1.15;
        QTest::newRow("out") << -120 << 1 / 1.15;
    }
    void wheelZoomKeepsThePoint()
    {
        QFETCH(int, delta);
        QFETCH(double, factor);
        ViewCanvas c;
        const QPoint at = c.px(QPointF(-20, 15));
        const QPointF before = c.view.mapToScene(at);
        // The event goes to the viewport, where a scroll area receives its wheel input. The pixel
        // delta is left null, so the angle delta alone decides the zoom.
        QWheelEvent event(QPointF(at), QPointF(c.view.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.view.viewport(), &event);
        QVERIFY(qFuzzyCompare(c.view.transform().m11(), ViewCanvas::kScale * factor));
        // The zoom factor is relative to the fixture's scale and starts at 1, while the transform
        // already holds kScale. After resetZoom() the two are equal, as resetZoomFitsTheMarkArea
        // checks.
        QVERIFY(qFuzzyCompare(c.view.zoomFactor(), factor));
        const QPointF after = c.view.mapToScene(at);
        QVERIFY2(near(before, after, 1.0 / c.view.transform().m11() + 1e-9), // one pixel of rounding
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    }

    void resetZoomFitsTheMarkArea()
    {
        ViewCanvas c;
        c.view.resetZoom();
        // The mark area is 100 by 100 mm and centred on the origin. The fit shows 5 percent more,
        // which gives 105 mm from -52.5 to 52.5.
        const QRect r = c.view.mapFromScene(QRectF(-52.5, -52.5, 105, 105)).boundingRect();
        const QRect vp = c.view.viewport()->rect();
        QVERIFY(vp.adjusted(-1, -1, 1, 1).contains(r));
        // Being contained is not enough, since a tiny view would pass that too. At least one side
        // has to fill the viewport to within 6 pixels.
        QVERIFY(r.width() >= vp.width() - 6 || r.height() >= vp.height() - 6);
        QCOMPARE(c.view.zoomFactor(), c.view.transform().m11());
        // A distance in the scene times the zoom factor is a distance in pixels, so this allows
        // the centre to be off by less than two pixels.
        QVERIFY(QLineF(c.view.mapToScene(vp.center()), QPointF()).length() < 2.0 / c.view.zoomFactor());
        const double m11 = c.view.transform().m11();
        c.view.zoomToFit(); // nothing in the scene but the view's own hidden items
        Q_UNUSED(m11);
    }

    void lockLeavesEveryToolIdle_data()
    {
        QTest::addColumn<QString>("state");
        for (const char* s : {"shape", "polyline", "curve", "rotate", "pick", "band", "animation", "pan"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    // Each row brings the view into the middle of some action, then locks it. The checks after the
    // branches are the same for all rows: the action is dropped, not completed, and nothing it
    // drew or moved remains.
    void lockLeavesEveryToolIdle()
    {
        QFETCH(QString, state);
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 10, 10, QPointF(20, 20));
        QSignalSpy cancelled(&c.view, &MarkView::pointPickCancelled);
        QSignalSpy lines(&c.view, &MarkView::polylineDrawn);
        QSignalSpy curves(&c.view, &MarkView::bezierDrawn);
        QSignalSpy back(&c.view, &MarkView::selectModeRequested);
        QSignalSpy locks(&c.view, &MarkView::uiLockedChanged);
        if (state == QLatin1String("shape")) {
            c.view.setToolMode(MarkView::Rect);
            c.click(QPointF(0, 0));
        } else if (state == QLatin1String("polyline")) {
            c.view.setToolMode(MarkView::Polyline);
            c.click(QPointF(0, 0));
            // Two points are already enough for a polyline to be emitted on a right click, so the
            // empty spy below shows that the lock discards the line and does not finish it.
            c.click(QPointF(5, 0));
        } else if (state == QLatin1String("curve")) {
            c.view.setToolMode(MarkView::Bezier);
            c.click(QPointF(0, 0));
            c.click(QPointF(5, 0));
        } else if (state == QLatin1String("rotate")) {
            c.select({id});
            c.view.setToolMode(MarkView::RotateAround);
            c.click(QPointF(0, 0));
            // The preview turns the object itself, here by 90 degrees from (20, 20) to (-20, 20).
            // The lock has to put it back, which the position check below covers.
            c.move(QPointF(0, 10));
            QVERIFY(c.view.isRotateActive());
        } else if (state == QLatin1String("pick")) {
            c.view.startPointPick(QPointF(), true);
        } else if (state == QLatin1String("band")) {
            c.press(QPointF(-30, -30));
            c.move(QPointF(-10, -10));
            QVERIFY(c.view.isRubberBandShown());
        } else if (state == QLatin1String("animation")) {
            c.view.startMarkOrderAnimation();
            QVERIFY(c.view.isMarkOrderAnimating());
        } else {
            c.view.setToolMode(MarkView::Rect);
            // The middle button is pressed and not released, so the lock arrives in the middle of
            // a pan.
            c.press(QPointF(0, 0), Qt::MiddleButton);
            QVERIFY(c.view.isPanning());
        }
        // Switching tools above may have asked for Select mode already. Clearing the spy leaves
        // only what the lock itself emits, which must be nothing.
        back.clear();
        c.view.setUiLockedDuringMark(true);
        // The second call changes nothing and must not emit again, hence one entry in locks.
        c.view.setUiLockedDuringMark(true);
        QVERIFY(c.view.isUiLockedDuringMark());
        QCOMPARE(locks.size(), 1);
        QCOMPARE(c.view.toolMode(), MarkView::Select);
        QVERIFY(!c.view.isDrawing());
        QVERIFY(!c.view.isPolylineActive());
        QVERIFY(!c.view.isBezierActive());
        QVERIFY(!c.view.isRotateActive());
        QVERIFY(!c.view.isPointPickActive());
        QVERIFY(!c.view.isRubberBandPending());
        QVERIFY(!c.view.isRubberBandShown());
        QVERIFY(!c.view.isMarkOrderAnimating());
        QVERIFY(!c.view.isPanning());
        // Whoever started a pick has to learn that it ended, exactly once. The other states have
        // no pick to cancel.
        QCOMPARE(cancelled.size(), state == QLatin1String("pick") ? 1 : 0);
        QCOMPARE(lines.size(), 0);
        QCOMPARE(curves.size(), 0);
        QCOMPARE(back.size(), 0);
        QCOMPARE(c.object(id)->position(), QPointF(20, 20));
        // Previews and rubber lines are drawn as path items, so a count of zero means none was
        // left in the scene.
        QCOMPARE(c.countItems<QGraphicsPathItem>(), 0);
        // While locked, moves only report the position.
        QSignalSpy positions(&c.view, &MarkView::mouseScenePosChanged);
        c.move(QPointF(3, 4));
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions.at(0).at(0).toPointF(), QPointF(3, 4));
        c.view.setUiLockedDuringMark(false);
        QCOMPARE(locks.size(), 2);
    }

    void trimMovesReportNothing()
    {
        ViewCanvas c;
        c.scene->setSnapGridEnabled(true);
        QSignalSpy positions(&c.view, &MarkView::mouseScenePosChanged);
        c.view.setToolMode(MarkView::Trim);
        c.move(QPointF(1.25, 1.25));
        QCOMPARE(positions.size(), 0);
        QCOMPARE(c.countItems<QGraphicsRectItem>(), 0);
        // The same move with another tool is the counter-check: it reports a position and shows
        // the marker, so the zeros above come from Trim and not from the setup.
        c.view.setToolMode(MarkView::Rect);
        c.move(QPointF(1.25, 1.25));
        QCOMPARE(positions.size(), 1);
        QCOMPARE(c.countItems<QGraphicsRectItem>(), 1); // the grid's snap marker
    }

    void panScrollsAndLeavesTheArrow()
    {
        ViewCanvas c;
        c.view.setToolMode(MarkView::Rect);
        const QPointF before = c.view.mapToScene(QPoint(100, 100));
        // Pixel positions avoid rounding from millimetres: the scene point that was under pixel
        // (100, 100) must be under (120, 100) after the pan.
        c.pressPx(QPoint(100, 100), Qt::MiddleButton);
        QCOMPARE(int(c.view.cursor().shape()), int(Qt::ClosedHandCursor));
        c.movePx(QPoint(120, 100));
        c.releasePx(QPoint(120, 100), Qt::MiddleButton);
        QVERIFY(near(c.view.mapToScene(QPoint(120, 100)), before, 1e-9));
        QCOMPARE(int(c.view.cursor().shape()), int(Qt::ArrowCursor));
        QCOMPARE(c.view.toolMode(), MarkView::Rect);
    }

    // ---- rotate-around ------------------------------------------------------------------------------

    void rotateAroundAngles_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("angle");
        QTest::newRow("45") << QPointF(10, 10) << false << 45.0;
        // The angle runs from the positive x axis at the pivot to the pointer, and Shift rounds it
        // to the nearest multiple of 15 degrees. (10, 9) lies at about 42 degrees and goes to 45,
        // while (10, 4) at about 21.8 lies just below the halfway mark of 22.5 and goes to 15.
        QTest::newRow("shift 45") << QPointF(10, 9) << true << 45.0;
        QTest::newRow("shift 15") << QPointF(10, 4) << true << 15.0;
        QTest::newRow("180") << QPointF(-10, 0) << false << 180.0;
        QTest::newRow("-90") << QPointF(0, -10) << false << -90.0;
    }
    void rotateAroundAngles()
    {
        QFETCH(QPointF, to);
        QFETCH(bool, shift);
        QFETCH(double, angle);
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4, QPointF(20, 0));
        c.select({id});
        c.view.setToolMode(MarkView::RotateAround);
        // Switching to this tool must keep the selection, or the clicks would have nothing to
        // turn.
        QCOMPARE(c.scene->selectedItems().size(), 1);
        c.click(QPointF(0, 0));
        c.click(to, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(qAbs(c.object(id)->rotation() - angle) < 1e-9);
        QCOMPARE(c.doc.executor()->undoStack()->count(), 1);
        QCOMPARE(c.view.toolMode(), MarkView::Select);
    }

    void rotateAroundAngleZeroMakesNoStep()
    {
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4, QPointF(20, 0));
        c.select({id});
        QSignalSpy back(&c.view, &MarkView::selectModeRequested);
        c.view.setToolMode(MarkView::RotateAround);
        c.click(QPointF(0, 0));
        // The preview first turns the object by 90 degrees, then the final click lands on the
        // positive x axis, which is angle zero. The preview has to be taken back and no undo step
        // added, but the tool still ends as it does after a real rotation.
        c.move(QPointF(0, 10));
        c.click(QPointF(10, 0));
        QCOMPARE(c.doc.executor()->undoStack()->count(), 0);
        QCOMPARE(c.object(id)->position(), QPointF(20, 0));
        QCOMPARE(c.object(id)->rotation(), 0.0);
        QCOMPARE(c.view.toolMode(), MarkView::Select);
        QCOMPARE(back.size(), 1);
    }

    void rotateAroundCommitsOneStep()
    {
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4, QPointF(20, 0));
        // Set directly so that the undo stack stays empty and the count of one below belongs to
        // the rotation alone.
        c.object(id)->setRotation(10);
        c.doc.notifyObjectChanged(id);
        c.select({id});
        c.view.setToolMode(MarkView::RotateAround);
        c.click(QPointF(10, 0));
        c.move(QPointF(10, 5));
        // The pivot is (10, 0) and the pointer right above or below it in x, an angle of 90
        // degrees. The object 10 mm along x from the pivot goes to (10, 10), and its own rotation
        // from 10 to 100. The preview already shows this before the second click.
        QVERIFY(near(c.object(id)->position(), QPointF(10, 10)));
        c.click(QPointF(10, 5));
        // The commit must start from the state before the preview. If it turned the previewed
        // object once more, the position would be (0, 0).
        QVERIFY(near(c.object(id)->position(), QPointF(10, 10)));
        QVERIFY(qAbs(c.object(id)->rotation() - 100) < 1e-9);
        QUndoStack* undo = c.doc.executor()->undoStack();
        QCOMPARE(undo->count(), 1);
        QCOMPARE(undo->text(0), QStringLiteral("旋转 1 个对象"));
        undo->undo();
        // Undo goes back to the state before the preview began, including the rotation of 10 that
        // the object started with.
        QVERIFY(near(c.object(id)->position(), QPointF(20, 0)));
        QVERIFY(qAbs(c.object(id)->rotation() - 10) < 1e-9);
    }

    void rotateAroundEscRestores()
    {
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4, QPointF(20, 0));
        c.select({id});
        c.view.setToolMode(MarkView::RotateAround);
        c.click(QPointF(0, 0));
        c.move(QPointF(0, 10));
        QVERIFY(near(c.object(id)->position(), QPointF(0, 20)));
        c.key(Qt::Key_Escape);
        QCOMPARE(c.object(id)->position(), QPointF(20, 0));
        QCOMPARE(c.object(id)->rotation(), 0.0);
        // Esc drops the rotation in progress and keeps the tool, so a new pivot can be clicked
        // straight away.
        QCOMPARE(c.view.toolMode(), MarkView::RotateAround);
        QCOMPARE(c.doc.executor()->undoStack()->count(), 0);
    }

    // The preview follows the commit's rule: a mirrored object does not jump
    // at the click, and a locked one never moves.
    void rotateAroundPreviewEqualsResult()
    {
        ViewCanvas c;
        const quint64 mirrored = addRect(c.doc, 4, 2, QPointF(20, 0));
        const quint64 locked = addRect(c.doc, 4, 4, QPointF(-20, 0));
        c.object(mirrored)->setExtraTransform(QTransform::fromScale(-1, 1));
        c.object(locked)->setLocked(true);
        c.doc.notifyObjectChanged(mirrored);
        c.doc.notifyObjectChanged(locked);
        c.select({mirrored, locked});
        c.view.setToolMode(MarkView::RotateAround);
        c.click(QPointF(0, 0));
        c.move(QPointF(10, 10));
        // Taken before the final click, so that the committed values can be compared with what the
        // preview showed.
        const QPointF previewPos = c.object(mirrored)->position();
        const double previewRot = c.object(mirrored)->rotation();
        QCOMPARE(c.object(locked)->position(), QPointF(-20, 0));
        c.click(QPointF(10, 10));
        QVERIFY(near(c.object(mirrored)->position(), previewPos));
        QVERIFY(qAbs(c.object(mirrored)->rotation() - previewRot) < 1e-9);
        QCOMPARE(c.object(locked)->position(), QPointF(-20, 0));
        QCOMPARE(c.object(locked)->rotation(), 0.0);
    }

    void rotateAroundStartsNothing_data()
    {
        QTest::addColumn<bool>("selectIt");
        QTest::addColumn<bool>("editable");
        QTest::newRow("nothing selected") << false << true;
        QTest::newRow("not editable") << true << false;
    }
    void rotateAroundStartsNothing()
    {
        QFETCH(bool, selectIt);
        QFETCH(bool, editable);
        ViewCanvas c;
        const quint64 id = addRect(c.doc, 4, 4, QPointF(20, 0));
        if (selectIt)
            c.select({id});
        c.view.setToolMode(MarkView::RotateAround);
        // Editing is switched off after the tool is chosen, so it is the click on the pivot that
        // has to be refused.
        c.doc.setEditable(editable);
        QSignalSpy positions(&c.view, &MarkView::mouseScenePosChanged);
        c.click(QPointF(0, 0));
        QVERIFY(!c.view.isRotateActive());
        // Read before the move below, so the entries come from the click: refusing the rotation
        // does not stop the position from being reported.
        QVERIFY(!positions.isEmpty());
        c.move(QPointF(0, 10));
        QCOMPARE(c.object(id)->position(), QPointF(20, 0));
        QCOMPARE(c.view.toolMode(), MarkView::RotateAround);
        c.doc.setEditable(true);
    }

    // ---- point pick -----------------------------------------------------------------------------------

    void pickWithRubberLineAndShift()
    {
        ViewCanvas c;
        QSignalSpy picked(&c.view, &MarkView::pointPicked);
        c.view.startPointPick(QPointF(0, 0), true);
        // Shift keeps the axis with the larger travel from the reference point (0, 0): for (8, 3)
        // that is x, so the picked point is (8, 0).
        c.move(QPointF(8, 3), Qt::ShiftModifier);
        QCOMPARE(c.countItems<QGraphicsPathItem>(), 1);
        c.click(QPointF(8, 3), Qt::ShiftModifier);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toPointF(), QPointF(8, 0));
        QCOMPARE(c.countItems<QGraphicsEllipseItem>(), 0);
        QCOMPARE(c.countItems<QGraphicsPathItem>(), 0);
        QVERIFY(!c.view.isPointPickActive());
    }

    void pickRightPressCancelsToSelect()
    {
        ViewCanvas c;
        RecordingPrompts prompts;
        QSignalSpy cancelled(&c.view, &MarkView::pointPickCancelled);
        QSignalSpy back(&c.view, &MarkView::selectModeRequested);
        c.view.setToolMode(MarkView::Rect);
        c.view.startPointPick(QPointF(), true);
        // One right click ends both the pick and the tool behind it, unlike in rightClicks, where
        // a shape in progress takes a click of its own. The same click must not open the context
        // menu either.
        c.rightClick(QPointF(2, 2));
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(back.size(), 1);
        QCOMPARE(c.view.toolMode(), MarkView::Select);
        QVERIFY(prompts.calls.isEmpty());
    }

    void pickArmedMidShapeLeavesItAbleToFinish_data()
    {
        QTest::addColumn<MarkView::ToolMode>("mode");
        QTest::newRow("rect") << MarkView::Rect;
        QTest::newRow("polyline") << MarkView::Polyline;
    }
    void pickArmedMidShapeLeavesItAbleToFinish()
    {
        QFETCH(MarkView::ToolMode, mode);
        ViewCanvas c;
        QSignalSpy shapes(&c.view, &MarkView::shapeDrawn);
        QSignalSpy lines(&c.view, &MarkView::polylineDrawn);
        QSignalSpy picked(&c.view, &MarkView::pointPicked);
        c.view.setToolMode(mode);
        c.click(QPointF(0, 0));
        // The pick borrows the next click while the shape waits. Its point (3, 3) must not end up
        // in the shape, and the shape's first point (0, 0) must survive.
        c.view.startPointPick(QPointF(0, 0), true);
        c.move(QPointF(3, 3));
        c.click(QPointF(3, 3));
        QCOMPARE(picked.size(), 1);
        c.move(QPointF(6, 4));
        c.click(QPointF(6, 4));
        if (mode == MarkView::Rect) {
            QCOMPARE(shapes.size(), 1);
            // The centre of (0, 0) and (6, 4). Had the pick's click finished the rectangle, the
            // centre would be (1.5, 1.5).
            QCOMPARE(shapes.at(0).at(1).toPointF(), QPointF(3, 2));
        } else {
            // A polyline has no fixed number of points, so a right click ends it and emits the
            // points collected so far.
            c.rightClick(QPointF(6, 4));
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.at(0).at(0).value<QList<QPointF>>(), (QList<QPointF>{{0, 0}, {6, 4}}));
        }
        QCOMPARE(c.countItems<QGraphicsPathItem>(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include has to follow the
// class, because a Q_OBJECT class defined in a source file gets its meta-object code compiled in
// here.
QTEST_MAIN(TstMarkView)
#include "tst_markview.moc"
