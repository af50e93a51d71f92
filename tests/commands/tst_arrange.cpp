// Align, distribute and centre through the executor.

#include "commandtestsupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Adds an open two-point path. A horizontal line has a bounding box of zero height, which makes it
// the flat box that align and distribute pass over but centring accepts. The raw pointer is taken
// before the move, which leaves the unique_ptr null.
TestObject* addLine(MarkDocument& doc, const QPointF& a, const QPointF& b)
{
    auto object = std::make_unique<TestObject>();
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    object->setPath(p);
    TestObject* raw = object.get();
    doc.addObject(std::move(object));
    return raw;
}

} // namespace

// The helpers put the geometry into the path and leave position() at (0, 0). A position read after
// an operation is therefore the distance the object was moved, and a return to (0, 0) shows that
// undo worked. Refusals are checked by a false result, mostly together with an unchanged document
// fingerprint or undo count.
class TestArrange : public QObject
{
    Q_OBJECT
private slots:
    void alignMovesBoxesOntoTheReference_data()
    {
        // The reference is the union of both boxes, x 0..24 and y 0..11, and the columns hold how
        // far each object must move. For "left", A already touches x 0 and B goes from 20 to 0, a
        // move of -20.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        // A spans x 0..10, y 0..10; B spans x 20..24, y 5..11.
        QTest::newRow("left") << int(CommandExecutor::AlignLeft) << QPointF(0, 0) << QPointF(-20, 0);
        // The union's centre is x 12: A's centre moves from 5 by +7, and B's from 22 by -10.
        QTest::newRow("horizontal centres") << int(CommandExecutor::AlignHCenter) << QPointF(7, 0) << QPointF(-10, 0);
        // The union's right edge is 24, which B already touches; A's edge at 10 moves by 14.
        QTest::newRow("right") << int(CommandExecutor::AlignRight) << QPointF(14, 0) << QPointF(0, 0);
        QTest::newRow("top") << int(CommandExecutor::AlignTop) << QPointF(0, 0) << QPointF(0, -5);
        // The union's centre is y 5.5: A's centre moves from 5 by 0.5, and B's from 8 by -2.5.
        QTest::newRow("vertical centres") << int(CommandExecutor::AlignVCenter) << QPointF(0, 0.5) << QPointF(0, -2.5);
        // The lower edge is the larger y, 11, which is B's; A's edge at 10 moves by 1.
        QTest::newRow("bottom") << int(CommandExecutor::AlignBottom) << QPointF(0, 1) << QPointF(0, 0);
    }
    void alignMovesBoxesOntoTheReference()
    {
        QFETCH(int, mode);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        MarkDocument doc;
        TestObject* objA = addRect(doc, {0, 0, 10, 10});
        TestObject* objB = addRect(doc, {20, 5, 4, 6});
        // Created after the objects are added, so it counts just the signals of the alignment: one
        // for the whole operation, not one per moved object.
        QSignalSpy batches(&doc, &MarkDocument::batchFinished);
        QVERIFY(doc.executor()->alignObjects({objA->id(), objB->id()}, CommandExecutor::AlignMode(mode)));
        QCOMPARE(objA->position(), a);
        QCOMPARE(objB->position(), b);
        QCOMPARE(batches.count(), 1);
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        // The label counts the objects taking part, not those that moved: in the "left" row A
        // stays where it is and the text still says 2.
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("对齐 2 个对象"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(objA->position(), QPointF(0, 0));
        QCOMPARE(objB->position(), QPointF(0, 0));
    }

    void alignOfAlignedObjectsOrAnUnknownModeRecordsNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("already left-aligned") << int(CommandExecutor::AlignLeft);
        QTest::newRow("unknown mode") << 9;
    }
    void alignOfAlignedObjectsOrAnUnknownModeRecordsNothing()
    {
        QFETCH(int, mode);
        MarkDocument doc;
        // The boxes differ in size and height but share the left edge x 0, so aligning left has
        // nothing to move. That counts as a refusal: the result is false and the undo history,
        // which is part of the fingerprint, stays as it was.
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {0, 20, 5, 5});
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->alignObjects({a->id(), b->id()}, CommandExecutor::AlignMode(mode)));
        QCOMPARE(documentFingerprint(doc), before);
    }

    void alignIgnoresFlatBoxes()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {30, 0, 10, 10});
        // The line lies left of both boxes. If it counted, the reference edge would be -50 instead
        // of 0, and b would move by -80 instead of -30.
        TestObject* line = addLine(doc, {-50, 3}, {-40, 3});
        QVERIFY(doc.executor()->alignObjects({a->id(), b->id(), line->id()}, CommandExecutor::AlignLeft));
        QCOMPARE(b->position(), QPointF(-30, 0)); // the line does not widen the reference
        QCOMPARE(line->position(), QPointF(0, 0));
        // With the line passed over, a is the one box left, and a single box has nothing to align
        // to.
        QVERIFY(!doc.executor()->alignObjects({a->id(), line->id()}, CommandExecutor::AlignRight));
    }

    // Undo of a state change leaves locked objects alone, so a locked object
    // that was moved would stay moved after undo.
    void lockedObjectsAreNeitherAlignedNorDistributedNorCounted()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {20, 0, 10, 10});
        TestObject* c = addRect(doc, {50, 0, 10, 10});
        // The locked box is the leftmost of the four, so the distribution below would give other
        // figures if it took part.
        TestObject* locked = addRect(doc, {-40, 0, 10, 10});
        locked->setLocked(true);
        const QList<quint64> ids{a->id(), b->id(), c->id(), locked->id()};
        // The unlocked boxes reach to x 60, so a, whose right edge is at 10, moves by 50.
        QVERIFY(doc.executor()->alignObjects(ids, CommandExecutor::AlignRight));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("对齐 3 个对象"));
        QCOMPARE(a->position(), QPointF(50, 0));
        QCOMPARE(locked->position(), QPointF(0, 0));
        // Puts the boxes back at x 0, 20 and 50, the layout from which the distribution figures
        // below start.
        QVERIFY(doc.executor()->undo());

        // Without the locked one only two remain.
        QVERIFY(!doc.executor()->distributeObjects({a->id(), b->id(), locked->id()},
                                                   CommandExecutor::DistributeHorizontal,
                                                   CommandExecutor::DistributeCentres));
        // The unlocked centres are 5, 25 and 55, so b moves by 5 to reach 30. With the locked box,
        // centred on -35, the even step would be 30 from -35 to 55: b would stay at 25 and a would
        // have to move to -5.
        QVERIFY(doc.executor()->distributeObjects(ids, CommandExecutor::DistributeHorizontal,
                                                  CommandExecutor::DistributeCentres));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("分布 3 个对象"));
        QCOMPARE(b->position(), QPointF(5, 0)); // centres 5, 30, 55
        QCOMPARE(locked->position(), QPointF(0, 0));
    }

    void distributeSpacesTheMiddleObjects_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("spacing");
        // Even centres: A and C are centred on 5 and 36, so the middle belongs at 20.5, and B
        // moves there from 17, by 3.5.
        QTest::addColumn<double>("middleDelta");
        // The outermost objects hold their places, so the last one moves by 0 in every row.
        QTest::addColumn<double>("lastDelta");
        // Along the direction: A 0..10, B 15..19, C 35..37.
        QTest::newRow("horizontal centres") << int(CommandExecutor::DistributeHorizontal)
                                            << int(CommandExecutor::DistributeCentres) << 3.5 << 0.0;
        // Even gaps: the span 0..37 less the sizes 10, 4 and 2 leaves 21, or 10.5 per gap. B must
        // start at 20.5 instead of 15, a move of 5.5. The two spacings differ because the sizes
        // do.
        QTest::newRow("horizontal gaps") << int(CommandExecutor::DistributeHorizontal)
                                         << int(CommandExecutor::DistributeGaps) << 5.5 << 0.0;
        // The vertical rows reuse the figures, since the test swaps the axes of the boxes and of
        // the expected moves.
        QTest::newRow("vertical centres") << int(CommandExecutor::DistributeVertical)
                                          << int(CommandExecutor::DistributeCentres) << 3.5 << 0.0;
        QTest::newRow("vertical gaps") << int(CommandExecutor::DistributeVertical)
                                       << int(CommandExecutor::DistributeGaps) << 5.5 << 0.0;
    }
    void distributeSpacesTheMiddleObjects()
    {
        QFETCH(int, mode);
        QFETCH(int, spacing);
        QFETCH(double, middleDelta);
        QFETCH(double, lastDelta);
        const bool horizontal = mode == CommandExecutor::DistributeHorizontal;
        // Places a box along the tested direction. Across it, all boxes span 0..3, so a move along
        // the wrong axis would show up as a nonzero coordinate there.
        const auto box = [horizontal](double start, double size) {
            return horizontal ? QRectF(start, 0, size, 3) : QRectF(0, start, 3, size);
        };
        const auto along = [horizontal](double d) { return horizontal ? QPointF(d, 0) : QPointF(0, d); };
        MarkDocument doc;
        // The objects are also added out of order, so neither the document order nor the id list
        // matches the order along the axis.
        TestObject* c = addRect(doc, box(35, 2));
        TestObject* a = addRect(doc, box(0, 10));
        TestObject* b = addRect(doc, box(15, 4));
        // Listed out of order: the sort by centre decides which are outermost.
        QVERIFY(doc.executor()->distributeObjects({c->id(), a->id(), b->id()}, CommandExecutor::DistributeMode(mode),
                                                  CommandExecutor::DistributeSpacing(spacing)));
        QCOMPARE(a->position(), QPointF(0, 0));
        QCOMPARE(b->position(), along(middleDelta));
        QCOMPARE(c->position(), along(lastDelta));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("分布 3 个对象"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(b->position(), QPointF(0, 0));
    }

    void distributeNeedsThreeUsableBoxes()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {50, 0, 10, 10});
        // The line has a width of 10 and lies between the boxes, yet its zero height rules it out
        // even for a horizontal distribution. That leaves two boxes.
        TestObject* line = addLine(doc, {20, 0}, {30, 0});
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->distributeObjects({a->id(), b->id(), line->id()}, CommandExecutor::DistributeHorizontal,
                                                   CommandExecutor::DistributeCentres));
        // Two boxes are both outermost, so there is no middle one to place.
        QVERIFY(!doc.executor()->distributeObjects({a->id(), b->id()}, CommandExecutor::DistributeHorizontal,
                                                   CommandExecutor::DistributeGaps));
        QCOMPARE(documentFingerprint(doc), before);
    }

    void distributeOfEvenlySpacedObjectsRecordsNothing()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {20, 0, 10, 10});
        TestObject* c = addRect(doc, {40, 0, 10, 10});
        // Both gaps are 10 already: the span of 50 less three widths of 10 leaves 20 for two gaps.
        // With no object to move, the call returns false and pushes no step.
        QVERIFY(!doc.executor()->distributeObjects({a->id(), b->id(), c->id()}, CommandExecutor::DistributeHorizontal,
                                                   CommandExecutor::DistributeGaps));
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
    }

    void centreMovesTheSelectionOntoTheOrigin()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {20, 0, 10, 10});
        // Selected but locked, it must count neither for the box to be centred nor for the label.
        // With it, the selection would reach to (110, 110) and the centre would be (55, 55).
        TestObject* locked = addRect(doc, {100, 100, 10, 10});
        locked->setLocked(true);
        doc.executor()->setSelectedIds({a->id(), b->id(), locked->id()});
        QVERIFY(doc.executor()->centerSelectedObjects());
        // The unlocked union is 30 by 10 with its centre at (15, 5). Both objects move by the same
        // (-15, -5), so their layout is kept.
        QCOMPARE(a->position(), QPointF(-15, -5));
        QCOMPARE(b->position(), QPointF(-15, -5));
        QCOMPARE(locked->position(), QPointF(0, 0));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("居中 2 个对象"));
        // Now centred: nothing more to do.
        QVERIFY(!doc.executor()->centerSelectedObjects());
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QVERIFY(doc.executor()->undo());
        QCOMPARE(a->position(), QPointF(0, 0));
    }

    void centreTakesAFlatBox()
    {
        MarkDocument doc;
        // Centring has no rule against flat boxes and is content with one object: the line's
        // centre (15, 4) goes to the origin.
        TestObject* line = addLine(doc, {10, 4}, {20, 4});
        doc.executor()->setSelectedIds({line->id()});
        QVERIFY(doc.executor()->centerSelectedObjects());
        QCOMPARE(line->position(), QPointF(-15, -4));
    }

    void refusedWithoutAnEditableDocumentOrTheLock_data()
    {
        QTest::addColumn<bool>("foreignLock");
        QTest::addColumn<int>("operation");
        // Each of the three operations is run against both reasons for refusal; op is the case
        // number in the test's switch.
        for (int op = 0; op < 3; ++op) {
            QTest::addRow("not editable, op %d", op) << false << op;
            QTest::addRow("locked elsewhere, op %d", op) << true << op;
        }
    }
    void refusedWithoutAnEditableDocumentOrTheLock()
    {
        QFETCH(bool, foreignLock);
        QFETCH(int, operation);
        MarkDocument doc;
        // This layout gives every operation something to do: aligning left would move b and c,
        // even centres would move b by 6.5, and the centre of a and b is (12, 5.5). A false result
        // therefore comes from the refusal and not from a lack of work.
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {20, 5, 4, 6});
        TestObject* c = addRect(doc, {50, 5, 4, 6});
        // Only centring reads the selection; the other two get their ids as an argument.
        doc.executor()->setSelectedIds({a->id(), b->id()});
        // Declared after doc, so it is destroyed first and gives the lock back while the document
        // still exists, also when a check returns early.
        std::unique_ptr<ForeignLockHolder> holder;
        if (foreignLock) {
            // The constructor returns once its thread has tried for the lock, so holds() is
            // settled here and there is no race with the operation below.
            holder = std::make_unique<ForeignLockHolder>(doc);
            QVERIFY(holder->holds());
        } else {
            doc.setEditable(false);
        }
        const QByteArray before = documentFingerprint(doc);
        const QList<quint64> ids{a->id(), b->id(), c->id()};
        // Starts as true, so the check below passes only if the chosen operation itself reports
        // false.
        bool done = true;
        switch (operation) {
        case 0:
            done = doc.executor()->alignObjects(ids, CommandExecutor::AlignLeft);
            break;
        case 1:
            done = doc.executor()->distributeObjects(ids, CommandExecutor::DistributeHorizontal,
                                                     CommandExecutor::DistributeCentres);
            break;
        default:
            done = doc.executor()->centerSelectedObjects();
            break;
        }
        QVERIFY(!done);
        QCOMPARE(documentFingerprint(doc), before);
    }
};

// The tests show no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestArrange)
#include "tst_arrange.moc"
