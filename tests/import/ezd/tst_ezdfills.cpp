/*
 * Follows fill records from their raw fields to their owners. The first tests feed built records
 * straight to the decoding, merging and scanning functions; the next ones parse whole streams and
 * check which object received the fills. The rest fill an ImportGeometry by hand and run single
 * steps on it, mostly through an Ezd::Builder that edits the geometry it was given in place.
 * References in that geometry are either srcIds or list indices, depending on their kind, and
 * several tests exist to keep the two apart.
 */
#include "ezdtestparse.h"

#include "import/ezd/ezdfills.h"
#include "import/ezd/ezdobjects.h"
#include "import/ezd/ezdpostpasses.h"
#include "import/ezd/ezdsourcedump.h"

#include <QJsonArray>
#include <QtTest>

using namespace EzdTest;

namespace {

// Sets just the five values the tests here vary; the other members keep their defaults. Type 0
// stands for an inactive entry, so callers pass 1 or higher.
FillParams active(int type, double spacing, double angle, int layer = 0, int direction = 0)
{
    FillParams p;
    p.type = type;
    p.spacing = spacing;
    p.angle = angle;
    p.fillLayer = layer;
    p.direction = direction;
    return p;
}

const QByteArray kSquare = rect(QPointF(0, 0), QPointF(10, 10));

} // namespace

class TestEzdFills : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    EzdParser::Result parse(const QByteArray& stream) { return parseStream(m_dir, stream); }

