#pragma once

#include "import/ezd/ezdparser.h"
#include "import/importgeometry.h"
#include "import/importtask.h"

class MarkDocument;
class QWidget;

// What the CAD import action needs of the vector importer and its options
// dialog, and of the EZD reader. The main window holds one that is not its
// own; tests hand it a double. parseFile and parseEzd are called on a worker
// thread, everything else on the GUI thread.
class CadImportServices
{
public:
    // The options dialog's answer; the getters' values when accepted.
    struct DialogChoice
    {
        bool accepted = false;
        int mode = 0;
        bool circleAsEllipse = false;
        bool mapLayerToLayer = false;
        bool substituteMissingFont = false;
    };

    virtual ~CadImportServices() = default;

    virtual GeometryImporter::ParseResult parseFile(const QString& path) = 0;
    // Runs the modal import-options dialog for the parsed file.
    virtual DialogChoice runImportDialog(const QString& format, const QString& filePath,
                                         const ImportGeometry& geometry, QWidget* parent) = 0;
    virtual GeometryImporter::Result importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                                      const ImportOptions& options) = 0;
    // The same import with its long part off the GUI thread while `waiter`
    // keeps the event loop running; `*cancelled` when given up on, and then
    // nothing changed. Unless overridden it is importToDocument.
    virtual GeometryImporter::Result importInBackground(MarkDocument* document, const ImportGeometry& geometry,
                                                        const ImportOptions& options, ImportTask::Waiter& waiter,
                                                        bool* cancelled)
    {
        Q_UNUSED(waiter);
        if (cancelled)
            *cancelled = false;
        return importToDocument(document, geometry, options);
    }

    // The same import started without waiting (the RPC's road): the job
    // makes the shapes, `commit` adds them once it has finished. Unless
    // overridden the job does nothing and `commit` is importToDocument.
    virtual ImportTask::Conversion startImport(MarkDocument* document, const ImportGeometry& geometry,
                                               const ImportOptions& options)
    {
        ImportTask::Conversion conversion;
        conversion.job = std::make_unique<ImportTask::Job>([](ImportTask::Progress&) {});
        conversion.commit = [this, document, geometry, options] { return importToDocument(document, geometry, options); };
        return conversion;
    }

    // The EZD reader is the landed one unless a test replaces it.
    virtual EzdParser::Result parseEzd(const QString& path) { return EzdParser::parseFile(path); }
    virtual LaserParams toLaserParams(const EzdPen& pen, const LaserParams& base)
    {
        return EzdParser::toLaserParams(pen, base);
    }
};
