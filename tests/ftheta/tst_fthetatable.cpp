/*
 * Checks a correction table held in memory: how its measuring grid is laid out, reset, resized and
 * rescaled, and how the statistics and the algorithm data react. A test builds its own table,
 * usually lays a grid with initMeasureGrid, plants errors as offsets of real from nominal
 * positions, calls one operation and reads the nodes back. Laying the grid sets lutDirty, so tests
 * clear it by hand first; its value afterwards tells whether the operation under test made the
 * lookup table stale.
 */
#include "common/filetesthelpers.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetatable.h"
#include "platform/apppaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

using Node = FThetaTable::MeasurePoint;

// Nodes lie row by row, so in a grid of 5 columns, column 1 of row 2 is entry 11. The result
// refers into the table's own list: copy the node if its old values are needed after a call that
// rewrites it.
const Node& nodeAt(const FThetaTable& t, int col, int row)
{
    return t.measures.at(row * t.gridCols + col);
}

// The offset counts from the nominal position, so a second call replaces the error instead of
// adding to it. The grid must already be laid, and lutDirty is left alone.
void setError(FThetaTable& t, int col, int row, double dx, double dy)
{
    Node& p = t.measures[row * t.gridCols + col];
    p.realX = p.theoX + dx;
    p.realY = p.theoY + dy;
    p.filled = true;
}

// The least a corrector must give; the defaults of the interface are what
// is looked at.
class PlainCorrector : public FThetaCorrector
{
public:
    QString algorithmId() const override { return QStringLiteral("plain"); }
    QString displayName() const override { return QStringLiteral("Plain"); }
    bool build(FThetaTable&, const std::function<QPointF(const QPointF&)>&) override { return false; }
    QPointF lookup(const FThetaTable&, double, double) const override { return {}; }
};

} // namespace

class TestFThetaTable : public QObject
{
    Q_OBJECT

private slots:
    void newTableHasCountsButNoNodes()
    {
        FThetaTable t;
        QCOMPARE(t.gridCols, 5);
        QCOMPARE(t.gridRows, 5);
        QVERIFY(t.measures.isEmpty());
        QCOMPARE(t.fieldWidth, 100.0);
        QCOMPARE(t.fieldHeight, 100.0);
        QCOMPARE(t.correctionRatio, 0.7);
        QVERIFY(t.lutDirty);
        QVERIFY(!t.lutGeneratedAt.isValid());
        QVERIFY(t.correctionAlgorithmId.isEmpty());
        QCOMPARE(t.modified, t.created);
        QCOMPARE(t.lut.size(), qsizetype(65536));
        for (const FThetaTable::Cell& c : std::as_const(t.lut)) {
            QCOMPARE(c.daX, 524288u);
            QCOMPARE(c.daY, 524288u);
        }
        // With no nodes there is nothing to divide by; both figures must come out as 0, not NaN.
        t.updateStatistics();
        QCOMPARE(t.rmsError, 0.0);
        QCOMPARE(t.maxError, 0.0);
    }

    void idsAreFreshAndHexadecimal()
    {
        const FThetaTable a;
        const FThetaTable b;
        const QRegularExpression form(QStringLiteral("^ftheta-[0-9a-f]{8}$"));
        QVERIFY2(form.match(a.id).hasMatch(), qPrintable(a.id));
        QVERIFY2(form.match(b.id).hasMatch(), qPrintable(b.id));
        QVERIFY(a.id != b.id);
    }

    // Counts are held to 3..15 per axis, so 2 x 20 becomes 3 x 15. The grid covers correctionRatio
    // of the field around its middle: 0.7 of 100 spans -35 to 35, in steps of 70 / 2 = 35 across
    // and 70 / 14 = 5 down.
    void initMeasureGridClampsAndCentres()
    {
        FThetaTable t;
        t.lutDirty = false;
        t.initMeasureGrid(2, 20, 100, 100);
        QCOMPARE(t.gridCols, 3);
        QCOMPARE(t.gridRows, 15);
        QCOMPARE(t.measures.size(), qsizetype(45));
        QVERIFY(t.lutDirty);
        const double xs[] = {-35, 0, 35};
        for (int row = 0; row < 15; ++row) {
            for (int col = 0; col < 3; ++col) {
                const Node& p = nodeAt(t, col, row);
                QCOMPARE(p.col, col);
                QCOMPARE(p.row, row);
                QCOMPARE(p.theoX, xs[col]);
                QCOMPARE(p.theoY, -35.0 + 5.0 * row);
                QCOMPARE(p.realX, p.theoX);
                QCOMPARE(p.realY, p.theoY);
                QVERIFY(!p.filled);
            }
        }
    }

