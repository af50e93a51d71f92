// Device connection, controller settings, marking, I/O ports and waits.
#include "sdk/tarvexsdk.h"

#include "controller/markcontroller.h"
#include "controller/tcpmarkcontroller.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingconfig.h"
#include "rpc/rpcmarkstart.h"
#include "sdk/tarvexsdk_p.h"
#include "settings/appsettings.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <QVariant>

namespace {

// Runs a nested event loop until `finish` is called with the outcome or the
// limit passes (0 or less: no limit). True when the limit ended it.
template <typename Arm>
bool runLoop(int timeoutMs, bool* success, Arm arm)
{
    QEventLoop loop;
    bool timedOut = false;
    *success = false;
    QList<QMetaObject::Connection> connections = arm([&](bool ok) {
        *success = ok;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    if (timeoutMs > 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(timeoutMs);
    }
    loop.exec();
    for (const auto& c : connections)
        QObject::disconnect(c);
    return timedOut && !*success;
}

// Whether the job marks a serial number: a numbered text or barcode takes
// part, as the window's session counts it.
bool carriesSerial(MarkDocument& document, const MarkOptions& options)
{
    for (const auto& object : document.objects()) {
        const NumberingConfig* config = object ? NumberedObjects::configOf(object.get()) : nullptr;
        if (config && config->enabled && MarkCoordinator::isMarked(document, object.get(), options))
            return true;
    }
    return false;
}

} // namespace

void TarvexSDKPrivate::settleAbort(bool gaveUp)
{
    if (!settling())
        return;
    const auto verdict =
        MarkCoordinator::abortVerdict(qobject_cast<TcpMarkController*>(controller), settleTaskId);
    if (verdict == MarkCoordinator::AbortVerdict::Pending && !gaveUp)
        return;
    verdictGiveUp->stop();
    settleTaskId = 0;
    if (verdict == MarkCoordinator::AbortVerdict::EndRan) {
        // The part is marked whole: the job counts as finished.
        lastJobFailure.clear();
        return;
    }
    // Not run: the serial comes again with the next start; the card never
    // said: it may be on the part and counts as used.
    using Numbers = MarkCoordinator::AbortNumbers;
    if (!settleNumbered)
        recordAborted(Numbers::None);
    else
        recordAborted(verdict == MarkCoordinator::AbortVerdict::NotRun ? Numbers::GivenBack : Numbers::Kept);
}

void TarvexSDKPrivate::recordAborted(MarkCoordinator::AbortNumbers numbers)
{
    MarkCoordinator::JobOutcome outcome;
    outcome.end = MarkCoordinator::JobEnd::Aborted;
    outcome.numbers = numbers;
    recordOutcome(outcome);
}

static_assert(int(TarvexSDK::ErrorCode::MarkingAborted) == RpcMarkStart::kJobAborted
              && int(TarvexSDK::ErrorCode::CardLinkLost) == RpcMarkStart::kJobLinkLost
              && int(TarvexSDK::ErrorCode::CardError) == RpcMarkStart::kJobCardError
              && int(TarvexSDK::ErrorCode::NoJobStarted) == RpcMarkStart::kNoJobStarted,
              "the SDK names the codes of the RPC's wait");

// What a local wait answers next, in the RPC's words.
void TarvexSDKPrivate::recordOutcome(const MarkCoordinator::JobOutcome& outcome)
{
    const QJsonObject reply = RpcMarkStart::waitReply(outcome);
    lastJobFailure = reply.value(QStringLiteral("error")).toString();
    lastJobFailureCode = TarvexSDK::ErrorCode(reply.value(QStringLiteral("errorCode")).toInt());
}

QList<QMetaObject::Connection> TarvexSDKPrivate::connectSettle(const std::function<void()>& check)
{
    QList<QMetaObject::Connection> connections{QObject::connect(verdictGiveUp, &QTimer::timeout, q, check)};
    if (auto* tcp = qobject_cast<TcpMarkController*>(controller))
        connections << QObject::connect(tcp, &TcpMarkController::abortVerdictReached, q, check);
    return connections;
}

void TarvexSDKPrivate::noteStartRefused()
{
    if (settling() || (controller && controller->operationState() != MarkController::OperationState::Idle))
        return;
    MarkCoordinator::JobOutcome none;
    none.end = MarkCoordinator::JobEnd::NoJob;
    recordOutcome(none);
}

bool TarvexSDKPrivate::requireController()
{
    if (controller)
        return true;
    q->setError(TarvexSDK::ErrorCode::Internal, QStringLiteral("controller 为空"));
    return false;
}

QString TarvexSDKPrivate::startBusyReason() const
{
    // An aborted job not yet settled is still the running one, as in the
    // window's session.
    if (MarkCoordinator::startRefusedAsBusy(controller, nullptr) || settling())
        return QStringLiteral("控制器忙");
    if (document && !document->isEditable())
        return QStringLiteral("文档已锁定");
    return {};
}

bool TarvexSDKPrivate::endWait(bool ok, bool timedOut, const QString& timeoutText)
{
    if (ok)
        q->clearError();
    else if (timedOut)
        q->setError(TarvexSDK::ErrorCode::Timeout, timeoutText);
    return ok;
}

void TarvexSDKPrivate::releaseStartLock()
{
    if (!buildFinishedOnce)
        return;
    QObject::disconnect(buildFinishedOnce);
    buildFinishedOnce = QMetaObject::Connection();
    if (document)
        document->setEditable(true);
}

// ---- device connection --------------------------------------------------------------

bool TarvexSDK::connectToDevice(const QString& host, quint16 port)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("connectToDevice"),
                                          {{QStringLiteral("host"), host}, {QStringLiteral("port"), int(port)}});
        if (!d->takeReply(reply))
            return false;
        return TarvexSDKPrivate::resultBool(reply);
    }
    if (!d->requireController())
        return false;
    const auto state = d->controller->connectionState();
    if (state == MarkController::ConnectionState::Connecting || state == MarkController::ConnectionState::Connected) {
        setError(ErrorCode::AlreadyConnected, QStringLiteral("已连接或正在连接中"));
        return false;
    }
    if (!d->controller->connectToDevice(host, port)) {
        setError(ErrorCode::Internal, QStringLiteral("connectToDevice 返回失败"));
        return false;
    }
    d->connectedHost = host;
    d->connectedPort = port;
    clearError();
    return true;
}

