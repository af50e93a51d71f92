// Structure editing: removal, groups, alignment, distribution, arrays and
// duplicates.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"
#include "sdk/tarvexsdkrefusal.h"

#include <QJsonArray>
#include <functional>

using TarvexSdkJson::idsToJsonArray;
using TarvexSdkJson::jsonToId;
using TarvexSdkRefusal::Refusal;

namespace {

const QString kIds = QStringLiteral("ids");
const QString kResult = QStringLiteral("result");

// The request words of the enumerations, indexed by their numbers.
const char* const kAlignWords[] = {"left", "hcenter", "right", "top", "vcenter", "bottom"};
const char* const kDistributeWords[] = {"horizontal", "vertical"};
const char* const kSpacingWords[] = {"center", "edge"};

const char* const kRectArrayFailed = "矩形阵列失败：参数无效或无有效对象";
const char* const kRadialArrayFailed = "环形阵列失败：参数无效或无有效对象";

QJsonObject idsParams(const QList<quint64>& ids, QJsonObject params = QJsonObject())
{
    params.insert(kIds, idsToJsonArray(ids));
    return params;
}

// The two arrays: the request or the executor call, then an empty list is
// the failure text in both modes (unless the reply carried its own error).
QList<quint64> runArray(TarvexSDKPrivate& d, const QString& method, const QJsonObject& params,
                        const std::function<QList<quint64>(CommandExecutor&)>& local, const QString& failText)
{
    QList<quint64> made;
    if (d.isRemote()) {
        const QJsonObject reply = d.call(method, params);
        if (!d.takeReply(reply))
            return made;
        made = TarvexSDKPrivate::resultIds(reply);
    } else {
        if (!d.requireEditable())
            return made;
        made = local(*d.executor());
    }
    if (made.isEmpty())
        d.fail(TarvexSDK::ErrorCode::InvalidArgument, failText);
    else
        d.q->clearError();
    return made;
}

} // namespace

// ---- removal --------------------------------------------------------------------------

bool TarvexSDK::removeObject(quint64 id)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->callForId(QStringLiteral("removeObject"), id));
    return d->localSet(id, false, [&](CommandExecutor* e) { e->removeObject(id); });
}

bool TarvexSDK::removeObjects(const QList<quint64>& ids)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(QStringLiteral("removeObjects"), idsParams(ids)));
    if (const Refusal r = TarvexSdkRefusal::executorRefusal(*d, QStringLiteral("executor 为空"))) {
        setError(r.code, r.text);
        return false;
    }
    if (ids.isEmpty()) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("ID 列表为空"));
        return false;
    }
    QList<quint64> existing; // caller's order, repeats kept
    for (quint64 id : ids)
        if (d->document->findById(id))
            existing.append(id);
    if (existing.isEmpty()) {
        setError(ErrorCode::ObjectNotFound, QStringLiteral("所有 ID 都不存在"));
        return false;
    }
    d->executor()->removeObjects(existing);
    clearError();
    return true;
}

// ---- groups ---------------------------------------------------------------------------

quint64 TarvexSDK::groupObjects(const QList<quint64>& ids, int layer)
{
    // 0 lets the executor take the first member's layer.
    const int groupLayer = qMax(0, layer);
    if (d->isRemote()) {
        const QJsonObject reply =
            d->call(QStringLiteral("groupObjects"), idsParams(ids, {{QStringLiteral("layer"), groupLayer}}));
        return d->takeReply(reply) ? jsonToId(reply.value(kResult)) : 0;
    }
    Refusal r = TarvexSdkRefusal::editableRefusal(*d);
    if (!r && ids.size() < 2)
        r = {ErrorCode::InvalidArgument, QStringLiteral("组合至少需要 2 个对象")};
    if (r) {
        setError(r.code, r.text);
        return 0;
    }
    const quint64 group = d->executor()->groupObjects(ids, quint64(groupLayer));
    if (group == 0) {
        setError(ErrorCode::Internal, QStringLiteral("groupObjects 失败（对象无效、已属于组合或文档锁定）"));
        return 0;
    }
    clearError();
    return group;
}

bool TarvexSDK::ungroupObject(quint64 id)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->callForId(QStringLiteral("ungroupObject"), id);
        return d->takeReply(reply) && TarvexSDKPrivate::resultBool(reply);
    }
    Refusal r = TarvexSdkRefusal::editableRefusal(*d);
    if (!r && !dynamic_cast<const MarkGroup*>(d->document->findById(id)))
        r = {ErrorCode::ObjectNotFound, QStringLiteral("对象不是组合：id=%1").arg(id)};
    if (r) {
        setError(r.code, r.text);
        return false;
    }
    d->executor()->ungroupObject(id);
    clearError();
    return true;
}

