/*
 * Checks the document's rules for ids and mark order, the exact order of its signals, batching,
 * locking and the delayed rebuild of cached geometry. The helpers add objects to a document that
 * takes ownership and hand back raw pointers for later checks. Signal tests first build their
 * objects, then clear the modified flag and attach a log, so the setup isn't recorded. Most tests
 * use a document of their own, but the debounce interval can also come from the shared application
 * settings, which outlive a single test.
 */
#include "commands/commandexecutor.h"
#include "common/documenttesthelpers.h"
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "settings/appsettings.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>
#include <limits>
#include <thread>

namespace {

// The last id there is. Counting past it would wrap to 0, which stands for "no id".
constexpr quint64 kMaxId = std::numeric_limits<quint64>::max();

// Both defaults are requests to the document: id 0 asks for a new id and mark order 0 for the next
// free position.
std::unique_ptr<TestObject> makeObject(quint64 id = 0, int markOrder = 0)
{
    auto o = std::make_unique<TestObject>();
    o->setId(id);
    o->setMarkOrder(markOrder);
    return o;
}

// The raw pointer is taken before the move and stays good while the document holds the object. A
// refused object is gone by the return, hence null instead of a dangling pointer.
TestObject* add(MarkDocument& doc, quint64 id = 0, int markOrder = 0)
{
    auto o = makeObject(id, markOrder);
    TestObject* raw = o.get();
    return doc.addObject(std::move(o)) ? raw : nullptr;
}

// The group gets its id during addObject(), so in a fresh document the first one is 1.
MarkGroup* addGroup(MarkDocument& doc)
{
    auto g = std::make_unique<MarkGroup>();
    MarkGroup* raw = g.get();
    doc.addObject(std::move(g));
    return raw;
}

// Links both directions, parent id in the child and child id in the group. Both must already be in
// a document, because the link would otherwise store id 0.
void makeChild(MarkGroup* group, MarkObject* child)
{
    child->setParentGroupId(group->id());
    group->addChild(child->id());
}

// Asks from a second thread, since the owning thread can take the lock again at any time. A lock
// gained here is released at once, so the probe leaves things as they were. The join makes the
// captured references and the result valid.
bool tryLockOnOtherThread(MarkDocument& doc)
{
    bool locked = false;
    std::thread([&] {
        locked = doc.tryLock();
        if (locked)
            doc.unlock();
    }).join();
    return locked;
}

// Tries to release the lock from a thread that doesn't hold it.
void unlockOnOtherThread(MarkDocument& doc)
{
    std::thread([&] { doc.unlock(); }).join();
}


} // namespace

using DocumentTest::SignalLog;

class TestMarkDocument : public QObject
{
    Q_OBJECT
private slots:
    // ---- ids ---------------------------------------------------------------

