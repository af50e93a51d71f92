/*
 * Checks how a mark object turns its outline and the parameters of its fill groups into hatch
 * lines, and when those results are recomputed. A rebuild produces the closed outline and any
 * inset outline; the hatch, its line list, the joined hatch of all groups and the world versions
 * are then derived from these on request. The rough preview works from the outline directly and
 * needs no rebuild. Free-standing objects are rebuilt by hand, while those in a MarkDocument have
 * rebuilds queued and run by a flush. Helper classes count outline reads or supply a fixed hatch.
 */
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/markgroup.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Fields not set here, such as the angle, keep their FillParams defaults. An inset of 0 lets the
// hatch reach the outline itself.
FillParams parallel(double spacing, double inset = 0.0)
{
    FillParams f;
    f.type = FillParams::Parallel;
    f.spacing = spacing;
    f.inset = inset;
    return f;
}

// The object belongs to no document, so nothing rebuilds it for the caller: fills stay empty until
// rebuildGeometryCache() is called or it is added to a document that schedules one.
std::unique_ptr<TestObject> square(double size = 10.0)
{
    auto o = std::make_unique<TestObject>();
    o->setPath(TestObject::rect(0, 0, size, size));
    return o;
}

// Counts outline reads, so a test can tell a cached answer from a new one.
class CountingObject : public TestObject
{
public:
    const QPainterPath& localPath() const override
    {
        // Each call is counted, including those made inside the base class, since the function is
        // virtual. Tests compare the difference between two readings rather than absolute values.
        ++reads;
        return TestObject::localPath();
    }
    // Mutable because localPath() is const and still has to count.
    mutable int reads = 0;
};

// A class that replaces the group hatch, as the text class does.
class FixedHatchObject : public TestObject
{
public:
    using MarkObject::localFillPath;
    // The group index is ignored, so every group gets the same hatch. Overriding this one overload
    // would hide the version without an argument, which the using declaration above keeps
    // callable.
    const QPainterPath& localFillPath(int) const override { return hatch; }
    QPainterPath hatch;
};

// Allows 1e-9 of slack on each side, so a hatch line that ends at -1e-10 through rounding still
// counts as inside an outline starting at 0.
bool within(const QRectF& inner, const QRectF& outer)
{
    const double e = 1e-9;
    return inner.left() >= outer.left() - e && inner.top() >= outer.top() - e
        && inner.right() <= outer.right() + e && inner.bottom() <= outer.bottom() + e;
}

// Every fill answer an object gives, both overloads of each query.
void asksEveryFillQuery(const MarkObject& o)
{
    // The results are dropped because the calls matter for the caches they may fill. An answer
    // wrongly kept from here would show in a later comparison.
    o.localFillPath();
    o.worldFillPath();
    o.localFillLines();
    o.localFillLinesRough(0.5);
    o.fillLinesStale();
    o.cachedClosedPath();
    for (int g = 0; g < MarkObject::kFillGroupCount; ++g) {
        o.localFillPath(g);
        o.worldFillPath(g);
        o.localFillLines(g);
        o.localFillLinesRough(g, 0.5);
        o.getFillBoundary(g);
        o.cachedInsetPath(g);
    }
}

void compareFillAnswers(const MarkObject& actual, const MarkObject& expected)
{
    // A failing QCOMPARE returns from this helper only, so the calling test is marked as failed
    // but carries on with its next statement.
    QCOMPARE(actual.isGeometryCacheValid(), expected.isGeometryCacheValid());
    QCOMPARE(actual.localFillPath(), expected.localFillPath());
    QCOMPARE(actual.worldFillPath(), expected.worldFillPath());
    QCOMPARE(actual.localFillLines(), expected.localFillLines());
    // The minimum spacing is the same 0.5 that asksEveryFillQuery uses, so a preview cached by
    // that helper is the one compared here.
    QCOMPARE(actual.localFillLinesRough(0.5), expected.localFillLinesRough(0.5));
    QCOMPARE(actual.fillLinesStale(), expected.fillLinesStale());
    QCOMPARE(actual.cachedClosedPath(), expected.cachedClosedPath());
    for (int g = 0; g < MarkObject::kFillGroupCount; ++g) {
        QCOMPARE(actual.localFillPath(g), expected.localFillPath(g));
        QCOMPARE(actual.worldFillPath(g), expected.worldFillPath(g));
        QCOMPARE(actual.localFillLines(g), expected.localFillLines(g));
        QCOMPARE(actual.localFillLinesRough(g, 0.5), expected.localFillLinesRough(g, 0.5));
        QCOMPARE(actual.getFillBoundary(g), expected.getFillBoundary(g));
        QCOMPARE(actual.cachedInsetPath(g), expected.cachedInsetPath(g));
    }
}

} // namespace

