#pragma once

#include "import/geometryimporter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class MarkDocument;

// Reading and converting a CAD file off the GUI thread: the event loop runs
// on while a worker does the long part, and the document is changed only at
// the end, in one step on the GUI thread. A cancelled import changes nothing.
namespace ImportTask {

// What an RPC client is told of an import that was given up on.
inline constexpr char kCancelledText[] = "import cancelled";

// What a worker and the GUI thread share.
struct Progress
{
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0}; // 0 while not known
};

// One piece of work on a pool thread. `finished` comes on the GUI thread. A
// job destroyed while its work runs leaves the work to end alone; whatever
// the work holds must therefore be its own (captured by value).
class Job : public QObject
{
    Q_OBJECT
public:
    explicit Job(std::function<void(Progress&)> work, QObject* parent = nullptr);
    ~Job() override;

    bool isFinished() const;
    Progress& progress();

signals:
    void finished();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// How the GUI thread waits for a job: true once it finished, false when the
// wait ended without it (the user gave up, the application quits); the
// job's cancel flag is then set and its result must not be read.
class Waiter
{
public:
    virtual ~Waiter();
    // `what` names the step for a display ("reading", "converting").
    virtual bool wait(Job& job, const QString& what);
};

// Reads the file with `parse` on a worker; false when cancelled.
bool parseInBackground(const std::function<GeometryImporter::ParseResult()>& parse, Waiter& waiter,
                       GeometryImporter::ParseResult* parsed);

// A conversion under way: `job` makes the shapes on a worker; once it has
// finished, `commit` adds them on the GUI thread (a result with `cancelled`
// set, and nothing changed, when the job was given up on).
struct Conversion
{
    std::unique_ptr<Job> job;
    std::function<GeometryImporter::Result()> commit;
};

// GeometryImporter::importToDocument with the shapes made on a worker: the
// texts are planned here, on the GUI thread, and `commit` adds everything.
Conversion startImport(MarkDocument* document, const ImportGeometry& geometry, const ImportOptions& options);

// startImport waited for: cancelled (and `*cancelled` set) before anything
// was added, nothing changed.
GeometryImporter::Result importInBackground(MarkDocument* document, const ImportGeometry& geometry,
                                            const ImportOptions& options, Waiter& waiter, bool* cancelled);

// How an import that nobody waited for ended.
struct Outcome
{
    bool cancelled = false; // given up on: nothing was added
    bool read = false;      // the reader took the file; else readError says why not
    QString readError;
    GeometryImporter::Result result; // when read
};

// A file read and converted without anyone waiting: each step runs on a
// worker, the next one is started from the previous one's end, and `done`
// comes once, on the GUI thread, when the objects are in. No event loop is
// run here, so no dialog or question can hold the answer back.
class LaterImport : public QObject
{
    Q_OBJECT
public:
    using Parse = std::function<GeometryImporter::ParseResult()>;       // on a worker
    using Convert = std::function<Conversion(const ImportGeometry&)>;   // on the GUI thread
    using Done = std::function<void(const Outcome&)>;

    LaterImport(Parse parse, Convert convert, Done done, QObject* parent = nullptr);
    ~LaterImport() override;

    // Starts the reading; `done` comes from a later turn of the event loop.
    void start();
    // Gives the import up: `done` comes now, cancelled, nothing is added,
    // and the worker is told to stop.
    void cancel();
    bool isEnded() const { return m_ended; }

signals:
    // After `done`; the import may be deleted from here on.
    void ended();

private:
    void onRead();
    void onConverted();
    void finish(const Outcome& outcome);

    Parse m_parse;
    Convert m_convert;
    Done m_done;
    std::shared_ptr<GeometryImporter::ParseResult> m_parsed;
    std::unique_ptr<Job> m_reading;
    Conversion m_conversion;
    bool m_ended = false;
};

// Frees a read model on a pool thread: a large one takes long to free, and
// the GUI thread need not wait for it.
void releaseAside(GeometryImporter::ParseResult&& parsed);

} // namespace ImportTask
