#include "import/importtask.h"

#include "document/markdocument.h"
#include "document/markobject.h"
#include "import/readerfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QThreadPool>

#include <utility>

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

Conversion startImport(MarkDocument* document, const ImportGeometry& geometry, const ImportOptions& options)
{
    // Texts need the fonts: planned here, on the GUI thread.
    auto prepared = std::make_shared<GeometryImporter::Prepared>(GeometryImporter::planImport(geometry, options));
    // Edits wait while the import runs, so the ids and places the document
    // would hand out now are still free when a batch comes back.
    if (document)
        prepared->ticket = document->batchTicket();
    auto completed = std::make_shared<std::atomic<bool>>(false);
    Conversion conversion;
    conversion.job = std::make_unique<Job>([prepared, completed](Progress& progress) {
        const bool made =
            GeometryImporter::prepareShapes(*prepared, &progress.cancelled, &progress.done, &progress.total);
        // Given up on: the shapes made so far go here, not on the GUI thread.
        if (!made)
            prepared->shapes.clear();
        else if (prepared->batch && prepared->ticket.document)
            prepared->numberedIndex = MarkDocument::numberBatch(prepared->ticket, prepared->shapes);
        *completed = made;
    });
    conversion.commit = [document, prepared, completed] {
        if (!*completed) {
            GeometryImporter::Result given;
            given.cancelled = true;
            return given;
        }
        return GeometryImporter::commitImport(document, *prepared);
    };
    return conversion;
}

GeometryImporter::Result importInBackground(MarkDocument* document, const ImportGeometry& geometry,
                                            const ImportOptions& options, Waiter& waiter, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    Conversion conversion = startImport(document, geometry, options);
    if (waiter.wait(*conversion.job, QStringLiteral("converting"))) {
        GeometryImporter::Result result = conversion.commit();
        if (!result.cancelled)
            return result;
    }
    if (cancelled)
        *cancelled = true;
    return GeometryImporter::Result();
}

LaterImport::LaterImport(Parse parse, Convert convert, Done done, QObject* parent)
    : QObject(parent)
    , m_parse(std::move(parse))
    , m_convert(std::move(convert))
    , m_done(std::move(done))
    , m_parsed(std::make_shared<GeometryImporter::ParseResult>())
{
}

// A job still running is told to stop and left to end alone: what it
// writes into is its own.
LaterImport::~LaterImport() = default;

void LaterImport::start()
{
    if (m_reading || m_ended)
        return;
    const Parse parse = m_parse;
    const std::shared_ptr<GeometryImporter::ParseResult> parsed = m_parsed;
    m_reading = std::make_unique<Job>([parse, parsed](Progress&) { *parsed = parse(); });
    // The job's end is posted from its worker; it is taken from the event loop.
    connect(m_reading.get(), &Job::finished, this, &LaterImport::onRead);
}

void LaterImport::onRead()
{
    // Not deleted inside its own signal.
    m_reading.release()->deleteLater();
    if (m_ended)
        return;
    if (!m_parsed->ok) {
        Outcome outcome;
        outcome.cancelled = m_parsed->cancelled;
        outcome.readError = m_parsed->error;
        finish(outcome);
        return;
    }
    m_conversion = m_convert(m_parsed->geometry);
    if (!m_conversion.job || !m_conversion.commit) {
        Outcome outcome;
        outcome.cancelled = true;
        finish(outcome);
        return;
    }
    connect(m_conversion.job.get(), &Job::finished, this, &LaterImport::onConverted);
}

void LaterImport::onConverted()
{
    if (m_ended)
        return;
    Outcome outcome;
    outcome.read = true;
    outcome.result = m_conversion.commit();
    outcome.cancelled = outcome.result.cancelled;
    m_conversion.job.release()->deleteLater();
    finish(outcome);
}

void LaterImport::cancel()
{
    if (m_ended)
        return;
    // Destroying a job sets its cancel flag: the reader or the conversion
    // stops at its next look and frees what it made on its own thread. A
    // reading under way still writes into the read model: it is left to it.
    if (m_reading && !m_reading->isFinished())
        m_parsed.reset();
    m_reading.reset();
    m_conversion.job.reset();
    m_conversion.commit = nullptr;
    Outcome outcome;
    outcome.cancelled = true;
    finish(outcome);
}

void LaterImport::finish(const Outcome& outcome)
{
    m_ended = true;
    // A large model takes long to free: not on the GUI thread.
    if (const std::shared_ptr<GeometryImporter::ParseResult> parsed = std::exchange(m_parsed, nullptr))
        releaseAside(std::move(*parsed));
    m_convert = nullptr;
    const Done done = std::exchange(m_done, nullptr);
    if (done)
        done(outcome);
    emit ended();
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