    void fullRatioPutsOuterNodesOnTheBorder()
    {
        FThetaTable t;
        // Has to be set before the grid is laid, as the ratio enters the node positions there. At
        // 1.0 the outer nodes sit at half the field size, 60 and 40.
        t.correctionRatio = 1.0;
        t.initMeasureGrid(5, 3, 120, 80);
        QCOMPARE(nodeAt(t, 0, 0).theoX, -60.0);
        QCOMPARE(nodeAt(t, 4, 0).theoX, 60.0);
        QCOMPARE(nodeAt(t, 0, 0).theoY, -40.0);
        QCOMPARE(nodeAt(t, 0, 2).theoY, 40.0);
    }

    void resetAllToTheoryForgetsMeasurements()
    {
        FThetaTable t;
        t.initMeasureGrid(4, 4, 100, 100);
        setError(t, 1, 2, 0.5, -0.5);
        t.lutDirty = false;
        t.resetAllToTheory();
        QCOMPARE(t.measures.size(), qsizetype(16));
        QCOMPARE(nodeAt(t, 1, 2).realX, nodeAt(t, 1, 2).theoX);
        QVERIFY(!nodeAt(t, 1, 2).filled);
        QVERIFY(t.lutDirty);
    }

    // The four corners go to the ratio's share of the new field, 200 * 0.7 / 2 = 70 and 100 * 0.7
    // / 2 = 35, and become filled nodes without error. The checked inner node keeps its place and
    // stays unfilled.
    void setFieldSizeMovesOnlyTheCorners()
    {
        FThetaTable t;
        t.initMeasureGrid(5, 5, 100, 100);
        const Node middle = nodeAt(t, 2, 1);
        t.lutDirty = false;
        t.setFieldSize(200, 100);
        QCOMPARE(t.fieldWidth, 200.0);
        QCOMPARE(t.fieldHeight, 100.0);
        QVERIFY(t.lutDirty);
        const struct { int col, row; double x, y; } corners[] = {
            {0, 0, -70, -35}, {4, 0, 70, -35}, {0, 4, -70, 35}, {4, 4, 70, 35}};
        for (const auto& c : corners) {
            const Node& p = nodeAt(t, c.col, c.row);
            QCOMPARE(p.theoX, c.x);
            QCOMPARE(p.theoY, c.y);
            QCOMPARE(p.realX, c.x);
            QCOMPARE(p.realY, c.y);
            QVERIFY(p.filled);
        }
        const Node& after = nodeAt(t, 2, 1);
        QCOMPARE(after.theoX, middle.theoX);
        QCOMPARE(after.theoY, middle.theoY);
        QVERIFY(!after.filled);
    }

