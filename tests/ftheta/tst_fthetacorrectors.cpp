// What every correction algorithm shares: a build claims the table, a failed
// build leaves it marked out of date, a perfect grid corrects nothing, and
// lookups follow the table's current algorithm data.

#include "fthetatesthelpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

using namespace FThetaTest;

namespace {

const QStringList kIds = {QStringLiteral("bilinear"), QStringLiteral("bicubic"),
                          QStringLiteral("polynomial3"), QStringLiteral("bspline"),
                          QStringLiteral("tps")};

// A table already built by another algorithm, current and clean.
FThetaTable builtByOther(const QString& id, FThetaTable t)
{
    const QString other = id == QLatin1String("bilinear") ? QStringLiteral("bicubic")
                                                          : QStringLiteral("bilinear");
    FThetaTable full = grid(5, 5);
    corrector(other)->build(full, rawMap(100, 100));
    t.correctionAlgorithmId = full.correctionAlgorithmId;
    t.lut = full.lut;
    t.lutGeneratedAt = full.lutGeneratedAt;
    t.setAlgorithmData(QStringLiteral("stale"), 1);
    t.lutDirty = false;
    return t;
}

bool sameCells(const QList<FThetaTable::Cell>& a, const QList<FThetaTable::Cell>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FThetaTable::Cell& p, const FThetaTable::Cell& q) {
                          return p.daX == q.daX && p.daY == q.daY;
                      });
}

// Sample positions over and beyond the measured area.
QList<QPointF> probes()
{
    return {{0, 0}, {-35, -35}, {35, 35}, {12.3, -7.9}, {-44, 21}, {49.9, -49.9}, {3.3, 30.1}};
}

} // namespace

class TestFThetaCorrectors : public QObject
{
    Q_OBJECT
private slots:
    void perfectGridGivesBackItsInput_data()
    {
        QTest::addColumn<QString>("id");
        for (const QString& id : kIds)
            QTest::newRow(qPrintable(id)) << id;
    }
    void perfectGridGivesBackItsInput()
    {
        QFETCH(QString, id);
        FThetaTable t = grid(5, 5);
        const auto c = corrector(id);
        QVERIFY(c->build(t, rawMap(t.fieldWidth, t.fieldHeight)));
        QCOMPARE(t.correctionAlgorithmId, id);
        QVERIFY(!t.lutDirty);
        QVERIFY(t.lutGeneratedAt.isValid());
        const auto map = rawMap(t.fieldWidth, t.fieldHeight);
        for (const QPointF& p : probes()) {
            const QPointF got = c->lookup(t, p.x(), p.y());
            const QPointF want = map(p);
            // Within the rounding of the mapping and the truncation of cells.
            QVERIFY2(std::abs(got.x() - want.x()) <= 1.0 && std::abs(got.y() - want.y()) <= 1.0,
                     qPrintable(QStringLiteral("at (%1, %2): (%3, %4) for (%5, %6)")
                                    .arg(p.x()).arg(p.y()).arg(got.x(), 0, 'f', 3)
                                    .arg(got.y(), 0, 'f', 3).arg(want.x()).arg(want.y())));
        }
    }

