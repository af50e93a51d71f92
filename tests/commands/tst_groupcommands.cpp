// Grouping and ungrouping: placement of the members, the snapshots kept by
// the group, exact undo (mirrored members included) and the hatch kept as
// fill-line shapes.

#include "commands/groupcommand.h"
#include "commands/ungroupcommand.h"
#include "commandtestsupport.h"
#include "objects/markshape.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

// Centred on the origin, so an object with no rotation has its position at the centre of its world
// outline. The expected group centres below are worked out from that.
QPainterPath square10()
{
    return TestObject::rect(-5, -5, 10, 10);
}

// Mirroring a triangle shows; mirroring a square would not.
QPainterPath triangle()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(8, 0);
    p.lineTo(0, 4);
    p.closeSubpath();
    return p;
}

// Hands ownership to the document and returns a plain pointer for the test to look at. The pointer
// is good only as long as the document keeps the object, so it must not outlive doc.
TestObject* addObject(MarkDocument& doc, const QPainterPath& path, const QPointF& position)
{
    auto object = std::make_unique<TestObject>();
    object->setPath(path);
    object->setPosition(position);
    // Taken before the move below, which leaves the unique_ptr null.
    TestObject* raw = object.get();
    doc.addObject(std::move(object));
    return raw;
}

// Compares coordinates element by element, so the same outline started at another corner counts as
// different. The tolerance is absolute, per coordinate; element types are not compared, and two
// empty paths are equal.
bool samePath(const QPainterPath& a, const QPainterPath& b, double tolerance = 1e-9)
{
    if (a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element ea = a.elementAt(i);
        const QPainterPath::Element eb = b.elementAt(i);
        if (std::abs(ea.x - eb.x) > tolerance || std::abs(ea.y - eb.y) > tolerance)
            return false;
    }
    return true;
}

// Reflection about a line through the origin at the given angle.
QTransform reflection(double degrees)
{
    // A reflection about a line at angle t has the matrix of 2t. For 30 degrees a is 60, and (1,
    // 0) maps to (0.5, 0.866), the mirror image of the x axis in the slanted line.
    const double a = 2.0 * degrees * M_PI / 180.0;
    return QTransform(std::cos(a), std::sin(a), std::sin(a), -std::cos(a), 0, 0);
}

// A child marked as dots: its group's hatch is not kept on ungrouping.
class BitmapTestObject : public TestObject
{
public:
    bool prefersBitmap() const override { return true; }
};

FillParams parallelFill(int layer, double spacing = 1.0)
{
    FillParams p;
    p.type = FillParams::Parallel;
    p.spacing = spacing;
    p.fillLayer = layer;
    return p;
}

} // namespace

// Lets QTransform values be stored as a column of the data tables and fetched again by QFETCH.
Q_DECLARE_METATYPE(QTransform)

class TestGroupCommands : public QObject
{
    Q_OBJECT

private slots:
    // Groups two plain squares and follows the numbers through: where the group lands, how the
    // members are rewritten relative to it, and what it remembers of their earlier placement.
    void groupPlacesGroupOnCentreOfMembers()
    {
        MarkDocument doc;
        TestObject* a = addObject(doc, square10(), {10, 10});
        TestObject* b = addObject(doc, square10(), {30, 20});
        // Recorded before grouping, because grouping must change only the coordinates the members
        // are stored in, not where they appear.
        const QPainterPath worldA = a->worldPath();
        const QPainterPath worldB = b->worldPath();

        const quint64 groupId = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        QVERIFY(groupId != 0);
        auto* group = dynamic_cast<MarkGroup*>(doc.findById(groupId));
        QVERIFY(group);
        // The squares cover x 5 to 35 and y 5 to 25 together, which puts the centre at (20, 15).
        QCOMPARE(group->position(), QPointF(20, 15));
        // Positions of members are now relative to the group: (10, 10) - (20, 15) = (-10, -5).
        QCOMPARE(a->position(), QPointF(-10, -5));
        QCOMPARE(b->position(), QPointF(10, 5));
        QCOMPARE(a->parentGroupId(), groupId);
        // Children keep the order in which the ids were passed.
        QCOMPARE(group->children(), (QList<quint64>{a->id(), b->id()}));
        QVERIFY(samePath(a->worldPath(), worldA));
        QVERIFY(samePath(b->worldPath(), worldB));
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QStringLiteral("组合 2 个对象"));

