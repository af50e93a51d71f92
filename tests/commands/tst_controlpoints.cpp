// Control-point edits: a live drag committed as one undo step, and the
// single-step move, insert and remove commands.

#include "commandtestsupport.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

// Holds a document together with the fake merge clock its executor reads. The clock lambda
// captures this, so a Fixture has to stay where it was built; a copied or moved one would leave
// the executor reading the old address.
struct Fixture
{
    MarkDocument doc;
    qint64 now = 0;

    Fixture()
    {
        doc.setGeometryDebounceMs(200);
        // The readings run 10000, 20000, 30000 and so on, so two steps in a row look far apart in
        // time and stay separate on the undo stack.
        doc.executor()->setMergeClock([this] { return now += 10000; });
    }

    CommandExecutor* ex() { return doc.executor(); }
    QUndoStack* stack() { return doc.executor()->undoStack(); }

    // Builds a zigzag from the index: polyline(3) gives (0,0), (10,5), (20,0). The document owns
    // the shape; the returned pointer is only good while the object stays in it.
    MarkShape* polyline(int points)
    {
        QList<QPointF> pts;
        for (int i = 0; i < points; ++i)
            pts.append(QPointF(10.0 * i, (i % 2) * 5.0));
        auto shape = std::make_unique<MarkShape>();
        shape->setPolyline(pts);
        // Taken before the move, because shape is null afterwards.
        MarkShape* raw = shape.get();
        doc.addObject(std::move(shape));
        return raw;
    }
};

using Maker = std::function<MarkObject*(Fixture&)>;

} // namespace

// The macro specialises a Qt template, so it has to stand outside the anonymous namespace and
// ahead of the first addColumn or QFETCH that uses Maker.
Q_DECLARE_METATYPE(Maker)