private slots:
    // The model angle is the negated file angle, brought into the half turn from 0 to 180 by
    // adding 180 as often as needed: 30 gives -30 and then 150, 200 gives -200, -20 and then 160.
    void angleIsNegatedIntoHalfTurn_data()
    {
        QTest::addColumn<double>("file");
        QTest::addColumn<double>("model");
        QTest::newRow("30") << 30.0 << 150.0;
        QTest::newRow("-30") << -30.0 << 30.0;
        QTest::newRow("200") << 200.0 << 160.0;
        QTest::newRow("0") << 0.0 << 0.0;
    }
    void angleIsNegatedIntoHalfTurn()
    {
        QFETCH(double, file);
        QFETCH(double, model);
        const QList<FillParams> f = Ezd::hatchFillsFromArgs(hatchFields({Hatch{1, -1, 0, 0, 0.1, file, 1}}), -1, true);
        QCOMPARE(f.size(), 1);
        QCOMPARE(f.first().angle, model);
        // Negating 0 gives -0.0, which compares equal to 0.0, so the comparison above can't catch
        // it; the sign bit can.
        QVERIFY(!std::signbit(f.first().angle));
    }

    // The hatch style comes from single bits of the flag word. 0x14 sets two of them, 0x10 and
    // 0x4, and has to come out as one type, 3. Without a style bit the type is 1, and 0x8 or 0x2
    // then change only direction or walkEdge.
    void flagWord_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("forceParallel");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("walkEdge");
        QTest::newRow("cross") << 0x400 << false << 2 << 0 << false;
        QTest::newRow("contour wins over bow") << 0x14 << false << 3 << 0 << false;
        QTest::newRow("bow") << 0x200 << false << 4 << 0 << false;
        QTest::newRow("bow forced parallel") << 0x200 << true << 1 << 0 << false;
        QTest::newRow("back and forth") << 0x8 << false << 1 << 1 << false;
        QTest::newRow("walk edge") << 0x2 << false << 1 << 0 << true;
    }
    void flagWord()
    {
        QFETCH(int, flags);
        QFETCH(bool, forceParallel);
        QFETCH(int, type);
        QFETCH(int, direction);
        QFETCH(bool, walkEdge);
        // The variable is set for this one call and unset before the comparisons: a failing
        // QCOMPARE leaves the function at once and would otherwise hand the setting on to the next
        // row.
        if (forceParallel)
            qputenv("EZD_FORCE_PARALLEL_FILL", "1");
        const QList<FillParams> f = Ezd::hatchFillsFromArgs(hatchFields({Hatch{1, 2, flags, 0, 0.1, 0, 1}}), -1, true);
        qunsetenv("EZD_FORCE_PARALLEL_FILL");
        QCOMPARE(f.size(), 1);
        QCOMPARE(f.first().type, type);
        QCOMPARE(f.first().direction, direction);
        QCOMPARE(f.first().walkEdge, walkEdge);
        // The pen number 2 goes through as the layer, whatever the flags are.
        QCOMPARE(f.first().fillLayer, 2);
    }

    void recordShapes()
    {
        // 39 fields: no hatch at all.
        QVERIFY(Ezd::hatchFillsFromArgs(hatchFields({Hatch{}}, 39), -1, true).isEmpty());
        // A spacing of exactly 1e-6 leaves the group off.
        QVERIFY(Ezd::hatchFillsFromArgs(hatchFields({Hatch{1, -1, 0, 0, 1e-6, 0, 1}}), -1, true).isEmpty());
        // Groups 1 and 3 on: three entries, the middle one off.
        const QList<FillParams> f = Ezd::hatchFillsFromArgs(
            hatchFields({Hatch{1, -1, 0, 0, 0.1, 0, 1}, Hatch{0, -1, 0, 0, 0.1, 0, 1}, Hatch{1, 4, 0, 0, 0.2, 0, 0}}),
            7, true);
        // The inactive middle group keeps its place as an entry of type 0, so an entry's position
        // still tells which group of the record it came from.
        QCOMPARE(f.size(), 3);
        QCOMPARE(f.at(1).type, 0);
        // Pen -1 gives the default layer; loop 0 gives one pass.
        QCOMPARE(f.at(0).fillLayer, 7);
        QCOMPARE(f.at(2).fillLayer, 4);
        QCOMPARE(f.at(2).repeatCount, 1);
    }

    // Merging appends a fill unless the list is full or already holds the same one. The limit of
    // three counts entries and not active fills.
    void mergeRule()
    {
        QList<FillParams> off(3);
        for (FillParams& p : off)
            p.type = 0;
        Ezd::mergeImportFills(off, {active(1, 0.1, 45)});
        QCOMPARE(off.size(), 3); // three inactive entries: full

        QList<FillParams> target{active(1, 0.1, 45)};
        // Near 0.1 a double moves in steps of about 1.4e-17, so 1e-15 is some 70 steps away: an
        // exact comparison would take this as a second fill.
        Ezd::mergeImportFills(target, {active(1, 0.1 + 1e-15, 45)});
        QCOMPARE(target.size(), 1); // near: the same fill
        Ezd::mergeImportFills(target, {active(1, 0.1, 45, 0, 1)});
        QCOMPARE(target.size(), 2); // another direction is another fill
    }

    // What follows a record decides whether the scan accepts it: the next four bytes have to be a
    // value it knows. 0x7777 is none, and two bytes are too few to read one. A following 15 also
    // marks the token as having a child block.
    void scanFindsWellFormedRecords_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("childBlock");
        QTest::newRow("before 0") << i32(0) << true << false;
        QTest::newRow("before 15") << i32(15) << true << true;
        QTest::newRow("before a curve") << i32(1) << true << false;
        QTest::newRow("before 0x7777") << i32(0x7777) << false << false;
        QTest::newRow("2 bytes before the end") << QByteArray(2, '\0') << false << false;
    }
    void scanFindsWellFormedRecords()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, found);
        QFETCH(bool, childBlock);
        // Three filler bytes put the record at offset 3, which is not a multiple of four, so a
        // scan in steps of four would miss it. The token's key in the hash is this byte offset.
        const QByteArray stream = QByteArray(3, 'x') + structOf(hatchFields({Hatch{}})) + tail;
        // Starts at -1 so that the 0 checked below must have been written by the scan.
        int dropped = -1;
        const QHash<int, Ezd::FillToken> tokens = Ezd::scanFillTokens(stream, &dropped);
        QCOMPARE(dropped, 0);
        QCOMPARE(tokens.contains(3), found);
        if (found) {
            QCOMPARE(tokens.value(3).fieldCount, 45);
            QCOMPARE(tokens.value(3).hasChildBlock, childBlock);
            QCOMPARE(tokens.value(3).fills.size(), 1);
        }
    }

    void scanCapsTheTokens()
    {
        // The 0 behind the record makes it well formed when it is the last one in the stream.
        const QByteArray one = structOf(hatchFields({Hatch{}})) + i32(0);
        QByteArray stream;
        const int n = Ezd::kMaxFillTokens + 5;
        // The size is worked out as qsizetype, so the product isn't limited to the range of int.
        stream.reserve(qsizetype(n) * one.size() + 4);
        for (int i = 0; i < n; ++i)
            stream += one;
        int dropped = 0;
        const QHash<int, Ezd::FillToken> tokens = Ezd::scanFillTokens(stream, &dropped);
        QCOMPARE(int(tokens.size()), Ezd::kMaxFillTokens);
        // Five records over the limit are counted as dropped and not stored.
        QCOMPARE(dropped, 5);
        QVERIFY(tokens.contains(0)); // the first ones are kept
    }

    void tokenGivesFillsToTheRootGroup()
    {
        const QByteArray token = structOf(hatchFields({Hatch{1, -1, 0, 0, 0.25, 30, 1}}));
        // The circle keeps the token from being read as the group's own
        // trailing record: the walk meets it at the top level.
        const EzdParser::Result r = parse(group({kSquare}) + circle(QPointF(0, 0), 1) + token + kSquare);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.groups.size(), 1);
        QCOMPARE(r.geometry.groups.at(0).fills.size(), 1);
        QCOMPARE(r.geometry.groups.at(0).fills.at(0).spacing, 0.25);
        QCOMPARE(r.geometry.groups.at(0).fills.at(0).angle, 150.0);
        // The group's square, the circle and the last square; the token itself adds no element.
        QCOMPARE(r.geometry.elements.size(), 3);
        QVERIFY(r.warning.isEmpty());
    }

    // With nothing read before it, the token has no object to give its fills to. The parse still
    // succeeds: the first message names the token by its offset, 0, the second counts it as one
    // skipped object, and the square behind it is read as usual.
    void tokenWithoutOwnerIsReported()
    {
        const QByteArray token = structOf(hatchFields({Hatch{}}));
        const EzdParser::Result r = parse(token + kSquare);
        QVERIFY(r.ok);
        QVERIFY2(r.warning.contains(QStringLiteral("填充块 @0 找不到归属对象，已跳过")), qPrintable(r.warning));
        QVERIFY(r.warning.contains(QStringLiteral("跳过了 1 个不支持的对象")));
        QCOMPARE(r.geometry.elements.size(), 1);
    }

    void tokenWithChildBlockSkipsTheStoredLines()
    {
        // The two squares are the token's stored lines. Read as objects, they would raise the
        // element count below from 3 to 5.
        const QByteArray token = structOf(hatchFields({Hatch{}})) + cachedLines({kSquare, kSquare});
        const EzdParser::Result r = parse(group({kSquare}) + circle(QPointF(0, 0), 1) + token + circle(QPointF(5, 5), 1));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 3); // the stored lines add nothing
        QCOMPARE(r.geometry.groups.at(0).fills.size(), 1);
    }

    void remapGroupRefsCollapsesMergedIds()
    {
        using Ref = ImportGeometry::ChildRef;
        ImportGeometry g;
        ImportGeometry::GroupElement group;
        group.childSrcIds = {4, 5, 6, 9};
        group.children = {{Ref::ElementSrc, 4}, {Ref::ElementSrc, 5}, {Ref::Group, 2}};
        g.groups.append(group);
        g.rootChildren = {{Ref::TextSrc, 6}, {Ref::ElementSrc, 4}};
        Ezd::Builder b(g);
        // Ids 5 and 6 become 4, so {4, 5, 6, 9} turns into {4, 4, 4, 9} and then, without repeats,
        // {4, 9}. The Group reference stays as it is, because its number is an index into the
        // groups and not a srcId.
        b.remapGroupRefs({5, 6}, 4);
        QCOMPARE(g.groups.first().childSrcIds, QList<int>({4, 9}));
        QCOMPARE(g.groups.first().children.size(), 2);
        QCOMPARE(g.groups.first().children.at(1).kind, int(Ref::Group));
        // Two references with the same srcId count as one here even though their kinds differ.
        QCOMPARE(g.rootChildren.size(), 1); // (TextSrc 4) keeps the place of the first
        QCOMPARE(g.rootChildren.first().kind, int(Ref::TextSrc));
    }

    // A QPoint serves as the pair (outlineFirst, outlineCount). With elements 3 and 4 removed, a
    // range starting at 6 moves to 4 and one that ends at 2 stays. A range inside the removed run
    // is set to the element just before it, index 2. With the run starting at 0 there is no such
    // element, so a fully covered range becomes (-1, 0), meaning no outline.
    void noteRemovalMovesOutlines_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        QTest::addColumn<QPoint>("before");
        QTest::addColumn<QPoint>("after");
        QTest::newRow("behind") << 3 << 2 << QPoint(6, 2) << QPoint(4, 2);
        QTest::newRow("in front") << 3 << 2 << QPoint(0, 3) << QPoint(0, 3);
        QTest::newRow("overlapping") << 3 << 2 << QPoint(4, 1) << QPoint(2, 1);
        QTest::newRow("from 0, inside") << 0 << 2 << QPoint(0, 4) << QPoint(0, 1);
        QTest::newRow("from 0, covered") << 0 << 3 << QPoint(1, 2) << QPoint(-1, 0);
    }
    void noteRemovalMovesOutlines()
    {
        QFETCH(int, from);
        QFETCH(int, count);
        QFETCH(QPoint, before);
        QFETCH(QPoint, after);
        ImportGeometry g;
        ImportGeometry::TextElement t;
        t.outlineFirst = before.x();
        t.outlineCount = before.y();
        g.texts.append(t);
        Ezd::Builder b(g);
        b.noteRemoval(from, count);
        QCOMPARE(QPoint(g.texts.first().outlineFirst, g.texts.first().outlineCount), after);
    }

    void prependFillsKeepsThreeAndSkipsThinElements()
    {
        ImportGeometry::Element thin;
        thin.localBounds = QRectF(0, 0, 0.1, 10);
        // The bounds are only 0.1 wide, and that is enough to refuse the fill.
        Ezd::Builder::prependFills(thin, {active(1, 0.1, 0)});
        QVERIFY(thin.fills.isEmpty());

        ImportGeometry::Element e;
        e.localBounds = QRectF(0, 0, 10, 10);
        e.fills = {active(1, 0.5, 0, 9)};
        // The four new fills go in front of the element's own, and the list is cut at three: layer
        // 4 and the old layer 9 fall off the end.
        Ezd::Builder::prependFills(e, {active(1, 0.1, 0, 1), active(2, 0.1, 0, 2), active(3, 0.1, 0, 3),
                                       active(1, 0.1, 0, 4)});
        QCOMPARE(e.fills.size(), 3);
        QCOMPARE(e.fills.at(0).fillLayer, 1);
        QCOMPARE(e.fills.at(2).fillLayer, 3);
    }

    void collectorVisitsASelfListingGroupOnce()
    {
        using Ref = ImportGeometry::ChildRef;
        ImportGeometry g;
        ImportGeometry::Element e;
        e.srcId = 7;
        e.localPath.addRect(0, 0, 2, 2);
        g.elements.append(e);
        ImportGeometry::GroupElement loop;
        // The group lists itself, which would recurse without end if visited groups weren't
        // remembered. The srcId 99 belongs to no element and is passed over.
        loop.children = {{Ref::Group, 0}, {Ref::ElementSrc, 7}, {Ref::ElementSrc, 99}};
        g.groups.append(loop);
        const Ezd::SrcContourCollector c(g);
        QSet<int> elements, texts, groups;
        c.addRef({Ref::Group, 0}, elements, texts, groups);
        // The sets hold indices, not srcIds: the element with srcId 7 is found as 0.
        QCOMPARE(elements, QSet<int>({0}));
        QCOMPARE(groups, QSet<int>({0}));
        // A single point has no extent.
        ImportGeometry::Element dot;
        dot.localPath.moveTo(1, 1);
        dot.localPath.lineTo(1, 1);
        g.elements.append(dot);
        QVERIFY(Ezd::srcBoundsFromElementIndices(g, {1}).isNull());
        // Index 5 is out of range and ignored, and the dot at (1, 1) lies inside the first
        // element, so only that element's bounds are left.
        QCOMPARE(Ezd::srcBoundsFromElementIndices(g, {0, 1, 5}).toArray(), QJsonArray({0, 0, 2, 2}));
    }

    void textOutlinePasses()
    {
        using Ref = ImportGeometry::ChildRef;
        ImportGeometry g;
        Ezd::Builder b(g);
        // Four squares, 5 wide, at x = 0, 10, 20 and 30. They take srcIds 1 to 4, so the text gets
        // 5 from the same counter, and only the first three are its contours.
        for (int i = 0; i < 4; ++i)
            b.addPath([&] {
                QPainterPath p;
                p.addRect(10 * i, 0, 5, 5);
                return p;
            }(), 0, false, 1, false);
        g.elements[1].fills = {active(1, 0.1, 0), active(3, 0.2, 0)};
        ImportGeometry::TextElement t;
        t.srcId = b.nextSrcId++;
        t.text = QStringLiteral("ABCDEFGHIJ");
        t.outlineFirst = 0;
        t.outlineCount = 3;
        g.texts.append(t);
        ImportGeometry::GroupElement outline; // the text's outline group
        outline.isTextOutline = true;
        outline.firstElem = 0;
        outline.elemCount = 3;
        g.groups.append(outline);
        ImportGeometry::GroupElement other;
        other.childSrcIds = {1, 2, 4};
        g.groups.append(other);
        g.rootChildren = {{Ref::ElementSrc, 4}};
        Ezd::runPostPasses(b);

        const ImportGeometry::TextElement& text = g.texts.first();
        QCOMPARE(text.fills.size(), 2); // the second contour's whole list
        QVERIFY(text.hasFallbackOutline);
        QCOMPARE(text.fallbackOutline.srcId, text.srcId);
        // The name is the text cut to its first eight characters.
        QCOMPARE(text.fallbackOutline.name, QStringLiteral("ABCDEFGH"));
        QCOMPARE(text.fallbackSrcIds, QList<int>({1, 2, 3}));
        QVERIFY(text.hasOutlineBounds);
        // The contours run from x = 0 to 20 + 5 = 25. Their y range of 0 to 5 comes out as -5 to
        // 0, so the y axis is flipped.
        QCOMPARE(text.outlineBounds, QRectF(0, -5, 25, 5));
        // The contours are gone; the range with them.
        QCOMPARE(g.elements.size(), 1);
        QCOMPARE(g.elements.first().srcId, 4);
        QCOMPARE(text.outlineFirst, -1);
        // An element range would point at the wrong contours after the removal, so it is cleared;
        // the fallback data above now stands for the outline.
        QCOMPARE(text.outlineCount, 0);
        // Two contours of one text name that text once.
        QCOMPARE(g.groups.at(1).childSrcIds, QList<int>({5, 4}));
    }

    void dumpOfDanglingReferences()
    {
        using Ref = ImportGeometry::ChildRef;
        ImportGeometry g;
        ImportGeometry::Element e;
        e.srcId = 1;
        e.localPath.addRect(0, 0, 1, 1);
        g.elements.append(e);
        ImportGeometry::NestedText n;
        // The range claims five elements where only one exists; the dump has to cut it to [0].
        n.outlineFirst = 0;
        n.outlineCount = 5;
        g.nestedTexts.append(n);
        g.texts.append(ImportGeometry::TextElement());
        g.rootChildren = {{Ref::ElementSrc, 42}, {Ref::Image, 0}};
        ImportGeometry::ImageElement img;
        img.name = QStringLiteral("pic");
        img.ezdType = 0x40;
        g.images.append(img);
        const QJsonObject root = Ezd::sourceGeometryDump(g, QStringLiteral("f.ezd"), QStringLiteral("w"));
        // A reference to srcId 42, which no element has, still gets its entry, with an empty name,
        // type -1 and no indices, so the positions in rootObjects match rootChildren.
        const QJsonObject missing = root.value("rootObjects").toArray().at(0).toObject();
        QCOMPARE(missing.value("name").toString(), QString());
        QCOMPARE(missing.value("ezdType").toInt(), -1);
        QVERIFY(missing.value("elementIndices").toArray().isEmpty());
        const QJsonObject image = root.value("rootObjects").toArray().at(1).toObject();
        QCOMPARE(image.value("name").toString(), QStringLiteral("pic"));
        QCOMPARE(image.value("kindName").toString(), QStringLiteral("Image"));
        // A missing key would be undefined and not null, so this also checks that the key is
        // written.
        QVERIFY(image.value("worldBounds").isNull());
        const QJsonObject nested = root.value("nestedTexts").toArray().first().toObject();
        QCOMPARE(nested.value("outlineElementIndices").toArray(), QJsonArray({0}));
        const QJsonObject text = root.value("texts").toArray().first().toObject();
        QVERIFY(text.value("outlineElementIndices").toArray().isEmpty());
        QVERIFY(text.value("outlineWorldBounds").isNull());
        QCOMPARE(root.value("file").toString(), QStringLiteral("f.ezd"));
        QCOMPARE(root.value("warning").toString(), QStringLiteral("w"));
    }

    void recountedMismatchIsReadAsObject()
    {
        // A token at 0 found by the scan; the walk re-reads another count
        // there when the bytes are an object whose type code is 45.
        QHash<int, Ezd::FillToken> tokens;
        Ezd::FillToken t;
        t.fieldCount = 45;
        tokens.insert(0, t);
        ImportGeometry g;
        Ezd::Builder b(g);
        b.fillTokens = tokens;
        const QByteArray stream = kSquare;
        Ezd::Reader r(stream);
        QString messages;
        int counter = 0;
        // A refused token must leave the reader where it was, because parseOneObject() starts at
        // the same position and would otherwise begin in the middle of the object.
        QVERIFY(!Ezd::consumeFillToken(r, b, 0, messages, counter));
        QCOMPARE(r.pos, 0);
        QVERIFY(Ezd::parseOneObject(r, b, 0, messages, counter));
        QCOMPARE(g.elements.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEzdFills)
#include "tst_ezdfills.moc"
