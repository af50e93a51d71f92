// Document access, queries and undo.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "numbering/documentsave.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"

#include <QJsonArray>
#include <QMap>
#include <algorithm>

using TarvexSdkJson::jsonToId;

namespace {

// The id goes out as a decimal string because a JSON number may be read as a double, which is
// exact only up to 2^53: 9007199254740993 would arrive as 9007199254740992.
QJsonObject idParams(quint64 id)
{
    return {{QStringLiteral("id"), QString::number(id)}};
}

// A missing or non-array "result" becomes an empty array, so the loops over it in layerIds and
// objectTree simply run zero times.
QJsonArray resultArray(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("result")).toArray();
}

// The file operations' remote form: an "error" goes to the caller's text.
bool fileReply(const QJsonObject& reply, QString* error)
{
    // The presence of the key decides the failure, not its text, so an empty error string still
    // counts as one. The caller's pointer may be null.
    if (reply.contains(QStringLiteral("error"))) {
        if (error)
            *error = reply.value(QStringLiteral("error")).toString();
        return false;
    }
    // Without an "error" the boolean result decides; false here leaves the caller's text
    // untouched.
    return TarvexSDKPrivate::resultBool(reply);
}

} // namespace

// Looked up through the document on each call instead of being stored, so it is null whenever the
// document is. Callers test the result before using it.
CommandExecutor* TarvexSDKPrivate::executor() const
{
    return document ? document->executor() : nullptr;
}

// ---- document state ----------------------------------------------------------------------

void TarvexSDK::clearDocument()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("clearDocument"));
        return;
    }
    if (d->document)
        d->document->reset();
}

bool TarvexSDK::isModified() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(QStringLiteral("isModified")));
    return d->document && d->document->isModified();
}

int TarvexSDK::objectCount() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(d->call(QStringLiteral("objectCount")));
    // This is the size of the whole object list, members of groups included, so it can exceed the
    // length of objectIds(). A group with three children gives 4 here and one id there.
    return d->document ? int(d->document->objects().size()) : 0;
}

QString TarvexSDK::documentFilePath() const
{
    if (d->isRemote())
        return d->call(QStringLiteral("documentFilePath")).value(QStringLiteral("result")).toString();
    return d->document ? d->document->filePath() : QString();
}

double TarvexSDK::documentEndTcUs() const
{
    // A reply without "result" or "endTcUs" falls through the empty object to 0.0, the same value
    // a missing document gives locally.
    if (d->isRemote())
        return d->call(QStringLiteral("getDocumentParams"))
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("endTcUs"))
            .toDouble();
    return d->document ? d->document->documentParams().endTcUs : 0.0;
}

bool TarvexSDK::setDocumentEndTcUs(double us)
{
    if (d->isRemote()) {
        const bool ok = TarvexSDKPrivate::resultBool(
            d->call(QStringLiteral("setDocumentParams"), {{QStringLiteral("endTcUs"), us}}));
        if (ok)
            clearError();
        else
            setError(ErrorCode::Internal, QStringLiteral("远程设置结束延时失败"));
        return ok;
    }
    if (!d->document) {
        setError(ErrorCode::Internal, QStringLiteral("文档未初始化"));
        return false;
    }
    // setDocumentParams takes the whole record, so the current one is copied and a single field
    // changed. Starting from a fresh record would reset the other parameters.
    DocumentMarkParams params = d->document->documentParams();
    params.endTcUs = us;
    d->document->setDocumentParams(params);
    clearError();
    return true;
}

bool TarvexSDK::loadDocument(const QString& path, QString* error)
{
    if (d->isRemote())
        return fileReply(d->call(QStringLiteral("loadDocument"), {{QStringLiteral("path"), path}},
                                 TarvexSDKPrivate::kRemoteFileTimeoutMs),
                         error);
    if (!d->document) {
        if (error)
            *error = QStringLiteral("document 为空");
        return false;
    }
    // A local string receives the reason, so setError gets the text even when the caller passed a
    // null pointer.
    QString text;
    if (!d->document->loadFromFile(path, &text)) {
        if (error)
            *error = text;
        setError(ErrorCode::FileCorrupted, text);
        return false;
    }
    clearError();
    return true;
}

