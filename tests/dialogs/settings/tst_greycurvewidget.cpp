#include "controller/greycurvefile.h"
#include "dialogs/settings/greycurvewidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using GreyArray = GreyCurveWidget::GreyArray;

class TestGreyCurveWidget : public QObject
{
    Q_OBJECT

private slots:
    void newWidgetIsTheFallingLine();
    void twoPointsExtrapolateAndClamp();
    void equalXTakesTheFirstY();
    void halfRoundsAwayFromZero_data();
    void halfRoundsAwayFromZero();
    void adoptedPointsAreClamped();
    void pointCounts_data();
    void pointCounts();
    void signalsOfEachOperation();
    void hitRadiusIsExclusive();
    void dragClampsYAndKeepsX();
    void otherButtonsDoNotGrab();
    void rendersItsColours();
};

void TestGreyCurveWidget::newWidgetIsTheFallingLine()
{
    GreyCurveWidget w;
    QCOMPARE(w.controlPointCount(), 16);
    QCOMPARE(w.controlPoints().first(), QPointF(0, 255));
    QCOMPARE(w.controlPoints().last(), QPointF(255, 0));
    const GreyArray a = w.toGreyArray();
    for (int i = 0; i < 256; ++i)
        QCOMPARE(int(a[size_t(i)]), 255 - i);
    // Fewer than two points fall back to the same line.
    QCOMPARE(GreyCurveFile::toGreyArray({QPointF(3, 3)}), a);
}

void TestGreyCurveWidget::twoPointsExtrapolateAndClamp()
{
    GreyCurveWidget w;
    w.setControlPoints({QPointF(0, 0), QPointF(100, 200)});
    const GreyArray a = w.toGreyArray();
    QCOMPARE(int(a[50]), 100);
    QCOMPARE(int(a[127]), 254);
    for (int i = 128; i < 256; ++i)
        QCOMPARE(int(a[size_t(i)]), 255);
}

void TestGreyCurveWidget::equalXTakesTheFirstY()
{
    // Three points with the middle pair on one x: grey 100 lies on the
    // degenerate segment only when it is the last one, so build it that way.
    GreyCurveWidget w;
    w.setControlPoints({QPointF(0, 0), QPointF(100, 40), QPointF(100, 200)});
    const GreyArray a = w.toGreyArray();
    QCOMPARE(int(a[100]), 40);
    QCOMPARE(int(a[255]), 40);
}

void TestGreyCurveWidget::halfRoundsAwayFromZero_data()
{
    QTest::addColumn<double>("y0");
    QTest::addColumn<double>("y1");
    QTest::addColumn<int>("entry1");
    // Two points at x 0 and 2: entry 1 is the mean of their y.
    QTest::newRow("127.5 -> 128") << 127.0 << 128.0 << 128;
    QTest::newRow("-0.5 -> 0") << 0.0 << -1.0 << 0;
}

void TestGreyCurveWidget::halfRoundsAwayFromZero()
{
    QFETCH(double, y0);
    QFETCH(double, y1);
    QFETCH(int, entry1);
    // Straight through the core conversion: the widget rounds y on adoption.
    const GreyArray a = GreyCurveFile::toGreyArray({QPointF(0, y0), QPointF(2, y1)});
    QCOMPARE(int(a[1]), entry1);
}

void TestGreyCurveWidget::adoptedPointsAreClamped()
{
    GreyCurveWidget w;
    QSignalSpy changed(&w, &GreyCurveWidget::controlPointsChanged);
    w.setControlPoints({QPointF(7, 7)});
    QCOMPARE(w.controlPointCount(), 16);
    QCOMPARE(changed.count(), 0);
    w.setControlPoints({QPointF(-5, 300.4), QPointF(260, -2)});
    QCOMPARE(w.controlPoints(), (QList<QPointF>{QPointF(0, 255), QPointF(255, 0)}));
    w.setControlPoints({QPointF(10.25, 3.5), QPointF(255, 0)});
    QCOMPARE(w.controlPoints().first(), QPointF(10.25, 4));
}

void TestGreyCurveWidget::pointCounts_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signalsSeen");
    QTest::newRow("1 -> 2") << 1 << 2 << 1;
    QTest::newRow("40 -> 33") << 40 << 33 << 1;
    QTest::newRow("16 on 16") << 16 << 16 << 0;
}

void TestGreyCurveWidget::pointCounts()
{
    QFETCH(int, asked);
    QFETCH(int, count);
    QFETCH(int, signalsSeen);
    GreyCurveWidget w;
    QSignalSpy changed(&w, &GreyCurveWidget::controlPointsChanged);
    QSignalSpy finished(&w, &GreyCurveWidget::editingFinished);
    w.setControlPointCount(asked);
    QCOMPARE(w.controlPointCount(), count);
    QCOMPARE(changed.count(), signalsSeen);
    QCOMPARE(finished.count(), signalsSeen);
    QCOMPARE(w.controlPoints().last().x(), 255.0);
}