    void idRules_data()
    {
        QTest::addColumn<QList<quint64>>("ids");      // 0 = the object carries none
        QTest::addColumn<QList<quint64>>("returned"); // 0 = refused
        QTest::addColumn<quint64>("counter");
        QTest::newRow("allocation counts up") << QList<quint64>{0, 0, 0} << QList<quint64>{1, 2, 3}
                                              << quint64(3);
        // The first object gets 1, the kept 42 lifts the counter to 42, and the next new id is 43.
        QTest::newRow("kept id raises the counter")
            << QList<quint64>{0, 42, 0} << QList<quint64>{1, 42, 43} << quint64(43);
        QTest::newRow("smaller kept id leaves the counter")
            << QList<quint64>{7, 3, 0} << QList<quint64>{7, 3, 8} << quint64(8);
        // A refused duplicate doesn't use up an id: the counter stays at 5 and the next object
        // gets 6.
        QTest::newRow("duplicate refused") << QList<quint64>{5, 5, 0} << QList<quint64>{5, 0, 6}
                                           << quint64(6);
        // The kept id moves the counter to its end, so the object that needs a new id is refused
        // with 0.
        QTest::newRow("largest id kept, then none left")
            << QList<quint64>{kMaxId, 0} << QList<quint64>{kMaxId, 0} << kMaxId;
    }
    // Adds the ids in order, then checks that refused objects left neither an entry nor an
    // objectAdded signal.
    void idRules()
    {
        QFETCH(QList<quint64>, ids);
        QFETCH(QList<quint64>, returned);
        QFETCH(quint64, counter);
        MarkDocument doc;
        QSignalSpy added(&doc, &MarkDocument::objectAdded);
        // Registered just for the row that runs out of ids, as an expected message that never
        // comes fails the test.
        if (ids.contains(kMaxId))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 已用尽"));
        QList<quint64> got;
        for (quint64 id : ids)
            got << doc.addObject(makeObject(id));
        QCOMPARE(got, returned);
        QCOMPARE(doc.idCounter(), counter);
        // Each 0 in the expected results is a refusal: {5, 0, 6} leaves two accepted objects.
        const qsizetype accepted = returned.size() - returned.count(0);
        QCOMPARE(qsizetype(doc.objects().size()), accepted);
        QCOMPARE(qsizetype(added.count()), accepted);
        for (quint64 id : returned) {
            if (id != 0)
                QCOMPARE(doc.findById(id)->id(), id);
        }
        QVERIFY(!doc.findById(0));
    }

    // The refusal must come before the document marks itself modified.
    void nullObjectIsRefused()
    {
        MarkDocument doc;
        QSignalSpy modified(&doc, &MarkDocument::modifiedChanged);
        QCOMPARE(doc.addObject(nullptr), quint64(0));
        QCOMPARE(modified.count(), 0);
    }

    // A used id stays used, even that of the newest object after its removal, so a stored id can't
    // come to name another object.
    void removedIdsAreNotReused()
    {
        MarkDocument doc;
        add(doc);
        add(doc);
        TestObject* third = add(doc);
        QVERIFY(doc.removeObject(third->id()));
        // Asking for an id already consumes it: this call takes 4, so the next object gets 5.
        QCOMPARE(doc.allocateId(), quint64(4));
        QCOMPARE(add(doc)->id(), quint64(5));
    }

    // An order other than 0 is kept as given. For 0 the object goes one past the largest order,
    // and that largest counts as at least -1: an empty document gives 0, {3, 7} gives 8, and a
    // lone -5 gives 0 rather than -4.
    void markOrderOnAdd_data()
    {
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");
        QTest::newRow("first object") << QList<int>{} << 0 << 0;
        QTest::newRow("after 3 and 7") << QList<int>{3, 7} << 0 << 8;
        QTest::newRow("own order kept") << QList<int>{3, 7} << 5 << 5;
        QTest::newRow("orders below -1 ignored") << QList<int>{-5} << 0 << 0;
    }
    void markOrderOnAdd()
    {
        QFETCH(QList<int>, existing);
        QFETCH(int, requested);
        QFETCH(int, expected);
        MarkDocument doc;
        for (int order : existing)
            add(doc, 0, order);
        QCOMPARE(add(doc, 0, requested)->markOrder(), expected);
    }

    // During an import the index in the document decides the order. One object is there already,
    // so the new ones get 1, 2 and 3, and even the requested 9 is overwritten. The separate
    // objectAdded signals are dropped in favour of one documentReset at the end.
    void batchImportNumbersByPositionSilently()
    {
        MarkDocument doc;
        add(doc, 0, 4);
        doc.setModified(false);
        SignalLog log(doc);
        doc.beginBatchImport();
        TestObject* a = add(doc, 0, 9);
        TestObject* b = add(doc);
        TestObject* c = add(doc);
        QCOMPARE(a->markOrder(), 1);
        QCOMPARE(b->markOrder(), 2);
        QCOMPARE(c->markOrder(), 3);
        QCOMPARE(log.lines, QStringList{"modifiedChanged(true)"});
        doc.endBatchImport();
        QCOMPARE(log.lines, (QStringList{"modifiedChanged(true)", "documentReset"}));
        // The largest order is still the 4 of the first object, so normal numbering resumes at 5.
        QCOMPARE(add(doc)->markOrder(), 5); // one past the largest again
    }

