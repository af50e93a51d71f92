/*
 * Checks editObject(), which runs a caller's function on one object and records the result as a
 * single undo step under the given text. One test follows a real change through signal, undo text
 * and undo, and another shows that a function changing nothing leaves history and signals alone.
 * The refusal test runs once for each row of its data function and expects the caller's function
 * not to run at all.
 */
#include "commandtestsupport.h"
#include "common/documenttesthelpers.h"

#include <QtTest>

class TestEditObject : public QObject
{
    Q_OBJECT
private slots:
    void changeIsOneStepAndAnnounced();
    void unchangedEditPushesNothing();
    void refused_data();
    void refused();
};

namespace {

quint64 addObject(MarkDocument& doc)
{
    auto object = std::make_unique<TestObject>();
    object->setPath(TestObject::rect(0, 0, 10, 10));
    return doc.addObject(std::move(object));
}

} // namespace

void TestEditObject::changeIsOneStepAndAnnounced()
{
    MarkDocument doc;
    const quint64 id = addObject(doc);
    CommandExecutor* ex = doc.executor();
    // Starts listening after the object was added, so the log holds only what the edit announces.
    DocumentTest::SignalLog log(doc);
    QVERIFY(ex->editObject(id, QStringLiteral("编辑条码"),
                           [](MarkObject* o) { o->setName(QStringLiteral("renamed")); }));
    QCOMPARE(ex->undoStack()->count(), 1);
    QCOMPARE(ex->undoStack()->undoText(), QStringLiteral("编辑条码"));
    QVERIFY(log.lines.contains(QStringLiteral("objectChanged(%1)").arg(id)));
    QVERIFY(ex->undo());
    QCOMPARE(doc.findById(id)->name(), QString());
}

void TestEditObject::unchangedEditPushesNothing()
{
    MarkDocument doc;
    const quint64 id = addObject(doc);
    CommandExecutor* ex = doc.executor();
    // Leaves one undone step behind. Pushing onto a QUndoStack deletes undone steps, so the count
    // would be 1 with or without an empty push; only canRedo() tells the two apart.
    QVERIFY(ex->setName(id, QStringLiteral("a")));
    QVERIFY(ex->undo());
    QVERIFY(ex->canRedo());
    DocumentTest::SignalLog log(doc);
    QVERIFY(!ex->editObject(id, QStringLiteral("x"), [](MarkObject*) {}));
    QVERIFY(ex->canRedo()); // no empty step dropped the redo history
    QVERIFY(log.lines.isEmpty());
}

void TestEditObject::refused_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("read-only document") << "readOnly";
    QTest::newRow("document locked elsewhere") << "foreignLock";
    QTest::newRow("object locked") << "objectLocked";
    QTest::newRow("missing object") << "missing";
}

void TestEditObject::refused()
{
    QFETCH(QString, why);
    MarkDocument doc;
    quint64 id = addObject(doc);
    if (why == "readOnly")
        doc.setEditable(false);
    if (why == "objectLocked")
        doc.findById(id)->setLocked(true);
    // The document holds one object, so an id 100 higher belongs to none.
    if (why == "missing")
        id += 100;
    // Declared outside the branch so that the foreign lock lasts until after the edit call.
    std::unique_ptr<ForeignLockHolder> holder;
    if (why == "foreignLock") {
        holder = std::make_unique<ForeignLockHolder>(doc);
        QVERIFY(holder->holds());
    }
    // Set from inside the edit function; it shows that a refusal comes before the object is handed
    // out, not after a change that is then rolled back.
    bool ran = false;
    QVERIFY(!doc.executor()->editObject(id, QStringLiteral("x"), [&ran](MarkObject*) { ran = true; }));
    QVERIFY(!ran);
    QCOMPARE(doc.executor()->undoStack()->count(), 0);
}

QTEST_MAIN(TestEditObject)
#include "tst_editobject.moc"
