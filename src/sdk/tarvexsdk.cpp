/*
 * Implements the SDK object in two modes. The local constructor creates a document and a TCP
 * controller, owns both and turns their signals into its own; the remote one creates an RPC
 * client, whose replies are turned into results and error state here. Both modes share the private
 * data in d, where one last error is kept: a new one replaces it and a success clears it.
 * Destruction has a fixed order, since the controller's signals still reach code that uses d.
 */
#include "sdk/tarvexsdk.h"

#include "controller/markcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/vtsstore.h"
#include "sdk/tarvexrpcclient.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTimer>
#include <climits>

namespace {

constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 4;
constexpr int kVersionPatch = 9;

const char* const kNoGuiMessage =
    "未检测到 QGuiApplication：文字渲染/打标不可用。请改用 QGuiApplication（无窗口可设 QT_QPA_PLATFORM=offscreen），"
    "或使用远程模式 TarvexSDK(host, port)。";

} // namespace

// ---- private data ----------------------------------------------------------------

TarvexSDKPrivate::TarvexSDKPrivate(TarvexSDK* owner)
    : q(owner)
{
}

// Stops at the first text object. Without a document, as after the remote constructor, the answer
// is false.
bool TarvexSDKPrivate::hasTextObjects() const
{
    if (!document)
        return false;
    for (const auto& object : document->objects())
        if (object && object->type() == MarkObjectType::Text)
            return true;
    return false;
}

QJsonObject TarvexSDKPrivate::call(const QString& method, const QJsonObject& params, int timeoutMs) const
{
    return rpcClient->call(method, params, timeoutMs);
}

// The application gets the caller's limit, while the client waits kRemoteWaitSlackMs longer, so
// that the application's own answer can arrive before the client gives up. The sum is made in 64
// bits and capped at INT_MAX; zero or a negative limit becomes 0, which the client takes as no
// limit.
QJsonObject TarvexSDKPrivate::callWait(const QString& method, int timeoutMs) const
{
    const int clientMs =
        timeoutMs > 0 ? int(qMin<qint64>(qint64(timeoutMs) + kRemoteWaitSlackMs, INT_MAX)) : 0;
    return call(method, QJsonObject{{QStringLiteral("timeout"), timeoutMs}}, clientMs);
}

// Here "result" decides, not the presence of "error". A false result with an "errorCode" keeps
// that code, including the client's own for a lost link; a false result without one means the wait
// ran out, and is reported as Timeout.
bool TarvexSDKPrivate::takeWaitReply(const QJsonObject& reply)
{
    if (resultBool(reply)) {
        q->clearError();
        return true;
    }
    const QString error = reply.value(QStringLiteral("error")).toString();
    if (reply.contains(QStringLiteral("errorCode")))
        q->setError(TarvexSDK::ErrorCode(reply.value(QStringLiteral("errorCode")).toInt()), error);
    else
        q->setError(TarvexSDK::ErrorCode::Timeout, error);
    return false;
}

// The mere presence of "error" makes the reply a failure, whatever else it holds. Without an
// "errorCode" the stored code is 0.
bool TarvexSDKPrivate::takeReply(const QJsonObject& reply)
{
    if (reply.contains(QStringLiteral("error"))) {
        // The application's codes pass unchanged, even those ErrorCode does not name.
        q->setError(TarvexSDK::ErrorCode(reply.value(QStringLiteral("errorCode")).toInt()),
                    reply.value(QStringLiteral("error")).toString());
        return false;
    }
    q->clearError();
    return true;
}

// Stores the error without emitting errorOccurred, unlike TarvexSDK::setError. The constructor
// uses it, when nobody can be connected to the signal yet.
void TarvexSDKPrivate::storeError(TarvexSDK::ErrorCode code, const QString& message)
{
    errorCode = code;
    errorMessage = message;
}

// Only a JSON true counts: a missing result, a number or a string gives false.
bool TarvexSDKPrivate::resultBool(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("result")).toBool(false);
}

// A missing or non-numeric result gives 0, the same as a real 0; takeReply is what tells a failure
// from a value.
int TarvexSDKPrivate::resultInt(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("result")).toInt(0);
}

QList<quint64> TarvexSDKPrivate::resultIds(const QJsonObject& reply)
{
    return TarvexSdkJson::jsonToIds(reply.value(QStringLiteral("result")).toArray());
}

// ---- construction ---------------------------------------------------------------------

