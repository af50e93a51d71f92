// Weld: mark outlines joined into one free-path shape.

#include "commands/weldalgorithm.h"
#include "commandtestsupport.h"
#include "document/pathutils.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "objects/marktimer.h"
#include "settings/appsettings.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

MarkShape* addLine(MarkDocument& doc, const QPointF& a, const QPointF& b)
{
    auto shape = std::make_unique<MarkShape>();
    shape->setLine(QLineF(a, b));
    MarkShape* raw = shape.get();
    doc.addObject(std::move(shape));
    return raw;
}

TestObject* addPolyline(MarkDocument& doc, const QList<QPointF>& points)
{
    auto object = std::make_unique<TestObject>();
    QPainterPath p;
    p.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i)
        p.lineTo(points.at(i));
    object->setPath(p);
    TestObject* raw = object.get();
    doc.addObject(std::move(object));
    return raw;
}

// A zigzag of the given number of segments, each `step` long.
QList<QPointF> zigzag(int segments, double step, double y)
{
    // 0.6 and 0.8 are the legs of a right triangle with hypotenuse 1, which makes a segment as
    // long as step: for 0.06 it goes 0.036 across and 0.048 up or down. The inclusive bound gives
    // one point more than there are segments.
    QList<QPointF> points;
    for (int i = 0; i <= segments; ++i)
        points.append(QPointF(i * step * 0.6, y + ((i % 2) ? step * 0.8 : 0.0)));
    return points;
}

QList<QList<QPointF>> worldPolylines(const MarkObject& object)
{
    return PathUtils::pathToPoints(object.worldPath());
}

// The tolerance is 1e-9, far below the weld tolerance, so a pulled end has to sit on the vertex it
// was pulled to and not just near it.
bool samePolylines(const QList<QList<QPointF>>& a, const QList<QList<QPointF>>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).size() != b.at(i).size())
            return false;
        for (int k = 0; k < a.at(i).size(); ++k) {
            if (QLineF(a.at(i).at(k), b.at(i).at(k)).length() > 1e-9)
                return false;
        }
    }
    return true;
}

// The weld done pair by pair over the whole segment list, as a check that
// the grids behind the real one narrow candidates without changing a result.
QPainterPath referenceWeld(QList<QLineF> segments, double tolerance)
{
    // Ends are numbered so that segment k has the ends 2k and 2k + 1; the rebuild below relies on
    // that.
    const int n = int(segments.size()) * 2;
    QList<QPointF> pts;
    for (const QLineF& s : segments)
        pts << s.p1() << s.p2();
    // An end that has been pulled is neither moved again nor used as a target, so ends cannot
    // drift along a row of near neighbours. With tolerance 0.05 and ends at x = 0, 0.04 and 0.08,
    // the second goes to 0; the third is 0.08 from the first and stays where it is.
    QList<bool> snapped(n, false);
    for (int i = 0; i < n; ++i) {
        if (snapped[i])
            continue;
        for (int j = i + 1; j < n; ++j) {
            // Strictly less: a gap equal to the tolerance stays open. The later end goes onto the
            // earlier one, so the order of the input decides which point survives.
            if (!snapped[j] && QLineF(pts[i], pts[j]).length() < tolerance) {
                pts[j] = pts[i];
                snapped[j] = true;
            }
        }
    }
    for (int k = 0; k < segments.size(); ++k)
        segments[k] = QLineF(pts[2 * k], pts[2 * k + 1]);
    // Searched after the snapping, because that has moved the segments. The crossings come from
    // WeldAlgorithm itself, so the comparison with weld() bears on the snapping and the chaining.
    const QList<QPointF> crossings = WeldAlgorithm::crossings(segments);
    const auto atCrossing = [&crossings](const QPointF& p) {
        for (const QPointF& c : crossings) {
            if (QLineF(p, c).length() < 1e-4)
                return true;
        }
        return false;
    };
    QList<QLineF> remaining = segments;
    // Takes the first remaining segment in list order that touches p at either end and hands back
    // its far end, which turns the segment round where needed: asked at (10, 3), the segment (20,
    // 3)-(10, 3) gives (20, 3). Which of several candidates wins shapes the chains, so the real
    // search has to pick the same one.
    const auto take = [&remaining](const QPointF& p, QPointF* other) {
        for (int k = 0; k < remaining.size(); ++k) {
            if (QLineF(remaining[k].p1(), p).length() < 1e-4)
                *other = remaining[k].p2();
            else if (QLineF(remaining[k].p2(), p).length() < 1e-4)
                *other = remaining[k].p1();
            else
                continue;
            remaining.removeAt(k);
            return true;
        }
        return false;
    };
    QPainterPath out;
    while (!remaining.isEmpty()) {
        const QLineF first = remaining.takeFirst();
        QList<QPointF> chain{first.p1(), first.p2()};
        // The tail is extended as far as it goes, then the head by one segment, after which the
        // tail is tried again. An end on a crossing is not extended. The loop ends when neither
        // side grows, which must happen since a successful pass removes one segment from
        // remaining.
        for (;;) {
            QPointF o;
            if (!remaining.isEmpty() && !atCrossing(chain.last()) && take(chain.last(), &o)) {
                chain.append(o);
                continue;
            }
            if (!remaining.isEmpty() && !atCrossing(chain.first()) && take(chain.first(), &o)) {
                chain.prepend(o);
                continue;
            }
            break;
        }
        if (std::all_of(chain.cbegin(), chain.cend(), [&chain](const QPointF& p) { return p == chain.first(); }))
            continue; // a chain pulled onto one point draws nothing
        out.moveTo(chain.first());
        for (int k = 1; k < chain.size(); ++k)
            out.lineTo(chain[k]);
    }
    return out;
}

