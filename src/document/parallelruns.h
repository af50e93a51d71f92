#pragma once

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The thread plumbing the document file's reading and writing share: work
// cut into contiguous runs that several threads take one after another.
namespace ParallelRuns {

// Runs work on up to count threads beside the calling one, from construction
// until destruction, which waits for every thread that took part. The work
// must share itself out (take the next run not yet taken): a thread that
// comes late, once the caller is done, stays out. The threads are kept from
// one use to the next, since starting a dozen anew costs milliseconds; a use
// while another is under way (or from inside one) starts threads of its own.
class Helpers
{
public:
    Helpers(std::size_t count, std::function<void()> work);
    ~Helpers();
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

private:
    std::function<void()> m_work;
    bool m_kept = false;
    std::vector<std::unique_ptr<QThread>> m_ownThreads;
};

// How many threads, the calling one among them, share runs runs, never more
// than limit.
inline std::size_t threadsFor(std::size_t runs, int limit = 16)
{
    return std::min(runs, std::size_t(std::clamp(QThread::idealThreadCount(), 1, std::max(limit, 1))));
}

// Calls work(run) for each run in [0, runs) on up to threadLimit threads
// that each take the next run not yet taken, the calling thread among them;
// returns when all are done.
template<typename Work>
void forEachRun(std::size_t runs, Work work, int threadLimit = 16)
{
    if (runs == 0)
        return;
    std::atomic<std::size_t> next{0};
    const auto takeRuns = [&]() {
        for (std::size_t r = next++; r < runs; r = next++)
            work(r);
    };
    const Helpers helpers(threadsFor(runs, threadLimit) - 1, takeRuns);
    takeRuns();
}

} // namespace ParallelRuns
