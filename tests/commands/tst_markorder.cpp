// Marking order and multi-object moves.

#include "commandtestsupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Asks the executor index by index, so it shows the order that callers of topLevelIdAt see,
// without the members of groups.
QList<quint64> topLevelOrder(const CommandExecutor* ex)
{
    QList<quint64> ids;
    for (int i = 0; i < ex->topLevelCount(); ++i)
        ids.append(ex->topLevelIdAt(i));
    return ids;
}

// The order in which the job builder takes every object: ascending mark
// order, ties in list order.
QList<quint64> markingOrder(const MarkDocument& doc)
{
    // Groups and their members stand side by side here, since the document keeps them all in one
    // list. Compare topLevelOrder, which leaves the members out.
    QList<const MarkObject*> all;
    for (const auto& o : doc.objects())
        all.append(o.get());
    // Has to be the stable sort: with std::sort, objects of equal mark order could change places.
    std::stable_sort(all.begin(), all.end(),
                     [](const MarkObject* a, const MarkObject* b) { return a->markOrder() < b->markOrder(); });
    QList<quint64> ids;
    for (const MarkObject* o : all)
        ids.append(o->id());
    return ids;
}

} // namespace

// Covers how reorderObjects numbers objects and groups, how the top-level queries read those
// numbers back, and how moveObjectsTo pairs ids with positions. Each change is also undone, since
// one call must make one undo step.
class TestMarkOrder : public QObject
{
    Q_OBJECT
private slots:
    void reorderSwapsTwoObjectsAsOneStep()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QSignalSpy finished(&doc, &MarkDocument::batchFinished);
        QVERIFY(ex->reorderObjects({b->id(), a->id()}));
        QCOMPARE(b->markOrder(), 0);
        QCOMPARE(a->markOrder(), 1);
        QCOMPARE(changed.count(), 0); // the batch end refreshes the views
        QCOMPARE(finished.count(), 1);
        QCOMPARE(ex->undoStack()->undoText(), QString("调整打标顺序"));
        QCOMPARE(topLevelOrder(ex), QList<quint64>({b->id(), a->id()}));
        QVERIFY(ex->undo());
        // Objects are numbered as they are added, so a started at 0 and b at 1.
        QCOMPARE(a->markOrder(), 0);
        QCOMPARE(b->markOrder(), 1);
        // The undone step still lies on the stack for redo, which is why the count below is 1
        // although both of these calls are refused.
        QVERIFY(!ex->reorderObjects({a->id(), b->id()})); // already in place
        QVERIFY(!ex->reorderObjects({}));
        QCOMPARE(ex->undoStack()->count(), 1);
    }

    void reorderNumbersGroupMembersAndKeepsTheGroupWhereItWasDragged_data()
    {
        QTest::addColumn<int>("groupStartOrder");
        // D is numbered 7, so 50 and -50 start the group on either side of it. The result must not
        // depend on which.
        QTest::newRow("group numbered after D") << 50;
        QTest::newRow("group numbered before D") << -50;
    }
    void reorderNumbersGroupMembersAndKeepsTheGroupWhereItWasDragged()
    {
        QFETCH(int, groupStartOrder);
        MarkDocument doc;
        TestObject* d = addRect(doc, {0, 0, 1, 1});
        TestObject* c1 = addRect(doc, {0, 0, 1, 1});
        TestObject* c2 = addRect(doc, {0, 0, 1, 1});
        MarkGroup* g = addGroup(doc, {c1, c2});
        g->setMarkOrder(groupStartOrder);
        d->setMarkOrder(7);
        CommandExecutor* ex = doc.executor();

        // Numbers are handed out in the order of marking: c1 gets 0, c2 gets 1 and D gets 2. The
        // group uses up no number of its own but shares that of c1.
        QVERIFY(ex->reorderObjects({g->id(), d->id()}));
        QCOMPARE(c1->markOrder(), 0);
        QCOMPARE(c2->markOrder(), 1);
        QCOMPARE(d->markOrder(), 2);
        QCOMPARE(g->markOrder(), 0); // its first member's number
        QCOMPARE(topLevelOrder(ex), QList<quint64>({g->id(), d->id()}));
        const QList<quint64> marked = markingOrder(doc);
        // The last member still comes before D, so the group is marked as a whole.
        QVERIFY(marked.indexOf(c2->id()) < marked.indexOf(d->id()));

        // The other way round, D gets 0 and the members follow with 1 and 2.
        QVERIFY(ex->reorderObjects({d->id(), g->id()}));
        QCOMPARE(topLevelOrder(ex), QList<quint64>({d->id(), g->id()}));
        QCOMPARE(markingOrder(doc).first(), d->id());

        QVERIFY(ex->undo());
        QVERIFY(ex->undo());
        // Two undos lead back to the numbers set by hand and, for the members, to the 1 and 2 they
        // got when they were added after D.
        QCOMPARE(g->markOrder(), groupStartOrder);
        QCOMPARE(d->markOrder(), 7);
        QCOMPARE(c1->markOrder(), 1);
        QCOMPARE(c2->markOrder(), 2);
    }

    // With no member to borrow a number from, an empty group takes one itself: b 0, the group 1, a
    // 2. The unknown id 999 does not make the call fail.
    void reorderGivesAnEmptyGroupAPlaceOfItsOwn()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        MarkGroup* empty = addGroup(doc, {});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        QVERIFY(doc.executor()->reorderObjects({b->id(), empty->id(), a->id(), 999}));
        QCOMPARE(topLevelOrder(doc.executor()), QList<quint64>({b->id(), empty->id(), a->id()}));
        QCOMPARE(a->markOrder(), 2);
    }

    void topLevelQueries()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* child = addRect(doc, {0, 0, 1, 1});
        MarkGroup* g = addGroup(doc, {child});
        // Added last, yet listed before the group, because its mark order is lowered to that of a.
        // Four objects exist, but the child is not counted.
        TestObject* tie = addRect(doc, {0, 0, 1, 1});
        tie->setMarkOrder(a->markOrder()); // ties keep the list order
        CommandExecutor* ex = doc.executor();
        QCOMPARE(ex->topLevelCount(), 3);
        QCOMPARE(topLevelOrder(ex), QList<quint64>({a->id(), tie->id(), g->id()}));
        // An index out of range on either side gives 0, the value that stands for no object.
        QCOMPARE(ex->topLevelIdAt(-1), quint64(0));
        QCOMPARE(ex->topLevelIdAt(ex->topLevelCount()), quint64(0));
    }

    void moveObjectsTo()
    {
        MarkDocument doc;
        QList<TestObject*> objects;
        for (int i = 0; i < 3; ++i)
            objects.append(addRect(doc, {0, 0, 1, 1}));
        TestObject* locked = addRect(doc, {0, 0, 1, 1});
        locked->setLocked(true);
        CommandExecutor* ex = doc.executor();
        const QList<quint64> ids = {objects[0]->id(), objects[1]->id(), objects[2]->id(), locked->id(), 999};
        // Two ids with one position: lists of different length are refused as a whole, and nothing
        // moves.
        QCOMPARE(ex->moveObjectsTo(ids.mid(0, 2), {{1, 1}}), 0);
        // The objects are already at these positions, so no step is recorded.
        QCOMPARE(ex->moveObjectsTo(ids.mid(0, 3), {{0, 0}, {0, 0}, {0, 0}}), 0);
        QCOMPARE(ex->undoStack()->count(), 0);

        // Ids and positions are paired by index. The locked object and the unknown id are skipped
        // along with their positions, (7, 8) and (9, 9), and the return value counts only the
        // three that moved.
        QCOMPARE(ex->moveObjectsTo(ids, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 9}}), 3);
        QCOMPARE(ex->undoStack()->undoText(), QString("移动 3 个对象"));
        QCOMPARE(objects[2]->position(), QPointF(5, 6));
        QCOMPARE(locked->position(), QPointF(0, 0));

        // Created after the move, so it sees the undo alone.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QVERIFY(ex->undo());
        for (TestObject* o : objects)
            QCOMPARE(o->position(), QPointF(0, 0));
        QList<quint64> reported;
        for (const QList<QVariant>& args : changed)
            reported.append(args.first().toULongLong());
        // Each moved object is reported once, in the order of the ids; the locked one is not
        // reported.
        QCOMPARE(reported, ids.mid(0, 3));
        QVERIFY(ex->redo());
        QCOMPARE(objects[1]->position(), QPointF(3, 4));
    }
};

QTEST_GUILESS_MAIN(TestMarkOrder)
#include "tst_markorder.moc"
