#pragma once

#include "controller/markoptions.h"
#include "import/importgeometry.h"

#include <QString>

#include <functional>

class MarkController;
class MarkCoordinator;
class MarkDocument;
class NumberingController;

// What the RPC methods reach of the main window: its components and its own
// marking start and abort paths. Any member may be missing (null pointer,
// empty function); the methods then answer as the window without it would.
struct RpcContext
{
    MarkDocument* document = nullptr;
    MarkController* controller = nullptr;
    MarkCoordinator* coordinator = nullptr;
    NumberingController* numbering = nullptr;

    // The window's start path: true when the job was started; a refusal
    // leaves its code (above 0) and text behind for lastStartError.
    std::function<bool(const MarkOptions& options)> startMarking;
    std::function<void()> abortMarking;

    struct StartError
    {
        int code = 0;
        QString text;
    };
    std::function<StartError()> lastStartError;

    // The canvas: its selection holds only the top-level objects that have
    // a scene item. selectObject answers whether the object had one.
    std::function<void()> clearSelection;
    std::function<bool(quint64 id)> selectObject;
    std::function<bool(quint64 id)> isObjectSelected;

    // The canvas view; the view itself ignores a zoom while locked.
    struct ViewState
    {
        double scale = 0.0;
        double dx = 0.0;
        double dy = 0.0;
        int viewportW = 0;
        int viewportH = 0;
    };
    std::function<void()> viewZoomToFit;
    std::function<void()> viewResetZoom;
    std::function<void()> viewFitMarkArea;
    std::function<ViewState()> viewState;

    // The window's CAD reader and importer (empty: the importer's own), and
    // its canvas refresh after an import with the timing line (empty: no canvas).
    std::function<GeometryImporter::ParseResult(const QString& path)> parseCadFile;
    std::function<GeometryImporter::Result(MarkDocument* document, const ImportGeometry& geometry,
                                           const ImportOptions& options)>
        importCadGeometry;
    std::function<void()> refreshAfterImport;
    // True while an import reads or converts off the GUI thread: edits are
    // then refused with the busy reply, as while marking (empty: never).
    std::function<bool()> importRunning;
};
