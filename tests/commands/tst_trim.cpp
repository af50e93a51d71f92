// Trim: the stretch of a shape's outline that a cutting path runs along is
// removed.

#include "commands/trimalgorithm.h"
#include "commandtestsupport.h"
#include "document/pathutils.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

using Polylines = QList<QList<QPointF>>;

// The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
// document owns the shape from then on, so the returned pointer is good for as long as the object
// stays in that document.
template<typename Setup>
MarkShape* addShape(MarkDocument& doc, Setup&& setup)
{
    auto shape = std::make_unique<MarkShape>();
    setup(*shape);
    MarkShape* raw = shape.get();
    doc.addObject(std::move(shape));
    return raw;
}

QPainterPath polylinePath(const Polylines& lines)
{
    QPainterPath p;
    for (const QList<QPointF>& line : lines) {
        p.moveTo(line.first());
        for (int i = 1; i < line.size(); ++i)
            p.lineTo(line.at(i));
    }
    return p;
}

// The comparison is strict about order: the polylines, their starting points and their direction
// must agree, and only the coordinates may differ by the tolerance. The same closed square started
// at another corner counts as different, so the expected values below also fix where a chain
// begins.
bool samePolylines(const Polylines& a, const Polylines& b, double tolerance = 1e-9)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).size() != b.at(i).size())
            return false;
        for (int k = 0; k < a.at(i).size(); ++k) {
            if (QLineF(a.at(i).at(k), b.at(i).at(k)).length() > tolerance)
                return false;
        }
    }
    return true;
}

// Text for a failure message. QByteArray::number() prints six significant digits by default, so
// two points that differ by less than that look alike here although samePolylines() rejects them.
QByteArray describe(const Polylines& lines)
{
    QByteArray out;
    for (const QList<QPointF>& line : lines) {
        out += '[';
        for (const QPointF& p : line)
            out += '(' + QByteArray::number(p.x()) + ',' + QByteArray::number(p.y()) + ')';
        out += ']';
    }
    return out;
}

Polylines world(const MarkObject& object)
{
    return PathUtils::pathToPoints(object.worldPath());
}

} // namespace

