/*
 * Checks how MarkShape stores, flattens, edits and searches a Bezier node chain. Slots with rows
 * build a chain through setBezierNodes() and then call an editing or reading method. An edit may
 * recentre the shape, which shifts the local anchors while the curve stays in place, so such
 * results are compared in world coordinates. A refused call is recognised by an unchanged
 * geometryVersion() or path.
 */
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares each axis on its own. A NaN coordinate makes the comparison false, so a point that went
// bad fails the check.
bool near(const QPointF& a, const QPointF& b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

QList<QPointF> worldOutline(const MarkShape& s)
{
    QList<QPointF> out;
    const QPainterPath w = s.worldPath();
    for (int i = 0; i < w.elementCount(); ++i)
        out << QPointF(w.elementAt(i));
    return out;
}

// Every point of `subset` lies within eps of a point of `set`.
bool containsAll(const QList<QPointF>& set, const QList<QPointF>& subset, double eps)
{
    // Order and repeats do not matter and an empty subset passes, so the caller must compare the
    // sizes as well.
    for (const QPointF& p : subset) {
        bool found = false;
        for (const QPointF& q : set) {
            if (near(p, q, eps)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

std::unique_ptr<MarkShape> chain(const QList<QPointF>& anchors, bool closed)
{
    auto s = std::make_unique<MarkShape>();
    s->setBezierNodes(anchors, closed);
    return s;
}

} // namespace

class TestMarkShapeBezier : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TARVEX_DATA_DIR", m_dir.path().toLocal8Bit());
        AppSettings::instance()->resetForTest();
    }

    void setBezierNodes_data()
    {
        QTest::addColumn<QList<QPointF>>("anchors");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<bool>("closedAfter");
        QTest::newRow("duplicate skipped, closed")
            << QList<QPointF>{{0, 0}, {0, 0}, {10, 0}, {10, 10}} << true << 3 << true;
        QTest::newRow("two points stay open") << QList<QPointF>{{0, 0}, {10, 0}} << true << 2 << false;
        // Closing is judged after duplicates are dropped: three anchors leave two nodes, too few
        // to close.
        QTest::newRow("two nodes left stay open")
            << QList<QPointF>{{0, 0}, {10, 0}, {10, 0}} << true << 2 << false;
        QTest::newRow("one point") << QList<QPointF>{{0, 0}} << false << 0 << false;
        QTest::newRow("all the same point") << QList<QPointF>{{1, 1}, {1, 1}, {1, 1}} << false << 0 << false;
    }
    void setBezierNodes()
    {
        QFETCH(QList<QPointF>, anchors);
        QFETCH(bool, closed);
        QFETCH(int, nodes);
        QFETCH(bool, closedAfter);
        MarkShape s;
        s.setRect(QRectF(0, 0, 4, 4));
        const QTransform before = s.worldTransform();
        s.setBezierNodes(anchors, closed);
        // A node count of 0 marks a refused row, where the rectangle set above must still be
        // there.
        QCOMPARE(s.kind(), nodes ? MarkShape::Bezier : MarkShape::Rect);
        QCOMPARE(s.bezierNodes().size(), nodes);
        QCOMPARE(s.bezierClosed(), closedAfter);
        for (const BezierNode& n : s.bezierNodes()) {
            QVERIFY(n.autoSmooth);
            QCOMPARE(n.inCtrl, QPointF(0, 0));
            QCOMPARE(n.outCtrl, QPointF(0, 0));
        }
        if (nodes) {
            // The outline is recentred on the local origin, so stored anchors can be compared with
            // the given ones only through the transforms.
            const QPointF c = s.localPath().boundingRect().center();
            QVERIFY(std::abs(c.x()) < 1e-6 && std::abs(c.y()) < 1e-6);
            // Anchors are local coordinates: the shape does not move.
            QVERIFY(near(s.worldTransform().map(s.bezierNodes().first().anchor), before.map(anchors.first())));
        }
    }

    void openThreeNodeChainIsFlattened()
    {
        auto s = chain({{0, 0}, {10, 0}, {10, 10}}, false);
        // One move plus 128 line steps for each of the two segments: 1 + 2 * 128 = 257.
        QCOMPARE(s->localPath().elementCount(), 257);
        for (int i = 1; i < 257; ++i)
            QCOMPARE(s->localPath().elementAt(i).type, QPainterPath::LineToElement);
    }

    void nonFiniteAnchorRefusesTheWholeCall()
    {
        MarkShape s;
        s.setRect(QRectF(0, 0, 4, 4));
        const QPainterPath before = s.localPath();
        // Must be registered before the call. QtTest fails the test if the warning does not
        // appear, so this also checks that index 2 is reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("\\[setBezierNodes\\] 含 NaN/Inf 点，拒绝。id=.*index=.*2"));
        s.setBezierNodes({QPointF(0, 0), QPointF(1, 0), QPointF(kInf, 0)}, false);
        QCOMPARE(s.kind(), MarkShape::Rect);
        QCOMPARE(s.localPath(), before);
    }

    void handleSetters_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QPointF>("in");
        QTest::addColumn<QPointF>("out");
        QTest::newRow("both") << "both" << QPointF(-1, 2) << QPointF(3, 1);
        // The smooth setter gets only the outgoing handle (3, 1) and must derive the incoming one
        // by negation.
        QTest::newRow("mirrored") << "smooth" << QPointF(-3, -1) << QPointF(3, 1);
        QTest::newRow("incoming only") << "in" << QPointF(-1, 2) << QPointF(0, 0);
        QTest::newRow("outgoing only") << "out" << QPointF(0, 0) << QPointF(3, 1);
    }
    void handleSetters()
    {
        QFETCH(QString, setter);
        QFETCH(QPointF, in);
        QFETCH(QPointF, out);
        // The anchors lie on one line, so the automatic curve is straight. Each row sets a handle
        // with a y part, which must bend it and change the path.
        auto s = chain({{0, 0}, {10, 0}, {20, 0}}, false);
        const QPainterPath before = s->localPath();
        if (setter == "both") s->setBezierNodeHandles(1, in, out);
        else if (setter == "smooth") s->setBezierNodeHandlesSmooth(1, out);
        else if (setter == "in") s->setBezierNodeInCtrl(1, in);
        else s->setBezierNodeOutCtrl(1, out);
        QCOMPARE(s->bezierNodeInCtrl(1), in);
        QCOMPARE(s->bezierNodeOutCtrl(1), out);
        QVERIFY(!s->bezierNodeAutoSmooth(1));
        QVERIFY(s->localPath() != before);
    }

    void handleSettersRefuse_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("value");
        QTest::newRow("index out of range") << 3 << QPointF(1, 1);
        QTest::newRow("negative index") << -1 << QPointF(1, 1);
        QTest::newRow("NaN offset") << 1 << QPointF(kNaN, 1);
    }
    void handleSettersRefuse()
    {
        QFETCH(int, index);
        QFETCH(QPointF, value);
        auto s = chain({{0, 0}, {10, 0}, {20, 0}}, false);
        const quint64 version = s->geometryVersion();
        s->setBezierNodeHandles(index, value, value);
        s->setBezierNodeHandlesSmooth(index, value);
        s->setBezierNodeInCtrl(index, value);
        s->setBezierNodeOutCtrl(index, value);
        QCOMPARE(s->geometryVersion(), version);
        // Node 1 is the target of the NaN row: its flag must not be cleared before the value is
        // checked.
        QVERIFY(s->bezierNodeAutoSmooth(1));
    }

    void readersOutsideABezier()
    {
        MarkShape s;
        s.setRect(QRectF(0, 0, 1, 1));
        // A shape without nodes, like an index past the end, answers with the defaults of a new
        // node.
        QVERIFY(s.bezierNodeAutoSmooth(0));
        QCOMPARE(s.bezierNodeInCtrl(0), QPointF(0, 0));
        auto b = chain({{0, 0}, {10, 0}}, false);
        QVERIFY(b->bezierNodeAutoSmooth(5));
        QCOMPARE(b->bezierNodeOutCtrl(5), QPointF(0, 0));
    }

    void switchingAutoOffKeepsTheCurve()
    {
        auto s = chain({{0, 0}, {12, 0}, {12, 12}, {0, 12}}, false);
        const QPainterPath before = s->localPath();
        const QList<BezierNode> nodes = s->bezierNodes();
        // A sixth of the step from the previous to the next anchor. For node 1 that is ((12, 12) -
        // (0, 0)) / 6 = (2, 2); recentring cancels out in the difference.
        const QPointF d = (nodes[2].anchor - nodes[0].anchor) / 6;
        s->setBezierNodeAutoSmooth(1, false);
        QCOMPARE(s->bezierNodeOutCtrl(1), d);
        QCOMPARE(s->bezierNodeInCtrl(1), -d);
        QCOMPARE(s->localPath(), before);
        s->setBezierNodeAutoSmooth(1, true);
        s->setBezierNodeAutoSmooth(1, false);
        QCOMPARE(s->bezierNodeOutCtrl(1), d);
        QCOMPARE(s->localPath(), before);
        // The ends of an open chain use their one neighbour.
        s->setBezierNodeAutoSmooth(0, false);
        // Node 0 has only node 1 to go by: (12, 0) / 6 = (2, 0). Node 3 below gets (-2, 0) from
        // node 2.
        QCOMPARE(s->bezierNodeOutCtrl(0), (nodes[1].anchor - nodes[0].anchor) / 6);
        s->setBezierNodeAutoSmooth(3, false);
        QCOMPARE(s->bezierNodeOutCtrl(3), (nodes[3].anchor - nodes[2].anchor) / 6);
        QCOMPARE(s->localPath(), before);
    }

    // Handles set by hand are not overwritten when auto goes off. The automatic value for node 1
    // would be (2, 2), so reading (1, 1) tells the two apart.
    void switchingAutoKeepsManualHandles()
    {
        auto s = chain({{0, 0}, {12, 0}, {12, 12}}, false);
        s->setBezierNodeHandles(1, QPointF(-1, -1), QPointF(1, 1));
        s->setBezierNodeAutoSmooth(1, true);
        QCOMPARE(s->bezierNodeOutCtrl(1), QPointF(1, 1)); // kept, but not used
        const quint64 version = s->geometryVersion();
        s->setBezierNodeAutoSmooth(1, true); // unchanged flag
        QCOMPARE(s->geometryVersion(), version);
        s->setBezierNodeAutoSmooth(1, false);
        QCOMPARE(s->bezierNodeOutCtrl(1), QPointF(1, 1));
    }

    void splitAStraightSegmentInTheMiddle()
    {
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(30, 0)}, false);
        // Setting zero handles is not without effect: it makes the node manual, so the control
        // points fall on the anchors and the segment is straight.
        s.setBezierNodeHandles(0, QPointF(0, 0), QPointF(0, 0));
        s.setBezierNodeHandles(1, QPointF(0, 0), QPointF(0, 0));
        s.insertBezierNodeAt(0, 0.5);
        QCOMPARE(s.bezierNodes().size(), 3);
        QVERIFY(near(s.worldTransform().map(s.bezierNodes().at(1).anchor), QPointF(15, 0)));
        QVERIFY(!s.bezierNodes().at(1).autoSmooth);
    }

    void splitParameterIsClamped_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("used");
        // At t = 0 or 1 the new node would coincide with an end node; the range 0.01 to 0.99 keeps
        // them apart. NaN takes the lower limit.
        QTest::newRow("zero") << 0.0 << 0.01;
        QTest::newRow("NaN") << kNaN << 0.01;
        QTest::newRow("one") << 1.0 << 0.99;
        QTest::newRow("inside") << 0.3 << 0.3;
    }
    void splitParameterIsClamped()
    {
        QFETCH(double, t);
        QFETCH(double, used);
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(30, 0)}, false);
        s.setBezierNodeHandles(0, QPointF(0, 0), QPointF(0, 0));
        s.setBezierNodeHandles(1, QPointF(0, 0), QPointF(0, 0));
        s.insertBezierNodeAt(0, t);
        // Zero handles: the straight cubic runs with uneven speed.
        const CubicSpan line{QPointF(0, 0), QPointF(0, 0), QPointF(30, 0), QPointF(30, 0)};
        QVERIFY(near(s.worldTransform().map(s.bezierNodes().at(1).anchor), line.pointAt(used), 1e-9));
    }

    // The whole chain keeps its trace: the split segment becomes two that
    // run over it, and the neighbouring segments keep their shape although
    // the two end nodes of the split segment turn manual.
    void splitKeepsTheCurve_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("segment");
        QTest::addColumn<int>("newIndex");
        // Segment i starts at node i, and the new node takes index i + 1.
        QTest::newRow("open, middle segment") << false << 1 << 2;
        QTest::newRow("open, first segment") << false << 0 << 1;
        // The closing segment runs from node 3 back to node 0. Its new node goes to the front, so
        // every old index grows by one.
        QTest::newRow("closed, closing segment") << true << 3 << 0;
        QTest::newRow("closed, inner segment") << true << 1 << 2;
    }
    void splitKeepsTheCurve()
    {
        QFETCH(bool, closed);
        QFETCH(int, segment);
        QFETCH(int, newIndex);
        auto s = chain({{0, 0}, {20, 5}, {30, 25}, {5, 30}}, closed);
        QCOMPARE(s->bezierClosed(), closed);
        const QList<QPointF> before = worldOutline(*s);
        const QPointF oldFirst = s->worldTransform().map(s->bezierNodes().at(0).anchor);
        s->insertBezierNodeAt(segment, 0.5);
        QCOMPARE(s->bezierNodes().size(), 5);
        QVERIFY(!s->bezierNodes().at(newIndex).autoSmooth);
        const QList<QPointF> after = worldOutline(*s);
        // One more segment adds 128 elements. The old sample at 32/128 of the split segment is the
        // one at 64/128 of its first half.
        QCOMPARE(after.size(), before.size() + 128);
        // At t = 0.5 the old sample points are among the new ones.
        QVERIFY(containsAll(after, before, 1e-9));
        if (closed && segment == 3) {
            // The old node 0 is node 1 now.
            QVERIFY(near(s->worldTransform().map(s->bezierNodes().at(1).anchor), oldFirst));
        }
    }

    void splitRefusesABadSegment_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<bool>("closed");
        // Three nodes have the segments 0 and 1 when open; closing adds segment 2, from the last
        // node to the first.
        QTest::newRow("open, segment n-1") << 2 << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("closed, segment n") << 3 << true;
    }
    void splitRefusesABadSegment()
    {
        QFETCH(int, segment);
        QFETCH(bool, closed);
        auto s = chain({{0, 0}, {20, 5}, {30, 25}}, closed);
        const quint64 version = s->geometryVersion();
        s->insertBezierNodeAt(segment, 0.5);
        QCOMPARE(s->bezierNodes().size(), 3);
        QCOMPARE(s->geometryVersion(), version);
    }

    void findClosestSegment_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("segment");
        QTest::newRow("on the second segment") << QPointF(30, 5) << 1.0 << true << 1;
        // The point lies on the first segment, but the sample parameters are (k + 0.5) / 64 and
        // none of them is the middle, 0.5.
        QTest::newRow("tolerance 0") << QPointF(15, 0) << 0.0 << false << -1;
        QTest::newRow("too far") << QPointF(15, 20) << 1.0 << false << -1;
        QTest::newRow("at an end") << QPointF(0, 0) << 1.0 << true << 0;
    }
    void findClosestSegment()
    {
        QFETCH(QPointF, point);
        QFETCH(double, tolerance);
        QFETCH(bool, found);
        QFETCH(int, segment);
        MarkShape s;
        s.setBezierNodes({QPointF(0, 0), QPointF(30, 0), QPointF(30, 10)}, false);
        for (int i = 0; i < 3; ++i)
            s.setBezierNodeHandles(i, QPointF(0, 0), QPointF(0, 0)); // straight segments
        const QPointF local = s.inverseWorldTransform().map(point);
        // Start values that no result can have show that both outputs are written even on a miss.
        int seg = 7;
        double t = 7;
        QCOMPARE(s.findClosestBezierSegment(local, seg, t, tolerance), found);
        QCOMPARE(seg, segment);
        if (!found) {
            QCOMPARE(t, 0.0);
            return;
        }
        // A whole k means t = (k + 0.5) / 64; the smallest, for k = 0, is 0.0078125.
        const double k = t * 64 - 0.5; // t is one of the sample parameters
        QVERIFY(std::abs(k - std::round(k)) < 1e-9);
        QVERIFY(t > 0 && t < 1);
    }

    void findClosestSegmentOutsideABezier()
    {
        MarkShape s;
        s.setRect(QRectF(0, 0, 10, 10));
        int seg = 3;
        double t = 0.5;
        // A tolerance of 100 reaches across the whole rectangle, so the miss is due to the kind
        // alone.
        QVERIFY(!s.findClosestBezierSegment(QPointF(0, 0), seg, t, 100));
        QCOMPARE(seg, -1);
        QCOMPARE(t, 0.0);
    }
};

// Paths and transforms need no GUI application. The .moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMarkShapeBezier)
#include "tst_markshapebezier.moc"