TarvexSDK::TarvexSDK(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<TarvexSDKPrivate>(this))
{
    // Neither object gets a parent, because the destructor deletes them itself, in an order that
    // matters.
    d->document = new MarkDocument(nullptr);
    auto* tcp = new TcpMarkController(nullptr);
    d->controller = tcp;
    d->ownsDocument = true;
    d->ownsController = true;

    // The object is still built without a QGuiApplication; the flag and the stored error record
    // that text cannot be rendered.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        d->noGuiApplication = true;
        d->storeError(ErrorCode::Unsupported, QString::fromUtf8(kNoGuiMessage));
        qWarning().noquote() << "[TARVEX SDK]" << QString::fromUtf8(kNoGuiMessage);
    }

    MarkController* c = d->controller;
    connect(c, &MarkController::connectionStateChanged, this, [this](MarkController::ConnectionState s) {
        // A start whose build never reports keeps the document locked;
        // once the link is gone with no build running nothing will report.
        if ((s == MarkController::ConnectionState::Error || s == MarkController::ConnectionState::Disconnected)
            && d->buildFinishedOnce) {
            auto* tcpController = qobject_cast<TcpMarkController*>(d->controller);
            // A running build will still report its end, so the lock is left to that report;
            // otherwise it is released here.
            if (!tcpController || !tcpController->buildRunning.load())
                d->releaseStartLock();
        }
        // Sent after the lock is released, so a slot reacting to the lost link finds the document
        // unlocked. The cast passes the bare number, so both enums must give the same state the
        // same value.
        emit connectionStateChanged(ConnectionState(int(s)));
    });
    connect(c, &MarkController::operationStateChanged, this,
            [this](MarkController::OperationState s) { emit operationStateChanged(OperationState(int(s))); });
    // The controller supplies only a text, so its errors are recorded under the general code
    // Internal.
    connect(c, &MarkController::errorOccurred, this,
            [this](const QString& text) { setError(ErrorCode::Internal, text); });
    connect(c, &MarkController::markingStarted, this, &TarvexSDK::markingStarted);
    // The phase is stored before either signal goes out, so slots that read it already see Idle.
    connect(c, &MarkController::markingFinished, this, [this] {
        d->markingPhase = MarkingPhase::Idle;
        emit markingPhaseChanged(MarkingPhase::Idle);
        emit markingFinished();
    });
    connect(c, &MarkController::markingProgressChanged, this, &TarvexSDK::markingProgressChanged);
    // The end of the build is not the end of the job: the phase stays at Finishing until
    // markingFinished sets it to Idle.
    connect(c, &MarkController::markingBuildFinished, this, [this](qlonglong totalMs, qlonglong totalPackets) {
        d->markingPhase = MarkingPhase::Finishing;
        emit markingPhaseChanged(MarkingPhase::Finishing);
        emit markingBuildFinished(totalMs, totalPackets);
    });
    connect(c, &MarkController::markingBuildFailed, this, [this](const QString& reason) {
        // Nothing runs on the card after a failed build and no end will be
        // reported: the link is handed back as the window's session does, or
        // every later start would be refused as busy.
        d->lastJobFailure = reason.isEmpty() ? QStringLiteral("构建失败") : reason;
        d->lastJobFailureCode = ErrorCode::Internal;
        // Done before markingBuildFailed is emitted, so that a slot that starts again at once
        // finds the link handed back.
        if (auto* tcp = qobject_cast<TcpMarkController*>(d->controller))
            tcp->syncOperationIdleFromCoordinator();
        emit markingBuildFailed(reason);
    });
    // The card's word on an aborted job decides what its wait answers.
    d->verdictGiveUp = new QTimer(this);
    d->verdictGiveUp->setSingleShot(true);
    d->verdictGiveUp->setInterval(MarkCoordinator::kVerdictWaitMs);
    // An aborted job is settled in one of two ways: with true when the timer runs out, with false
    // when the controller reports the verdict.
    connect(d->verdictGiveUp, &QTimer::timeout, this, [this] { d->settleAbort(true); });
    connect(tcp, &TcpMarkController::abortVerdictReached, this, [this] { d->settleAbort(false); });
    connect(c, &MarkController::ioStateChanged, this, &TarvexSDK::ioStateChanged);
    connect(c, &MarkController::galvaPosChanged, this, &TarvexSDK::galvaPosChanged);
    connect(c, &MarkController::controllerLaserTypeChanged, this,
            [this](ushort type) { emit controllerLaserTypeChanged(int(type)); });

    MarkDocument* doc = d->document;
    connect(doc, &MarkDocument::modifiedChanged, this, &TarvexSDK::documentModifiedChanged);
    connect(doc, &MarkDocument::objectAdded, this, &TarvexSDK::objectAdded);
    connect(doc, &MarkDocument::objectRemoved, this, &TarvexSDK::objectRemoved);
    connect(doc, &MarkDocument::objectChanged, this, &TarvexSDK::objectChanged);
    // A reset or a load empties the undo stack, an open macro with it; the
    // flag must follow, or every later beginMacro would be refused.
    connect(doc, &MarkDocument::documentReset, this, [this] { d->macroOpen = false; });
    // Its counters are kept as the window keeps its document's, so that a
    // save lets go those of deleted objects.
    VtsStore::instance()->follow(doc, this);
}