    void setFieldSizeIgnoresSameOrInvalid_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("same") << 100.0 << 100.0;
        QTest::newRow("zero width") << 0.0 << 120.0;
        QTest::newRow("negative height") << 120.0 << -1.0;
    }

    // A refusal covers both sizes together: with 120 x -1 the usable width is not taken either.
    // The unfilled corner shows that the corner step did not run.
    void setFieldSizeIgnoresSameOrInvalid()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        FThetaTable t;
        t.initMeasureGrid(5, 5, 100, 100);
        t.lutDirty = false;
        t.setFieldSize(width, height);
        QCOMPARE(t.fieldWidth, 100.0);
        QCOMPARE(t.fieldHeight, 100.0);
        QVERIFY(!nodeAt(t, 0, 0).filled);
        QVERIFY(!t.lutDirty);
    }

    // Nominal and real positions are scaled by the same factor per axis, so errors scale too. Node
    // (2, 2) starts at nominal (35, 17.5) and real (36, 19.5); the factors 2 and 0.5 turn these
    // into (70, 8.75) and (72, 9.75). Filled flags stay as they were.
    void rescaleToFieldScalesEveryPosition()
    {
        FThetaTable t;
        t.initMeasureGrid(3, 3, 100, 50);
        setError(t, 2, 2, 1.0, 2.0);
        t.lutDirty = false;
        t.rescaleToField(200, 25);
        QCOMPARE(t.fieldWidth, 200.0);
        QCOMPARE(t.fieldHeight, 25.0);
        QVERIFY(t.lutDirty);
        const Node& p = nodeAt(t, 2, 2);
        QCOMPARE(p.theoX, 70.0);
        QCOMPARE(p.realX, 72.0);
        QCOMPARE(p.theoY, 8.75);
        QCOMPARE(p.realY, 9.75);
        QVERIFY(p.filled);
        QVERIFY(!nodeAt(t, 0, 0).filled);

        t.lutDirty = false;
        t.rescaleToField(0, 10);
        QCOMPARE(t.fieldWidth, 200.0);
        QVERIFY(!t.lutDirty);
    }

    void resizeToSameCountsDoesNothing()
    {
        FThetaTable t;
        t.initMeasureGrid(5, 5, 100, 100);
        t.lutDirty = false;
        // Equal counts have to leave the list alone: a resize that does run marks its nodes
        // filled, which would turn unmeasured nodes into measured ones.
        t.resizeMeasureGrid(5, 5);
        QVERIFY(!t.lutDirty);
        QVERIFY(!nodeAt(t, 1, 1).filled);
        t.resizeMeasureGrid(20, 1); // clamped to 15 x 3
        QCOMPARE(t.gridCols, 15);
        QCOMPARE(t.gridRows, 3);
    }

    // New nodes take errors weighted from the old corners: halfway along the top (1 + 3) / 2 = 2,
    // in the centre (1 + 3 + 0 + 0) / 4 = 1 for x and (0 + 0 + 2 + 6) / 4 = 2 for y. A new corner
    // keeps the old corner's error.
    void resizeSpreadsCornerErrorsBilinearly()
    {
        FThetaTable t;
        t.initMeasureGrid(5, 5, 100, 100);
        setError(t, 0, 0, 1.0, 0.0);
        setError(t, 4, 0, 3.0, 0.0);
        setError(t, 0, 4, 0.0, 2.0);
        setError(t, 4, 4, 0.0, 6.0);
        t.resizeMeasureGrid(3, 3);
        QCOMPARE(t.measures.size(), qsizetype(9));
        for (const Node& p : std::as_const(t.measures))
            QVERIFY(p.filled);
        const Node& top = nodeAt(t, 1, 0);
        QCOMPARE(top.realX - top.theoX, 2.0);
        const Node& centre = nodeAt(t, 1, 1);
        QCOMPARE(centre.realX - centre.theoX, 1.0);
        QCOMPARE(centre.realY - centre.theoY, 2.0);
        const Node& bottomRight = nodeAt(t, 2, 2);
        QCOMPARE(bottomRight.realY - bottomRight.theoY, 6.0);
    }

    void resizeWithoutErrorsKeepsRealOnNominal()
    {
        FThetaTable t;
        t.initMeasureGrid(4, 6, 100, 100);
        t.resizeMeasureGrid(7, 3);
        for (const Node& p : std::as_const(t.measures)) {
            QVERIFY(p.filled);
            QCOMPARE(p.realX, p.theoX);
            QCOMPARE(p.realY, p.theoY);
        }
    }

    // The mean runs over the two filled nodes, sqrt((9 + 16) / 2) = 3.5355; dividing by all 9
    // would give 1.6667. Updating the figures does not make the lookup table stale.
    void statisticsCountFilledNodesOnly()
    {
        FThetaTable t;
        t.initMeasureGrid(3, 3, 100, 100);
        setError(t, 0, 0, 3.0, 0.0);
        setError(t, 1, 0, 0.0, 4.0);
        t.measures[8].realX += 50; // unfilled: counts as error-free
        t.lutDirty = false;
        t.updateStatistics();
        QCOMPARE(t.maxError, 4.0);
        QCOMPARE(qRound(t.rmsError * 10000), 35355);
        QVERIFY(!t.lutDirty);
    }

    void algorithmDataEntries()
    {
        FThetaTable t;
        t.lutDirty = false;
        t.setAlgorithmData(QString(), 1);
        QVERIFY(t.algorithmData.isEmpty());
        QVERIFY(!t.lutDirty);
        QCOMPARE(t.algorithmDataValue("order", 7).toInt(), 7);

        t.setAlgorithmData("order", 3);
        QVERIFY(t.lutDirty);
        QCOMPARE(t.algorithmDataValue("order", 7).toInt(), 3);

        t.lutDirty = false;
        t.clearAlgorithmData();
        QVERIFY(t.algorithmData.isEmpty());
        QVERIFY(!t.lutDirty);
    }

    // listFiles gives bare names in sorted order and leaves out other suffixes and folders, even
    // one that carries the suffix. The exact comparison needs a folder without further .ftheta
    // files at the start. nameFromPath cuts at the first dot.
    void tablesFolderAndFileNames()
    {
        const QString dir = FThetaTable::defaultDir();
        QCOMPARE(dir, AppPaths::dataPath("corrections"));
        QVERIFY(QDir(dir).exists());
        for (const QString& name : {"b.ftheta", "a.ftheta", "c.txt"})
            TestFiles::writeFile(dir + "/" + name, "{}");
        QVERIFY(QDir(dir).mkpath("folder.ftheta"));
        QCOMPARE(FThetaTable::listFiles(), QStringList({"a.ftheta", "b.ftheta"}));
        QCOMPARE(FThetaTable::nameFromPath(dir + "/lens.a.ftheta"), QStringLiteral("lens"));
    }

    void correctorDefaults()
    {
        const PlainCorrector c;
        QVERIFY(c.description().isEmpty());
        QVERIFY(c.needsLut());
    }
};

QTEST_GUILESS_MAIN(TestFThetaTable)
#include "tst_fthetatable.moc"
