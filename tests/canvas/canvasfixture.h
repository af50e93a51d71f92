#pragma once

#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "document/markdocument.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QList>

namespace CanvasTest {

// A scene over a document, seen through a plain view scaled to px pixels
// per millimetre (the scale the items and handles take their sizes from).
struct Canvas
{
    MarkDocument doc;
    MarkScene scene;
    QGraphicsView view;

    explicit Canvas(double px = 1.0)
        : view(&scene)
    {
        view.setTransform(QTransform::fromScale(px, px));
    }
    void attach() { scene.setDocument(&doc); }
    PathItem* item(quint64 id) const { return static_cast<PathItem*>(scene.itemForObject(id)); }
    // One published selection change.
    void select(const QList<quint64>& ids)
    {
        MarkScene::SelectionBatchGuard guard(&scene);
        scene.clearSelection();
        for (const quint64 id : ids)
            item(id)->setSelected(true);
    }
};

// A left double click in the middle of the item.
inline void doubleClick(QGraphicsScene& scene, QGraphicsItem* item)
{
    QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
    event.setButton(Qt::LeftButton);
    event.setButtons(Qt::LeftButton);
    event.setScenePos(item->sceneBoundingRect().center());
    scene.sendEvent(item, &event);
}

} // namespace CanvasTest
