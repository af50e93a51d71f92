/*
 * Puts streams of nested groups, hatch containers, texts and barcodes together from small byte
 * builders, parses them and checks who ends up owning the elements, fills and references. Groups
 * are stored outer before inner, so index 0 is the outermost one, and they are referred to by
 * index, whereas elements and texts are referred to by srcIds that start at 1. A fill may move up
 * from a group to the container or text around it, or down from a container that folds onto its
 * only child. The last tests feed damaged and oversized input.
 */
#include "ezdtestparse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace EzdTest;

namespace {

using ChildRef = ImportGeometry::ChildRef;

QByteArray square(double x = 0, double y = 0, double size = 10)
{
    return rect(QPointF(x, y), QPointF(x + size, y + size));
}

// As a fill this is type 1; the flag 0x400 in kCross makes type 2. The tests tell by the type
// which record a fill came from.
const Hatch kParallel{1, -1, 0, 0, 0.1, 0, 1};
const Hatch kCross{1, -1, 0x400, 0, 0.2, 30, 1};
// No spacing: off in both record layouts.
const Hatch kOff{0, -1, 0, 0, 0, 0, 1};

// A group's trailing hatch record, with (empty) cached lines behind it.
QByteArray trailingFill(const Hatch& h)
{
    return structOf(hatchFields({h})) + cachedLines();
}

// A subpath begins with one move-to, so counting those tells how many contours were merged into a
// path; each square adds one.
int subpathCount(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).isMoveTo();
    return n;
}

// Kind and number have to match together, because the same number can be a srcId in one reference
// and an index in another.
bool hasRef(const QList<ChildRef>& refs, int kind, int ref)
{
    for (const ChildRef& r : refs) {
        if (r.kind == kind && r.ref == ref)
            return true;
    }
    return false;
}

} // namespace

class TestEzdGroups : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    EzdParser::Result parse(const QByteArray& stream) { return parseStream(m_dir, stream); }

