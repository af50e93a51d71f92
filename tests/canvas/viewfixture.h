/*
 * Drives a shown view with synthetic mouse and key events for canvas tests, and captures what it
 * paints. Positions in millimetres are mapped to viewport pixels, wrapped in events and delivered
 * synchronously, so the handlers have run by the time a call returns. The fixture keeps the held
 * buttons between calls, so presses, moves and releases must be played in the order a real mouse
 * would give. Two free functions return the viewport as an image, one by rendering it again and
 * one by reading the screen.
 */
#pragma once

#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/pathitem.h"
#include "document/markdocument.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QContextMenuEvent>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QTest>
#include <memory>

namespace CanvasTest {

// A shown view of fixed size at 4 pixels per millimetre, centred on the
// origin, so that every quarter millimetre is a whole pixel. Snapping and
// the grid are off. The scene goes before the view, as in the main window.
struct ViewCanvas
{
    static constexpr double kScale = 4.0;

    // Members are destroyed in reverse order, so the document outlives the scene that was given
    // its address.
    MarkDocument doc;
    MarkView view;
    std::unique_ptr<MarkScene> scene = std::make_unique<MarkScene>();
    // Buttons down after the latest press or release; sendAt() puts them into every mouse event as
    // its button state.
    Qt::MouseButtons held;

    ViewCanvas()
    {
        scene->setDocument(&doc);
        scene->setGridVisible(false);
        scene->setSnapGridEnabled(false);
        scene->setSnapEndpointEnabled(false);
        scene->setSnapCenterEnabled(false);
        view.setScene(scene.get());
        view.initTrimHoverItem(scene.get());
        view.setFixedSize(420, 420);
        view.setTransform(QTransform::fromScale(kScale, kScale));
        view.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&view);
        // Centring depends on the viewport size and the scale, so it comes after both are set.
        view.centerOn(0, 0);
    }

    // The cast is unchecked: the id must belong to an object whose item is a PathItem.
    PathItem* item(quint64 id) const { return static_cast<PathItem*>(scene->itemForObject(id)); }
    MarkObject* object(quint64 id) const { return doc.findById(id); }
    QPoint px(const QPointF& mm) const { return view.mapFromScene(mm); }
    // Tells whether a round trip through whole pixels loses nothing: (1.25, -3.5) mm lies 5 pixels
    // right of and 14 above the origin at this scale, and must map back unchanged.
    bool exact() const
    {
        return view.mapToScene(px(QPointF(1.25, -3.5))) == QPointF(1.25, -3.5);
    }

    void sendAt(QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        QMouseEvent event(type, QPointF(p), QPointF(view.viewport()->mapToGlobal(p)), button, held, mods);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void pressPx(const QPoint& p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        // Qt counts the pressed button in a press event's state, and leaves the released one out
        // of a release event's, so held changes before the event is sent.
        held |= button;
        sendAt(QEvent::MouseButtonPress, p, button, mods);
    }
    void releasePx(const QPoint& p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        held &= ~button;
        sendAt(QEvent::MouseButtonRelease, p, button, mods);
    }
    // A move names no button of its own; a drag shows through the held ones.
    void movePx(const QPoint& p, Qt::KeyboardModifiers mods = {}) { sendAt(QEvent::MouseMove, p, Qt::NoButton, mods); }
    void press(const QPointF& mm, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        pressPx(px(mm), b, m);
    }
    void release(const QPointF& mm, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        releasePx(px(mm), b, m);
    }
    void move(const QPointF& mm, Qt::KeyboardModifiers m = {}) { movePx(px(mm), m); }
    void click(const QPointF& mm, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        press(mm, b, m);
        release(mm, b, m);
    }
    // A right click and the context-menu event that follows it.
    void rightClick(const QPointF& mm)
    {
        click(mm, {}, Qt::RightButton);
        const QPoint p = px(mm);
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, view.viewport()->mapToGlobal(p));
        QApplication::sendEvent(view.viewport(), &event);
    }
    void key(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(&view, Qt::Key(k), m); }
    void select(const QList<quint64>& ids)
    {
        // The guard lives to the end of the function, so clearing and selecting fall within one
        // batch. Each id must have an item, since the result of item() is used unchecked.
        MarkScene::SelectionBatchGuard guard(scene.get());
        scene->clearSelection();
        for (const quint64 id : ids)
            item(id)->setSelected(true);
    }
    template<typename T>
    int countItems() const
    {
        int n = 0;
        // Items of classes derived from T count too, and an item under a hidden parent does not,
        // as Qt reports it invisible.
        for (QGraphicsItem* i : scene->items())
            n += dynamic_cast<T*>(i) && i->isVisible() ? 1 : 0;
        return n;
    }
};

// The viewport painted afresh.
inline QImage grabViewport(MarkView& view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window shows now, as its partial repaints left it.
inline QImage viewportOnScreen(MarkView& view)
{
    QWidget* vp = view.viewport();
    // grabWindow() takes coordinates relative to the window, so the viewport's offset within it is
    // needed.
    const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
    return vp->screen()
        ->grabWindow(vp->window()->winId(), at.x(), at.y(), vp->width(), vp->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace CanvasTest
