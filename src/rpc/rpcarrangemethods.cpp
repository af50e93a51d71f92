// Object properties, the canvas view, layer slots, groups, the canvas
// selection and the arrangement of objects.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markgroup.h"
#include "document/markobject.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <map>

using RpcMethods::setError;
using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

// Answered when the request's content can't be used: fewer than two ids to group, a grouping that
// yields no id, an id that is no group, or an unknown mode or spacing word.
constexpr int kParamError = 15;
// In this file only setObjectScale answers with this code, for a factor that isn't above zero and
// for a scale the executor refuses with a reason.
constexpr int kRangeError = 4;

// Null both when the context has no document and when the document has no executor. The handlers
// that edit test the result in place, so one check covers both cases.
CommandExecutor* executorOf(const RpcContext& c)
{
    return c.document ? c.document->executor() : nullptr;
}

// The cast to qint64 is needed because QJsonValue has no constructor for quint64 and the plain
// value would be ambiguous. Ids are passed on in list order, and an empty list gives an empty
// array, not null.
QJsonArray idArray(const QList<quint64>& ids)
{
    QJsonArray out;
    for (const quint64 id : ids)
        out.append(qint64(id));
    return out;
}

// The executor refuses a slot outside 0..255 silently; the client is told.
// A slot of the wrong kind ("3") is told as such, not as slot -1.
bool readLayer(const QJsonObject& p, QJsonObject& reply, quint64* layer)
{
    // Returns false with the error already in reply, so a caller only has to return. The kind
    // check runs before the slot is read.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"layer", K::Integer}}))
        return false;
    // Reading goes through an int of its own, so *layer is written only on success and keeps the
    // caller's value after a refusal.
    int slot = 0;
    if (!RpcMethods::readLayerSlot(p, 0, &slot, reply))
        return false;
    *layer = quint64(slot);
    return true;
}

// ---- object properties -----------------------------------------------------

void setObjectPosition(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // A true from refuseWrongKeys means the request was refused and reply is already filled. The
    // handler must leave at once, or the setResult at the end would follow the error. The other
    // handlers that check kinds follow the same pattern.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"x", K::Number}, {"y", K::Number}}))
        return;
    if (CommandExecutor* e = executorOf(c))
        e->setPosition(RpcParams::id(p), QPointF(RpcParams::number(p, QStringLiteral("x")),
                                                 RpcParams::number(p, QStringLiteral("y"))));
    // The true tells the client that the request was accepted. Nothing is read back from the
    // executor, and the same answer is given when there is none.
    setResult(reply, true);
}

void setObjectRotation(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"deg", K::Number}}))
        return;
    if (CommandExecutor* e = executorOf(c))
        e->setRotation(RpcParams::id(p), RpcParams::number(p, QStringLiteral("deg")));
    setResult(reply, true);
}

// One factor serves both axes: s = 2 is handed on as the point (2, 2). Unlike the neighbouring
// setters, this one reads the executor's verdict before it answers.
void setObjectScale(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"s", K::Number}}))
        return;
    // A factor of 0 or below would make the object's transform singular.
    const double s = RpcParams::number(p, QStringLiteral("s"));
    // Written as a negated "greater than" so that NaN is refused too: every comparison with NaN is
    // false, so a test for s <= 0 would let it through.
    if (!(s > 0.0)) {
        setError(reply, QStringLiteral("s must be > 0"), kRangeError);
        return;
    }
    // A scale the shape refuses is told, not answered as done.
    QString why;
    // An error needs both a false from setScale and a text in why. A false without a reason falls
    // through to the normal true, so an executor path that wants the client to hear of a refusal
    // must fill why.
    if (CommandExecutor* e = executorOf(c); e && !e->setScale(RpcParams::id(p), QPointF(s, s), &why)
                                            && !why.isEmpty()) {
        setError(reply, why, kRangeError);
        return;
    }
    setResult(reply, true);
}

void setObjectVisible(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"v", K::Switch}}))
        return;
    if (CommandExecutor* e = executorOf(c))
        e->setVisible(RpcParams::id(p), RpcParams::boolean(p, QStringLiteral("v")));
    setResult(reply, true);
}

void setObjectName(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}, {"name", K::String}}))
        return;
    if (CommandExecutor* e = executorOf(c))
        e->setName(RpcParams::id(p), RpcParams::string(p, QStringLiteral("name")));
    setResult(reply, true);
}

void setObjectLayerId(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // The order of the two checks matters: readLayer runs only if the id passed, so at most one of
    // them writes an error into reply. Layer is valid only once both have passed.
    quint64 layer = 0;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}) || !readLayer(p, reply, &layer))
        return;
    if (CommandExecutor* e = executorOf(c))
        e->setLayerId(RpcParams::id(p), layer);
    setResult(reply, true);
}

