// Every mutating executor operation refuses, without a trace and with an
// empty result, when the document is not editable, when another thread holds
// its lock, and (per-object operations) when the object is locked.

#include "commandtestsupport.h"
#include "document/fillparams.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <map>

namespace {

// Two rectangles and a history prepared so that each operation in the table has something to do.
// The clock lambda captures this, so the struct must not be copied or moved.
struct Fixture
{
    MarkDocument doc;
    TestObject* a = nullptr;
    TestObject* b = nullptr;
    qint64 m_now = 0;

    Fixture()
    {
        doc.setGeometryDebounceMs(0);
        // Every step far from the last: nothing merges.
        doc.executor()->setMergeClock([this] { return m_now += 10000; });
        a = addRect(doc, {0, 0, 10, 5}, "A");
        b = addRect(doc, {20, 0, 10, 5}, "B");
        // One step to undo and one to redo.
        doc.executor()->setName(a->id(), "A1");
        // The undo below takes this rename back: a keeps the name A1 as the step to undo, while b
        // is called B again with B1 waiting as the step to redo.
        doc.executor()->setName(b->id(), "B1");
        doc.executor()->undo();
        // Done before a test attaches its spies, so this selection change is not counted.
        doc.executor()->setSelectedIds({a->id()});
    }
};

using Operation = std::function<qint64(CommandExecutor*, Fixture&)>;

// Maps a name to a call that turns its result into a number, so that false, id 0 and an empty list
// all read as 0. The ids are looked up in the Fixture at call time, since the table is built once
// and shared by all rows. A new entry needs arguments that really change the fixture's document,
// or its free row fails.
const std::map<QString, Operation>& operations()
{
    static const std::map<QString, Operation> ops = {
        {"addObject", [](CommandExecutor* ex, Fixture&) {
             // The result is the new object's id, which is not 0 on success.
             return qint64(ex->addObject(std::make_unique<TestObject>(), QString()));
         }},
        {"removeObjects", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->removeObjects({f.a->id()})); }},
        {"removeObject", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->removeObject(f.a->id())); }},
        {"importObjectsBatch", [](CommandExecutor* ex, Fixture&) {
             std::vector<std::unique_ptr<MarkObject>> v;
             v.push_back(std::make_unique<TestObject>());
             // The batch returns a list, so its size stands for the result: 1 for the one object
             // passed in, 0 when refused.
             return qint64(ex->importObjectsBatch(std::move(v)).size());
         }},
        {"setLayerParams", [](CommandExecutor* ex, Fixture&) {
             auto block = std::make_unique<MarkParams>();
             block->marker = MarkParams::kMarkerSet;
             return qint64(ex->setLayerParams(3, *block));
         }},
        {"setLayerColor", [](CommandExecutor* ex, Fixture&) { return qint64(ex->setLayerColor(3, QColor(1, 2, 3))); }},
        {"setLayerParamsUndoable", [](CommandExecutor* ex, Fixture&) {
             auto block = std::make_unique<MarkParams>();
             block->marker = MarkParams::kMarkerSet;
             return qint64(ex->setLayerParamsUndoable(3, *block, "paste"));
         }},
        {"setObjectLocked", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setObjectLocked(f.a->id(), true)); }},
        {"incrementTaskCount", [](CommandExecutor* ex, Fixture&) { return qint64(ex->incrementTaskCount()); }},
        {"undo", [](CommandExecutor* ex, Fixture&) { return qint64(ex->undo()); }},
        {"redo", [](CommandExecutor* ex, Fixture&) { return qint64(ex->redo()); }},
        {"setPosition", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setPosition(f.a->id(), {3, 4})); }},
        {"setVisible", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setVisible(f.a->id(), false)); }},
        {"setKeepAspect", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setKeepAspect(f.a->id(), false)); }},
        {"setLayerId", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setLayerId(f.a->id(), 4)); }},
        {"setFillParams indexed", [](CommandExecutor* ex, Fixture& f) {
             // This overload takes a fill index, here 2, ahead of the object id; the entry after
             // it covers the one without an index.
             FillParams p;
             p.type = FillParams::Parallel;
             p.spacing = 0.5;
             return qint64(ex->setFillParams(2, f.a->id(), p));
         }},
        {"setFillParams", [](CommandExecutor* ex, Fixture& f) {
             FillParams p;
             p.type = FillParams::Parallel;
             return qint64(ex->setFillParams(f.a->id(), p));
         }},
        {"setFillFirst", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setFillFirst(f.a->id(), true)); }},
        {"setOutlineRepeatCount", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setOutlineRepeatCount(f.a->id(), 3)); }},
        {"setDrawOutline", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setDrawOutline(f.a->id(), false)); }},
        {"setBitmapInvert", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setBitmapInvert(f.a->id(), true)); }},
        {"setName", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setName(f.a->id(), "Z")); }},
        {"setRotation", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setRotation(f.a->id(), 30)); }},
        {"setScale", [](CommandExecutor* ex, Fixture& f) { return qint64(ex->setScale(f.a->id(), {2, 2})); }},
        {"transformObjectsBatch", [](CommandExecutor* ex, Fixture& f) {
             // One id is passed, so each list beside it also holds one entry.
             return qint64(ex->transformObjectsBatch({f.a->id()}, {{0, 0}}, {0}, {{1, 1}}, {{5, 5}}, {10},
                                                     {{1, 1}}, "drag"));
         }},
        {"rotateObjectsAround", [](CommandExecutor* ex, Fixture& f) {
             return qint64(ex->rotateObjectsAround({f.a->id()}, {50, 50}, 90, {{}}, {0}));
         }},
        {"reorderObjects", [](CommandExecutor* ex, Fixture& f) {
             // b was added after a, so naming b first is a real change of order.
             return qint64(ex->reorderObjects({f.b->id(), f.a->id()}));
         }},
        {"moveObjectsTo", [](CommandExecutor* ex, Fixture& f) {
             return qint64(ex->moveObjectsTo({f.a->id()}, {{7, 7}}));
         }},
    };
    return ops;
}

