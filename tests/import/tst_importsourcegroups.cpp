/*
 * Checks how GeometryImporter turns the source groups of an import model into MarkGroup objects in
 * a document. A test builds a model of small numbered shapes, adds GroupElement entries to it,
 * runs importToDocument and then looks at the groups, fills, layers, mark order and undo stack
 * that result. Members can be named through childSrcIds and childGroups or through ordered child
 * references, and both forms are tried. Each test starts from its own document, so no state passes
 * between them. Damaged models, such as groups that contain each other, are included to show that
 * the import still ends.
 */
#include "import/geometryimporter.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "importertesthelpers.h"
#include "objects/markshape.h"

#include <QUndoStack>
#include <QtTest>

using namespace ImporterTest;
using ChildRef = ImportGeometry::ChildRef;
using GroupElement = ImportGeometry::GroupElement;

namespace {

// Spacing and angle are fixed, so two results compare equal exactly when their types match. That
// lets a test tell the container's Parallel fill from a member's own Cross fill.
FillParams hatch(int type)
{
    FillParams f;
    f.type = type;
    f.spacing = 0.25;
    f.angle = 45;
    return f;
}

// Elements with srcIds 1..n side by side.
ImportGeometry modelWith(int n)
{
    // Shapes start 10 apart and are 5 wide, so they neither touch nor overlap: srcId 2 spans x 20
    // to 25, srcId 3 starts at 30.
    QList<Element> elements;
    for (int i = 1; i <= n; ++i)
        elements << pathElement(QRectF(10 * i, 0, 5, 5), i);
    return modelOf(elements);
}

// Groups come out in document order, which the tests below use as the order of creation. The
// pointers belong to the document, so take the list again after an undo.
QList<MarkGroup*> groupsOf(const MarkDocument& doc)
{
    QList<MarkGroup*> out;
    for (const auto& object : doc.objects()) {
        if (auto* g = dynamic_cast<MarkGroup*>(object.get()))
            out << g;
    }
    return out;
}

// The elements are the only shapes and are made in srcId order.
quint64 idOfSrc(const MarkDocument&, const GeometryImporter::Result& r, int srcId)
{
    // srcId 3 reads entry 2. If the import gave fewer ids, value() returns 0 instead of asserting.
    return r.objectIds.value(srcId - 1);
}

// The kind is a plain int so that a test can also pass a bare number, as ref(7, 1) does below.
ChildRef ref(int kind, int index)
{
    ChildRef c;
    c.kind = kind;
    c.ref = index;
    return c;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills the rows, and its partner
// runs once for each row, fetching the columns by name.
class TestImportSourceGroups : public QObject
{
    Q_OBJECT
private slots:
    void hatchContainerFill_data()
    {
        QTest::addColumn<bool>("noGroup");
        QTest::newRow("groups rebuilt") << false;
        QTest::newRow("EZD_NO_GROUP") << true;
    }
    // Element 1 has no fill and element 2 has its own. With groups, the container's fill sits on
    // the group and element 1 keeps the default; without groups, it moves down to element 1.
    // Element 2 keeps Cross either way.
    void hatchContainerFill()
    {
        QFETCH(bool, noGroup);
        // Held by pointer so that the variable stays set until the test ends, past the import. In
        // the other row the pointer is null and the environment is left alone.
        std::unique_ptr<EnvScope> env(noGroup ? new EnvScope("EZD_NO_GROUP") : nullptr);
        ImportGeometry g = modelWith(2);
        g.elements[1].fills = {hatch(FillParams::Cross)};
        GroupElement container;
        container.ezdType = 0x20;
        container.isHatchGroup = true;
        container.fills = {hatch(FillParams::Parallel)};
        container.childSrcIds = {1, 2};
        g.groups << container;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        MarkObject* first = doc.findById(idOfSrc(doc, r, 1));
        MarkObject* second = doc.findById(idOfSrc(doc, r, 2));
        QCOMPARE(second->fillParams(0), hatch(FillParams::Cross));
        const QList<MarkGroup*> groups = groupsOf(doc);
        if (noGroup) {
            QVERIFY(groups.isEmpty());
            QCOMPARE(first->fillParams(0), hatch(FillParams::Parallel));
        } else {
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups.first()->fillParams(0), hatch(FillParams::Parallel));
            QCOMPARE(first->fillParams(0), FillParams());
            QCOMPARE(first->parentGroupId(), groups.first()->id());
        }
    }

    void groupWithoutImportedMembersIsNotMade()
    {
        // The one shape has srcId 1, so 99 and 98 match nothing and no reference leads to a
        // member. An empty group must not be made.
        ImportGeometry g = modelWith(1);
        GroupElement group;
        group.childSrcIds = {99};
        group.children = {ref(ChildRef::ElementSrc, 98), ref(ChildRef::Image, 0), ref(7, 1)};
        g.groups << group;
        MarkDocument doc;
        QVERIFY(GeometryImporter::importToDocument(&doc, g, perElement()).ok);
        QVERIFY(groupsOf(doc).isEmpty());
        // One step is the import itself; a skipped group must not leave a step behind.
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
    }

    void nestedGroupIsMadeFirst_data()
    {
        QTest::addColumn<bool>("childRefs");
        QTest::newRow("child lists") << false;
        QTest::newRow("child references") << true;
    }
    // An outer group can take the inner one as a member only once that has an id, so the inner
    // group has to be made first although it stands second in the list.
    void nestedGroupIsMadeFirst()
    {
        QFETCH(bool, childRefs);
        ImportGeometry g = modelWith(4);
        GroupElement outer;
        GroupElement inner;
        inner.parent = 0;
        // Both branches describe the same tree: outer holds 1, the inner group and 4; inner holds
        // 2 and 3. The expectations below are therefore shared.
        if (childRefs) {
            outer.children = {ref(ChildRef::ElementSrc, 1), ref(ChildRef::Group, 1), ref(ChildRef::ElementSrc, 4)};
            inner.children = {ref(ChildRef::ElementSrc, 2), ref(ChildRef::ElementSrc, 3)};
        } else {
            outer.childSrcIds = {1, 4};
            outer.childGroups = {1};
            inner.childSrcIds = {2, 3};
        }
        g.groups << outer << inner;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        QUndoStack* stack = doc.executor()->undoStack();
        // Step 0 is the import, step 1 the inner group with 2 members, step 2 the outer group with
        // 3, the inner group counting as one.
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->text(1), QStringLiteral("组合 2 个对象"));
        QCOMPARE(stack->text(2), QStringLiteral("组合 3 个对象"));
        const QList<MarkGroup*> groups = groupsOf(doc);
        QCOMPARE(groups.size(), 2);
        MarkGroup* innerGroup = groups.at(0);
        MarkGroup* outerGroup = groups.at(1);
        // Inner members are compared in order; for the outer group only membership is checked.
        QCOMPARE(innerGroup->children(), (QList<quint64>{idOfSrc(doc, r, 2), idOfSrc(doc, r, 3)}));
        QCOMPARE(outerGroup->children().size(), 3);
        QVERIFY(outerGroup->children().contains(innerGroup->id()));
        QVERIFY(outerGroup->children().contains(idOfSrc(doc, r, 1)));
        QVERIFY(outerGroup->children().contains(idOfSrc(doc, r, 4)));
        QCOMPARE(innerGroup->parentGroupId(), outerGroup->id());
        QCOMPARE(outerGroup->parentGroupId(), quint64(0));
        // Each group is its own undo step.
        QVERIFY(doc.executor()->undo());
        // The undo takes back the last step, the outer group, so the inner one remains. outerGroup
        // must not be used after this.
        QCOMPARE(groupsOf(doc).size(), 1);
    }