class TestMarkObjectFill : public QObject
{
    Q_OBJECT
private slots:
    void nothingBeforeTheFirstRebuild()
    {
        auto o = square();
        // The queries are made once before the rebuild and again after it. The early ones may
        // cache an empty answer, which the rebuild has to replace.
        o->setFillParams(0, parallel(1));
        QVERIFY(!o->isGeometryCacheValid());
        QVERIFY(o->localFillPath(0).isEmpty());
        QVERIFY(o->getFillBoundary(0).isEmpty());
        QVERIFY(o->localFillPath().isEmpty());
        QVERIFY(o->localFillLines(0).isEmpty());
        o->rebuildGeometryCache();
        QVERIFY(o->isGeometryCacheValid());
        QVERIFY(!o->localFillPath(0).isEmpty());
        QVERIFY(!o->localFillPath().isEmpty()); // the rebuild made the joined hatch stale again
        QVERIFY(!o->localFillLines(0).isEmpty());
        QVERIFY(within(o->localFillPath(0).boundingRect(), QRectF(0, 0, 10, 10)));
    }

    void boundaryAndLocalInset_data()
    {
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<double>("inset");
        QTest::addColumn<QRectF>("boundary");
        QTest::addColumn<bool>("insetBuilt");
        QTest::newRow("no inset: the closed outline")
            << QPointF(1, 1) << 0.0 << QRectF(0, 0, 10, 10) << false;
        // The inset is given in world units and divided by the mean size of the scale factors: 0.5
        // / 2 = 0.25 on each side, leaving 10 - 2 * 0.25 = 9.5.
        QTest::newRow("inset 0.5 at scale 2 is 0.25 locally")
            << QPointF(2, 2) << 0.5 << QRectF(0.25, 0.25, 9.5, 9.5) << true;
        // The mean factor here is 5e-8. Dividing by it would give an inset of 2e7 and wipe out the
        // outline, so the inset of 1 is applied as it is and leaves 8 by 8.
        QTest::newRow("tiny scale: inset unscaled")
            << QPointF(1e-7, 0) << 1.0 << QRectF(1, 1, 8, 8) << true;
        // The factors are averaged by magnitude: (1 + 3) / 2 = 2, so the inset is 2 / 2 = 1. A
        // signed mean would be 1 and would leave 6 by 6 instead.
        QTest::newRow("mean of mixed factors")
            << QPointF(-1, 3) << 2.0 << QRectF(1, 1, 8, 8) << true;
    }
    void boundaryAndLocalInset()
    {
        QFETCH(QPointF, scale);
        QFETCH(double, inset);
        QFETCH(QRectF, boundary);
        QFETCH(bool, insetBuilt);
        auto o = square();
        o->setKeepAspect(false);
        o->setScale(scale);
        o->setFillParams(0, parallel(1, inset));
        o->rebuildGeometryCache();
        QCOMPARE(o->getFillBoundary(0).boundingRect(), boundary);
        // With no inset there is no separate inset outline, and the boundary comes from the closed
        // one. The closed outline is in local units, so neither scale nor inset may change it.
        QCOMPARE(o->cachedInsetPath(0).isEmpty(), !insetBuilt);
        QCOMPARE(o->cachedClosedPath().boundingRect(), QRectF(0, 0, 10, 10));
    }

