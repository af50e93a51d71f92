/*
 * Checks DstParser::parseContent against small embroidery files assembled in memory, with no disk
 * access. The helpers encode moves in tenths of a millimetre, y up, into three-byte records and
 * put them behind a 512-byte header; the parser must give back millimetres with y down. Each test
 * feeds such bytes in and checks either the exact error text or the runs, layers and bounds of the
 * geometry. Since most input comes from the encoder here, one table of literal bytes checks the
 * decoding separately.
 */
#include "import/dstparser.h"

#include <QtTest>

namespace {

enum class Rec { Stitch, Jump, Color, End };

// One record of the published encoding: balanced-ternary digits of each axis
// (weights 81, 27, 9, 3, 1), placed at their bits.
QByteArray record(int dx, int dy, Rec kind)
{
    // The two low bits of the third byte are set in every record, whatever its kind or move.
    quint8 b0 = 0, b1 = 0, b2 = 0x03;
    struct Bit { int weight; quint8* byte; quint8 plusX, minusX, plusY, minusY; };
    const Bit bits[] = {
        {81, &b2, 0x04, 0x08, 0x20, 0x10},
        {27, &b1, 0x04, 0x08, 0x20, 0x10},
        {9, &b0, 0x04, 0x08, 0x20, 0x10},
        {3, &b1, 0x01, 0x02, 0x80, 0x40},
        {1, &b0, 0x01, 0x02, 0x80, 0x40},
    };
    int x = dx, y = dy;
    // Weights must run from large to small: w / 2 is the sum of the weights still to come, so what
    // remains after each step can still be written. For 50: +81 leaves -31, -27 leaves -4, 9 is
    // skipped, -3 leaves -1, and -1 leaves 0.
    for (const Bit& bit : bits) {
        const auto digit = [&](int& v) {
            const int w = bit.weight;
            if (v > w / 2) { v -= w; return 1; }
            if (v < -w / 2) { v += w; return -1; }
            return 0;
        };
        const int dxDigit = digit(x), dyDigit = digit(y);
        if (dxDigit > 0) *bit.byte |= bit.plusX;
        if (dxDigit < 0) *bit.byte |= bit.minusX;
        if (dyDigit > 0) *bit.byte |= bit.plusY;
        if (dyDigit < 0) *bit.byte |= bit.minusY;
    }
    // A remainder means the move was outside -121..121, the sum of the five weights, and does not
    // fit one record.
    Q_ASSERT(x == 0 && y == 0);
    if (kind == Rec::Jump) b2 |= 0x80;
    if (kind == Rec::Color) b2 |= 0xC0;
    // Replaces the whole byte, including any digit of weight 81, so an End record is only
    // meaningful with a small move; the tests pass 0, 0.
    if (kind == Rec::End) b2 = 0xF3;
    QByteArray r;
    r.append(char(b0)).append(char(b1)).append(char(b2));
    return r;
}

QByteArray design(const QList<QByteArray>& records)
{
    QByteArray data(512, ' ');
    for (const QByteArray& r : records)
        data += r;
    return data;
}

// Absolute positions are (0, 0), (10, 10) and (20, 0) in file units: a peak 2 mm wide and 1 mm
// high, closed by an End record.
QByteArray threeStitches()
{
    return design({record(0, 0, Rec::Stitch), record(10, 10, Rec::Stitch), record(10, -10, Rec::Stitch),
                   record(0, 0, Rec::End)});
}

bool near(const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-9; }

} // namespace

