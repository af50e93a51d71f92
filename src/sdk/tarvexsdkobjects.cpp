// Object properties, fills and layer membership.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markobject.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"
#include "sdk/tarvexsdkrefusal.h"

#include <QJsonArray>

using TarvexSdkRefusal::Refusal;

namespace {

const QString kResult = QStringLiteral("result");
const QString kLayer = QStringLiteral("layer");

// The remote one-object setters: the application calls its executor and
// answers true, so false means a failed or refused request.
bool remoteSet(const TarvexSDKPrivate& d, const QString& method, quint64 id, const QJsonObject& params)
{
    return TarvexSDKPrivate::resultBool(d.callForId(method, id, params));
}

QJsonValue remoteGet(const TarvexSDKPrivate& d, const QString& method, quint64 id)
{
    return d.callForId(method, id).value(kResult);
}

QPointF jsonToPoint(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    return QPointF(o.value(QStringLiteral("x")).toDouble(), o.value(QStringLiteral("y")).toDouble());
}

const MarkObject* findObject(const TarvexSDKPrivate& d, quint64 id)
{
    return d.document ? d.document->findById(id) : nullptr;
}

} // namespace

// ---- one-object setters -----------------------------------------------------------------

bool TarvexSDK::setObjectPosition(quint64 id, const QPointF& pos)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setObjectPosition"), id,
                         {{QStringLiteral("x"), pos.x()}, {QStringLiteral("y"), pos.y()}});
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setPosition(id, pos); });
}

bool TarvexSDK::setObjectRotation(quint64 id, double deg)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setObjectRotation"), id, {{QStringLiteral("deg"), deg}});
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setRotation(id, deg); });
}

bool TarvexSDK::setObjectScale(quint64 id, double s)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setObjectScale"), id, {{QStringLiteral("s"), s}});
    CommandExecutor* target = d->localTarget(id, false);
    if (!target)
        return false;
    // NaN passes here; the object itself refuses values that are not finite.
    if (s <= 0)
        return d->refuseArgument(QStringLiteral("缩放必须为正数"));
    QString why;
    if (!target->setScale(id, QPointF(s, s), &why) && !why.isEmpty())
        return d->refuseArgument(why);
    clearError();
    return true;
}

bool TarvexSDK::setObjectVisible(quint64 id, bool visible)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setObjectVisible"), id, {{QStringLiteral("v"), visible}});
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setVisible(id, visible); });
}

bool TarvexSDK::setObjectName(quint64 id, const QString& name)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setObjectName"), id, {{QStringLiteral("name"), name}});
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setName(id, name); });
}

bool TarvexSDK::setObjectLayerId(quint64 id, int layer)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setObjectLayerId"), id, {{kLayer, layer}});
    CommandExecutor* target = d->localTarget(id, false);
    if (!target)
        return false;
    if (const Refusal r = TarvexSdkRefusal::layerRefusal(layer))
        return d->refuseArgument(r.text);
    target->setLayerId(id, quint64(layer)); // a group's members move with it
    clearError();
    return true;
}

bool TarvexSDK::setFillParams(quint64 id, int group, const FillParams& params)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setFillParams"), id,
                         {{QStringLiteral("group"), group},
                          {QStringLiteral("params"), TarvexSdkJson::fillParamsToJson(params)}});
    // The executor refuses a group outside 0..2.
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setFillParams(group, id, params); });
}

bool TarvexSDK::setDrawOutline(quint64 id, bool enable)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setDrawOutline"), id, {{QStringLiteral("enable"), enable}});
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setDrawOutline(id, enable); });
}

bool TarvexSDK::setFillFirst(quint64 id, bool enable)
{
    if (d->isRemote())
        return remoteSet(*d, QStringLiteral("setFillFirst"), id, {{QStringLiteral("enable"), enable}});
    return d->localSet(id, false, [&](CommandExecutor* e) { e->setFillFirst(id, enable); });
}

// ---- bitmap layer and layer membership ---------------------------------------------------

bool TarvexSDK::setBitmapLayer(quint64 id, int layer)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->callForId(QStringLiteral("setBitmapLayer"), id, {{kLayer, layer}});
        return d->takeReply(reply) && TarvexSDKPrivate::resultBool(reply);
    }
    // The executor's bitmap-layer step looks at neither the editable flag
    // nor the lock, so a running job is kept out here.
    if (!d->requireEditable())
        return false;
    if (const Refusal r = TarvexSdkRefusal::layerRefusal(layer))
        return d->refuseArgument(r.text);
    if (!d->document->findById(id)) {
        setError(ErrorCode::ObjectNotFound, TarvexSdkRefusal::notFoundText(id));
        return false;
    }
    d->executor()->setBitmapLayer(id, quint64(layer));
    clearError();
    return true;
}

