// Canvas gestures over the objects of the canvas benchmark with 1,000 of
// them selected, in a shown 1920 x 1080 canvas view at 4 px/mm: the time per
// move of a selection drag with the view's repaint of what the move changed
// (a pixel a move, as the mouse goes, and for the band also part of one),
// beside a full repaint of the view with nothing and with those selected,
// for a band of objects and for objects spread over the view; per move of a handle rotation;
// per trim hover on a target crossed by 1,000 lines; the drag's commit, undo
// and redo; and the full repaint in the states that once lost the scene's
// index: after a drag with nothing selected, and with the objects added one
// at a time to a shown document instead of in one batch, at 4 and 20 px/mm.
// Figures only.

#include "canvasbenchobjects.h"

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsSceneMouseEvent>
#include <QTextStream>

using namespace CanvasBench;

namespace {

constexpr int kSelected = 1000;
constexpr int kMoves = 50;
constexpr int kTrimLines = 1000;
constexpr int kHoverMoves = 50;
constexpr int kRepaints = 20;
constexpr double kZoom = 4.0;      // px/mm
constexpr double kCloseZoom = 20.0; // px/mm
constexpr double kStep = 1.0 / kZoom; // mm, a pixel
constexpr double kPartStep = 0.2;     // mm, 0.8 pixel

void send(QGraphicsScene& scene, QEvent::Type type, const QPointF& p, Qt::MouseButtons held,
          Qt::KeyboardModifiers modifiers = {})
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(p);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(held);
    event.setModifiers(modifiers);
    QApplication::sendEvent(&scene, &event);
}

// The canvas as the main window shows it, 1920 x 1080 pixels centred on the
// origin.
struct Canvas
{
    MarkScene scene;
    MarkView view;

