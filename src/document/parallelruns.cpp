#include "document/parallelruns.h"

#include <QMutex>
#include <QWaitCondition>

namespace ParallelRuns {

namespace {

// The kept threads. Each use opens a round with a number of places; a
// thread that finds a place open takes it and runs the round's work.
class Crew
{
public:
    ~Crew()
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_stopping = true;
            m_roundOpened.wakeAll();
        }
        for (const auto& thread : m_threads)
            thread->wait();
    }

    // One round at a time; false while another is under way.
    bool tryUse() { return m_user.tryLock(); }

    void open(std::size_t places, const std::function<void()>* work)
    {
        const QMutexLocker lock(&m_mutex);
        while (m_threads.size() < places) {
            m_threads.emplace_back(QThread::create([this] { serve(); }));
            m_threads.back()->start();
        }
        m_work = work;
        m_open = places;
        ++m_round;
        m_roundOpened.wakeAll();
    }

    // Closes the round to threads not yet in it and waits for those in it.
    void close()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_open = 0;
            while (m_inside > 0)
                m_left.wait(&m_mutex);
            m_work = nullptr;
        }
        m_user.unlock();
    }

private:
    void serve()
    {
        QMutexLocker lock(&m_mutex);
        quint64 seen = 0;
        for (;;) {
            while (!m_stopping && (m_round == seen || m_open == 0)) {
                seen = m_round;
                m_roundOpened.wait(&m_mutex);
            }
            if (m_stopping)
                return;
            seen = m_round;
            --m_open;
            ++m_inside;
            const std::function<void()>* work = m_work;
            lock.unlock();
            (*work)();
            lock.relock();
            if (--m_inside == 0)
                m_left.wakeAll();
        }
    }

    QMutex m_user;
    QMutex m_mutex;
    QWaitCondition m_roundOpened;
    QWaitCondition m_left;
    std::vector<std::unique_ptr<QThread>> m_threads;
    const std::function<void()>* m_work = nullptr;
    std::size_t m_open = 0;
    std::size_t m_inside = 0;
    quint64 m_round = 0;
    bool m_stopping = false;
};

Crew& crew()
{
    static Crew kept;
    return kept;
}

} // namespace

Helpers::Helpers(std::size_t count, std::function<void()> work)
    : m_work(std::move(work))
{
    if (count == 0)
        return;
    m_kept = crew().tryUse();
    if (m_kept) {
        crew().open(count, &m_work);
        return;
    }
    for (std::size_t t = 0; t < count; ++t) {
        m_ownThreads.emplace_back(QThread::create(m_work));
        m_ownThreads.back()->start();
    }
}

Helpers::~Helpers()
{
    if (m_kept)
        crew().close();
    for (const auto& thread : m_ownThreads)
        thread->wait();
}

} // namespace ParallelRuns
