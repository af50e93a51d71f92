// CAD and EZD import.
#include "sdk/tarvexsdk.h"

#include "document/markdocument.h"
#include "import/ezd/ezdparser.h"
#include "import/importgeometry.h"
#include "sdk/tarvexsdk_p.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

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

// The pen numbers the file's shapes and texts name.
QSet<int> usedPens(const ImportGeometry& geometry)
{
    QSet<int> used;
    for (const ImportGeometry::Element& e : geometry.elements)
        used.insert(e.layerIndex);
    for (const ImportGeometry::TextElement& t : geometry.texts)
        used.insert(t.layerIndex);
    return used;
}

} // namespace

bool TarvexSDKPrivate::importModel(const ImportGeometry& geometry, double endTcUs, const ImportOptions& options,
                                   QList<quint64>* ids)
{
    // Texts are laid out or outlined with the font engine, which a process
    // without a GUI application does not have: they would be lost or crash.
    if ((!geometry.texts.isEmpty() || geometry.textCount > 0) && refuseFontsWithoutGui())
        return false;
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
        return reply.contains(QStringLiteral("error")) ? QList<quint64>() : TarvexSDKPrivate::resultIds(reply);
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
        return TarvexSDKPrivate::resultIds(reply);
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
    // Each used pen becomes the laser parameters of the layer of its number
    // (from startLayer on); a layer outside 0..255 is left alone by the setter.
    if (applyPens && !read.pens.isEmpty() && options.mapLayerToLayer) {
        for (const int pen : usedPens(read.geometry)) {
            if (pen < 0 || pen >= read.pens.size() || !read.pens.at(pen).valid)
                continue;
            const int layer = pen + options.startLayer;
            setLayerLaserParams(layer, EzdParser::toLaserParams(read.pens.at(pen), layerLaserParams(layer)));
        }
    }
    clearError(); // nothing the pens recorded remains
    return ids;
}

QList<quint64> TarvexSDK::importEzd(const QString& path, bool applyPens)
{
    return importEzd(path, defaultOptions(d->document, ImportOptions::PerElement, true), applyPens);
}