    explicit Canvas(MarkDocument* doc)
    {
        scene.setDocument(doc);
        view.setScene(&scene);
        view.setTransform(QTransform::fromScale(kZoom, kZoom));
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(1920, 1080);
        view.show();
        view.centerOn(0, 0);
        // The items of a large document come in slices; the figures are
        // for all of them.
        while (scene.pendingItemCount() > 0)
            QCoreApplication::processEvents();
        settle();
    }
    // Whatever the last step left to draw, drawn.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Full repaints of the view, after a first one that fills the hatches'
    // caches.
    double repaintMs(double zoom = kZoom)
    {
        view.setTransform(QTransform::fromScale(zoom, zoom));
        view.centerOn(0, 0);
        settle();
        view.viewport()->repaint();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRepaints; ++i)
            view.viewport()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6 / kRepaints;
        view.setTransform(QTransform::fromScale(kZoom, kZoom));
        view.centerOn(0, 0);
        settle();
        return ms;
    }
    // Shift-press on empty canvas, then the mean time of a move of the
    // selection drag, each move drawn as the view draws it from the damage
    // the move reported. The button stays down. The moves go a whole pixel
    // at a time, as the mouse's do (kStep), or a part of one.
    double dragMoveMs(const QPointF& start, double step = kStep)
    {
        send(scene, QEvent::GraphicsSceneMousePress, start, Qt::LeftButton, Qt::ShiftModifier);
        settle();
        QElapsedTimer timer;
        timer.start();
        for (int i = 1; i <= kMoves; ++i) {
            send(scene, QEvent::GraphicsSceneMouseMove, start + QPointF(i * step, 0), Qt::LeftButton);
            settle();
        }
        return timer.nsecsElapsed() / 1e6 / kMoves;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppSettings::instance()->setMarkAreaSize(kField, kField);
    MarkDocument doc;
    fillDocument(doc);
    Canvas canvas(&doc);
    MarkScene& scene = canvas.scene;
    out << "items in the scene: " << scene.items().size() << "\n";

    // The selection's three figures side by side: a repaint with nothing
    // selected, with 1,000 selected, and a move of a drag of those 1,000,
    // for a band of them (the last 1,000 squares: plain ones, away from the
    // polylines, at the foot of the view) and for 1,000 spread over the
    // whole field (every tenth object).
    const double noneMs = canvas.repaintMs();
    QList<quint64> spread;
    for (int i = 0; i < kObjects; i += kObjects / kSelected)
        spread << doc.objects().at(std::size_t(i))->id();
    doc.executor()->setSelectedIds(spread);
    const double spreadMs = canvas.repaintMs();
    const QPointF start(kField, kField);
    const double spreadDragMs = canvas.dragMoveMs(start);
    send(scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(kMoves * kStep, 0), Qt::NoButton);
    doc.executor()->undo();
    Canvas::settle();

    QList<quint64> ids;
    for (int i = kObjects - kSelected; i < kObjects; ++i)
        ids << doc.objects().at(std::size_t(i))->id();
    doc.executor()->setSelectedIds(ids);
    const double bandMs = canvas.repaintMs();
    const double bandPartDragMs = canvas.dragMoveMs(start, kPartStep);
    send(scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(kMoves * kPartStep, 0), Qt::NoButton);
    doc.executor()->undo();
    Canvas::settle();
    const double bandDragMs = canvas.dragMoveMs(start);

    out << "1,000 of 10,000 selected, 1920 x 1080 at 4 px/mm:\n";
    print("repaint, none selected", noneMs, 3);
    print("repaint, 1,000 spread selected", spreadMs, 3);
    print("drag move of the spread 1,000 with repaint", spreadDragMs, 3);
    print("repaint, 1,000 in a band selected", bandMs, 3);
    print("drag move of the band with repaint", bandDragMs, 3);
    print("  the same by 0.8 pixel a move", bandPartDragMs, 3);
    out << "\n";
    print("repaint, none selected, 20 px/mm", canvas.repaintMs(kCloseZoom), 3);
    QElapsedTimer timer;
    timer.start();
    send(scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(kMoves * kStep, 0), Qt::NoButton);
    print("drag commit", timer.nsecsElapsed() / 1e6, 3);
    timer.restart();
    doc.executor()->undo();
    print("drag undo", timer.nsecsElapsed() / 1e6, 3);
    timer.restart();
    doc.executor()->redo();
    print("drag redo", timer.nsecsElapsed() / 1e6, 3);
    print("repaint, 1,000 selected, after the drag", canvas.repaintMs(), 3);
    doc.executor()->setSelectedIds({});
    print("repaint, none selected, after the drag", canvas.repaintMs(), 3);
    print("repaint, none, after the drag, 20 px/mm", canvas.repaintMs(kCloseZoom), 3);
    doc.executor()->setSelectedIds(ids);

    // Handle rotation of the selection.
    const QPointF handle = scene.multiRotateHandleCenter();
    const QPointF pivot = scene.computeSelectionUnionBounds().center();
    send(scene, QEvent::GraphicsSceneMousePress, handle, Qt::LeftButton);
    const double radius = QLineF(pivot, handle).length();
    timer.restart();
    for (int i = 1; i <= kMoves; ++i) {
        const double a = -M_PI / 2 + i * 0.01;
        send(scene, QEvent::GraphicsSceneMouseMove, pivot + QPointF(std::cos(a), std::sin(a)) * radius,
             Qt::LeftButton);
    }
    print("rotation move", timer.nsecsElapsed() / 1e6 / kMoves, 3);
    out << "  rotating: " << (scene.isRotating() ? "yes" : "no") << "\n";
    send(scene, QEvent::GraphicsSceneMouseRelease, handle, Qt::NoButton);

    // Trim hover on a long bar crossed by 1,000 lines, beside the grid.
    {
        MarkDocument::BatchGuard batch(&doc);
        auto bar = std::make_unique<MarkShape>();
        bar->setRect(QRectF(0, 0, kTrimLines * 0.5, 5));
        bar->setPosition(QPointF(-kField / 2, kField / 2 + 20));
        doc.addObject(std::move(bar));
        for (int i = 0; i < kTrimLines; ++i) {
            auto line = std::make_unique<MarkShape>();
            const double x = -kField / 2 + 0.25 + i * 0.5;
            line->setLine(QLineF(x, kField / 2 + 15, x, kField / 2 + 30));
            doc.addObject(std::move(line));
        }
    }
    const QRectF bar = doc.objects().at(kObjects)->worldBounds();
    int hovered = 0;
    timer.restart();
    for (int i = 0; i < kHoverMoves; ++i) {
        scene.updateTrimHover(QPointF(bar.left() + 0.1 + i * 0.5, bar.top()));
        hovered += scene.trimHoverPath().isEmpty() ? 0 : 1;
    }
    print("trim hover", timer.nsecsElapsed() / 1e6 / kHoverMoves, 3);
    out << "  hovered: " << hovered << " of " << kHoverMoves << "\n";

    // The same objects added one at a time to a document already shown,
    // each drawn before the next comes.
    {
        MarkDocument single;
        single.setGeometryDebounceMs(0);
        Canvas shown(&single);
        for (int i = 0; i < kObjects; ++i) {
            single.addObject(makeObject(i));
            Canvas::settle();
        }
        print("repaint, none, one by one", shown.repaintMs(), 3);
        print("repaint, none, one by one, 20 px/mm", shown.repaintMs(kCloseZoom), 3);
    }
    return 0;
}
