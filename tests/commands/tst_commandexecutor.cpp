/*
 * Checks the command executor on small documents: counting tasks, selecting, measuring, adding,
 * deleting, undoing, importing batches and setting layer parameters. Each test makes its own
 * document, takes the executor from it, and usually fills the document with helpers that bypass
 * the executor and so leave no undo step. It then calls the executor and reads the outcome from
 * the return value, the objects, the undo stack and the signals. Signal spies count from their
 * creation, so where a test makes one matters: what was emitted earlier is not seen.
 */
#include "commands/commandexecutor.h"
#include "commandtestsupport.h"
#include "document/markdocument.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>
#include <limits>
#include <thread>

namespace {

// Puts entries on the undo stack without touching the document, so the history can be tested by
// itself.
class NoOpCommand : public QUndoCommand
{
public:
    void undo() override {}
    void redo() override {}
};

} // namespace

class TestCommandExecutor : public QObject
{
    Q_OBJECT
private slots:
    void incrementTaskCount_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("heldElsewhere");
        QTest::addColumn<bool>("counted");
        QTest::newRow("editable and free") << true << false << true;
        QTest::newRow("not editable") << false << false << false;
        QTest::newRow("held by another thread") << true << true << false;
    }
    void incrementTaskCount()
    {
        QFETCH(bool, editable);
        QFETCH(bool, heldElsewhere);
        QFETCH(bool, counted);
        MarkDocument doc;
        doc.setEditable(editable);
        QSignalSpy spy(&doc, &MarkDocument::taskCountChanged);
        // The helper thread takes the lock and ends without releasing it. Joining first makes sure
        // the lock is held when the count is attempted, by a thread other than this one, so the
        // increment has to give up.
        if (heldElsewhere)
            std::thread([&] { QVERIFY(doc.tryLock()); }).join(); // that thread keeps it
        doc.executor()->incrementTaskCount();
        QCOMPARE(doc.taskCount(), quint64(counted ? 1 : 0));
        QCOMPARE(spy.count(), counted ? 1 : 0);
        if (counted) {
            // The signal carries the new count, not the difference.
            QCOMPARE(spy.first().first().toULongLong(), quint64(1));
            QVERIFY(!doc.isLocked()); // released again
        }
    }

    void countIsRecursiveWithTheCallersLock()
    {
        MarkDocument doc;
        // This thread already holds the lock, so the increments must be able to take it again;
        // otherwise they would be refused as in the row with another thread.
        QVERIFY(doc.tryLock());
        doc.executor()->incrementTaskCount();
        doc.executor()->incrementTaskCount();
        QCOMPARE(doc.taskCount(), quint64(2));
        QVERIFY(doc.isLocked()); // still the caller's
        // A single unlock has to free the document. If an increment had kept its own hold, the
        // lock would still be taken afterwards.
        doc.unlock();
        QVERIFY(!doc.isLocked());
    }

    void clearHistoryDropsEverything()
    {
        MarkDocument doc;
        QUndoStack* stack = doc.executor()->undoStack();
        QCOMPARE(stack->undoLimit(), CommandExecutor::kUndoLimit);
        stack->push(new NoOpCommand);
        stack->push(new NoOpCommand);
        // Leaves one command to undo and one to redo, so clearing has something to drop on both
        // sides.
        stack->undo();
        doc.executor()->clearHistory();
        QVERIFY(!stack->canUndo());
        QVERIFY(!stack->canRedo());
        QCOMPARE(stack->count(), 0);
    }

    void clearSelectionEmitsOnlyWhenSomethingWasSelected()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        QSignalSpy spy(ex, &CommandExecutor::selectionChanged);
        // Nothing is selected yet, so nothing changes and no signal may come.
        ex->clearSelection();
        QCOMPARE(spy.count(), 0);
        // Ids 4 and 2 name no object in this empty document. setSelection takes them as given,
        // unlike setSelectedIds in the next test, which filters.
        ex->setSelection({4, 2});
        QCOMPARE(spy.count(), 1);
        ex->clearSelection();
        QCOMPARE(spy.count(), 2);
        QVERIFY(spy.last().first().value<QList<quint64>>().isEmpty());
        QVERIFY(ex->selection().isEmpty());
    }

    void setSelectedIdsKeepsDistinctTopLevelIdsInOrder()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* five = addRect(doc, {0, 0, 1, 1});
        TestObject* six = addRect(doc, {0, 0, 1, 1});
        TestObject* child = addRect(doc, {0, 0, 1, 1});
        addGroup(doc, {child});
        QSignalSpy spy(ex, &CommandExecutor::selectionChanged);
        // Five ids shrink to one: the repeat, the 0, the group member and the unknown 999 all drop
        // out.
        ex->setSelectedIds({five->id(), five->id(), 0, child->id(), 999});
        QCOMPARE(ex->selection(), QList<quint64>({five->id()}));
        QCOMPARE(spy.count(), 1);
        // What counts is the selection after filtering. The list differs from the last one, but
        // the result is again just the first shape, so no signal follows.
        ex->setSelectedIds({five->id(), five->id(), 0, child->id()});
        QCOMPARE(spy.count(), 1);
        ex->setSelectedIds({five->id(), six->id()});
        ex->setSelectedIds({six->id(), five->id()}); // order matters
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.last().first().value<QList<quint64>>(), QList<quint64>({six->id(), five->id()}));
        QCOMPARE(ex->selectTopLevelObjects({child->id()}), 0);
        // Selecting replaces what was there. Only the one object is left, which is why adding the
        // other below still counts as new.
        QVERIFY(ex->selectTopLevelObject(six->id()));
        // Of three ids one is added: the first is already selected and the member is not top
        // level. An addition goes to the end of the selection.
        QCOMPARE(ex->addTopLevelObjects({six->id(), five->id(), child->id()}), 1);
        QVERIFY(!ex->addTopLevelObject(five->id()));
        QCOMPARE(ex->selection(), QList<quint64>({six->id(), five->id()}));
    }

    void boundsOfALineGetAMinimumHeightButDoNotCountOverall()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        auto line = std::make_unique<TestObject>();
        QPainterPath p;
        p.moveTo(0, 5);
        p.lineTo(10, 5);
        line->setPath(p);
        const quint64 lineId = doc.addObject(std::move(line));
        // The path is flat at y = 5, so its height of 0 is raised to 0.001 to give a usable
        // rectangle.
        QCOMPARE(ex->objectBounds(lineId), QRectF(0, 5, 10, 0.001));
        // In the bounds of the whole document the line is left out, and with nothing else there
        // the result is null.
        QVERIFY(ex->allTopLevelBounds(false).isNull());

        TestObject* box = addRect(doc, {20, 20, 2, 3});
        TestObject* hidden = addRect(doc, {-10, -10, 1, 1});
        hidden->setVisible(false);
        // With true, hidden objects are left out and only the box remains. With false, the one at
        // (-10, -10) joins: from -10 to 22 across is 32, from -10 to 23 down is 33.
        QCOMPARE(ex->allTopLevelBounds(true), QRectF(20, 20, 2, 3));
        QCOMPARE(ex->allTopLevelBounds(false), QRectF(-10, -10, 32, 33));
        ex->setSelectedIds({lineId, box->id()});
        // A selected line does count, unlike in the overall bounds: from y = 5 to the box's lower
        // edge at 23 gives the height of 18.
        QCOMPARE(ex->selectedBounds(), QRectF(0, 5, 22, 18));
        QVERIFY(ex->objectBounds(0).isNull());
        QVERIFY(ex->objectBounds(12345).isNull());
        // Only 0 and unknown ids are dropped. Repeats stay, so a caller that needs distinct ids
        // must remove them itself.
        QCOMPARE(ex->filterValid({box->id(), 0, 777, box->id()}), QList<quint64>({box->id(), box->id()}));
    }

    void addObjectGivesAFreshIdAndSetsTheBitmapLayerOfNewObjects()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        auto copy = std::make_unique<TestObject>();
        // This object comes with an id and a bitmap layer, as a copy would. The id 7 must be
        // replaced, while bitmap layer 5 stays although the layer is 3.
        copy->setId(7);
        copy->setLayerId(3);
        copy->setBitmapLayer(5);
        const quint64 copyId = ex->addObject(std::move(copy), QString());
        QVERIFY(copyId != 0 && copyId != 7);
        QCOMPARE(doc.findById(copyId)->bitmapLayer(), quint64(5));
        QCOMPARE(ex->undoStack()->undoText(), QString("添加 对象"));

        auto fresh = std::make_unique<TestObject>();
        fresh->setLayerId(3);
        fresh->setName("星");
        const quint64 freshId = ex->addObject(std::move(fresh), QString());
        // The new object had neither an id nor a bitmap layer, so its bitmap layer is taken from
        // its layer, 3.
        QCOMPARE(doc.findById(freshId)->bitmapLayer(), quint64(3));
        QCOMPARE(ex->undoStack()->undoText(), QString("添加 星"));
        // A text passed in wins. Without one the step is named after the object, and for an object
        // without a name it falls back to the general word seen above.
        QCOMPARE(ex->addObject(std::make_unique<TestObject>(), "导入"), freshId + 1);
        QCOMPARE(ex->undoStack()->undoText(), QString("导入"));
        // Null is refused with id 0, and the additions before it have not changed the selection.
        QCOMPARE(ex->addObject(nullptr, "x"), quint64(0));
        QCOMPARE(ex->selection(), QList<quint64>());

        ex->undo();
        QVERIFY(!doc.findById(freshId + 1));
        ex->redo();
        // Redo must bring the object back under the same id, since later steps and links refer to
        // it by that id.
        QVERIFY(doc.findById(freshId + 1));
    }

    void deletingAGroupRemovesMembersFirstAsOneStep()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* c1 = addRect(doc, {0, 0, 1, 1});
        TestObject* c2 = addRect(doc, {0, 0, 1, 1});
        TestObject* c3 = addRect(doc, {0, 0, 1, 1});
        c3->setLocked(true); // a locked member goes with its group
        MarkGroup* group = addGroup(doc, {c1, c2, c3});
        const quint64 gid = group->id();
        const QList<quint64> ids = {c1->id(), c2->id(), c3->id(), gid};
        QSignalSpy removed(&doc, &MarkDocument::objectRemoved);
        QSignalSpy batches(&doc, &MarkDocument::batchFinished);
        // The count covers the three members and the group, although only the group's id was
        // passed.
        QCOMPARE(ex->removeObjects({gid}), 4);
        QCOMPARE(ex->undoStack()->count(), 1);
        QCOMPARE(ex->undoStack()->undoText(), QString("删除 4 个对象"));
        // The parent step holds one child command for each object removed, so a single undo
        // restores all four.
        QCOMPARE(ex->undoStack()->command(0)->childCount(), 4);
        QCOMPARE(ex->undoStack()->command(0)->child(0)->text(), QString("删除"));
        QList<quint64> order;
        for (const QList<QVariant>& args : removed)
            order.append(args.first().toULongLong());
        // Members leave before their group, in member order, with the group last.
        QCOMPARE(order, ids);
        QCOMPARE(batches.count(), 1);
        QVERIFY(doc.objects().empty());

        QVERIFY(ex->undo());
        for (const quint64 id : ids)
            QVERIFY(doc.findById(id));
        // Undo has to restore both sides of the membership: the member's parent id and the group's
        // list of children.
        QCOMPARE(doc.findById(c3->id())->parentGroupId(), gid);
        QCOMPARE(static_cast<MarkGroup*>(doc.findById(gid))->children().size(), 3);
    }

    void deletingOneObjectAndLockedObjects()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* locked = addRect(doc, {0, 0, 1, 1});
        locked->setLocked(true);
        // A locked object removed directly is refused: the result is 0 and no step is pushed. As a
        // member or a dependent it would go along with its owner.
        QCOMPARE(ex->removeObject(locked->id()), 0);
        QVERIFY(doc.findById(locked->id()));
        QCOMPARE(ex->undoStack()->count(), 0);
        // The locked and the unknown id drop out, leaving one object. A single removal is pushed
        // as it is, with no parent step around it, hence the text without a number and no child
        // commands.
        QCOMPARE(ex->removeObjects({a->id(), locked->id(), 404}), 1);
        QCOMPARE(ex->undoStack()->undoText(), QString("删除对象"));
        QCOMPARE(ex->undoStack()->command(0)->childCount(), 0);
    }

    void deletingAnObjectRemovesItsDependents()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* text = addRect(doc, {0, 0, 1, 1});
        text->setLocked(true); // dependents go even when locked
        auto owner = std::make_unique<DependentTestObject>();
        owner->setDependents({text->id()});
        const quint64 ownerId = doc.addObject(std::move(owner));
        // Copied out now, as the pointer should not be relied on once the object has left the
        // document.
        const quint64 textId = text->id();
        // Two are removed though one was named: the owner and the text it lists as dependent.
        QCOMPARE(ex->removeObject(ownerId), 2);
        QCOMPARE(ex->undoStack()->undoText(), QString("删除 2 个对象"));
        QVERIFY(!doc.findById(textId));
        ex->undo();
        QVERIFY(doc.findById(textId) && doc.findById(ownerId));
    }

    void undoingADeleteRestoresTheMarkingOrder_data()
    {
        QTest::addColumn<int>("victim");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("last") << 2;
    }
    void undoingADeleteRestoresTheMarkingOrder()
    {
        QFETCH(int, victim);
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        QList<quint64> ids;
        for (int i = 0; i < 3; ++i)
            ids.append(addRect(doc, {0, 0, 1, 1})->id());
        QCOMPARE(ex->removeObject(ids[victim]), 1);
        // The object must return to the place it was taken from. Appending it instead would pass
        // only for the last row; with the first as victim the order would become second, third,
        // first.
        QVERIFY(ex->undo());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ex->topLevelIdAt(i), ids[i]);
        // The second round checks that a redone removal also remembers the place for the undo that
        // follows.
        QVERIFY(ex->redo());
        QVERIFY(ex->undo());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ex->topLevelIdAt(i), ids[i]);
    }

    void undoAndRedoRunInsideOneBatch()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        QVERIFY(ex->setPosition(a->id(), {4, 4}));
        // The spies start after the move, so its own signals are not counted and the 1 below
        // belongs to the undo.
        QSignalSpy started(&doc, &MarkDocument::batchStarted);
        QSignalSpy finished(&doc, &MarkDocument::batchFinished);
        QVERIFY(ex->canUndo());
        QVERIFY(ex->undo());
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        // With nothing left to undo the call reports false.
        QVERIFY(!ex->undo()); // nothing left
        QVERIFY(ex->canRedo());
        QVERIFY(ex->redo());
        QCOMPARE(a->position(), QPointF(4, 4));
        // Undo and redo run inside a batch, and the document must not stay locked after it.
        QVERIFY(!doc.isLocked());
    }

    void importBatchAddsWithoutUndoAndClearsTheSelection()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* existing = addRect(doc, {0, 0, 1, 1});
        ex->setSelectedIds({existing->id()});
        QSignalSpy reset(&doc, &MarkDocument::documentReset);
        QSignalSpy added(&doc, &MarkDocument::objectAdded);
        QSignalSpy selection(ex, &CommandExecutor::selectionChanged);
        // An empty import is no import: no reset is sent, and the selection stays as it was.
        QVERIFY(ex->importObjectsBatch({}).isEmpty());
        QCOMPARE(reset.count() + selection.count(), 0);

        std::vector<std::unique_ptr<MarkObject>> objects;
        for (int i = 0; i < 2; ++i) {
            auto o = std::make_unique<TestObject>();
            // Both objects claim id 50, and only the first can have it.
            o->setId(50);
            objects.push_back(std::move(o));
        }
        objects.push_back(nullptr);
        objects.push_back(std::make_unique<TestObject>());
        const QList<quint64> ids = ex->importObjectsBatch(std::move(objects));
        // Four entries give two objects. The first takes 50, the second is refused for the same
        // id, the null is skipped, and the last, which has no id, gets 51.
        QCOMPARE(ids, QList<quint64>({50, 51}));
        QCOMPARE(doc.findById(50)->markOrder(), 1); // its list index
        // Listeners get a single reset in place of a signal for each object, so they have to
        // reload everything.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(added.count(), 0);
        QCOMPARE(selection.count(), 1);
        QVERIFY(ex->selection().isEmpty());
        QCOMPARE(ex->undoStack()->count(), 0);
    }

    // A batch numbered away from the document: taken whole when the ticket
    // still holds (ids, order and index as one by one), numbered afresh when
    // another object came in meanwhile; never an object lost or an id twice.
    void numberedBatchTakenWholeOrAfresh_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("objectMeanwhile");
        QTest::newRow("empty document") << 0 << 50 << false;
        QTest::newRow("batch larger than the document") << 3 << 50 << false;
        QTest::newRow("document larger than the batch") << 60 << 5 << false;
        QTest::newRow("an object came in meanwhile") << 3 << 50 << true;
    }
    void numberedBatchTakenWholeOrAfresh()
    {
        QFETCH(int, before);
        QFETCH(int, count);
        QFETCH(bool, objectMeanwhile);
        MarkDocument doc;
        for (int i = 0; i < before; ++i)
            addRect(doc, {double(i), 0, 1, 1});
        // The ticket records the document's state at this moment. Numbering then works from the
        // ticket alone, without asking the document, so it can be done ahead of the import.
        const MarkDocument::BatchTicket ticket = doc.batchTicket();
        std::vector<std::unique_ptr<MarkObject>> objects;
        QList<const MarkObject*> made;
        // The addresses are kept so that the test can show later that the very same objects
        // arrived, in the same order.
        for (int i = 0; i < count; ++i) {
            objects.push_back(std::make_unique<TestObject>());
            made << objects.back().get();
        }
        QHash<quint64, MarkObject*> index = MarkDocument::numberBatch(ticket, objects);
        QCOMPARE(index.size(), qsizetype(count));
        quint64 meanwhile = 0;
        if (objectMeanwhile)
            meanwhile = addRect(doc, {0, 5, 1, 1})->id();
        QSignalSpy reset(&doc, &MarkDocument::documentReset);
        // Whether or not the ticket still holds, the result must be complete. In the last row the
        // object added in between makes it stale, so the returned ids need not be those given by
        // numberBatch.
        const QList<quint64> ids = doc.executor()->importNumberedBatch(ticket, std::move(objects), std::move(index));
        QCOMPARE(ids.size(), qsizetype(count));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(qsizetype(doc.objects().size()), qsizetype(before + count + (objectMeanwhile ? 1 : 0)));
        QSet<quint64> seen;
        for (const auto& o : doc.objects()) {
            QVERIFY(o->id() != 0);
            QVERIFY2(!seen.contains(o->id()), qPrintable(QString::number(o->id())));
            seen.insert(o->id());
            // The lookup by id must agree with the object list for old and new objects alike, as
            // the index was built outside the document.
            QCOMPARE(doc.findById(o->id()), o.get());
            QCOMPARE(o->document(), &doc);
        }
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(doc.findById(ids.at(i)), made.at(i));
            // The batch follows what is already there. With 3 objects before and one added
            // meanwhile, the first of the batch has order 4.
            QCOMPARE(made.at(i)->markOrder(), before + (objectMeanwhile ? 1 : 0) + int(i));
        }
        if (objectMeanwhile)
            QVERIFY(doc.findById(meanwhile));
        // the next object still gets an id of its own
        QVERIFY(!seen.contains(addRect(doc, {0, 9, 1, 1})->id()));
    }

    void numberingRefusesWhatItCannotNumber()
    {
        MarkDocument doc;
        std::vector<std::unique_ptr<MarkObject>> withNull;
        withNull.push_back(std::make_unique<TestObject>());
        withNull.push_back(nullptr);
        QVERIFY(MarkDocument::numberBatch(doc.batchTicket(), withNull).isEmpty());
        // The null comes second, yet the first object has no id either: a refusal must not leave a
        // batch half numbered.
        QCOMPARE(withNull.front()->id(), quint64(0));
        // ids that would run past the last one
        auto last = std::make_unique<TestObject>();
        // With the last but one id taken, a single id is left. Two objects would run past the end,
        // so the batch is refused as a whole.
        last->setId(std::numeric_limits<quint64>::max() - 1);
        QVERIFY(doc.addObject(std::move(last)));
        std::vector<std::unique_ptr<MarkObject>> two;
        two.push_back(std::make_unique<TestObject>());
        two.push_back(std::make_unique<TestObject>());
        QVERIFY(MarkDocument::numberBatch(doc.batchTicket(), two).isEmpty());
        // and outside a batch import nothing is taken
        std::vector<std::unique_ptr<MarkObject>> one;
        one.push_back(std::make_unique<TestObject>());
        MarkDocument other;
        const MarkDocument::BatchTicket ticket = other.batchTicket();
        QHash<quint64, MarkObject*> index = MarkDocument::numberBatch(ticket, one);
        // The numbering itself succeeds, so the refusal below comes from adopting outside a batch.
        QCOMPARE(index.size(), 1);
        QVERIFY(!other.adoptNumberedBatch(ticket, one, index));
        // After a refusal the caller still owns the objects and can add them in another way.
        QCOMPARE(one.size(), std::size_t(1));
        QVERIFY(other.objects().empty());
    }

    void layerParamsAndColoursHaveNoUndo()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        QSignalSpy params(&doc, &MarkDocument::paramsChanged);
        auto block = std::make_unique<MarkParams>();
        // Copies raw bytes, so the block starts out equal to layer 4 including any padding, and
        // the unchanged block can be recognised as identical.
        std::memcpy(static_cast<void*>(block.get()), &doc.params(4), sizeof(MarkParams));
        // Both -1 and 256 lie outside the layer range, and the call refuses them without a signal.
        QVERIFY(!ex->setLayerParams(-1, *block));
        QVERIFY(!ex->setLayerParams(256, *block));
        QVERIFY(!ex->setLayerParams(4, *block)); // identical
        block->laser.speed = 321;
        QVERIFY(ex->setLayerParams(4, *block));
        QCOMPARE(doc.params(4).laser.speed, 321.0);
        QVERIFY(!ex->setLayerColor(256, Qt::red));
        QVERIFY(!ex->setLayerColor(4, QColor::fromRgba(doc.params(4).color)));
        QVERIFY(ex->setLayerColor(4, QColor(10, 20, 30, 40)));
        // The colour is stored with its alpha, here 40, and setting it must leave the speed set
        // before untouched.
        QCOMPARE(doc.params(4).color, QColor(10, 20, 30, 40).rgba());
        QCOMPARE(doc.params(4).laser.speed, 321.0);
        // Two changes, two signals: one for the speed, one for the colour. The refused and
        // identical calls sent none.
        QCOMPARE(params.count(), 2);
        QCOMPARE(ex->undoStack()->count(), 0);
    }

    void undoableLayerParamsAreOneStepUndoneByteForByte()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        qint64 now = 0;
        // The test moves this clock by hand, so it decides how far apart two steps appear.
        ex->setMergeClock([&now] { return now; });
        auto original = std::make_unique<MarkParams>();
        std::memcpy(static_cast<void*>(original.get()), &doc.params(5), sizeof(MarkParams));
        auto block = std::make_unique<MarkParams>();
        std::memcpy(static_cast<void*>(block.get()), original.get(), sizeof(MarkParams));
        QVERIFY(!ex->setLayerParamsUndoable(5, *block, "p")); // identical
        QVERIFY(!ex->setLayerParamsUndoable(256, *block, "p"));
        QCOMPARE(ex->undoStack()->count(), 0);

        block->marker = MarkParams::kMarkerSet;
        block->laser.pulseWidthNs = 200.4;
        // A change in the reserved bytes must travel too. The byte comparison below would show it
        // if the command copied only the fields it knows.
        block->reserved[100] = 7;
        QSignalSpy params(&doc, &MarkDocument::paramsChanged);
        QVERIFY(ex->setLayerParamsUndoable(5, *block, QStringLiteral("粘贴层参数到层 5")));
        QCOMPARE(params.count(), 1);
        QCOMPARE(std::memcmp(&doc.params(5), block.get(), sizeof(MarkParams)), 0);
        QCOMPARE(ex->undoStack()->count(), 1);
        QCOMPARE(ex->undoStack()->undoText(), QStringLiteral("粘贴层参数到层 5"));

        // A second paste of another slot is a step of its own.
        block->laser.speed = 77;
        // Moves the clock on, so that the next step does not look close in time to the last one.
        now += 10000;
        QVERIFY(ex->setLayerParamsUndoable(6, *block, "p6"));
        QCOMPARE(ex->undoStack()->count(), 2);
        QVERIFY(ex->undo());
        QVERIFY(ex->undo());
        // Two undos take back layer 6 and then layer 5, whose block must again match the saved
        // bytes in full.
        QCOMPARE(std::memcmp(&doc.params(5), original.get(), sizeof(MarkParams)), 0);
        // One redo brings back the first step only, the one for layer 5.
        QVERIFY(ex->redo());
        QCOMPARE(doc.params(5).laser.pulseWidthNs, 200.4);
    }

    void lockingHasNoUndoAndFindObjSkipsLockedObjects()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        QCOMPARE(ex->findObj(a->id()), a);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QVERIFY(ex->setObjectLocked(a->id(), true));
        // Locking what is already locked changes nothing, so it reports false and adds no second
        // signal.
        QVERIFY(!ex->setObjectLocked(a->id(), true));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!ex->findObj(a->id()));
        // A locked object cannot be had through findObj, but its id remains valid here. The two
        // must not be used in place of each other.
        QCOMPARE(ex->filterValid({a->id()}), QList<quint64>({a->id()}));
        QVERIFY(ex->setObjectLocked(a->id(), false));
        QCOMPARE(ex->undoStack()->count(), 0);
    }
};

// A plain core application is enough, as these tests work with paths, rectangles and colours and
// lay out no text.
QTEST_GUILESS_MAIN(TestCommandExecutor)
#include "tst_commandexecutor.moc"
