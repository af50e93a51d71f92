#pragma once

#include "coordinator/markcoordinator.h"
#include "sdk/tarvexsdk.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>

class CommandExecutor;
class MarkBarcode;
class MarkText;
class MarkController;
class MarkDocument;
class MarkObject;
struct ImportGeometry;
struct ImportOptions;
class TarvexRpcClient;
class QTimer;

class TarvexSDKPrivate
{
public:
    // Remote requests wait this long unless an operation says otherwise.
    static constexpr int kRemoteTimeoutMs = 5000;
    // Loading or saving a large file in the application takes longer.
    static constexpr int kRemoteFileTimeoutMs = 120000;
    // A remote wait gives the application its limit and waits this much
    // longer itself, so an answer sent at the application's last moment
    // still reaches the caller.
    static constexpr int kRemoteWaitSlackMs = 1000;

    explicit TarvexSDKPrivate(TarvexSDK* q);

    MarkDocument* document = nullptr;
    MarkController* controller = nullptr;
    bool ownsDocument = false;
    bool ownsController = false;
    bool remote = false;
    TarvexRpcClient* rpcClient = nullptr;
    bool noGuiApplication = false;
    bool macroOpen = false;
    QString errorMessage;
    TarvexSDK::ErrorCode errorCode = TarvexSDK::ErrorCode::None;
    QString connectedHost;
    quint16 connectedPort = 0;
    int connectionTimeoutMs = 5000;
    TarvexSDK::MarkingPhase markingPhase = TarvexSDK::MarkingPhase::Idle;
    // The single-shot handler of a local start that gives the document back
    // once the build reports; valid while the SDK holds the document locked.
    QMetaObject::Connection buildFinishedOnce;

    bool hasTextObjects() const;
    bool isRemote() const { return remote && rpcClient; }

    // One blocking request; the reply or the client's own error object.
    QJsonObject call(const QString& method, const QJsonObject& params = QJsonObject(),
                     int timeoutMs = kRemoteTimeoutMs) const;
    // The wait requests: the application waits timeoutMs, the client a
    // little longer; 0 or less is no limit on either side.
    QJsonObject callWait(const QString& method, int timeoutMs) const;
    // The server's answer to a wait: true, or false with its error (a reply
    // without a code is the server's timeout) recorded.
    bool takeWaitReply(const QJsonObject& reply);
    // Error-reporting handling: records an "error" reply and returns false,
    // otherwise clears the last error and returns true.
    bool takeReply(const QJsonObject& reply);
    // The const readers' form: stores an "error" reply without the signal
    // and returns false; otherwise true, the last error left as it was.
    bool storeReplyError(const QJsonObject& reply);
    // The silent record of the missing-GUI refusals.
    void storeError(TarvexSDK::ErrorCode code, const QString& message);
    // Gives the document back after a local start whose build will never
    // report, and disarms the start's single-shot handler.
    void releaseStartLock();
    // The last task number a local job took, as the window's session keeps it.
    quint64 lastTaskId = 0;
    // Why the last local job ended without the card finishing it (its build
    // failed, it was aborted), with the code its wait reports; emptied by
    // the next start.
    QString lastJobFailure;
    TarvexSDK::ErrorCode lastJobFailureCode = TarvexSDK::ErrorCode::Internal;
    // The task number of the running local job (0: none, or a preview) and
    // whether it marks a serial number.
    quint64 jobTaskId = 0;
    bool jobNumbered = false;
    // A local job aborted while it ran, until the card's word on it is in
    // or the give-up time has passed: its task number (0: none such).
    quint64 settleTaskId = 0;
    bool settleNumbered = false;
    QTimer* verdictGiveUp = nullptr;
    bool settling() const { return settleTaskId != 0; }
    // Local jobs aborted while they ran, so far.
    quint64 abortedJobs = 0;
    // After a local abort of a running job: records its end now when the
    // card's word is in, or when `gaveUp`; otherwise waits for it.
    void settleAbort(bool gaveUp);
    // The aborted job's answer to its wait, in the application's words.
    void recordAborted(MarkCoordinator::AbortNumbers numbers);
    void recordOutcome(const MarkCoordinator::JobOutcome& outcome);
    // A local start refused: the next wait answers that no job started,
    // unless the job before still runs or is being settled.
    void noteStartRefused();
    // The signals after which a wait looks whether the settle has ended;
    // connected after the SDK's own, so they run second.
    QList<QMetaObject::Connection> connectSettle(const std::function<void()>& check);

