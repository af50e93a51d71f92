/*
 * Drives the error canvas as a widget and judges it by its figures, its hit tests and the pixels
 * it paints. A test gives it a table of hand-placed nodes, renders it with grab and feeds it
 * synthetic mouse or wheel events. Where screen positions matter, a grab comes before toScreen,
 * because the scale is settled in painting. Picture checks use widget coordinates as image pixels,
 * so they count on a device pixel ratio of 1.
 */
#include "ftheta/fthetatable.h"
#include "ftheta/fthetavisualcanvas.h"

#include <QWheelEvent>
#include <QtTest>
#include <memory>

namespace {

FThetaTable::MeasurePoint point(int col, int row, QPointF theory, QPointF real, bool filled = true)
{
    FThetaTable::MeasurePoint m;
    m.col = col;
    m.row = row;
    m.theoX = theory.x();
    m.theoY = theory.y();
    m.realX = real.x();
    m.realY = real.y();
    m.filled = filled;
    return m;
}

std::shared_ptr<FThetaTable> tableOf(const QList<FThetaTable::MeasurePoint>& points)
{
    auto table = std::make_shared<FThetaTable>();
    table->measures = points;
    return table;
}

// Delivered at once, without waiting for an event loop. The delta is in angle units, where 120 is
// one notch of a common mouse wheel; the pixel delta stays empty.
void wheel(QWidget& w, QPoint pos, QPoint delta)
{
    QWheelEvent e(pos, w.mapToGlobal(pos), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

// Whether a colour appears within radius r of p.
bool found(const QImage& img, QPointF p, int r, const QColor& colour)
{
    // Looks at a square of 2r + 1 pixels a side, which has to lie inside the image. The colour
    // must match exactly, so blended edge pixels do not count.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (img.pixelColor(p.toPoint() + QPoint(dx, dy)) == colour)
                return true;
    return false;
}

void moveTo(QWidget& w, QPoint pos)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), w.mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// The bounds of the pixels that differ between two pictures, within `where`.
QRect changed(const QImage& a, const QImage& b, const QRect& where)
{
    // Clipped first, so callers may pass rectangles that run over the edge. Equal pictures give an
    // empty rectangle; b must be at least as large as a.
    const QRect inside = where & a.rect();
    QRect r;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

class TestFThetaVisualCanvas : public QObject
{
    Q_OBJECT

private slots:
    void statistics()
    {
        FThetaVisualCanvas canvas;
        // The errors are (3, 4) and (0, 0); the third node is unfilled and left out. That gives an
        // rms of sqrt(25 / 2) = 3.5355, per axis sqrt(9 / 2) = 2.1213 and sqrt(16 / 2) = 2.8284,
        // and a largest error of 5.
        canvas.setTable(tableOf({point(0, 0, {0, 0}, {3, 4}), point(1, 0, {10, 0}, {10, 0}),
                                 point(2, 0, {20, 0}, {90, 90}, false)}));
        QCOMPARE(QString::number(canvas.rms(), 'f', 4), QStringLiteral("3.5355"));
        QCOMPARE(QString::number(canvas.maxErr(), 'f', 4), QStringLiteral("5.0000"));
        QCOMPARE(QString::number(canvas.rmsX(), 'f', 4), QStringLiteral("2.1213"));
        QCOMPARE(QString::number(canvas.rmsY(), 'f', 4), QStringLiteral("2.8284"));
        canvas.setTable(tableOf({point(0, 0, {0, 0}, {3, 4}, false)}));
        QCOMPARE(canvas.rms(), 0.0);
        QCOMPARE(canvas.maxErr(), 0.0);
    }

    void noDataAndProgress()
    {
        FThetaVisualCanvas canvas;
        canvas.resize(500, 500);
        const QColor red(0xef4444);
        canvas.setTable(tableOf({}));
        QVERIFY(!found(canvas.grab().toImage(), QPointF(250, 250), 200, red));
        QCOMPARE(canvas.hitTest(QPoint(250, 250)), -1);

        // At progress 0 neither the red at the real position nor the blue on the way to it may be
        // painted; at 1 both are. x = 10 is halfway, clear of both ends.
        canvas.setTable(tableOf({point(0, 0, {0, 0}, {20, 0})}));
        canvas.setProgress(0);
        canvas.grab(); // the scale follows the widget size at paint
        const QPointF real = canvas.toScreen(20, 0);
        QVERIFY(!found(canvas.grab().toImage(), real, 2, red));
        QVERIFY(!found(canvas.grab().toImage(), canvas.toScreen(10, 0), 1, QColor(0x60a5fa)));
        // NaN must not be stored, since comparisons with it fail and it would spread into computed
        // positions.
        canvas.setProgress(std::nan(""));
        QCOMPARE(canvas.progress(), 0.0);
        canvas.setProgress(1);
        const QImage full = canvas.grab().toImage();
        QVERIFY(found(full, real, 1, red));
        QVERIFY(found(full, canvas.toScreen(10, 0), 1, QColor(0x60a5fa)));
    }

    void hover()
    {
        FThetaVisualCanvas canvas;
        canvas.resize(500, 500);
        // Field 100 mm in 380 px: 3.8 px per mm.
        canvas.setTable(tableOf({point(2, 3, {1, 2}, {1.5, 1.25}), point(0, 0, {0, 0}, {-1, 0}),
                                 point(1, 0, {0, 0}, {1, 0})}));
        canvas.grab();
        const QPoint mid = canvas.toScreen(0, 0).toPoint();
        // (-1, 0) and (1, 0) lie equally far from the centre: the first wins.
        QCOMPARE(canvas.hitTest(mid), 1);
        QCOMPARE(canvas.hitTest(canvas.toScreen(40, 40).toPoint()), -1);
        // Just inside and just outside 12 px.
        const QPointF p = canvas.toScreen(-1, 0);
        // Distance is taken to the real position: 11 px left of it the nominal one is 3.8 + 11 =
        // 14.8 px away and would miss. toPoint shifts by at most half a pixel per axis, so 11 and
        // 13 stay on their sides of 12.
        QCOMPARE(canvas.hitTest((p - QPointF(11, 0)).toPoint()), 1);
        QCOMPARE(canvas.hitTest((p - QPointF(13, 0)).toPoint()), -1);
        QCOMPARE(canvas.hoverText(0), QStringLiteral("点 2-3\n理论  (1.000, 2.000) mm\n实测  (1.500, 1.250) mm\n"
                                                     "偏差  ΔX=0.500  ΔY=-0.750\n      |Δ| = 0.901 mm"));
    }

    // The tooltip box opens 14 px right of and below the mouse, and flips to
    // the left and above where it would leave the widget.
    void tooltipSitsBesideTheMouse_data()
    {
        QTest::addColumn<QPointF>("real");
        QTest::addColumn<bool>("flipped");
        QTest::newRow("middle") << QPointF(0.5, 0) << false;
        // Field y grows upwards and screen y downwards, so this point lies 45 * 3.8 = 171 px right
        // of and below the middle, too near the corner for the box to open there.
        QTest::newRow("lower right corner") << QPointF(45, -45) << true;
    }

    void tooltipSitsBesideTheMouse()
    {
        QFETCH(QPointF, real);
        QFETCH(bool, flipped);
        FThetaVisualCanvas canvas;
        canvas.resize(500, 500);
        canvas.setTable(tableOf({point(1, 1, {0, 0}, real)}));
        canvas.setProgress(1.0);
        canvas.grab(); // the fit is settled by the first paint
        const QPoint mouse = canvas.toScreen(real.x(), real.y()).toPoint();
        moveTo(canvas, QPoint(5, 5)); // nothing hovered
        QCOMPARE(canvas.hoverIndex(), -1);
        const QImage plain = canvas.grab().toImage();
        moveTo(canvas, mouse);
        QCOMPARE(canvas.hoverIndex(), 0);
        const QImage hovered = canvas.grab().toImage();
        // Away from the hover ring (radius 10 around the point, 2 px pen).
        const int reach = 12;
        if (!flipped) {
            // Below the ring only the box has changed, so the left end of the change is the box's
            // left edge; the strip to the right gives its top edge in the same way.
            const QRect below = changed(plain, hovered, QRect(0, mouse.y() + reach + 1, 500, 500));
            const QRect right = changed(plain, hovered, QRect(mouse.x() + reach + 1, 0, 500, 500));
            QVERIFY(!below.isEmpty() && !right.isEmpty());
            // The box's 1 px outline, antialiased over the pixel edge at +14.
            QVERIFY2(below.left() >= mouse.x() + 13 && below.left() <= mouse.x() + 14, qPrintable(QString::number(below.left() - mouse.x())));
            QVERIFY2(right.top() >= mouse.y() + 13 && right.top() <= mouse.y() + 14, qPrintable(QString::number(right.top() - mouse.y())));
            QVERIFY(below.right() < 500 && right.bottom() < 500);
        } else {
            const QRect above = changed(plain, hovered, QRect(0, 0, 500, mouse.y() - reach));
            const QRect left = changed(plain, hovered, QRect(0, 0, mouse.x() - reach, 500));
            QVERIFY(!above.isEmpty() && !left.isEmpty());
            QVERIFY2(above.right() >= mouse.x() - 15 && above.right() <= mouse.x() - 14, qPrintable(QString::number(above.right() - mouse.x())));
            QVERIFY2(left.bottom() >= mouse.y() - 15 && left.bottom() <= mouse.y() - 14, qPrintable(QString::number(left.bottom() - mouse.y())));
            // Nothing of the box right of or below the mouse.
            QVERIFY(changed(plain, hovered, QRect(mouse.x() + reach, 0, 500, 500)).isEmpty());
            QVERIFY(changed(plain, hovered, QRect(0, mouse.y() + reach, 500, 500)).isEmpty());
        }
    }

    void zoomLimits()
    {
        FThetaVisualCanvas canvas;
        canvas.resize(500, 500);
        canvas.setTable(tableOf({point(0, 0, {10, 10}, {10, 10})}));
        canvas.grab();
        const QPoint at = canvas.toScreen(10, 10).toPoint();
        // The fifteenth notch has to be cut off at 8. A step of 1.15 from 1 would fit: 14 notches
        // give 7.08 and 15 would give 8.14; downwards, 11 give 0.215 and the twelfth would give
        // 0.187, held at 0.2.
        for (int i = 0; i < 14; ++i)
            wheel(canvas, at, QPoint(0, 120));
        QVERIFY(canvas.zoom() < 8);
        wheel(canvas, at, QPoint(0, 120));
        QCOMPARE(canvas.zoom(), 8.0);
        // The point under the mouse must stay there. At 3.8 px per mm (10, 10) lies 38 whole
        // pixels from the middle, so toPoint lost nothing and the tight tolerance can hold.
        const QPointF kept = canvas.toScreen(10, 10);
        QVERIFY(qAbs(kept.x() - at.x()) < 1e-6 && qAbs(kept.y() - at.y()) < 1e-6);

        // A horizontal scroll changes nothing.
        wheel(canvas, at, QPoint(120, 0));
        QCOMPARE(canvas.zoom(), 8.0);

        canvas.resetView();
        for (int i = 0; i < 11; ++i)
            wheel(canvas, at, QPoint(0, -120));
        QVERIFY(canvas.zoom() > 0.2);
        wheel(canvas, at, QPoint(0, -120));
        QCOMPARE(canvas.zoom(), 0.2);
    }
};

// A widget needs a QApplication, which the guiless macro would not create.
QTEST_MAIN(TestFThetaVisualCanvas)
#include "tst_fthetavisualcanvas.moc"