    // The inset outline depends on the scale, so a scale change makes the cache invalid and queues
    // a rebuild. An inset of 1 at scale 2 is 0.5 locally, which leaves 9 by 9 starting at 0.5.
    void scaleChangeInvalidatesAnInset()
    {
        MarkDocument doc;
        auto owned = square();
        TestObject* o = owned.get();
        doc.addObject(std::move(owned));
        o->setFillParams(0, parallel(1, 1));
        doc.flushPendingGeometryRebuilds();
        QVERIFY(o->isGeometryCacheValid());
        o->setScale({2, 2});
        QVERIFY(!o->isGeometryCacheValid());
        QVERIFY(doc.hasPendingGeometryRebuilds());
        doc.flushPendingGeometryRebuilds();
        QCOMPARE(o->getFillBoundary(0).boundingRect(), QRectF(0.5, 0.5, 9, 9));
    }

    void hatchSpacingFollowsTheScale()
    {
        auto o = square();
        o->setFillParams(0, parallel(1));
        o->rebuildGeometryCache();
        const int plain = o->localFillPath(0).elementCount();
        o->setScale({0.5, 0.5}); // spacing 1 mm after scaling: 2 locally
        o->rebuildGeometryCache();
        const int scaled = o->localFillPath(0).elementCount();
        // Twice the local spacing should give about half the elements. The comparison allows a
        // difference of 2, because the number of lines that fit need not halve exactly.
        QVERIFY2(scaled * 2 <= plain + 2 && scaled * 2 >= plain - 2,
                 qPrintable(QString("%1 %2").arg(plain).arg(scaled)));
    }

    void spacingChangeNeedsNoRebuild()
    {
        MarkDocument doc;
        auto owned = square();
        TestObject* o = owned.get();
        doc.addObject(std::move(owned));
        o->setFillParams(0, parallel(1));
        // With true as the second argument the rebuild is done by the time the call returns, so
        // the hatch can be read on the next line without a flush.
        doc.scheduleGeometryRebuild(o->id(), true);
        const int before = o->localFillPath(0).elementCount();
        const quint64 version = o->geometryVersion();
        QVERIFY(before > 0);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);

        // Spacing does not affect the boundary. The version stays, nothing is queued, and the
        // denser hatch is made from the existing boundary when it is next read.
        o->setFillParams(0, parallel(0.5));
        QCOMPARE(o->geometryVersion(), version);
        QVERIFY(!doc.hasPendingGeometryRebuilds());
        QVERIFY(o->localFillPath(0).elementCount() > before);

        FillParams same = o->fillParams(0);
        same.inset = 1e-13; // equal by the comparison rule
        o->setFillParams(0, same);
        // The stored inset is still 0, so parameters judged equal are dropped as a whole and
        // cannot creep by small steps.
        QCOMPARE(o->fillParams(0).inset, 0.0);
        QCOMPARE(o->geometryVersion(), version);

