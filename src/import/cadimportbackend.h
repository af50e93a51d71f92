#pragma once

#include "import/ezd/ezdparser.h"
#include "import/importgeometry.h"

#include <QString>

class MarkDocument;
class QWidget;

// The real calls behind the main window's CAD import: the reader, the
// options dialog, the importer and the EZD reader for the pens. The dialog
// runs through Prompts, so tests answer it without showing a widget.
class CadImportBackend
{
public:
    virtual ~CadImportBackend() = default;

    // What the options dialog decided.
    struct Choice
    {
        ImportOptions::Mode mode = ImportOptions::OneObject;
        bool circleAsEllipse = false;
        bool substituteMissingFont = false;
        bool mapLayerToLayer = false;
    };

    virtual GeometryImporter::ParseResult parseFile(const QString& path);
    // True with the choice filled when the dialog was accepted.
    virtual bool runOptionsDialog(const QString& format, const QString& path, const ImportGeometry& geometry,
                                  QWidget* parent, Choice* choice);
    virtual GeometryImporter::Result importToDocument(MarkDocument* document, const ImportGeometry& geometry,
                                                      const ImportOptions& options);
    virtual EzdParser::Result parseEzd(const QString& path);
    virtual LaserParams toLaserParams(const EzdPen& pen, const LaserParams& base);
    virtual void fileLog(const QString& line);
};
