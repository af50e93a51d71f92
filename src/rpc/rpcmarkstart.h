#pragma once

#include "controller/markoptions.h"
#include "coordinator/markcoordinator.h"
#include "rpc/rpccontext.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>

#include <memory>

class MarkController;
class MarkDocument;

// A marking session for a window that has none of its own: the coordinator
// over the window's document and controller, and the start path with its
// checks and the last refusal (code and text), as the RPC start uses them.
class RpcMarkStart : public QObject
{
    Q_OBJECT
public:
    RpcMarkStart(MarkDocument* document, MarkController* controller, QObject* parent = nullptr);
    ~RpcMarkStart() override;

    MarkCoordinator* coordinator() const { return m_coordinator.get(); }

    // Refuses with code 15 when a numbered object names a source the pool
    // does not know, before the coordinator is asked.
    bool start(const MarkOptions& options);
    void abort();
    RpcContext::StartError lastError() const { return m_lastError; }

    // A refusal of the coordinator's pre-check as the RPC answers it: 10 +
    // the reason for the card and the document, the busy reply while an
    // import runs, 17 for objects beyond the mark area, 16 for the rest.
    static RpcContext::StartError refusalFor(MarkCoordinator::RejectReason reason, const QString& detail);

    // The missing number source of the document, if any: its refusal text.
    static bool missingNumberSource(const MarkDocument* document, QString* text);

    // The ending of "waitForMarkingFinished" for the coordinator's last job:
    // empty while it runs; "result" true only for a job the card finished,
    // otherwise false with "error" and "errorCode". No coordinator: true.
    static QJsonObject waitOutcome(const MarkCoordinator* coordinator);
    // The same ending for a job that ended as `outcome` tells; the SDK's own
    // waits answer with it too.
    static QJsonObject waitReply(const MarkCoordinator::JobOutcome& outcome);
    static constexpr int kJobAborted = 20;
    static constexpr int kJobLinkLost = 21;
    static constexpr int kJobCardError = 22;
    static constexpr int kNoJobStarted = 23;

private:
    MarkDocument* m_document;
    MarkOptions m_lastOptions;
    bool m_loopActive = false;
    bool m_loopAborted = false;
    quint64 m_sessions = 0;
    QMetaObject::Connection m_buildConnection;
    std::unique_ptr<MarkCoordinator> m_coordinator;
    RpcContext::StartError m_lastError;
};