// d->remote is set only when the connection succeeds. After a failure the client object remains,
// and calls through it return its "not connected" error.
TarvexSDK::TarvexSDK(const QString& host, quint16 port, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<TarvexSDKPrivate>(this))
{
    d->rpcClient = new TarvexRpcClient(this);
    if (d->rpcClient->connectToHost(host, port)) {
        d->remote = true;
        qInfo().noquote() << "SDK: RPC 遥控模式连接成功!";
        // The client emits on its socket thread; as this object lives on another, Qt queues the
        // signal, and it arrives through this thread's event loop.
        connect(d->rpcClient, &TarvexRpcClient::eventReceived, this, &TarvexSDK::remoteEventReceived);
    } else {
        qWarning().noquote() << "SDK: 无法连接到 TARVEX RPC 服务端";
    }
}

TarvexSDK::~TarvexSDK()
{
    // An open macro is closed while the document still exists.
    if (d->macroOpen)
        endMacro();
    if (d->controller && d->controller->operationState() != MarkController::OperationState::Idle)
        d->controller->abortMarking();
    // Cut before the deletions, so that a build ending during them does not run the one-time
    // handler.
    if (d->buildFinishedOnce)
        QObject::disconnect(d->buildFinishedOnce);
    // The controller goes before the document, so it never outlives it.
    if (d->ownsController) {
        delete d->controller;
        d->controller = nullptr;
    }
    if (d->ownsDocument) {
        delete d->document;
        d->document = nullptr;
    }
    // Released last, because the handlers connected in the constructor read d for as long as the
    // controller and document can emit. The RPC client, a child of this object, is deleted later
    // by QObject.
    d.reset();
}

// ---- versions -------------------------------------------------------------------------

QString TarvexSDK::version()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
}

QString TarvexSDK::buildDate()
{
    return QStringLiteral("2026-12-18");
}

// Gives each of minor and patch two decimal digits: 4.4.9 becomes 40000 + 400 + 9 = 40409. Numbers
// compare in version order only while both stay below 100.
int TarvexSDK::versionNumber()
{
    return kVersionMajor * 10000 + kVersionMinor * 100 + kVersionPatch;
}

// The major version must match and the minor may not be newer: at 4.4, a request for 4.3 is
// accepted, while 4.5 and 3.4 are refused.
bool TarvexSDK::isCompatibleWith(int major, int minor)
{
    return major == kVersionMajor && minor <= kVersionMinor;
}

// ---- errors and other state -----------------------------------------------------------

QString TarvexSDK::lastError() const
{
    return d->errorMessage;
}

TarvexSDK::ErrorCode TarvexSDK::lastErrorCode() const
{
    return d->errorCode;
}

void TarvexSDK::clearError()
{
    d->errorCode = ErrorCode::None;
    d->errorMessage = QString();
}

// Same as clearError, since only one error is kept.
void TarvexSDK::clearAllErrors()
{
    clearError();
}

// Both fields are stored before the signal, so a slot that calls lastError or lastErrorCode gets
// this error.
void TarvexSDK::setError(ErrorCode code, const QString& message)
{
    d->errorCode = code;
    d->errorMessage = message;
    emit errorOccurred(code, message);
}

void TarvexSDK::setConnectionTimeout(int ms)
{
    // Negative values are stored as 0.
    d->connectionTimeoutMs = qMax(0, ms);
}

int TarvexSDK::connectionTimeout() const
{
    return d->connectionTimeoutMs;
}

bool TarvexSDK::isMacroOpen() const
{
    return d->macroOpen;
}