    // Loading must leave one object per id and no object with id 0: such an
    // object is never reached by the deferred rebuild.
    void loadedObjectsGetUniqueIds()
    {
        MarkDocument doc;
        MarkDocument::ObjectList loaded;
        const quint64 ids[] = {5, 0, 5, 7, 0};
        // Moving the owning pointers into the document doesn't move the objects, so these stay
        // valid for the checks after loading.
        std::vector<TestObject*> raw;
        for (quint64 id : ids) {
            auto o = makeObject(id);
            o->setPath(TestObject::rect(0, 0, 4, 4));
            raw.push_back(o.get());
            loaded.push_back(std::move(o));
        }
        // One expectation covers one message. Three records need a new id here: the two zeros and
        // the first of the two fives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 为 0 或重复"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 为 0 或重复"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 为 0 或重复"));
        SignalLog log(doc);
        // Loading itself is silent, so whoever calls it has to announce the new content.
        doc.adoptLoadedObjects(std::move(loaded));
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(doc.objects().size(), std::size_t(5));
        QSet<quint64> seen;
        for (const auto& o : doc.objects()) {
            QVERIFY(o->id() != 0);
            QVERIFY(!seen.contains(o->id()));
            seen.insert(o->id());
            QCOMPARE(doc.findById(o->id()), o.get());
            QCOMPARE(o->document(), &doc);
        }
        QCOMPARE(doc.findById(5), raw[2]); // the later record keeps the id
        QCOMPARE(raw[3]->id(), quint64(7));
        QVERIFY(doc.idCounter() >= 7);
        // With no delay each call below must rebuild at once, which shows that every id leads to
        // its own object.
        doc.setGeometryDebounceMs(0);
        for (TestObject* o : raw) {
            doc.scheduleGeometryRebuild(o->id(), false);
            QVERIFY(o->isGeometryCacheValid());
        }
    }

