/*
 * Checks how SnapEngine::snap chooses between control points, centres and the grid, and what it
 * reports as kind, point and objectId. Each test builds its own engine and, where objects matter,
 * its own document, so no state passes between tests. Slots ending in _data supply the rows for
 * the slot of the same name, which Qt Test runs once per row. The arguments of snap are the point
 * in millimetres, the view scale in px/mm, the document and the id of an object to leave out,
 * where 0 leaves out none.
 */
#include "canvas/snapengine.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"

#include <QtTest>

using namespace CanvasTest;

class TestSnapEngine : public QObject
{
    Q_OBJECT
private slots:
    void gridRoundsHalvesAwayFromZero_data();
    void gridRoundsHalvesAwayFromZero();
    void toleranceFollowsViewScale_data();
    void toleranceFollowsViewScale();
    void controlPointBeatsGridAndCentre();
    void equalDistancesKeepTheControlPoint();
    void neverSnapsToExcludedHiddenOrGroup();
    void textOffersItsBoxCorners();
    void allSwitchesOffReturnThePoint();
    void gridStepStaysPositive();
};

void TestSnapEngine::gridRoundsHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<QPointF>("in");
    QTest::addColumn<QPointF>("out");
    QTest::newRow("nearest") << 0.5 << QPointF(1.26, -0.74) << QPointF(1.5, -0.5);
    // 0.25 / 0.5 is exactly half a step, so x goes to 0.5 and y to -0.5. Rounding halves upwards
    // would give 0 for y.
    QTest::newRow("halves away from zero") << 0.5 << QPointF(0.25, -0.25) << QPointF(0.5, -0.5);
    QTest::newRow("on the grid") << 0.5 << QPointF(2.0, -3.5) << QPointF(2.0, -3.5);
    // 7.4 / 5 = 1.48 rounds to 1 step, 12.6 / 5 = 2.52 to 3 steps.
    QTest::newRow("coarse step") << 5.0 << QPointF(7.4, 12.6) << QPointF(5.0, 15.0);
}

void TestSnapEngine::gridRoundsHalvesAwayFromZero()
{
    QFETCH(double, step);
    QFETCH(QPointF, in);
    QFETCH(QPointF, out);
    SnapEngine engine;
    engine.setGridStep(step);
    engine.setGridEnabled(true);
    engine.setEndpointEnabled(false);
    engine.setCenterEnabled(false);
    // The grid needs no document, and a grid hit belongs to no object, hence the id 0 below.
    const SnapEngine::Result r = engine.snap(in, 1.0, nullptr, 0);
    QCOMPARE(r.kind, SnapEngine::Grid);
    QCOMPARE(r.point, out);
    QCOMPARE(r.objectId, quint64(0));
}

void TestSnapEngine::toleranceFollowsViewScale_data()
{
    QTest::addColumn<double>("viewScale");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("snaps");
    // 10 px at 2 px/mm is 5 mm.
    QTest::newRow("4.9 mm at 2 px/mm") << 2.0 << 4.9 << true;
    // 5.1 mm * 2 px/mm = 10.2 px, just past the 10 px tolerance.
    QTest::newRow("5.1 mm at 2 px/mm") << 2.0 << 5.1 << false;
    QTest::newRow("0.9 mm at 10 px/mm") << 10.0 << 0.9 << true;
    QTest::newRow("1.1 mm at 10 px/mm") << 10.0 << 1.1 << false;
    // A scale of 0 counts as 1e-6: ten million millimetres.
    QTest::newRow("far away at scale 0") << 0.0 << 5000.0 << true;
}

void TestSnapEngine::toleranceFollowsViewScale()
{
    QFETCH(double, viewScale);
    QFETCH(double, offset);
    QFETCH(bool, snaps);
    MarkDocument doc;
    const quint64 id = addLine(doc, QLineF(-50, 0, 50, 0));
    SnapEngine engine;
    engine.setCenterEnabled(false);
    const SnapEngine::Result r = engine.snap(QPointF(50 + offset, 0), viewScale, &doc, 0);
    // A miss only has to be something other than an endpoint; point and id are compared for hits
    // alone.
    QCOMPARE(r.kind == SnapEngine::Endpoint, snaps);
    if (snaps) {
        QCOMPARE(r.point, QPointF(50, 0));
        QCOMPARE(r.objectId, id);
    }
}

void TestSnapEngine::controlPointBeatsGridAndCentre()
{
    MarkDocument doc;
    const quint64 id = addRect(doc, 10, 10); // corners at ±5, centre at 0
    SnapEngine engine;
    engine.setGridEnabled(true);
    engine.setGridStep(0.5);
    // At 1 px/mm: the corner is 3 px away, a grid point 1 px away.
    const SnapEngine::Result r = engine.snap(QPointF(5 + 3.0, 5), 1.0, &doc, 0);
    QCOMPARE(r.kind, SnapEngine::Endpoint);
    QCOMPARE(r.point, QPointF(5, 5));
    QCOMPARE(r.objectId, id);
    // Nearer the centre than any corner: the centre.
    const SnapEngine::Result c = engine.snap(QPointF(0.2, -0.3), 1.0, &doc, 0);
    // Both the centre (0.36 mm away) and the corner (5, -5) (6.7 mm away) are within 10 px, so the
    // nearer one wins. It also beats the grid point (0, -0.5), which is only 0.28 mm away.
    QCOMPARE(c.kind, SnapEngine::Center);
    QCOMPARE(c.point, QPointF(0, 0));
    // Away from the object: the grid.
    const SnapEngine::Result g = engine.snap(QPointF(30.2, 30.3), 1.0, &doc, 0);
    QCOMPARE(g.kind, SnapEngine::Grid);
    // In steps of 0.5, 30.2 is 60.4 and rounds to 60, while 30.3 is 60.6 and rounds to 61.
    QCOMPARE(g.point, QPointF(30.0, 30.5));
}

