/*
 * Feeds mouse events straight into a graphics scene, without a view. The press, move, release and
 * double-click methods update the held buttons and pass through send, which builds the event and
 * delivers it synchronously.
 */
#pragma once

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPointF>

namespace CanvasTest {

// Scene mouse events as a view would deliver them, in scene millimetres.
struct SceneMouse
{
    QGraphicsScene& scene;
    Qt::MouseButtons held;

    bool send(QEvent::Type type, const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(p);
        event.setPos(p);
        event.setButton(button);
        event.setButtons(held);
        event.setModifiers(mods);
        event.setButtonDownScenePos(button, p);
        // Starts out ignored, so a true result means that something in the scene accepted the
        // event.
        event.setAccepted(false);
        QApplication::sendEvent(&scene, &event);
        return event.isAccepted();
    }
    void press(const QPointF& p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        // Updated before sending: as in Qt's own events, a press lists its button among those down
        // and a release no longer does.
        held |= button;
        send(QEvent::GraphicsSceneMousePress, p, button, mods);
    }
    void move(const QPointF& p, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::GraphicsSceneMouseMove, p, Qt::NoButton, mods);
    }
    void release(const QPointF& p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        held &= ~button;
        send(QEvent::GraphicsSceneMouseRelease, p, button, mods);
    }
    void doubleClick(const QPointF& p)
    {
        // Sends only the double click and its release; a first press and release are not
        // simulated.
        held |= Qt::LeftButton;
        send(QEvent::GraphicsSceneMouseDoubleClick, p, Qt::LeftButton, {});
        held &= ~Qt::LeftButton;
        send(QEvent::GraphicsSceneMouseRelease, p, Qt::LeftButton, {});
    }
    // Press, two moves (half way and the end), release.
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers mods = {})
    {
        press(from, mods);
        move((from + to) / 2, mods);
        move(to, mods);
        release(to, mods);
    }
};

} // namespace CanvasTest