int TarvexSDK::setObjectsLayer(const QList<quint64>& ids, int layer)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("setObjectsLayer"),
                                          {{QStringLiteral("ids"), TarvexSdkJson::idsToJsonArray(ids)}, {kLayer, layer}});
        return d->takeReply(reply) ? TarvexSDKPrivate::resultInt(reply) : 0;
    }
    if (!d->requireEditable())
        return 0;
    if (const Refusal r = TarvexSdkRefusal::layerRefusal(layer)) {
        setError(r.code, r.text);
        return 0;
    }
    if (!ids.isEmpty()) {
        CommandExecutor* executor = d->executor();
        executor->beginMacro(QStringLiteral("SDK 移动到层"));
        for (quint64 id : ids)
            executor->setLayerId(id, quint64(layer)); // missing and locked objects are skipped
        executor->endMacro();
    }
    clearError();
    return int(ids.size()); // the ids given, not the objects moved
}

// ---- getters ------------------------------------------------------------------------------

FillParams TarvexSDK::fillParams(quint64 id, int group) const
{
    if (unsigned(group) > 2u)
        return FillParams();
    if (d->isRemote()) {
        const QJsonArray groups = remoteGet(*d, QStringLiteral("fillParams"), id).toArray();
        FillParams params;
        if (group < groups.size())
            params.deserialize(groups.at(group).toObject()); // missing members keep the defaults
        return params;
    }
    const MarkObject* object = findObject(*d, id);
    return object ? object->fillParams(group) : FillParams();
}

QPointF TarvexSDK::objectPosition(quint64 id) const
{
    if (d->isRemote())
        return jsonToPoint(remoteGet(*d, QStringLiteral("objectPosition"), id));
    const MarkObject* object = findObject(*d, id);
    return object ? object->position() : QPointF(0, 0);
}

double TarvexSDK::objectRotation(quint64 id) const
{
    if (d->isRemote())
        return remoteGet(*d, QStringLiteral("objectRotation"), id).toDouble();
    const MarkObject* object = findObject(*d, id);
    return object ? object->rotation() : 0.0;
}

QPointF TarvexSDK::objectScale(quint64 id) const
{
    if (d->isRemote())
        return jsonToPoint(remoteGet(*d, QStringLiteral("objectScale"), id));
    const MarkObject* object = findObject(*d, id);
    return object ? object->scale() : QPointF(1, 1);
}

bool TarvexSDK::objectVisible(quint64 id) const
{
    if (d->isRemote())
        return remoteGet(*d, QStringLiteral("objectVisible"), id).toBool(false);
    const MarkObject* object = findObject(*d, id);
    return object && object->isVisible();
}

bool TarvexSDK::objectDrawOutline(quint64 id) const
{
    if (d->isRemote())
        return remoteGet(*d, QStringLiteral("objectDrawOutline"), id).toBool(false);
    const MarkObject* object = findObject(*d, id);
    return object && object->outlineRepeatCount() > 0;
}

QRectF TarvexSDK::objectBounds(quint64 id) const
{
    if (d->isRemote())
        return TarvexSdkJson::jsonToRectF(remoteGet(*d, QStringLiteral("objectBounds"), id));
    const MarkObject* object = findObject(*d, id);
    if (!object || object->localPath().isEmpty())
        return QRectF(0, 0, 0, 0);
    return object->worldPath().boundingRect();
}

int TarvexSDK::objectLayerId(quint64 id) const
{
    if (d->isRemote())
        return remoteGet(*d, QStringLiteral("objectLayerId"), id).toInt(0);
    const MarkObject* object = findObject(*d, id);
    return object ? qint32(object->layerId()) : -1;
}

QString TarvexSDK::objectName(quint64 id) const
{
    if (d->isRemote())
        return remoteGet(*d, QStringLiteral("objectName"), id).toString();
    const MarkObject* object = findObject(*d, id);
    return object ? object->name() : QString();
}

TarvexSDK::ObjectType TarvexSDK::objectType(quint64 id) const
{
    if (d->isRemote()) {
        const int type = remoteGet(*d, QStringLiteral("objectType"), id).toInt(-1);
        return type < 0 ? ObjectType::Unknown : ObjectType(type);
    }
    const MarkObject* object = findObject(*d, id);
    return object ? ObjectType(int(object->type())) : ObjectType::Unknown;
}

int TarvexSDK::layerObjectCount(int layer) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(d->call(QStringLiteral("layerObjectCount"), {{kLayer, layer}}));
    if (!d->document)
        return 0;
    int count = 0;
    for (const auto& object : d->document->objects())
        if (object && qint32(object->layerId()) == layer) // groups and their members alike
            ++count;
    return count;
}
