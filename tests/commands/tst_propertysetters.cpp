// The executor's property setters: undo texts, unchanged values, clamps,
// layers of a subtree and merging.

#include "commands/statechangecommand.h"
#include "commandtestsupport.h"
#include "document/fillparams.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

using Setter = std::function<bool(CommandExecutor*, quint64)>;

// Differs from a default FillParams, so setting it on a new object is a real change.
FillParams parallelFill(double spacing = 0.2)
{
    FillParams p;
    p.type = FillParams::Parallel;
    p.spacing = spacing;
    return p;
}

} // namespace

// Needed to store the setters as a column of the data tables and fetch them with QFETCH.
Q_DECLARE_METATYPE(Setter)

class TestPropertySetters : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests of the class and never set back, so time only moves forward from one
    // document to the next.
    qint64 m_now = 0;
    // A document whose steps never merge unless a test moves the clock back.
    void separateSteps(MarkDocument& doc)
    {
        doc.setGeometryDebounceMs(0);
        // Every reading is 10 seconds after the last, far beyond the 600 ms within which edits
        // merge. Call this before the first setter, or that step is timed by another clock.
        doc.executor()->setMergeClock([this] { return m_now += 10000; });
    }

private slots:
    // Each row needs a setter that really changes a newly added rectangle and returns true; a
    // value equal to the default would record no step and fail the test.
    void undoTexts_data()
    {
        QTest::addColumn<Setter>("setter");
        QTest::addColumn<QString>("text");
        QTest::newRow("position") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setPosition(id, {1, 2}); }) << "移动";
        QTest::newRow("visible") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setVisible(id, false); }) << "显示/隐藏";
        QTest::newRow("keep aspect") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setKeepAspect(id, false); }) << "锁定宽高比例";
        QTest::newRow("layer") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setLayerId(id, 2); }) << "改变层归属";
        QTest::newRow("fill 0") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillParams(0, id, parallelFill()); }) << "修改填充";
        // The number shown to the user is the index plus one, and index 0 goes without a number.
        // The index comes before the object id in this form; the short form below leaves it out
        // and has the text of index 0.
        QTest::newRow("fill 1") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillParams(1, id, parallelFill()); }) << "修改填充 2";
        QTest::newRow("fill 2") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillParams(2, id, parallelFill()); }) << "修改填充 3";
        QTest::newRow("fill short form") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillParams(id, parallelFill()); }) << "修改填充";
        QTest::newRow("fill first") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillFirst(id, true); }) << "先加工填充";
        QTest::newRow("outline count") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setOutlineRepeatCount(id, 4); }) << "修改轮廓次数";
        // Switching the outline on or off is stored as a repeat count, which is why the text is
        // that of the row above.
        QTest::newRow("draw outline") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setDrawOutline(id, false); }) << "修改轮廓次数";
        QTest::newRow("bitmap layer") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setBitmapLayer(id, 6); }) << "设置位图打标层";
        QTest::newRow("invert on") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setBitmapInvert(id, true); }) << "位图反色";
        QTest::newRow("name") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setName(id, "标签"); }) << "修改识别名";
        QTest::newRow("rotation") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setRotation(id, 15); }) << "旋转";
        QTest::newRow("scale") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setScale(id, {2, 2}); }) << "缩放";
        // Returns how many objects were moved, so the count is compared to get the bool that a
        // Setter must return. Rotating and deleting do the same.
        QTest::newRow("move one") << Setter([](CommandExecutor* ex, quint64 id) { return ex->moveObjectsTo({id}, {{3, 3}}) == 1; }) << "移动 1 个对象";
        QTest::newRow("rotate around") << Setter([](CommandExecutor* ex, quint64 id) { return ex->rotateObjectsAround({id}, {}, 10, {{}}, {0}) == 1; }) << "旋转 1 个对象";
        QTest::newRow("delete") << Setter([](CommandExecutor* ex, quint64 id) { return ex->removeObject(id) == 1; }) << "删除对象";
    }
    void undoTexts()
    {
        QFETCH(Setter, setter);
        QFETCH(QString, text);
        MarkDocument doc;
        separateSteps(doc);
        TestObject* a = addRect(doc, {0, 0, 10, 5});
        // Captured before the setter runs; one undo must lead back to exactly this state.
        const ObjectState original = a->captureState();
        QVERIFY(setter(doc.executor(), a->id()));
        QUndoStack* stack = doc.executor()->undoStack();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), text);
        QVERIFY(doc.executor()->undo());
        // Looked up again by id because the delete row takes the object out of the document, and
        // undo has to put it back under the same id.
        MarkObject* back = doc.findById(a->id());
        QVERIFY(back);
        QVERIFY(back->captureState() == original);
    }

    void bitmapInvertOffHasItsOwnText()
    {
        MarkDocument doc;
        separateSteps(doc);
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        // Set on the object itself, past the executor, so that the undo stack holds nothing but
        // the step under test.
        a->setBitmapInvert(true);
        QVERIFY(doc.executor()->setBitmapInvert(a->id(), false));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("取消位图反色"));
    }

    // Each row passes the value that the object already has. Position, rotation and name are set
    // in the test; the other rows rely on the defaults, such as visible, layer 0, outline count 1
    // and scale 1, and need changing if a default does.
    void equalValueRecordsNothing_data()
    {
        QTest::addColumn<Setter>("setter");
        QTest::newRow("position") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setPosition(id, {5, 6}); });
        QTest::newRow("position within 1e-12") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setPosition(id, {5 + 1e-13, 6}); });
        QTest::newRow("visible") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setVisible(id, true); });
        QTest::newRow("keep aspect") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setKeepAspect(id, true); });
        QTest::newRow("layer") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setLayerId(id, 0); });
        QTest::newRow("fill") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillParams(0, id, FillParams()); });
        QTest::newRow("fill first") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setFillFirst(id, false); });
        QTest::newRow("outline count") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setOutlineRepeatCount(id, 1); });
        QTest::newRow("draw outline") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setDrawOutline(id, true); });
        QTest::newRow("bitmap layer") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setBitmapLayer(id, 0); });
        QTest::newRow("invert") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setBitmapInvert(id, false); });
        QTest::newRow("name") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setName(id, "same"); });
        // A different number, not one lost in rounding: doubles near 30 lie about 3.6e-15 apart.
        // The setter has to compare with a tolerance to call it unchanged.
        QTest::newRow("rotation") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setRotation(id, 30 + 1e-14); });
        QTest::newRow("scale") << Setter([](CommandExecutor* ex, quint64 id) { return ex->setScale(id, {1, 1}); });
        QTest::newRow("move") << Setter([](CommandExecutor* ex, quint64 id) { return ex->moveObjectsTo({id}, {{5, 6}}) != 0; });
    }
    void equalValueRecordsNothing()
    {
        QFETCH(Setter, setter);
        MarkDocument doc;
        separateSteps(doc);
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        a->setPosition({5, 6});
        a->setRotation(30);
        a->setName("same");
        // The spies are created after the setup, so they count only what the setter itself causes.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QSignalSpy batches(&doc, &MarkDocument::batchStarted);
        QVERIFY(!setter(doc.executor(), a->id()));
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
        QCOMPARE(changed.count(), 0);
        // The comparison has to come before the batch is opened. An empty batch would still make
        // its listeners refresh.
        QCOMPARE(batches.count(), 0);
    }

    void outlineCountIsClampedBeforeTheComparison()
    {
        MarkDocument doc;
        separateSteps(doc);
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        // -5 becomes 0, which differs from the default 1, so a step is recorded.
        QVERIFY(ex->setOutlineRepeatCount(a->id(), -5));
        QCOMPARE(a->outlineRepeatCount(), 0);
        // -1 is clamped to 0 as well and equals the current count. Comparing before clamping would
        // see -1 against 0 and record a step that changes nothing.
        QVERIFY(!ex->setOutlineRepeatCount(a->id(), -1));
        QVERIFY(ex->setOutlineRepeatCount(a->id(), 3));
        // Drawing the outline means a count of exactly 1, so this takes the 3 down to 1 even
        // though the outline was already drawn. Only when the count is 1 does the next call do
        // nothing.
        QVERIFY(ex->setDrawOutline(a->id(), true));
        QCOMPARE(a->outlineRepeatCount(), 1);
        QVERIFY(!ex->setDrawOutline(a->id(), true));
        // The three accepted calls: -5, 3 and the outline switch.
        QCOMPARE(ex->undoStack()->count(), 3);
    }

    void fillSettersRefuseGroupsAndLayersThatDoNotExist_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("fillLayer");
        // Each row has one bad value and keeps the other valid, so the refusal can be put down to
        // that value. Allowed are indexes 0 to 2 and fill layers 0 to 255.
        QTest::newRow("group -1") << -1 << 0;
        QTest::newRow("group 3") << 3 << 0;
        QTest::newRow("fill layer -1") << 0 << -1;
        QTest::newRow("fill layer 256") << 1 << 256;
    }
    void fillSettersRefuseGroupsAndLayersThatDoNotExist()
    {
        QFETCH(int, index);
        QFETCH(int, fillLayer);
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        FillParams p = parallelFill();
        p.fillLayer = fillLayer;
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QVERIFY(!doc.executor()->setFillParams(index, a->id(), p));
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
        QCOMPARE(changed.count(), 0);
        // All fill groups are checked, since a bad index must not end up in a neighbouring one
        // either.
        for (int g = 0; g < MarkObject::kFillGroupCount; ++g)
            QVERIFY(a->fillParams(g) == FillParams());
    }

    void fillChangeRegeneratesTheHatchAndReportsTheObject()
    {
        MarkDocument doc;
        doc.setGeometryDebounceMs(0);
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        // Builds the cache while there is no fill, so hatch lines found later must come from the
        // setter.
        a->rebuildGeometryCache();
        QVERIFY(a->localFillLines().isEmpty());
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QVERIFY(doc.executor()->setFillParams(1, a->id(), parallelFill(1.0)));
        QVERIFY(changed.count() >= 2); // the step's redo, then the follow-up
        QCOMPARE(changed.last().first().toULongLong(), a->id());
        // No event loop runs in between, so with a debounce of 0 the hatch has to be there when
        // the setter returns. It is read from the same index that was set.
        QVERIFY(!a->localFillLines(1).isEmpty());
    }

    void layerSettersRefuseSlotsOutside256_data()
    {
        QTest::addColumn<quint64>("layer");
        // Cut down to one byte, 256 would turn into slot 0. The check must therefore see the full
        // 64-bit value.
        QTest::newRow("256") << quint64(256);
        QTest::newRow("a negative slot through the unsigned id") << quint64(-1);
        // As unsigned this is 2^64 - 255, and its lowest byte is 1, so a check made after
        // narrowing would take it for the valid slot 1.
        QTest::newRow("-255") << quint64(-255);
    }
    void layerSettersRefuseSlotsOutside256()
    {
        QFETCH(quint64, layer);
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QVERIFY(!doc.executor()->setLayerId(a->id(), layer));
        QVERIFY(!doc.executor()->setBitmapLayer(a->id(), layer));
        QCOMPARE(a->layerId(), quint64(0));
        QCOMPARE(a->bitmapLayer(), quint64(0));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(doc.executor()->undoStack()->count(), 0);
        // The highest valid slot, which shows that the limit is not drawn one too low.
        QVERIFY(doc.executor()->setLayerId(a->id(), 255));
    }

    // A layer set on a group goes down to its members. A locked subgroup is passed over together
    // with everything below it.
    void layerOfASubtree()
    {
        MarkDocument doc;
        separateSteps(doc);
        TestObject* c1 = addRect(doc, {0, 0, 1, 1});
        TestObject* c2 = addRect(doc, {0, 0, 1, 1});
        TestObject* innerChild = addRect(doc, {0, 0, 1, 1});
        MarkGroup* inner = addGroup(doc, {innerChild});
        inner->setLocked(true); // keeps its layer and its whole subtree's
        MarkGroup* group = addGroup(doc, {c1, c2, inner});
        group->setLayerId(5);
        c1->setLayerId(5);
        CommandExecutor* ex = doc.executor();
        // The group itself is already on layer 5, yet the call succeeds: whether there is a change
        // is decided over the whole subtree.
        QVERIFY(ex->setLayerId(group->id(), 5)); // only c2 differs
        QCOMPARE(c2->layerId(), quint64(5));
        QCOMPARE(inner->layerId(), quint64(0));
        QCOMPARE(innerChild->layerId(), quint64(0));
        QCOMPARE(ex->undoStack()->count(), 1);
        // The cast is not checked at run time; it relies on setLayerId pushing a
        // StateChangeCommand outside a macro.
        const auto* step = static_cast<const StateChangeCommand*>(ex->undoStack()->command(0));
        // Only objects that really change are stored in the step, so undo leaves the others alone.
        QCOMPARE(step->afterStates().keys(), QList<quint64>({c2->id()}));
        // The locked subtree is still on layer 0 but does not count as a difference, so repeating
        // the call records nothing.
        QVERIFY(!ex->setLayerId(group->id(), 5));

        QVERIFY(ex->setLayerId(group->id(), 7));
        QCOMPARE(group->layerId(), quint64(7));
        QCOMPARE(c1->layerId(), quint64(7));
        // One undo takes back the group and its members together, to 5 and not to the layers they
        // had at first.
        QVERIFY(ex->undo());
        QCOMPARE(group->layerId(), quint64(5));
        QCOMPARE(c1->layerId(), quint64(5));
        QCOMPARE(c2->layerId(), quint64(5));
    }

    // Unlike the layer, visibility is not passed down. A hidden group keeps members that are
    // marked visible themselves, so isVisible() on a member says nothing about its group.
    void visibilityOfAGroupLeavesItsMembers()
    {
        MarkDocument doc;
        TestObject* c = addRect(doc, {0, 0, 1, 1});
        MarkGroup* group = addGroup(doc, {c});
        QVERIFY(doc.executor()->setVisible(group->id(), false));
        QVERIFY(!group->isVisible());
        QVERIFY(c->isVisible());
    }

    void childOfAGroupReportsItsParentOnceAtTheEndOfTheBatch()
    {
        MarkDocument doc;
        TestObject* c = addRect(doc, {0, 0, 1, 1});
        MarkGroup* group = addGroup(doc, {c});
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QVERIFY(doc.executor()->setLayerId(c->id(), 3));
        QList<quint64> reported;
        for (const QList<QVariant>& args : changed)
            reported.append(args.first().toULongLong());
        QVERIFY(reported.contains(c->id()));
        // The parent has to be told because it contains the changed child, but once is enough;
        // reporting it last means that the child is already up to date by then.
        QCOMPARE(reported.count(group->id()), 1);
        QCOMPARE(reported.last(), group->id());
    }

    // The limit of 600 ms is inclusive: a gap of 600 still merges, 601 starts a new step.
    void quickEditsOfOneObjectMerge_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("steps");
        QTest::newRow("599 ms") << qint64(599) << 1;
        QTest::newRow("600 ms") << qint64(600) << 1;
        QTest::newRow("601 ms") << qint64(601) << 2;
    }
    void quickEditsOfOneObjectMerge()
    {
        QFETCH(qint64, gapMs);
        QFETCH(int, steps);
        MarkDocument doc;
        qint64 now = 5000;
        // Time stands still here except where the test moves it, so the gap between the two edits
        // is exactly gapMs.
        doc.executor()->setMergeClock([&now] { return now; });
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        QVERIFY(ex->setFillFirst(a->id(), true));
        now += gapMs;
        // A different property from the first edit: steps merge by object and time, not by which
        // setter was called.
        QVERIFY(ex->setName(a->id(), "n"));
        QCOMPARE(ex->undoStack()->count(), steps);
        // A merged step keeps the text of its first edit, while a separate second step shows its
        // own.
        QCOMPARE(ex->undoStack()->undoText(), QString(steps == 1 ? "先加工填充" : "修改识别名"));
        ex->undo();
        // One undo of a merged step takes back both edits, so fillFirst is false again. With two
        // steps it takes back only the name, and fillFirst stays true.
        QCOMPARE(a->fillFirst(), steps == 2);
        QCOMPARE(a->name(), QString());
    }

    void setterInsideAMacroBecomesPartOfIt()
    {
        MarkDocument doc;
        // With merging ruled out by the clock, the single step at the end can only be due to the
        // macro.
        separateSteps(doc);
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        ex->beginMacro("移到图层");
        QVERIFY(ex->setLayerId(a->id(), 2));
        QVERIFY(ex->setLayerId(b->id(), 2));
        ex->endMacro();
        QCOMPARE(ex->undoStack()->count(), 1);
        QCOMPARE(ex->undoStack()->undoText(), QString("移到图层"));
        QVERIFY(ex->undo());
        // Layers are unsigned, so their small values add up to 0 only if both objects are back on
        // layer 0.
        QCOMPARE(a->layerId() + b->layerId(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestPropertySetters)
#include "tst_propertysetters.moc"
