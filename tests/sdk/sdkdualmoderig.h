#pragma once

// One SDK in either mode over a document the test can reach: a local SDK
// with its own document, or a remote SDK against a main window in this
// process (its RPC server on a free port). The window answers on this
// thread, so remote operations run on a second thread while this one turns
// its event loop.
#include "app/mainwindow.h"
#include "common/fakemarkcontroller.h"
#include "document/markdocument.h"
#include "rpc/tarvexrpcserver.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "settings/appsettings.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace SdkDualMode {

enum class Mode { Local, Remote };

inline const char* modeName(Mode mode)
{
    return mode == Mode::Local ? "local" : "remote";
}

class Rig
{
public:
    explicit Rig(Mode mode)
        : m_mode(mode)
    {
        if (mode == Mode::Local) {
            m_sdk = std::make_unique<TarvexSDK>();
            m_documentInUse = TarvexSdkTestAccess::document(*m_sdk);
            return;
        }
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
        AppSettings::instance()->setControllerIp(QString());
        m_document = std::make_unique<MarkDocument>();
        m_controller = std::make_unique<FakeMarkController>();
        m_window = std::make_unique<MainWindow>(m_document.get(), m_controller.get());
        m_documentInUse = m_document.get();
        if (m_window->rpcServer() && m_window->rpcServer()->isListening())
            m_sdk = std::make_unique<TarvexSDK>(QStringLiteral("127.0.0.1"), m_window->rpcServer()->serverPort());
    }

    ~Rig()
    {
        // The client goes before the window that serves it.
        m_sdk.reset();
        m_window.reset();
    }

    bool ready() const { return m_sdk && (m_mode == Mode::Local || m_window); }
    Mode mode() const { return m_mode; }
    bool remote() const { return m_mode == Mode::Remote; }
    TarvexSDK& sdk() { return *m_sdk; }
    MarkDocument& document() { return *m_documentInUse; }
    MainWindow* window() const { return m_window.get(); }

    // Runs op against the SDK: in place, or on a second thread while the
    // window answers. Blocks until op is done.
    template <typename Op>
    auto run(Op op) -> decltype(op(std::declval<TarvexSDK&>()))
    {
        using Result = decltype(op(std::declval<TarvexSDK&>()));
        if (m_mode == Mode::Local)
            return op(*m_sdk);
        Result result{};
        std::atomic<bool> done{false};
        std::thread caller([&] {
            result = op(*m_sdk);
            done = true;
        });
        // Every remote operation ends within the client's own limits.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 60000);
        caller.join();
        if (!finished)
            qWarning("remote operation did not finish");
        return result;
    }

private:
    Mode m_mode;
    std::unique_ptr<MarkDocument> m_document;
    std::unique_ptr<FakeMarkController> m_controller;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TarvexSDK> m_sdk;
    MarkDocument* m_documentInUse = nullptr;
};

} // namespace SdkDualMode

Q_DECLARE_METATYPE(SdkDualMode::Mode)
