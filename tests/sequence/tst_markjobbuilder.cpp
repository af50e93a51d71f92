/*
 * Checks how MarkJobBuilder turns a document and its layer parameters into layer groups and tasks.
 * A typical test fills its own MarkDocument with rectangles, runs the builder on it and compares
 * layers, pass numbers, object ids or totals with fixed values. The order setting is written to
 * the AppSettings singleton, so init calls useFreshSettings before each test and data row.
 */
#include "sequencetesthelpers.h"

#include "sequence/markjobbuilder.h"

using namespace SequenceTest;

class TestMarkJobBuilder : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { useFreshSettings(m_dir); }
    void init() { useFreshSettings(m_dir); }

    void laserParamsFor_data();
    void laserParamsFor();
    void noDocumentGivesNothing();
    void layerRepeatGivesOneTaskPerPass();
    void repeatZeroLayerDropsOut();
    void groupsFollowTheOrderSetting_data();
    void groupsFollowTheOrderSetting();
};

void TestMarkJobBuilder::laserParamsFor_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<double>("power");
    QTest::newRow("set block") << 4 << 42.0;
    // Slot 5 stores power 55 but carries marker 7, and the default power is expected, so stored
    // laser values alone do not make a slot count.
    QTest::newRow("block without marker") << 5 << LaserParams().power;
    QTest::newRow("-1") << -1 << LaserParams().power;
    // An index just outside either end gives the defaults; it is not clamped to the nearest slot.
    QTest::newRow("256") << 256 << LaserParams().power;
}

void TestMarkJobBuilder::laserParamsFor()
{
    QFETCH(int, slot);
    QFETCH(double, power);
    MarkDocument doc;
    LaserParams p;
    p.power = 42;
    p.useLayer0 = true;
    setLayer(doc, 4, p);
    MarkParams five = doc.params(5);
    five.marker = 7;
    five.laser.power = 55;
    doc.setParams(5, five);
    // Slot 0 is set too, so an out-of-range slot must not read it.
    LaserParams zero;
    zero.power = 11;
    setLayer(doc, 0, zero);

    const LaserParams got = MarkJobBuilder(&doc).laserParamsFor(slot);
    QCOMPARE(got.power, power);
    // The layer-0 switch is returned as stored, not resolved.
    QCOMPARE(got.useLayer0, slot == 4);
}

void TestMarkJobBuilder::noDocumentGivesNothing()
{
    // A null document is a valid argument: the queries below return defaults, an empty list or
    // zero.
    const MarkJobBuilder builder(nullptr);
    QCOMPARE(builder.laserParamsFor(3).speed, LaserParams().speed);
    QVERIFY(builder.buildTasks().isEmpty());
    QCOMPARE(builder.totalTaskCount(), 0);
    QCOMPARE(builder.totalObjectCount(), 0);
}

void TestMarkJobBuilder::layerRepeatGivesOneTaskPerPass()
{
    MarkDocument doc;
    setLayer(doc, 2, withRepeat(3));
    const quint64 a = addRect(doc, QRectF(0, 0, 1, 1), 2)->id();
    const quint64 b = addRect(doc, QRectF(2, 0, 1, 1), 2)->id();
    const MarkJobBuilder builder(&doc);
    const QList<MarkTask> tasks = builder.buildTasks();
    QCOMPARE(tasks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tasks[i].layer, 2);
        QCOMPARE(tasks[i].passIndex, i);
        QCOMPARE(tasks[i].passCount, 3);
        QCOMPARE(tasks[i].objects.size(), 2);
        // Each pass repeats the full object list in the order the rectangles were added.
        QCOMPARE(tasks[i].objects[0].id, a);
        QCOMPARE(tasks[i].objects[1].id, b);
    }
    QCOMPARE(builder.totalTaskCount(), 3);
    // Objects count once per pass: 2 rectangles x 3 passes = 6.
    QCOMPARE(builder.totalObjectCount(), 6);
}

void TestMarkJobBuilder::repeatZeroLayerDropsOut()
{
    MarkDocument doc;
    // Repeat 0 removes the layer before grouping, so the callback does not see layer 1 and the
    // totals leave out its rectangle.
    setLayer(doc, 1, withRepeat(0));
    addRect(doc, QRectF(0, 0, 1, 1), 1);
    addRect(doc, QRectF(0, 0, 1, 1), 0);
    const MarkJobBuilder builder(&doc);
    QList<int> layers;
    builder.forEachLayerGroup([&](int layer, const LaserParams&, const QList<ObjectPoints>&) { layers << layer; });
    QCOMPARE(layers, QList<int>{0});
    QCOMPARE(builder.totalTaskCount(), 1);
    QCOMPARE(builder.totalObjectCount(), 1);
}

void TestMarkJobBuilder::groupsFollowTheOrderSetting_data()
{
    QTest::addColumn<bool>("byObjectOrder");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<QList<int>>("sizes");
    // By mark order the layers run 1, 2, 1, so layer 1 is split into two groups of one. By layer
    // its two rectangles join into one group.
    QTest::newRow("by mark order") << true << QList<int>{1, 2, 1} << QList<int>{1, 1, 1};
    QTest::newRow("by layer") << false << QList<int>{1, 2} << QList<int>{2, 1};
}

void TestMarkJobBuilder::groupsFollowTheOrderSetting()
{
    QFETCH(bool, byObjectOrder);
    QFETCH(QList<int>, groups);
    QFETCH(QList<int>, sizes);
    AppSettings::instance()->setMarkByObjectOrder(byObjectOrder);
    MarkDocument doc;
    // The last arguments 0, 2 and 1 are the mark order, which differs from the order of insertion.
    addRect(doc, QRectF(0, 0, 1, 1), 1, 0);
    addRect(doc, QRectF(0, 0, 1, 1), 1, 2);
    addRect(doc, QRectF(0, 0, 1, 1), 2, 1);
    QList<int> gotLayers, gotSizes;
    MarkJobBuilder(&doc).forEachLayerGroup([&](int layer, const LaserParams&, const QList<ObjectPoints>& g) {
        gotLayers << layer;
        gotSizes << int(g.size());
    });
    QCOMPARE(gotLayers, groups);
    QCOMPARE(gotSizes, sizes);
}

QTEST_GUILESS_MAIN(TestMarkJobBuilder)
#include "tst_markjobbuilder.moc"
