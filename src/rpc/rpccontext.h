#pragma once

#include "controller/markoptions.h"
#include "import/importgeometry.h"
#include "import/importtask.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <utility>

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

    // A reply given after the method returned; set by the dispatcher when
    // the server lets the request be answered later. A method whose work
    // ends later takes it (takeLater) and calls it once; the request then
    // has no reply of its own.
    using Answer = std::function<void(const QJsonObject& reply)>;
    Answer later;
    bool answersLater = false;
    Answer takeLater()
    {
        answersLater = bool(later);
        return std::exchange(later, Answer());
    }

    // The window's CAD import off the GUI thread: `done` comes on the GUI
    // thread once the objects are in (canvas refreshed) or the import was
    // given up on; empty: the importer's own, on the calling thread. And the
    // canvas refresh after such an import, with its timing line (empty: no canvas).
    std::function<void(const QString& path, const ImportOptions& options,
                       std::function<void(const ImportTask::Outcome&)> done)>
        importCadLater;
    std::function<void()> refreshAfterImport;
    // True while an import reads or converts off the GUI thread: edits are
    // then refused with the busy reply, as while marking (empty: never).
    std::function<bool()> importRunning;
};