bool TarvexSDK::saveDocument(const QString& path, QString* error) const
{
    if (d->isRemote())
        return fileReply(d->call(QStringLiteral("saveDocument"), {{QStringLiteral("path"), path}},
                                 TarvexSDKPrivate::kRemoteFileTimeoutMs),
                         error);
    if (!d->document) {
        if (error)
            *error = QStringLiteral("document 为空");
        return false;
    }
    // Unlike loadDocument, this local path hands the reason over only through the caller's pointer
    // and the return value; it makes no setError call.
    QString text;
    if (!DocumentSave::save(d->document, path, &text)) {
        if (error)
            *error = text;
        return false;
    }
    return true;
}

// ---- queries ------------------------------------------------------------------------------

bool TarvexSDK::objectExists(quint64 id) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(QStringLiteral("objectExists"), idParams(id)));
    return d->document && d->document->findById(id);
}

quint64 TarvexSDK::findFirstObjectByName(const QString& name) const
{
    // A reply without a usable result becomes id 0, the same "not found" value as in the local
    // branch.
    if (d->isRemote())
        return jsonToId(d->call(QStringLiteral("findFirstObjectByName"), {{QStringLiteral("name"), name}})
                            .value(QStringLiteral("result")));
    // An empty name finds nothing, so objects without a name cannot be looked up this way. 0 can
    // serve as "not found" because parentGroupId() also uses it for "no group".
    if (name.isEmpty() || !d->document)
        return 0;
    const MarkObject* object = d->document->findFirstByName(name);
    return object ? object->id() : 0;
}

QList<quint64> TarvexSDK::findObjectsByName(const QString& name) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultIds(
            d->call(QStringLiteral("findObjectsByName"), {{QStringLiteral("name"), name}}));
    QList<quint64> ids;
    if (name.isEmpty() || !d->document)
        return ids;
    for (const MarkObject* object : d->document->findByName(name))
        ids.append(object->id());
    return ids;
}

int TarvexSDK::objectCountByType(ObjectType type) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultInt(
            d->call(QStringLiteral("objectCountByType"), {{QStringLiteral("type"), int(type)}}));
    if (!d->document)
        return 0;
    // For the first four types the SDK and document enums are compared by number, so their values
    // must stay equal. Barcode covers two document kinds: one bar code and two QR codes count as
    // 3.
    auto counts = [type](MarkObjectType t) {
        switch (type) {
        case ObjectType::Text:
        case ObjectType::Shape:
        case ObjectType::Image:
        case ObjectType::Group:
            return int(t) == int(type);
        case ObjectType::Barcode:
            return t == MarkObjectType::Barcode || t == MarkObjectType::QrCode;
        default:
            return false; // I/O and timer steps, and kinds without a class, are not counted
        }
    };
    int n = 0;
    // Only top-level objects count. One loose text beside a group holding two texts gives 1 for
    // Text and 1 for Group.
    for (const auto& object : d->document->objects())
        if (object && object->parentGroupId() == 0 && counts(object->type()))
            ++n;
    return n;
}

QList<quint64> TarvexSDK::groupChildren(quint64 id) const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultIds(d->call(QStringLiteral("groupChildren"), idParams(id)));
    if (!d->document)
        return {};
    // The cast yields null both for an unknown id and for an object that is not a group, so either
    // gives an empty list, just as a group without children does.
    const auto* group = dynamic_cast<const MarkGroup*>(d->document->findById(id));
    return group ? group->children() : QList<quint64>();
}

QList<quint64> TarvexSDK::objectIds() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultIds(d->call(QStringLiteral("objectIds")));
    QList<quint64> ids;
    if (!d->document)
        return ids;
    for (const auto& object : d->document->objects())
        if (object && object->parentGroupId() == 0)
            ids.append(object->id());
    const MarkDocument* doc = d->document;
    // Objects with equal mark order keep their document order: ids 5, 6, 7 with orders 2, 0, 2
    // come out as 6, 5, 7. The orders are compared as signed values, so 0xFFFFFFFF counts as -1
    // and sorts before 0. The ids were just taken from this same document, which is why findById
    // is dereferenced without a null test.
    std::stable_sort(ids.begin(), ids.end(), [doc](quint64 a, quint64 b) {
        return qint32(doc->findById(a)->markOrder()) < qint32(doc->findById(b)->markOrder());
    });
    return ids;
}