// ---- alignment and distribution ----------------------------------------------------------

bool TarvexSDK::alignObjects(const QList<quint64>& ids, AlignMode mode)
{
    // Checked before either mode: an unknown number has no request word.
    if (unsigned(mode) > unsigned(AlignMode::Bottom)) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("无效的对齐模式：%1").arg(int(mode)));
        return false;
    }
    if (d->isRemote()) {
        const QJsonObject reply = d->call(
            QStringLiteral("alignObjects"),
            idsParams(ids, {{QStringLiteral("mode"), QString::fromLatin1(kAlignWords[int(mode)])}}));
        return d->takeReply(reply) && TarvexSDKPrivate::resultBool(reply);
    }
    if (!d->requireEditable())
        return false;
    d->executor()->alignObjects(ids, CommandExecutor::AlignMode(int(mode)));
    clearError();
    return true;
}

bool TarvexSDK::distributeObjects(const QList<quint64>& ids, DistributeMode mode, DistributeSpacing spacing)
{
    if (unsigned(mode) > unsigned(DistributeMode::Vertical)) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("无效的分布方向：%1").arg(int(mode)));
        return false;
    }
    if (unsigned(spacing) > unsigned(DistributeSpacing::Edge)) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("无效的分布间距模式：%1").arg(int(spacing)));
        return false;
    }
    if (d->isRemote()) {
        const QJsonObject reply =
            d->call(QStringLiteral("distributeObjects"),
                    idsParams(ids, {{QStringLiteral("mode"), QString::fromLatin1(kDistributeWords[int(mode)])},
                                    {QStringLiteral("spacing"), QString::fromLatin1(kSpacingWords[int(spacing)])}}));
        return d->takeReply(reply) && TarvexSDKPrivate::resultBool(reply);
    }
    if (!d->requireEditable())
        return false;
    d->executor()->distributeObjects(ids, CommandExecutor::DistributeMode(int(mode)),
                                     CommandExecutor::DistributeSpacing(int(spacing)));
    clearError();
    return true;
}

// ---- arrays and duplicates ----------------------------------------------------------------

QList<quint64> TarvexSDK::arrayObjects(const QList<quint64>& ids, int cols, int rows, double dx, double dy)
{
    return runArray(*d, QStringLiteral("arrayObjects"),
                    idsParams(ids, {{QStringLiteral("cols"), cols},
                                    {QStringLiteral("rows"), rows},
                                    {QStringLiteral("dx"), dx},
                                    {QStringLiteral("dy"), dy}}),
                    [&](CommandExecutor& e) { return e.arrayRectangular(ids, cols, rows, dx, dy); },
                    QString::fromUtf8(kRectArrayFailed));
}

QList<quint64> TarvexSDK::arrayRadial(const QList<quint64>& ids, int count, const QPointF& center, double totalAngle,
                                      bool rotate)
{
    return runArray(*d, QStringLiteral("arrayRadial"),
                    idsParams(ids, {{QStringLiteral("count"), count},
                                    {QStringLiteral("cx"), center.x()},
                                    {QStringLiteral("cy"), center.y()},
                                    {QStringLiteral("totalAngle"), totalAngle},
                                    {QStringLiteral("rotate"), rotate}}),
                    [&](CommandExecutor& e) { return e.arrayRadial(ids, count, center, totalAngle, rotate); },
                    QString::fromUtf8(kRadialArrayFailed));
}

QList<quint64> TarvexSDK::duplicateObjects(const QList<quint64>& ids, const QPointF& offset)
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultIds(
            d->call(QStringLiteral("duplicateObjects"),
                    idsParams(ids, {{QStringLiteral("ox"), offset.x()}, {QStringLiteral("oy"), offset.y()}})));
    if (const Refusal r = TarvexSdkRefusal::executorRefusal(*d, QStringLiteral("executor 为空"))) {
        setError(r.code, r.text);
        return {};
    }
    const QList<quint64> copies = d->executor()->duplicateObjects(ids, offset);
    if (copies.isEmpty())
        setError(ErrorCode::Internal, QStringLiteral("复制失败"));
    else
        clearError();
    return copies;
}