const char* const kTooFew = "[weld] 有效输入不足 2 个，放弃焊接";

} // namespace

class TestWeld : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TARVEX_DATA_DIR", m_dir.path().toUtf8());
        AppSettings::instance()->resetForTest();
    }

    void linesMeetingEndToEndBecomeOneOpenPolyline()
    {
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 0}, {10, 0});
        MarkShape* b = addLine(doc, {10, 0}, {10, 10});
        const quint64 ida = a->id();
        const quint64 idb = b->id();
        const quint64 id = doc.executor()->weldObjects({ida, idb});
        QVERIFY(id != 0);
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("焊接 2 个对象"));
        QVERIFY(!doc.findById(ida));
        QVERIFY(!doc.findById(idb));
        // dynamic_cast yields null for a missing object as well as for one of another type, so the
        // check below covers both.
        const auto* shape = dynamic_cast<const MarkShape*>(doc.findById(id));
        QVERIFY(shape);
        QCOMPARE(shape->kind(), MarkShape::Path);
        QCOMPARE(shape->position(), QPointF(5, 5));
        QVERIFY(samePolylines(worldPolylines(*shape), {{{0, 0}, {10, 0}, {10, 10}}}));
        for (int i = 0; i < shape->localPath().elementCount(); ++i)
            QVERIFY(!shape->localPath().elementAt(i).isCurveTo());

        // One undo brings back both inputs and removes the result; redo puts the result back under
        // the same id, so ids held elsewhere still fit.
        QVERIFY(doc.executor()->undo());
        QVERIFY(!doc.findById(id));
        QVERIFY(doc.findById(ida) && doc.findById(idb));
        QVERIFY(doc.executor()->redo());
        QVERIFY(doc.findById(id));
        QVERIFY(!doc.findById(ida));
    }

    void endsCloserThanTheToleranceJoin_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("polylines");
        QTest::newRow("0.03 mm joins") << 0.03 << 1;
        QTest::newRow("0.06 mm stays apart") << 0.06 << 2;
    }
    void endsCloserThanTheToleranceJoin()
    {
        QFETCH(double, gap);
        QFETCH(int, polylines);
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 0}, {10, 0});
        MarkShape* b = addLine(doc, {10, gap}, {10, 10});
        const quint64 id = doc.executor()->weldObjects({a->id(), b->id()});
        QVERIFY(id != 0);
        const QList<QList<QPointF>> result = worldPolylines(*doc.findById(id));
        QCOMPARE(result.size(), polylines);
        if (polylines == 1) // the later end went onto the earlier one
            QVERIFY(samePolylines(result, {{{0, 0}, {10, 0}, {10, 10}}}));
    }

    // A result on one line has a box of height 0 and is still a result.
    void collinearLinesWeldIntoOneStraightPolyline()
    {
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 3}, {10, 3});
        // Runs from right to left, so both lines end at (10, 3). The weld has to turn this one
        // round to get one chain from 0 to 20.
        MarkShape* b = addLine(doc, {20, 3}, {10, 3});
        const quint64 id = doc.executor()->weldObjects({a->id(), b->id()});
        QVERIFY(id != 0);
        const MarkObject* shape = doc.findById(id);
        QCOMPARE(shape->position(), QPointF(10, 3));
        QVERIFY(samePolylines(worldPolylines(*shape), {{{0, 3}, {10, 3}, {20, 3}}}));
    }

    void overlappingSquaresKeepEveryEdge()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 10, 10});
        TestObject* b = addRect(doc, {5, 5, 10, 10});
        const quint64 id = doc.executor()->weldObjects({a->id(), b->id()});
        QVERIFY(id != 0);
        // The squares cross at (10, 5) and (5, 10), in the middle of edges. Segments are not split
        // there and no area is merged, so the result is the two closed loops of five points each,
        // first and last equal.
        const QList<QList<QPointF>> loops = worldPolylines(*doc.findById(id));
        QCOMPARE(loops.size(), 2);
        for (const QList<QPointF>& loop : loops) {
            QCOMPARE(loop.size(), 5);
            QCOMPARE(loop.first(), loop.last());
        }
    }

    // Axis-parallel segments have boxes of zero height or width; the overlap
    // test must still see them, or no crossing between them is ever found.
    void crossingsOfHorizontalAndVerticalSegmentsAreFound_data()
    {
        QTest::addColumn<QLineF>("first");
        QTest::addColumn<QLineF>("second");
        QTest::addColumn<QPointF>("crossing");
        // The line y = x meets y = 5 at (5, 5). The rows vary which segment comes first and which
        // one is axis-parallel, because a flat box may appear on either side of the overlap test.
        QTest::newRow("oblique, then horizontal") << QLineF(0, 0, 10, 10) << QLineF(0, 5, 10, 5) << QPointF(5, 5);
        QTest::newRow("horizontal, then vertical") << QLineF(0, 5, 10, 5) << QLineF(5, 0, 5, 10) << QPointF(5, 5);
        QTest::newRow("vertical, then horizontal") << QLineF(3, 0, 3, 10) << QLineF(0, 4, 10, 4) << QPointF(3, 4);
        QTest::newRow("both oblique") << QLineF(0, 0, 10, 10) << QLineF(0, 10, 10, 0) << QPointF(5, 5);
    }
    void crossingsOfHorizontalAndVerticalSegmentsAreFound()
    {
        QFETCH(QLineF, first);
        QFETCH(QLineF, second);
        QFETCH(QPointF, crossing);
        const QList<QPointF> found = WeldAlgorithm::crossings({first, second});
        QCOMPARE(found.size(), 1);
        QVERIFY(QLineF(found.first(), crossing).length() < 1e-9);
        // Touching at an end is no crossing.
        QVERIFY(WeldAlgorithm::crossings({QLineF(0, 5, 10, 5), QLineF(10, 5, 10, 9)}).isEmpty());
    }

    void aChainStopsAtACrossingOfAxisParallelLines()
    {
        MarkDocument doc;
        MarkShape* horizontal = addLine(doc, {0, 5}, {10, 5});
        MarkShape* vertical = addLine(doc, {5, 0}, {5, 10});
        // Without the crossing at (5, 5) the two arms would chain into one polyline, which with
        // the two lines makes three instead of the four expected below.
        TestObject* vee = addPolyline(doc, {{2, 8}, {5, 5}, {8, 8}});
        const quint64 id = doc.executor()->weldObjects({horizontal->id(), vertical->id(), vee->id()});
        QVERIFY(id != 0);
        // The vee's apex lies on the crossing: both of its arms end there.
        QCOMPARE(worldPolylines(*doc.findById(id)).size(), 4);
    }

    void resultTakesTheFirstInputsSettings_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("expected");
        QTest::newRow("repeat 3 gives 1") << 3 << 1;
        QTest::newRow("repeat 0 gives 0") << 0 << 0;
    }
    void resultTakesTheFirstInputsSettings()
    {
        QFETCH(int, repeat);
        QFETCH(int, expected);
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 0}, {10, 0});
        MarkShape* b = addLine(doc, {10, 0}, {10, 10});
        FillParams fill;
        fill.type = FillParams::Cross;
        fill.spacing = 0.3;
        a->setFillParams(1, fill);
        a->setLayerId(7);
        a->setFillFirst(true);
        a->setOutlineRepeatCount(repeat);
        b->setLayerId(9);
        const quint64 id = doc.executor()->weldObjects({a->id(), b->id()});
        const MarkObject* shape = doc.findById(id);
        QVERIFY(shape);
        QCOMPARE(shape->layerId(), quint64(7));
        QCOMPARE(shape->fillParams(1), fill);
        QVERIFY(shape->fillFirst());
        QCOMPARE(shape->outlineRepeatCount(), expected);
        QVERIFY(shape->name().isEmpty());
    }

    void inputsThatMarkNoOutlineAreNotWelded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("locked") << "locked";
        QTest::newRow("group child") << "child";
        QTest::newRow("group") << "group";
        QTest::newRow("output step") << "io";
        QTest::newRow("delay step") << "timer";
        QTest::newRow("bitmap") << "image";
        QTest::newRow("same id twice") << "repeat";
    }
    void inputsThatMarkNoOutlineAreNotWelded()
    {
        QFETCH(QString, kind);
        MarkDocument doc;
        MarkShape* line = addLine(doc, {0, 0}, {10, 0});
        // Stays the id of the line itself for the row "same id twice", which has no branch below:
        // one object named twice is one input.
        quint64 other = line->id();
        if (kind == "locked") {
            MarkShape* l = addLine(doc, {10, 0}, {10, 10});
            l->setLocked(true);
            other = l->id();
        } else if (kind == "child" || kind == "group") {
            MarkShape* l = addLine(doc, {10, 0}, {10, 10});
            // The same group serves two rows: a child may not be welded out of its group, and the
            // group itself is not an outline to weld.
            MarkGroup* g = addGroup(doc, {l});
            other = kind == "child" ? l->id() : g->id();
        } else if (kind == "io") {
            other = doc.addObject(std::make_unique<MarkIO>(MarkIO::Output));
        } else if (kind == "timer") {
            other = doc.addObject(std::make_unique<MarkTimer>(100));
        } else if (kind == "image") {
            auto image = std::make_unique<MarkImage>();
            QImage pixels(20, 10, QImage::Format_Grayscale8);
            pixels.fill(0);
            image->setImage(pixels);
            QVERIFY(!image->worldPath().isEmpty()); // its frame is drawn, not marked
            other = doc.addObject(std::move(image));
        }
        const QByteArray before = documentFingerprint(doc);
        QTest::ignoreMessage(QtWarningMsg, kTooFew);
        QCOMPARE(doc.executor()->weldObjects({line->id(), other}), quint64(0));
        QCOMPARE(documentFingerprint(doc), before);
    }

    void aStepAmongTheInputsStaysInTheDocument()
    {
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 0}, {10, 0});
        MarkShape* b = addLine(doc, {10, 0}, {10, 10});
        const quint64 io = doc.addObject(std::make_unique<MarkIO>(MarkIO::WaitInput));
        // The step stands between the two lines in the list. It is passed over: a and b still join
        // into one polyline, the step is not removed and the undo text counts 2 objects, not 3.
        const quint64 id = doc.executor()->weldObjects({a->id(), io, b->id()});
        QVERIFY(id != 0);
        QVERIFY(doc.findById(io));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("焊接 2 个对象"));
        QCOMPARE(worldPolylines(*doc.findById(id)).size(), 1);
    }

    void fewerThanTwoIdsDoNothingSilently()
    {
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 0}, {10, 0});
        const QByteArray before = documentFingerprint(doc);
        QCOMPARE(doc.executor()->weldObjects({a->id()}), quint64(0));
        QCOMPARE(doc.executor()->weldObjects({}), quint64(0));
        QCOMPARE(documentFingerprint(doc), before);
    }

    void theSegmentLimitRefusesAnOverComplexSelection_data()
    {
        QTest::addColumn<int>("zigzagSegments");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("welded");
        // The second input is one line: one more segment.
        QTest::newRow("5000 in all") << 4999 << 0.05 << true;
        // The limit is inclusive: 4999 + 1 = 5000 segments pass and 5000 + 1 = 5001 do not. At
        // tolerance 0.05 half is 0.025, below the 0.06 of a zigzag segment, so the zigzag counts
        // in full.
        QTest::newRow("5001 in all") << 5000 << 0.05 << false;
        // 0.06 mm segments fall below half of a 0.13 mm tolerance.
        QTest::newRow("5001, tolerance raised") << 5000 << 0.13 << true;
    }
    void theSegmentLimitRefusesAnOverComplexSelection()
    {
        QFETCH(int, zigzagSegments);
        QFETCH(double, tolerance);
        QFETCH(bool, welded);
        AppSettings::instance()->setWeldToleranceMM(tolerance);
        MarkDocument doc;
        TestObject* zig = addPolyline(doc, zigzag(zigzagSegments, 0.06, 0.0));
        // 20 mm away from the zigzag, which stays between 0 and 0.048 in y, so the two inputs have
        // no ends to join.
        MarkShape* line = addLine(doc, {0, 20}, {10, 20});
        if (!welded)
            QTest::ignoreMessage(QtWarningMsg,
                                 "[weld] 图形过于复杂，线段数 >5000，放弃焊接。请减少选中对象或提高焊接容差。");
        const quint64 id = doc.executor()->weldObjects({zig->id(), line->id()});
        QCOMPARE(id != 0, welded);
        QCOMPARE(doc.executor()->undoStack()->count(), welded ? 1 : 0);
    }

    void gridsGiveTheSameWeldAsThePairwiseSearch_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("spread");
        QTest::addColumn<int>("jitter");
        // The seeds are fixed, so a row gives the same segments in each run. jitter counts in
        // steps of 0.01 mm, and the negative spread selects the lattice branch of point().
        QTest::newRow("sparse") << 1 << 300 << 100.0 << 0;
        QTest::newRow("dense, many shared ends") << 2 << 600 << 3.0 << 0;
        QTest::newRow("dense, ends within the tolerance") << 4 << 600 << 3.0 << 4;
        QTest::newRow("axis-parallel lattice") << 3 << 400 << -1.0 << 0;
    }
    void gridsGiveTheSameWeldAsThePairwiseSearch()
    {
        QFETCH(int, seed);
        QFETCH(int, count);
        QFETCH(double, spread);
        QFETCH(int, jitter);
        QRandomGenerator rng(static_cast<quint32>(seed));
        // Ends drawn from a coarse lattice meet and cross often; a jitter of
        // up to 0.04 mm leaves them within the tolerance of each other.
        const auto point = [&]() {
            if (spread < 0)
                return QPointF(rng.bounded(20) * 0.5, rng.bounded(20) * 0.5);
            // bounded() leaves out its upper bound, hence jitter + 1: for jitter 4 the shift is 0
            // to 0.04 mm per axis, for 0 it is none.
            const QPointF shake(rng.bounded(jitter + 1) * 0.01, rng.bounded(jitter + 1) * 0.01);
            // For spread 3 there are 30 x 30 = 900 lattice points for the 1200 ends of 600
            // segments, so without jitter shared ends are certain; for spread 100 there are a
            // million points and few ends meet.
            return QPointF(rng.bounded(int(spread * 10)) * 0.1, rng.bounded(int(spread * 10)) * 0.1) + shake;
        };
        QList<QLineF> segments;
        while (segments.size() < count) {
            QPointF a = point();
            QPointF b = point();
            // Copying x or y from a makes the segment vertical or horizontal, the case where boxes
            // have no width or height.
            if (spread < 0)
                (rng.bounded(2) ? b.setX(a.x()) : b.setY(a.y()));
            // 0.025 is half of the tolerance used below. Shorter segments would be dropped by the
            // real weld, while referenceWeld() keeps whatever it is given, so they are kept out of
            // the input. This also rejects two equal points.
            if (QLineF(a, b).length() >= 0.025)
                segments.append(QLineF(a, b));
        }
        const QPainterPath expected = referenceWeld(segments, 0.05);
        const QPainterPath actual = WeldAlgorithm::weld(segments, 0.05);
        // Checked first, so that the index in the loop is valid for both paths. The elements are
        // then compared one by one, which demands the same chains in the same order, not just the
        // same drawing.
        QCOMPARE(actual.elementCount(), expected.elementCount());
        for (int i = 0; i < expected.elementCount(); ++i) {
            QCOMPARE(actual.elementAt(i).type, expected.elementAt(i).type);
            QCOMPARE(QPointF(actual.elementAt(i)), QPointF(expected.elementAt(i)));
        }
    }

    void refusedWithoutAnEditableDocumentOrTheLock()
    {
        MarkDocument doc;
        MarkShape* a = addLine(doc, {0, 0}, {10, 0});
        MarkShape* b = addLine(doc, {10, 0}, {10, 10});
        const QByteArray before = documentFingerprint(doc);
        {
            ForeignLockHolder holder(doc);
            QVERIFY(holder.holds());
            QCOMPARE(doc.executor()->weldObjects({a->id(), b->id()}), quint64(0));
        }
        // The holder has gone out of scope, so the editable flag is the one thing that stands in
        // the way now.
        doc.setEditable(false);
        QCOMPARE(doc.executor()->weldObjects({a->id(), b->id()}), quint64(0));
        QCOMPARE(documentFingerprint(doc), before);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestWeld)
#include "tst_weld.moc"