class TestControlPoints : public QObject
{
    Q_OBJECT

private slots:
    void dragIsOneUndoStep()
    {
        Fixture f;
        MarkShape* shape = f.polyline(3);
        f.ex()->setMergeClock([] { return qint64(0); }); // every step within the merge window
        // Captured before the first update: the drag changes the shape itself, and the commit
        // relies on the caller for both end states.
        const ObjectState before = shape->captureState();
        const QList<QPointF> original = shape->controlPoints();
        // Offsets count from the original point and do not add up. Point 1 starts at (10,5) and
        // the last step, i = 10, puts it at (20,15).
        for (int i = 1; i <= 10; ++i)
            QVERIFY(f.ex()->updateControlPointDuringDrag(shape->id(), 1, original.at(1) + QPointF(i, i)));
        // The ten updates have already altered the shape and marked the document modified, yet
        // nothing can be undone until the commit.
        QCOMPARE(f.stack()->count(), 0);
        QVERIFY(f.doc.isModified());
        const ObjectState after = shape->captureState();
        QVERIFY(after != before);

        QVERIFY(f.ex()->commitControlPointDrag(shape->id(), before, after));
        QCOMPARE(f.stack()->count(), 1);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("拖拽控制点"));
        // The shape was already in the after state when the commit came, so recording the step
        // must not move it a second time.
        QVERIFY(shape->captureState() == after);
        QVERIFY(f.ex()->undo());
        QVERIFY(shape->captureState() == before);
        QCOMPARE(shape->controlPoints(), original);
        QVERIFY(f.ex()->redo());
        QVERIFY(shape->captureState() == after);
    }

    void clickWithoutMovementRecordsNothing()
    {
        Fixture f;
        MarkShape* shape = f.polyline(3);
        const ObjectState state = shape->captureState();
        // Equal end states count as no edit: the commit returns false and pushes no step.
        QVERIFY(!f.ex()->commitControlPointDrag(shape->id(), state, state));
        QCOMPARE(f.stack()->count(), 0);
    }

    void dragOutsideThePointsDoesNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        // Three points have indices 0 to 2, so 3 is the first one past the end.
        QTest::newRow("count") << 3;
    }
    void dragOutsideThePointsDoesNothing()
    {
        QFETCH(int, index);
        Fixture f;
        MarkShape* shape = f.polyline(3);
        const ObjectState before = shape->captureState();
        // Created after the polyline was added, so it counts only signals from the refused update.
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QVERIFY(!f.ex()->updateControlPointDuringDrag(shape->id(), index, {1, 1}));
        QCOMPARE(changed.count(), 0);
        QVERIFY(shape->captureState() == before);
    }

    void setControlPointIsOneStep()
    {
        Fixture f;
        MarkShape* shape = f.polyline(3);
        const QPointF current = shape->controlPoints().at(2);
        // Moving a point to where it already is returns false, just like the out-of-range index 3
        // below.
        QVERIFY(!f.ex()->setControlPoint(shape->id(), 2, current));
        QCOMPARE(f.stack()->count(), 0);
        QVERIFY(!f.ex()->setControlPoint(shape->id(), 3, {0, 0}));
        QVERIFY(f.ex()->setControlPoint(shape->id(), 2, current + QPointF(4, 0)));
        QCOMPARE(f.stack()->count(), 1);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("移动控制点"));
        QVERIFY(f.ex()->undo());
        QCOMPARE(shape->controlPoints().at(2), current);
    }

    void insertAndRemoveOnAPolyline()
    {
        Fixture f;
        MarkShape* shape = f.polyline(3);
        const QPointF extra = shape->controlPoints().last() + QPointF(10, 0);
        QVERIFY(!f.ex()->insertControlPoint(shape->id(), 4, extra));
        QVERIFY(!f.ex()->insertControlPoint(shape->id(), -1, extra));
        // An insert index may equal the point count, which appends. With three points 3 is
        // accepted, while 4 and -1 are refused above.
        QVERIFY(f.ex()->insertControlPoint(shape->id(), 3, extra));
        QCOMPARE(shape->controlPoints().size(), 4);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("增加节点"));

        // Two removals take the polyline from 4 points to 3 and then 2. The third is refused,
        // since a polyline keeps at least two points.
        QVERIFY(f.ex()->removeControlPoint(shape->id(), 0));
        QVERIFY(f.ex()->removeControlPoint(shape->id(), 0));
        QCOMPARE(shape->controlPoints().size(), 2);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("删除节点"));
        QVERIFY(!f.ex()->removeControlPoint(shape->id(), 0));
        QCOMPARE(shape->controlPoints().size(), 2);
        // One insert and two removals make three steps; the refused calls add none. The undo below
        // takes back only the last removal, from 2 points to 3.
        QCOMPARE(f.stack()->count(), 3);
        QVERIFY(f.ex()->undo());
        QCOMPARE(shape->controlPoints().size(), 3);
    }

    void insertAndRemoveOnlyOnPolylines_data()
    {
        QTest::addColumn<Maker>("make");
        // Rows are built before the test body creates its Fixture, so each carries a function that
        // adds the object later, not the object itself.
        QTest::newRow("rectangle") << Maker([](Fixture& f) -> MarkObject* {
            auto s = std::make_unique<MarkShape>();
            s->setRect(QRectF(0, 0, 10, 5));
            MarkShape* raw = s.get();
            f.doc.addObject(std::move(s));
            return raw;
        });
        QTest::newRow("ellipse") << Maker([](Fixture& f) -> MarkObject* {
            auto s = std::make_unique<MarkShape>();
            s->setEllipse(QRectF(0, 0, 10, 5));
            MarkShape* raw = s.get();
            f.doc.addObject(std::move(s));
            return raw;
        });
        QTest::newRow("bezier") << Maker([](Fixture& f) -> MarkObject* {
            auto s = std::make_unique<MarkShape>();
            // Four nodes are given, so the refusal cannot be put down to too few points.
            s->setBezierNodes({{0, 0}, {10, 5}, {20, 0}, {30, 5}}, false);
            MarkShape* raw = s.get();
            f.doc.addObject(std::move(s));
            return raw;
        });
        QTest::newRow("text") << Maker([](Fixture& f) -> MarkObject* {
            auto t = std::make_unique<MarkText>();
            t->setText("ABC");
            MarkText* raw = t.get();
            f.doc.addObject(std::move(t));
            return raw;
        });
    }
    void insertAndRemoveOnlyOnPolylines()
    {
        QFETCH(Maker, make);
        Fixture f;
        MarkObject* object = make(f);
        const ObjectState before = object->captureState();
        QVERIFY(!f.ex()->insertControlPoint(object->id(), 0, {1, 1}));
        QVERIFY(!f.ex()->removeControlPoint(object->id(), 0));
        QCOMPARE(f.stack()->count(), 0);
        QVERIFY(object->captureState() == before);
    }

    void refusedForLockedObjectsAndReadOnlyDocuments()
    {
        Fixture f;
        // With four points a removal would be allowed if the shape were unlocked, so the two-point
        // minimum plays no part here.
        MarkShape* shape = f.polyline(4);
        const ObjectState before = shape->captureState();
        // Differs from before by 3 in x. A commit with equal states would be refused anyway and
        // would show nothing about the lock.
        ObjectState moved = before;
        moved.position += QPointF(3, 0);
        shape->setLocked(true);
        QVERIFY(!f.ex()->updateControlPointDuringDrag(shape->id(), 1, {0, 0}));
        QVERIFY(!f.ex()->setControlPoint(shape->id(), 1, {0, 0}));
        QVERIFY(!f.ex()->insertControlPoint(shape->id(), 1, {0, 0}));
        QVERIFY(!f.ex()->removeControlPoint(shape->id(), 1));
        QVERIFY(!f.ex()->commitControlPointDrag(shape->id(), before, moved));
        // Each condition is lifted before the next one is set, so every refusal has a single
        // cause.
        shape->setLocked(false);
        f.doc.setEditable(false);
        QVERIFY(!f.ex()->setControlPoint(shape->id(), 1, {0, 0}));
        QVERIFY(!f.ex()->commitControlPointDrag(shape->id(), before, moved));
        f.doc.setEditable(true);
        {
            ForeignLockHolder holder(f.doc);
            // Checked first, because a refusal says something about the foreign lock only if that
            // lock is really held.
            QVERIFY(holder.holds());
            QVERIFY(!f.ex()->updateControlPointDuringDrag(shape->id(), 1, {0, 0}));
        }
        QCOMPARE(f.stack()->count(), 0);
        QVERIFY(shape->captureState() == before);
    }
};

QTEST_MAIN(TestControlPoints)
#include "tst_controlpoints.moc"