void TarvexSDK::disconnectFromDevice()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("disconnectFromDevice"));
        return;
    }
    if (d->controller)
        d->controller->disconnectFromDevice();
}

TarvexSDK::ConnectionState TarvexSDK::connectionState() const
{
    if (d->isRemote())
        return ConnectionState(TarvexSDKPrivate::resultInt(d->call(QStringLiteral("connectionState"))));
    if (!d->controller)
        return ConnectionState::Disconnected;
    return ConnectionState(int(d->controller->connectionState()));
}

QString TarvexSDK::connectedHost() const
{
    if (d->isRemote())
        return d->call(QStringLiteral("connectedHost")).value(QStringLiteral("result")).toString();
    return d->connectedHost;
}

quint16 TarvexSDK::connectedPort() const
{
    if (d->isRemote())
        return quint16(TarvexSDKPrivate::resultInt(d->call(QStringLiteral("connectedPort"))));
    return d->connectedPort;
}

void TarvexSDK::setMarkAreaSize(double w, double h)
{
    if (d->isRemote()) {
        d->call(QStringLiteral("setMarkAreaSize"), {{QStringLiteral("w"), w}, {QStringLiteral("h"), h}});
        return;
    }
    AppSettings::instance()->setMarkAreaSize(w, h);
}

QSizeF TarvexSDK::markAreaSize() const
{
    if (d->isRemote()) {
        const QJsonObject size = d->call(QStringLiteral("markAreaSize")).value(QStringLiteral("result")).toObject();
        return QSizeF(size.value(QStringLiteral("w")).toDouble(), size.value(QStringLiteral("h")).toDouble());
    }
    const AppSettings* settings = AppSettings::instance();
    return QSizeF(settings->markAreaWidth(), settings->markAreaHeight());
}

void TarvexSDK::setLaserType(int type)
{
    if (d->isRemote()) {
        d->call(QStringLiteral("setLaserType"), {{QStringLiteral("type"), type}});
        return;
    }
    AppSettings::instance()->setLaserType(type);
}

int TarvexSDK::laserType() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(d->call(QStringLiteral("laserType")));
    return AppSettings::instance()->laserType();
}

bool TarvexSDK::waitForConnected(int timeoutMs)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->callWait(QStringLiteral("waitForConnected"), timeoutMs));
    if (!d->requireController())
        return false;
    if (d->controller->connectionState() == MarkController::ConnectionState::Connected) {
        clearError();
        return true;
    }
    bool ok = false;
    const bool timedOut = runLoop(timeoutMs, &ok, [this](auto finish) {
        return QList<QMetaObject::Connection>{
            connect(this, &TarvexSDK::connectionStateChanged, this, [finish](ConnectionState s) {
                if (s == ConnectionState::Connected)
                    finish(true);
                else if (s == ConnectionState::Error)
                    finish(false);
            })};
    });
    if (!ok && !timedOut)
        setError(ErrorCode::NotConnected, QStringLiteral("连接失败"));
    return d->endWait(ok, timedOut, QStringLiteral("等待连接超时（%1 ms）").arg(timeoutMs));
}