QList<TarvexSDK::LayerUsage> TarvexSDK::layerIds() const
{
    QList<LayerUsage> rows;
    if (d->isRemote()) {
        for (const QJsonValue& v : resultArray(d->call(QStringLiteral("layerIds")))) {
            const QJsonObject o = v.toObject();
            rows.append({o.value(QStringLiteral("layer")).toInt(), o.value(QStringLiteral("objects")).toInt()});
        }
        return rows;
    }
    if (!d->document)
        return rows;
    // QMap iterates in ascending key order, so the rows come out sorted by layer, and a new key
    // starts at 0. Objects on layers 3, 0, 3 give {0, 1} and {3, 2}. Group members are counted as
    // well, unlike in objectIds.
    QMap<int, int> counts;
    for (const auto& object : d->document->objects())
        if (object)
            ++counts[qint32(object->layerId())];
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        rows.append({it.key(), it.value()});
    return rows;
}

QList<TarvexSDK::ObjectTreeItem> TarvexSDK::objectTree() const
{
    QList<ObjectTreeItem> rows;
    if (d->isRemote()) {
        for (const QJsonValue& v : resultArray(d->call(QStringLiteral("objectTree")))) {
            const QJsonObject o = v.toObject();
            rows.append({jsonToId(o.value(QStringLiteral("id"))), ObjectType(o.value(QStringLiteral("type")).toInt()),
                         o.value(QStringLiteral("name")).toString(), jsonToId(o.value(QStringLiteral("parent"))),
                         o.value(QStringLiteral("markOrder")).toInt()});
        }
        return rows;
    }
    if (!d->document)
        return rows;
    // The tree is returned flat, in document order: each row names its parent, 0 at top level, and
    // the caller rebuilds the nesting. The document's type number is passed through as it is, so a
    // QR code is not folded into Barcode as objectCountByType does.
    for (const auto& object : d->document->objects())
        if (object)
            rows.append({object->id(), ObjectType(int(object->type())), object->name(), object->parentGroupId(),
                         object->markOrder()});
    return rows;
}

// ---- undo ----------------------------------------------------------------------------------

bool TarvexSDK::canUndo() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(QStringLiteral("canUndo")));
    // Without a document there is no executor, and the answer is false.
    return d->executor() && d->executor()->canUndo();
}

bool TarvexSDK::canRedo() const
{
    if (d->isRemote())
        return TarvexSDKPrivate::resultBool(d->call(QStringLiteral("canRedo")));
    return d->executor() && d->executor()->canRedo();
}

void TarvexSDK::undo()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("undo"));
        return;
    }
    // Without an executor this does nothing and records no error.
    if (CommandExecutor* executor = d->executor())
        executor->undo();
}

void TarvexSDK::redo()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("redo"));
        return;
    }
    if (CommandExecutor* executor = d->executor())
        executor->redo();
}

void TarvexSDK::clearUndoHistory()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("clearUndoHistory"));
        return;
    }
    if (CommandExecutor* executor = d->executor())
        executor->clearHistory();
}

void TarvexSDK::beginMacro(const QString& name)
{
    if (d->isRemote()) {
        d->call(QStringLiteral("beginMacro"), {{QStringLiteral("name"), name}});
        // The macro itself lives in the application; the flag only mirrors it on this side.
        d->macroOpen = true;
        return;
    }
    if (!d->executor()) {
        setError(ErrorCode::Internal, QStringLiteral("executor 为空"));
        return;
    }
    // Macros do not nest: a second begin is refused and leaves the open one as it was, so one
    // endMacro closes it.
    if (d->macroOpen) {
        setError(ErrorCode::InvalidArgument, QStringLiteral("宏已打开，不支持嵌套"));
        return;
    }
    // The name falls back to a fixed text when empty, so the macro is never passed on without one.
    d->executor()->beginMacro(name.isEmpty() ? QStringLiteral("SDK 操作") : name);
    d->macroOpen = true;
    clearError();
}

void TarvexSDK::endMacro()
{
    if (d->isRemote()) {
        d->call(QStringLiteral("endMacro"));
        d->macroOpen = false;
        return;
    }
    // The executor is called only if beginMacro opened a macro, so a stray endMacro does not reach
    // it unbalanced.
    if (d->executor() && d->macroOpen)
        d->executor()->endMacro();
    // Cleared even when the executor is gone; a flag left set would make the next local beginMacro
    // refuse as nested.
    d->macroOpen = false;
}
