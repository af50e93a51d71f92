#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "settings/appsettings.h"
#include "viewfixture.h"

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

} // namespace

class TestViewPicture : public QObject
{
    Q_OBJECT
private slots:
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void cleanup() { MarkView::setPictureCacheEnabled(true); }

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
                const QPointF handle = c.scene->multiRotateHandleCenter();
                const QPointF pivot = c.scene->computeSelectionUnionBounds().center();
                const QLineF arm(pivot, handle);
                c.press(handle);
                QLineF turned = arm;
                for (int i = 1; i <= 3; ++i) {
                    turned.setAngle(arm.angle() - 8.0 * i);
                    c.move(turned.p2());
                    QVERIFY(showsAsPaintedDirectly(c.view, QStringLiteral("rotate move %1").arg(i)));
                }
                c.release(turned.p2());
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