void TestGreyCurveWidget::signalsOfEachOperation()
{
    GreyCurveWidget w;
    QStringList seen;
    connect(&w, &GreyCurveWidget::controlPointsChanged, this, [&] { seen << QStringLiteral("changed"); });
    connect(&w, &GreyCurveWidget::editingFinished, this, [&] { seen << QStringLiteral("finished"); });

    w.resetToDefault();
    QCOMPARE(seen, (QStringList{"changed", "finished"}));
    seen.clear();
    w.setControlPointCount(5);
    QCOMPARE(seen, (QStringList{"changed", "finished"}));
    seen.clear();
    w.setControlPoints({QPointF(0, 0), QPointF(255, 255)});
    QCOMPARE(seen, QStringList{"changed"});
    seen.clear();
    GreyArray a{};
    a.fill(9);
    w.fromGreyArray(a, 40);
    QCOMPARE(seen, QStringList{"changed"});
    QCOMPARE(w.controlPointCount(), 33);
    QCOMPARE(w.controlPoints().at(5).y(), 9.0);
}

void TestGreyCurveWidget::hitRadiusIsExclusive()
{
    GreyCurveWidget w;
    w.resize(760, 460);
    const QPointF first = w.dataToWidget(0, 255); // (64, 24)
    QCOMPARE(first, QPointF(64, 24));
    QCOMPARE(w.findNearestPoint(QPoint(64 + 11, 24), 12), 0);
    QCOMPARE(w.findNearestPoint(QPoint(64, 24 - 12), 12), -1);
    QCOMPARE(w.findNearestPoint(QPoint(64 - 12, 24), 12), -1);

    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(64, 24 - 12));
    QSignalSpy finished(&w, &GreyCurveWidget::editingFinished);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(64, 24 - 12));
    QCOMPARE(finished.count(), 0); // nothing was grabbed
}

void TestGreyCurveWidget::dragClampsYAndKeepsX()
{
    GreyCurveWidget w;
    w.resize(760, 460);
    const QPoint start = w.dataToWidget(w.controlPoints().at(3).x(), w.controlPoints().at(3).y()).toPoint();
    const double x = w.controlPoints().at(3).x();
    QSignalSpy changed(&w, &GreyCurveWidget::controlPointsChanged);
    QSignalSpy finished(&w, &GreyCurveWidget::editingFinished);

    QTest::mousePress(&w, Qt::LeftButton, {}, start);
    QMouseEvent up(QEvent::MouseMove, QPointF(start.x() + 30, 2), w.mapToGlobal(QPointF(start.x() + 30, 2)),
                   Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &up);
    QCOMPARE(w.controlPoints().at(3), QPointF(x, 255));
    QMouseEvent down(QEvent::MouseMove, QPointF(start.x(), 450), w.mapToGlobal(QPointF(start.x(), 450)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &down);
    QCOMPARE(w.controlPoints().at(3), QPointF(x, 0));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(finished.count(), 0);
    // Any button ends the drag, once.
    QTest::mouseRelease(&w, Qt::RightButton, {}, QPoint(start.x(), 450));
    QCOMPARE(finished.count(), 1);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(start.x(), 450));
    QCOMPARE(finished.count(), 1);
}

void TestGreyCurveWidget::otherButtonsDoNotGrab()
{
    GreyCurveWidget w;
    w.resize(760, 460);
    QSignalSpy finished(&w, &GreyCurveWidget::editingFinished);
    QTest::mousePress(&w, Qt::RightButton, {}, QPoint(64, 24));
    QTest::mouseRelease(&w, Qt::RightButton, {}, QPoint(64, 24));
    QCOMPARE(finished.count(), 0);
}

void TestGreyCurveWidget::rendersItsColours()
{
    GreyCurveWidget w;
    w.resize(760, 460);
    // Hover point 8 (the middle of the line).
    const QPointF p8 = w.dataToWidget(w.controlPoints().at(8).x(), w.controlPoints().at(8).y());
    QMouseEvent hover(QEvent::MouseMove, p8, w.mapToGlobal(p8), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&w, &hover);

    const QImage img = w.grab().toImage();
    QCOMPARE(img.size(), QSize(760, 460));
    // Inside the plot, away from grid and curve.
    QCOMPARE(QColor(img.pixel(80, 370)), QColor(250, 250, 250));
    // On the curve between points 2 and 3, away from the markers.
    const QPointF mid = (w.dataToWidget(w.controlPoints().at(2).x(), w.controlPoints().at(2).y())
                         + w.dataToWidget(w.controlPoints().at(3).x(), w.controlPoints().at(3).y()))
                        / 2;
    // Antialiasing blends the edges; the core of the 2 px line is pure.
    bool curveSeen = false;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            curveSeen = curveSeen || QColor(img.pixel(mid.toPoint() + QPoint(dx, dy))) == QColor(15, 76, 129);
    QVERIFY(curveSeen);
    QCOMPARE(QColor(img.pixel(p8.toPoint())), QColor(255, 140, 0));
    // Legend cell 0 of 16: (0.5 * 255 / 16) rounds to 8; sample below the labels.
    QCOMPARE(QColor(img.pixel(70, 460 - 64 + 24)), QColor(8, 8, 8));
    img.save(QDir(qEnvironmentVariable("TARVEX_DATA_DIR")).filePath(QStringLiteral("greycurve.png")));
}

QTEST_MAIN(TestGreyCurveWidget)
#include "tst_greycurvewidget.moc"