private slots:
    void combinedGroupBecomesOneElement()
    {
        const EzdParser::Result r = parse(group({square(0), square(20), square(40)}, 0x30));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        const ImportGeometry::Element& e = r.geometry.elements.first();
        QCOMPARE(e.name, QStringLiteral("组合"));
        QCOMPARE(e.ezdType, 0x30);
        // The merged element takes over the srcId of the first member, and the group's three
        // references shrink to that one.
        QCOMPARE(e.srcId, 1);
        QCOMPARE(subpathCount(e.localPath), 3);
        QCOMPARE(r.geometry.groups.at(0).childSrcIds, QList<int>({1}));
        QCOMPARE(r.geometry.groups.at(0).children.size(), 1);
        QVERIFY(hasRef(r.geometry.groups.at(0).children, ChildRef::ElementSrc, 1));
    }

    void combinedGroupWithOneMemberIsUnchanged()
    {
        const EzdParser::Result r = parse(group({square()}, 0x30));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.elements.first().type, int(ImportGeometry::Element::Rect));
        // Nothing is merged with a single member, so it stays a rectangle with its own type code 3
        // and doesn't take on 0x30.
        QCOMPARE(r.geometry.elements.first().ezdType, 3);
    }

    void textInCombinedGroupKeepsItsOutline()
    {
        // The text's contours are merged with the group's square: its outline
        // becomes the merged element.
        const QByteArray t = text(textArgs(QStringLiteral("AB")), {square(20), square(30)});
        const EzdParser::Result r = parse(group({square(0), t}, 0x30));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.texts.size(), 1);
        // The square is element 0 and the contours are 1 and 2. After merging, only element 0
        // exists, so the range (1, 2) becomes (0, 1).
        QCOMPARE(r.geometry.texts.first().outlineFirst, 0);
        QCOMPARE(r.geometry.texts.first().outlineCount, 1);
        QCOMPARE(r.geometry.groups.at(0).childSrcIds, QList<int>({1, 2}));
        QVERIFY(r.geometry.texts.first().hasFallbackOutline);
    }

    void trailingFillWithoutActiveGroup()
    {
        const EzdParser::Result r = parse(group({square()}, 0x10, trailingFill(kOff)) + square(50));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The record has no active hatch, yet it and its cached lines must still be read past, or
        // the square behind the group would be lost.
        QVERIFY(r.geometry.groups.at(0).fills.isEmpty());
        QCOMPARE(r.geometry.elements.size(), 2); // read on behind the cached lines
        QVERIFY(r.warning.isEmpty());
    }

    void trailingFillGoesToTheGroup()
    {
        const EzdParser::Result r = parse(group({square(), square(20)}, 0x10, trailingFill(kCross)));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.groups.at(0).fills.size(), 1);
        QCOMPARE(r.geometry.groups.at(0).fills.first().type, 2);
    }

    void groupInContainerGivesFillsToTheContainer()
    {
        const QByteArray inner = group({square(), square(20)}, 0x10, trailingFill(kParallel));
        const EzdParser::Result r = parse(hatchContainer({inner, square(40)}, {kOff}) + square(80));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.groups.size(), 2);
        QVERIFY(r.geometry.groups.at(0).isHatchGroup);
        // The container has no active fill of its own, so the inner group's fill moves up to it
        // and the inner list is emptied; the fill isn't held twice.
        QCOMPARE(r.geometry.groups.at(0).fills.size(), 1);
        QVERIFY(r.geometry.groups.at(1).fills.isEmpty());
    }

    void countedTrailingRecordsAreChildren()
    {
        // Here a count of 3 and three objects follow the group's own list instead of a hatch
        // record. They join the group as children, giving 1 + 3 = 4, and don't become root
        // objects.
        const EzdParser::Result r = parse(group({square()}, 0x10, le32(3) + square(10) + square(20) + square(30)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 4);
        QCOMPARE(r.geometry.groups.at(0).childSrcIds.size(), 4);
        QCOMPARE(r.geometry.rootChildren.size(), 1);
    }

    // The fill block may stand some way behind a vector file. 1000 bytes is within the 512 KiB
    // that are searched; 600 KiB, or 614400 bytes against 524288, is beyond it, so the block isn't
    // found.
    void vectorFileFillBlockScan_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("fills");
        QTest::newRow("1000 bytes on") << 1000 << 1;
        QTest::newRow("600 KiB on") << 600 * 1024 << 0;
    }
    void vectorFileFillBlockScan()
    {
        QFETCH(int, gap);
        QFETCH(int, fills);
        const QByteArray block = structOf(hatchFields({kParallel}, 42)) + cachedLines();
        const QByteArray stream = group({square(), square(20)}, 0x50, QByteArray(gap, '\xff') + block);
        const EzdParser::Result r = parse(stream);
        QVERIFY(r.ok);
        // Like a combined group, a vector file merges its members into one element.
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.elements.first().name, QStringLiteral("矢量文件"));
        QCOMPARE(r.geometry.groups.at(0).fills.size(), fills);
    }

    void manyVectorFilesWithoutFillBlock()
    {
        // Every one searches 512 KiB ahead for its fill block; the searches
        // overlap, so the whole file is searched about once.
        QByteArray stream;
        const QByteArray one = object(0x50, QByteArray());
        for (int i = 0; i < 20000; ++i)
            stream += one;
        // Behind the vector file's own tail struct, 45 fields: read where it
        // stands, never matched by the search.
        const QByteArray block = structOf({i32(0)}) + structOf(hatchFields({kParallel}, 45)) + cachedLines();
        stream += group({square(), square(20)}, 0x50, block);
        const EzdParser::Result r = parse(stream);
        QVERIFY2(r.ok, qPrintable(r.error));
        // A vector file without members still leaves a group, so the 20000 empty ones and the last
        // make 20001.
        QCOMPARE(r.geometry.groups.size(), 20001);
        QVERIFY(r.geometry.groups.at(0).fills.isEmpty());
        QCOMPARE(r.geometry.groups.last().fills.size(), 1);
    }

    void mergedMembersKeepFillsOnlyInCombinedGroups_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("fills");
        QTest::newRow("combined group") << 0x30 << 1;
        QTest::newRow("vector file") << 0x50 << 0;
    }
    void mergedMembersKeepFillsOnlyInCombinedGroups()
    {
        QFETCH(int, type);
        QFETCH(int, fills);
        // A hatch block in a text's outline inside the group gives its fill
        // to the elements read so far; merging then keeps or drops it.
        const QByteArray block = i32(0x2A) + structOf(hatchFields({kCross})) + structOf(QList<QByteArray>(15));
        const QByteArray t = text(textArgs(QStringLiteral("AB")), {square(20), block});
        const EzdParser::Result r = parse(group({square(), t}, type));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.elements.first().fills.size(), fills);
        QCOMPARE(r.geometry.elements.first().ezdType, type);
    }

    void containerWithTwoRectangles()
    {
        const EzdParser::Result r =
            parse(hatchContainer({square(), square(20)}, {kParallel}, cachedLines({square(1), square(2)})));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.groups.size(), 1);
        const ImportGeometry::GroupElement& g = r.geometry.groups.first();
        QVERIFY(g.isHatchGroup);
        // With two children there is no single object to fold onto, so the container stays and
        // keeps the fill itself.
        QCOMPARE(g.children.size(), 2);
        QCOMPARE(g.fills.size(), 1);
        QCOMPARE(r.geometry.elements.size(), 2); // the stored hatch lines add nothing
        QCOMPARE(g.firstElem, 0);
        QCOMPARE(g.elemCount, 2);
    }

    void containerInsideTextGivesItsFillsToTheText()
    {
        const QByteArray t = text(textArgs(QStringLiteral("AB")), {hatchContainer({square(), square(20)}, {kCross})});
        const EzdParser::Result r = parse(t);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.texts.size(), 1);
        QCOMPARE(r.geometry.texts.first().fills.size(), 1);
        QCOMPARE(r.geometry.texts.first().fills.first().type, 2);
        // The first group is the text's outline, created before the container inside it. The fill
        // goes past both to the text.
        QVERIFY(r.geometry.groups.first().isTextOutline);
    }

    void probeTakesTheNextGroupsFills()
    {
        // The container has no fill, and the group behind it has one: the container looks ahead,
        // takes that fill and leaves the group without.
        const QByteArray next = group({square(40), square(60)}, 0x10, trailingFill(kCross));
        // No cached lines: the group follows the container's record at once.
        const EzdParser::Result r = parse(hatchContainer({square(), square(20)}, {kOff}, QByteArray()) + next);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.groups.size(), 2);
        QCOMPARE(r.geometry.groups.at(0).fills.size(), 1);
        QCOMPARE(r.geometry.groups.at(0).fills.first().type, 2);
        QVERIFY(r.geometry.groups.at(1).fills.isEmpty());
        // The probed group is the container's sibling.
        QCOMPARE(r.geometry.groups.at(1).parent, -1);
        QCOMPARE(r.geometry.rootChildren.size(), 2);
        // The look-ahead reads the next group's two squares as well, but they must not count as
        // the container's own.
        QCOMPARE(r.geometry.groups.at(0).elemCount, 2);
        QCOMPARE(r.geometry.elements.size(), 4);
    }

    void hatchBlockInsideGroupReplacesItsFills()
    {
        const QByteArray block = i32(0x2A) + structOf(hatchFields({kCross})) + structOf(QList<QByteArray>(15));
        // The block stands among the children as if it were one of them. It sets the group's fill,
        // adds no element and causes no warning.
        const EzdParser::Result r = parse(group({square(), block, square(20)}));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.groups.at(0).fills.size(), 1);
        QCOMPARE(r.geometry.groups.at(0).fills.first().type, 2);
        QCOMPARE(r.geometry.elements.size(), 2);
        QVERIFY(r.warning.isEmpty());
    }

    void hatchBlockOutsideGroupIsSkipped()
    {
        const QByteArray block = i32(0x2A) + structOf(hatchFields({kCross})) + structOf(QList<QByteArray>(15));
        const QByteArray stream = square() + block + square(20);
        const EzdParser::Result r = parse(stream);
        QVERIFY(r.ok);
        // Reading goes on right behind the block, and the warning names that place as an offset
        // from the start of the stream.
        const int resume = int(square().size() + block.size());
        QVERIFY2(r.warning.contains(QStringLiteral("跳过了 0x2A 参数块（从偏移 %1 继续）").arg(resume)),
                 qPrintable(r.warning));
        QCOMPARE(r.geometry.elements.size(), 2);
    }

    void fillRecordThatIsTheNextHeaderIsNotConsumed()
    {
        // No hatch record follows the child list, so the next bytes are already the header of
        // square(20). They must be left unread, or that square would be lost or misread; it has to
        // appear at the root with srcId 2.
        const EzdParser::Result r = parse(object(0x20, childList({square()})) + square(20) + square(40));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 3);
        QVERIFY(hasRef(r.geometry.rootChildren, ChildRef::ElementSrc, 2));
    }

    void foldsAtTheTop()
    {
        const EzdParser::Result r = parse(hatchContainer({square()}, {kParallel}));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.elements.first().fills.size(), 1);
        QCOMPARE(r.geometry.rootChildren.size(), 1);
        QVERIFY(hasRef(r.geometry.rootChildren, ChildRef::ElementSrc, 1));
        // Group references are indices, so taking the folded container out of the list would shift
        // the groups behind it. It is emptied instead and loses its place at the root.
        QCOMPARE(r.geometry.groups.size(), 1); // left empty at its index
        QVERIFY(r.geometry.groups.first().children.isEmpty());
        QVERIFY(r.geometry.groups.first().fills.isEmpty());
    }

    void foldsIntoAGroup()
    {
        const EzdParser::Result r = parse(hatchContainer({group({square(), square(20)})}, {kParallel}));
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.groups.at(1).fills.size(), 1);
        // The inner group had the container, index 0, as its parent. It takes the container's
        // place at the root, so its parent becomes -1.
        QCOMPARE(r.geometry.groups.at(1).parent, -1);
        QVERIFY(hasRef(r.geometry.rootChildren, ChildRef::Group, 1));
        QVERIFY(!hasRef(r.geometry.rootChildren, ChildRef::Group, 0));
    }

    void chainFoldsOntoTheInnermost()
    {
        const QByteArray inner = hatchContainer({square()}, {kParallel});
        const EzdParser::Result r = parse(hatchContainer({inner}, {kCross, kParallel}));
        QVERIFY(r.ok);
        // Both containers' fills, the duplicate parallel fill merged.
        QCOMPARE(r.geometry.elements.first().fills.size(), 2);
        QVERIFY(hasRef(r.geometry.rootChildren, ChildRef::ElementSrc, 1));
        QCOMPARE(r.geometry.rootChildren.size(), 1);
    }

    // An image target keeps its container as long as there is an active fill, so the fill still
    // has an owner. Without one the container folds, and the root refers to the image itself.
    void imageTargetFoldsOnlyWithoutFill_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("active fill") << true;
        QTest::newRow("no fill") << false;
    }
    void imageTargetFoldsOnlyWithoutFill()
    {
        QFETCH(bool, active);
        const QByteArray stream = hatchContainer({bitmap(bmp(2, 2))}, {active ? kParallel : kOff}) + square(40);
        const EzdParser::Result r = parse(stream);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(hasRef(r.geometry.rootChildren, ChildRef::Image, 0), !active);
        QCOMPARE(hasRef(r.geometry.rootChildren, ChildRef::Group, 0), active);
    }

    void foldedContainerHandsOnItsTextsContainerGroup()
    {
        const EzdParser::Result r = parse(hatchContainer({text(textArgs(QStringLiteral("AB")))}, {kParallel}));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.texts.first().fills.size(), 1);
        // Left at 0, this index would still point to the emptied container.
        QCOMPARE(r.geometry.texts.first().containerGroup, -1);
        QVERIFY(hasRef(r.geometry.rootChildren, ChildRef::TextSrc, 1));
    }

    void noFillStillFolds()
    {
        // The setting drops the fill but not the folding, so the object tree comes out the same
        // with or without it.
        qputenv("EZD_NO_FILL", "1");
        const EzdParser::Result r = parse(hatchContainer({square()}, {kParallel}));
        qunsetenv("EZD_NO_FILL");
        QVERIFY(r.ok);
        QVERIFY(r.geometry.elements.first().fills.isEmpty());
        QVERIFY(hasRef(r.geometry.rootChildren, ChildRef::ElementSrc, 1));
    }

    void deepNestOfContainersAndGroupsParses()
    {
        // Each level: a container without fill, then the next level's group,
        // which the container looks ahead into.
        QByteArray level = group({square()});
        // Each round adds one square, which makes 28 + 1 = 29. If a look-ahead caused the next
        // level to be read a second time, the work would double per level, up to 2^28 times; an
        // element read twice would also show in the count.
        for (int i = 0; i < 28; ++i)
            level = group({hatchContainer({square(i)}, {kOff}, QByteArray()), level});
        const EzdParser::Result r = parse(level);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 29);
        QVERIFY(r.warning.isEmpty());
    }

    void ownerGroupFillsReachTheTextOnce()
    {
        // Two groups in the text's outline with the same fill, the second
        // one's spacing near the first: the text gets one fill.
        const Hatch nearly{1, -1, 0, 0, 0.1000000000001, 0, 1};
        const QByteArray first = group({square(), square(20)}, 0x10, trailingFill(kParallel));
        const QByteArray second = group({square(40), square(60)}, 0x10, trailingFill(nearly));
        const EzdParser::Result r = parse(text(textArgs(QStringLiteral("AB")), {first, second}) + square(90));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The owner is given as an index into the texts, here the first one.
        QCOMPARE(r.geometry.groups.at(0).textOwner, 0);
        QCOMPARE(r.geometry.texts.first().fills.size(), 1);
        // The outline contours are gone, the square behind the text stays.
        QCOMPARE(r.geometry.elements.size(), 1);
        // The text keeps the srcIds of its four removed contours, two from each group.
        QCOMPARE(r.geometry.texts.first().fallbackSrcIds.size(), 4);
    }

    void noFillKeepsNestedTextFills()
    {
        // The text is nested in the barcode's content, so it ends up in nestedTexts and not in
        // texts.
        const QByteArray line =
            text(textArgs(QStringLiteral("123")), {hatchContainer({square(0, 20, 2), square(3, 20, 2)}, {kCross})});
        const QByteArray code = barcode(QStringLiteral("123"), QStringLiteral("QR Code"), {square(), line});
        qputenv("EZD_NO_FILL", "1");
        const EzdParser::Result r = parse(code);
        qunsetenv("EZD_NO_FILL");
        QVERIFY2(r.ok, qPrintable(r.error));
        // With EZD_NO_FILL set, elements and top-level texts come out without fills, but a nested
        // text keeps its own.
        QCOMPARE(r.geometry.nestedTexts.first().fills.size(), 1);
        for (const ImportGeometry::Element& e : r.geometry.elements)
            QVERIFY(e.fills.isEmpty());
        QVERIFY(r.geometry.texts.first().fills.isEmpty());
        QCOMPARE(r.geometry.elements.last().name, QStringLiteral("TEXT"));
    }

    void cutAndFlippedFilesFailCleanly()
    {
        const QByteArray line = text(textArgs(QStringLiteral("123")), {square(0, 20, 2)});
        File f;
        // The stream joins the record shapes from the tests above, so that cuts and changed bytes
        // reach as many reading paths as one file allows.
        f.stream = group({square(), hatchContainer({square(5), group({square(7)}, 0x30)}, {kParallel})}, 0x10,
                         trailingFill(kCross))
                   + circle(QPointF(0, 0), 1) + structOf(hatchFields({kParallel})) + cachedLines({square(1)})
                   + barcode(QStringLiteral("123"), QStringLiteral("QR Code"), {square(), line})
                   + hatchContainer({square()}, {kOff}, QByteArray()) + group({square(2), square(3)})
                   + group({square(), i32(0x2A) + structOf(hatchFields({kCross})) + structOf(QList<QByteArray>(15)),
                            square(20)})
                   + group({square(), square(20)}, 0x50, QByteArray(40, '\xff') + structOf(hatchFields({kParallel}, 42))
                                                             + cachedLines());
        f.fontTable = fontTableOf({QStringLiteral("Arial")});
        const QByteArray bytes = f.build();
        QTemporaryDir dir;
        const EzdParser::Result whole = parseBytes(dir, bytes);
        QVERIFY2(whole.ok, qPrintable(whole.error));
        // The undamaged file has to parse without a warning first; otherwise the damaged copies
        // might stop early and not get to the later records.
        QVERIFY(whole.warning.isEmpty());
        // The result isn't checked here, as a cut may or may not leave a readable file; the parser
        // just has to return.
        for (int cut = 0; cut < bytes.size(); cut += 13)
            parseBytes(dir, bytes.left(cut));
        // Steps of 5 fall on offsets 0, 5, 10 and 15, and so on all four byte positions of a
        // 4-byte value in turn.
        for (int at = 0; at < bytes.size(); at += 5) {
            for (char v : {char(0), char(0xff)}) {
                QByteArray flipped = bytes;
                // A byte that already has the value is inverted instead, 0 to 0xff for example, so
                // that the copy does differ from the original file.
                flipped[at] = flipped.at(at) == v ? char(~v) : v;
                const EzdParser::Result r = parseBytes(dir, flipped);
                // Damage may go unnoticed, but a failed parse has to say why.
                QVERIFY(r.ok || !r.error.isEmpty());
            }
        }
    }

    void objectLimitStopsInsideNestedLists()
    {
        // Three groups of 70000 delays: the limit falls inside the third.
        QByteArray one = delay(1);
        QByteArray members;
        members.reserve(one.size() * 70000);
        for (int i = 0; i < 70000; ++i)
            members += one;
        const QByteArray g = object(0x10, le32(70000) + members);
        const EzdParser::Result r = parse(g + g + g);
        QVERIFY(r.ok);
        // Reaching the limit is not an error: the parse succeeds, and this is its only message.
        QCOMPARE(r.warning, QStringLiteral("Object count limit reached, truncated"));
        QVERIFY(r.geometry.controls.size() <= 200000);
        // Two whole groups hold 140000 delays and three hold 210000. A count above 190000 and up
        // to 200000 therefore shows that reading stopped in the middle of the third list and not
        // between groups.
        QVERIFY(r.geometry.controls.size() > 190000);
    }
};

QTEST_GUILESS_MAIN(TestEzdGroups)
#include "tst_ezdgroups.moc"
