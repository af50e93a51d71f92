// Controller link, global settings and whole-document methods.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "controller/markcontroller.h"
#include "document/markdocument.h"
#include "numbering/documentsave.h"
#include "numbering/numberingcontroller.h"
#include "platform/regularfile.h"
#include "settings/appsettings.h"

#include <QFileInfo>

using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

// The state as a plain number for the reply, 0 without a controller. "waitForConnected" compares
// this number with the enum value cast the same way, so both casts have to stay alike.
int connectionState(const RpcContext& c)
{
    return c.controller ? int(c.controller->connectionState()) : 0;
}

// Counterpart for the running operation, also 0 without a controller; the idle handler registered
// below is what uses it.
int operationState(const RpcContext& c)
{
    return c.controller ? int(c.controller->operationState()) : 0;
}

// Opening a FIFO or a device for reading blocks until a writer comes, and
// would hold the GUI thread with it: only regular files are read or
// replaced.
bool isFilePath(const QString& path, bool mayBeNew)
{
    // With mayBeNew, a path where nothing exists yet passes, since saving will create the file.
    // Anything already there must still be a regular file, and an empty path never counts as new
    // but goes on to the check below.
    if (mayBeNew && !path.isEmpty() && !QFileInfo::exists(path))
        return true;
    return RegularFile::isRegular(path);
}

void connectToDevice(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"host", K::String}, {"port", K::Integer}}))
        return;
    const QString host = RpcParams::string(p, QStringLiteral("host"));
    const quint16 port = quint16(RpcParams::integer(p, QStringLiteral("port")));
    // Answers what the controller returned for this call, or false without one; the state of the
    // link is asked for separately with "connectionState".
    setResult(reply, c.controller ? c.controller->connectToDevice(host, port) : false);
}

void disconnectFromDevice(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    if (c.controller)
        c.controller->disconnectFromDevice();
    // True even without a controller, as there is then no link to end.
    setResult(reply, true);
}

void setMarkAreaSize(RpcContext&, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"w", K::Number}, {"h", K::Number}}))
        return;
    // Kept in the application's settings and not in the document, so this works with no document
    // open and clearDocument does not go through it.
    AppSettings::instance()->setMarkAreaSize(RpcParams::number(p, QStringLiteral("w")),
                                             RpcParams::number(p, QStringLiteral("h")));
    setResult(reply, true);
}

void markAreaSize(RpcContext&, const QJsonObject&, QJsonObject& reply)
{
    const AppSettings* s = AppSettings::instance();
    setResult(reply, QJsonObject{{QStringLiteral("w"), s->markAreaWidth()}, {QStringLiteral("h"), s->markAreaHeight()}});
}

void setCurrentLayer(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"layer", K::Integer}}))
        return;
    if (c.document)
        c.document->setCurrentLayer(RpcParams::layer(p, 0)); // ignores a slot outside 0..255
    // True also when there is no document or the slot was ignored; a caller who needs to know
    // which layer holds has to ask "currentLayer".
    setResult(reply, true);
}

void clearDocument(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    if (c.document)
        c.document->reset();
    setResult(reply, true);
}

void getDocumentParams(RpcContext& c, const QJsonObject&, QJsonObject& reply)
{
    // Without a document the reply keeps its form and carries 0, so a caller can read the key in
    // either case.
    const double endTc = c.document ? c.document->documentParams().endTcUs : 0.0;
    setResult(reply, QJsonObject{{QStringLiteral("endTcUs"), endTc}});
}

void setDocumentParams(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"endTcUs", K::Number}}))
        return;
    if (c.document) {
        // Starts from a copy of the present parameters, because setDocumentParams takes the whole
        // set: fields that this method does not know keep their values.
        DocumentMarkParams params = c.document->documentParams();
        // A request without the key leaves the delay as it was instead of setting it to a default.
        // The set is still handed back below, then with its values unchanged.
        if (p.contains(QStringLiteral("endTcUs")))
            params.endTcUs = RpcParams::number(p, QStringLiteral("endTcUs"), params.endTcUs);
        c.document->setDocumentParams(params);
    }
    setResult(reply, true);
}