        // An inset change does affect the boundary, so this takes the other route: one version
        // step and a queued rebuild.
        o->setFillParams(0, parallel(0.5, 1)); // inset changed: rebuild queued
        QCOMPARE(o->geometryVersion(), version + 1);
        QVERIFY(doc.hasPendingGeometryRebuilds());
        QCOMPARE(changed.count(), 0); // the document is not notified
    }

    void setFillEnabled_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("expected");
        // Switching on needs a pattern, so type 0 becomes 1, while an existing type such as 4 is
        // kept. Switching off writes 0 over the type, so switching on again afterwards gives 1 and
        // not the earlier pattern.
        QTest::newRow("on from none: parallel") << 0 << true << 1;
        QTest::newRow("on keeps a bow") << 4 << true << 4;
        QTest::newRow("off") << 4 << false << 0;
    }
    void setFillEnabled()
    {
        QFETCH(int, type);
        QFETCH(bool, on);
        QFETCH(int, expected);
        TestObject o;
        FillParams f = parallel(0.3, 0.7);
        f.type = type;
        f.angle = 30;
        o.setFillParams(1, f);
        // Read after the parameters are in place, since setting the inset of 0.7 may itself raise
        // the version. Toggling the fill must leave it alone.
        const quint64 version = o.geometryVersion();
        o.setFillEnabled(1, on);
        QCOMPARE(o.fillParams(1).type, expected);
        QCOMPARE(o.fillParams(1).spacing, 0.3);
        QCOMPARE(o.fillParams(1).angle, 30.0);
        QCOMPARE(o.geometryVersion(), version); // the inset stays
        o.setFillEnabled(5, true);              // ignored
    }

    // A group has no rebuild of its own: neither a direct geometry notice nor an inset change,
    // which would queue one for a shape, may raise its version or leave work pending.
    void groupGeometryChangeIsIgnored()
    {
        MarkDocument doc;
        auto owned = std::make_unique<MarkGroup>();
        MarkGroup* g = owned.get();
        doc.addObject(std::move(owned));
        const quint64 version = g->geometryVersion();
        g->onGeometryChanged();
        g->setFillParams(0, parallel(1, 2)); // an inset change of a group schedules nothing
        QCOMPARE(g->geometryVersion(), version);
        QVERIFY(!doc.hasPendingGeometryRebuilds());
    }

    // While a rebuild is outstanding, the last hatch stays on show instead of vanishing. Both
    // answers are read before the cache is made stale, so there is an old result to keep.
    void staleCacheKeepsShowingTheOldHatch()
    {
        auto o = square();
        o->setFillParams(0, parallel(1));
        o->rebuildGeometryCache();
        const QPainterPath joined = o->localFillPath();
        const QList<QLineF> lines = o->localFillLines(0);
        QVERIFY(!joined.isEmpty());
        QVERIFY(!lines.isEmpty());
        o->onGeometryChanged();
        QVERIFY(!o->isGeometryCacheValid());
        QCOMPARE(o->localFillPath(), joined);
        QCOMPARE(o->localFillLines(0), lines);
    }

    void joinedHatchOfAStaleCacheIsEmptyUntilRebuilt()
    {
        auto o = square();
        o->setFillParams(0, parallel(1));
        o->setFillParams(2, parallel(2));
        // Asked before the first rebuild, so that an empty joined hatch is already cached when the
        // rebuild comes.
        QVERIFY(o->localFillPath().isEmpty());
        o->rebuildGeometryCache();
        const QPainterPath joined = o->localFillPath();
        // The joined hatch is the groups' hatches put one after another, so element and line
        // counts add up. Group 1 has no fill and adds nothing.
        QCOMPARE(joined.elementCount(),
                 o->localFillPath(0).elementCount() + o->localFillPath(2).elementCount());
        QCOMPARE(o->localFillLines().size(),
                 o->localFillLines(0).size() + o->localFillLines(2).size());
    }

    void worldHatchFollowsTheTransform()
    {
        auto o = square();
        o->setFillParams(0, parallel(1));
        o->rebuildGeometryCache();
        // Moving the object needs no rebuild, because the local hatch is unchanged and just mapped
        // again. It is read after each of two moves, so a world path kept from the first would
        // show at the second; positions are absolute, so the second gives (0, 50), not (100, 50).
        o->setPosition({100, 0});
        QCOMPARE(o->worldFillPath(0).boundingRect(),
                 o->localFillPath(0).boundingRect().translated(100, 0));
        QCOMPARE(o->worldFillPath().boundingRect(), o->worldFillPath(0).boundingRect());
        o->setPosition({0, 50});
        QCOMPARE(o->worldFillPath(0).boundingRect(),
                 o->localFillPath(0).boundingRect().translated(0, 50));
    }

    void previewIsCachedPerMinimumSpacing()
    {
        CountingObject o;
        o.setPath(TestObject::rect(0, 0, 10, 10));
        // The requested spacing of 0.1 is finer than the 0.5 minimum passed below, so the minimum
        // sets how dense the preview is.
        o.setFillParams(0, parallel(0.1, 2)); // the preview ignores the inset
        const QList<QLineF> first = o.localFillLinesRough(0, 0.5);
        // The same minimum spacing again must be answered without reading the outline. A different
        // one costs exactly one more read, and at 0.6 yields fewer lines than at 0.5.
        const int reads = o.reads;
        QVERIFY(!first.isEmpty());
        QCOMPARE(o.localFillLinesRough(0, 0.5), first);
        QCOMPARE(o.reads, reads);
        const QList<QLineF> coarser = o.localFillLinesRough(0, 0.6);
        QCOMPARE(o.reads, reads + 1);
        QVERIFY(coarser.size() < first.size());
        // Collects the area the preview covers. A line running right to left gives a rectangle of
        // negative width, which normalized() puts in order. An applied inset of 2 would show as an
        // extent from 2 to 8 instead of 0 to 10.
        QRectF extent;
        for (const QLineF& l : first)
            extent |= QRectF(l.p1(), l.p2()).normalized();
        QCOMPARE(extent.left(), 0.0);
        QCOMPARE(extent.right(), 10.0);
        QVERIFY(!o.isGeometryCacheValid()); // needs none
    }

    void previewOfAllGroups()
    {
        TestObject o;
        o.setPath(TestObject::rect(0, 0, 10, 10));
        // With no active group the combined preview is empty. After that it has as many lines as
        // the previews of groups 0 and 2 together.
        QVERIFY(o.localFillLinesRough(0.5).isEmpty());
        o.setFillParams(0, parallel(1));
        o.setFillParams(2, parallel(2));
        QCOMPARE(o.localFillLinesRough(0.5).size(),
                 o.localFillLinesRough(0, 0.5).size() + o.localFillLinesRough(2, 0.5).size());
    }

    void curvesContributeNoSegment()
    {
        FixedHatchObject o;
        o.setPath(TestObject::rect(0, 0, 1, 1));
        o.hatch.moveTo(0, 0);
        o.hatch.lineTo(1, 0);
        // The curve is left out entirely and does not move the starting point either: the next
        // segment runs from (1, 0), the end of the last line, and not from the curve's end at (5,
        // 5).
        o.hatch.cubicTo(3, 3, 4, 4, 5, 5);
        o.hatch.lineTo(2, 0);
        o.rebuildGeometryCache();
        QCOMPARE(o.localFillLines(0), (QList<QLineF>{QLineF(0, 0, 1, 0), QLineF(1, 0, 2, 0)}));
    }

    // A group of type None still answers for its boundary after a rebuild. With inset 0 that is
    // the shared closed outline; with inset 1 it would need an inset outline, which is built for
    // active groups, so the answer is empty.
    void boundaryOfAnInactiveGroup_data()
    {
        QTest::addColumn<double>("inset");
        QTest::addColumn<bool>("closed");
        QTest::newRow("inset 1: no inset outline built") << 1.0 << false;
        QTest::newRow("inset 0: the closed outline") << 0.0 << true;
    }
    void boundaryOfAnInactiveGroup()
    {
        QFETCH(double, inset);
        QFETCH(bool, closed);
        auto o = square();
        FillParams f = parallel(1, inset);
        f.type = FillParams::None;
        o->setFillParams(1, f);
        o->rebuildGeometryCache();
        QVERIFY(o->isGeometryCacheValid());
        QCOMPARE(o->getFillBoundary(1).isEmpty(), !closed);
        if (closed)
            QCOMPARE(o->getFillBoundary(1), o->cachedClosedPath());
    }

    // Groups outside 0 to 2 are harmless in both directions: reading gives an empty result, and
    // writing is ignored, so hasFill() stays false.
    void outOfRangeGroupsAnswerEmpty()
    {
        auto o = square();
        o->rebuildGeometryCache();
        QVERIFY(o->localFillPath(3).isEmpty());
        QVERIFY(o->worldFillPath(-1).isEmpty());
        QVERIFY(o->localFillLines(5).isEmpty());
        QVERIFY(o->localFillLinesRough(3, 0.5).isEmpty());
        QVERIFY(o->getFillBoundary(-1).isEmpty());
        QVERIFY(o->cachedInsetPath(3).isEmpty());
        o->setFillParams(-1, parallel(1));
        o->setFillParams(3, parallel(1));
        QVERIFY(!o->hasFill());
    }

    void rebuildIsQuietAndOnlyRedoesWhatIsStale()
    {
        MarkDocument doc;
        auto owned = std::make_unique<CountingObject>();
        CountingObject* o = owned.get();
        o->setPath(TestObject::rect(0, 0, 10, 10));
        doc.addObject(std::move(owned));
        o->setFillParams(0, parallel(1, 1));
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        o->rebuildGeometryCache();
        QCOMPARE(changed.count(), 0);
        // The count is taken after the first rebuild, so the outline reads needed for that one do
        // not matter. A second rebuild with nothing stale adds none, and one after an invalidation
        // adds exactly one.
        const int reads = o->reads;
        o->rebuildGeometryCache(); // nothing stale: the outline is not even read
        QCOMPARE(o->reads, reads);
        o->invalidateGeometryCache();
        QVERIFY(!o->isGeometryCacheValid());
        o->rebuildGeometryCache();
        QCOMPARE(o->reads, reads + 1);
    }

    // An object asked for its fills (or rebuilt) while it had none, then
    // given one, answers as one that had the fill from the start.
    void fillGivenLaterHatchesAsFromTheStart_data()
    {
        // The first two columns choose what happened while the object had no fill. The others
        // choose how the fill then arrives: with a new outline, with an inset, or stored as None
        // and switched on.
        QTest::addColumn<bool>("askFirst");
        QTest::addColumn<bool>("rebuildFirst");
        QTest::addColumn<bool>("reshape");
        QTest::addColumn<double>("inset");
        QTest::addColumn<bool>("viaEnable");
        QTest::newRow("never asked") << false << false << false << 0.0 << false;
        QTest::newRow("asked unfilled") << true << false << false << 0.0 << false;
        QTest::newRow("asked unfilled, enabled") << true << false << false << 0.0 << true;
        QTest::newRow("rebuilt unfilled") << false << true << false << 0.0 << false;
        QTest::newRow("asked and rebuilt unfilled") << true << true << false << 0.0 << false;
        QTest::newRow("rebuilt unfilled, inset") << true << true << false << 1.5 << false;
        QTest::newRow("rebuilt unfilled, then reshaped") << true << true << true << 0.0 << false;
        QTest::newRow("rebuilt unfilled, reshaped, inset") << true << true << true << 1.5 << false;
    }
    void fillGivenLaterHatchesAsFromTheStart()
    {
        QFETCH(bool, askFirst);
        QFETCH(bool, rebuildFirst);
        QFETCH(bool, reshape);
        QFETCH(double, inset);
        QFETCH(bool, viaEnable);
        MarkDocument doc;
        // The long delay keeps a queued rebuild from running by itself during the test, so it
        // happens at the flush below and not at a random point.
        doc.setGeometryDebounceMs(1000);
        auto owned = square();
        TestObject* o = owned.get();
        o->setPosition({20, 30});
        doc.addObject(std::move(owned));
        // The rebuild comes before the questions, so in rows with both the empty answers are
        // given, and possibly cached, on a valid cache. That is the state a later fill must be
        // able to leave.
        if (rebuildFirst)
            doc.scheduleGeometryRebuild(o->id(), true);
        if (askFirst)
            asksEveryFillQuery(*o);
        for (int g = 0; g < MarkObject::kFillGroupCount; ++g) {
            QVERIFY(o->localFillPath(g).isEmpty());
            QVERIFY(o->localFillLinesRough(g, 0.5).isEmpty());
        }
        QCOMPARE(o->isGeometryCacheValid(), rebuildFirst);
        const QPainterPath outline = reshape ? TestObject::rect(0, 0, 14, 6) : TestObject::rect(0, 0, 10, 10);
        if (reshape)
            o->setPath(outline);
        FillParams fill = parallel(0.5, inset);
        fill.angle = 30;
        if (viaEnable) {
            // Stores every parameter except the type, then switches the group on. Since the stored
            // type is None, enabling picks parallel, and the result equals the fill set directly
            // in the other branch.
            FillParams off = fill;
            off.type = FillParams::None;
            o->setFillParams(1, off);
            o->setFillEnabled(1, true);
        } else {
            o->setFillParams(1, fill);
        }
        // Only a changed outline or inset needs a rebuild before the hatch.
        QCOMPARE(o->isGeometryCacheValid(), rebuildFirst && !reshape && inset == 0.0);
        // A flush runs just the rebuilds that were queued. Setting a fill without an inset queues
        // none, so an object still without a valid cache is rebuilt directly.
        doc.flushPendingGeometryRebuilds();
        if (!o->isGeometryCacheValid())
            o->rebuildGeometryCache();

        // The reference object gets its outline, position and fill before its single rebuild and
        // belongs to no document, so it has no history that could leave stale answers.
        TestObject expected;
        expected.setPath(outline);
        expected.setPosition({20, 30});
        expected.setFillParams(1, fill);
        expected.rebuildGeometryCache();
        // Two empty hatches would also compare equal, so the reference must have lines for the
        // comparison to mean anything.
        QVERIFY(!expected.localFillLines(1).isEmpty());
        compareFillAnswers(*o, expected);
    }

    // A copy starts with no cache of its own and hatches as its source; a
    // change to either leaves the other as it was.
    void copyHatchesAsItsSource_data()
    {
        QTest::addColumn<bool>("sourceRebuilt");
        QTest::addColumn<bool>("sourceFilled");
        QTest::addColumn<double>("inset");
        QTest::newRow("filled, rebuilt") << true << true << 0.0;
        QTest::newRow("filled with inset, rebuilt") << true << true << 1.0;
        QTest::newRow("filled, never rebuilt") << false << true << 0.0;
        QTest::newRow("unfilled, rebuilt") << true << false << 0.0;
    }
    void copyHatchesAsItsSource()
    {
        QFETCH(bool, sourceRebuilt);
        QFETCH(bool, sourceFilled);
        QFETCH(double, inset);
        auto source = square();
        // The scale makes the conversion to local units part of the check: spacing 0.5 becomes
        // 0.25 and an inset of 1 becomes 0.5. A copy that lost the scale would hatch differently.
        source->setScale({2, 2});
        if (sourceFilled) {
            source->setFillParams(0, parallel(0.5, inset));
            source->setFillParams(2, parallel(1.0));
        }
        if (sourceRebuilt) {
            source->rebuildGeometryCache();
            asksEveryFillQuery(*source);
        }
        std::unique_ptr<MarkObject> copy = source->clone();
        // Holds for rebuilt sources too: parameters are copied but cached results are not, so a
        // clone has to be rebuilt before it shows a hatch.
        QVERIFY(!copy->isGeometryCacheValid());
        QVERIFY(copy->localFillPath(0).isEmpty());
        // Needed for the row whose source was never rebuilt; otherwise the comparison would set a
        // stale source against a fresh copy.
        source->rebuildGeometryCache();
        copy->rebuildGeometryCache();
        compareFillAnswers(*copy, *source);
        QCOMPARE(!copy->localFillLines().isEmpty(), sourceFilled);

        const QList<QLineF> sourceLines = source->localFillLines();
        // clone() returns the base type, but setPath() is reached through TestObject. The cast
        // relies on the clone having the same class as its source.
        static_cast<TestObject&>(*copy).setPath(TestObject::rect(0, 0, 4, 4));
        copy->setFillParams(0, parallel(0.25));
        copy->rebuildGeometryCache();
        // Checks independence one way: a smaller outline and a denser fill on the copy must not
        // reach the source. The change to the source below then checks the other way, against the
        // copy's 4 by 4 outline.
        QCOMPARE(source->localFillLines(), sourceLines);
        QVERIFY(copy->localFillLines() != sourceLines);
        source->setFillParams(2, parallel(0.3));
        source->rebuildGeometryCache();
        QCOMPARE(copy->cachedClosedPath(), TestObject::rect(0, 0, 4, 4));
    }
};

QTEST_GUILESS_MAIN(TestMarkObjectFill)
#include "tst_markobjectfill.moc"
