// The undo commands and the change recorder.

#include "commands/addobjectcommand.h"
#include "commands/baketransformcommand.h"
#include "commands/changerecorder.h"
#include "commands/macrocommand.h"
#include "commands/removeobjectcommand.h"
#include "commands/setlayerparamscommand.h"
#include "commands/statechangecommand.h"
#include "commandtestsupport.h"
#include "objects/marktext.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Records the order in which a macro runs its children.
class LogCommand : public MarkCommand
{
public:
    LogCommand(MarkDocument* doc, QStringList* log, const QString& name)
        : MarkCommand(doc, name)
        , m_log(log)
    {
    }
    void redo() override { m_log->append("redo " + text()); }
    void undo() override { m_log->append("undo " + text()); }

private:
    QStringList* m_log;
};

} // namespace

class TestUndoCommands : public QObject
{
    Q_OBJECT
private:
    // The time the executor sees once useTestClock() has run. Tests add to it instead of waiting,
    // which makes gaps of 600 and 601 ms exact.
    qint64 m_now = 0;
    void useTestClock(MarkDocument& doc)
    {
        m_now = 1000000;
        // The lambda reads m_now at call time and keeps this, so later changes to m_now count, and
        // the document must not outlive the test object.
        doc.executor()->setMergeClock([this] { return m_now; });
    }

private slots:
    void commitAfterNoChangeLeavesTheStackAlone()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        QUndoStack* stack = doc.executor()->undoStack();
        {
            ChangeRecorder first(&doc, stack, "first");
            first.record(a->id());
            a->setPosition({1, 1});
            QVERIFY(first.commit());
        }
        ChangeRecorder rec(&doc, stack, "nothing");
        rec.record(a->id());
        a->setPosition({1, 1}); // same value
        // commit() goes by the state and not by whether a setter ran: recorded and current state
        // are equal, so nothing is pushed.
        QVERIFY(!rec.commit());
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), QString("first"));
        QVERIFY(stack->canUndo());
    }

    void objectDeletedBeforeCommitIsLeftOut()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        const quint64 id = a->id();
        ChangeRecorder rec(&doc, doc.executor()->undoStack(), "edit");
        rec.record(id);
        a->setPosition({5, 5});
        doc.removeObject(id); // destroyed here
        // The move to (5, 5) alone would have made a step. With its one object gone the recorder
        // has nothing to compare, so it pushes nothing.
        QVERIFY(!rec.commit());
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
    }

    void recorderWithoutCommitKeepsTheEditAndPushesNothing()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        {
            ChangeRecorder rec(&doc, doc.executor()->undoStack(), "edit");
            rec.record(a->id());
            a->setPosition({5, 5});
        }
        QCOMPARE(a->position(), QPointF(5, 5));
        QCOMPARE(doc.executor()->undoStack()->count(), 0);

        ChangeRecorder twice(&doc, doc.executor()->undoStack(), "twice");
        twice.record(a->id());
        a->setPosition({6, 6});
        QVERIFY(twice.commit());
        a->setPosition({7, 7});
        // The first commit() ends the recording. The move to (7, 7) is a real change, yet the
        // second commit() reports false and the stack keeps its single step.
        QVERIFY(!twice.commit());
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
    }

    void recordingAnObjectRecordsItsDependents()
    {
        MarkDocument doc;
        TestObject* text = addRect(doc, {0, 0, 1, 1});
        auto owner = std::make_unique<DependentTestObject>();
        owner->setDependents({text->id(), 0});
        DependentTestObject* barcode = owner.get();
        doc.addObject(std::move(owner));
        // The barcode's own id is known only after addObject(), so the list is set a second time.
        // It now holds a real dependent, the id 0 and the barcode itself; recording has to cope
        // with the last two and must not follow the self-reference for ever.
        barcode->setDependents({text->id(), 0, barcode->id()});

        ChangeRecorder rec(&doc, doc.executor()->undoStack(), "both");
        // Just the barcode is recorded, yet the undo below also takes text back to (0, 0): the
        // dependent was captured through the list.
        rec.record(barcode->id());
        barcode->setPosition({3, 3});
        text->setPosition({4, 4});
        QVERIFY(rec.commit());
        doc.executor()->undo();
        QCOMPARE(barcode->position(), QPointF(0, 0));
        QCOMPARE(text->position(), QPointF(0, 0));
    }

    void mergeWindow_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<bool>("sameObjects");
        QTest::addColumn<int>("steps");
        QTest::newRow("same objects, 0 ms") << qint64(0) << true << 1;
        // 600 ms is still inside the window and 601 ms is outside: the limit is inclusive.
        QTest::newRow("same objects, 600 ms") << qint64(600) << true << 1;
        QTest::newRow("same objects, 601 ms") << qint64(601) << true << 2;
        QTest::newRow("other objects, 0 ms") << qint64(0) << false << 2;
    }
    void mergeWindow()
    {
        QFETCH(qint64, gapMs);
        QFETCH(bool, sameObjects);
        QFETCH(int, steps);
        MarkDocument doc;
        useTestClock(doc);
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        QVERIFY(ex->setPosition(a->id(), {1, 0}));
        m_now += gapMs;
        QVERIFY(ex->setPosition(sameObjects ? a->id() : b->id(), {2, 0}));
        QCOMPARE(ex->undoStack()->count(), steps);
        QCOMPARE(ex->undoStack()->undoText(), QString("移动"));
        ex->undo();
        if (steps == 1)
            QCOMPARE(a->position(), QPointF(0, 0)); // the state from before the first edit
    }

    void mergedStepKeepsTheFirstTextAndMovesItsTimeOn()
    {
        MarkDocument doc;
        useTestClock(doc);
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        // A rename followed by moves: what decides about merging is the set of objects and the
        // time, not the kind of edit. The text of the first edit stays.
        QVERIFY(ex->setName(a->id(), "n1"));
        // Four gaps of 600 ms make 2400 ms in all. Measured from the first edit the later moves
        // would fall outside the window, so a merged step has to take over the time of the latest
        // edit.
        for (int i = 2; i <= 5; ++i) {
            m_now += 600; // each within the window of the previous one
            QVERIFY(ex->setPosition(a->id(), {double(i), 0}));
        }
        QCOMPARE(ex->undoStack()->count(), 1);
        QCOMPARE(ex->undoStack()->undoText(), QString("修改识别名"));
        const auto* command = static_cast<const StateChangeCommand*>(ex->undoStack()->command(0));
        QCOMPARE(command->timeMs(), m_now);
        ex->undo();
        QCOMPARE(a->name(), QString());
        QCOMPARE(a->position(), QPointF(0, 0));
    }

    void undoSkipsAnObjectLockedSince()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        ChangeRecorder rec(&doc, doc.executor()->undoStack(), "both");
        rec.record({a->id(), b->id()});
        a->setPosition({1, 1});
        b->setPosition({2, 2});
        QVERIFY(rec.commit());
        a->setLocked(true);
        // Created after the edits and the lock, so it counts signals of the undo alone: one for b,
        // none for the skipped a.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        doc.executor()->undo();
        QCOMPARE(a->position(), QPointF(1, 1));
        QCOMPARE(b->position(), QPointF(0, 0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toULongLong(), b->id());
    }

    // Bakes of one key are one step, whatever time lies between them; a bake
    // of another key, or one after another edit, is a step of its own; bakes
    // that cancel out leave no step. Undo and redo move locked objects too,
    // as the bake did.
    void bakeStepsMerge_data()
    {
        QTest::addColumn<quint64>("firstKey");
        QTest::addColumn<quint64>("secondKey");
        QTest::addColumn<bool>("editBetween");
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<int>("steps");
        QTest::newRow("one preview") << quint64(7) << quint64(7) << false << QPointF(0.3, 0) << 1;
        QTest::newRow("two previews") << quint64(7) << quint64(8) << false << QPointF(0.3, 0) << 2;
        // Key 0 means no key: two bakes with 0 stay separate although the values are equal.
        QTest::newRow("no key") << quint64(0) << quint64(0) << false << QPointF(0.3, 0) << 2;
        QTest::newRow("an edit between") << quint64(7) << quint64(7) << true << QPointF(0.3, 0) << 3;
        // 0.2 - 0.2 = 0, so the merged step is taken off the stack, and the undo and redo loops
        // below end at once with both objects already in place.
        QTest::newRow("cancelled out") << quint64(7) << quint64(7) << false << QPointF(-0.2, 0) << 0;
    }
    void bakeStepsMerge()
    {
        QFETCH(quint64, firstKey);
        QFETCH(quint64, secondKey);
        QFETCH(bool, editBetween);
        QFETCH(QPointF, second);
        QFETCH(int, steps);
        MarkDocument doc;
        useTestClock(doc);
        CommandExecutor* ex = doc.executor();
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        b->setPosition({5, 0});
        ex->clearHistory();
        // Locked before the bakes, to check that bake, undo and redo move b as well, unlike
        // undoSkipsAnObjectLockedSince(), where a state step leaves a locked object alone.
        b->setLocked(true);
        QVERIFY(ex->bakeTransform(QTransform::fromTranslate(0.2, 0), "nudge", firstKey));
        // A full minute, far beyond the 600 ms window of ordinary edits, so that a merge can come
        // from the key alone.
        m_now += 60000;
        if (editBetween) {
            b->setLocked(false);
            QVERIFY(ex->setName(b->id(), "b"));
            b->setLocked(true);
        }
        QVERIFY(ex->bakeTransform(QTransform::fromTranslate(second.x(), second.y()), "nudge", secondKey));
        const QPointF moved = QPointF(0.2, 0) + second;
        QCOMPARE(a->position(), moved);
        QCOMPARE(b->position(), QPointF(5, 0) + moved);
        QCOMPARE(ex->undoStack()->count(), steps);
        // undo() returns false once nothing is left, so this runs through one, two or three steps,
        // or none, without knowing the number.
        while (ex->undo()) {
        }
        QCOMPARE(a->position(), QPointF(0, 0));
        QCOMPARE(b->position(), QPointF(5, 0));
        while (ex->redo()) {
        }
        QCOMPARE(a->position(), moved);
        QCOMPARE(b->position(), QPointF(5, 0) + moved);
    }

    // A job between the nudge and its undo has written the next serial: the
    // undo moves the text back and leaves the serial it shows.
    void undoOfABakeKeepsWhatNumberingWroteSince()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("SN0001"));
        const quint64 id = ex->addObject(std::move(text), QStringLiteral("add"));
        auto* shown = static_cast<MarkText*>(doc.findById(id));
        const QPointF at = shown->position();
        QVERIFY(ex->bakeTransform(QTransform::fromTranslate(0.5, 0), "nudge", 3));
        // Changes the text without a step of its own: the single undo() below has to reach the
        // nudge beneath it.
        QVERIFY(ex->setTextForNumbering(id, QStringLiteral("SN0002")));
        // A bake step restores where the object is and not a snapshot of its whole state; a
        // snapshot would bring SN0001 back here, and redo would do the same.
        QVERIFY(ex->undo());
        QCOMPARE(shown->position(), at);
        QCOMPARE(shown->text(), QStringLiteral("SN0002"));
        QVERIFY(ex->redo());
        QCOMPARE(shown->position(), at + QPointF(0.5, 0));
        QCOMPARE(shown->text(), QStringLiteral("SN0002"));
    }

    void refusedBakePushesNothing()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        ex->clearHistory();
        doc.setEditable(false);
        QString error;
        QVERIFY(!ex->bakeTransform(QTransform::fromTranslate(1, 0), "nudge", 1, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(ex->undoStack()->count(), 0);
        QCOMPARE(a->position(), QPointF(0, 0));
        doc.setEditable(true);
        // The default QTransform is the identity. That counts as success, but as nothing moves
        // there is no step to undo.
        QVERIFY(ex->bakeTransform(QTransform(), "nudge", 1));
        QCOMPARE(ex->undoStack()->count(), 0);
    }

    void undoOfARemovalRestoresIdAndMarkOrderAtTheListEnd()
    {
        MarkDocument doc;
        TestObject* first = addRect(doc, {0, 0, 1, 1}, "first");
        addRect(doc, {0, 0, 1, 1}, "second");
        addRect(doc, {0, 0, 1, 1}, "third");
        const quint64 id = first->id();
        QCOMPARE(first->markOrder(), 0);
        QUndoStack* stack = doc.executor()->undoStack();
        // push() runs redo() at once, so the object is out of the document on the next line. The
        // stack owns the command.
        stack->push(new RemoveObjectCommand(&doc, id, "remove"));
        QVERIFY(!doc.findById(id));
        // Undo appends the object at the end of the list instead of its old index. The mark order
        // is a value of its own and comes back as 0, and topLevelIdAt(0) follows that order, not
        // the list.
        stack->undo();
        MarkObject* back = doc.findById(id);
        QVERIFY(back);
        QCOMPARE(back->name(), QString("first"));
        QCOMPARE(doc.objects().back().get(), back); // list end
        QCOMPARE(back->markOrder(), 0); // still marked first
        QCOMPARE(doc.executor()->topLevelIdAt(0), id);
    }

    void undoOfAnAdditionWhoseObjectLeftAnotherWay()
    {
        MarkDocument doc;
        auto object = std::make_unique<TestObject>();
        object->setId(42);
        QUndoStack* stack = doc.executor()->undoStack();
        // The stack owns the command after push(); the raw pointer is kept to ask for heldObject()
        // and is good while the step is on the stack.
        auto* command = new AddObjectCommand(&doc, std::move(object), "add");
        stack->push(command);
        QVERIFY(doc.findById(42));
        doc.removeObject(42); // gone by another way
        // Nothing with id 42 is left to take back, so the command comes out of the undo holding no
        // object.
        stack->undo();
        QVERIFY(!command->heldObject());
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QSignalSpy added(&doc, &MarkDocument::objectAdded);
        // With no object held there is nothing to add: no objectAdded, just one objectChanged for
        // id 42.
        stack->redo();
        QCOMPARE(added.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toULongLong(), quint64(42));
    }

    void refusedAdditionNeverTakesTheObjectHoldingItsId()
    {
        MarkDocument doc;
        TestObject* owner = addRect(doc, {0, 0, 1, 1}, "owner");
        auto duplicate = std::make_unique<TestObject>();
        duplicate->setId(owner->id());
        QUndoStack* stack = doc.executor()->undoStack();
        stack->push(new AddObjectCommand(&doc, std::move(duplicate), "add"));
        QCOMPARE(doc.objects().size(), std::size_t(1));
        // The command must know that its addition failed. Going by the id alone, this undo would
        // take the owner out of the document.
        stack->undo();
        QCOMPARE(doc.findById(owner->id()), owner);
    }

    void droppedRemovalDeletesItsObject()
    {
        MarkDocument doc;
        bool destroyed = false;
        auto object = std::make_unique<DependentTestObject>();
        object->setDestroyedFlag(&destroyed);
        const quint64 id = doc.addObject(std::move(object));
        CommandExecutor* ex = doc.executor();
        QCOMPARE(ex->removeObject(id), 1);
        QVERIFY(!destroyed); // held by the step
        TestObject* other = addRect(doc, {0, 0, 1, 1});
        // Plain steps up to the limit fill the stack, so the oldest one, the removal, falls off.
        // The object it held goes with it, while other, still in the document, stays.
        for (int i = 0; i < CommandExecutor::kUndoLimit; ++i) {
            auto* step = new QUndoCommand(QString::number(i));
            ex->undoStack()->push(step);
        }
        QVERIFY(destroyed);
        QVERIFY(doc.findById(other->id()));
    }

    void macroRunsChildrenInOrderAndUndoesInReverse()
    {
        MarkDocument doc;
        QStringList log;
        MacroCommand macro(&doc, "macro");
        macro.addCommand(new LogCommand(&doc, &log, "a"));
        // A null command is ignored; the count below is 2, not 3.
        macro.addCommand(nullptr);
        macro.addCommand(new LogCommand(&doc, &log, "b"));
        QCOMPARE(macro.commandCount(), 2);
        // QUndoStack does not try to merge steps whose id is -1, so a macro keeps its own step.
        QCOMPARE(macro.id(), -1);
        macro.redo();
        macro.undo();
        QCOMPARE(log, QStringList({"redo a", "redo b", "undo b", "undo a"}));
    }

    void layerParamsStepsMerge_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("secondLayer");
        QTest::addColumn<int>("steps");
        QTest::newRow("same layer, 600 ms") << qint64(600) << 3 << 1;
        QTest::newRow("same layer, 601 ms") << qint64(601) << 3 << 2;
        QTest::newRow("other layer") << qint64(0) << 4 << 2;
    }
    void layerParamsStepsMerge()
    {
        QFETCH(qint64, gapMs);
        QFETCH(int, secondLayer);
        QFETCH(int, steps);
        MarkDocument doc;
        useTestClock(doc);
        auto original = std::make_unique<MarkParams>();
        std::memcpy(static_cast<void*>(original.get()), &doc.params(3), sizeof(MarkParams));
        auto one = std::make_unique<MarkParams>(*original);
        one->laser.power = 11;
        auto two = std::make_unique<MarkParams>(*original);
        two->laser.power = 22;
        QUndoStack* stack = doc.executor()->undoStack();
        stack->push(new SetLayerParamsCommand(&doc, 3, *original, *one, "p"));
        m_now += gapMs;
        stack->push(new SetLayerParamsCommand(&doc, secondLayer, doc.params(secondLayer), *two, "p"));
        QCOMPARE(stack->count(), steps);
        QCOMPARE(doc.params(secondLayer).laser.power, 22.0);
        // One undo goes back to the original power and not to 11, so the merged step kept the old
        // value of the first one.
        if (steps == 1) {
            stack->undo();
            QCOMPARE(doc.params(3).laser.power, original->laser.power);
        }
    }
};

QTEST_GUILESS_MAIN(TestUndoCommands)
#include "tst_undocommands.moc"