// Same checks as setObjectLayerId, but the slot goes to the executor's separate bitmap layer
// setter and leaves the object's own layer call out.
void setBitmapLayer(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    quint64 layer = 0;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}) || !readLayer(p, reply, &layer))
        return;
    if (CommandExecutor* e = executorOf(c))
        e->setBitmapLayer(RpcParams::id(p), layer);
    setResult(reply, true);
}

// ---- view --------------------------------------------------------------------

void runIfSet(const std::function<void()>& action, QJsonObject& reply)
{
    // Calling an empty std::function throws std::bad_function_call, so an unset callback is
    // skipped. The client gets true either way.
    if (action)
        action();
    setResult(reply, true);
}

void viewZoomToFit(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    runIfSet(c.viewZoomToFit, reply);
}

void viewResetZoom(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    runIfSet(c.viewResetZoom, reply);
}

void viewFitMarkArea(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    runIfSet(c.viewFitMarkArea, reply);
}

void viewState(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    // Without a callback the reply is an empty object and no error, so a client has to look for
    // the keys before using the values.
    QJsonObject state;
    if (c.viewState) {
        // The callback is asked once and the copy is read five times, which keeps scale, offsets
        // and viewport size from one and the same moment.
        const RpcContext::ViewState s = c.viewState();
        state.insert(QStringLiteral("scale"), s.scale);
        state.insert(QStringLiteral("dx"), s.dx);
        state.insert(QStringLiteral("dy"), s.dy);
        state.insert(QStringLiteral("viewportW"), s.viewportW);
        state.insert(QStringLiteral("viewportH"), s.viewportH);
    }
    setResult(reply, state);
}

// ---- layer slots ---------------------------------------------------------------

// The counting methods take the low 32 bits of the slot as a signed integer.
int countedSlot(const MarkObject& object)
{
    // For example, a layer id of 4294967299 (2^32 + 3) counts as slot 3, and 4294967295 counts as
    // -1. layerIds and layerObjectCount both go through here, so their numbers agree for the same
    // document.
    return int(quint32(object.layerId()));
}

void layerIds(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    // The ordered map sorts the reply by slot, and a slot's entry first appears when an object is
    // found on it, so empty slots are not listed. Objects on slots 3, 0 and 3 give layer 0 with 1
    // object, then layer 3 with 2.
    std::map<int, int> counts;
    if (c.document) {
        for (const auto& object : c.document->objects()) {
            if (object)
                ++counts[countedSlot(*object)];
        }
    }
    QJsonArray out;
    for (const auto& [layer, objects] : counts)
        out.append(QJsonObject{{QStringLiteral("layer"), layer}, {QStringLiteral("objects"), objects}});
    setResult(reply, out);
}

void layerObjectCount(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // Compared as a signed int, matching what countedSlot returns. A slot without objects, or a
    // context without a document, gives 0 and no error.
    const int layer = RpcParams::layer(p, 0);
    int count = 0;
    if (c.document) {
        for (const auto& object : c.document->objects()) {
            if (object && countedSlot(*object) == layer)
                ++count;
        }
    }
    setResult(reply, count);
}

void setObjectsLayer(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    quint64 layer = 0;
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}}) || !readLayer(p, reply, &layer))
        return;
    const QList<quint64> ids = RpcParams::idList(p, QStringLiteral("ids"));
    // Leaves before the macro is opened, so an empty list doesn't produce a macro with nothing in
    // it.
    if (ids.isEmpty()) {
        setResult(reply, 0);
        return;
    }
    if (CommandExecutor* e = executorOf(c)) {
        // The macro binds the single layer changes together under one text. Every beginMacro needs
        // its endMacro, so no early return may be put into the loop between them. The text is
        // looked up in the "MainWindow" translation context.
        e->beginMacro(QCoreApplication::translate("MainWindow", "RPC 移动到层"));
        for (const quint64 id : ids)
            e->setLayerId(id, layer);
        e->endMacro();
    }
    // This is the length of the list that was read, not a tally of the objects that really changed
    // slot.
    setResult(reply, int(ids.size()));
}

// ---- groups --------------------------------------------------------------------

const MarkGroup* groupOf(const RpcContext& c, quint64 id)
{
    // A dynamic_cast of a null pointer stays null, so no document, no object found and an object
    // of another type all end in the same null for the callers.
    return c.document ? dynamic_cast<const MarkGroup*>(c.document->findById(id)) : nullptr;
}

void groupObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}, {"layer", K::Integer}}))
        return;
    const QList<quint64> ids = RpcParams::idList(p, QStringLiteral("ids"));
    // Counts list entries; whether the ids name existing objects is left to the executor.
    if (ids.size() < 2) {
        setError(reply, QStringLiteral("Need at least 2 ids"), kParamError);
        return;
    }
    // 0, also when absent: the layer of the first grouped object. A value
    // that is no whole number is refused, not taken as some slot.
    int layer = 0;
    if (!RpcMethods::readLayerSlot(p, 0, &layer, reply))
        return;
    CommandExecutor* e = executorOf(c);
    // A missing executor is mapped to 0, the value that also marks a failed grouping, so the one
    // test below covers both.
    const quint64 group = e ? e->groupObjects(ids, quint64(layer)) : 0;
    if (group == 0) {
        setError(reply, QStringLiteral("groupObjects failed"), kParamError);
        return;
    }
    setResult(reply, qint64(group));
}

void ungroupObject(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"id", K::Id}}))
        return;
    const quint64 id = RpcParams::id(p);
    // Tested before the executor is called, because the reply below is a fixed true and would
    // otherwise hide that nothing was ungrouped.
    if (!groupOf(c, id)) {
        setError(reply, QStringLiteral("Object is not a group: %1").arg(id), kParamError);
        return;
    }
    executorOf(c)->ungroupObject(id);
    setResult(reply, true);
}

void groupChildren(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // An id that is no group answers with an empty array, just like a group without children.
    // Nested groups appear as their own id and are not opened here.
    const MarkGroup* group = groupOf(c, RpcParams::id(p));
    setResult(reply, group ? idArray(group->children()) : QJsonArray());
}

// ---- selection -----------------------------------------------------------------

void selectObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // A list of the wrong kind would clear the selection and select nothing.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}}))
        return;
    // Clearing first makes the call replace the selection instead of adding to it. An empty list
    // therefore just clears it and answers 0.
    if (c.clearSelection)
        c.clearSelection();
    // Only ids the callback accepts are counted. For ids 4 and 9 with 9 turned down, the reply is
    // 1, so a client can compare it with what it sent.
    int count = 0;
    if (c.selectObject) {
        for (const quint64 id : RpcParams::idList(p, QStringLiteral("ids"))) {
            if (c.selectObject(id))
                ++count;
        }
    }
    setResult(reply, count);
}

void selectedObjects(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    // Found by walking the document and asking about each object, so the ids come in document
    // order, not in the order they were selected.
    QList<quint64> ids;
    if (c.document && c.isObjectSelected) {
        for (const auto& object : c.document->objects()) {
            if (object && c.isObjectSelected(object->id()))
                ids << object->id();
        }
    }
    setResult(reply, idArray(ids));
}

void clearSelection(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    runIfSet(c.clearSelection, reply);
}

// ---- arrangement -----------------------------------------------------------------

void alignObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // Built once, on the first call. Keys must stay in lower case, since the client's word is
    // lowered before the lookup: "HCenter" finds "hcenter", while a key with a capital would never
    // match.
    static const QHash<QString, CommandExecutor::AlignMode> kModes = {
        {QStringLiteral("left"), CommandExecutor::AlignLeft},
        {QStringLiteral("hcenter"), CommandExecutor::AlignHCenter},
        {QStringLiteral("right"), CommandExecutor::AlignRight},
        {QStringLiteral("top"), CommandExecutor::AlignTop},
        {QStringLiteral("vcenter"), CommandExecutor::AlignVCenter},
        {QStringLiteral("bottom"), CommandExecutor::AlignBottom},
    };
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}, {"mode", K::String}}))
        return;
    const QList<quint64> ids = RpcParams::idList(p, QStringLiteral("ids"));
    const QString word = RpcParams::string(p, QStringLiteral("mode")).toLower();
    const auto mode = kModes.constFind(word);
    // Unlike the spacing of distributeObjects, the mode has no default: any word outside the
    // table, the empty one included, is an error that quotes the lowered word.
    if (mode == kModes.constEnd()) {
        setError(reply, QStringLiteral("Invalid align mode: %1").arg(word), kParamError);
        return;
    }
    if (CommandExecutor* e = executorOf(c))
        e->alignObjects(ids, mode.value());
    setResult(reply, true);
}

void distributeObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    // A "spacing" of the wrong kind would read as the empty one, centres.
    if (RpcMethods::refuseWrongKeys(p, reply, {{"ids", K::IdList}, {"mode", K::String}, {"spacing", K::String}}))
        return;
    const QList<quint64> ids = RpcParams::idList(p, QStringLiteral("ids"));
    const QString modeWord = RpcParams::string(p, QStringLiteral("mode")).toLower();
    const QString spacingWord = RpcParams::string(p, QStringLiteral("spacing")).toLower();
    // These starting values stand for "horizontal" and for "center" or an empty spacing; the tests
    // below only change them for the other words.
    CommandExecutor::DistributeMode mode = CommandExecutor::DistributeHorizontal;
    CommandExecutor::DistributeSpacing spacing = CommandExecutor::DistributeCentres;
    // Both words are judged before anything is answered, so one error covers either. "Vertical"
    // with "edge" gives equal gaps along the vertical, "vertical" with "gap" is refused, and an
    // empty mode is refused although an empty spacing is fine.
    bool valid = true;
    if (modeWord == QLatin1String("vertical"))
        mode = CommandExecutor::DistributeVertical;
    else if (modeWord != QLatin1String("horizontal"))
        valid = false;
    if (spacingWord == QLatin1String("edge"))
        spacing = CommandExecutor::DistributeGaps;
    else if (!spacingWord.isEmpty() && spacingWord != QLatin1String("center"))
        valid = false;
    if (!valid) {
        setError(reply, QStringLiteral("Invalid mode/spacing"), kParamError);
        return;
    }
    if (CommandExecutor* e = executorOf(c))
        e->distributeObjects(ids, mode, spacing);
    setResult(reply, true);
}