void loadDocument(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"path", K::String}}))
        return;
    const QString path = RpcParams::string(p, QStringLiteral("path"));
    // The order matters: the path is tested before loadFromFile may open it, and each step runs
    // only if the one before held. A missing document, a refused path and a failed load all give
    // the same false.
    const bool loaded = c.document && isFilePath(path, false) && c.document->loadFromFile(path);
    // Only after a successful load, since the numbering works on the objects that have just come
    // in; a failed load leaves it untouched.
    if (loaded && c.numbering)
        c.numbering->syncTextsAfterLoad(c.document);
    setResult(reply, loaded);
}

void saveDocument(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"path", K::String}}))
        return;
    const QString path = RpcParams::string(p, QStringLiteral("path"));
    // Unlike loading, the path may name a file that does not exist yet. A path that is refused is
    // answered with false and never reaches the save.
    setResult(reply, c.document && isFilePath(path, true) && DocumentSave::save(c.document, path));
}

} // namespace

// The lambdas capture nothing and take the components from the context at each call, so a missing
// one is met when the request comes. The methods that change the document all go in with insert,
// while the pure queries use insertFree; a new one should follow its kind.
void RpcMethods::addDeviceMethods(RpcMethodTable& t)
{
    t.insertFree(QStringLiteral("connectToDevice"), connectToDevice);
    t.insertFree(QStringLiteral("disconnectFromDevice"), disconnectFromDevice);
    t.insertFree(QStringLiteral("connectionState"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, connectionState(c));
    });
    t.insertFree(QStringLiteral("connectedHost"), [](RpcContext&, const QJsonObject&, QJsonObject& r) {
        // Read from the settings and not from the link, so host and port are answered while
        // disconnected too.
        setResult(r, AppSettings::instance()->controllerIp());
    });
    t.insertFree(QStringLiteral("connectedPort"), [](RpcContext&, const QJsonObject&, QJsonObject& r) {
        setResult(r, int(AppSettings::instance()->controllerPort()));
    });
    // The server answers these itself, later; a direct call gets the state now.
    t.insertFree(QStringLiteral("waitForConnected"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, connectionState(c) == int(MarkController::ConnectionState::Connected));
    });
    // One handler under two names. It looks only at the present state, so "waitForMarkingFinished"
    // is true as well when no job was ever started.
    const RpcHandler idleNow = [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, operationState(c) == int(MarkController::OperationState::Idle));
    };
    t.insertFree(QStringLiteral("waitForMarkingFinished"), idleNow);
    t.insertFree(QStringLiteral("waitForIdle"), idleNow);
    t.insert(QStringLiteral("setMarkAreaSize"), setMarkAreaSize);
    t.insertFree(QStringLiteral("markAreaSize"), markAreaSize);
    t.insertFree(QStringLiteral("setLaserType"), [](RpcContext&, const QJsonObject& p, QJsonObject& r) {
        if (RpcMethods::refuseWrongKeys(p, r, {{"type", K::Integer}}))
            return;
        AppSettings::instance()->setLaserType(RpcParams::integer(p, QStringLiteral("type")));
        setResult(r, true);
    });
    t.insertFree(QStringLiteral("laserType"), [](RpcContext&, const QJsonObject&, QJsonObject& r) {
        setResult(r, AppSettings::instance()->laserType());
    });
    t.insertFree(QStringLiteral("currentLayer"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        // Without a document the answer is 0, which is also a valid layer slot.
        setResult(r, c.document ? c.document->currentLayer() : 0);
    });
    t.insert(QStringLiteral("setCurrentLayer"), setCurrentLayer);
    t.insert(QStringLiteral("clearDocument"), clearDocument);
    t.insertFree(QStringLiteral("isModified"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        setResult(r, c.document && c.document->isModified());
    });
    t.insertFree(QStringLiteral("objectCount"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        // The size is cast to the signed 64-bit type that QJsonValue takes, which also gives both
        // branches one type.
        setResult(r, c.document ? qint64(c.document->objects().size()) : 0);
    });
    t.insertFree(QStringLiteral("documentFilePath"), [](RpcContext& c, const QJsonObject&, QJsonObject& r) {
        // An empty text, not a JSON null, stands for having no document.
        setResult(r, c.document ? c.document->filePath() : QString());
    });
    t.insertFree(QStringLiteral("getDocumentParams"), getDocumentParams);
    t.insert(QStringLiteral("setDocumentParams"), setDocumentParams);
    t.insert(QStringLiteral("loadDocument"), loadDocument);
    t.insert(QStringLiteral("saveDocument"), saveDocument);
}
