/*
 * Checks that an object's placement, fill and outline settings can be captured into an ObjectState
 * and put back. The tests build a small square, change it through its setters, call
 * captureState(), and then either compare two states or hand one to restoreState() on the same or
 * a second object. Around that path they pin down how tolerant state equality is, which neutral
 * values replace NaN fields, what absent or older extras entries lead to, and when a restore
 * rebuilds the geometry cache. No test shares an object with another.
 */
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "document/objectstate.h"

#include <QSignalSpy>
#include <QtTest>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two calls give separate objects with equal outlines, so a source and a target differ only in
// what the test sets on them.
std::unique_ptr<TestObject> shape()
{
    auto o = std::make_unique<TestObject>();
    o->setPath(TestObject::rect(0, 0, 10, 10));
    return o;
}

} // namespace

class TestObjectState : public QObject
{
    Q_OBJECT
private slots:
    void captureHoldsTheBaseEntries()
    {
        auto o = shape();
        o->setLayerId(4);
        o->setBitmapLayer(6);
        o->setOutlineRepeatCount(2);
        const ObjectState s = o->captureState();
        QCOMPARE(s.layerId, quint64(4));
        // A QVariantMap lists its keys in sorted order, so this list has to stay sorted too:
        // digits come before capitals, which puts fill2 ahead of fillFirst.
        const QStringList keys{"bitmapInvert", "bitmapLayer", "fill0", "fill1", "fill2",
                               "fillFirst", "outlineRepeatCount"};
        QCOMPARE(s.extras.keys(), keys);
        // The stored types are checked apart from the values because toULongLong() and toInt()
        // convert, and would accept an entry saved under another numeric type.
        QCOMPARE(s.extras.value("fill1").typeId(), QMetaType::QVariantMap);
        QCOMPARE(s.extras.value("bitmapLayer").typeId(), QMetaType::ULongLong);
        QCOMPARE(s.extras.value("bitmapLayer").toULongLong(), quint64(6));
        QCOMPARE(s.extras.value("outlineRepeatCount").typeId(), QMetaType::Int);
        QCOMPARE(s.extras.value("outlineRepeatCount").toInt(), 2);
    }