void arrayObjects(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"ids", K::IdList}, {"cols", K::Integer}, {"rows", K::Integer},
                                     {"dx", K::Number}, {"dy", K::Number}}))
        return;
    // Stays empty without an executor, so the client then gets an empty array and not an error.
    // Columns and rows fall back to 1 when left out.
    QList<quint64> ids;
    if (CommandExecutor* e = executorOf(c))
        ids = e->arrayRectangular(RpcParams::idList(p, QStringLiteral("ids")),
                                  RpcParams::integer(p, QStringLiteral("cols"), 1),
                                  RpcParams::integer(p, QStringLiteral("rows"), 1),
                                  RpcParams::number(p, QStringLiteral("dx")), RpcParams::number(p, QStringLiteral("dy")));
    setResult(reply, idArray(ids));
}

void arrayRadial(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"ids", K::IdList}, {"count", K::Integer}, {"cx", K::Number}, {"cy", K::Number},
                                     {"totalAngle", K::Number}, {"rotate", K::Switch}}))
        return;
    // With only ids and a centre given, the fallbacks ask for a count of 2 over a full 360 degrees
    // with rotation on. A client that wants the objects to keep their orientation must send rotate
    // as false.
    const bool rotate = RpcParams::boolean(p, QStringLiteral("rotate"), true);
    const double totalAngle = RpcParams::number(p, QStringLiteral("totalAngle"), 360.0);
    const QPointF centre(RpcParams::number(p, QStringLiteral("cx")), RpcParams::number(p, QStringLiteral("cy")));
    const int count = RpcParams::integer(p, QStringLiteral("count"), 2);
    QList<quint64> ids;
    if (CommandExecutor* e = executorOf(c))
        ids = e->arrayRadial(RpcParams::idList(p, QStringLiteral("ids")), count, centre, totalAngle, rotate);
    setResult(reply, idArray(ids));
}

} // namespace

// The names are what clients call, so renaming one breaks them. The handlers entered with insert
// all edit through the executor; those entered with insertFree only read the document or use the
// view and selection callbacks. A new method should be placed by the same split.
void RpcMethods::addArrangeMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("setObjectPosition"), setObjectPosition);
    table.insert(QStringLiteral("setObjectRotation"), setObjectRotation);
    table.insert(QStringLiteral("setObjectScale"), setObjectScale);
    table.insert(QStringLiteral("setObjectVisible"), setObjectVisible);
    table.insert(QStringLiteral("setObjectName"), setObjectName);
    table.insert(QStringLiteral("setObjectLayerId"), setObjectLayerId);
    table.insert(QStringLiteral("setBitmapLayer"), setBitmapLayer);
    table.insertFree(QStringLiteral("viewZoomToFit"), viewZoomToFit);
    table.insertFree(QStringLiteral("viewResetZoom"), viewResetZoom);
    table.insertFree(QStringLiteral("viewFitMarkArea"), viewFitMarkArea);
    table.insertFree(QStringLiteral("viewState"), viewState);
    table.insertFree(QStringLiteral("layerIds"), layerIds);
    table.insertFree(QStringLiteral("layerObjectCount"), layerObjectCount);
    table.insert(QStringLiteral("setObjectsLayer"), setObjectsLayer);
    table.insert(QStringLiteral("groupObjects"), groupObjects);
    table.insert(QStringLiteral("ungroupObject"), ungroupObject);
    // Entered as free although its neighbours are not: it only reads a group's children.
    table.insertFree(QStringLiteral("groupChildren"), groupChildren);
    table.insertFree(QStringLiteral("selectObjects"), selectObjects);
    table.insertFree(QStringLiteral("selectedObjects"), selectedObjects);
    table.insertFree(QStringLiteral("clearSelection"), clearSelection);
    table.insert(QStringLiteral("alignObjects"), alignObjects);
    table.insert(QStringLiteral("distributeObjects"), distributeObjects);
    table.insert(QStringLiteral("arrayObjects"), arrayObjects);
    table.insert(QStringLiteral("arrayRadial"), arrayRadial);
}