class TestTrim : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a tolerance
    // set by theToleranceComesFromTheSettings() does not carry over into the next row. The data
    // directory is put in place before the settings are touched.
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TARVEX_DATA_DIR", m_dir.path().toUtf8());
        AppSettings::instance()->resetForTest();
    }

    void removesExactlyTheCoveredStretch_data()
    {
        QTest::addColumn<Polylines>("outline"); // world; one entry per setPolyline
        QTest::addColumn<Polylines>("cut");
        QTest::addColumn<Polylines>("expected");
        const QList<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        QTest::newRow("a whole edge") << Polylines{square} << Polylines{{{0, 0}, {10, 0}}}
                                      << Polylines{{{10, 0}, {10, 10}, {0, 10}, {0, 0}}};
        // Cutting 3..7 out of the bottom edge splits it into 0..3 and 7..10. Both pieces hang on
        // the rest of the square, so the result is one open chain from (7, 0) round to (3, 0),
        // with the old start (0, 0) as an inner point.
        QTest::newRow("horizontal stretch")
            << Polylines{square} << Polylines{{{3, 0}, {7, 0}}}
            << Polylines{{{7, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 0}}};
        // The cut runs down from y = 6 to y = 2 while the outline runs up this edge, so the
        // direction of a cut must not matter.
        QTest::newRow("vertical stretch")
            << Polylines{square} << Polylines{{{10, 6}, {10, 2}}}
            << Polylines{{{10, 6}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 2}}};
        // The cut starts at a corner on the line of the bottom edge; the
        // bottom edge keeps all of its length.
        QTest::newRow("oblique stretch from a corner")
            << Polylines{{{0, 0}, {10, 0}, {5, 8}, {0, 0}}} << Polylines{{{10, 0}, {7.5, 4}}}
            << Polylines{{{7.5, 4}, {5, 8}, {0, 0}, {10, 0}}};
        QTest::newRow("oblique line") << Polylines{{{0, 0}, {10, 10}}} << Polylines{{{2, 2}, {8, 8}}}
                                      << Polylines{{{0, 0}, {2, 2}}, {{8, 8}, {10, 10}}};
        QTest::newRow("horizontal line") << Polylines{{{0, 0}, {10, 0}}} << Polylines{{{4, 0}, {6, 0}}}
                                         << Polylines{{{0, 0}, {4, 0}}, {{6, 0}, {10, 0}}};
        // The last edge crosses the first at (5, 0); cutting the loop between
        // the two passes leaves two pieces that meet there without joining.
        QTest::newRow("loop at an axis-parallel self-crossing")
            << Polylines{{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}}}
            << Polylines{{{5, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}}}
            << Polylines{{{0, 0}, {5, 0}}, {{5, 0}, {5, -5}}};
        // A leftover of 0.0008 mm between two cuts (0.00016 of the segment)
        // disappears.
        QTest::newRow("a tiny leftover disappears")
            << Polylines{{{0, 0}, {3, 4}}}
            << Polylines{{{0.6, 0.8}, {1.5, 2}}, {QPointF(3, 4) * 0.50016, {2.4, 3.2}}}
            << Polylines{{{0, 0}, {0.6, 0.8}}, {{2.4, 3.2}, {3, 4}}};
    }
    void removesExactlyTheCoveredStretch()
    {
        QFETCH(Polylines, outline);
        QFETCH(Polylines, cut);
        QFETCH(Polylines, expected);
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [&](MarkShape& s) { s.setPolyline(outline.first()); });
        const QPointF centre = shape->worldPath().boundingRect().center();
        QVERIFY(doc.executor()->trimObject(shape->id(), polylinePath(cut)));
        QVERIFY2(samePolylines(world(*shape), expected), describe(world(*shape)).constData());
        QCOMPARE(shape->kind(), MarkShape::Path);
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("裁剪对象"));
        // The shape stays centred on its position.
        QVERIFY(QLineF(shape->worldPath().boundingRect().center(), shape->position()).length() < 1e-9);
        QVERIFY(doc.executor()->undo());
        QCOMPARE(shape->kind(), MarkShape::Polyline);
        QVERIFY(QLineF(shape->worldPath().boundingRect().center(), centre).length() < 1e-9);
    }

    void aRectangleWithAWholeEdgeCutKeepsItsPlace()
    {
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [](MarkShape& s) { s.setRect({0, 0, 10, 10}); });
        QCOMPARE(shape->position(), QPointF(5, 5));
        QVERIFY(doc.executor()->trimObject(shape->id(), polylinePath({{{0, 0}, {10, 0}}})));
        // The three edges left still span 0..10 in x and y, so the centre and with it the position
        // stay at (5, 5).
        QCOMPARE(shape->position(), QPointF(5, 5));
        QVERIFY(samePolylines(world(*shape), {{{10, 0}, {10, 10}, {0, 10}, {0, 0}}}));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(shape->kind(), MarkShape::Rect);
    }

    // Rotation, scale and the extra transform apply to the offset between
    // the old and the new centre, so the remaining edges stay in the world.
    void cuttingTheLeftPartOfATransformedSquareKeepsTheRestInPlace()
    {
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [](MarkShape& s) { s.setRect({0, 0, 10, 10}); });
        shape->setPosition({30, 20});
        shape->setRotation(30);
        shape->setScale({2, 1});
        // A shear: with these values x becomes x + 0.3 * y and y is unchanged. Together with the
        // rotation and the unequal scale, an offset applied without the full transform would put
        // the edges elsewhere.
        shape->setExtraTransform(QTransform(1, 0, 0.3, 1, 0, 0));
        // A copy from before the trim. The trim moves the shape's position, so a transform read
        // afterwards would not describe where the edges were.
        const QTransform t = shape->worldTransform();
        // Local corners of the centred square are (-5, -5) .. (5, 5).
        const auto at = [&t](double x, double y) { return t.map(QPointF(x, y)); };
        const QPointF before = shape->position();
        // The cut takes the left 3 units of the edge at local y = -5, the whole left edge and the
        // left 3 units of the edge at y = 5. What is left spans local x = -2..5, so the centre
        // goes from 0 to 1.5 in local x and the position has to follow.
        QVERIFY(doc.executor()->trimObject(
            shape->id(), polylinePath({{at(-2, -5), at(-5, -5), at(-5, 5), at(-2, 5)}})));
        QVERIFY(shape->position() != before);
        // Chained from the first kept span, the right part of the top edge.
        const Polylines actual = world(*shape);
        QVERIFY2(samePolylines(actual, {{at(-2, -5), at(5, -5), at(5, 5), at(-2, 5)}}), describe(actual).constData());
    }

    void aCutThatRunsNowhereAlongTheOutlineChangesNothing_data()
    {
        QTest::addColumn<Polylines>("cut");
        // Only its start lies on the line: it crosses, it does not run along.
        QTest::newRow("crossing from a point on the line") << Polylines{{{2, 2}, {11, 5}}};
        // A shift of 0.1 in y from a line at 45 degrees is a distance of 0.1 / sqrt(2), about 0.07
        // mm.
        QTest::newRow("parallel, beyond the tolerance") << Polylines{{{2, 2.1}, {8, 8.1}}};
        // The distance to the infinite line is 0 here; the cut is ruled out because the object
        // ends at (10, 10).
        QTest::newRow("on the line, beyond its end") << Polylines{{{12, 12}, {15, 15}}};
    }
    void aCutThatRunsNowhereAlongTheOutlineChangesNothing()
    {
        QFETCH(Polylines, cut);
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [](MarkShape& s) { s.setLine(QLineF(0, 0, 10, 10)); });
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->trimObject(shape->id(), polylinePath(cut)));
        QCOMPARE(shape->kind(), MarkShape::Line);
        QCOMPARE(documentFingerprint(doc), before);
    }

    void refusalsLeaveTheObjectAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning"); // the start of the message
        QTest::newRow("whole outline") << "whole" << "[trim] 裁剪后无剩余图形，裁剪未生效。id=";
        QTest::newRow("not a shape") << "object" << "[trim] 对象不是 MarkShape，裁剪只支持 MarkShape。id=";
        QTest::newRow("a point") << "point" << "[trim] 对象 bbox 无效，拒绝裁剪。id=";
        QTest::newRow("2001 cut segments") << "long cut" << "[trim] 高亮路径段数 >2000，放弃裁剪";
    }
    void refusalsLeaveTheObjectAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        MarkDocument doc;
        MarkObject* object = nullptr;
        QPainterPath cut = polylinePath({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
        if (kind == "object") {
            object = addRect(doc, {0, 0, 10, 10});
            cut = polylinePath({{{0, 0}, {10, 0}}});
        } else if (kind == "point") {
            object = addShape(doc, [](MarkShape& s) { s.setLine(QLineF(2, 2, 2, 2)); });
        } else {
            object = addShape(doc, [](MarkShape& s) { s.setRect({0, 0, 10, 10}); });
        }
        if (kind == "long cut") {
            // 2001 segments take 2002 points, hence the inclusive bound: one segment above the
            // limit that twoThousandCutSegmentsAreAccepted() just meets.
            QList<QPointF> points;
            for (int i = 0; i <= 2001; ++i)
                points.append(QPointF(i * 0.005, 0));
            cut = polylinePath({points});
        }
        // The expected text for the segment limit has no id in it; the other messages end their
        // fixed part with "id=".
        if (kind != "long cut")
            warning += QString::number(object->id());
        const QByteArray before = documentFingerprint(doc);
        // Must be registered before the call. Qt Test fails the test if the message does not come,
        // so this checks the reason for the refusal too. The text is escaped because of its
        // brackets, and the end or a space must follow it, so that id 1 does not match id 12.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + QRegularExpression::escape(warning) + "($| )"));
        QVERIFY(!doc.executor()->trimObject(object->id(), cut));
        QCOMPARE(documentFingerprint(doc), before);
    }

    void twoThousandCutSegmentsAreAccepted()
    {
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [](MarkShape& s) { s.setLine(QLineF(0, 0, 20, 0)); });
        // 2001 points make 2000 segments of 0.005 mm, exactly the limit. Their joints fall inside
        // the stretch 0..10, and the expected single segment shows that no slivers stay behind
        // there.
        QList<QPointF> points;
        for (int i = 0; i <= 2000; ++i)
            points.append(QPointF(i * 0.005, 0)); // 0 .. 10 mm
        QVERIFY(doc.executor()->trimObject(shape->id(), polylinePath({points})));
        QVERIFY(samePolylines(world(*shape), {{{10, 0}, {20, 0}}}));
    }

    void lockedOrMissingObjectsAreLeftSilently()
    {
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [](MarkShape& s) { s.setRect({0, 0, 10, 10}); });
        shape->setLocked(true);
        const QPainterPath cut = polylinePath({{{0, 0}, {10, 0}}});
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(!doc.executor()->trimObject(shape->id(), cut));
        QVERIFY(!doc.executor()->trimObject(999, cut));
        // Unlocked from here on, so that the empty path, the foreign lock and the read-only
        // document are each the one reason left for refusing.
        shape->setLocked(false);
        QVERIFY(!doc.executor()->trimObject(shape->id(), QPainterPath()));
        {
            ForeignLockHolder holder(doc);
            QVERIFY(!doc.executor()->trimObject(shape->id(), cut));
        }
        doc.setEditable(false);
        QVERIFY(!doc.executor()->trimObject(shape->id(), cut));
        shape->setLocked(true);
        QCOMPARE(documentFingerprint(doc), before);
    }

    void theToleranceComesFromTheSettings_data()
    {
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("trimmed");
        QTest::newRow("0.01 mm misses a cut 0.02 mm off") << 0.01 << false;
        QTest::newRow("0.03 mm takes it") << 0.03 << true;
    }
    void theToleranceComesFromTheSettings()
    {
        QFETCH(double, tolerance);
        QFETCH(bool, trimmed);
        AppSettings::instance()->setCropIntersectionToleranceMM(tolerance);
        MarkDocument doc;
        MarkShape* shape = addShape(doc, [](MarkShape& s) { s.setLine(QLineF(0, 0, 10, 0)); });
        // The cut lies parallel to the line at a distance of 0.02 mm: above 0.01, so nothing
        // matches, and below 0.03, so the stretch 2..5 goes.
        QCOMPARE(doc.executor()->trimObject(shape->id(), polylinePath({{{2, 0.02}, {5, 0.02}}})), trimmed);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestTrim)
#include "tst_trim.moc"
