// Rotation, scale and batch transforms through the executor.

#include "commandtestsupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The centre of the axis-aligned bounds in world coordinates, not the object's position or origin.
// For a rectangle this is the image of its local centre under any rotation, scale or shear, so it
// can be compared before and after a turn.
QPointF worldCentre(const MarkObject* object)
{
    return object->worldPath().boundingRect().center();
}

// An absolute tolerance on each axis, so that a coordinate that should be 0 but comes out near
// 1e-16 after a rotation still matches.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

// The tests place objects by calling their own setters, which add no undo steps, and then make the
// change under test through the executor.
class TestTransforms : public QObject
{
    Q_OBJECT
private slots:
    // No origin lies at the centre (10, 5) of the 20 by 10 rectangle, so turning about the origin
    // alone would move the centre. The mirrored and sheared rows add a transform that does not
    // commute with rotation.
    void setRotationKeepsTheVisualCentre_data()
    {
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<double>("startRotation");
        QTest::addColumn<QTransform>("extra");
        QTest::addColumn<double>("degrees");
        QTest::newRow("corner origin, 90") << QPointF(0, 0) << QPointF(1, 1) << 0.0 << QTransform() << 90.0;
        QTest::newRow("off-centre origin, scaled, 37") << QPointF(2, 1) << QPointF(2, 0.5) << 10.0 << QTransform() << 37.0;
        QTest::newRow("back to 0") << QPointF(0, 0) << QPointF(1, 1) << 45.0 << QTransform() << 0.0;
        QTest::newRow("mirrored by the extra transform") << QPointF(0, 0) << QPointF(1, 1) << 0.0
                                                         << QTransform::fromScale(-1, 1) << 60.0;
        QTest::newRow("sheared by the extra transform") << QPointF(1, 0) << QPointF(1.5, 1) << 20.0
                                                        << QTransform(1, 0, 0.4, 1, 0, 0) << -75.0;
    }
    void setRotationKeepsTheVisualCentre()
    {
        QFETCH(QPointF, origin);
        QFETCH(QPointF, scale);
        QFETCH(double, startRotation);
        QFETCH(QTransform, extra);
        QFETCH(double, degrees);
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 20, 10});
        a->setOrigin(origin);
        a->setScale(scale);
        a->setRotation(startRotation);
        a->setExtraTransform(extra);
        a->setPosition({50, 30});
        const QPointF centre = worldCentre(a);
        // The executor has to move the position to hold the centre still. In the first row the
        // centre is (60, 35); a turn by 90 takes the offset (10, 5) to (-5, 10), so the position
        // goes from (50, 30) to (65, 25).
        QVERIFY(doc.executor()->setRotation(a->id(), degrees));
        QCOMPARE(a->rotation(), degrees);
        QVERIFY2(near(worldCentre(a), centre), "the centre of the bounds moved");
        if (degrees != startRotation)
            QVERIFY(a->position() != QPointF(50, 30));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("旋转"));
        // Rotation and position belong to one step, so a single undo restores both.
        QVERIFY(doc.executor()->undo());
        QCOMPARE(a->rotation(), startRotation);
        QCOMPARE(a->position(), QPointF(50, 30));
    }

    // Two rotations of the same object in direct succession are not merged into one step.
    void setRotationTwiceIsTwoSteps()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 2, 2});
        QVERIFY(doc.executor()->setRotation(a->id(), 10));
        QVERIFY(doc.executor()->setRotation(a->id(), 20));
        QCOMPARE(doc.executor()->undoStack()->count(), 2);
    }

    void setScaleLeavesThePositionAndKeepsTheAspect()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 2, 2});
        a->setPosition({3, 4});
        QVERIFY(a->keepAspect());
        QVERIFY(doc.executor()->setScale(a->id(), {2, 1}));
        // With the aspect kept, the requested factors 2 and 1 become one common factor, 1.5,
        // halfway between them.
        QCOMPARE(a->scale(), QPointF(1.5, 1.5));
        QCOMPARE(a->position(), QPointF(3, 4));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("缩放"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(a->scale(), QPointF(1, 1));
    }

    // A list of the wrong length refuses the whole batch rather than applying part of it, and an
    // empty batch leaves no empty step behind.
    void batchNeedsOneEntryPerIdInEveryList_data()
    {
        QTest::addColumn<int>("ids");
        QTest::addColumn<int>("afterPositions");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("three ids, two positions") << 3 << 2 << false;
        QTest::newRow("no ids") << 0 << 0 << false;
        QTest::newRow("three and three") << 3 << 3 << true;
    }
    void batchNeedsOneEntryPerIdInEveryList()
    {
        QFETCH(int, ids);
        QFETCH(int, afterPositions);
        QFETCH(bool, pushed);
        MarkDocument doc;
        QList<quint64> idList;
        for (int i = 0; i < ids; ++i)
            idList.append(addRect(doc, {0, 0, 1, 1})->id());
        const QList<QPointF> pos(ids, QPointF(0, 0));
        const QList<QPointF> newPos(afterPositions, QPointF(9, 9));
        const QList<double> rot(ids, 0.0);
        const QList<QPointF> scl(ids, QPointF(1, 1));
        // The rotation and scale lists serve as both before and after values, so the new positions
        // are the only list whose length can differ from the number of ids.
        QCOMPARE(doc.executor()->transformObjectsBatch(idList, pos, rot, scl, newPos, rot, scl, "拖动"), pushed);
        QCOMPARE(doc.executor()->undoStack()->count(), pushed ? 1 : 0);
    }

    void batchRecordsADragAndSkipsMissingObjects()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* locked = addRect(doc, {0, 0, 1, 1});
        a->setPosition({5, 5}); // the canvas already moved them
        a->setRotation(30);
        locked->setPosition({6, 6});
        locked->setLocked(true);
        QSignalSpy started(&doc, &MarkDocument::batchStarted);
        QSignalSpy finished(&doc, &MarkDocument::batchFinished);
        // The arguments are the ids, then positions, rotations and scales before the drag, then
        // the same three after it. Entries are matched by index: the unknown id 999 is skipped,
        // while the third entry still applies to the locked object.
        QVERIFY(doc.executor()->transformObjectsBatch(
            {a->id(), 999, locked->id()}, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0}, {{1, 1}, {1, 1}, {1, 1}},
            {{5, 5}, {1, 1}, {6, 6}}, {30, 0, 0}, {{1, 1}, {1, 1}, {1, 1}}, "旋转 2 个对象"));
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("旋转 2 个对象"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(a->position(), QPointF(0, 0));
        QCOMPARE(a->rotation(), 0.0);
        QCOMPARE(locked->position(), QPointF(0, 0)); // a drag's record changes locked objects
    }

    void rotateAroundAPointSkipsLockedObjects()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* locked = addRect(doc, {0, 0, 1, 1});
        a->setPosition({10, 0});
        locked->setPosition({20, 0});
        locked->setLocked(true);
        CommandExecutor* ex = doc.executor();
        // Only the unlocked object turns, from (10, 0) to (0, 10). The return value and the number
        // in the undo text count the objects actually turned, not the ids passed in.
        QCOMPARE(ex->rotateObjectsAround({a->id(), locked->id()}, {0, 0}, 90, {{}, {}}, {0, 0}), 1);
        QVERIFY(near(a->position(), QPointF(0, 10)));
        QCOMPARE(a->rotation(), 90.0);
        QCOMPARE(locked->position(), QPointF(20, 0));
        QCOMPARE(ex->undoStack()->undoText(), QString("旋转 1 个对象"));
        QCOMPARE(ex->rotateObjectsAround({locked->id()}, {0, 0}, 90, {{}}, {0}), 0);
        // A list without an entry for the id is refused; like the call above, this adds no step.
        QCOMPARE(ex->rotateObjectsAround({a->id()}, {0, 0}, 90, {}, {0}), 0);
        QCOMPARE(ex->undoStack()->count(), 1);
        QVERIFY(ex->undo());
        QCOMPARE(a->position(), QPointF(10, 0));
        QCOMPARE(a->rotation(), 0.0);
    }

    void rotateAroundAPointTurnsAMirroredObjectTheVisibleWay()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        a->setExtraTransform(QTransform::fromScale(-1, 1));
        QCOMPARE(doc.executor()->rotateObjectsAround({a->id()}, {0, 0}, 30, {{}}, {0}), 1);
        // A mirror reverses the direction of a turn: mirroring after a turn by -30 looks the same
        // as turning by 30 after mirroring. The stored rotation therefore has to be -30 for the
        // object to turn by 30 on screen.
        QCOMPARE(a->rotation(), -30.0);
    }
};

// These tests use no fonts or windows, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestTransforms)
#include "tst_transforms.moc"
