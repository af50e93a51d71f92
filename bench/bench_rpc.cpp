// RPC round trips against the real main window: "objectCount" requests sent
// one after another by client threads, over one and over eight connections.
#include "app/mainwindow.h"
#include "rpc/tarvexrpcserver.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Measures how many requests per second the main window's RPC server answers while clients and
// server share one process. main opens the window on a loopback port, and measure starts one
// thread per connection. Its own thread meanwhile keeps the event loop turning, because the server
// replies from there. Client threads report back through two atomics, and the count of finished
// clients ends that loop.
constexpr int kRequestsPerConnection = 4000;

// One client: each request waits for its reply before the next is sent.
void runClient(quint16 port, int requests, std::atomic<int>* failures)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        ++*failures;
        return;
    }
    for (int i = 0; i < requests; ++i) {
        socket.write("{\"id\":" + QByteArray::number(i) + ",\"method\":\"objectCount\"}\n");
        // A reply can arrive in pieces, so the wait repeats until a whole line is buffered.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(5000)) {
                ++*failures;
                return;
            }
        }
        socket.readLine();
    }
}

void measure(quint16 port, int connections)
{
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&] {
            runClient(port, kRequestsPerConnection, &failures);
            // Counted after failed runs too, since runClient simply returns; otherwise the event
            // loop below would never end.
            ++done;
        });
    }
    // The window answers on this thread.
    while (done.load() < connections)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (std::thread& t : clients)
        t.join();
    // The planned number, 8 * 4000 = 32000 for eight connections, which is why the output flags
    // failed clients.
    const double total = double(connections) * kRequestsPerConnection;
    std::printf("%d connection(s): %.0f requests in %.3f s = %.0f requests/s%s\n", connections, total, seconds,
                total / seconds, failures.load() ? " (some clients failed)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("TARVEX_DATA_DIR", data.path().toLocal8Bit());
    QApplication app(argc, argv);
    AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
    // Port 0 lets the system pick a free port; the real number is read back from the server once
    // it listens.
    AppSettings::instance()->setRpcListenPort(0);
    AppSettings::instance()->setControllerIp(QString());
    MainWindow window;
    if (!window.rpcServer() || !window.rpcServer()->isListening()) {
        std::printf("the RPC server is not listening\n");
        return 1;
    }
    const quint16 port = window.rpcServer()->serverPort();
    measure(port, 1);
    measure(port, 8);
    return 0;
}
