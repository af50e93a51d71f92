#include "rpc/rpcmarkstart.h"

#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numberedobjects.h"
#include "numbering/numbersourcepool.h"
#include "rpc/rpcdispatcher.h"

#include <QUuid>

RpcMarkStart::RpcMarkStart(MarkDocument* document, MarkController* controller, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_coordinator(std::make_unique<MarkCoordinator>(document, controller, nullptr, nullptr, &m_lastOptions,
                                                      &m_loopActive, &m_loopAborted, &m_sessions,
                                                      &m_buildConnection))
{
    connect(m_coordinator.get(), &MarkCoordinator::startRejected, this,
            [this](qulonglong, MarkCoordinator::RejectReason reason, const QString& detail) {
                m_lastError = refusalFor(reason, detail);
            });
}

RpcContext::StartError RpcMarkStart::refusalFor(MarkCoordinator::RejectReason reason, const QString& detail)
{
    using Reason = MarkCoordinator::RejectReason;
    switch (reason) {
    case Reason::ImportRunning:
        return {7, QString::fromLatin1(RpcDispatcher::kImportBusyText)};
    case Reason::ObjectsOutsideMarkArea:
        return {17, QStringLiteral("objects outside the mark area")};
    default:
        break;
    }
    const int r = int(reason);
    return {r >= 0 && r <= 5 ? 10 + r : 16, detail};
}

RpcMarkStart::~RpcMarkStart() = default;

bool RpcMarkStart::missingNumberSource(const MarkDocument* document, QString* text)
{
    if (!document)
        return false;
    NumberingSourcePool* pool = NumberingSourcePool::instance();
    for (const auto& object : document->objects()) {
        const NumberingConfig* config = object ? NumberedObjects::configOf(object.get()) : nullptr;
        if (!config || !config->enabled)
            continue;
        const QString id = config->sourceLogicalId;
        if (id.isEmpty() || id == QLatin1String(NumberingConfig::kLocalSource) || pool->exists(id))
            continue;
        if (!QUuid::fromString(id).isNull()) {
            *text = tr("跳号源缺失：%1（对象 %2），请先重建跳号源").arg(id).arg(object->id());
        } else {
            *text = tr("跳号源缺失：%1（对象 %2）。\n请把源文件放到：%3\n或在“数据源管理”里点“重新扫描源目录”")
                        .arg(id)
                        .arg(object->id())
                        .arg(NamedSourceStore::instance()->filePathFor(id));
        }
        return true;
    }
    return false;
}

bool RpcMarkStart::start(const MarkOptions& options)
{
    m_lastError = {};
    QString missing;
    if (missingNumberSource(m_document, &missing)) {
        m_lastError = {15, missing};
        return false;
    }
    // Busy, the moment after an abort included: the client tries again.
    const bool wasIdle = !m_coordinator->refusesStartAsBusy();
    if (m_coordinator->realLoopRunning()) {
        m_lastError = {7, tr("上一次打标尚未完全结束，请稍候")};
        return false;
    }
    if (m_coordinator->requestStartReplacingRedGuide(options, TaskOrigin::Programmatic, true))
        return true;
    if (m_lastError.code == 0) {
        m_lastError = wasIdle ? RpcContext::StartError{16, tr("控制器状态异常，无法开始打标")}
                              : RpcContext::StartError{7, tr("上一次打标尚未完全结束，请稍候")};
    }
    return false;
}

void RpcMarkStart::abort()
{
    m_coordinator->requestAbortAndPark();
}

QJsonObject RpcMarkStart::waitOutcome(const MarkCoordinator* coordinator)
{
    if (!coordinator)
        return QJsonObject{{QStringLiteral("result"), true}};
    return waitReply(coordinator->jobOutcome());
}

QJsonObject RpcMarkStart::waitReply(const MarkCoordinator::JobOutcome& outcome)
{
    auto failed = [](const QString& error, int code) {
        return QJsonObject{{QStringLiteral("result"), false},
                           {QStringLiteral("error"), error},
                           {QStringLiteral("errorCode"), code}};
    };
    switch (outcome.end) {
    case MarkCoordinator::JobEnd::Running:
        return {};
    case MarkCoordinator::JobEnd::Finished:
        return QJsonObject{{QStringLiteral("result"), true}};
    case MarkCoordinator::JobEnd::Aborted:
        // Whether the part's serial comes again with the next start.
        switch (outcome.numbers) {
        case MarkCoordinator::AbortNumbers::GivenBack:
            return failed(QStringLiteral("marking aborted, serial numbers given back"), kJobAborted);
        case MarkCoordinator::AbortNumbers::Kept:
            return failed(QStringLiteral("marking aborted, serial numbers kept"), kJobAborted);
        case MarkCoordinator::AbortNumbers::None:
            break;
        }
        return failed(QStringLiteral("marking aborted"), kJobAborted);
    case MarkCoordinator::JobEnd::LinkLost:
        return failed(QStringLiteral("card link lost"), kJobLinkLost);
    case MarkCoordinator::JobEnd::CardError:
        return failed(outcome.detail.isEmpty() ? QStringLiteral("card error")
                                               : QStringLiteral("card error: ") + outcome.detail,
                      kJobCardError);
    case MarkCoordinator::JobEnd::NoJob:
        break;
    }
    return failed(QStringLiteral("no job started"), kNoJobStarted);
}
