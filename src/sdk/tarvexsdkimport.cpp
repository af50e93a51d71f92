// CAD and EZD import.
#include "sdk/tarvexsdk.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "document/markparams.h"
#include "import/ezd/ezdparser.h"
#include "import/importgeometry.h"
#include "sdk/tarvexsdk_p.h"
#include "sdk/tarvexsdkjson.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <memory>

namespace {

// The defaults of the short forms: the document's current layer for what
// carries no layer of its own.
ImportOptions defaultOptions(const MarkDocument* document, ImportOptions::Mode mode, bool mapLayerToLayer)
{
    ImportOptions options;
    options.mode = mode;
    options.circleAsEllipse = true;
    options.mapLayerToLayer = mapLayerToLayer;
    options.defaultLayerId = document ? quint64(document->currentLayer()) : 0;
    return options;
}

// What the application is told of the options; it keeps its own placement,
// font substitution, fill filter and undo text.
QJsonObject optionsToJson(const ImportOptions& o)
{
    return {{QStringLiteral("mode"), int(o.mode)},
            {QStringLiteral("circleAsEllipse"), o.circleAsEllipse},
            {QStringLiteral("mapLayerToLayer"), o.mapLayerToLayer},
            {QStringLiteral("startLayer"), o.startLayer},
            {QStringLiteral("defaultLayerId"), QString::number(o.defaultLayerId)},
            {QStringLiteral("targetCenterX"), o.targetCenterX},
            {QStringLiteral("targetCenterY"), o.targetCenterY}};
}

// The pens the file's shapes and texts name become the laser parameters of
// the layers of the same number (from startLayer on); colours stay.
void applyPensToLayers(MarkDocument* document, const EzdParser::Result& read, int startLayer)
{
    QSet<int> used;
    for (const ImportGeometry::Element& e : read.geometry.elements)
        used.insert(e.layerIndex);
    for (const ImportGeometry::TextElement& t : read.geometry.texts)
        used.insert(t.layerIndex);
    for (const int pen : std::as_const(used)) {
        if (pen < 0 || pen >= read.pens.size() || !read.pens.at(pen).valid)
            continue;
        const int slot = pen + startLayer;
        if (slot < 0 || slot >= MarkParams::kSlotCount)
            continue;
        // The block is 64 KiB: on the heap, not the stack.
        auto block = std::make_unique<MarkParams>(document->params(slot));
        block->laser = EzdParser::toLaserParams(read.pens.at(pen), readLaserParams(*block));
        block->marker = MarkParams::kMarkerSet;
        document->executor()->setLayerParams(slot, *block);
    }
}

QList<quint64> resultIds(const QJsonObject& reply)
{
    return TarvexSdkJson::jsonToIds(reply.value(QStringLiteral("result")).toArray());
}

} // namespace

bool TarvexSDKPrivate::importModel(const ImportGeometry& geometry, double endTcUs, const ImportOptions& options,
                                   QList<quint64>* ids)
{
    // Texts are laid out or outlined with the font engine, which a process
    // without a GUI application does not have: they would be lost or crash.
    if (noGuiApplication && (!geometry.texts.isEmpty() || geometry.textCount > 0)) {
        storeError(TarvexSDK::ErrorCode::Unsupported, noGuiTextMessage());
        return false;
    }
    const GeometryImporter::Result result = GeometryImporter::importToDocument(document, geometry, options);
    if (!result.ok) {
        fail(TarvexSDK::ErrorCode::Internal, result.error);
        return false;
    }
    if (endTcUs > 0) {
        DocumentMarkParams params = document->documentParams();
        params.endTcUs = endTcUs;
        document->setDocumentParams(params);
    }
    *ids = result.objectIds;
    return true;
}

QList<quint64> TarvexSDK::importCad(const QString& path, const ImportOptions& options)
{
    if (d->isRemote()) {
        // A large file takes the application a while; giving up early would
        // make a retry import it twice.
        const QJsonObject reply = d->call(QStringLiteral("importCad"),
                                          {{QStringLiteral("path"), path},
                                           {QStringLiteral("options"), optionsToJson(options)}},
                                          TarvexSDKPrivate::kRemoteFileTimeoutMs);
        return reply.contains(QStringLiteral("error")) ? QList<quint64>() : resultIds(reply);
    }
    if (!d->requireEditable())
        return {};
    QList<quint64> ids;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("ezd")) {
        const EzdParser::Result read = EzdParser::parseFile(path);
        if (!read.ok) {
            setError(ErrorCode::FileCorrupted, read.error);
            return {};
        }
        if (!d->importModel(read.geometry, read.maxEndTcUs, options, &ids))
            return {};
    } else {
        const GeometryImporter::ParseResult read = GeometryImporter::parseFile(path);
        if (!read.ok) {
            setError(ErrorCode::FileCorrupted, read.error);
            return {};
        }
        if (!d->importModel(read.geometry, 0, options, &ids))
            return {};
    }
    clearError();
    return ids;
}

QList<quint64> TarvexSDK::importCad(const QString& path)
{
    if (d->isRemote()) {
        const QJsonObject reply = d->call(QStringLiteral("importCad"), {{QStringLiteral("path"), path}},
                                          TarvexSDKPrivate::kRemoteFileTimeoutMs);
        if (reply.contains(QStringLiteral("error"))) {
            setError(ErrorCode(reply.value(QStringLiteral("errorCode")).toInt()),
                     reply.value(QStringLiteral("error")).toString());
            return {};
        }
        return resultIds(reply);
    }
    return importCad(path, defaultOptions(d->document, ImportOptions::OneObject, false));
}

QList<quint64> TarvexSDK::importEzd(const QString& path, const ImportOptions& options, bool applyPens)
{
    if (d->isRemote()) {
        setError(ErrorCode::Unsupported, QStringLiteral("远程模式不支持导入 .ezd，请在主程序侧调用 importEzd"));
        return {};
    }
    if (!d->requireEditable())
        return {};
    const EzdParser::Result read = EzdParser::parseFile(path);
    if (!read.ok) {
        setError(ErrorCode::FileCorrupted, read.error);
        return {};
    }
    QList<quint64> ids;
    if (!d->importModel(read.geometry, read.maxEndTcUs, options, &ids))
        return {};
    if (applyPens && !read.pens.isEmpty() && options.mapLayerToLayer)
        applyPensToLayers(d->document, read, options.startLayer);
    clearError();
    return ids;
}

QList<quint64> TarvexSDK::importEzd(const QString& path, bool applyPens)
{
    return importEzd(path, defaultOptions(d->document, ImportOptions::PerElement, true), applyPens);
}
