// Bitmap and CAD import without a dialog: every option comes from the
// request. A failed bitmap shows only in the result (0); a refused CAD file,
// or one given up on, answers its empty list with the reason. A CAD import
// that runs off the GUI thread is answered from its end.
#include "rpc/rpcmethods.h"
#include "rpc/rpcparams.h"

#include "document/markdocument.h"
#include "import/importgeometry.h"
#include "import/importtask.h"
#include "import/readerfile.h"
#include "objects/markimage.h"
#include "platform/regularfile.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <memory>

using RpcMethods::setResult;
using K = RpcParams::Kind;

namespace {

constexpr int kImportRefused = 15;

QString pathOf(const QJsonObject& p)
{
    return RpcParams::string(p, QStringLiteral("path"));
}

// Every key of the options at its kind: "preservePosition": "true" read as
// false would move the design to the origin.
QString importOptionsWrongKind(const QJsonObject& o)
{
    const QString key = RpcParams::wrongKind(
        o, {{"mode", K::Integer}, {"circleAsEllipse", K::Switch}, {"mapLayerToLayer", K::Switch},
            {"startLayer", K::Integer}, {"defaultLayerId", K::String}, {"substituteMissingFont", K::Switch},
            {"filterFillLines", K::Switch}, {"targetCenterX", K::Number}, {"targetCenterY", K::Number},
            {"preservePosition", K::Switch}});
    if (!key.isEmpty())
        return key;
    // Only a string of decimal digits: a JSON number cannot carry every
    // 64-bit value exactly.
    const auto layer = o.constFind(QLatin1String("defaultLayerId"));
    if (layer != o.constEnd() && !RpcParams::isKind(layer.value(), K::Id))
        return QStringLiteral("defaultLayerId");
    return QString();
}

ImportOptions importOptionsFromJson(const QJsonObject& o)
{
    ImportOptions options;
    options.mode = ImportOptions::Mode(RpcParams::integer(o, QStringLiteral("mode")));
    options.circleAsEllipse = RpcParams::boolean(o, QStringLiteral("circleAsEllipse"));
    options.mapLayerToLayer = RpcParams::boolean(o, QStringLiteral("mapLayerToLayer"), true);
    options.startLayer = RpcParams::integer(o, QStringLiteral("startLayer"));
    options.defaultLayerId = RpcParams::id(o, QStringLiteral("defaultLayerId"));
    options.substituteMissingFont = RpcParams::boolean(o, QStringLiteral("substituteMissingFont"), true);
    options.filterFillLines = RpcParams::boolean(o, QStringLiteral("filterFillLines"));
    options.targetCenterX = RpcParams::number(o, QStringLiteral("targetCenterX"));
    options.targetCenterY = RpcParams::number(o, QStringLiteral("targetCenterY"));
    options.preservePosition = RpcParams::boolean(o, QStringLiteral("preservePosition"), true);
    return options;
}

void importImage(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply,
                                    {{"path", K::String}, {"cx", K::Number}, {"cy", K::Number}, {"width", K::Number}}))
        return;
    const QString path = pathOf(p);
    auto image = std::make_unique<MarkImage>();
    if (!c.document || !image->loadFromFile(path)) { // refuses what is no regular file
        setResult(reply, 0);
        return;
    }
    ImageImportOptions options;
    options.position = QPointF(RpcParams::number(p, QStringLiteral("cx")), RpcParams::number(p, QStringLiteral("cy")));
    options.targetWidth = RpcParams::number(p, QStringLiteral("width"));
    options.layerId = quint64(c.document->currentLayer());
    const GeometryImporter::Result result =
        GeometryImporter::importImageToDocument(c.document, std::move(image), options);
    setResult(reply, result.ok && !result.objectIds.isEmpty() ? qint64(result.objectIds.first()) : 0);
}

// The list keeps its shape; the reason beside it tells a refusal from a
// drawing with nothing in it.
void setCadReply(const ImportTask::Outcome& outcome, QJsonObject& reply)
{
    QJsonArray ids;
    QString refusal;
    QString warning;
    if (!outcome.read) {
        refusal = outcome.readError;
    } else {
        // No success check: what an import added before it failed is in
        // the document, so it is answered all the same.
        for (const quint64 id : outcome.result.objectIds)
            ids.append(qint64(id));
        if (!outcome.result.ok && ids.isEmpty())
            refusal = outcome.result.error;
        warning = outcome.result.warning;
    }
    // Given up on (a quit): the file was not found empty, and the client
    // must not take it so.
    if (outcome.cancelled) {
        ids = QJsonArray();
        refusal = QString::fromLatin1(ImportTask::kCancelledText);
        warning.clear();
    }
    setResult(reply, ids);
    if (!refusal.isEmpty())
        RpcMethods::setError(reply, refusal, kImportRefused);
    if (!warning.isEmpty())
        reply.insert(QStringLiteral("warning"), warning);
}

void importCad(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    if (RpcMethods::refuseWrongKeys(p, reply, {{"path", K::String}, {"options", K::Object}})
        || RpcMethods::refuseWrongKind(importOptionsWrongKind(RpcParams::object(p, QStringLiteral("options"))), reply))
        return;
    const QString path = pathOf(p);
    const ImportOptions options = importOptionsFromJson(RpcParams::object(p, QStringLiteral("options")));
    if (!c.document) {
        setResult(reply, QJsonArray());
        return;
    }
    ImportTask::Outcome outcome;
    // The client names any path; opening a FIFO or a device would stall a
    // reading thread until someone writes to it, so only regular files are read.
    if (!RegularFile::isRegular(path)) {
        outcome.readError = ReaderFile::cannotOpenText(path);
        setCadReply(outcome, reply);
        return;
    }
    if (c.importCadLater && c.later) {
        // Answered from the import's end, whatever the GUI thread does
        // meanwhile (a dialog, a question): nothing here waits for it.
        c.importCadLater(path, options, [answer = c.takeLater()](const ImportTask::Outcome& ended) {
            QJsonObject later;
            setCadReply(ended, later);
            answer(later);
        });
        return;
    }
    // Answered at once: read and imported on this thread.
    GeometryImporter::ParseResult parsed = GeometryImporter::parseFile(path);
    // A large model takes long to free: not on the GUI thread.
    const auto releaseParsed = qScopeGuard([&parsed] { ImportTask::releaseAside(std::move(parsed)); });
    outcome.read = parsed.ok;
    outcome.readError = parsed.error;
    outcome.cancelled = parsed.cancelled;
    if (parsed.ok) {
        outcome.result = GeometryImporter::importToDocument(c.document, parsed.geometry, options);
        outcome.cancelled = outcome.cancelled || outcome.result.cancelled;
        if (c.refreshAfterImport && !outcome.result.cancelled)
            c.refreshAfterImport();
    }
    setCadReply(outcome, reply);
}

} // namespace

void RpcMethods::addImportMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("importImage"), importImage);
    table.insert(QStringLiteral("importCad"), importCad);
}