class TestDstParser : public QObject
{
    Q_OBJECT
private slots:
    // Fixed bytes pin the encoding independently of the helper above.
    void publishedRecordBytes_data()
    {
        // Qt Test runs the _data function first and then the test of the same name once per row;
        // the column names must match the QFETCH variables.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("+1 x") << QByteArray("\x01\x00\x03", 3) << QPointF(0.1, 0);
        QTest::newRow("+1 y") << QByteArray("\x80\x00\x03", 3) << QPointF(0, -0.1);
        QTest::newRow("-9 x") << QByteArray("\x08\x00\x03", 3) << QPointF(-0.9, 0);
        QTest::newRow("+27 y") << QByteArray("\x00\x20\x03", 3) << QPointF(0, -2.7);
        QTest::newRow("-81 y") << QByteArray("\x00\x00\x13", 3) << QPointF(0, 8.1);
        // All five positive x digits at once: 9 + 1 in the first byte, 27 + 3 in the second, 81 in
        // the third. This is the longest step one record can hold.
        QTest::newRow("+121 x") << QByteArray("\x05\x05\x07", 3) << QPointF(12.1, 0);
    }
    void publishedRecordBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QPointF, end);
        // A first diagonal stitch gives the run area whatever the axis.
        const ReaderResult r = DstParser::parseContent(
            design({record(0, 0, Rec::Stitch), record(3, 3, Rec::Stitch), bytes}), QString());
        QVERIFY2(r.ok, qPrintable(r.error));
        const QPainterPath& p = r.geometry.combinedPath;
        // The path ends at the sum of both moves: 3 units each way become (0.3, -0.3) mm, and the
        // tested record adds its own step.
        QVERIFY(near(p.elementAt(p.elementCount() - 1), end + QPointF(0.3, -0.3)));
    }

    void tooSmall_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("header only") << 512;
        // One byte short of a header and a single record.
        QTest::newRow("514 bytes") << 514;
    }
    void tooSmall()
    {
        QFETCH(int, size);
        const ReaderResult r = DstParser::parseContent(QByteArray(size, '\0'), QString());
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("DST 文件太小（%1 字节），不足以包含头部和针迹数据").arg(size));
    }

    void singleStitchMakesNoRun()
    {
        // 512 + 3 bytes passes the size check, so the failure comes from the content: one point
        // draws no line. The message counts one colour even without a colour record.
        const QByteArray data = design({record(5, 5, Rec::Stitch)});
        QCOMPARE(data.size(), 515);
        const ReaderResult r = DstParser::parseContent(data, QString());
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("DST 文件中无可导入的刺绣数据（共 1 条记录，1 针刺绣，0 次跳针，1 个颜色）"));
    }

    void threeStitchesOneElement()
    {
        const ReaderResult r = DstParser::parseContent(threeStitches(), QStringLiteral("/designs/rose.dst"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.format, QStringLiteral("DST"));
        QCOMPARE(g.elements.size(), 1);
        const ImportGeometry::Element& e = g.elements.first();
        // The design is Y-up: (1, 1) mm lands above the start.
        QVERIFY(near(e.center, QPointF(1, -0.5)));
        QCOMPARE(e.localBounds, QRectF(-1, -0.5, 2, 1));
        QCOMPARE(e.layerIndex, 0);
        // The layer takes the file name without directory or suffix, while filePath below stays
        // empty although a name was passed.
        QCOMPARE(e.layerName, QStringLiteral("rose"));
        QCOMPARE(g.layerNames, QStringList{QStringLiteral("rose")});
        QCOMPARE(g.polylineCount, 1);
        QCOMPARE(g.bounds, QRectF(0, -1, 2, 1));
        QVERIFY(g.filePath.isEmpty());
    }

    void unnamedOneColourLayer()
    {
        const ReaderResult r = DstParser::parseContent(threeStitches(), QString());
        QCOMPARE(r.geometry.layerNames, QStringList{QStringLiteral("颜色 1")});
    }

    void colourChangeStartsNewLayer()
    {
        const ReaderResult r = DstParser::parseContent(
            design({record(0, 0, Rec::Stitch), record(10, 10, Rec::Stitch), record(0, 0, Rec::Color),
                    record(10, 0, Rec::Stitch), record(10, 10, Rec::Stitch)}),
            QStringLiteral("rose.dst"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.elements[0].layerIndex, 0);
        QCOMPARE(r.geometry.elements[1].layerIndex, 1);
        // With more than one colour the layers are numbered and the file name is not used, even
        // for the first.
        QCOMPARE(r.geometry.elements[1].layerName, QStringLiteral("颜色 2"));
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("颜色 1"), QStringLiteral("颜色 2")}));
    }

    // The jump goes from (10, 10) to (60, 10), so the second run spans 6 to 7 mm across and 1 to 2
    // mm up, within the same colour.
    void jumpKeepsLayerWithoutConnectingLine()
    {
        const ReaderResult r = DstParser::parseContent(
            design({record(0, 0, Rec::Stitch), record(10, 10, Rec::Stitch), record(50, 0, Rec::Jump),
                    record(0, 0, Rec::Stitch), record(10, 10, Rec::Stitch)}),
            QString());
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.elements.size(), 2);
        QCOMPARE(g.elements[1].layerIndex, 0);
        QVERIFY(near(g.elements[1].center, QPointF(6.5, -1.5)));
        // Two subpaths: the second begins with a move to where the jump ended.
        QCOMPARE(g.combinedPath.elementCount(), 4);
        QVERIFY(g.combinedPath.elementAt(2).isMoveTo());
        QVERIFY(near(g.combinedPath.elementAt(2), QPointF(6, -1)));
    }

    // A run along one axis has a box without width or height and yields no element.
    void straightRunsAreDropped_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::newRow("horizontal") << 20 << 0;
        QTest::newRow("vertical") << 0 << 20;
    }
    void straightRunsAreDropped()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        const ReaderResult r = DstParser::parseContent(
            design({record(0, 0, Rec::Stitch), record(dx, dy, Rec::Stitch), record(dx, dy, Rec::Stitch)}),
            QString());
        QVERIFY(!r.ok);
        // Differs from the message for missing stitch data: here a run was found, but none was
        // left to import.
        QCOMPARE(r.error, QStringLiteral("DST 文件中无可导入的图形"));
        QVERIFY(r.geometry.elements.isEmpty());
    }

    void recordsAfterEndAreCountedNotRead()
    {
        const ReaderResult r = DstParser::parseContent(
            design({record(0, 0, Rec::Stitch), record(0, 0, Rec::End), record(10, 10, Rec::Stitch),
                    record(10, 10, Rec::Stitch)}),
            QString());
        QVERIFY(!r.ok);
        // The total of 4 includes the End record and both records behind it, while only the stitch
        // before End counts as a stitch.
        QCOMPARE(r.error, QStringLiteral("DST 文件中无可导入的刺绣数据（共 4 条记录，1 针刺绣，0 次跳针，1 个颜色）"));
        const ReaderResult kept = DstParser::parseContent(threeStitches() + record(100, 100, Rec::Stitch)
                                                              + record(100, 100, Rec::Stitch),
                                                          QString());
        // Had the two trailing stitches been read, the bounds would reach 22 mm across instead of
        // 2.
        QCOMPARE(kept.geometry.bounds, QRectF(0, -1, 2, 1));
    }

    void partialTrailingRecordIgnored()
    {
        // Swaps the End record for two stray bytes: the three whole stitches still import, so a
        // file needs no End record either.
        const ReaderResult r = DstParser::parseContent(threeStitches().chopped(3) + "\x01\x01", QString());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
    }
};

// Runs on a QCoreApplication, so no display is needed; painter paths work without a GUI
// application.
QTEST_GUILESS_MAIN(TestDstParser)
#include "tst_dstparser.moc"
