// Numbering settings of texts and barcodes, rounds by hand, and the
// per-object counter files.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/numberingcontroller.h"
#include "numbering/numberinground.h"
#include "numbering/vtsstore.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"
#include "rpc/rpcjsonforms.h"
#include "rpc/rpcparams.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"

#include <QSet>

using Code = TarvexSDK::ErrorCode;

namespace {

const QLatin1String kSource("source");
const QLatin1String kResult("result");

// The numbering part of a text or barcode; null for any other object.
struct Numbered
{
    const NumberingConfig* config = nullptr;
    QString kind;
    QString text;
};

Numbered numberedOf(const MarkObject* object)
{
    if (const auto* text = dynamic_cast<const MarkText*>(object))
        return {&text->numberingConfig(), QStringLiteral("text"), text->text()};
    if (const auto* barcode = dynamic_cast<const MarkBarcode*>(object))
        return {&barcode->numberingConfig(), QStringLiteral("barcode"), barcode->text()};
    return {};
}

QString notNumberable(quint64 id)
{
    return QStringLiteral("对象不是文字或条码：id=%1").arg(id);
}

// "source" as the caller gave it, kept untrimmed, "local" when empty.
QString sourceValue(const QJsonObject& config)
{
    const QString source = RpcParams::string(config, kSource);
    return source.isEmpty() ? QString::fromLatin1(NumberingConfig::kLocalSource) : source;
}

QJsonObject idsParams(const QList<quint64>& ids)
{
    return {{QStringLiteral("ids"), TarvexSdkJson::idsToJsonArray(ids)}};
}

} // namespace

bool TarvexSDK::setNumbering(quint64 id, const QJsonObject& config)
{
    if (d->isRemote()) {
        QJsonObject params = config;
        if (params.contains(kSource))
            params.insert(kSource, sourceValue(config));
        const QJsonObject reply = d->callForId(QStringLiteral("setNumbering"), id, params);
        return d->takeReply(reply) && TarvexSDKPrivate::resultBool(reply);
    }
    if (!d->requireEditable())
        return false;
    const Numbered numbered = numberedOf(d->document->findById(id));
    if (!numbered.config) {
        setError(Code::ObjectNotFound, notNumberable(id));
        return false;
    }
    const NumberingConfig before = *numbered.config;
    NumberingConfig next = before;
    QJsonObject rest = config;
    rest.remove(kSource);
    if (config.contains(kSource))
        next.sourceLogicalId = sourceValue(config);
    applyNumberingJson(rest, next);
    if (!next.isValid()) {
        setError(Code::InvalidArgument, QStringLiteral("无效的跳号配置（step 必须非 0，padding >= 0）"));
        return false;
    }
    d->executor()->setNumberingConfig(id, next);
    NumberingRound::showAfterChange(d->document, {{id, before}});
    clearError();
    return true;
}

QJsonObject TarvexSDK::numberingInfo(quint64 id) const
{
    if (d->isRemote()) {
        const QJsonObject reply = d->callForId(QStringLiteral("numberingInfo"), id);
        if (!d->storeReplyError(reply))
            return {};
        const QJsonObject info = reply.value(kResult).toObject();
        if (info.isEmpty())
            d->storeError(Code::ObjectNotFound, notNumberable(id));
        else
            d->storeError(Code::None, QString());
        return info;
    }
    if (!d->document) {
        d->storeError(Code::Internal, QStringLiteral("document 为空"));
        return {};
    }
    const QJsonObject info = numberingInfoJson(d->document, d->document->findById(id));
    if (info.isEmpty()) {
        d->storeError(Code::ObjectNotFound, notNumberable(id));
        return {};
    }
    d->storeError(Code::None, QString());
    return info;
}

int TarvexSDK::numberingReset(const QList<quint64>& ids)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("numberingReset"), idsParams(ids));
        return d->takeReply(reply) ? TarvexSDKPrivate::resultInt(reply) : 0;
    }
    if (!d->requireEditable())
        return 0;
    NumberingController controller;
    int result = -1;
    if (ids.isEmpty()) {
        controller.resetAll(d->document);
    } else {
        for (quint64 id : ids)
            controller.resetOne(d->document, id);
        result = int(ids.size());
    }
    clearError();
    return result;
}

