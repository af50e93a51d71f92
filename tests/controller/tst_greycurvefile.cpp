/*
 * Tests how a grey curve is generated, saved as text, read back as points and expanded to a
 * 256-entry array. The reader tests write small texts into a temporary folder, load them with
 * loadPoints or loadArray and compare the result with known points or entries. Refusal tests fill
 * the target with marker values first, so that a partial write by a failed load shows.
 * Interpolation rows go through arrayOf, which turns a text straight into an array.
 */
#include "common/fifotesthelpers.h"
#include "common/filetesthelpers.h"
#include "controller/greycurvefile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;
using GreyArray = GreyCurveFile::GreyArray;

QList<QPointF> points(std::initializer_list<QPointF> list)
{
    return QList<QPointF>(list);
}

} // namespace

class TestGreyCurveFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with this object. Tests stay apart through
    // their own file names, except curve.gry, which arrayOf writes again on each call.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    GreyArray arrayOf(const QByteArray& content)
    {
        writeFile(path("curve.gry"), content);
        GreyArray a{};
        // No test that calls arrayOf expects an entry of 77, so a failed load is caught by the
        // caller's comparisons.
        a.fill(77);
        // QVERIFY expands to a bare return and cannot be used in a function that returns an array,
        // hence only a warning.
        if (!GreyCurveFile::loadArray(path("curve.gry"), a))
            qWarning("curve did not load");
        return a;
    }