void TestSnapEngine::equalDistancesKeepTheControlPoint()
{
    MarkDocument doc;
    addLine(doc, QLineF(-2, 0, 2, 0)); // ends (-2, 0), (2, 0), centre (0, 0)
    SnapEngine engine;
    // (1, 0) lies exactly 1 mm from both the end (2, 0) and the centre (0, 0), so only the tie
    // rule decides.
    const SnapEngine::Result r = engine.snap(QPointF(1, 0), 1.0, &doc, 0);
    QCOMPARE(r.kind, SnapEngine::Endpoint);
    QCOMPARE(r.point, QPointF(2, 0));
}

void TestSnapEngine::neverSnapsToExcludedHiddenOrGroup()
{
    MarkDocument doc;
    const quint64 a = addRect(doc, 10, 10, QPointF(0, 0));
    const quint64 b = addRect(doc, 10, 10, QPointF(40, 0));
    SnapEngine engine;
    // The corner (5, 5) of a is 0.5 mm away but excluded, and the nearest corner of b, at x = 35,
    // is beyond 10 px. The grid is off by default, so nothing is left.
    QCOMPARE(engine.snap(QPointF(5.5, 5), 1.0, &doc, a).kind, SnapEngine::None);

    doc.findById(a)->setVisible(false);
    QCOMPARE(engine.snap(QPointF(5.5, 5), 1.0, &doc, 0).kind, SnapEngine::None);
    // Shown again before grouping, since the last part is about visible members.
    doc.findById(a)->setVisible(true);

    // Grouped: the group's own centre is no candidate, its visible members are.
    const quint64 g = doc.executor()->groupObjects({a, b}, 0);
    QVERIFY(g != 0);
    const QPointF groupCentre = doc.findById(g)->worldTransform().map(doc.findById(g)->localBounds().center());
    const SnapEngine::Result r = engine.snap(groupCentre, 1.0, &doc, 0);
    // Either no snap or a snap to a member would do; only the group's own id is refused.
    QVERIFY(r.kind == SnapEngine::None || r.objectId != g);
    const SnapEngine::Result member = engine.snap(QPointF(45.5, 5), 1.0, &doc, 0);
    QCOMPARE(member.kind, SnapEngine::Endpoint);
    // The corner (45, 5) is reported under the member's id, not the group's.
    QCOMPARE(member.objectId, b);
}

void TestSnapEngine::textOffersItsBoxCorners()
{
    MarkDocument doc;
    quint64 id = 0;
    MarkText* raw = addText(doc, QStringLiteral("AB"), &id);
    // Without the font there is no text object to measure, so the test is skipped instead of
    // failing.
    if (!raw)
        QSKIP("DejaVu Sans is not installed");
    const QRectF local = raw->localBounds();
    QVERIFY(local.width() > 0 && local.height() > 0);
    SnapEngine engine;
    engine.setCenterEnabled(false);
    // The bounds are in the text's own coordinates, while snap works in the document's, so the
    // corner is mapped first.
    const QPointF corner = raw->worldTransform().map(local.bottomRight());
    const SnapEngine::Result r = engine.snap(corner + QPointF(0.5, 0.5), 1.0, &doc, 0);
    QCOMPARE(r.kind, SnapEngine::Endpoint);
    QCOMPARE(r.objectId, id);
    QCOMPARE(r.point, corner);
}

void TestSnapEngine::allSwitchesOffReturnThePoint()
{
    MarkDocument doc;
    addRect(doc, 10, 10);
    SnapEngine engine;
    engine.setEndpointEnabled(false);
    engine.setCenterEnabled(false);
    engine.setGridEnabled(false);
    // The point is about 0.14 mm from the corner (5, 5), which would take it if endpoints were on.
    const SnapEngine::Result r = engine.snap(QPointF(5.1, 5.1), 1.0, &doc, 0);
    QCOMPARE(r.kind, SnapEngine::None);
    QCOMPARE(r.point, QPointF(5.1, 5.1));
    QCOMPARE(r.objectId, quint64(0));
}

void TestSnapEngine::gridStepStaysPositive()
{
    SnapEngine engine;
    engine.setGridStep(0.0);
    // A step of 0 is raised to 1e-6. Dividing by 0 would give infinity, and multiplying that by 0
    // again NaN, which the last check rules out.
    QCOMPARE(engine.gridStep(), 1e-6);
    engine.setGridEnabled(true);
    const QPointF p = engine.snapToGrid(QPointF(0.3, 0.7));
    QVERIFY(qIsFinite(p.x()) && qIsFinite(p.y()));
}

QTEST_MAIN(TestSnapEngine)
#include "tst_snapengine.moc"