// ---- marking ----------------------------------------------------------------------------

bool TarvexSDK::startMarking(const MarkOptions& options)
{
    // Every refusal here started no job: a wait after it answers so, unless
    // the job before still runs.
    if (d->noGuiApplication && d->hasTextObjects()) {
        d->noteStartRefused();
        d->storeError(ErrorCode::Unsupported,
                      QStringLiteral("文档含文字对象，但当前进程没有 QGuiApplication；打标会在构建字形时崩溃。"
                                     "请改用 QGuiApplication 或远程模式。"));
        return false;
    }
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("startMarking"),
                                          {{QStringLiteral("loop"), options.loop},
                                           {QStringLiteral("redGuide"), options.redGuide}});
        if (!d->takeReply(reply))
            return false;
        return TarvexSDKPrivate::resultBool(reply);
    }
    auto refuse = [this](ErrorCode code, const QString& text) {
        d->noteStartRefused();
        setError(code, text);
        return false;
    };
    if (!d->controller || !d->document)
        return refuse(ErrorCode::Internal, QStringLiteral("controller 或 document 为空"));
    // As the application refuses it: the card would flatten such a part.
    if (MarkCoordinator::objectsOutsideMarkArea(*d->document, options) > 0)
        return refuse(ErrorCode::OutsideMarkArea, QStringLiteral("objects outside the mark area"));
    if (d->controller->connectionState() != MarkController::ConnectionState::Connected)
        return refuse(ErrorCode::NotConnected, QStringLiteral("控制器未连接"));
    if (const QString busy = d->startBusyReason(); !busy.isEmpty())
        return refuse(ErrorCode::Busy, busy);
    // Weighed before the task number and the lock, which a refused start
    // leaves as they were.
    if (!MarkCoordinator::marksAnything(*d->document, options))
        return refuse(ErrorCode::NoMarkableContent, QStringLiteral("文档没有可打标内容"));
    // The card tells jobs apart by their task number: every real job a new one.
    if (!options.redGuide && !options.borderPreview)
        MarkCoordinator::nextTaskId(d->document, d->controller, &d->lastTaskId);
    d->document->setEditable(false);
    if (!d->controller->startMarkingAsync(d->document, options)) {
        d->document->setEditable(true);
        if (d->controller->lastStartRefusal() == MarkController::StartRefusal::NothingToMark)
            return refuse(ErrorCode::NoMarkableContent, QStringLiteral("文档没有可打标内容"));
        return refuse(ErrorCode::Internal, QStringLiteral("startMarkingAsync 拒绝"));
    }
    d->lastJobFailure.clear();
    const bool real = !options.redGuide && !options.borderPreview;
    d->jobTaskId = real ? d->lastTaskId : 0;
    d->jobNumbered = real && carriesSerial(*d->document, options);
    // Connected after the phase handler of the constructor, so it runs second.
    d->buildFinishedOnce = connect(d->controller, &MarkController::markingBuildFinished, this, [this] {
        d->releaseStartLock();
    });
    d->markingPhase = MarkingPhase::Building;
    emit markingPhaseChanged(MarkingPhase::Building);
    clearError();
    return true;
}

void TarvexSDK::abortMarking()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("abortMarking"));
        return;
    }
    if (!d->controller)
        return;
    const bool running = d->controller->operationState() != MarkController::OperationState::Idle;
    d->controller->abortMarking();
    // The link leaves the job's busy state to whoever runs the session; with
    // no coordinator here the SDK hands it back, as the coordinator does after
    // its abort, or every later start would be refused as busy.
    if (auto* tcp = qobject_cast<TcpMarkController*>(d->controller))
        tcp->syncOperationIdleFromCoordinator();
    // An abort before the build reported may leave no report to come.
    d->releaseStartLock();
    if (!running)
        return;
    ++d->abortedJobs;
    // The wait answers true only for a job the card finished: a real job's
    // end waits for the card's word on it; a preview stopped is aborted.
    if (d->jobTaskId != 0) {
        d->settleTaskId = d->jobTaskId;
        d->settleNumbered = d->jobNumbered;
        d->verdictGiveUp->start();
        d->settleAbort(false);
    } else {
        d->recordAborted(MarkCoordinator::AbortNumbers::None);
    }
    d->jobTaskId = 0;
}

TarvexSDK::OperationState TarvexSDK::operationState() const
{
    if (d->isRemote())
        return OperationState(TarvexSDKPrivate::resultInt(d->call(QStringLiteral("operationState"))));
    if (!d->controller)
        return OperationState::Idle;
    return OperationState(int(d->controller->operationState()));
}

bool TarvexSDK::isMarking() const
{
    return operationState() == OperationState::Busy;
}