private slots:
    void defaultCurve_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QPointF>>("expected");
        QList<QPointF> sixteen;
        // 17 * 15 = 255, so sixteen points reach both ends of the range in whole numbers.
        for (int i = 0; i < 16; ++i)
            sixteen.append(QPointF(17 * i, 255 - 17 * i));
        QTest::newRow("16") << 16 << sixteen;
        QTest::newRow("1") << 1 << points({{0, 255}, {255, 0}});
        // Fewer than two points make no line, so counts 0 and 1 both give the two end points.
        QTest::newRow("0") << 0 << points({{0, 255}, {255, 0}});
        QTest::newRow("3 unrounded") << 3 << points({{0, 255}, {127.5, 127.5}, {255, 0}});
    }

    void defaultCurve()
    {
        QFETCH(int, count);
        QFETCH(QList<QPointF>, expected);
        QCOMPARE(GreyCurveFile::defaultCurve(count), expected);
    }

    void savedTextHasHeaderThenRoundedPoints()
    {
        // The last two points check rounding: 12.6 gives 13, 30.4 gives 30, 254.5 goes up to 255,
        // and -0.4 must appear as 0 without a minus sign.
        QVERIFY(GreyCurveFile::savePoints(path("written.gry"),
                                          points({{0, 255}, {17, 238}, {12.6, 30.4}, {-0.4, 254.5}}), 9,
                                          "UV"));
        const QString expected = QStringLiteral("# GRY v1\n# laserType=9\n# laserName=UV\n# interpolate=linear\n"
                                                "# points=4\n0,255\n17,238\n13,30\n0,255\n");
        QCOMPARE(QString::fromUtf8(readFile(path("written.gry"))).replace("\r\n", "\n"), expected);
    }

    void defaultCurveFileLoadsAsTheDefaultArray()
    {
        QVERIFY(GreyCurveFile::savePoints(path("default.gry"), GreyCurveFile::defaultCurve(16), 0, "default"));
        GreyArray a{};
        QVERIFY(GreyCurveFile::loadArray(path("default.gry"), a));
        // The saved points lie on one line of slope -1, so the entries between them are exact too:
        // entry 100, between points 85 and 102, is 155.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(a[i]), 255 - i);
    }

    void readerTakesOnlyTwoNumberLines()
    {
        // Only the last two lines count as points. The others fail on the separator, the number of
        // fields, a word or a non-finite value, and the wrong count in the header is ignored.
        // Blanks around a number and a CR at the end are accepted.
        writeFile(path("mixed.gry"), "# GRY v1\n"
                                     "# points=99\n"
                                     "   # 1,2\n"
                                     "3;4\n"
                                     "5,6,7\n"
                                     "a,8\n"
                                     "nan,9\n"
                                     "10,inf\n"
                                     "-infinity,11\n"
                                     "\n"
                                     "  12.6 ,  30.4  \r\n"
                                     "200,100\n");
        // The point already in the list must be gone afterwards, because a successful load
        // replaces the list and does not append.
        QList<QPointF> read = points({{1, 1}});
        QVERIFY(GreyCurveFile::loadPoints(path("mixed.gry"), read));
        QCOMPARE(read, points({{12.6, 30.4}, {200, 100}}));

        QVERIFY(GreyCurveFile::savePoints(path("back.gry"), read, 0, "x"));
        QVERIFY(readFile(path("back.gry")).contains("\n13,30\n200,100\n"));
    }

    void refusedFilesKeepPointsAndArray_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("one point") << QByteArray("# GRY v1\n0,255\n");
        QTest::newRow("no points") << QByteArray("# GRY v1\n");
        QTest::newRow("only non-finite") << QByteArray("nan,nan\ninf,1\n");
        QByteArray many;
        // The <= writes one line more than the limit.
        for (int i = 0; i <= GreyCurveFile::kMaxPoints; ++i)
            many += "1,2\n";
        QTest::newRow("too many points") << many;
        // Two valid points come first and the rest is one long comment line, so size alone is the
        // reason for refusal.
        QTest::newRow("over 1 MiB") << QByteArray("0,255\n255,0\n") + QByteArray(1024 * 1024, '#');
    }

    void refusedFilesKeepPointsAndArray()
    {
        QFETCH(QByteArray, content);
        writeFile(path("refused.gry"), content);
        QList<QPointF> kept = points({{1, 2}});
        QVERIFY(!GreyCurveFile::loadPoints(path("refused.gry"), kept));
        QCOMPARE(kept, points({{1, 2}}));
        GreyArray a{};
        a.fill(77);
        QVERIFY(!GreyCurveFile::loadArray(path("refused.gry"), a));
        QCOMPARE(int(a[0]), 77);
        QCOMPARE(int(a[255]), 77);
    }

    // The curve is loaded at start-up and from the laser dialog: a FIFO would
    // hold either until something writes to it.
    void whatIsNoRegularFileIsRefusedUnopened_data() { NonRegularPath::addRows(); }

    void whatIsNoRegularFileIsRefusedUnopened()
    {
        QFETCH(QString, kind);
        NonRegularPath target(kind, ".gry");
        QVERIFY(target.isValid());
        QList<QPointF> kept = points({{1, 2}});
        QVERIFY(!GreyCurveFile::loadPoints(target.path(), kept));
        GreyArray a{};
        a.fill(77);
        QVERIFY(!GreyCurveFile::loadArray(target.path(), a));
        QVERIFY(!target.wasOpened());
        QCOMPARE(kept, points({{1, 2}}));
        QCOMPARE(int(a[0]), 77);
    }

    void mostPointsStillLoad()
    {
        QByteArray many;
        // Equal points are neither merged nor dropped, so kMaxPoints identical lines give
        // kMaxPoints points.
        for (int i = 0; i < GreyCurveFile::kMaxPoints; ++i)
            many += "1,2\n";
        writeFile(path("many.gry"), many);
        QList<QPointF> read;
        QVERIFY(GreyCurveFile::loadPoints(path("many.gry"), read));
        QCOMPARE(read.size(), qsizetype(GreyCurveFile::kMaxPoints));
    }

    void missingFileFails()
    {
        QList<QPointF> read;
        QVERIFY(!GreyCurveFile::loadPoints(path("absent.gry"), read));
        QVERIFY(!GreyCurveFile::savePoints(path("absent/folder/x.gry"), read, 0, "x"));
    }

    void twoPointsLoad()
    {
        const GreyArray a = arrayOf("0,255\n255,0\n");
        QCOMPARE(int(a[0]), 255);
        QCOMPARE(int(a[255]), 0);
    }

    void interpolation_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<QList<int>>("entries");
        // Level 64 gives 64 * 255 / 128 = 127.5, rounded to 128; level 127 gives about 253.01,
        // rounded to 253.
        QTest::newRow("rise then flat") << QByteArray("0,0\n128,255\n255,255\n")
                                        << QList<int>{0, 64, 127, 128, 200, 255}
                                        << QList<int>{0, 128, 253, 255, 255, 255};
        // Outside the given points the line is continued. With slope 1, level 0 would be -100 and
        // is clamped to 0, while level 255 gives 155.
        QTest::newRow("extrapolated and clamped") << QByteArray("100,0\n200,100\n")
                                                  << QList<int>{0, 99, 100, 150, 255}
                                                  << QList<int>{0, 0, 0, 50, 155};
        // Two points with the same x have no slope, so the first point's y fills the array, here
        // 300.4 clamped to 255.
        QTest::newRow("same x") << QByteArray("50,300.4\n50,0\n") << QList<int>{0, 50, 255}
                                << QList<int>{255, 255, 255};
        QTest::newRow("same x, rounded") << QByteArray("50,99.5\n50,0\n") << QList<int>{0, 255}
                                         << QList<int>{100, 100};
        // The slope is about 1e306, so the value at level 1 must be clamped before it is converted
        // to a byte.
        QTest::newRow("steep beyond range") << QByteArray("0,0\n0.000001,1e300\n")
                                            << QList<int>{0, 1, 255} << QList<int>{0, 255, 255};
        // The span overflows to -inf; at x0 itself 0 x -inf is NaN.
        QTest::newRow("overflow") << QByteArray("0,1.7e308\n10,-1.7e308\n") << QList<int>{0, 5, 255}
                                  << QList<int>{0, 0, 0};
    }

    void interpolation()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, levels);
        QFETCH(QList<int>, entries);
        const GreyArray a = arrayOf(content);
        for (qsizetype i = 0; i < levels.size(); ++i)
            QCOMPARE(int(a[size_t(levels.at(i))]), entries.at(i));
    }
};

QTEST_GUILESS_MAIN(TestGreyCurveFile)
#include "tst_greycurvefile.moc"