    void namedGroupOnTheDefaultLayer()
    {
        ImportGeometry g = modelWith(2);
        // With mapLayerToLayer the shapes go to the layers of their own index, 2 and 3. The group
        // has no layer index here and takes defaultLayerId, 7.
        g.elements[0].layerIndex = 2;
        g.elements[1].layerIndex = 3;
        GroupElement group;
        group.name = QStringLiteral("Frame");
        group.childSrcIds = {1, 2};
        g.groups << group;
        ImportOptions o = perElement();
        o.mapLayerToLayer = true;
        o.defaultLayerId = 7;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, o);
        QVERIFY(r.ok);
        const QList<MarkGroup*> groups = groupsOf(doc);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first()->name(), QStringLiteral("Frame"));
        QCOMPARE(groups.first()->layerId(), quint64(7));
        QCOMPARE(doc.findById(idOfSrc(doc, r, 1))->layerId(), quint64(2));
        QUndoStack* stack = doc.executor()->undoStack();
        // A named group uses its name as the undo text, in place of the counted text that unnamed
        // groups get.
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Frame"));
    }

    void textOutlineGroupIsNeverRebuilt()
    {
        ImportGeometry g = modelWith(2);
        GroupElement outline;
        outline.isTextOutline = true;
        outline.textOwner = 0;
        outline.childSrcIds = {1, 2};
        // Both ways of naming members are filled, so neither may lead to a group.
        outline.children = {ref(ChildRef::ElementSrc, 1), ref(ChildRef::ElementSrc, 2)};
        g.groups << outline;
        MarkDocument doc;
        QVERIFY(GeometryImporter::importToDocument(&doc, g, perElement()).ok);
        QVERIFY(groupsOf(doc).isEmpty());
    }

    void markOrderFollowsTheFile()
    {
        MarkDocument doc;
        // This object is there before the import and must end behind everything from the file, at
        // mark order 7.
        auto x = std::make_unique<MarkShape>();
        x->setRect(QRectF(0, 0, 3, 3));
        const quint64 xId = doc.executor()->addObject(std::move(x), QStringLiteral("X"));
        QVERIFY(xId != 0);

        ImportGeometry g = modelWith(4);
        g.controls << ImportGeometry::ControlObject();
        GroupElement a;
        a.name = QStringLiteral("A");
        a.children = {ref(ChildRef::ElementSrc, 1), ref(ChildRef::ElementSrc, 2)};
        GroupElement b;
        b.name = QStringLiteral("B");
        b.children = {ref(ChildRef::ElementSrc, 3), ref(ChildRef::ElementSrc, 4)};
        g.groups << a << b;
        // The file order puts the control between the two groups, though it is created after all
        // four shapes. That makes its id entry 4 of objectIds.
        g.rootChildren = {ref(ChildRef::Group, 0), ref(ChildRef::Control, 0), ref(ChildRef::Group, 1)};
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        const QList<MarkGroup*> groups = groupsOf(doc);
        QCOMPARE(groups.size(), 2);
        // Told apart by name, so the test does not depend on which group is made first.
        MarkGroup* groupA = groups.at(0)->name() == QLatin1String("A") ? groups.at(0) : groups.at(1);
        MarkGroup* groupB = groupA == groups.at(0) ? groups.at(1) : groups.at(0);
        // A group comes directly before its members: A 0, shapes 1 and 2, control 3, B 4, shapes 5
        // and 6, X 7.
        const QList<quint64> expected{groupA->id(),       idOfSrc(doc, r, 1), idOfSrc(doc, r, 2), r.objectIds.at(4),
                                      groupB->id(),       idOfSrc(doc, r, 3), idOfSrc(doc, r, 4), xId};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(doc.findById(expected.at(i))->markOrder(), i);
    }

    // A model whose groups name each other ends its walks.
    void cyclicGroupsEnd()
    {
        ImportGeometry g = modelWith(2);
        GroupElement first;
        first.children = {ref(ChildRef::Group, 1), ref(ChildRef::ElementSrc, 1)};
        first.parent = 1;
        GroupElement second;
        second.children = {ref(ChildRef::Group, 0), ref(ChildRef::ElementSrc, 2)};
        second.parent = 0;
        g.groups << first << second;
        g.rootChildren = {ref(ChildRef::Group, 0)};
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        QCOMPARE(groupsOf(doc).size(), 2);
        // The walk goes group 0, group 1, skips the reference back to group 0, then reaches
        // element 2 at position 2 and, back in group 0, element 1 at 3.
        QCOMPARE(doc.findById(idOfSrc(doc, r, 2))->markOrder(), 2);
        QCOMPARE(doc.findById(idOfSrc(doc, r, 1))->markOrder(), 3);
    }

    void cyclicHatchGroupsEnd()
    {
        // Without groups the fill must travel through the child groups: from the first to the
        // second and on to the third, whose links back must not restart the walk. All three shapes
        // end with the first group's fill.
        const EnvScope env("EZD_NO_GROUP");
        ImportGeometry g = modelWith(3);
        GroupElement first;
        first.fills = {hatch(FillParams::Parallel)};
        first.childSrcIds = {1};
        first.childGroups = {1};
        GroupElement second;
        second.childSrcIds = {2};
        second.childGroups = {2, 0};
        GroupElement third;
        third.childSrcIds = {3};
        third.childGroups = {1};
        g.groups << first << second << third;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        for (int srcId = 1; srcId <= 3; ++srcId)
            QCOMPARE(doc.findById(idOfSrc(doc, r, srcId))->fillParams(0), hatch(FillParams::Parallel));
    }

    // An object a damaged model lists in two groups stays in the first one.
    void memberOfTwoGroupsStaysInTheFirst()
    {
        ImportGeometry g = modelWith(3);
        GroupElement first;
        first.childSrcIds = {1, 2};
        GroupElement second;
        second.childSrcIds = {2, 3};
        g.groups << first << second;
        MarkDocument doc;
        const GeometryImporter::Result r = GeometryImporter::importToDocument(&doc, g, perElement());
        QVERIFY(r.ok);
        const QList<MarkGroup*> groups = groupsOf(doc);
        QCOMPARE(groups.size(), 2);
        // The higher index is made first.
        QCOMPARE(groups.at(0)->children(), (QList<quint64>{idOfSrc(doc, r, 2), idOfSrc(doc, r, 3)}));
        // Element 2 is already taken, so this group is made with element 1 alone; a single member
        // is enough.
        QCOMPARE(groups.at(1)->children(), QList<quint64>{idOfSrc(doc, r, 1)});
        QCOMPARE(doc.findById(idOfSrc(doc, r, 2))->parentGroupId(), groups.at(0)->id());
    }
};

// Needs no GUI application. The moc file is included below because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestImportSourceGroups)
#include "tst_importsourcegroups.moc"
