/*
 * Adapts the CAD and EZD import interface to the classes that do the work. Parsing, the options
 * dialog, the direct import and the pen conversion go to the one CadImportBackend held here, so
 * that object is used from the worker thread as well as the GUI thread. The two conversions that
 * run off the GUI thread bypass it and go to ImportTask's static functions, replacing the base
 * class's synchronous fallbacks.
 */
#pragma once

#include "app/cadimportservices.h"
#include "import/cadimportbackend.h"

// The window's own CAD import: the real reader, options dialog, importer and
// EZD reader behind the narrow interface the import action speaks.
class BackendCadImportServices : public CadImportServices
{
public:
    GeometryImporter::ParseResult parseFile(const QString& path) override { return m_backend.parseFile(path); }

    DialogChoice runImportDialog(const QString& format, const QString& filePath, const ImportGeometry& geometry,
                                 QWidget* parent) override
    {
        CadImportBackend::Choice choice;
        DialogChoice out;
        out.accepted = m_backend.runOptionsDialog(format, filePath, geometry, parent, &choice);
        // The mode and flags are copied only on acceptance; a cancelled dialog returns
        // DialogChoice's defaults with accepted false.
        if (out.accepted) {
            out.mode = int(choice.mode);
            out.circleAsEllipse = choice.circleAsEllipse;
            out.mapLayerToLayer = choice.mapLayerToLayer;
            out.substituteMissingFont = choice.substituteMissingFont;
        }
        return out;
    }

    GeometryImporter::Result importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                              const ImportOptions& options) override
    {
        return m_backend.importToDocument(document, geometry, options);
    }

    GeometryImporter::Result importInBackground(MarkDocument* document, const ImportGeometry& geometry,
                                                const ImportOptions& options, ImportTask::Waiter& waiter,
                                                bool* cancelled) override
    {
        // The waiter and the cancelled pointer pass through untouched, so running the event loop
        // and reporting a cancel are left to ImportTask.
        return ImportTask::importInBackground(document, geometry, options, waiter, cancelled);
    }

    ImportTask::Conversion startImport(MarkDocument* document, const ImportGeometry& geometry,
                                       const ImportOptions& options) override
    {
        return ImportTask::startImport(document, geometry, options);
    }

    EzdParser::Result parseEzd(const QString& path) override { return m_backend.parseEzd(path); }
    LaserParams toLaserParams(const EzdPen& pen, const LaserParams& base) override
    {
        return m_backend.toLaserParams(pen, base);
    }

private:
    CadImportBackend m_backend;
};