    // addObject() refuses an object when the ids have run out, but loading must not lose one. The
    // counter is at its end, so the record without an id falls back to a free small one, here 1.
    void loadedObjectsWhenIdsAreUsedUp()
    {
        MarkDocument doc;
        MarkDocument::ObjectList loaded;
        loaded.push_back(makeObject(kMaxId));
        loaded.push_back(makeObject(0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 已用尽"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("id 为 0 或重复"));
        doc.adoptLoadedObjects(std::move(loaded));
        QCOMPARE(doc.objects().size(), std::size_t(2));
        QCOMPARE(doc.objects()[1]->id(), quint64(1));
        QCOMPARE(doc.findById(kMaxId), doc.objects()[0].get());
    }

    // ---- signals -----------------------------------------------------------------

    void signalOrder_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("add to a clean document")
            << "add" << QStringList{"modifiedChanged(true)", "objectAdded(4)"};
        QTest::newRow("add to a modified document") << "addModified" << QStringList{"objectAdded(4)"};
        QTest::newRow("remove") << "remove"
                                << QStringList{"modifiedChanged(true)", "objectRemoved(2)"};
        QTest::newRow("remove unknown id") << "removeUnknown" << QStringList{};
        // A change in a child is passed on to its group, child first.
        QTest::newRow("change a group child")
            << "changeChild"
            << QStringList{"modifiedChanged(true)", "objectChanged(2)", "objectChanged(1)"};
        // Children are reported at once inside a batch, while their group waits. Two changed
        // children lead to one signal for group 1, sent just before batchFinished.
        QTest::newRow("change children inside a batch")
            << "batchChange"
            << QStringList{"batchStarted",     "modifiedChanged(true)", "objectChanged(2)",
                           "objectChanged(3)", "objectChanged(1)",      "batchFinished"};
        QTest::newRow("clear objects")
            << "clearObjects"
            << QStringList{"documentAboutToReset", "modifiedChanged(true)", "documentReset"};
        // The task count and the layer are announced although both may be 0 already. The modified
        // and editable signals are missing since those flags don't change here.
        QTest::newRow("reset")
            << "reset"
            << QStringList{"documentAboutToReset", "taskCountChanged(0)", "currentLayerChanged(0)",
                           "documentReset", "documentParamsChanged"};
        // Here both flags do change, so their signals appear, and they come before documentReset.
        // Listeners to that signal thus see the final state.
        QTest::newRow("reset of a locked-down document in a batch")
            << "resetAll"
            << QStringList{"batchStarted",          "documentAboutToReset",
                           "taskCountChanged(0)",   "currentLayerChanged(0)",
                           "editableChanged(true)", "modifiedChanged(false)",
                           "documentReset",         "documentParamsChanged",
                           "batchFinished"};
    }
    // Runs one scenario and compares the complete log, so an extra signal fails as surely as a
    // missing or misplaced one.
    void signalOrder()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);
        MarkDocument doc;
        MarkGroup* group = addGroup(doc); // id 1
        makeChild(group, add(doc));       // id 2
        makeChild(group, add(doc));       // id 3
        doc.setModified(false);
        SignalLog log(doc);
        if (scenario == "add") {
            add(doc);
        } else if (scenario == "addModified") {
            doc.setModified(true);
            // Drops the signal caused by the setup call itself.
            log.lines.clear();
            add(doc);
        } else if (scenario == "remove") {
            QVERIFY(doc.removeObject(2));
        } else if (scenario == "removeUnknown") {
            QVERIFY(!doc.removeObject(99));
        } else if (scenario == "changeChild") {
            doc.notifyObjectChanged(2);
        } else if (scenario == "batchChange") {
            MarkDocument::BatchGuard guard(&doc);
            doc.notifyObjectChanged(2);
            doc.notifyObjectChanged(3);
            // Ends the batch explicitly. The guard's destructor follows and must not send a second
            // batchFinished.
            guard.commit();
        } else if (scenario == "clearObjects") {
            doc.clearObjects();
            QVERIFY(doc.objects().empty());
            QCOMPARE(doc.idCounter(), quint64(3)); // not reset
        } else if (scenario == "reset") {
            doc.reset();
        } else if (scenario == "resetAll") {
            doc.setEditable(false);
            doc.setModified(true);
            log.lines.clear();
            // No endBatch() follows: the batchFinished in the expected list has to come from
            // reset().
            doc.beginBatch();
            doc.reset();
        }
        QCOMPARE(log.lines, expected);
    }

    // Changes each part of the state away from its start value, then expects one reset() to undo
    // all of it, including selection and lock.
    void resetRestoresTheNewState()
    {
        MarkDocument doc;
        add(doc);
        doc.setCurrentLayer(7);
        MarkParams block;
        block.marker = MarkParams::kMarkerSet;
        block.color = 0xFF123456;
        doc.setParams(3, block);
        // Slots 3 and 20 get the same block but must return to different colours: slot 3 to its
        // default layer colour, slot 20 to black.
        doc.setParams(20, block);
        doc.setDocumentParams({500});
        doc.setFilePath("/tmp/x.nuv");
        doc.executor()->setSelection({1});
        QSignalSpy selection(doc.executor(), &CommandExecutor::selectionChanged);
        QVERIFY(doc.tryLock());
        doc.reset();
        QVERIFY(doc.objects().empty());
        QCOMPARE(doc.idCounter(), quint64(0));
        QCOMPARE(doc.currentLayer(), 0);
        QCOMPARE(doc.params(3).marker, quint64(0));
        QCOMPARE(doc.params(3).color, doc.defaultLayerColor(3).rgba());
        QCOMPARE(doc.params(20).color, MarkParams::kBlack);
        QCOMPARE(doc.params(1).color, doc.defaultLayerColor(1).rgba());
        QCOMPARE(doc.documentParams().endTcUs, 0.0);
        QVERIFY(doc.filePath().isEmpty());
        QVERIFY(!doc.isModified());
        QVERIFY(!doc.isLocked());
        // Asked from another thread because this one could take the lock again even if reset() had
        // kept it.
        QVERIFY(tryLockOnOtherThread(doc));
        QCOMPARE(selection.count(), 1);
        QVERIFY(doc.executor()->selection().isEmpty());
        // Unlike clearObjects(), reset() also starts the id counter again.
        QCOMPARE(add(doc)->id(), quint64(1));
    }

    // Listeners must not be called with a document that is being torn down, so even a document
    // with contents goes away silently.
    void destructionEmitsNothing()
    {
        auto doc = std::make_unique<MarkDocument>();
        add(*doc);
        SignalLog log(*doc);
        doc = nullptr;
        QVERIFY(log.lines.isEmpty());
    }

    // ---- batches -------------------------------------------------------------------

    void nestedGuardsEndTheBatchOnce()
    {
        MarkDocument doc;
        MarkGroup* group = addGroup(doc);
        TestObject* child = add(doc);
        makeChild(group, child);
        SignalLog log(doc);
        {
            MarkDocument::BatchGuard outer(&doc);
            {
                MarkDocument::BatchGuard inner(&doc);
                doc.notifyObjectChanged(child->id());
                inner.commit();
                inner.commit();
            } // committed: its destructor does nothing more
            QVERIFY(!log.lines.contains("batchFinished"));
            // The group's own signal is held back until the outermost batch ends.
            QVERIFY(!log.lines.contains(QString("objectChanged(%1)").arg(group->id())));
        }
        QCOMPARE(log.lines.count("batchStarted"), 1);
        QCOMPARE(log.lines.count("batchFinished"), 1);
        QCOMPARE(log.lines.count(QString("objectChanged(%1)").arg(group->id())), 1);
        QCOMPARE(log.lines.last(), QString("batchFinished"));
    }

    // An unmatched end must not send batchFinished or push the depth below zero. A guard without a
    // document is allowed and does nothing.
    void endBatchWithoutBatchDoesNothing()
    {
        MarkDocument doc;
        SignalLog log(doc);
        doc.endBatch();
        MarkDocument::BatchGuard none(nullptr);
        none.commit();
        QVERIFY(log.lines.isEmpty());
    }

    // A batch refreshes a removed group's id silently: the id names nothing.
    void batchSkipsGroupsThatVanished()
    {
        MarkDocument doc;
        MarkGroup* group = addGroup(doc);
        TestObject* child = add(doc);
        makeChild(group, child);
        const quint64 groupId = group->id();
        doc.beginBatch();
        doc.notifyObjectChanged(child->id());
        // The group's id is already queued by the change to its child, so endBatch() meets an id
        // that no longer exists.
        doc.removeObject(groupId);
        SignalLog log(doc);
        doc.endBatch();
        QCOMPARE(log.lines, QStringList{"batchFinished"});
    }

    // ---- lock -------------------------------------------------------------------------

    void lockIsRecursivePerThread()
    {
        MarkDocument doc;
        QVERIFY(!doc.isLocked());
        QVERIFY(doc.tryLock());
        QVERIFY(doc.tryLock());
        QVERIFY(doc.isLocked());
        QVERIFY(!tryLockOnOtherThread(doc));
        unlockOnOtherThread(doc); // not the owner: no effect
        doc.unlock();
        QVERIFY(doc.isLocked());
        QVERIFY(!tryLockOnOtherThread(doc));
        doc.unlock();
        QVERIFY(!doc.isLocked());
        QVERIFY(tryLockOnOtherThread(doc));
        // A surplus unlock() must not take the count below zero, which would upset the next lock.
        doc.unlock(); // free already: no effect
        QVERIFY(!doc.isLocked());
    }

    // ---- deferred geometry rebuild --------------------------------------------------

    void manyChangesRebuildOnce()
    {
        MarkDocument doc;
        doc.setGeometryDebounceMs(20);
        TestObject* o = add(doc);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        o->setPath(TestObject::rect(0, 0, 1, 1));
        o->setPath(TestObject::rect(0, 0, 2, 2));
        o->setPath(TestObject::rect(0, 0, 3, 3));
        QVERIFY(!o->isGeometryCacheValid());
        QVERIFY(doc.hasPendingGeometryRebuilds());
        // Runs the event loop until the 20 ms delay is over and the rebuild has happened.
        QTRY_VERIFY(o->isGeometryCacheValid());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toULongLong(), o->id());
        QVERIFY(!doc.hasPendingGeometryRebuilds());
        // The rebuild uses the path as it is at that moment, the last of the three.
        QCOMPARE(o->cachedClosedPath().boundingRect(), QRectF(0, 0, 3, 3));
    }

    // Rebuild and signal both happen inside setPath(), with no event loop needed.
    void zeroDebounceRebuildsAtOnce()
    {
        MarkDocument doc;
        doc.setGeometryDebounceMs(0);
        TestObject* o = add(doc);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        o->setPath(TestObject::rect(0, 0, 1, 1));
        QVERIFY(o->isGeometryCacheValid());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!doc.hasPendingGeometryRebuilds());
    }

    void debounceFollowsTheSetting()
    {
        // Without an interval of its own the document reads the setting at
        // each scheduling call; 0 there rebuilds at once.
        AppSettings::instance()->setGeometryCacheDebounceMs(0);
        MarkDocument doc;
        TestObject* o = add(doc);
        o->setPath(TestObject::rect(0, 0, 1, 1));
        QVERIFY(o->isGeometryCacheValid());
        // The value stays in the shared settings after this test. The tests below that set no
        // interval of their own need it above 0, because with 0 nothing would be left pending.
        AppSettings::instance()->setGeometryCacheDebounceMs(200);
        o->setPath(TestObject::rect(0, 0, 2, 2));
        QVERIFY(!o->isGeometryCacheValid());
        QVERIFY(doc.hasPendingGeometryRebuilds());
    }

    // An immediate request for one object also rebuilds the others that are waiting. Only b is
    // named, but a is brought up to date too and both are reported.
    void immediateRebuildFlushesEverythingPending()
    {
        MarkDocument doc;
        TestObject* a = add(doc);
        TestObject* b = add(doc);
        a->setPath(TestObject::rect(0, 0, 1, 1));
        b->setPath(TestObject::rect(0, 0, 1, 1));
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        doc.scheduleGeometryRebuild(b->id(), true);
        QVERIFY(a->isGeometryCacheValid());
        QVERIFY(b->isGeometryCacheValid());
        QCOMPARE(changed.count(), 2);
        QVERIFY(!doc.hasPendingGeometryRebuilds());
    }

    // Id 0 is never queued, and cancelling or removing an object takes its entry out of the queue.
    void rebuildQueueEdges()
    {
        MarkDocument doc;
        doc.scheduleGeometryRebuild(0, false);
        doc.scheduleGeometryRebuild(0, true);
        QVERIFY(!doc.hasPendingGeometryRebuilds());

        TestObject* o = add(doc);
        o->setPath(TestObject::rect(0, 0, 1, 1));
        doc.cancelPendingRebuild(o->id());
        QVERIFY(!doc.hasPendingGeometryRebuilds());

        o->setPath(TestObject::rect(0, 0, 2, 2));
        QVERIFY(doc.hasPendingGeometryRebuilds());
        // Keeping the result holds the removed object alive, so the test can see that it no longer
        // points to the document.
        auto removed = doc.removeObject(o->id());
        QVERIFY(!doc.hasPendingGeometryRebuilds());
        QVERIFY(!removed->document());

        doc.scheduleGeometryRebuild(99, false); // names nothing: skipped at the flush
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        doc.flushPendingGeometryRebuilds();
        QCOMPARE(changed.count(), 0);
    }

    // ---- queries and flags -------------------------------------------------------------

    void namesAndSlots()
    {
        MarkDocument doc;
        TestObject* unnamed = add(doc);
        TestObject* a = add(doc);
        TestObject* b = add(doc);
        a->setName("logo");
        b->setName("logo");
        b->setLayerId(3);
        unnamed->setVisible(false);
        unnamed->setLayerId(3);
        QVERIFY(!doc.findFirstByName(QString()));
        QVERIFY(doc.findByName(QString()).isEmpty());
        QCOMPARE(doc.findFirstByName("logo"), a);
        QCOMPARE(doc.findFirstByName("Logo"), nullptr);
        QCOMPARE(doc.findByName("logo"), (QList<MarkObject*>{a, b}));
        QCOMPARE(doc.findBySlot(3), (QList<MarkObject*>{unnamed, b}));
        QCOMPARE(doc.findBySlot(-1), QList<MarkObject*>{});
        QCOMPARE(doc.firstObject(), unnamed);
        QCOMPARE(doc.lastObject(), b);
    }

    // Hidden objects are skipped, so the smallest order, -3, doesn't win. Of two objects with the
    // same order the one added earlier comes first.
    void markedObjects()
    {
        MarkDocument doc;
        QVERIFY(!doc.firstMarkedObject());
        TestObject* hidden = add(doc, 0, -3);
        TestObject* two = add(doc, 0, 2);
        TestObject* firstZero = add(doc);
        // Set after adding, since an order of 0 passed to addObject() would be replaced by the
        // next free one, here 3.
        firstZero->setMarkOrder(0);
        TestObject* secondZero = add(doc);
        secondZero->setMarkOrder(0);
        hidden->setVisible(false);
        QCOMPARE(doc.firstMarkedObject(), firstZero);
        QCOMPARE(doc.lastMarkedObject(), two);
        Q_UNUSED(secondZero);
    }

    // Layers 256 and -1 are out of range and ignored, and setting a value that is already there is
    // silent too.
    void flags()
    {
        MarkDocument doc;
        SignalLog log(doc);
        doc.setCurrentLayer(256);
        doc.setCurrentLayer(-1);
        doc.setCurrentLayer(0);
        doc.setEditable(true);
        doc.setModified(false);
        QVERIFY(log.lines.isEmpty());
        doc.setCurrentLayer(5);
        doc.setEditable(false);
        doc.setModified(true);
        QCOMPARE(log.lines, (QStringList{"currentLayerChanged(5)", "editableChanged(false)",
                                         "modifiedChanged(true)"}));
        QCOMPARE(doc.currentLayer(), 5);
        QVERIFY(!doc.isEditable());
    }

    // The document is the executor's QObject parent, so the executor is deleted with it.
    void newDocumentState()
    {
        MarkDocument doc;
        QCOMPARE(doc.formatVersion(), 1);
        QVERIFY(doc.appVersion().isEmpty());
        QVERIFY(doc.isEditable());
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.taskCount(), quint64(0));
        QVERIFY(doc.executor());
        QCOMPARE(doc.executor()->document(), &doc);
        QCOMPARE(doc.executor()->parent(), &doc);
        QCOMPARE(doc.executor()->undoStack()->undoLimit(), 100);
    }
};

// No window is created here. The core application is enough to run the event loop that QTRY_VERIFY
// needs.
QTEST_GUILESS_MAIN(TestMarkDocument)
#include "tst_markdocument.moc"
