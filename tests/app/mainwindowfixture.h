#pragma once

#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "common/recordingprompts.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGraphicsItem>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>
#include <memory>

namespace AppTest {

// Every test starts from the default settings.
inline void freshSettings()
{
    QFile::remove(AppSettings::configFilePath());
    AppSettings::instance()->resetForTest();
}

// A main window over its own document and a controller double, with the
// prompts answered by a recording double.
struct Window
{
    RecordingPrompts prompts;
    MarkDocument doc;
    FakeMarkController controller;
    std::unique_ptr<MainWindow> window;

    Window()
    {
        controller.conn = MarkController::ConnectionState::Disconnected;
        window = std::make_unique<MainWindow>(&doc, &controller);
        window->statusBar()->clearMessage();
    }

    MarkScene* scene() const { return window->scene(); }
    MarkView* view() const { return window->view(); }
    CommandExecutor* ex() { return doc.executor(); }
    QUndoStack* stack() { return doc.executor()->undoStack(); }
    QString status() const { return window->statusBar()->currentMessage(); }

    void showActive()
    {
        window->show();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window.get());
    }

    // A w × h rectangle centred on centre.
    quint64 addRect(const QPointF& centre, double w = 10, double h = 10, int layer = 0)
    {
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(-w / 2, -h / 2, w, h));
        shape->setPosition(centre);
        shape->setLayerId(quint64(layer));
        return ex()->addObject(std::move(shape), QStringLiteral("add"));
    }
    quint64 addLine(const QPointF& a, const QPointF& b)
    {
        auto shape = std::make_unique<MarkShape>();
        shape->setLine(QLineF(a, b));
        return ex()->addObject(std::move(shape), QStringLiteral("add"));
    }
    void select(const QList<quint64>& ids)
    {
        MarkScene::SelectionBatchGuard guard(scene());
        scene()->clearSelection();
        for (const quint64 id : ids) {
            if (QGraphicsItem* item = scene()->itemForObject(id))
                item->setSelected(true);
        }
    }

    // The entry of this text anywhere in the menus or the window.
    QAction* action(const QString& text) const
    {
        for (QAction* a : window->findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    QMenu* menu(const QString& title) const
    {
        for (QAction* a : window->menuBar()->actions()) {
            if (a->menu() && a->text() == title)
                return a->menu();
        }
        return nullptr;
    }

    // Mouse events straight to the viewport, as the canvas tests send them.
    void clickViewport(const QPoint& p, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* viewport = view()->viewport();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
            QMouseEvent event(type, QPointF(p), QPointF(viewport->mapToGlobal(p)), button, held, {});
            QApplication::sendEvent(viewport, &event);
        }
    }
};

} // namespace AppTest
