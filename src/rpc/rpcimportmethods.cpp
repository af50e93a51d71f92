// Bitmap and CAD import without a dialog: every option comes from the
// request. A failed bitmap shows only in the result (0); a refused CAD file,
// or one given up on, answers its empty list with the reason.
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

namespace {

constexpr int kImportRefused = 15;

QString pathOf(const QJsonObject& p)
{
    return RpcParams::string(p, QStringLiteral("path"));
}

// A present key is on only when it is JSON true; an absent one takes the default.
bool flagIfPresent(const QJsonObject& options, const QString& key, bool fallback)
{
    const auto it = options.constFind(key);
    return it == options.constEnd() ? fallback : it.value() == QJsonValue(true);
}

ImportOptions importOptionsFromJson(const QJsonObject& o)
{
    ImportOptions options;
    options.mode = ImportOptions::Mode(RpcParams::integer(o, QStringLiteral("mode")));
    options.circleAsEllipse = RpcParams::boolean(o, QStringLiteral("circleAsEllipse"));
    options.mapLayerToLayer = flagIfPresent(o, QStringLiteral("mapLayerToLayer"), true);
    options.startLayer = RpcParams::integer(o, QStringLiteral("startLayer"));
    // Only a string: a JSON number cannot carry every 64-bit value exactly.
    const QJsonValue layer = o.value(QStringLiteral("defaultLayerId"));
    options.defaultLayerId = layer.isString() ? RpcParams::id(layer) : 0;
    options.substituteMissingFont = flagIfPresent(o, QStringLiteral("substituteMissingFont"), true);
    options.filterFillLines = flagIfPresent(o, QStringLiteral("filterFillLines"), false);
    options.targetCenterX = RpcParams::number(o, QStringLiteral("targetCenterX"));
    options.targetCenterY = RpcParams::number(o, QStringLiteral("targetCenterY"));
    options.preservePosition = flagIfPresent(o, QStringLiteral("preservePosition"), true);
    return options;
}

void importImage(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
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

void importCad(RpcContext& c, const QJsonObject& p, QJsonObject& reply)
{
    const QString path = pathOf(p);
    const ImportOptions options = importOptionsFromJson(RpcParams::object(p, QStringLiteral("options")));
    QJsonArray ids;
    QString refusal;
    QString warning;
    // The client names any path; opening a FIFO or a device would stall the
    // GUI thread until someone writes to it, so only regular files are read.
    if (c.document && !RegularFile::isRegular(path)) {
        refusal = ReaderFile::cannotOpenText(path);
    } else if (c.document) {
        GeometryImporter::ParseResult parsed =
            c.parseCadFile ? c.parseCadFile(path) : GeometryImporter::parseFile(path);
        // A large model takes long to free: not on the GUI thread.
        const auto releaseParsed = qScopeGuard([&parsed] { ImportTask::releaseAside(std::move(parsed)); });
        GeometryImporter::Result result;
        if (parsed.ok) {
            // No success check: what an import added before it failed is in
            // the document, so it is shown and answered all the same.
            result = c.importCadGeometry ? c.importCadGeometry(c.document, parsed.geometry, options)
                                         : GeometryImporter::importToDocument(c.document, parsed.geometry, options);
            if (c.refreshAfterImport && !result.cancelled)
                c.refreshAfterImport();
            for (const quint64 id : result.objectIds)
                ids.append(qint64(id));
            if (!result.ok && ids.isEmpty())
                refusal = result.error;
            warning = result.warning;
        } else {
            refusal = parsed.error;
        }
        // Given up on (a quit): the file was not found empty, and the client
        // must not take it so.
        if (parsed.cancelled || result.cancelled) {
            ids = QJsonArray();
            refusal = QString::fromLatin1(ImportTask::kCancelledText);
            warning.clear();
        }
    }
    // The list keeps its shape; the reason beside it tells a refusal from a
    // drawing with nothing in it.
    setResult(reply, ids);
    if (!refusal.isEmpty())
        RpcMethods::setError(reply, refusal, kImportRefused);
    if (!warning.isEmpty())
        reply.insert(QStringLiteral("warning"), warning);
}

} // namespace

void RpcMethods::addImportMethods(RpcMethodTable& table)
{
    table.insert(QStringLiteral("importImage"), importImage);
    table.insert(QStringLiteral("importCad"), importCad);
}
