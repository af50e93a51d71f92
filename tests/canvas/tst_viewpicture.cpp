#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "settings/appsettings.h"
#include "viewfixture.h"

#include <QDeadlineTimer>
#include <QScrollBar>
#include <QUndoStack>
#include <QtTest>

using namespace CanvasTest;

namespace {

// Four squares in a row, one of them hatched, a polyline below them, all
// apart from each other, on two layers.
struct PictureCanvas : ViewCanvas
{
    QList<quint64> squares;
    quint64 polyline = 0;

    explicit PictureCanvas(double scale)
    {
        doc.executor()->setLayerColor(1, QColor(255, 0, 0));
        doc.executor()->setLayerColor(2, QColor(0, 0, 255));
        scene->setGridVisible(true);
        for (int i = 0; i < 4; ++i)
            squares << addRect(doc, 8, 5, QPointF(-21 + i * 14, -10), i % 2 + 1);
        setHatch(2, hatch(0.5, 0.0, 2));
        polyline = addPolyline(doc, {QPointF(-20, 10), QPointF(-7, 18), QPointF(7, 10), QPointF(20, 18)});
        view.setTransform(QTransform::fromScale(scale, scale));
        view.centerOn(0, 0);
        QTRY_VERIFY(scene->fillQueue().isEmpty());
    }
    // A point on the left edge of a square, where a press takes it.
    QPointF edgeOf(int square) const { return QPointF(-25 + square * 14, -10); }
    void setHatch(int square, const FillParams& fill)
    {
        MarkObject* hatched = object(squares.at(square));
        hatched->setFillParams(0, fill);
        hatched->rebuildGeometryCache();
        doc.notifyObjectChanged(hatched->id());
    }
};

// Every object painted afresh, without the cached picture. The second
// time: a first paint of a hatch may start the work it shows.
QImage paintedDirectly(MarkView& view)
{
    MarkView::setPictureCacheEnabled(false);
    grabViewport(view);
    const QImage image = grabViewport(view);
    MarkView::setPictureCacheEnabled(true);
    return image;
}

QString difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("size %1x%2 vs %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    int n = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (n++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    return QStringLiteral("%1 pixels differ, first at %2,%3").arg(n).arg(first.x()).arg(first.y());
}

// The view's repaint, and what its partial repaints left on the screen, are
// the picture that painting every object afresh gives. After a zoom, a
// scroll or a resize the screen is not compared: scrolled pixels and their
// freshly painted strips meet at seams, as they do without the picture.
bool showsAsPaintedDirectly(MarkView& view, const QString& step, bool screen = true)
{
    const QImage direct = paintedDirectly(view);
    const QImage shown = grabViewport(view);
    if (shown != direct) {
        qWarning().noquote() << step << "repaint:" << difference(shown, direct);
        return false;
    }
    QCoreApplication::processEvents();
    const QImage settled = paintedDirectly(view);
    if (!screen)
        return grabViewport(view) == settled;
    for (int i = 0; i < 50 && viewportOnScreen(view) != settled; ++i)
        QTest::qWait(20);
    if (viewportOnScreen(view) != settled) {
        qWarning().noquote() << step << "screen:" << difference(viewportOnScreen(view), settled);
        return false;
    }
    return grabViewport(view) == settled;
}

// Pixels of two pictures further apart than a few levels of a colour
// channel: the layer a large drag moves is blended once more, and its
// antialiased edges come out a shade apart from painting each object on
// the picture.
int pixelsApart(const QImage& a, const QImage& b)
{
    constexpr int kLevels = 4;
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > kLevels || std::abs(qGreen(p) - qGreen(q)) > kLevels
                || std::abs(qBlue(p) - qBlue(q)) > kLevels)
                ++n;
        }
    }
    return n;
}

// A 30 x 30 grid of 3 mm squares on a 4 mm pitch, every seventh hatched,
// on two layers.
struct GridCanvas : ViewCanvas
{
    static constexpr int kSide = 30;
    QList<quint64> squares;

