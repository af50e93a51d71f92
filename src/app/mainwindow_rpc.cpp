// The main window's side of the RPC service: requests in, events out.
#include "app/mainwindow.h"

#include "app/cadimportservices.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "controller/markcontroller.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "import/importtask.h"
#include "rpc/rpccontext.h"
#include "rpc/rpcdispatcher.h"
#include "rpc/rpcmarkstart.h"
#include "rpc/tarvexrpcserver.h"

#include <QGraphicsItem>
#include <QJsonValue>

namespace {

// Galvo positions come far faster than a client can use them.
constexpr qint64 kGalvaEventIntervalMs = 200;

} // namespace

// Builds a fresh context for each request, so a document, controller or session set since the last
// request is picked up. The answer is complete when this returns.
QJsonObject MainWindow::handleRpcRequest(const QJsonObject& request)
{
    RpcContext context = rpcContext();
    return RpcDispatcher::dispatch(context, request);
}

// For requests whose answer may come after this call has returned, by way of later. The context
// here is a local and ends with the call, so work that runs on needs its own copies of the
// functions it uses.
std::optional<QJsonObject> MainWindow::handleRpcRequest(const QJsonObject& request,
                                                        const std::function<void(const QJsonObject&)>& later)
{
    RpcContext context = rpcContext();
    return RpcDispatcher::dispatch(context, request, later);
}

// Gathers what a request may touch. An entry whose part of the window is absent is left as
// RpcContext constructs it. The functions hold this or plain pointers and own nothing, so they may
// be called only while the window and those parts live.
RpcContext MainWindow::rpcContext()
{
    RpcContext context;
    context.document = m_document;
    context.controller = m_controller;
    context.numbering = m_numberingController;
    // The window's own coordinator wins over the session made in connectRpcServerEvents. With
    // neither, the coordinator, the start and abort functions and the last error are left unset.
    if (m_coordinator) {
        // The window's own session: the same start and abort as F1 and Esc.
        context.coordinator = m_coordinator;
        context.startMarking = [this](const MarkOptions& options) { return doStartMarking(options); };
        context.abortMarking = [this] { abortMarking(); };
        // Reads the two members when called, not when the context is built, so it also reports a
        // start refused through this same context.
        context.lastStartError = [this] { return RpcContext::StartError{m_lastStartErrorCode, m_lastStartErrorText}; };
    } else if (RpcMarkStart* session = m_rpcMarkStart) {
        context.coordinator = session->coordinator();
        context.startMarking = [session](const MarkOptions& options) { return session->start(options); };
        context.abortMarking = [session] { session->abort(); };
        context.lastStartError = [session] { return session->lastError(); };
    }
    if (MarkScene* scene = m_scene) {
        context.clearSelection = [scene] { scene->clearSelection(); };
        context.selectObject = [scene](quint64 id) {
            // After a large reset the scene makes its items in slices. itemForObject makes the
            // outstanding ones at once when this id is among them, so an object can be selected
            // straight after a load. A member of a group has no item of its own and gives false.
            QGraphicsItem* item = scene->itemForObject(id);
            // Adds to the selection and leaves other objects selected; to replace the selection,
            // clearSelection has to come first.
            if (item)
                item->setSelected(true);
            return item != nullptr;
        };
        context.isObjectSelected = [scene](quint64 id) {
            const QGraphicsItem* item = scene->itemForObject(id);
            return item && item->isSelected();
        };
        context.refreshAfterImport = [this] { refreshSceneAfterImport(); };
    }
    context.importRunning = [this] { return isImportRunning(); };
    if (CadImportServices* cad = m_cadImport) {
        // Off the GUI thread as the window's own import, without a dialog:
        // the answer goes out when the objects are in.
        context.importCadLater = [this, cad](const QString& path, const ImportOptions& options,
                                             std::function<void(const ImportTask::Outcome&)> done) {
            startLaterImport(cad, path, options, std::move(done));
        };
    }
    if (MarkView* view = m_view) {
        context.viewZoomToFit = [view] { view->zoomToFit(); };
        context.viewResetZoom = [view] { view->resetZoom(); };
        context.viewFitMarkArea = [view] { view->fitToMarkArea(); };
        context.viewState = [view] {
            const QTransform t = view->transform();
            // m11 is the horizontal scale, m31 and m32 the translation. The two zeros are the
            // viewport size and stay so if there is no viewport.
            RpcContext::ViewState state{t.m11(), t.m31(), t.m32(), 0, 0};
            if (const QWidget* viewport = view->viewport()) {
                state.viewportW = viewport->width();
                state.viewportH = viewport->height();
            }
            return state;
        };
    }
    return context;
}

