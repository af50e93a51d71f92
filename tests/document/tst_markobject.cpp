/*
 * Checks how a single mark object stores its placement, and what it derives from it: local and
 * world transforms, hit tests, cached bounds, outline repeat counts and notifications. Tests build
 * either a free-standing TestObject or one handed to a MarkDocument, which is needed wherever a
 * parent group, a queued rebuild or a signal takes part. Setters are called first, then the
 * derived answer is read, often twice with a change between, so that a cached value left over from
 * before the change would show. Slots ending in _data supply the rows for the slot of the same
 * name.
 */
#include "common/testobjects.h"
#include "document/markdocument.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The raw pointer is taken before the move, because the unique_ptr is null afterwards. The
// document owns the object, so the returned pointer must not be deleted and must not be used after
// the document is gone.
TestObject* addTo(MarkDocument& doc, MarkObjectType type = MarkObjectType::Shape)
{
    auto obj = std::make_unique<TestObject>(type);
    TestObject* raw = obj.get();
    doc.addObject(std::move(obj));
    return raw;
}
} // namespace

class TestMarkObject : public QObject
{
    Q_OBJECT
private slots:
    void newObjectDefaults_data()
    {
        QTest::addColumn<int>("type");
        // Runs the defaults test for the enum values 0 to 8, passed as int and cast back in the
        // test. A new enum value needs this bound raised to be covered.
        for (int t = 0; t <= 8; ++t)
            QTest::newRow(qPrintable(QString::number(t))) << t;
    }
    void newObjectDefaults()
    {
        QFETCH(int, type);
        TestObject o{MarkObjectType(type)};
        QCOMPARE(int(o.type()), type);
        QCOMPARE(o.id(), quint64(0));
        QVERIFY(o.isVisible());
        QVERIFY(!o.isLocked());
        QVERIFY(o.keepAspect());
        QCOMPARE(o.scale(), QPointF(1, 1));
        QCOMPARE(o.outlineRepeatCount(), 1);
        QVERIFY(!o.fillFirst());
        QVERIFY(!o.bitmapInvert());
        QVERIFY(o.worldTransform().isIdentity());
        QCOMPARE(o.effectiveOrigin(), QPointF(0, 0));
        // The version starts at 1, not 0, so tests elsewhere compare against a value read
        // beforehand instead of a fixed number.
        QCOMPARE(o.geometryVersion(), quint64(1));
        for (int g = 0; g < 3; ++g)
            QVERIFY(o.fillParams(g) == FillParams());
        QVERIFY(!o.hasFill());
    }

