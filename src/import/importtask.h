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

// GeometryImporter::importToDocument with the shapes made on a worker: the
// texts are planned and everything is added on the calling (GUI) thread.
// Cancelled (and `*cancelled` set) before anything was added: nothing changed.
GeometryImporter::Result importInBackground(MarkDocument* document, const ImportGeometry& geometry,
                                            const ImportOptions& options, Waiter& waiter, bool* cancelled);

// Frees a read model on a pool thread: a large one takes long to free, and
// the GUI thread need not wait for it.
void releaseAside(GeometryImporter::ParseResult&& parsed);

} // namespace ImportTask
