#include "document/parallelruns.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Every run of [0, runs) taken exactly once.
bool eachRunOnce(std::size_t runs, int threadLimit = 16)
{
    std::vector<std::atomic<int>> taken(runs);
    ParallelRuns::forEachRun(runs, [&](std::size_t r) { ++taken[r]; }, threadLimit);
    for (const std::atomic<int>& t : taken) {
        if (t.load() != 1)
            return false;
    }
    return true;
}

} // namespace

class TestParallelRuns : public QObject
{
    Q_OBJECT
private slots:
    // The kept threads serve one use after another, however many runs each
    // has and however few threads it may use.
    void everyRunIsTakenOnce_data()
    {
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("threadLimit");
        QTest::newRow("none") << 0 << 16;
        QTest::newRow("one") << 1 << 16;
        QTest::newRow("fewer than threads") << 3 << 16;
        QTest::newRow("many") << 5000 << 16;
        QTest::newRow("limited to two") << 100 << 2;
        QTest::newRow("limited to one") << 100 << 1;
    }
    void everyRunIsTakenOnce()
    {
        QFETCH(int, runs);
        QFETCH(int, threadLimit);
        for (int use = 0; use < 20; ++use)
            QVERIFY(eachRunOnce(std::size_t(runs), threadLimit));
    }

    // Uses from several threads at once, and a use from inside another's
    // work, each finish with every run done: whoever finds the kept threads
    // busy starts threads of its own.
    void usesAtOnceAndNestedUsesFinish()
    {
        std::atomic<int> failures{0};
        std::vector<std::thread> users;
        for (int u = 0; u < 4; ++u) {
            users.emplace_back([&failures] {
                for (int use = 0; use < 25; ++use) {
                    if (!eachRunOnce(200))
                        ++failures;
                }
            });
        }
        std::atomic<int> nestedFailures{0};
        ParallelRuns::forEachRun(8, [&](std::size_t) {
            if (!eachRunOnce(50))
                ++nestedFailures;
        });
        for (std::thread& user : users)
            user.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(nestedFailures.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestParallelRuns)
#include "tst_parallelruns.moc"
