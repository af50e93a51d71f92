#include "import/importtask.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "import/readerfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QThreadPool>

namespace ImportTask {

// Outlives the job when the job is destroyed first: the work writes here.
struct Job::State
{
    std::function<void(Progress&)> work;
    Progress progress;
    std::atomic<bool> done{false};
    QMutex mutex;
    Job* owner = nullptr; // guarded by the mutex; null once the job is gone
};

Job::Job(std::function<void(Progress&)> work, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
    m_state->owner = this;
    const std::shared_ptr<State> state = m_state;
    QThreadPool::globalInstance()->start([state] {
        {
            // The readers look at the job's cancel flag between elements.
            const ReaderFile::CancelScope cancel(&state->progress.cancelled);
            state->work(state->progress);
        }
        state->work = nullptr; // what the work held goes here, off the GUI thread
        state->done = true;
        const QMutexLocker lock(&state->mutex);
        // Posted while the job cannot go away; a job destroyed later drops
        // the posted call with its other events.
        if (Job* job = state->owner)
            QMetaObject::invokeMethod(job, &Job::finished, Qt::QueuedConnection);
    });
}

Job::~Job()
{
    m_state->progress.cancelled = true;
    const QMutexLocker lock(&m_state->mutex);
    m_state->owner = nullptr;
}

bool Job::isFinished() const
{
    return m_state->done.load();
}

Progress& Job::progress()
{
    return m_state->progress;
}

Waiter::~Waiter() = default;

bool Waiter::wait(Job& job, const QString&)
{
    if (!job.isFinished()) {
        QEventLoop loop;
        QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
        // Finished between the look above and the connect: its call is
        // queued and quits the loop all the same.
        if (!job.isFinished())
            loop.exec();
    }
    // The loop ends with the application too (a quit) while the work still
    // runs and writes its result: given up on, and told to stop.
    if (job.isFinished())
        return true;
    job.progress().cancelled = true;
    return false;
}

bool parseInBackground(const std::function<GeometryImporter::ParseResult()>& parse, Waiter& waiter,
                       GeometryImporter::ParseResult* parsed)
{
    auto result = std::make_shared<GeometryImporter::ParseResult>();
    Job job([parse, result](Progress&) { *result = parse(); });
    if (!waiter.wait(job, QStringLiteral("reading")))
        return false;
    *parsed = std::move(*result);
    return true;
}

GeometryImporter::Result importInBackground(MarkDocument* document, const ImportGeometry& geometry,
                                            const ImportOptions& options, Waiter& waiter, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    // Texts need the fonts: planned here, on the GUI thread.
    auto prepared = std::make_shared<GeometryImporter::Prepared>(GeometryImporter::planImport(geometry, options));
    // Edits wait while the import runs, so the ids and places the document
    // would hand out now are still free when a batch comes back.
    if (document)
        prepared->ticket = document->batchTicket();
    auto completed = std::make_shared<bool>(false);
    Job job([prepared, completed](Progress& progress) {
        *completed = GeometryImporter::prepareShapes(*prepared, &progress.cancelled, &progress.done, &progress.total);
        // Given up on: the shapes made so far go here, not on the GUI thread.
        if (!*completed)
            prepared->shapes.clear();
        else if (prepared->batch && prepared->ticket.document)
            prepared->numberedIndex = MarkDocument::numberBatch(prepared->ticket, prepared->shapes);
    });
    if (!waiter.wait(job, QStringLiteral("converting")) || !*completed) {
        if (cancelled)
            *cancelled = true;
        return GeometryImporter::Result();
    }
    return GeometryImporter::commitImport(document, *prepared);
}

void releaseAside(GeometryImporter::ParseResult&& parsed)
{
    constexpr qsizetype kAsideFrom = 1000;
    if (parsed.geometry.elements.size() < kAsideFrom) {
        parsed = GeometryImporter::ParseResult();
        return;
    }
    auto held = std::make_shared<GeometryImporter::ParseResult>(std::move(parsed));
    parsed = GeometryImporter::ParseResult();
    QThreadPool::globalInstance()->start([held]() mutable { held.reset(); });
}

} // namespace ImportTask