    explicit GridCanvas(double scale)
    {
        doc.executor()->setLayerColor(1, QColor(255, 0, 0));
        doc.executor()->setLayerColor(2, QColor(0, 0, 255));
        for (int i = 0; i < kSide * kSide; ++i) {
            const QPointF at(-58 + i % kSide * 4.0, -58 + i / kSide * 4.0);
            squares << addRect(doc, 3, 3, at, quint64(i % 2 + 1));
            if (i % 7 == 0) {
                MarkObject* hatched = object(squares.last());
                hatched->setFillParams(0, hatch(0.3, 0.0, 2));
                hatched->rebuildGeometryCache();
                doc.notifyObjectChanged(hatched->id());
            }
        }
        view.setTransform(QTransform::fromScale(scale, scale));
        view.centerOn(0, 0);
        QTRY_VERIFY(scene->fillQueue().isEmpty());
    }
};

// Which of a GridCanvas's squares a selection takes: the first four rows of
// every ten ("band"), every third ("spread"), or every third after the
// first one ("others").
QList<quint64> pick(const GridCanvas& c, const QString& which)
{
    QList<quint64> ids;
    for (int i = 0; i < c.squares.size(); ++i) {
        const bool take = which == QLatin1String("band") ? (i / GridCanvas::kSide) % 10 < 4
            : which == QLatin1String("spread")           ? i % 3 == 0
                                                         : i % 3 == 1;
        if (take)
            ids << c.squares.at(i);
    }
    return ids;
}

// Stacked above the rest, as a drag shows the objects it moves.
void raise(GridCanvas& c, const QList<quint64>& ids, int z = 1)
{
    for (const quint64 id : ids) {
        c.object(id)->setZOrder(z);
        c.doc.notifyObjectChanged(id);
    }
}

// A heavy outline across the grid, stacked above the squares.
quint64 addHeavyOutline(GridCanvas& c)
{
    QList<QPointF> points;
    for (int k = 0; k < 6000; ++k)
        points << QPointF(-40 + k * (80.0 / 6000), k % 2 ? -14.3 : -17.7);
    const quint64 id = addPolyline(c.doc, points);
    return c.item(id)->isHeavy() ? id : 0;
}

// The viewport pixel of the left edge of the selected square nearest the
// centre.
QPoint gripOf(GridCanvas& c, const QList<quint64>& selected)
{
    quint64 gripId = selected.first();
    for (const quint64 id : selected) {
        if (c.object(id)->position().manhattanLength() < c.object(gripId)->position().manhattanLength())
            gripId = id;
    }
    return c.px(c.object(gripId)->position() - QPointF(1.5, 0));
}

// Each move drawn before the next, as the event loop does it; each shows
// as painting every object there shows it (but for a shade at the layer's
// edges), a moving object under those stacked above it where it goes.
bool dragInSteps(GridCanvas& c, const QPoint& grip, const QPoint& way)
{
    c.pressPx(grip);
    for (int i = 1; i <= 4; ++i) {
        c.movePx(grip + way * i / 4);
        QCoreApplication::processEvents();
        const QImage direct = paintedDirectly(c.view);
        const QImage shown = grabViewport(c.view);
        if (pixelsApart(shown, direct) != 0) {
            qWarning().noquote() << "move" << i << difference(shown, direct);
            return false;
        }
    }
    c.releasePx(grip + way);
    return true;
}

// Turns the selection by its handle in three steps of so many degrees,
// each checked by `check(step)` as it is drawn, and lets go.
template<typename Check>
bool turnInSteps(ViewCanvas& c, double degrees, const Check& check)
{
    const QPointF handle = c.scene->multiRotateHandleCenter();
    const QPointF pivot = c.scene->computeSelectionUnionBounds().center();
    const QLineF arm(pivot, handle);
    c.press(handle);
    QLineF turned = arm;
    for (int i = 1; i <= 3; ++i) {
        turned.setAngle(arm.angle() - degrees * i);
        c.move(turned.p2());
        if (!check(i))
            return false;
    }
    c.release(turned.p2());
    return true;
}

// Until the drag picture has painted its first slice and no more; false
// after a few seconds.
bool firstSliceOfDragPicture(MarkView& view)
{
    QDeadlineTimer deadline(5000);
    while (view.dragPictureRows() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return view.dragPictureRows() > 0 && view.dragPictureRows() < view.viewport()->height();
}

} // namespace