void MainWindow::broadcastRpcEvent(const QString& event, const QJsonObject& data)
{
    if (m_rpcServer)
        m_rpcServer->broadcastEvent(event, data);
}

// Wires the events that depend on the controller and document alone; both must be set by now. Call
// it once: a second call would connect everything again and send each event twice.
void MainWindow::connectRpcEvents()
{
    // Made before the server exists: until it does, notifications are dropped
    // and leave the last-sent memory alone.
    MarkController* c = m_controller;
    connect(c, &MarkController::connectionStateChanged, this, [this](MarkController::ConnectionState s) {
        // The server test has to come before the state is stored. Were a state remembered while
        // nobody could receive it, the same state would be held back as a repeat once the server
        // exists. With 1 last sent, the states 1, 2, 2 produce one event, for 2.
        if (!m_rpcServer || int(s) == m_lastSentConnectionState)
            return;
        m_lastSentConnectionState = int(s);
        broadcastRpcEvent(QStringLiteral("connectionStateChanged"), {{QStringLiteral("state"), int(s)}});
    });
    connect(c, &MarkController::operationStateChanged, this, [this](MarkController::OperationState s) {
        if (!m_rpcServer || int(s) == m_lastSentOperationState)
            return;
        m_lastSentOperationState = int(s);
        broadcastRpcEvent(QStringLiteral("operationStateChanged"), {{QStringLiteral("state"), int(s)}});
    });
    connect(c, &MarkController::markingStarted, this, [this] {
        broadcastRpcEvent(QStringLiteral("markingStarted"), {});
    });
    connect(c, &MarkController::ioStateChanged, this, [this](uint input, ushort output) {
        // A change in either half sends both, so a client never has to combine two events to know
        // the port state.
        if (!m_rpcServer || (input == m_lastSentIoInput && output == m_lastSentIoOutput))
            return;
        m_lastSentIoInput = input;
        m_lastSentIoOutput = output;
        // The input word is widened because a uint above 2147483647 would turn negative as an int;
        // a ushort always fits.
        broadcastRpcEvent(QStringLiteral("ioStateChanged"),
                          {{QStringLiteral("input"), qint64(input)}, {QStringLiteral("output"), int(output)}});
    });
    connect(c, &MarkController::galvaPosChanged, this, [this](int x, int y) {
        if (!m_rpcServer)
            return;
        // The timer is invalid until the first event, which therefore goes out at once. With
        // positions at 0, 120 and 210 ms, the first and third are sent; the one at 120 is dropped,
        // not queued.
        if (m_galvaEventTimer.isValid() && m_galvaEventTimer.elapsed() < kGalvaEventIntervalMs)
            return;
        // Restarted only when an event is sent. Restarting on every position would let a stream
        // faster than the interval silence the event altogether.
        m_galvaEventTimer.start();
        broadcastRpcEvent(QStringLiteral("galvaPosChanged"), {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
    });
    connect(c, &MarkController::markingBuildFinished, this, [this](qlonglong totalMs, qlonglong totalPackets) {
        broadcastRpcEvent(QStringLiteral("markingBuildFinished"),
                          {{QStringLiteral("ms"), qint64(totalMs)}, {QStringLiteral("packets"), qint64(totalPackets)}});
    });
    connect(c, &MarkController::markingBuildFailed, this, [this](const QString& reason) {
        broadcastRpcEvent(QStringLiteral("markingBuildFailed"), {{QStringLiteral("reason"), reason}});
    });
    connect(m_document, &MarkDocument::modifiedChanged, this, [this](bool modified) {
        broadcastRpcEvent(QStringLiteral("documentModifiedChanged"), {{QStringLiteral("modified"), modified}});
    });
    connect(m_document, &MarkDocument::objectAdded, this, [this](quint64 id) {
        broadcastRpcEvent(QStringLiteral("objectAdded"), {{QStringLiteral("id"), qint64(id)}});
    });
    connect(m_document, &MarkDocument::objectRemoved, this, [this](quint64 id) {
        broadcastRpcEvent(QStringLiteral("objectRemoved"), {{QStringLiteral("id"), qint64(id)}});
    });
}

// Wires what needs a server or a marking session. The session is settled first, because the
// callbacks and the end-of-job connections below depend on it.
void MainWindow::connectRpcServerEvents()
{
    // A session of its own is made only where the window has no coordinator, and the
    // m_rpcMarkStart test keeps a repeated call from making a second one. The window is its parent
    // and deletes it.
    if (m_document && m_controller && !m_rpcMarkStart && !m_coordinator) {
        m_rpcMarkStart = new RpcMarkStart(m_document, m_controller, this);
        m_rpcMarkStart->coordinator()->setImportProbe([this] { return isImportRunning(); });
    }
    if (m_rpcServer) {
        // The session is looked up at each query rather than captured, so the answer follows the
        // members as they are then. A null session is passed on as it is.
        m_rpcServer->setJobOutcome([this] {
            const MarkCoordinator* session = m_coordinator ? m_coordinator
                                             : m_rpcMarkStart ? m_rpcMarkStart->coordinator()
                                                              : nullptr;
            return RpcMarkStart::waitOutcome(session);
        });
        m_rpcServer->setStartBusy([this] {
            const MarkCoordinator* session = m_coordinator ? m_coordinator
                                             : m_rpcMarkStart ? m_rpcMarkStart->coordinator()
                                                              : nullptr;
            return MarkCoordinator::startRefusedAsBusy(m_controller, session);
        });
    }
    if (!m_controller)
        return;
    // The session tells the end of its own jobs: once per job the card
    // finished, an abort that came after the card's end included, and
    // never for a job the card stopped short of.
    MarkCoordinator* session = m_coordinator ? m_coordinator : m_rpcMarkStart ? m_rpcMarkStart->coordinator() : nullptr;
    if (session)
        connect(session, &MarkCoordinator::jobEndRan, this, [this] {
            broadcastRpcEvent(QStringLiteral("markingFinished"), {});
        });
    // The card's own end signal counts only when no session reports ends itself; otherwise one job
    // would be announced here and again through jobEndRan. The session is the one found when
    // connecting, while ownsEndReports is asked at each signal.
    connect(m_controller, &MarkController::markingFinished, this, [this, session] {
        if (!session || !session->ownsEndReports())
            broadcastRpcEvent(QStringLiteral("markingFinished"), {});
    });
    // With 40 sent and a total of 0 the data holds only "sent": 40; with a total of 100 it holds
    // both numbers.
    connect(m_controller, &MarkController::markingProgressChanged, this, [this](qlonglong sent, qlonglong total) {
        // A job still building has no total yet: a client's bar must not
        // divide by 0, so "total" comes once it is known.
        QJsonObject data{{QStringLiteral("sent"), qint64(sent)}};
        if (total > 0)
            data.insert(QStringLiteral("total"), qint64(total));
        broadcastRpcEvent(QStringLiteral("markingProgress"), data);
    });
    connect(m_controller, &MarkController::errorOccurred, this, [this](const QString& message) {
        broadcastRpcEvent(QStringLiteral("errorOccurred"), {{QStringLiteral("message"), message}});
    });
}