    void equality_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("nothing") << "none" << true;
        QTest::newRow("position by 1e-13 from zero (not stored)") << "tinyPosition" << true;
        QTest::newRow("position by 1") << "position" << false;
        QTest::newRow("rotation by 1e-13") << "tinyRotation" << true;
        QTest::newRow("z order 0 and 1e-11") << "zOrder" << false;
        QTest::newRow("extra transform within the shifted rule") << "tinyExtra" << true;
        QTest::newRow("extra transform") << "extra" << false;
        // Locking an object or moving it into a group leaves its captures equal, so comparing
        // states cannot tell that either happened.
        QTest::newRow("locked only") << "locked" << true;
        QTest::newRow("parent group only") << "parent" << true;
        QTest::newRow("fill 1 repeat count only") << "fillRepeat" << false;
        QTest::newRow("visible") << "visible" << false;
        QTest::newRow("name") << "name" << false;
        QTest::newRow("mark order") << "markOrder" << false;
    }
    void equality()
    {
        QFETCH(QString, change);
        QFETCH(bool, equal);
        auto o = shape();
        const ObjectState before = o->captureState();
        // Starts as a copy, so the rows that edit a field directly differ from the first state in
        // that field alone. The other rows go through a setter and a second capture, which also
        // tests what the setter stores.
        ObjectState after = before;
        if (change == "tinyPosition") {
            o->setPosition({1e-13, 0});
            after = o->captureState();
        } else if (change == "position") {
            o->setPosition({1, 0});
            after = o->captureState();
        } else if (change == "tinyRotation") {
            after.rotation += 1e-13;
        } else if (change == "zOrder") {
            after.zOrder = 1e-11;
        } else if (change == "tinyExtra") {
            // The 1e-13 in the translation stands against 0, where a purely relative comparison
            // would see a difference. Shifted by 1 it becomes 1 + 1e-13 against 1, which is within
            // tolerance.
            after.extraTransform = QTransform(1 + 1e-13, 0, 0, 1, 1e-13, 0);
        } else if (change == "extra") {
            after.extraTransform = QTransform::fromScale(-1, 1);
        } else if (change == "locked") {
            o->setLocked(true);
            after = o->captureState();
        } else if (change == "parent") {
            o->setParentGroupId(9);
            after = o->captureState();
        } else if (change == "fillRepeat") {
            // Read, changed and written back, so that the repeat count is the only part of fill 1
            // that differs.
            FillParams f = o->fillParams(1);
            f.repeatCount = 3;
            o->setFillParams(1, f);
            after = o->captureState();
        } else if (change == "visible") {
            o->setVisible(false);
            after = o->captureState();
        } else if (change == "name") {
            after.name = "x";
        } else if (change == "markOrder") {
            after.markOrder = 1;
        }
        QCOMPARE(before == after, equal);
        // Checked on its own so that the two operators cannot come to disagree.
        QCOMPARE(before != after, !equal);
    }

    void restoreMakesTheObjectMatch()
    {
        auto source = shape();
        source->setPosition({3, 4});
        source->setRotation(30);
        // Switched off before the scale is set, as the factors 2 and -1 do not keep the aspect.
        source->setKeepAspect(false);
        source->setScale({2, -1});
        source->setOrigin({1, 1});
        source->setShear(0.25, 0);
        source->setVisible(false);
        source->setZOrder(2);
        source->setMarkOrder(5);
        source->setLayerId(7);
        source->setBitmapLayer(8);
        source->setName("a");
        FillParams f;
        f.type = FillParams::Parallel;
        f.spacing = 0.5;
        source->setFillParams(2, f);
        source->setFillFirst(true);
        source->setOutlineRepeatCount(0);
        const ObjectState s = source->captureState();

        // A fresh object, so any setting found on it below can only have come through the state.
        auto target = shape();
        target->restoreState(s);
        // State equality is tolerant and passes over some fields, so the getters below check the
        // restored values themselves.
        QVERIFY(target->captureState() == s);
        QCOMPARE(target->position(), QPointF(3, 4));
        QCOMPARE(target->scale(), QPointF(2, -1));
        QVERIFY(target->fillParams(2) == f);
        QCOMPARE(target->bitmapLayer(), quint64(8));
        QCOMPARE(target->outlineRepeatCount(), 0);
        // The state is restored part by part; this shows that the matrix made from those parts
        // agrees as well.
        QVERIFY(target->transform() == source->transform());
    }

    void snapshotRoundTrip_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QPointF>("scale");
        QTest::addColumn<QTransform>("extra");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<bool>("invert");
        QTest::newRow("neutral") << QPointF(0, 0) << 0.0 << QPointF(1, 1) << QTransform() << 1
                                 << false;
        // The repeat count of 0 is a real value and must come back as 0, not be taken for a
        // missing entry.
        QTest::newRow("mirrored and sheared")
            << QPointF(-4, 9.5) << -170.0 << QPointF(-1, 2) << QTransform(1, 0.3, 0.2, 1, 0, 0)
            << 0 << true;
        QTest::newRow("tiny and huge") << QPointF(1e-12, 1e12) << 1e-9 << QPointF(1e-6, 1e6)
                                       << QTransform::fromScale(1, -1) << 7 << false;
    }
    void snapshotRoundTrip()
    {
        QFETCH(QPointF, position);
        QFETCH(double, rotation);
        QFETCH(QPointF, scale);
        QFETCH(QTransform, extra);
        QFETCH(int, repeat);
        QFETCH(bool, invert);
        auto source = shape();
        source->setPosition(position);
        source->setRotation(rotation);
        source->setKeepAspect(false);
        source->setScale(scale);
        source->setExtraTransform(extra);
        source->setOutlineRepeatCount(repeat);
        source->setBitmapInvert(invert);
        const ObjectState s = source->captureState();
        auto target = shape();
        target->restoreState(s);
        QVERIFY(target->captureState() == s);
        QCOMPARE(target->position(), position);
        QCOMPARE(target->rotation(), rotation);
        QCOMPARE(target->scale(), scale);
        QCOMPARE(target->extraTransform(), extra);
        QCOMPARE(target->outlineRepeatCount(), repeat);
        QCOMPARE(target->bitmapInvert(), invert);
        // Not a column of the table: it is switched off for each row, and the target must take
        // that over too.
        QVERIFY(!target->keepAspect());
    }

    void nonFiniteSnapshotFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("warning");
        QTest::newRow("position") << "position" << "snapshot position 含 NaN/Inf，归零。";
        QTest::newRow("rotation") << "rotation" << "snapshot rotation 含 NaN/Inf，归零。";
        QTest::newRow("scale") << "scale" << "snapshot scale 含 NaN/Inf，置 1。";
        QTest::newRow("origin") << "origin" << "snapshot origin 含 NaN/Inf，归零。";
        QTest::newRow("extra transform") << "extra" << "snapshot extraTransform 含 NaN/Inf，置单位。";
    }
    // Spoils one field per row and expects that field to fall back to its neutral value with a
    // warning, while the rest of the state is still applied.
    void nonFiniteSnapshotFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, warning);
        auto o = shape();
        ObjectState s = o->captureState();
        // Values away from neutral, so that a reset reaching one field too many shows up below.
        s.position = {5, 6};
        s.rotation = 10;
        s.scale = {3, 3};
        s.origin = {1, 2};
        s.extraTransform = QTransform::fromScale(1, -1);
        s.name = "restored";
        if (field == "position")
            s.position = {kNaN, 1};
        else if (field == "rotation")
            s.rotation = kNaN;
        else if (field == "scale")
            s.scale = {1, kNaN};
        else if (field == "origin")
            s.origin = {kNaN, kNaN};
        else
            s.extraTransform = QTransform(1, 0, 0, 1, kNaN, 0);
        // Has to be set up before the restore. The test fails if the warning does not arrive, and
        // the pattern is anchored only at the front, so more text may follow.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[restoreState\\] " + QRegularExpression::escape(warning)));
        o->restoreState(s);
        // One bad coordinate discards the pair: {NaN, 1} becomes (0, 0), and the finite 1 is not
        // kept.
        QCOMPARE(o->position(), field == "position" ? QPointF(0, 0) : QPointF(5, 6));
        QCOMPARE(o->rotation(), field == "rotation" ? 0.0 : 10.0);
        QCOMPARE(o->scale(), field == "scale" ? QPointF(1, 1) : QPointF(3, 3));
        QCOMPARE(o->origin(), field == "origin" ? QPointF(0, 0) : QPointF(1, 2));
        QCOMPARE(o->extraTransform(),
                 field == "extra" ? QTransform() : QTransform::fromScale(1, -1));
        // The name is valid in each row, so it shows that a bad field does not stop the restore.
        QCOMPARE(o->name(), QString("restored"));
    }

    // With no extras, fills, fill order and outline count stay as they are on the object, whereas
    // the bitmap settings go to defaults.
    void missingExtrasKeepOrDefault()
    {
        auto o = shape();
        FillParams f;
        f.type = FillParams::Contour;
        o->setFillParams(0, f);
        o->setFillFirst(true);
        o->setOutlineRepeatCount(3);
        o->setLayerId(2);
        o->setBitmapLayer(9);
        o->setBitmapInvert(true);
        // Settles the cache first, so that the version read next can move only through the
        // restore.
        o->rebuildGeometryCache();
        const quint64 version = o->geometryVersion();

        ObjectState s = o->captureState();
        s.extras.clear();
        // Differs from the object's own layer 2 and bitmap layer 9, so a bitmap layer of 4 can
        // only come from the state.
        s.layerId = 4;
        o->restoreState(s);
        QVERIFY(o->fillParams(0) == f);
        QVERIFY(o->fillFirst());
        QCOMPARE(o->outlineRepeatCount(), 3);
        QCOMPARE(o->bitmapLayer(), quint64(4)); // follows the restored layer
        QVERIFY(!o->bitmapInvert());
        QCOMPARE(o->geometryVersion(), version + 1); // extras differ: rebuilt at once
        QVERIFY(o->isGeometryCacheValid());
    }

    void outlineRepeatEntries_data()
    {
        QTest::addColumn<QVariantMap>("extras");
        QTest::addColumn<int>("expected");
        QTest::newRow("legacy drawOutline false") << QVariantMap{{"drawOutline", false}} << 0;
        QTest::newRow("legacy drawOutline true") << QVariantMap{{"drawOutline", true}} << 1;
        QTest::newRow("negative count") << QVariantMap{{"outlineRepeatCount", -3}} << 0;
        // The older entry alone would give 0, so the result 4 shows that the count takes
        // precedence.
        QTest::newRow("count wins")
            << QVariantMap{{"outlineRepeatCount", 4}, {"drawOutline", false}} << 4;
        QTest::newRow("neither: unchanged") << QVariantMap{} << 2;
    }
    void outlineRepeatEntries()
    {
        QFETCH(QVariantMap, extras);
        QFETCH(int, expected);
        auto o = shape();
        // Starting from 2 keeps an untouched count apart from the 0, 1 and 4 that the other rows
        // expect.
        o->setOutlineRepeatCount(2);
        ObjectState s = o->captureState();
        s.extras = extras;
        o->restoreState(s);
        QCOMPARE(o->outlineRepeatCount(), expected);
    }

    void bitmapInvertHookRunsOnlyOnChange()
    {
        auto o = shape();
        ObjectState s = o->captureState();
        // The state holds the value the object already has, so the hook must stay silent.
        o->restoreState(s);
        QCOMPARE(o->bitmapInvertChanges(), 0);
        s.extras["bitmapInvert"] = true;
        o->restoreState(s);
        QCOMPARE(o->bitmapInvertChanges(), 1);
        QVERIFY(o->bitmapInvert());
    }

    void restoringACaptureRebuildsButChangesNothing()
    {
        MarkDocument doc;
        auto owned = shape();
        // The document takes ownership below; this plain pointer stays usable for as long as the
        // document keeps the object.
        TestObject* o = owned.get();
        doc.addObject(std::move(owned));
        // Clears what adding the object may have queued, so the pending check at the end speaks
        // for the restore alone.
        doc.flushPendingGeometryRebuilds();
        o->setPosition({2, 3});
        const ObjectState s = o->captureState();
        const quint64 version = o->geometryVersion();
        // Attached after the move, so signals from setPosition() are not counted.
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        o->restoreState(s);
        QVERIFY(o->captureState() == s);
        // The capture carries the repeat-count entry, which the object's own comparison map lacks,
        // so even an unchanged capture counts as different and costs one rebuild.
        QCOMPARE(o->geometryVersion(), version + 1);
        QVERIFY(o->isGeometryCacheValid());
        QCOMPARE(changed.count(), 0); // the command reports, not the object
        QVERIFY(!doc.hasPendingGeometryRebuilds());
    }

    // Without the repeat-count entry the extras match the object's own
    // comparison map, so nothing needs rebuilding.
    void unchangedGeometryIsNotRebuilt()
    {
        auto o = shape();
        o->rebuildGeometryCache();
        ObjectState s = o->captureState();
        s.extras.remove("outlineRepeatCount");
        // A changed position proves that the restore took effect although the geometry version
        // stays put.
        s.position = {7, 7};
        const quint64 version = o->geometryVersion();
        o->restoreState(s);
        QCOMPARE(o->geometryVersion(), version);
        QCOMPARE(o->position(), QPointF(7, 7));
    }
};

// A core application is enough here. The include below is needed because the Q_OBJECT class is
// defined in a source file, so its moc output has to be compiled with it.
QTEST_GUILESS_MAIN(TestObjectState)
#include "tst_objectstate.moc"