class TestViewPicture : public QObject
{
    Q_OBJECT
private slots:
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void cleanup()
    {
        MarkView::setPictureCacheEnabled(true);
        MarkView::setDragPictureSliceMs(MarkView::kDragPictureSliceMs);
    }

    // After each step of the operator's the view shows what painting every
    // object afresh shows, at several zooms.
    void sameAsPaintingEveryObject_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("scale");
        const QList<QPair<const char*, const char*>> rows = {
            {"click, ctrl-click, click away", "click0 ctrl2 away"},
            {"nudge with the arrow keys", "click1 right right down"},
            {"drag, undo, redo", "click0 ctrl2 drag undo redo"},
            {"drag a spread selection in steps", "click0 ctrl2 ctrl3 middrag"},
            {"rotate by the handle, undo", "click1 rotate undo"},
            {"delete, undo", "click1 delete undo"},
            {"hatch arriving, unhatched", "hatch0 unhatch2"},
            {"layer colour, grid off", "colour nogrid"},
            {"zoom, scroll, resize", "click2 zoomin scroll resize zoomout"},
            {"rubber band, then drag", "band drag"},
        };
        for (const double scale : {4.0, 1.5, 7.0}) {
            for (const auto& row : rows)
                QTest::addRow("%s at %g px/mm", row.first, scale) << QString::fromLatin1(row.second) << scale;
        }
    }
    void sameAsPaintingEveryObject()
    {
        QFETCH(QString, steps);
        QFETCH(double, scale);
        PictureCanvas c(scale);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("first")));
        bool viewMoved = false;
        const QPointF offset(3, 9); // clear of the squares that stay
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step.startsWith(QLatin1String("click"))) {
                c.click(c.edgeOf(step.mid(5).toInt()));
            } else if (step.startsWith(QLatin1String("ctrl"))) {
                c.click(c.edgeOf(step.mid(4).toInt()), Qt::ControlModifier);
            } else if (step == QLatin1String("away")) {
                c.click(QPointF(0, 40));
            } else if (step == QLatin1String("right")) {
                c.key(Qt::Key_Right);
            } else if (step == QLatin1String("down")) {
                c.key(Qt::Key_Down);
            } else if (step == QLatin1String("drag") || step == QLatin1String("middrag")) {
                const quint64 first = c.scene->selectedItems().isEmpty()
                    ? 0
                    : static_cast<PathItem*>(c.scene->selectedItems().first())->object()->id();
                QVERIFY(first != 0);
                const QPointF grip = c.object(first)->position() - QPointF(4, 0);
                c.press(grip);
                for (int i = 1; i <= 3; ++i) {
                    c.move(grip + offset * i / 3);
                    if (step == QLatin1String("middrag"))
                        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("%1 move %2").arg(step).arg(i)));
                }
                c.release(grip + offset);
                QVERIFY(c.object(first)->position() != grip + QPointF(4, 0));
            } else if (step == QLatin1String("rotate")) {
                const quint64 id = static_cast<PathItem*>(c.scene->selectedItems().first())->object()->id();
                QVERIFY(turnInSteps(c, 8.0, [&](int i) {
                    return showsAsPaintedDirectly(c.view, QStringLiteral("rotate move %1").arg(i));
                }));
                QVERIFY(c.object(id)->rotation() != 0.0);
            } else if (step == QLatin1String("undo")) {
                c.doc.executor()->undo();
            } else if (step == QLatin1String("redo")) {
                c.doc.executor()->redo();
            } else if (step == QLatin1String("delete")) {
                c.scene->deleteSelected();
            } else if (step.startsWith(QLatin1String("hatch")) || step.startsWith(QLatin1String("unhatch"))) {
                const bool on = step.startsWith(QLatin1String("hatch"));
                c.setHatch(step.right(1).toInt(), on ? hatch(0.25, 0.0, 1) : FillParams());
                QTRY_VERIFY(c.scene->fillQueue().isEmpty());
            } else if (step == QLatin1String("colour")) {
                c.doc.executor()->setLayerColor(1, QColor(0, 160, 0));
            } else if (step == QLatin1String("nogrid")) {
                c.scene->setGridVisible(false);
            } else if (step == QLatin1String("zoomin")) {
                c.view.zoomIn();
            } else if (step == QLatin1String("zoomout")) {
                c.view.zoomOut();
            } else if (step == QLatin1String("scroll")) {
                c.view.horizontalScrollBar()->setValue(c.view.horizontalScrollBar()->value() + 37);
            } else if (step == QLatin1String("resize")) {
                c.view.setFixedSize(500, 380);
            } else if (step == QLatin1String("band")) {
                c.press(QPointF(-28, -20));
                c.move(QPointF(-10, -15));
                c.move(QPointF(1, 0));
                c.release(QPointF(1, 0));
                QCOMPARE(c.scene->selectedItems().size(), 2);
            } else {
                QFAIL(qPrintable(step));
            }
            viewMoved = viewMoved || step.startsWith(QLatin1String("zoom")) || step == QLatin1String("scroll")
                || step == QLatin1String("resize");
            QVERIFY(showsAsPaintedDirectly(c.view, step, !viewMoved));
        }
    }

    // A drag of hundreds of objects by the mouse shows them where they go
    // on every move, as painting every object there shows them (but for a
    // shade at the layer's antialiased edges), and a repaint after the
    // release exactly so; the release is one undo step that puts every
    // object exactly at its start plus the pointer's way, and the undo puts
    // them back.
    void largeSelectionDrag_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QPoint>("way"); // pixels
        QTest::addColumn<int>("steps");
        QTest::newRow("band at 4 px/mm") << 4.0 << "band" << QPoint(24, 16) << 3;
        QTest::newRow("spread at 4 px/mm") << 4.0 << "spread" << QPoint(-17, 31) << 4;
        QTest::newRow("spread at 1.5 px/mm") << 1.5 << "spread" << QPoint(13, -7) << 3;
        QTest::newRow("spread at 7 px/mm") << 7.0 << "spread" << QPoint(40, 9) << 3;
        // Far enough for objects outside the layer to come into view.
        QTest::newRow("beyond the layer at 10 px/mm") << 10.0 << "spread" << QPoint(-300, 0) << 10;
    }
    void largeSelectionDrag()
    {
        QFETCH(double, scale);
        QFETCH(QString, which);
        QFETCH(QPoint, way);
        QFETCH(int, steps);
        GridCanvas c(scale);
        QList<quint64> selected;
        for (int i = 0; i < c.squares.size(); ++i) {
            const bool take = which == QLatin1String("band") ? (i / GridCanvas::kSide) % 10 < 4 : i % 3 == 0;
            if (take)
                selected << c.squares.at(i);
        }
        QVERIFY(selected.size() >= MarkView::kMovingLayerMinItems);
        // Stacked above the rest, as a drag shows the objects it moves.
        for (const quint64 id : selected) {
            c.object(id)->setZOrder(1);
            c.doc.notifyObjectChanged(id);
        }
        c.select(selected);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("selected"), false));
        QList<QPointF> starts;
        for (const quint64 id : selected)
            starts << c.object(id)->position();
        const int undoSteps = c.doc.executor()->undoStack()->count();
        const int builds = c.view.movingLayerBuilds();

        // The grip: the left edge of the selected square nearest the centre.
        quint64 gripId = selected.first();
        for (const quint64 id : selected) {
            if (c.object(id)->position().manhattanLength() < c.object(gripId)->position().manhattanLength())
                gripId = id;
        }
        const QPoint grip = c.px(c.object(gripId)->position() - QPointF(1.5, 0));
        c.pressPx(grip);
        for (int i = 1; i <= steps; ++i) {
            c.movePx(grip + way * i / steps);
            // Drawn before the next move, as the event loop does it.
            QCoreApplication::processEvents();
            const QImage direct = paintedDirectly(c.view);
            const QImage shown = grabViewport(c.view);
            QVERIFY2(pixelsApart(shown, direct) == 0,
                     qPrintable(QStringLiteral("move %1: %2").arg(i).arg(difference(shown, direct))));
        }
        QVERIFY(c.view.movingLayerBuilds() > builds);
        c.releasePx(grip + way);

        // Repaints only: a partial repaint of the screen starts the dashes of
        // the selected outlines where its clip meets them.
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
        QCOMPARE(c.doc.executor()->undoStack()->count(), undoSteps + 1);
        QCOMPARE(c.doc.executor()->undoStack()->text(undoSteps),
                 QStringLiteral("移动 %1 个对象").arg(selected.size()));
        const QPointF offset = c.view.mapToScene(grip + way) - c.view.mapToScene(grip);
        for (int i = 0; i < selected.size(); ++i) {
            const QPointF expected = starts.at(i) + offset;
            const QPointF at = c.object(selected.at(i))->position();
            QVERIFY2(at.x() == expected.x() && at.y() == expected.y(), qPrintable(QString::number(i)));
        }
        for (const quint64 id : c.squares) {
            if (!selected.contains(id))
                QCOMPARE(c.item(id)->pos(), c.object(id)->position());
        }
        c.doc.executor()->undo();
        for (int i = 0; i < selected.size(); ++i) {
            const QPointF at = c.object(selected.at(i))->position();
            QVERIFY2(at.x() == starts.at(i).x() && at.y() == starts.at(i).y(), qPrintable(QString::number(i)));
        }
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("undone"), false));
    }

    // A drag of a large selection begins on the picture painted ahead for
    // it, and after its release, its undo and redo, and another selection
    // the view shows exactly what painting every object afresh shows: the
    // moved objects under those stacked above them where they land, a
    // heavy outline the drag showed as its box in its own look again.
    void dragOnThePicturePaintedAhead_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QPoint>("way"); // pixels, past the drag threshold
        QTest::addColumn<bool>("raised");
        QTest::addColumn<bool>("heavy");
        QTest::newRow("band onto the rows below it at 4 px/mm") << 4.0 << "band" << QPoint(6, 21) << false << false;
        QTest::newRow("spread under its neighbours at 4 px/mm") << 4.0 << "spread" << QPoint(13, 3) << false << false;
        QTest::newRow("spread at 1.5 px/mm") << 1.5 << "spread" << QPoint(-14, 8) << false << false;
        QTest::newRow("spread at 7 px/mm") << 7.0 << "spread" << QPoint(12, -30) << false << false;
        QTest::newRow("band raised, each move at 4 px/mm") << 4.0 << "band" << QPoint(24, 16) << true << false;
        QTest::newRow("spread raised, each move at 7 px/mm") << 7.0 << "spread" << QPoint(-17, 31) << true << false;
        QTest::newRow("band under a heavy outline at 4 px/mm") << 4.0 << "band" << QPoint(6, 21) << false << true;
        QTest::newRow("spread raised beside a heavy outline at 7 px/mm")
            << 7.0 << "spread" << QPoint(12, -30) << true << true;
    }
    void dragOnThePicturePaintedAhead()
    {
        QFETCH(double, scale);
        QFETCH(QString, which);
        QFETCH(QPoint, way);
        QFETCH(bool, raised);
        QFETCH(bool, heavy);
        GridCanvas c(scale);
        if (heavy)
            QVERIFY(addHeavyOutline(c) != 0);
        const QList<quint64> selected = pick(c, which);
        QVERIFY(selected.size() >= MarkView::kMovingLayerMinItems);
        if (raised)
            raise(c, selected);
        c.select(selected);
        QTRY_VERIFY(c.view.isDragPictureReady());
        const int swaps = c.view.dragPictureSwaps();
        QVERIFY(dragInSteps(c, gripOf(c, selected), way));
        QCOMPARE(c.view.dragPictureSwaps(), swaps + 1);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
        c.doc.executor()->undo();
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("undone"), false));
        c.doc.executor()->redo();
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("redone"), false));

        // Another selection, dragged on its own picture painted ahead.
        const QList<quint64> others = pick(c, QStringLiteral("others"));
        // Above the first selection wherever it went, for the press.
        raise(c, others, 2);
        c.select(others);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("other selection"), false));
        QTRY_VERIFY(c.view.isDragPictureReady());
        QVERIFY(dragInSteps(c, gripOf(c, others), -way));
        QCOMPARE(c.view.dragPictureSwaps(), swaps + 2);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("other released"), false));
    }

    // Locked objects in a large selection stay where they are while the
    // rest is dragged: every move shows it as painting every object there
    // shows it, the layer of the moving objects serves the whole drag, and
    // the release leaves the locked ones in place. Pressed on a locked one,
    // nothing moves and no gesture begins.
    void dragOfASelectionWithLockedObjects_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("way"); // pixels
        QTest::addColumn<bool>("onLocked"); // pressed on a locked one, beside a heavy outline
        QTest::newRow("at 4 px/mm") << 4.0 << QPoint(-17, 31) << false;
        QTest::newRow("at 7 px/mm") << 7.0 << QPoint(40, 12) << false;
        QTest::newRow("pressed on a locked one at 4 px/mm") << 4.0 << QPoint(-17, 31) << true;
    }
    void dragOfASelectionWithLockedObjects()
    {
        QFETCH(double, scale);
        QFETCH(QPoint, way);
        QFETCH(bool, onLocked);
        GridCanvas c(scale);
        if (onLocked)
            QVERIFY(addHeavyOutline(c) != 0);
        const QList<quint64> selected = pick(c, QStringLiteral("spread"));
        raise(c, selected);
        QList<quint64> locked;
        for (int i = 0; i < selected.size(); i += 5) {
            QVERIFY(c.doc.executor()->setObjectLocked(selected.at(i), true));
            locked << selected.at(i);
        }
        QList<quint64> free;
        for (const quint64 id : selected) {
            if (!locked.contains(id))
                free << id;
        }
        QList<QPointF> lockedAt;
        for (const quint64 id : locked)
            lockedAt << c.object(id)->position();
        c.select(selected);
        QTRY_VERIFY(c.view.isDragPictureReady());
        QList<QPointF> freeAt;
        for (const quint64 id : free)
            freeAt << c.object(id)->position();
        const int builds = c.view.movingLayerBuilds();
        const int swaps = c.view.dragPictureSwaps();
        const QPoint grip = gripOf(c, onLocked ? locked : free);
        if (onLocked) {
            c.pressPx(grip);
            c.movePx(grip + way);
            QVERIFY(!c.scene->isPictureGestureActive());
            c.releasePx(grip + way);
        }
        QVERIFY(dragInSteps(c, grip, way));
        // Not one for each move, on the picture painted ahead.
        QVERIFY(c.view.movingLayerBuilds() - builds <= 1);
        QCOMPARE(c.view.dragPictureSwaps(), swaps + (onLocked ? 0 : 1));
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
        for (int i = 0; i < locked.size(); ++i)
            QCOMPARE(c.object(locked.at(i))->position(), lockedAt.at(i));
        for (int i = 0; onLocked && i < free.size(); ++i)
            QCOMPARE(c.object(free.at(i))->position(), freeAt.at(i));
    }

    // A vertex dragged beside a heavy outline shows the outline whole, not
    // as the box a drag shows: the picture painted ahead for a drag serves
    // it with the outline's place painted again.
    void vertexDragBesideAHeavyOutline()
    {
        GridCanvas c(4.0);
        QVERIFY(addHeavyOutline(c) != 0);
        const quint64 poly = addPolyline(c.doc, {QPointF(-10, -24), QPointF(0, -20), QPointF(10, -24)});
        c.select({poly});
        QTRY_VERIFY(c.view.isDragPictureReady());
        const int swaps = c.view.dragPictureSwaps();
        const MarkObject* object = c.object(poly);
        const auto point = [&](int i) { return object->worldTransform().map(object->controlPoints().at(i)); };
        const QPointF vertex = point(1);
        const QPointF end = point(0);
        QVERIFY(dragInSteps(c, c.px(vertex), QPoint(6, 22)));
        QCOMPARE(c.view.dragPictureSwaps(), swaps + 1);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
        // The vertex alone went.
        QVERIFY(std::abs(point(1).y() - vertex.y()) > 4);
        QVERIFY(QLineF(point(0), end).length() < 1e-9);
    }

    // The release of a scattered selection that lands under the squares
    // stacked above it repaints each place it lands in; the picture after
    // it is exactly what painting every object afresh shows, whether the
    // background the places start from was painted ahead, is painted at
    // the release, or was painted anew after the grid changed.
    void releaseUnderTheNeighboursIsExact_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("way"); // pixels, past the drag threshold
        QTest::addColumn<QString>("before");
        QTest::newRow("painted ahead at 4 px/mm") << 4.0 << QPoint(13, 3) << "ahead";
        QTest::newRow("pressed at once at 4 px/mm") << 4.0 << QPoint(-9, 14) << "none";
        QTest::newRow("pressed at once, no grid, at 10 px/mm") << 10.0 << QPoint(21, -33) << "nogrid";
        QTest::newRow("grid off after the picture at 2.5 px/mm") << 2.5 << QPoint(9, 8) << "regrid";
        QTest::newRow("edges a pixel apart at 1.5 px/mm") << 1.5 << QPoint(11, 2) << "ahead";
    }
    void releaseUnderTheNeighboursIsExact()
    {
        QFETCH(double, scale);
        QFETCH(QPoint, way);
        QFETCH(QString, before);
        GridCanvas c(scale);
        const QList<quint64> selected = pick(c, QStringLiteral("spread"));
        c.scene->setGridVisible(before != QLatin1String("nogrid"));
        c.select(selected);
        if (before == QLatin1String("ahead") || before == QLatin1String("regrid"))
            QTRY_VERIFY(c.view.isDragPictureReady());
        if (before == QLatin1String("regrid")) {
            c.scene->setGridVisible(false);
            QVERIFY(!c.view.isDragPictureReady());
            QTRY_VERIFY(c.view.isDragPictureReady());
        }
        QList<QPointF> starts;
        for (const quint64 id : selected)
            starts << c.object(id)->position();
        const QPoint grip = gripOf(c, selected);
        QVERIFY(dragInSteps(c, grip, way));
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
        const QPointF offset = c.view.mapToScene(grip + way) - c.view.mapToScene(grip);
        QCOMPARE(c.object(selected.first())->position(), starts.first() + offset);
        c.doc.executor()->undo();
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("undone"), false));
    }

    // A turn of a scattered selection by its handle, each step drawn: the
    // turned squares show under the neighbours stacked after them, as
    // painting every object there shows them; the release too.
    void rotationUnderTheNeighbours_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("at 4 px/mm") << 4.0;
        QTest::newRow("at 7 px/mm") << 7.0;
    }
    void rotationUnderTheNeighbours()
    {
        QFETCH(double, scale);
        GridCanvas c(scale);
        const QList<quint64> selected = pick(c, QStringLiteral("spread"));
        c.select(selected);
        QVERIFY(turnInSteps(c, 2.5, [&](int i) {
            QCoreApplication::processEvents();
            const QImage direct = paintedDirectly(c.view);
            const QImage shown = grabViewport(c.view);
            if (shown != direct || c.view.restackedPlaces() == 0) {
                qWarning().noquote() << "move" << i << difference(shown, direct) << c.view.restackedPlaces();
                return false;
            }
            return true;
        }));
        QVERIFY(c.object(selected.first())->rotation() != 0.0);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
    }

    // An object the dragged ones lie over leaves the document while the drag
    // runs (another client's edit): the next move no longer shows it, and
    // the drag goes on to its release.
    void objectRemovedDuringADrag()
    {
        GridCanvas c(4.0);
        const QList<quint64> selected = pick(c, QStringLiteral("spread"));
        c.select(selected);
        QTRY_VERIFY(c.view.isDragPictureReady());
        const QPoint grip = gripOf(c, selected);
        const QPoint way(13, 3); // past the drag threshold
        c.pressPx(grip);
        c.movePx(grip + way);
        QCoreApplication::processEvents();
        grabViewport(c.view);
        QVERIFY(c.view.restackedPlaces() > 0);
        // Squares to the right of selected ones, which those now lie under.
        for (const int i : {1, 31, 100})
            QCOMPARE(c.doc.executor()->removeObject(c.squares.at(i)), 1);
        QVERIFY(c.scene->isPictureGestureActive());
        for (const QPoint& at : {grip + way + QPoint(1, 1), grip + way + QPoint(2, 1)}) {
            c.movePx(at);
            QCoreApplication::processEvents();
            const QImage direct = paintedDirectly(c.view);
            const QImage shown = grabViewport(c.view);
            QVERIFY2(pixelsApart(shown, direct) == 0, qPrintable(difference(shown, direct)));
        }
        c.releasePx(grip + way + QPoint(2, 1));
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
    }

    // The selection changes while the picture for a drag of it is painted
    // ahead: the drag begins on one painted for the new selection, which
    // leaves out just its objects.
    void selectionChangedWhileThePictureIsPaintedAhead()
    {
        MarkView::setDragPictureSliceMs(0);
        GridCanvas c(4.0);
        const QList<quint64> first = pick(c, QStringLiteral("band"));
        const QList<quint64> second = pick(c, QStringLiteral("spread"));
        raise(c, second);
        c.select(first);
        QVERIFY(firstSliceOfDragPicture(c.view));
        QVERIFY(!c.view.isDragPictureReady());
        c.select(second);
        QTRY_VERIFY(c.view.isDragPictureReady());
        const int swaps = c.view.dragPictureSwaps();
        QVERIFY(dragInSteps(c, gripOf(c, second), QPoint(-17, 31)));
        QCOMPARE(c.view.dragPictureSwaps(), swaps + 1);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
    }

    // An edit while the picture for a drag is painted ahead, of an object
    // in the part painted, in the part still to come, of a selected one, or
    // an object removed: the drag shows it as it is now.
    void editWhileThePictureIsPaintedAhead_data()
    {
        QTest::addColumn<int>("square");
        QTest::addColumn<QString>("edit");
        // Unselected squares are those not a multiple of three.
        QTest::newRow("moved, in the part painted") << 61 << "move";
        QTest::newRow("moved, in the part to come") << 721 << "move";
        QTest::newRow("hatched, in the part painted") << 62 << "hatch";
        QTest::newRow("selected one moved") << 363 << "move";
        QTest::newRow("removed, in the part painted") << 61 << "remove";
    }
    void editWhileThePictureIsPaintedAhead()
    {
        QFETCH(int, square);
        QFETCH(QString, edit);
        MarkView::setDragPictureSliceMs(0);
        GridCanvas c(4.0);
        const QList<quint64> selected = pick(c, QStringLiteral("spread"));
        raise(c, selected);
        c.select(selected);
        QVERIFY(firstSliceOfDragPicture(c.view));
        const quint64 id = c.squares.at(square);
        if (square < 100)
            QVERIFY(c.px(c.object(id)->position()).y() < c.view.dragPictureRows());
        else if (square > 700)
            QVERIFY(c.px(c.object(id)->position()).y() > c.view.dragPictureRows());
        if (edit == QLatin1String("move")) {
            QVERIFY(c.doc.executor()->moveObjectsTo({id}, {c.object(id)->position() + QPointF(0.75, 1.5)}) > 0);
        } else if (edit == QLatin1String("hatch")) {
            QVERIFY(c.doc.executor()->setFillParams(0, id, hatch(0.4, 0.0, 1)));
        } else {
            QCOMPARE(c.doc.executor()->removeObject(id), 1);
        }
        QTRY_VERIFY(c.view.isDragPictureReady());
        const int swaps = c.view.dragPictureSwaps();
        QVERIFY(dragInSteps(c, gripOf(c, selected), QPoint(13, -9)));
        QCOMPARE(c.view.dragPictureSwaps(), swaps + 1);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("released"), false));
    }

    // A hidden canvas keeps no picture; shown again it paints the objects
    // as they are now.
    void hiddenViewRepaintsWhatChangedMeanwhile()
    {
        PictureCanvas c(4.0);
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("first")));
        c.view.hide();
        c.doc.executor()->setSelectedIds({c.squares.at(0)});
        c.doc.executor()->setLayerColor(2, QColor(200, 0, 200));
        c.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c.view));
        QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("shown again"), false));
    }
};

QTEST_MAIN(TestViewPicture)
#include "tst_viewpicture.moc"
