#pragma once

// One SDK of either mode with the document it works on: a local SDK on a
// document of its own, or a remote SDK against a main window in the same
// process. The window answers requests on this thread, so remote operations
// run on a second one while this thread serves the window.
#include "app/mainwindow.h"
#include "controller/tcpmarkcontroller.h"
#include "document/markdocument.h"
#include "rpc/tarvexrpcserver.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QMetaType>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace SdkModes {

enum class Mode { Local, Remote };

// Fresh settings in `dir`, the window's RPC port on a free loopback port;
// once per test case.
inline void prepareProcess(const QTemporaryDir& dir)
{
    SequenceTest::useFreshSettings(dir);
    AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
    AppSettings::instance()->setRpcListenPort(0);
    AppSettings::instance()->setControllerIp(QString());
}

inline const char* modeName(Mode mode)
{
    return mode == Mode::Local ? "local" : "remote";
}

class Side
{
public:
    explicit Side(Mode mode)
        : m_mode(mode)
    {
        if (mode == Mode::Local) {
            m_sdk = std::make_unique<TarvexSDK>();
            m_doc = TarvexSdkTestAccess::document(*m_sdk);
            return;
        }
        m_document = std::make_unique<MarkDocument>();
        m_controller = std::make_unique<TcpMarkController>();
        m_window = std::make_unique<MainWindow>(m_document.get(), m_controller.get());
        m_sdk = std::make_unique<TarvexSDK>(QStringLiteral("127.0.0.1"), m_window->rpcServer()->serverPort());
        m_doc = m_document.get();
    }

    ~Side()
    {
        m_sdk.reset(); // before the window it talks to
    }

    Mode mode() const { return m_mode; }
    bool remote() const { return m_mode == Mode::Remote; }
    TarvexSDK& sdk() { return *m_sdk; }
    MarkDocument& doc() { return *m_doc; }
    MainWindow* window() { return m_window.get(); }
    TcpMarkController* windowController() { return m_controller.get(); }

    // The operation's result; false from `ok` when a remote call did not end.
    template<typename F>
    auto run(F f, bool* ok = nullptr) -> decltype(f(std::declval<TarvexSDK&>()))
    {
        using R = decltype(f(std::declval<TarvexSDK&>()));
        if (ok)
            *ok = true;
        if (!remote())
            return f(*m_sdk);
        R value{};
        std::atomic<bool> done{false};
        std::thread caller([&] {
            value = f(*m_sdk);
            done = true;
        });
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 20000);
        caller.join(); // the client's own limit ends the call in any case
        if (ok)
            *ok = ended;
        return value;
    }

private:
    Mode m_mode;
    std::unique_ptr<MarkDocument> m_document;
    std::unique_ptr<TcpMarkController> m_controller;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TarvexSDK> m_sdk;
    MarkDocument* m_doc = nullptr;
};

} // namespace SdkModes

Q_DECLARE_METATYPE(SdkModes::Mode)
