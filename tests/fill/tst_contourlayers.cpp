/*
 * Checks how an outline is cut into contour layers, nested rings one spacing apart, ending where
 * the next ring would vanish. The same rules are exercised through three entrances:
 * contourLayersClipper for paths, contourLayersClipperLines for line segments, and
 * ContourLayerIterator, which is started with begin() and then asked for one layer per nextLayer()
 * call. A caller of the iterator stops when nextLayer() returns false, at which point the output
 * list is empty.
 */
#include "fill/fillalgorithm.h"

#include "filltesthelpers.h"

#include <QtTest>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

QRectF linesBounds(const QList<QLineF>& lines)
{
    QPolygonF pts;
    for (const QLineF& l : lines)
        pts << l.p1() << l.p2();
    return pts.boundingRect();
}

} // namespace

class TestContourLayers : public QObject
{
    Q_OBJECT
private slots:
    void layerCounts_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<double>("inset");
        QTest::addColumn<int>("count");
        // With spacing 1 the square gives rings of side 10, 8, 6, 4 and 2, and the next would have
        // side 0. At 1.1 high, one step inward already takes 2.0, so the outline stands alone; at
        // 3 high the second ring is 8 x 1 and becomes a dash.
        QTest::newRow("10 mm square") << square(10) << 0.0 << 5;
        QTest::newRow("10 x 1.1: only the outline") << rect(0, 0, 10, 1.1) << 0.0 << 1;
        QTest::newRow("10 x 3: outline and dash") << rect(0, 0, 10, 3) << 0.0 << 2;
        QTest::newRow("inset consumes everything") << square(10) << 6.0 << 0;
        QTest::newRow("empty") << QPainterPath() << 0.0 << 0;
    }
    void layerCounts()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(double, inset);
        QFETCH(int, count);
        QList<QPainterPath> layers{square(1)}; // cleared first
        QCOMPARE(FA::contourLayersClipper(outline, 1.0, inset, layers), count);
        QCOMPARE(int(layers.size()), count);
        // The stale entry, like the one in layers, must be gone afterwards, or the size would
        // exceed the count.
        QList<QList<QLineF>> lines{{QLineF()}};
        QCOMPARE(FA::contourLayersClipperLines(outline, 1.0, inset, 0, lines), count);
        QCOMPARE(int(lines.size()), count);
    }

    void squareRingsShrinkByTwoSpacings()
    {
        QList<QPainterPath> layers;
        QCOMPARE(FA::contourLayersClipper(square(10), 1.0, 0.0, layers), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(subpaths(layers.at(i)).size(), 1);
            QVERIFY(nearRect(layers.at(i).boundingRect(), QRectF(i, i, 10 - 2 * i, 10 - 2 * i)));
        }
    }

    void tinyRingCollapsesToACentreDash()
    {
        // The first offset leaves a 0.6 mm square: below half a square spacing.
        QList<QPainterPath> layers;
        QCOMPARE(FA::contourLayersClipper(square(2.6), 1.0, 0.0, layers), 2);
        const QList<QList<QPointF>> dash = subpaths(layers.at(1));
        QCOMPARE(dash.size(), 1);
        // The dash starts at the centre, 2.6 / 2 = 1.3, and reaches one grid unit, 0.001 mm, to
        // the right, so it has a length even though the ring, 0.36 in area, was too small to keep.
        QCOMPARE(dash.first(), (QList<QPointF>{QPointF(1.3, 1.3), QPointF(1.301, 1.3), QPointF(1.3, 1.3)}));

        QList<QList<QLineF>> lines;
        QCOMPARE(FA::contourLayersClipperLines(square(2.6), 1.0, 0.0, 0, lines), 2);
        QCOMPARE(lines.at(1), (QList<QLineF>{QLineF(1.3, 1.3, 1.301, 1.3), QLineF(1.301, 1.3, 1.3, 1.3)}));
    }

    void linesLayerLimit()
    {
        QList<QList<QLineF>> lines;
        // The limit counts offsets after the first layer: 1 gives two layers and 3 gives four. The
        // calls above that pass 0 run without a limit, and 100 stops at the natural five.
        QCOMPARE(FA::contourLayersClipperLines(square(10), 1.0, 0.0, 1, lines), 2);
        QCOMPARE(lines.at(0).size(), 4);
        QVERIFY(nearRect(linesBounds(lines.at(1)), QRectF(1, 1, 8, 8)));
        QCOMPARE(FA::contourLayersClipperLines(square(10), 1.0, 0.0, 3, lines), 4);
        QCOMPARE(FA::contourLayersClipperLines(square(10), 1.0, 0.0, 100, lines), 5);
    }

    void insetMovesTheFirstLayer()
    {
        QList<QPainterPath> layers;
        QCOMPARE(FA::contourLayersClipper(square(10), 1.0, 1.0, layers), 4);
        QVERIFY(nearRect(layers.first().boundingRect(), QRectF(1, 1, 8, 8)));
    }

    void iteratorYieldsOneLayerPerCall()
    {
        FA::ContourLayerIterator it;
        it.begin(square(10), 1.0, 0.0, -1);
        QVERIFY(!it.isDone());
        QList<QLineF> lines;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(it.nextLayer(lines));
            QCOMPARE(lines.size(), 4);
            QVERIFY(nearRect(linesBounds(lines), QRectF(i, i, 10 - 2 * i, 10 - 2 * i)));
        }
        QVERIFY(!it.nextLayer(lines));
        QVERIFY(lines.isEmpty());
        QVERIFY(it.isDone());
    }

    void iteratorWithOneLayerGivesTheFirstOnly()
    {
        FA::ContourLayerIterator it;
        // Here the last argument is a count of layers, so 1 yields one, unlike
        // contourLayersClipperLines, where 1 yields two.
        it.begin(square(10), 1.0, 0.0, 1);
        QList<QLineF> lines;
        QVERIFY(it.nextLayer(lines));
        QVERIFY(nearRect(linesBounds(lines), QRectF(0, 0, 10, 10)));
        QVERIFY(!it.nextLayer(lines));
        QVERIFY(it.isDone());
    }

    void iteratorEndsOnItsDashes()
    {
        FA::ContourLayerIterator it;
        it.begin(rect(0, 0, 10, 3), 1.0, 0.0, 0);
        QList<QLineF> lines;
        QVERIFY(it.nextLayer(lines));
        QCOMPARE(lines.size(), 4);
        QVERIFY(it.nextLayer(lines)); // the dash, there and back
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).p1(), lines.at(1).p2());
        // isDone() is already true once the dash has been handed out, before a call to nextLayer()
        // has failed.
        QVERIFY(it.isDone());
        QVERIFY(!it.nextLayer(lines));
    }

    void iteratorFinishedWithoutWork_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("inset");
        QTest::newRow("empty outline") << QPainterPath() << 1.0 << 0.0;
        // A spacing of exactly 1e-6 already counts as no spacing, and the inset of 5.5 in the next
        // row passes the square's half side of 5.
        QTest::newRow("spacing 1e-6") << square(10) << 1e-6 << 0.0;
        QTest::newRow("inset consumes") << square(10) << 1.0 << 5.5;
    }
    void iteratorFinishedWithoutWork()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(double, spacing);
        QFETCH(double, inset);
        FA::ContourLayerIterator it;
        // An iterator that never saw begin() is already done and still clears the list it is
        // given.
        QVERIFY(it.isDone());
        QList<QLineF> lines{QLineF(0, 0, 1, 1)};
        QVERIFY(!it.nextLayer(lines));
        QVERIFY(lines.isEmpty());
        it.begin(square(10), 1.0, 0.0, 0);
        QVERIFY(!it.isDone());
        it.begin(outline, spacing, inset, 0); // a new begin discards the old
        QVERIFY(it.isDone());
        lines = {QLineF(0, 0, 1, 1)};
        QVERIFY(!it.nextLayer(lines));
        QVERIFY(lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestContourLayers)
#include "tst_contourlayers.moc"
