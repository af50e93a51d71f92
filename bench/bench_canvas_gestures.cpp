// Canvas gestures over the objects of the canvas benchmark with 1,000 of
// them selected: the time per move of a selection drag with its repaint, per
// move of a handle rotation, per trim hover on a target crossed by 1,000
// lines, and the drag's commit, undo and redo. Figures only.

#include "canvasbenchobjects.h"

#include "canvas/markscene.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTextStream>

using namespace CanvasBench;

namespace {

constexpr int kSelected = 1000;
constexpr int kMoves = 50;
constexpr int kTrimLines = 1000;
constexpr int kHoverMoves = 50;

void send(QGraphicsScene& scene, QEvent::Type type, const QPointF& p, Qt::MouseButtons held)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(p);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(held);
    QApplication::sendEvent(&scene, &event);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppSettings::instance()->setMarkAreaSize(kField, kField);
    MarkDocument doc;
    fillDocument(doc);
    MarkScene scene;
    QGraphicsView view(&scene);
    view.setTransform(QTransform::fromScale(4, 4));
    scene.setDocument(&doc);

    // The last 1,000 squares: plain ones, away from the polylines.
    QList<quint64> ids;
    for (int i = kObjects - kSelected; i < kObjects; ++i)
        ids << doc.objects().at(std::size_t(i))->id();
    doc.executor()->setSelectedIds(ids);
    QCoreApplication::processEvents();

    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QRectF source(-240, -135, 480, 270);
    const auto repaint = [&] {
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()), source);
    };

    // Shift-drag of the selection from empty canvas.
    const QPointF start(kField, kField);
    QElapsedTimer timer;
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(start);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setModifiers(Qt::ShiftModifier);
    QApplication::sendEvent(&scene, &press);
    timer.start();
    for (int i = 1; i <= kMoves; ++i) {
        send(scene, QEvent::GraphicsSceneMouseMove, start + QPointF(i * 0.2, 0), Qt::LeftButton);
        repaint();
    }
    print("drag move with repaint", timer.nsecsElapsed() / 1e6 / kMoves, 3);
    timer.restart();
    send(scene, QEvent::GraphicsSceneMouseRelease, start + QPointF(kMoves * 0.2, 0), Qt::NoButton);
    print("drag commit", timer.nsecsElapsed() / 1e6, 3);
    timer.restart();
    doc.executor()->undo();
    print("drag undo", timer.nsecsElapsed() / 1e6, 3);
    timer.restart();
    doc.executor()->redo();
    print("drag redo", timer.nsecsElapsed() / 1e6, 3);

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
    return 0;
}