TarvexSDK::MarkingPhase TarvexSDK::markingPhase() const
{
    if (d->isRemote())
        return MarkingPhase(TarvexSDKPrivate::resultInt(d->call(QStringLiteral("markingPhase"))));
    return d->markingPhase;
}

quint32 TarvexSDK::lastInputPort() const
{
    if (d->isRemote())
        return quint32(d->call(QStringLiteral("lastInputPort")).value(QStringLiteral("result")).toVariant().toUInt());
    return d->controller ? quint32(d->controller->lastInputPort()) : 0;
}

quint16 TarvexSDK::lastOutputPort() const
{
    if (d->isRemote())
        return quint16(
            d->call(QStringLiteral("lastOutputPort")).value(QStringLiteral("result")).toVariant().toUInt());
    return d->controller ? d->controller->lastOutputPort() : 0;
}

bool TarvexSDK::setOutputPort(int port, bool on, int pwm)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(
            QStringLiteral("setOutputPort"),
            {{QStringLiteral("port"), port}, {QStringLiteral("on"), on}, {QStringLiteral("pwm"), pwm}}));
    if (!d->requireController())
        return false;
    if (port < 0 || port > 15) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("输出口号超出范围：%1").arg(port));
        return false;
    }
    return d->controller->setOutputPort(port, on, pwm);
}

bool TarvexSDK::setOutputPorts(quint16 mask, int pwm14, int pwm15)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(QStringLiteral("setOutputPorts"),
                                                    {{QStringLiteral("mask"), int(mask)},
                                                     {QStringLiteral("pwm14"), pwm14},
                                                     {QStringLiteral("pwm15"), pwm15}}));
    if (!d->requireController())
        return false;
    return d->controller->setOutputPorts(mask, pwm14, pwm15);
}

int TarvexSDK::controllerLaserType() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(d->call(QStringLiteral("controllerLaserType")));
    return d->controller ? int(d->controller->controllerLaserType()) : 0;
}

bool TarvexSDK::waitForMarkingFinished(int timeoutMs)
{
    if (d->isRemote())
        return d->takeWaitReply(d->callWait(QStringLiteral("waitForMarkingFinished"), timeoutMs));
    if (!d->requireController())
        return false;
    if (d->controller->operationState() != MarkController::OperationState::Idle || d->settling()) {
        bool ok = false;
        const bool timedOut = runLoop(timeoutMs, &ok, [this](auto finish) {
            QList<QMetaObject::Connection> connections{
                connect(this, &TarvexSDK::markingFinished, this, [finish] { finish(true); }),
                connect(this, &TarvexSDK::errorOccurred, this, [finish] { finish(false); })};
            // A job that ends whole ends with markingFinished; an aborted one
            // once it is settled.
            // The abort being settled, if any, counts as one in this wait.
            const quint64 aborts = d->settling() ? d->abortedJobs - 1 : d->abortedJobs;
            auto ended = [this, finish, aborts] {
                if (d->abortedJobs != aborts && !d->settling()
                    && d->controller->operationState() == MarkController::OperationState::Idle)
                    finish(true);
            };
            connections << d->connectSettle(ended);
            // An abort from a slot while this wait runs: looked at once the
            // abort has returned, its settle begun.
            connections << connect(this, &TarvexSDK::operationStateChanged, this, ended, Qt::QueuedConnection);
            return connections;
        });
        if (!ok)
            return d->endWait(ok, timedOut, QStringLiteral("等待打标完成超时（%1 ms）").arg(timeoutMs));
    }
    // The last job ended without the card finishing it: its wait must not
    // say it finished.
    if (!d->lastJobFailure.isEmpty()) {
        setError(d->lastJobFailureCode, d->lastJobFailure);
        return false;
    }
    clearError();
    return true;
}

bool TarvexSDK::waitForIdle(int timeoutMs)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->callWait(QStringLiteral("waitForIdle"), timeoutMs));
    if (!d->requireController())
        return false;
    // Idle means a start now is taken, as on the RPC line.
    if (d->startBusyReason().isEmpty()) {
        clearError();
        return true;
    }
    bool ok = false;
    const bool timedOut = runLoop(timeoutMs, &ok, [this](auto finish) {
        auto check = [this, finish] {
            if (d->startBusyReason().isEmpty())
                finish(true);
        };
        QList<QMetaObject::Connection> connections{connect(this, &TarvexSDK::operationStateChanged, this, check)};
        connections << d->connectSettle(check);
        if (d->document)
            connections << connect(d->document, &MarkDocument::editableChanged, this, check);
        return connections;
    });
    return d->endWait(ok, timedOut, QStringLiteral("等待空闲超时（%1 ms）").arg(timeoutMs));
}