        QJsonObject json;
        group->serialize(json);
        const QJsonArray snapshots = json.value("childSnapshots").toArray();
        QCOMPARE(snapshots.size(), 2);
        const QJsonObject first = snapshots.at(0).toObject();
        QStringList keys = first.keys();
        keys.sort();
        // The exact key list is pinned: adding a field to the snapshot, or dropping one, fails
        // here and changes what is saved with the group.
        QCOMPARE(keys, (QStringList{"id", "parentGroupId", "px", "py", "rotation", "sx", "sy"}));
        // The snapshot holds the document position from before the grouping, 10, and not the
        // group-relative -10 that the member has now.
        QCOMPARE(first.value("px").toDouble(), 10.0);
        QCOMPARE(first.value("py").toDouble(), 10.0);
        QCOMPARE(snapshots.at(1).toObject().value("px").toDouble(), 30.0);
    }

    // Each row picks one id list in the switch of the test. The number has no meaning beyond that.
    void groupRefuses_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("one id") << 0;
        QTest::newRow("top level and group child") << 1;
        QTest::newRow("one id twice") << 2;
        QTest::newRow("missing ids") << 3;
        QTest::newRow("not editable") << 4;
    }
    // A refused grouping must return 0 and leave the document as it was, whatever the reason for
    // the refusal.
    void groupRefuses()
    {
        QFETCH(int, shape);
        MarkDocument doc;
        TestObject* a = addObject(doc, square10(), {0, 0});
        TestObject* b = addObject(doc, square10(), {20, 0});
        TestObject* c = addObject(doc, square10(), {40, 0});
        // Made for every row, so that row 1 can mix a top-level object with a child. Objects with
        // different parents cannot be grouped in one call.
        addGroup(doc, {b, c});
        QList<quint64> ids;
        switch (shape) {
        case 0: ids = {a->id()}; break;
        case 1: ids = {a->id(), b->id()}; break;
        // Two entries but a single object: the number of distinct objects decides, not the length
        // of the list.
        case 2: ids = {a->id(), a->id()}; break;
        // No object has the id 999, so only one usable member is left.
        case 3: ids = {a->id(), 999}; break;
        case 4:
            ids = {a->id(), b->id()};
            doc.setEditable(false);
            break;
        }
        // Taken after the setup, including the switch to read-only, so any difference found below
        // comes from the refused call alone.
        const QByteArray before = documentFingerprint(doc);
        QCOMPARE(doc.executor()->groupObjects(ids, 0), quint64(0));
        QCOMPARE(documentFingerprint(doc), before);
        QCOMPARE(a->parentGroupId(), quint64(0));
    }

    // A layer argument of 0 means that the group takes the layer of the first member; another
    // value is used as given. A lock on a member does not keep it out of a group.
    void groupTakesLayerAndAcceptsLockedMembers()
    {
        MarkDocument doc;
        TestObject* a = addObject(doc, square10(), {0, 0});
        TestObject* b = addObject(doc, square10(), {20, 0});
        a->setLayerId(7);
        b->setLayerId(3);
        b->setLocked(true);
        const quint64 first = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        QVERIFY(first != 0);
        // 7 comes from a, the first id passed. The 3 of the second member has no influence.
        QCOMPARE(doc.findById(first)->layerId(), quint64(7));
        QCOMPARE(b->parentGroupId(), first);

        MarkDocument other;
        TestObject* c = addObject(other, square10(), {0, 0});
        TestObject* d = addObject(other, square10(), {20, 0});
        c->setLayerId(7);
        // The explicit 12 wins over the 7 of the first member.
        const quint64 second = other.executor()->groupObjects({c->id(), d->id()}, 12);
        QCOMPARE(other.findById(second)->layerId(), quint64(12));
    }

    // Every member must come back exactly as it was before the grouping,
    // whatever its extra transform: a decomposition of the world transform
    // would apply a mirror twice.
    void undoGroupRestoresMembers_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<QTransform>("extra");
        QTest::newRow("plain") << 0.0 << QPointF(1, 1) << QTransform();
        QTest::newRow("turned and scaled") << 30.0 << QPointF(2, 0.5) << QTransform();
        QTest::newRow("mirrored") << 0.0 << QPointF(1, 1) << QTransform(-1, 0, 0, 1, 0, 0);
        QTest::newRow("mirrored, turned and scaled") << 40.0 << QPointF(1.5, 2) << reflection(30);
        // Shears along x: a point (x, y) goes to (x + 0.4y, y), which rotation and scale alone
        // cannot reproduce.
        QTest::newRow("sheared") << 15.0 << QPointF(1, 1) << QTransform(1, 0, 0.4, 1, 0, 0);
    }
    void undoGroupRestoresMembers()
    {
        QFETCH(double, rotation);
        QFETCH(QPointF, scale);
        QFETCH(QTransform, extra);
        MarkDocument doc;
        TestObject* a = addObject(doc, triangle(), {12, 7});
        TestObject* b = addObject(doc, square10(), {40, -3});
        a->setRotation(rotation);
        // The table has scales that differ in x and y, such as (2, 0.5), so the aspect lock is
        // released before the scale is set.
        a->setKeepAspect(false);
        a->setScale(scale);
        a->setExtraTransform(extra);
        // States are captured once the object is fully set up and before the grouping; they are
        // what undo has to bring back.
        const ObjectState stateA = a->captureState();
        const ObjectState stateB = b->captureState();
        const QPainterPath worldA = a->worldPath();

        const quint64 groupId = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        QVERIFY(groupId != 0);
        QVERIFY(samePath(a->worldPath(), worldA));
        QVERIFY(doc.executor()->undo());
        QVERIFY(!doc.findById(groupId));
        QCOMPARE(a->parentGroupId(), quint64(0));
        QCOMPARE(b->parentGroupId(), quint64(0));
        QVERIFY(a->captureState() == stateA);
        QCOMPARE(a->position(), stateA.position);
        QCOMPARE(a->rotation(), rotation);
        QCOMPARE(a->scale(), scale);
        QCOMPARE(a->extraTransform(), extra);
        QVERIFY(b->captureState() == stateB);
        QVERIFY(samePath(a->worldPath(), worldA));

        // Redo brings the same group back.
        QVERIFY(doc.executor()->redo());
        // Looked up by the old id: redo must not give the group a new one, or later steps that
        // name it would no longer find it.
        QVERIFY(dynamic_cast<MarkGroup*>(doc.findById(groupId)));
        QCOMPARE(a->parentGroupId(), groupId);
        QVERIFY(samePath(a->worldPath(), worldA));
        // The second undo shows that redo left the stored states of the step intact.
        QVERIFY(doc.executor()->undo());
        QVERIFY(a->captureState() == stateA);
    }

    // Members without an area do not count towards the centre, and when none is left the centre is
    // the origin. Missing ids are passed over in the same way.
    void groupCommandCentreWithoutOutlinesIsOrigin()
    {
        MarkDocument doc;
        auto* line = addObject(doc, QPainterPath(), {5, 5});
        QPainterPath flat;
        flat.moveTo(0, 0);
        // In the document this line runs from (3, 3) to (13, 3). Were its box of zero height
        // counted, the centre would be (8, 3) and not the origin.
        flat.lineTo(10, 0);
        auto* horizontal = addObject(doc, flat, {3, 3});
        // Built directly and never pushed on the undo stack, so the document stays ungrouped; only
        // the centre and the text are asked for.
        GroupCommand command(&doc, {line->id(), horizontal->id(), 999}, 0, QString());
        QCOMPARE(command.computeUnionBoundsCenter(), QPointF(0, 0));
        // The text counts the ids passed in, 999 included, not the objects that were found.
        QCOMPARE(command.text(), QStringLiteral("组合 3 个对象"));
    }

    // Members placed where they appear, whatever the group's transform and
    // the member's extra transform; undo puts everything back exactly.
    void ungroupKeepsMembersWhereTheyAppear_data()
    {
        QTest::addColumn<double>("groupRotation");
        QTest::addColumn<double>("groupScale");
        QTest::addColumn<QTransform>("extra");
        QTest::newRow("plain in a turned group") << 90.0 << 1.0 << QTransform();
        QTest::newRow("plain in a turned, scaled group") << 35.0 << 2.0 << QTransform();
        QTest::newRow("mirrored in a turned group") << 90.0 << 1.0 << QTransform(-1, 0, 0, 1, 0, 0);
        QTest::newRow("mirrored on a slant in a turned group") << 25.0 << 1.5 << reflection(30);
        // Not a reflection: taking E out needs its inverse, not E itself.
        QTest::newRow("extra stretch in a scaled group") << 0.0 << 2.0 << QTransform::fromScale(2, 1);
        QTest::newRow("sheared in a moved group") << 0.0 << 1.0 << QTransform(1, 0, 0.5, 1, 0, 0);
    }
    // The group is changed after the grouping, then dissolved. Its transform has to move into the
    // members' own position, rotation and scale, while their extra transform stays as it was.
    void ungroupKeepsMembersWhereTheyAppear()
    {
        QFETCH(double, groupRotation);
        QFETCH(double, groupScale);
        QFETCH(QTransform, extra);
        MarkDocument doc;
        TestObject* a = addObject(doc, triangle(), {12, 7});
        TestObject* b = addObject(doc, square10(), {40, -3});
        a->setRotation(20);
        a->setExtraTransform(extra);
        b->setRotation(10);
        const quint64 groupId = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        auto* group = doc.findById(groupId);
        // Moves the group away from where it was made. Putting the members back from their
        // snapshots would now place them wrongly, so the current transform has to be used.
        group->setPosition(group->position() + QPointF(5, -8));
        group->setRotation(groupRotation);
        // The scale is the same in x and y. An uneven one around a turned member would add a shear
        // that the member's rotation and scale could not take up.
        group->setScale(QPointF(groupScale, groupScale));
        // The world outlines depend on the group, which has just changed, so the members are
        // marked before the expected outlines are read.
        a->markDirty();
        b->markDirty();
        const QPainterPath worldA = a->worldPath();
        const QPainterPath worldB = b->worldPath();
        // States as they are inside the group, with group-relative positions; undo of the
        // ungrouping must return to these.
        const ObjectState insideA = a->captureState();
        const ObjectState insideB = b->captureState();
        // Drops the grouping step, leaving the ungrouping as the only step for undo and redo to
        // act on.
        doc.executor()->clearHistory();

        QSignalSpy removed(&doc, &MarkDocument::objectRemoved);
        QVERIFY(doc.executor()->ungroupObject(groupId));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QStringLiteral("打散 1 个组合"));
        QVERIFY(!doc.findById(groupId));
        // The one removal is the group itself. Its members stay in the document and are only
        // rewritten.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(a->parentGroupId(), quint64(0));
        QCOMPARE(b->parentGroupId(), quint64(0));
        // Looser than the default tolerance, because the new placement is calculated. After undo
        // the check is back at 1e-9, since stored states are restored there.
        QVERIFY(samePath(a->worldPath(), worldA, 1e-6));
        QVERIFY(samePath(b->worldPath(), worldB, 1e-6));
        QCOMPARE(a->extraTransform(), extra);
        // The angles simply add up: 10 + 35 = 45 in the second row. No row goes beyond 100, so
        // wrapping of angles plays no part.
        QVERIFY(std::abs(b->rotation() - (10 + groupRotation)) < 1e-9);

        QVERIFY(doc.executor()->undo());
        QVERIFY(dynamic_cast<MarkGroup*>(doc.findById(groupId)));
        QCOMPARE(a->parentGroupId(), groupId);
        QVERIFY(a->captureState() == insideA);
        QVERIFY(b->captureState() == insideB);
        QCOMPARE(a->position(), insideA.position);
        QCOMPARE(a->rotation(), insideA.rotation);
        QCOMPARE(a->scale(), insideA.scale);
        QVERIFY(samePath(a->worldPath(), worldA, 1e-9));

        QVERIFY(doc.executor()->redo());
        QVERIFY(samePath(a->worldPath(), worldA, 1e-6));
    }

    // The hatch belongs to the group and would vanish with it, so each active fill group becomes a
    // shape of its own on its fill layer.
    void ungroupKeepsHatchAsFillLines()
    {
        MarkDocument doc;
        TestObject* a = addObject(doc, TestObject::rect(-10, -10, 20, 20), {0, 0});
        TestObject* b = addObject(doc, TestObject::rect(-5, -5, 10, 10), {40, 0});
        const quint64 groupId = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        MarkObject* group = doc.findById(groupId);
        group->setFillParams(0, parallelFill(4));
        group->setFillParams(2, parallelFill(9, 2.0));
        FillParams inactive = parallelFill(5);
        // A fill of spacing 0 produces no lines, so fill group 1 must not leave an empty shape
        // behind.
        inactive.spacing = 0.0;
        group->setFillParams(1, inactive);
        // Three objects less the group make 2; the two hatch shapes then bring the count to 4.
        const int objectsBefore = int(doc.objects().size()) - 1; // the group goes

        QVERIFY(doc.executor()->ungroupObject(groupId));
        QList<MarkObject*> lines = doc.findByName(QStringLiteral("组合填充线"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(int(doc.objects().size()), objectsBefore + 2);
        QList<quint64> layers;
        QList<quint64> firstIds;
        // The members span x -10 to 45 and y -10 to 10, and the rectangle below allows one unit
        // more on each side. Lines left relative to the group's centre (17.5, 0) would start near
        // -27.5 and fall outside.
        for (MarkObject* line : lines) {
            QVERIFY(dynamic_cast<MarkShape*>(line));
            QVERIFY(!line->localPath().isEmpty());
            // Placed in document coordinates, over the group's outline.
            QVERIFY(QRectF(-11, -11, 57, 22).contains(line->worldPath().boundingRect()));
            layers.append(line->layerId());
            firstIds.append(line->id());
        }
        // Sorted so that the test does not depend on the order in which the shapes were created.
        std::sort(layers.begin(), layers.end());
        QCOMPARE(layers, (QList<quint64>{4, 9}));

        QVERIFY(doc.executor()->undo());
        QVERIFY(doc.findByName(QStringLiteral("组合填充线")).isEmpty());
        QVERIFY(doc.findById(groupId));

        QVERIFY(doc.executor()->redo());
        lines = doc.findByName(QStringLiteral("组合填充线"));
        QCOMPARE(lines.size(), 2);
        // Redo creates the shapes anew with fresh ids, unlike the group, whose id survives undo
        // and redo. Nothing may hold on to the id of a hatch shape across an undo.
        for (MarkObject* line : lines)
            QVERIFY(!firstIds.contains(line->id()));
    }

    // One child that prefers bitmap is enough to drop the hatch of the whole group, even though
    // the other child is an ordinary outline.
    void ungroupWithBitmapChildKeepsNoFillLines()
    {
        MarkDocument doc;
        TestObject* a = addObject(doc, TestObject::rect(-10, -10, 20, 20), {0, 0});
        auto bitmap = std::make_unique<BitmapTestObject>();
        bitmap->setPath(TestObject::rect(-5, -5, 10, 10));
        bitmap->setPosition({30, 0});
        const quint64 bitmapId = doc.addObject(std::move(bitmap));
        const quint64 groupId = doc.executor()->groupObjects({a->id(), bitmapId}, 0);
        doc.findById(groupId)->setFillParams(0, parallelFill(2));
        QVERIFY(doc.executor()->ungroupObject(groupId));
        QVERIFY(doc.findByName(QStringLiteral("组合填充线")).isEmpty());
        // Just the two members: the group is gone and no shape took its place.
        QCOMPARE(int(doc.objects().size()), 2);
    }

    // Members of a dissolved inner group go to the top level of the document, not into the outer
    // group.
    void ungroupNestedGroupLeavesOuterList()
    {
        MarkDocument doc;
        TestObject* a = addObject(doc, square10(), {0, 0});
        TestObject* b = addObject(doc, square10(), {20, 0});
        TestObject* c = addObject(doc, square10(), {40, 0});
        const quint64 inner = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        const quint64 outer = doc.executor()->groupObjects({inner, c->id()}, 0);
        const QPainterPath worldA = a->worldPath();
        QVERIFY(doc.executor()->ungroupObject(inner));
        QCOMPARE(a->parentGroupId(), quint64(0));
        QVERIFY(samePath(a->worldPath(), worldA));
        auto* outerGroup = dynamic_cast<MarkGroup*>(doc.findById(outer));
        // The outer group goes on listing the dissolved id, so code that walks children() must
        // cope with ids that findById does not resolve. Undo brings the inner group back under
        // that id, and the entry is valid again.
        QVERIFY(outerGroup->children().contains(inner));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(doc.findById(inner)->parentGroupId(), outer);
        QCOMPARE(a->parentGroupId(), inner);
    }

    // Refused are an object that is no group, an id without an object, and any group while the
    // document is read-only.
    void ungroupRefuses()
    {
        MarkDocument doc;
        TestObject* a = addObject(doc, square10(), {0, 0});
        TestObject* b = addObject(doc, square10(), {20, 0});
        const quint64 groupId = doc.executor()->groupObjects({a->id(), b->id()}, 0);
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->ungroupObject(a->id()));
        QVERIFY(!doc.executor()->ungroupObject(999));
        doc.setEditable(false);
        QVERIFY(!doc.executor()->ungroupObject(groupId));
        // Compared while the document is still read-only although the fingerprint was taken when
        // it was editable, so the fingerprint must not cover that switch.
        QCOMPARE(documentFingerprint(doc), before);
        doc.setEditable(true);
        // A locked group is dissolved like any other.
        doc.findById(groupId)->setLocked(true);
        QVERIFY(doc.executor()->ungroupObject(groupId));
        QVERIFY(!doc.findById(groupId));
    }
};

// Painter paths and transforms need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestGroupCommands)
#include "tst_groupcommands.moc"