    // The local refusal without a controller link; true when there is one.
    bool requireController();
    // Why a start now would be refused as busy; empty when it would be
    // taken. waitForIdle waits until it is empty.
    QString startBusyReason() const;
    // The document's executor, or null without a document.
    CommandExecutor* executor() const;
    // Ends a local wait: success clears the last error, the limit records a
    // Timeout with timeoutText; any other end records nothing.
    bool endWait(bool ok, bool timedOut, const QString& timeoutText);

    // ---- text and barcode properties ----------------------------------------------
    // Records an InvalidArgument with the message; always false.
    bool refuseArgument(const QString& message);
    // The font operations' missing-GUI refusal, stored silently; true when refused.
    bool refuseFontsWithoutGui();
    // One request whose params carry the object id as a decimal string.
    QJsonObject callForId(const QString& method, quint64 id, QJsonObject params = QJsonObject()) const;
    // The local target of a property setter: the executor when the object
    // exists and, for text-only operations, is a text; null with the failure
    // recorded otherwise.
    CommandExecutor* localTarget(quint64 id, bool textOnly);
    // The local half of a one-object setter: the target's checks, then the
    // executor call; the executor's own silent refusals still count as done.
    bool localSet(quint64 id, bool textOnly, const std::function<void(CommandExecutor*)>& local);
    // A text property setter after its checks: remote, the method with the
    // error-reporting reply; local, the executor calls on the target.
    bool textSetter(quint64 id, bool textOnly, const QString& method, const QJsonObject& params,
                    const std::function<void(CommandExecutor*)>& local);
    MarkText* textOf(quint64 id) const;
    MarkBarcode* barcodeOf(quint64 id) const;
    // The local checks of the barcode setters that change the object
    // directly (a document, a barcode) and of those that go through the
    // executor (an executor, an editable document, a barcode).
    MarkBarcode* directBarcode(quint64 id);
    MarkBarcode* editableBarcode(quint64 id);
    // The remote reply of a reporting barcode setter: the reply's error, or
    // ObjectNotFound with falseMessage for a false result.
    bool barcodeReply(const QJsonObject& reply, const QString& falseMessage);
    // A barcode setter that reports: remote, the method with that reply and
    // the not-a-barcode text; local, the executor setters' checks, then the
    // change on the barcode.
    bool barcodeSetter(quint64 id, const QString& method, const QJsonObject& params,
                       const std::function<void(MarkBarcode*)>& local);

    // ---- creation and import ----------------------------------------------------
    // setError on behalf of the operations of the families.
    void fail(TarvexSDK::ErrorCode code, const QString& message);
    // The local refusals before a change: no document or executor
    // (Internal), a document that is not editable (Busy).
    bool requireEditable();
    // Puts the new object on the current layer at `position` as one undo
    // step; 0 with the error set when the executor refuses it.
    quint64 addCreated(std::unique_ptr<MarkObject> object, const QPointF& position, const QString& undoText);
    // A remote creation with the error-reporting handling; the id or 0.
    quint64 createRemote(const QString& method, const QJsonObject& params);
    // A read model into the document: the missing-GUI refusal for texts,
    // the import, the file's end delay. False with the error set; the ids
    // the import added otherwise.
    bool importModel(const ImportGeometry& geometry, double endTcUs, const ImportOptions& options,
                     QList<quint64>* ids);

    // The SDK's names of a font kind and of a text's spacing mode (Advance
    // without a text).
    static TarvexSDK::TextFontKind fontKindOf(qint32 kind);
    static TarvexSDK::CharSpacingMode spacingModeOf(const MarkText* text);

    static bool resultBool(const QJsonObject& reply);
    static int resultInt(const QJsonObject& reply);
    static QList<quint64> resultIds(const QJsonObject& reply);

    TarvexSDK* q;
};