    // Each algorithm's least input, one below it and what a refused build
    // leaves: the new id, no algorithm data, cells kept, and the table marked
    // out of date so the old cells or data never pass for the new algorithm.
    void failedBuildMarksTableOutOfDate_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("filled");
        QTest::addColumn<bool>("ok");
        QTest::newRow("bilinear 2x2") << QStringLiteral("bilinear") << 2 << 2 << 4 << true;
        QTest::newRow("bilinear 1x2") << QStringLiteral("bilinear") << 1 << 2 << 2 << false;
        QTest::newRow("bicubic 2x2") << QStringLiteral("bicubic") << 2 << 2 << 4 << false;
        QTest::newRow("bicubic 3x3") << QStringLiteral("bicubic") << 3 << 3 << 9 << true;
        QTest::newRow("bspline 3x3") << QStringLiteral("bspline") << 3 << 3 << 9 << false;
        QTest::newRow("bspline 4x3") << QStringLiteral("bspline") << 4 << 3 << 12 << false;
        QTest::newRow("bspline 4x4") << QStringLiteral("bspline") << 4 << 4 << 16 << true;
        QTest::newRow("polynomial 5 points") << QStringLiteral("polynomial3") << 5 << 5 << 5 << false;
        QTest::newRow("polynomial 6 points") << QStringLiteral("polynomial3") << 5 << 5 << 6 << true;
        QTest::newRow("tps 2 points") << QStringLiteral("tps") << 5 << 5 << 2 << false;
        QTest::newRow("tps 3 points") << QStringLiteral("tps") << 5 << 5 << 3 << true;
        QTest::newRow("tps none filled") << QStringLiteral("tps") << 5 << 5 << 0 << false;
    }
    void failedBuildMarksTableOutOfDate()
    {
        QFETCH(QString, id);
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(int, filled);
        QFETCH(bool, ok);
        // The grid is laid out by hand: the table itself allows no fewer than
        // three nodes per axis.
        FThetaTable t;
        t.gridCols = cols;
        t.gridRows = rows;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < cols; ++i) {
                FThetaTable::MeasurePoint p;
                p.col = i;
                p.row = j;
                p.theoX = p.realX = cols > 1 ? -35 + 70.0 * i / (cols - 1) : 0;
                p.theoY = p.realY = rows > 1 ? -35 + 70.0 * j / (rows - 1) : 0;
                // Filled in a scattered order, so no three lie on one line.
                t.measures.append(p);
            }
        }
        const int order[] = {0, 7, 13, 19, 21, 3, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16};
        for (int k = 0, done = 0; done < filled && k < int(std::size(order)); ++k) {
            if (order[k] < t.measures.size()) {
                t.measures[order[k]].filled = true;
                t.measures[order[k]].realX += 0.01 * (k + 1);
                ++done;
            }
        }
        t = builtByOther(id, t);
        const QList<FThetaTable::Cell> oldCells = t.lut;
        const QDateTime oldTime = t.lutGeneratedAt;

        QCOMPARE(corrector(id)->build(t, rawMap(100, 100)), ok);
        QCOMPARE(t.correctionAlgorithmId, id);
        QCOMPARE(t.lutDirty, !ok);
        if (ok)
            return;
        QVERIFY(t.algorithmData.isEmpty());
        QCOMPARE(t.lutGeneratedAt, oldTime);
        QCOMPARE(t.lut.size(), 65536);
        QVERIFY(sameCells(t.lut, oldCells));
    }

    // Counts, node list and field size set in memory, not read from a file:
    // every build checks them as the file reader does before it sizes or
    // indexes anything, and fails as any build fails. The scattered-point
    // fits use no grid, so only the field size and the nodes count for them.
    void buildChecksTheTableItIsGiven_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("ok");
        const QStringList faults = {"none", "2e9 x 2e9 nodes", "16 columns", "2 rows for 25 nodes",
                                    "-5 x -5 nodes", "one node short", "one node more", "field width NaN",
                                    "field height 0", "measured node at infinity"};
        for (const QString& id : kIds) {
            const bool grid = id != QLatin1String("polynomial3") && id != QLatin1String("tps");
            for (int fault = 0; fault < faults.size(); ++fault) {
                const bool gridFault = fault >= 1 && fault <= 6;
                const bool ok = fault == 0 || (gridFault && !grid);
                QTest::addRow("%s, %s", qPrintable(id), qPrintable(faults.at(fault))) << id << fault << ok;
            }
        }
    }
    void buildChecksTheTableItIsGiven()
    {
        QFETCH(QString, id);
        QFETCH(int, fault);
        QFETCH(bool, ok);
        FThetaTable t = grid(5, 5, 100, QPointF(0.01, 0.02));
        for (FThetaTable::MeasurePoint& p : t.measures)
            p.realX += 0.001 * p.col * p.row; // not a plain shift, so every fit has work to do
        switch (fault) {
        case 1: t.gridCols = t.gridRows = 2000000000; break;
        case 2: t.gridCols = 16; break;
        case 3: t.gridRows = 2; break;
        case 4: t.gridCols = t.gridRows = -5; break;
        case 5: t.measures.removeLast(); break;
        case 6: t.measures.append(FThetaTable::MeasurePoint()); break; // unmeasured
        case 7: t.fieldWidth = std::numeric_limits<double>::quiet_NaN(); break;
        case 8: t.fieldHeight = 0; break;
        case 9: t.measures[7].realY = std::numeric_limits<double>::infinity(); break;
        default: break;
        }
        t = builtByOther(id, t);
        QCOMPARE(corrector(id)->build(t, rawMap(100, 100)), ok);
        QCOMPARE(t.correctionAlgorithmId, id);
        QCOMPARE(t.lutDirty, !ok);
        if (!ok)
            QVERIFY(t.algorithmData.isEmpty());
    }

    // The grid algorithms refuse an empty mapping before they touch the table;
    // the direct ones never call it.
    void emptyMapping_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ok");
        QTest::newRow("bilinear") << QStringLiteral("bilinear") << false;
        QTest::newRow("bicubic") << QStringLiteral("bicubic") << false;
        QTest::newRow("bspline") << QStringLiteral("bspline") << false;
        QTest::newRow("polynomial3") << QStringLiteral("polynomial3") << true;
        QTest::newRow("tps") << QStringLiteral("tps") << true;
    }
    void emptyMapping()
    {
        QFETCH(QString, id);
        QFETCH(bool, ok);
        FThetaTable t = builtByOther(id, grid(5, 5, 100, QPointF(0.01, 0.02)));
        t.lut.resize(100);
        const FThetaTable before = t;
        QCOMPARE(corrector(id)->build(t, {}), ok);
        if (ok) {
            QCOMPARE(t.correctionAlgorithmId, id);
            QVERIFY(!t.lutDirty);
            return;
        }
        QCOMPARE(t.correctionAlgorithmId, before.correctionAlgorithmId);
        QCOMPARE(t.algorithmData, before.algorithmData);
        QCOMPARE(t.lutDirty, before.lutDirty);
        QCOMPARE(t.lutGeneratedAt, before.lutGeneratedAt);
        QCOMPARE(t.lut.size(), 100);
    }

    // Nothing is fitted to a node without a place: a filled node with a
    // non-finite position fails every build. An unfilled one does not count.
    void nonFiniteNodeFailsBuild_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("ok");
        const char* fields[] = {"theoX", "theoY", "realX", "realY"};
        for (const QString& id : kIds) {
            for (int f = 0; f < 4; ++f) {
                QTest::addRow("%s %s", qPrintable(id), fields[f]) << id << f << true << false;
            }
            QTest::addRow("%s unfilled", qPrintable(id)) << id << 2 << false << true;
        }
    }
    void nonFiniteNodeFailsBuild()
    {
        QFETCH(QString, id);
        QFETCH(int, field);
        QFETCH(bool, filled);
        QFETCH(bool, ok);
        FThetaTable t = grid(5, 5, 100, QPointF(0.01, -0.01));
        FThetaTable::MeasurePoint& p = t.measures[7];
        const double bad = field % 2 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
        double* fields[] = {&p.theoX, &p.theoY, &p.realX, &p.realY};
        *fields[field] = bad;
        p.filled = filled;
        t.lutDirty = false;
        QCOMPARE(corrector(id)->build(t, rawMap(100, 100)), ok);
        QCOMPARE(t.lutDirty, !ok);
        if (!ok)
            QVERIFY(t.algorithmData.isEmpty());
        // Whatever happened, every answer stays a DA value.
        const QPointF r = corrector(id)->lookup(t, 10, -10);
        QVERIFY(r.x() >= 0 && r.x() <= 1048575 && r.y() >= 0 && r.y() <= 1048575);
    }

    // The direct algorithms convert with the table's own field size and keep
    // every answer within 0..1048575; without a width x stays at the centre.
    void directLookupConversion_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QPointF>("da");
        for (const QString id : {QStringLiteral("polynomial3"), QStringLiteral("tps")}) {
            QTest::addRow("%s inside", qPrintable(id)) << id << 100.0 << QPointF(20, -10) << QPointF(734003, 419430.5);
            QTest::addRow("%s beyond the field", qPrintable(id)) << id << 100.0 << QPointF(80, -90) << QPointF(1048575, 0);
            QTest::addRow("%s far outside", qPrintable(id)) << id << 100.0 << QPointF(1e6, -1e6) << QPointF(1048575, 0);
            QTest::addRow("%s zero width", qPrintable(id)) << id << 0.0 << QPointF(20, -10) << QPointF(524288, 419430.5);
        }
    }
    void directLookupConversion()
    {
        QFETCH(QString, id);
        QFETCH(double, width);
        QFETCH(QPointF, at);
        QFETCH(QPointF, da);
        FThetaTable t = grid(5, 5);
        const auto c = corrector(id);
        QVERIFY(c->build(t, {}));
        t.fieldWidth = width;
        const QPointF r = c->lookup(t, at.x(), at.y());
        QVERIFY2(std::abs(r.x() - da.x()) < 1e-6 && std::abs(r.y() - da.y()) < 1e-6,
                 qPrintable(QStringLiteral("(%1, %2)").arg(r.x(), 0, 'f', 6).arg(r.y(), 0, 'f', 6)));
    }

    // The direct algorithms keep the numbers of their data parsed beside the
    // data; any change of the data makes lookups read it afresh, so every
    // answer equals the one computed from the variants themselves.
    void lookupFollowsAlgorithmData_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("change");
        for (const QString id : {QStringLiteral("polynomial3"), QStringLiteral("tps")}) {
            for (const char* change : {"none", "set", "clear", "assign", "load", "copy then set"})
                QTest::addRow("%s %s", qPrintable(id), change) << id << QString::fromLatin1(change);
        }
    }
    void lookupFollowsAlgorithmData()
    {
        QFETCH(QString, id);
        QFETCH(QString, change);
        const auto c = corrector(id);
        FThetaTable t = grid(5, 5);
        for (FThetaTable::MeasurePoint& p : t.measures) {
            p.realX = p.theoX + wavyError(p).x();
            p.realY = p.theoY + wavyError(p).y();
        }
        QVERIFY(c->build(t, {}));
        FThetaTable other = grid(5, 5, 100, QPointF(0.3, -0.2));
        QVERIFY(c->build(other, {}));

        const QPointF before = c->lookup(t, 5, 5);
        FThetaTable* probe = &t;
        FThetaTable copy;
        QTemporaryDir dir;
        if (change == QLatin1String("set")) {
            t.setAlgorithmData(id == QLatin1String("tps") ? QStringLiteral("affine")
                                                          : QStringLiteral("coeffsX"),
                               QVariantList{0.5, 0.1, 0.2, 0, 0, 0, 0, 0, 0, 0});
        } else if (change == QLatin1String("clear")) {
            t.clearAlgorithmData();
        } else if (change == QLatin1String("assign")) {
            t.algorithmData = other.algorithmData;
        } else if (change == QLatin1String("load")) {
            const QString path = dir.filePath(QStringLiteral("other.ftheta"));
            QVERIFY(other.saveToFile(path));
            QVERIFY(t.loadFromFile(path));
        } else if (change == QLatin1String("copy then set")) {
            copy = t;
            t.setAlgorithmData(QStringLiteral("extra"), 1);
            probe = &copy;
        }

        // The same data in a table that never parsed anything.
        FThetaTable fresh = *probe;
        fresh.algorithmData = QVariantMap();
        for (auto it = probe->algorithmData.cbegin(); it != probe->algorithmData.cend(); ++it)
            fresh.algorithmData.insert(it.key(), it.value());
        fresh.parsedData = FThetaTable::ParsedData();

        for (const QPointF& p : probes()) {
            QCOMPARE(c->lookup(*probe, p.x(), p.y()), c->lookup(fresh, p.x(), p.y()));
        }
        const QPointF after = c->lookup(*probe, 5, 5);
        if (change == QLatin1String("clear"))
            QCOMPARE(after, QPointF(524288, 524288));
        else if (change == QLatin1String("none") || change == QLatin1String("copy then set"))
            QCOMPARE(after, before);
        else
            QVERIFY(after != before);
    }
};

QTEST_GUILESS_MAIN(TestFThetaCorrectors)
#include "tst_fthetacorrectors.moc"