    void nonFiniteInputIsRefused_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QString>("warning");
        // The warnings are used as regular expressions, so the square brackets are escaped;
        // unescaped they would form a character class and match a single letter. The shear row
        // expects the setExtraTransform text, so setShear has to report through the same message.
        QTest::newRow("position") << "position" << "\\[setPosition\\] 拒绝写入 NaN/Inf";
        QTest::newRow("origin") << "origin" << "\\[setOrigin\\] 拒绝写入 NaN/Inf";
        QTest::newRow("scale") << "scale" << "\\[setScale\\] 拒绝写入 NaN/Inf 入参";
        QTest::newRow("scale keep-aspect target") << "scaleTarget" << "\\[setScale\\] keepAspect 后 target 非有限";
        QTest::newRow("extra transform") << "extra" << "\\[setExtraTransform\\] 拒绝写入 NaN/Inf 矩阵";
        QTest::newRow("shear") << "shear" << "\\[setExtraTransform\\] 拒绝写入 NaN/Inf 矩阵";
    }
    void nonFiniteInputIsRefused()
    {
        QFETCH(QString, setter);
        QFETCH(QString, warning);
        TestObject o;
        // Every field gets a non-default value first. On a fresh object a setter that reset the
        // field instead of refusing the write could pass unnoticed.
        o.setPosition({1, 2});
        o.setOrigin({3, 4});
        o.setScale({0.5, 0.5});
        const QTransform before = o.transform();
        // Must come before the setter call. It swallows the matching warning and also makes the
        // test fail when that warning never arrives, so each row proves both the refusal and its
        // message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        if (setter == "position")
            o.setPosition({kNaN, 0});
        else if (setter == "origin")
            o.setOrigin({0, kInf});
        else if (setter == "scale")
            o.setScale({kNaN, 1});
        else if (setter == "scaleTarget")
            o.setScale({1.7e308, 1.7e308}); // finite request, the target overflows
        else if (setter == "extra")
            o.setExtraTransform(QTransform(1, 0, 0, 1, kNaN, 0));
        else
            o.setShear(kInf, 0);
        // The combined matrix is compared first, then each stored value, so a bad number can hide
        // neither in a cached transform nor in a field not yet applied to it.
        QCOMPARE(o.transform(), before);
        QCOMPARE(o.position(), QPointF(1, 2));
        QCOMPARE(o.origin(), QPointF(3, 4));
        QCOMPARE(o.scale(), QPointF(0.5, 0.5));
        QVERIFY(o.extraTransform().isIdentity());
    }

    void rotationNaNIsSilentlyIgnored()
    {
        TestObject o;
        o.setRotation(10);
        o.setRotation(kNaN); // a warning here would fail the test: none is expected
        QCOMPARE(o.rotation(), 10.0);
    }

    // A difference of 1e-13 counts as no change. QPointF comparison is itself tolerant near zero,
    // so the position check alone could not tell whether the tiny value was stored; the unchanged
    // count of markDirty calls shows that the setters returned early.
    void tinyChangesAreNoChange()
    {
        TestObject o;
        const int calls = o.markDirtyCalls();
        o.setPosition({1e-13, 0});
        o.setRotation(1e-13);
        QCOMPARE(o.position(), QPointF(0, 0));
        QCOMPARE(o.rotation(), 0.0);
        QCOMPARE(o.markDirtyCalls(), calls);
    }

    void keepAspectScaling_data()
    {
        QTest::addColumn<QPointF>("current");
        QTest::addColumn<QPointF>("requested");
        QTest::addColumn<QPointF>("target");
        // The factors are 4/2 = 2 and 1/1 = 1. Their mean, 1.5, multiplies both current values: (2
        // * 1.5, 1 * 1.5) = (3, 1.5), so the 2:1 ratio survives.
        QTest::newRow("2:1 to 4:1") << QPointF(2, 1) << QPointF(4, 1) << QPointF(3, 1.5);
        // No factor can be formed from a current x of 0. The expected value is the mean of the
        // request, (4 + 2) / 2 = 3, on both axes.
        QTest::newRow("zero x") << QPointF(0, 1) << QPointF(4, 2) << QPointF(3, 3);
        QTest::newRow("uniform") << QPointF(1, 1) << QPointF(2, 2) << QPointF(2, 2);
        // Both factors are -1, so the sign must pass through the mean: mirroring on both axes is
        // allowed while the aspect is kept.
        QTest::newRow("mirror") << QPointF(1, 1) << QPointF(-1, -1) << QPointF(-1, -1);
    }
    void keepAspectScaling()
    {
        QFETCH(QPointF, current);
        QFETCH(QPointF, requested);
        QFETCH(QPointF, target);
        TestObject o;
        // The starting scale is set with the aspect lock off so that it is taken as given. With
        // the lock on, (2, 1) asked of a fresh object at (1, 1) would become (1.5, 1.5) and the
        // rows would start from the wrong ratio.
        o.setKeepAspect(false);
        o.setScale(current);
        o.setKeepAspect(true);
        o.setScale(requested);
        QCOMPARE(o.scale(), target);
    }

    // With the lock off the two axes are independent, so x can be mirrored alone: the point (2, 3)
    // maps to (-2, 3).
    void scaleWithoutKeepAspectIsTaken()
    {
        TestObject o;
        o.setKeepAspect(false);
        o.setScale({-1, 1});
        QCOMPARE(o.scale(), QPointF(-1, 1));
        QCOMPARE(o.transform().map(QPointF(2, 3)), QPointF(-2, 3));
    }

    // A scale change counts as a geometry change, unlike a move, because fill spacing and inset
    // are converted to local units through the scale. The rebuild is queued in the document and
    // not run at once, and the two setter calls together raise the version by exactly one.
    void scaleChangeBumpsGeometryAndSchedulesRebuild()
    {
        MarkDocument doc;
        TestObject* o = addTo(doc);
        const quint64 v = o->geometryVersion();
        o->setKeepAspect(false);
        o->setScale({2, 1});
        QCOMPARE(o->geometryVersion(), v + 1);
        QVERIFY(doc.hasPendingGeometryRebuilds());
    }

    // Builds the chain leaf, inner, outer with counts of -5, 2 and 4. The negative count is stored
    // as 0, yet the leaf's effective count is 4, because the outermost group overrides both the
    // inner group and the leaf's own value.
    void outlineRepeatCount()
    {
        MarkDocument doc;
        TestObject* outer = addTo(doc, MarkObjectType::Group);
        TestObject* inner = addTo(doc, MarkObjectType::Group);
        TestObject* leaf = addTo(doc);
        inner->setParentGroupId(outer->id());
        leaf->setParentGroupId(inner->id());
        outer->setOutlineRepeatCount(4);
        inner->setOutlineRepeatCount(2);
        leaf->setOutlineRepeatCount(-5);
        QCOMPARE(leaf->outlineRepeatCount(), 0);
        QCOMPARE(leaf->effectiveOutlineRepeatCount(), 4); // the outermost group's
        QCOMPARE(outer->effectiveOutlineRepeatCount(), 0); // a group itself marks no outline

        // Without a document the parent id 99 cannot be looked up, so the object falls back to its
        // own count of 3 instead of failing.
        TestObject lone;
        lone.setOutlineRepeatCount(3);
        lone.setParentGroupId(99); // no document: own count
        QCOMPARE(lone.effectiveOutlineRepeatCount(), 3);
    }

    void cyclicParentChainTerminates()
    {
        MarkDocument doc;
        TestObject* a = addTo(doc, MarkObjectType::Group);
        TestObject* b = addTo(doc, MarkObjectType::Group);
        // Each group names the other as its parent. The setter accepts this, so protection against
        // an endless loop has to sit in the code that walks up the chain.
        a->setParentGroupId(b->id());
        b->setParentGroupId(a->id());
        a->setPosition({1, 0});
        // The walk must end: the exact number of steps of a broken chain is
        // not meaningful, but the result is a translation by at most one
        // step per level of the bound, and the same every time.
        const QTransform world = a->worldTransform();
        QVERIFY(world.isTranslating() && !world.isScaling() && !world.isRotating());
        // Here b sits at the origin and a is moved by 1 in x, so dx counts how often the walk
        // passed through a. It is at least 1 for the object's own transform, and at most one more
        // than the walk limit.
        QVERIFY2(world.dx() >= 1 && world.dx() <= MarkObject::kParentWalkLimit + 1,
                 qPrintable(QString::number(world.dx())));
        QCOMPARE(world.dy(), 0.0);
        QCOMPARE(a->worldTransform(), world);

        // A shape inside the cycle still finds its groups' repeat count.
        TestObject* c = addTo(doc);
        c->setOutlineRepeatCount(1);
        c->setParentGroupId(a->id());
        // Both groups get the same count, so the expected 3 does not depend on which of them the
        // bounded walk happens to stop at. The shape's own 1 must lose to it.
        a->setOutlineRepeatCount(3);
        b->setOutlineRepeatCount(3);
        QCOMPARE(c->effectiveOutlineRepeatCount(), 3);
        QCOMPARE(b->effectiveOutlineRepeatCount(), 0); // a group draws no outline itself
    }

    // Clearing an extra transform that is already identity must not mark the object dirty. The
    // total of two later calls comes from one real set and one real clear.
    void clearExtraTransformOnIdentityDoesNothing()
    {
        TestObject o;
        const int calls = o.markDirtyCalls();
        o.clearExtraTransform();
        QCOMPARE(o.markDirtyCalls(), calls);
        o.setExtraTransform(QTransform::fromScale(-1, 1));
        o.clearExtraTransform();
        QCOMPARE(o.markDirtyCalls(), calls + 2);
        QVERIFY(o.extraTransform().isIdentity());
    }

    // The earlier mirror must be gone, not multiplied in. The point check alone could miss that,
    // since (0, 2) lies on the mirror axis, so the whole matrix is compared as well.
    void shearReplacesPreviousExtraTransform()
    {
        TestObject o;
        o.setExtraTransform(QTransform::fromScale(-1, 1));
        o.setShear(0.5, 0);
        QTransform expected;
        expected.shear(0.5, 0);
        QCOMPARE(o.extraTransform(), expected);
        QCOMPARE(o.extraTransform().map(QPointF(0, 2)), QPointF(1, 2)); // x' = x + sh*y
    }

    // A local point goes through the steps in a fixed order: subtract the origin, scale, rotate,
    // add the position. Each row isolates a step or an order, and the last one uses all of them.
    void transformChain_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QPointF>("local");
        QTest::addColumn<QPointF>("parent");
        QTest::newRow("translate") << QPointF(5, 6) << 0.0 << QPointF(1, 1) << QPointF(0, 0) << QPointF(1, 1) << QPointF(6, 7);
        QTest::newRow("origin first") << QPointF(0, 0) << 0.0 << QPointF(1, 1) << QPointF(2, 0) << QPointF(2, 0) << QPointF(0, 0);
        // Scaling first gives (2, 0), which a quarter turn takes to (0, 2). Rotating first would
        // give (0, 1), which a scale of (2, 1) leaves at (0, 1).
        QTest::newRow("scale then rotate") << QPointF(0, 0) << 90.0 << QPointF(2, 1) << QPointF(0, 0) << QPointF(1, 0) << QPointF(0, 2);
        // Traced: (2, 0) minus the origin (1, 0) is (1, 0), scaled by 2 is (2, 0), turned by 90
        // degrees is (0, 2), and moved by (10, 0) is (10, 2).
        QTest::newRow("all") << QPointF(10, 0) << 90.0 << QPointF(2, 2) << QPointF(1, 0) << QPointF(2, 0) << QPointF(10, 2);
    }
    void transformChain()
    {
        QFETCH(QPointF, position);
        QFETCH(double, rotation);
        QFETCH(QPointF, scale);
        QFETCH(QPointF, origin);
        QFETCH(QPointF, local);
        QFETCH(QPointF, parent);
        TestObject o;
        // Needed for the rows with a scale of (2, 1), which the aspect lock would turn into a
        // uniform scale.
        o.setKeepAspect(false);
        o.setPosition(position);
        o.setRotation(rotation);
        o.setScale(scale);
        o.setOrigin(origin);
        const QPointF got = o.transform().map(local);
        QVERIFY2(std::abs(got.x() - parent.x()) < 1e-9 && std::abs(got.y() - parent.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
    }

    // The order shows in the signs. Mirroring before the rotation would send (1, 0) to (-1, 0) and
    // then to (0, -1); mirroring after the move would put x at -100.
    void extraTransformAppliesAfterRotation()
    {
        TestObject o;
        o.setRotation(90);
        o.setExtraTransform(QTransform::fromScale(-1, 1));
        o.setPosition({100, 0});
        // (1,0) rotated to (0,1), mirrored in x stays (0,1), then moved.
        const QPointF got = o.transform().map(QPointF(1, 0));
        QVERIFY(std::abs(got.x() - 100) < 1e-9 && std::abs(got.y() - 1) < 1e-9);
    }

    void worldTransformFollowsParent()
    {
        MarkDocument doc;
        TestObject* group = addTo(doc, MarkObjectType::Group);
        TestObject* child = addTo(doc);
        child->setParentGroupId(group->id());
        child->setPosition({1, 2});
        group->setPosition({10, 0});
        QCOMPARE(child->worldTransform().map(QPointF(0, 0)), QPointF(11, 2));
        // QTransform multiplies left to right, so the child's transform is applied first and the
        // group's after it. Swapping the factors would only agree for pure translations.
        QCOMPARE(child->worldTransform(), child->transform() * group->worldTransform());

        // A parent id that no object in the document has is treated like having no parent.
        TestObject* orphan = addTo(doc);
        orphan->setParentGroupId(12345);
        orphan->setPosition({3, 3});
        QCOMPARE(orphan->worldTransform(), orphan->transform());
    }

    // Leaving a group and joining again: the world transform is the local
    // one outside, and the chain again inside, after every move.
    void worldTransformAcrossUngroupAndRegroup()
    {
        MarkDocument doc;
        TestObject* group = addTo(doc, MarkObjectType::Group);
        TestObject* child = addTo(doc);
        group->setPosition({10, 0});
        child->setParentGroupId(group->id());
        child->setPosition({1, 2});
        QCOMPARE(child->worldTransform().map(QPointF(0, 0)), QPointF(11, 2));
        // Parent id 0 means no group. The child's stored position is kept when it leaves, so it
        // jumps from (11, 2) to (1, 2) in world terms.
        child->setParentGroupId(0);
        QCOMPARE(child->worldTransform(), child->transform());
        child->setPosition({4, 4});
        QCOMPARE(child->worldTransform().map(QPointF(0, 0)), QPointF(4, 4));
        child->setParentGroupId(group->id());
        QCOMPARE(child->worldTransform().map(QPointF(0, 0)), QPointF(14, 4));
        child->setPosition({5, 5});
        QCOMPARE(child->worldTransform().map(QPointF(0, 0)), QPointF(15, 5));
        QCOMPARE(child->inverseWorldTransform().map(QPointF(15, 5)), QPointF(0, 0));
        // The document hands ownership back, so the object outlives its removal here and can still
        // be asked for its transform.
        const std::unique_ptr<MarkObject> out = doc.removeObject(child->id());
        QCOMPARE(out->worldTransform(), out->transform()); // no document: no parent
    }

    // A scale of 0 on x flattens the object to a line, so the matrix has no inverse. Callers get
    // identity, which means a point mapped through it comes back unchanged.
    void inverseOfSingularIsIdentity()
    {
        TestObject o;
        o.setKeepAspect(false);
        o.setScale({0, 1});
        QVERIFY(o.inverseWorldTransform().isIdentity());
    }

    // Converts a rotation made in the object's own terms to the turn seen after the extra
    // transform. A mirror reverses the sense, so 30 becomes -30, while a uniform scale leaves it
    // alone; a singular matrix gives no usable direction and the angle is returned unchanged.
    void visualRotationDelta_data()
    {
        QTest::addColumn<QTransform>("extra");
        QTest::addColumn<double>("expected");
        QTest::newRow("identity") << QTransform() << 30.0;
        QTest::newRow("singular") << QTransform(0, 0, 0, 0, 0, 0) << 30.0;
        QTest::newRow("mirror x") << QTransform::fromScale(-1, 1) << -30.0;
        QTest::newRow("uniform scale") << QTransform::fromScale(2, 2) << 30.0;
    }
    void visualRotationDelta()
    {
        QFETCH(QTransform, extra);
        QFETCH(double, expected);
        TestObject o;
        o.setExtraTransform(extra);
        QVERIFY(std::abs(o.visualRotationDelta(30) - expected) < 1e-9);
    }

    void worldRotation()
    {
        TestObject o;
        o.setRotation(30);
        QVERIFY(std::abs(o.worldRotation() - 30) < 1e-9);
    }

    // The hit test looks at the outline and not at the area. With a tolerance of 0.1, a point 0.05
    // from the left edge hits, but the centre, 5 away from every edge, does not.
    void hitTest()
    {
        TestObject o;
        o.setPath(TestObject::rect(0, 0, 10, 10));
        QVERIFY(o.hitTest({0.05, 5}, 0.1));   // on the edge
        QVERIFY(!o.hitTest({5, 5}, 0.1));     // inside, far from the edges
        QVERIFY(!o.hitTest({20, 20}, 0.1));   // outside the grown bounds

        QPainterPath big;
        // Builds a zigzag of 6000 line elements between x 0 and 10, rising 0.001 a step up to y
        // 5.999, so (5, 3) lies well inside its bounds.
        big.moveTo(0, 0);
        for (int i = 0; i < 6000; ++i)
            big.lineTo(i % 2 ? 10 : 0, i * 0.001);
        TestObject dense;
        dense.setPath(big);
        QVERIFY(dense.hitTest({5, 3}, 0.01)); // bounds alone decide
    }

    // The hit point is given in world coordinates. After the move the left edge is at x 100, so
    // the place where it used to be must no longer hit.
    void hitTestFollowsWorldTransform()
    {
        TestObject o;
        o.setPath(TestObject::rect(0, 0, 10, 10));
        o.setPosition({100, 0});
        QVERIFY(o.hitTest({100.05, 5}, 0.1));
        QVERIFY(!o.hitTest({0.05, 5}, 0.1));
    }

    void worldCachesRefreshAfterMarkDirty()
    {
        TestObject o;
        o.setPath(TestObject::rect(0, 0, 2, 2));
        // Reading the bounds before the move fills the cache; without this read, the checks below
        // could not show that it is refreshed. The local points must stay where they were.
        QCOMPARE(o.worldBounds(), QRectF(0, 0, 2, 2));
        o.setPosition({5, 5});
        QCOMPARE(o.worldBounds(), QRectF(5, 5, 2, 2));
        QCOMPARE(o.worldPath().boundingRect(), QRectF(5, 5, 2, 2));
        QCOMPARE(o.worldPoints().first().first(), QPointF(5, 5));
        QCOMPARE(o.localPoints().first().first(), QPointF(0, 0));
    }

    // Valid fill groups are 0 to 2. An index on either side yields default parameters and no fill
    // instead of reading outside the array.
    void fillGroupIndexOutOfRange()
    {
        TestObject o;
        QVERIFY(o.fillParams(3) == FillParams());
        QVERIFY(o.fillParams(-1) == FillParams());
        QVERIFY(!o.hasFill(-1));
        QVERIFY(!o.hasFill(3));
    }

    void copyBaseWithoutTypeKeepsTypeAndName()
    {
        TestObject source(MarkObjectType::Text);
        source.setId(42);
        source.setName(QStringLiteral("src"));
        source.setPosition({3, 4});
        source.setLayerId(7);
        source.setOutlineRepeatCount(5);
        TestObject target(MarkObjectType::Shape);
        target.setName(QStringLiteral("dst"));
        // The flag decides whether the type is copied. The id is copied in both cases, so a target
        // meant to live beside its source in one document needs a new id.
        source.copyBaseTo(target, false);
        QCOMPARE(target.type(), MarkObjectType::Shape);
        QCOMPARE(target.name(), QStringLiteral("dst"));
        QCOMPARE(target.id(), quint64(42));
        QCOMPARE(target.position(), QPointF(3, 4));
        QCOMPARE(target.layerId(), quint64(7));
        QCOMPARE(target.outlineRepeatCount(), 5);
        QCOMPARE(target.transform(), source.transform());

        TestObject typed(MarkObjectType::Shape);
        source.copyBaseTo(typed, true);
        QCOMPARE(typed.type(), MarkObjectType::Text);
    }

    void notifyingSetters_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<int>("notifications");
        QTest::newRow("layer") << "layer" << 0;
        QTest::newRow("bitmapLayer") << "bitmapLayer" << 1;
        QTest::newRow("clearBitmapLayer") << "clearBitmapLayer" << 1;
        QTest::newRow("bitmapInvert") << "bitmapInvert" << 1;
        QTest::newRow("locked") << "locked" << 1;
        QTest::newRow("visible") << "visible" << 0;
        QTest::newRow("position") << "position" << 0;
    }
    void notifyingSetters()
    {
        QFETCH(QString, setter);
        QFETCH(int, notifications);
        MarkDocument doc;
        TestObject* o = addTo(doc);
        o->setBitmapLayer(3); // so clearing it is a change
        // The spy is created after the preparing call, so the signal from that call is not
        // counted.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        if (setter == "layer")
            o->setLayerId(5);
        else if (setter == "bitmapLayer")
            o->setBitmapLayer(9);
        else if (setter == "clearBitmapLayer")
            o->clearBitmapLayer();
        else if (setter == "bitmapInvert")
            o->setBitmapInvert(true);
        else if (setter == "locked")
            o->setLocked(true);
        else if (setter == "visible")
            o->setVisible(false);
        else
            o->setPosition({1, 1});
        QCOMPARE(changed.count(), notifications);
        // Clearing does not store a special value the caller has to know: the bitmap layer then
        // reads the same as the object's own layer.
        if (setter == "clearBitmapLayer")
            QCOMPARE(o->bitmapLayer(), o->layerId());
    }

    void outlinePen()
    {
        const QPen solid = MarkObject::makeOutlinePen(Qt::red, false);
        QCOMPARE(solid.style(), Qt::SolidLine);
        QCOMPARE(solid.capStyle(), Qt::SquareCap);
        QCOMPARE(solid.joinStyle(), Qt::BevelJoin);
        // A cosmetic pen of width 0 draws one pixel wide at any zoom. Dashes use a flat cap
        // because a square one would lengthen each dash into the gap beside it.
        QVERIFY(solid.isCosmetic());
        QCOMPARE(solid.widthF(), 0.0);
        QCOMPARE(solid.color(), QColor(Qt::red));
        const QPen dashed = MarkObject::makeOutlinePen(Qt::red, true);
        QCOMPARE(dashed.style(), Qt::DashLine);
        QCOMPARE(dashed.capStyle(), Qt::FlatCap);
    }
};

// Runs without a GUI application, which is enough for paths, transforms and pens. The generated
// moc code is included below because the Q_OBJECT class is defined in this source and has no
// header.
QTEST_GUILESS_MAIN(TestMarkObject)
#include "tst_markobject.moc"