// Operations that take locked objects like any other.
bool acceptsLockedObjects(const QString& name)
{
    // The names must match the keys of operations() exactly, as a name that is not found gets an
    // extra row expecting a refusal. setObjectLocked belongs here because the executor could not
    // unlock an object if the lock itself stood in the way.
    static const QStringList names = {"addObject", "importObjectsBatch", "setLayerParams", "setLayerColor",
                                      "setLayerParamsUndoable",
                                      "setObjectLocked", "incrementTaskCount", "undo", "redo",
                                      "transformObjectsBatch", "reorderObjects"};
    return names.contains(name);
}

// Passed through the test data as int, which spares the enum a metatype declaration.
enum Condition { Free, NotEditable, LockHeldElsewhere, ObjectLocked };

} // namespace

// Crosses the operation table with the conditions, then covers two special cases by hand: a setter
// that bypasses the guards, and guarded calls made by a thread that already holds the lock.
class TestExecutorGuards : public QObject
{
    Q_OBJECT
private slots:
    void refusedEditLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("condition");
        // Gives three rows for each operation and a fourth where a locked object must be refused:
        // undo gets three, setName four.
        for (const auto& [name, op] : operations()) {
            Q_UNUSED(op);
            QTest::addRow("%s / free", qPrintable(name)) << name << int(Free);
            QTest::addRow("%s / not editable", qPrintable(name)) << name << int(NotEditable);
            QTest::addRow("%s / lock held by another thread", qPrintable(name)) << name << int(LockHeldElsewhere);
            if (!acceptsLockedObjects(name))
                QTest::addRow("%s / object locked", qPrintable(name)) << name << int(ObjectLocked);
        }
    }
    void refusedEditLeavesNoTrace()
    {
        QFETCH(QString, operation);
        QFETCH(int, condition);
        Fixture f;
        // Lives at function level so that the other thread keeps the lock through the call and all
        // the checks, until release() near the end.
        std::unique_ptr<ForeignLockHolder> holder;
        if (condition == NotEditable)
            f.doc.setEditable(false);
        else if (condition == ObjectLocked)
            f.a->setLocked(true);
        else if (condition == LockHeldElsewhere) {
            holder = std::make_unique<ForeignLockHolder>(f.doc);
            QVERIFY(holder->holds());
        }

        // Fingerprint and spies come after the condition is set up, so the change of flag or lock
        // counts as the starting state and not as a trace of the operation.
        const QByteArray before = documentFingerprint(f.doc);
        QSignalSpy added(&f.doc, &MarkDocument::objectAdded);
        QSignalSpy removed(&f.doc, &MarkDocument::objectRemoved);
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QSignalSpy params(&f.doc, &MarkDocument::paramsChanged);
        QSignalSpy batches(&f.doc, &MarkDocument::batchStarted);
        QSignalSpy reset(&f.doc, &MarkDocument::documentReset);
        QSignalSpy tasks(&f.doc, &MarkDocument::taskCountChanged);
        QSignalSpy selection(f.doc.executor(), &CommandExecutor::selectionChanged);
        // Moves on push, undo and redo alike, so it catches any change of position in the history.
        QSignalSpy index(f.doc.executor()->undoStack(), &QUndoStack::indexChanged);

        const bool refused = condition != Free;
        // A refused undo or redo logs this warning. The expectation has to be registered before
        // the call, and QtTest fails the row if the exact text does not turn up.
        if (refused && (operation == "undo" || operation == "redo")
            && condition != ObjectLocked)
            QTest::ignoreMessage(QtWarningMsg, "[CommandExecutor] 文档已锁定，拒绝撤销");
        const qint64 result = operations().at(operation)(f.doc.executor(), f);

        if (!refused) {
            // The fixture makes every operation do something when free, so
            // the refusals below are the guard's.
            QVERIFY(result != 0);
            // Also shows that the fingerprint covers what this operation changes; otherwise the
            // equality check for refusals would pass without meaning anything.
            QVERIFY(documentFingerprint(f.doc) != before);
            return;
        }
        QCOMPARE(result, qint64(0));
        QCOMPARE(documentFingerprint(f.doc), before);
        // The signals are checked as well as the fingerprint, because a change made and then
        // reverted would leave the same bytes.
        QCOMPARE(added.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(params.count(), 0);
        QCOMPARE(batches.count(), 0);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(tasks.count(), 0);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(index.count(), 0);
        // With a foreign holder the document is still locked at this point, so the lock is
        // released first. After that nothing may hold it, which shows the refused call left no
        // lock of its own.
        if (holder) {
            holder->release();
            QVERIFY(!f.doc.isLocked());
        } else {
            QVERIFY(!f.doc.isLocked()); // released on the way out
        }
    }

    void bitmapLayerIgnoresEditableFlagLockAndObjectLock()
    {
        Fixture f;
        f.doc.setEditable(false);
        f.a->setLocked(true);
        // setBitmapLayer() has no entry in operations() because it succeeds where those are
        // refused. It still records an undo step, as the undo text below shows.
        QVERIFY(f.doc.executor()->setBitmapLayer(f.a->id(), 9));
        QCOMPARE(f.a->bitmapLayer(), quint64(9));
        QCOMPARE(f.doc.executor()->undoStack()->undoText(), QString("设置位图打标层"));
        // Taken only now, so the first call met the editable flag and the object lock, and the
        // second meets the foreign lock on top of both.
        ForeignLockHolder holder(f.doc);
        QVERIFY(f.doc.executor()->setBitmapLayer(f.a->id(), 10));
        QCOMPARE(f.a->bitmapLayer(), quint64(10));
    }

    void guardedOperationMayRunInsideTheCallersLock()
    {
        Fixture f;
        // The guard must accept a lock its own thread already holds. Two operations run in a row,
        // so the second would suffer if the first disturbed that lock.
        QVERIFY(f.doc.tryLock());
        QVERIFY(f.doc.executor()->setPosition(f.a->id(), {1, 2}));
        QVERIFY(f.doc.executor()->removeObject(f.b->id()) == 1);
        QVERIFY(f.doc.isLocked()); // still the caller's
        f.doc.unlock();
        // A single unlock() is enough, so neither operation left an extra hold behind.
        QVERIFY(!f.doc.isLocked());
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestExecutorGuards)
#include "tst_executorguards.moc"
