/*
 * Forwards each step of a CAD import to the code that does it, so that a subclass can replace
 * single steps, and adds logic of its own only where the options dialog's answers are collected.
 */
#include "import/cadimportbackend.h"

#include "canvas/prompts.h"
#include "import/cadimportdialog.h"
#include "import/ezd/ezdfilelog.h"

GeometryImporter::ParseResult CadImportBackend::parseFile(const QString& path)
{
    return GeometryImporter::parseFile(path);
}

bool CadImportBackend::runOptionsDialog(const QString& format, const QString& path, const ImportGeometry& geometry,
                                        QWidget* parent, Choice* choice)
{
    CadImportDialog dialog(format, path, geometry, parent);
    if (Prompts::instance().runDialog(&dialog) != QDialog::Accepted)
        return false;
    // Filled only after acceptance, so a cancelled dialog leaves the caller's choice as it was; a
    // null choice is allowed. The values are copied now because the dialog is destroyed on return.
    if (choice) {
        choice->mode = dialog.mode();
        choice->circleAsEllipse = dialog.circleAsEllipse();
        choice->substituteMissingFont = dialog.substituteMissingFont();
        choice->mapLayerToLayer = dialog.mapLayerToLayer();
    }
    return true;
}

GeometryImporter::Result CadImportBackend::importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                                            const ImportOptions& options)
{
    return GeometryImporter::importToDocument(document, geometry, options);
}

EzdParser::Result CadImportBackend::parseEzd(const QString& path)
{
    return EzdParser::parseFile(path);
}

LaserParams CadImportBackend::toLaserParams(const EzdPen& pen, const LaserParams& base)
{
    return EzdParser::toLaserParams(pen, base);
}

void CadImportBackend::fileLog(const QString& line)
{
    ezdFileLog(line);
}
