#pragma once

// One SDK in either mode over a document the test fills directly. Local: the
// SDK's own document. Remote: a main window's document behind its RPC port on
// a free port; the window answers on this thread, so the SDK's calls are made
// from a second one. Tests that use it are GUI tests.
#include "app/mainwindow.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "document/markdocument.h"
#include "rpc/tarvexrpcserver.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "settings/appsettings.h"

#include <QTest>
#include <QUndoStack>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class SdkModeRig
{
public:
    // The window's RPC server listens on a free loopback port and its card
    // link stays unconfigured; call once the data folder is set.
    static void prepareSettings()
    {
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
        AppSettings::instance()->setControllerIp(QString());
    }

    explicit SdkModeRig(bool remote)
        : m_remote(remote)
    {
        if (!remote) {
            m_sdk = std::make_unique<TarvexSDK>();
            return;
        }
        m_document = std::make_unique<MarkDocument>();
        m_controller = std::make_unique<FakeMarkController>();
        m_window = std::make_unique<MainWindow>(m_document.get(), m_controller.get());
        if (m_window->rpcServer() && m_window->rpcServer()->isListening())
            m_sdk = std::make_unique<TarvexSDK>(QStringLiteral("127.0.0.1"), m_window->rpcServer()->serverPort());
    }

    bool isRemote() const { return m_remote; }
    bool ready() const { return m_sdk != nullptr; }
    TarvexSDK& sdk() { return *m_sdk; }
    MarkDocument& document() { return m_remote ? *m_document : *TarvexSdkTestAccess::document(*m_sdk); }
    QUndoStack* stack() { return document().executor()->undoStack(); }

    // Runs op on the SDK: at once locally; remotely on a second thread while
    // this one serves the window. False when a remote op did not end in time.
    bool run(const std::function<void(TarvexSDK&)>& op)
    {
        if (!m_remote) {
            op(*m_sdk);
            return true;
        }
        std::atomic<bool> done{false};
        std::thread caller([&] {
            op(*m_sdk);
            done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 20000);
        caller.join(); // the SDK's own time-outs end every call
        return ended;
    }

private:
    bool m_remote = false;
    std::unique_ptr<MarkDocument> m_document;
    std::unique_ptr<FakeMarkController> m_controller;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TarvexSDK> m_sdk;
};
