#include "commands/commandexecutor.h"
#include "document/markdocument.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>
#include <thread>

namespace {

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
        if (heldElsewhere)
            std::thread([&] { QVERIFY(doc.tryLock()); }).join(); // that thread keeps it
        doc.executor()->incrementTaskCount();
        QCOMPARE(doc.taskCount(), quint64(counted ? 1 : 0));
        QCOMPARE(spy.count(), counted ? 1 : 0);
        if (counted) {
            QCOMPARE(spy.first().first().toULongLong(), quint64(1));
            QVERIFY(!doc.isLocked()); // released again
        }
    }

    void countIsRecursiveWithTheCallersLock()
    {
        MarkDocument doc;
        QVERIFY(doc.tryLock());
        doc.executor()->incrementTaskCount();
        doc.executor()->incrementTaskCount();
        QCOMPARE(doc.taskCount(), quint64(2));
        QVERIFY(doc.isLocked()); // still the caller's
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
        ex->clearSelection();
        QCOMPARE(spy.count(), 0);
        ex->setSelection({4, 2});
        QCOMPARE(spy.count(), 1);
        ex->clearSelection();
        QCOMPARE(spy.count(), 2);
        QVERIFY(spy.last().first().value<QList<quint64>>().isEmpty());
        QVERIFY(ex->selection().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCommandExecutor)
#include "tst_commandexecutor.moc"
