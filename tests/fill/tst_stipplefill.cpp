/*
 * Checks the stipple fill, whose dots are jittered by one random generator shared by the whole
 * process. Since each call moves that generator on, the exact dots can be predicted only for the
 * first call in a process. The program therefore starts itself again as a child with an
 * environment variable set; main() then prints firstStipple() and exits, and the parent compares
 * the text with its own calculation. The other tests check counts, bounds and differences, which
 * hold wherever the sequence stands.
 */
#include "fill/fillalgorithm.h"

#include "filltesthelpers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QtTest>

#include <cstdio>
#include <thread>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

// Set in the environment of a child run: print the first stipple and exit.
const char* const kChildVariable = "TARVEX_STIPPLE_CHILD";

// 17 significant digits are enough to tell any two doubles apart, so comparing two dumps compares
// the coordinates exactly.
QString dump(const QPainterPath& path)
{
    QString out;
    for (int i = 0; i < path.elementCount(); ++i)
        out += QString::asprintf("%.17g %.17g\n", path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

QPainterPath firstStipple()
{
    return FA::stippleFill(rect(0, 0, 3, 2), 1.0, 0.0);
}

// The dots of firstStipple() in a fresh process, from the documented seed and
// draw order: rows at y = 0 and 1, cells at x = 0..3, x jitter then y jitter.
QString expectedFirstStipple()
{
    QRandomGenerator prng(1337);
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to the range from
    // 0 up to but not including 1.
    auto next = [&] { return double(prng.generate64() >> 11) * 0x1.0p-53; };
    QPainterPath p;
    for (int row = 0; row < 2; ++row) {
        for (int u = 0; u <= 3; ++u) {
            // Each draw is a statement of its own because the order matters: swapping x and y
            // would change every dot. The jitter is up to 0.4 of a cell either way, and only x is
            // clamped to the span, so a = 0 in cell 0 gives -0.4 and ends at 0.
            const double a = next();
            const double x = std::clamp(u + (2 * a - 1) * 0.4, 0.0, 3.0);
            const double b = next();
            const double y = row + (2 * b - 1) * 0.4;
            p.moveTo(x - 0.005, y);
            p.lineTo(x + 0.005, y);
        }
    }
    return dump(p);
}

// Returns an empty string on a timeout or a nonzero exit code, so callers have to test for that
// before comparing. The child gets the full system environment plus the marker variable.
QString runChild()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return QString();
    return QString::fromLatin1(child.readAllStandardOutput());
}

} // namespace

class TestStippleFill : public QObject
{
    Q_OBJECT
private slots:
    void firstCallIsTheSameInEveryRun()
    {
        const QString first = runChild();
        QVERIFY(!first.isEmpty());
        QCOMPARE(runChild(), first);
        QCOMPARE(first, expectedFirstStipple());
    }

    void laterCallsContinueTheSequence()
    {
        const QPainterPath a = FA::stippleFill(square(5), 1.0, 0.0);
        const QPainterPath b = FA::stippleFill(square(5), 1.0, 0.0);
        // The jitter moves dots but does not add or drop cells, so the counts agree while the
        // positions differ.
        QCOMPARE(a.elementCount(), b.elementCount());
        QVERIFY(dump(a) != dump(b));
    }

    void dotsStayNearTheirCells()
    {
        const QPainterPath hatch = FA::stippleFill(square(10), 1.0, 0.0);
        bool twoPoint = false;
        const QList<QLineF> dots = segments(hatch, &twoPoint);
        QVERIFY(twoPoint);
        QCOMPARE(dots.size(), 10 * 11); // rows 0..9 (10 lies on the excluded edge), cells 0..10
        QVERIFY(dots.first().y1() >= -0.4 && dots.first().y1() <= 0.4); // first row on the top edge
        for (const QLineF& d : dots) {
            QCOMPARE(d.y1(), d.y2());
            QVERIFY(near(d.x2() - d.x1(), 0.01, 1e-12));
            // The clamp applies to a dot's centre. Half its 0.01 length may stick out, hence
            // -0.005 and 10.005.
            QVERIFY(d.x1() >= -0.005 && d.x2() <= 10.005);
            QVERIFY(d.y1() >= -0.4 && d.y1() <= 9.4);
        }
    }

    void spans_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("dots");
        QTest::newRow("narrower than 1e-6") << 5e-7 << 0;
        QTest::newRow("shorter than a cell") << 0.5 << 1;
    }
    void spans()
    {
        QFETCH(double, width);
        QFETCH(int, dots);
        const QList<QLineF> got = segments(FA::stippleFill(rect(0, 0, width, 0.1), 1.0, 0.0));
        QCOMPARE(int(got.size()), dots);
        for (const QLineF& d : got) {
            const double centre = (d.x1() + d.x2()) / 2;
            QVERIFY(centre >= 0.0 && centre <= 0.4); // jittered about the left crossing
        }
    }

    void nothingToFill()
    {
        QVERIFY(FA::stippleFill(QPainterPath(), 1.0, 0.0).isEmpty());
        QVERIFY(FA::stippleFill(square(10), 1e-6, 0.0).isEmpty());
        QVERIFY(FA::stippleFill(square(10), 1.0, 5.5).isEmpty());
        QPainterPath line;
        line.moveTo(0, 0);
        line.lineTo(10, 0);
        QVERIFY(FA::stippleFill(line, 1.0, 0.0).isEmpty());
    }

    void cellCountIsCapped()
    {
        // 10^8 cells asked for; the grid is coarsened to 5 million.
        const QPainterPath hatch = FA::stippleFill(square(100), 0.01, 0.0);
        // Each dot is a moveTo and a lineTo, two elements. An even grid of 5 million dots on this
        // square has about 2236 per side, 0.045 mm apart; the 1 % margin allows for whole rows and
        // cells.
        const int dots = hatch.elementCount() / 2;
        QVERIFY2(dots > 4950000 && dots < 5050000, qPrintable(QString::number(dots)));
    }

    void threadsShareTheGenerator()
    {
        QPainterPath a, b;
        // Each thread writes to its own path, and the paths are read only after both joins, so the
        // generator is what the calls share. Two generators with the same seed would give equal
        // dumps.
        std::thread ta([&] { a = FA::stippleFill(square(30), 0.1, 0.0); });
        std::thread tb([&] { b = FA::stippleFill(square(30), 0.1, 0.0); });
        ta.join();
        tb.join();
        QCOMPARE(a.elementCount(), b.elementCount());
        QVERIFY(dump(a) != dump(b));
    }
};

int main(int argc, char** argv)
{
    // This has to come before the tests: a child that went on to run them would start children of
    // its own, and an earlier fill would use up the start of the sequence.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QCoreApplication app(argc, argv);
        std::fputs(dump(firstStipple()).toLatin1().constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestStippleFill test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_stipplefill.moc"