QJsonObject TarvexSDK::numberingAdvance(const QList<quint64>& ids)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("numberingAdvance"), idsParams(ids));
        return d->takeReply(reply) ? reply.value(kResult).toObject() : QJsonObject();
    }
    if (!d->requireEditable())
        return {};
    const QSet<quint64> wanted(ids.cbegin(), ids.cend());
    // A controller of its own: the round cannot be rolled back later, as
    // nothing marks it.
    NumberingController controller;
    controller.advance(d->document, wanted, 0, 0);
    QJsonArray objects;
    for (const auto& object : d->document->objects()) {
        if (!object || (!wanted.isEmpty() && !wanted.contains(object->id())))
            continue;
        const Numbered numbered = numberedOf(object.get());
        if (!numbered.config || !numbered.config->enabled)
            continue;
        objects.append(QJsonObject{{QStringLiteral("id"), qint64(object->id())},
                                   {QStringLiteral("kind"), numbered.kind},
                                   {QStringLiteral("text"), numbered.text},
                                   {QStringLiteral("currentValue"), numbered.config->currentValue}});
    }
    clearError();
    return {{QStringLiteral("advanced"), controller.lastAdvanceCount()}, {QStringLiteral("objects"), objects}};
}

bool TarvexSDK::vtsSetNext(const QString& sourceId, qint64 next)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("vtsSetNext"),
                                          {{QStringLiteral("id"), sourceId}, {QStringLiteral("next"), next}});
        if (reply.contains(QStringLiteral("error"))) {
            // A failed save carries its text without a code.
            setError(Code(reply.value(QStringLiteral("errorCode")).toInt(int(Code::Internal))),
                     reply.value(QStringLiteral("error")).toString());
            return false;
        }
        if (!TarvexSDKPrivate::resultBool(reply)) {
            setError(Code::Internal, QStringLiteral("vtsSetNext 失败：%1").arg(sourceId));
            return false;
        }
        clearError();
        return true;
    }
    if (!d->requireEditable())
        return false;
    VtsSource* source = VtsStore::instance()->byId(sourceId);
    if (!source) {
        setError(Code::ObjectNotFound, QStringLiteral("vts source not found: %1").arg(sourceId));
        return false;
    }
    source->next = next;
    source->dirty = true;
    QString error;
    const bool saved = source->save(&error);
    if (saved && error.isEmpty()) {
        clearError();
        return true;
    }
    setError(Code::Internal, error.isEmpty() ? QStringLiteral("vts source 保存失败：%1").arg(sourceId) : error);
    return false;
}

QJsonObject TarvexSDK::vtsMigrate()
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("vtsMigrate"));
        return d->takeReply(reply) ? reply.value(kResult).toObject() : QJsonObject();
    }
    if (!d->requireEditable())
        return {};
    QList<QString> errors;
    const int migrated = VtsStore::instance()->migrateLocal(d->document, &errors);
    clearError();
    return {{QStringLiteral("migrated"), migrated}, {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}};
}

QJsonObject TarvexSDK::vtsRebuild()
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("vtsRebuild"));
        return d->takeReply(reply) ? reply.value(kResult).toObject() : QJsonObject();
    }
    if (!d->requireEditable())
        return {};
    QList<QString> errors;
    const int rebuilt = VtsStore::instance()->rebuildMissing(d->document, &errors);
    clearError();
    return {{QStringLiteral("rebuilt"), rebuilt}, {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}};
}

QJsonArray TarvexSDK::vtsSources() const
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("vtsSources"));
        if (!d->storeReplyError(reply))
            return {};
        return reply.value(kResult).toArray();
    }
    QJsonArray out;
    for (const VtsSource* source : VtsStore::instance()->sources()) {
        if (!source)
            continue;
        out.append(QJsonObject{{QStringLiteral("id"), source->logicalId()},
                               {QStringLiteral("name"), source->name},
                               {QStringLiteral("next"), source->next},
                               {QStringLiteral("objectId"), qint64(source->objectId)},
                               {QStringLiteral("path"), source->filePath}});
    }
    return out;
}
