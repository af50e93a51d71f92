// Read-only object queries; a missing object gives the neutral answer.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "document/markdocument.h"
#include "document/markobject.h"

#include <QJsonArray>

using RpcMethods::setResult;

namespace {

// An absent document, an unknown id and a missing "id" (read as 0, which names no object) all end
// as null here, and the handlers below turn that null into their neutral answer.
const MarkObject* objectOf(const RpcContext& c, const QJsonObject& p)
{
    return c.document ? c.document->findById(RpcParams::id(p)) : nullptr;
}

QJsonObject point(double x, double y)
{
    return QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

// Calls visit on the objects of the document's list, null entries skipped. With no document
// nothing is called, so a caller's empty array or zero count stands as the reply.
template<typename Visit>
void eachObject(const RpcContext& c, Visit visit)
{
    if (!c.document)
        return;
    for (const auto& object : c.document->objects()) {
        if (object)
            visit(*object);
    }
}

void objectIds(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    QJsonArray ids;
    // QJsonValue takes a signed 64-bit integer but no unsigned one. The cast keeps the bits: an id
    // of 2^64-1 goes out as -1, and RpcParams::id casts -1 back to 2^64-1.
    eachObject(c, [&](const MarkObject& o) { ids.append(qint64(o.id())); });
    setResult(reply, ids);
}

void objectTree(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    QJsonArray tree;
    // The array is flat, in the document's order. Nesting is carried by "parent" alone, so the
    // client rebuilds the tree from it.
    eachObject(c, [&](const MarkObject& o) {
        tree.append(QJsonObject{{QStringLiteral("id"), qint64(o.id())},
                                {QStringLiteral("type"), int(o.type())},
                                {QStringLiteral("name"), o.name()},
                                {QStringLiteral("parent"), qint64(o.parentGroupId())},
                                {QStringLiteral("markOrder"), o.markOrder()}});
    });
    setResult(reply, tree);
}

void findObjectsByName(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    QJsonArray ids;
    const QString name = RpcParams::string(p, QStringLiteral("name"));
    // A missing or non-string name reads as empty and is not searched for, so it gives no ids
    // rather than the unnamed objects.
    if (c.document && !name.isEmpty()) {
        for (const MarkObject* o : c.document->findByName(name))
            ids.append(qint64(o->id()));
    }
    setResult(reply, ids);
}

void findFirstObjectByName(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const QString name = RpcParams::string(p, QStringLiteral("name"));
    const MarkObject* o = c.document && !name.isEmpty() ? c.document->findFirstByName(name) : nullptr;
    // 0 stands for "not found", as it names no object.
    setResult(reply, o ? qint64(o->id()) : 0);
}

void objectCountByType(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // A missing or non-integer "type" reads as 0, so the objects of type value 0 are counted then.
    const int type = RpcParams::integer(p, QStringLiteral("type"));
    int count = 0;
    // Objects inside a group are left out: a group of three texts adds one to the count of its own
    // type and nothing to that of texts.
    eachObject(c, [&](const MarkObject& o) { count += o.parentGroupId() == 0 && int(o.type()) == type ? 1 : 0; });
    setResult(reply, count);
}

void objectBounds(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const MarkObject* o = objectOf(c, p);
    // The empty object tells a missing object from one with an empty path, whose four members are
    // all 0.
    if (!o) {
        setResult(reply, QJsonObject());
        return;
    }
    const QRectF r = o->worldPath().boundingRect();
    setResult(reply, QJsonObject{{QStringLiteral("x"), r.x()},
                                 {QStringLiteral("y"), r.y()},
                                 {QStringLiteral("w"), r.width()},
                                 {QStringLiteral("h"), r.height()}});
}

} // namespace

// Everything here is entered as free and so answered during a job, which holds only while the
// handlers just read; one that edits belongs under insert. The lambdas must capture nothing, or
// they no longer convert to the plain function pointer RpcHandler. Inserting a name twice replaces
// the earlier handler.
void RpcMethods::addObjectQueries(RpcMethodTable& t)
{
    t.insertFree(QStringLiteral("objectIds"), objectIds);
    t.insertFree(QStringLiteral("objectTree"), objectTree);
    t.insertFree(QStringLiteral("objectExists"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        setResult(r, objectOf(c, p) != nullptr);
    });
    t.insertFree(QStringLiteral("findObjectsByName"), findObjectsByName);
    t.insertFree(QStringLiteral("findFirstObjectByName"), findFirstObjectByName);
    t.insertFree(QStringLiteral("objectCountByType"), objectCountByType);
    t.insertFree(QStringLiteral("objectPosition"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        // A missing object answers like one at the origin; objectExists tells the two apart.
        setResult(r, o ? point(o->position().x(), o->position().y()) : point(0, 0));
    });
    t.insertFree(QStringLiteral("objectRotation"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        setResult(r, o ? o->rotation() : 0.0);
    });
    t.insertFree(QStringLiteral("objectScale"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        // The neutral scale is 1, not 0, so a client that multiplies by it changes nothing.
        setResult(r, o ? point(o->scale().x(), o->scale().y()) : point(1, 1));
    });
    t.insertFree(QStringLiteral("objectVisible"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        setResult(r, o && o->isVisible());
    });
    t.insertFree(QStringLiteral("objectDrawOutline"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        // The switch is derived from the repeat count: 0 gives false, 1 or 3 gives true.
        setResult(r, o && o->outlineRepeatCount() > 0);
    });
    t.insertFree(QStringLiteral("objectBounds"), objectBounds);
    t.insertFree(QStringLiteral("objectLayerId"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        // -1 lies outside the slots 0..255, so it cannot be taken for a real layer.
        setResult(r, o ? qint64(o->layerId()) : qint64(-1));
    });
    t.insertFree(QStringLiteral("objectName"), [](RpcContext& c, const QJsonObject& p, QJsonObject& r) {
        const MarkObject* o = objectOf(c, p);
        setResult(r, o ? o->name() : QString());
    });
}
