/*
 * Listens for TCP clients that send one JSON request per line, hands requests to the dispatcher
 * and writes each reply as one line. The dispatcher may answer at once or later through a
 * callback; until then the socket is in m_held and its further lines wait, which keeps the replies
 * in order. Wait requests are taken out beforehand and polled by timers without holding the
 * connection. Undo macros a client leaves open are ended when it goes. Writing can drop a client,
 * so code that continues afterwards checks m_clients or a QPointer.
 */
#include "rpc/tarvexrpcserver.h"

#include "rpc/rpcparams.h"
#include "settings/appsettings.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString kTag = QStringLiteral("[RPC Server]");
// The poll timers of a connection's pending waits carry this name.
const QString kWaitTimerName = QStringLiteral("rpcWait");

QString peerText(const QTcpSocket* socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

} // namespace

// Wraps a dispatcher that always answers at once. An empty one is passed on as an empty
// LaterDispatcher, because a lambda around it would look set to the m_dispatcher tests and fail
// when called.
TarvexRpcServer::TarvexRpcServer(Dispatcher dispatcher, QObject* parent)
    : TarvexRpcServer(dispatcher ? LaterDispatcher([dispatcher](const QJsonObject& request, const Answer&) {
                          return std::optional<QJsonObject>(dispatcher(request));
                      })
                                 : LaterDispatcher(),
                      parent)
{
}

// Address and port are read from the settings once, here. If listening fails the object still
// exists but accepts no connections.
TarvexRpcServer::TarvexRpcServer(LaterDispatcher dispatcher, QObject* parent)
    : QTcpServer(parent)
    , m_dispatcher(std::move(dispatcher))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    AppSettings* settings = AppSettings::instance();
    const QString addressText = settings->rpcListenIp();
    const quint16 port = settings->rpcListenPort();
    const bool everywhere = addressText == QLatin1String("0.0.0.0") || addressText == QLatin1String("Any");
    const QHostAddress address = everywhere ? QHostAddress(QHostAddress::Any) : QHostAddress(addressText);
    // A text that is no address listens nowhere rather than everywhere.
    if (address.isNull() || !listen(address, port)) {
        qWarning().noquote() << QStringLiteral("%1 启动失败！端口 %2 可能被其他程序占用。").arg(kTag).arg(port);
        return;
    }
    // serverPort() is logged rather than the setting, since a configured port 0 lets the system
    // pick one.
    qInfo().noquote() << QStringLiteral("%1 启动成功，监听 \"%2\" : %3").arg(kTag, address.toString()).arg(serverPort());
    if (everywhere) {
        qInfo().noquote()
            << QStringLiteral("%1 已开启局域网访问模式 (0.0.0.0)。请确保 Windows 防火墙放行了端口 %2").arg(kTag).arg(port);
    }
}

TarvexRpcServer::~TarvexRpcServer() = default;

QByteArray TarvexRpcServer::encodeRecord(const QJsonObject& record)
{
    // Compact JSON holds no raw line break, as those inside strings are escaped, so the newline
    // added here is the only one and marks the end of the record.
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

void TarvexRpcServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        return;
    }
    // Tested after the descriptor is adopted, so that the peer's address can be logged and the
    // connection closed through the socket. No signals are connected yet, so the refusal touches
    // none of the client lists.
    if (m_clients.size() >= kMaxClients) {
        qWarning().noquote()
            << QStringLiteral("%1 连接数已达上限 %2，拒绝 %3").arg(kTag).arg(kMaxClients).arg(peerText(socket));
        socket->abort();
        delete socket;
        return;
    }
    // Bounds what one client can make this process hold.
    socket->setReadBufferSize(kMaxLineBytes + 1);
    m_clients.append(socket);
    // The open macros are keyed by the socket's address, so they must be cleared before the socket
    // is deleted and another may take that address.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        closeMacrosOf(socket);
        m_clients.removeAll(socket);
        m_held.remove(socket);
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readLines(socket); });
}

void TarvexRpcServer::readLines(QTcpSocket* socket)
{
    const QPointer<QTcpSocket> client(socket);
    // Checked again for each line: once a request is left to be answered later, the lines behind
    // it stay in the socket.
    while (!m_held.contains(socket) && socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        if (!line.trimmed().isEmpty())
            handleRequestLine(socket, line);
        // Handling a line can drop the client or run an event loop in which it disconnects; the
        // socket must not be touched after that.
        if (!client || !m_clients.contains(socket))
            return;
    }
    // The rest is read once the reply it waits behind is out; what a client
    // piles up meanwhile is held to the same cap as one line.
    if (m_held.contains(socket)) {
        if (socket->bytesAvailable() > kMaxLineBytes) {
            qWarning().noquote() << QStringLiteral("%1 客户端 %2 在等待回复期间发送超过 %3 字节，已断开")
                                        .arg(kTag, peerText(socket))
                                        .arg(kMaxLineBytes);
            dropClient(socket);
        }
        return;
    }
    // What is left here has no line end yet. The read buffer holds one byte more than
    // kMaxLineBytes, which lets this test see an overlong line; with a buffer of exactly the cap
    // it would fill up and the client would just stall.
    if (socket->bytesAvailable() > kMaxLineBytes) {
        qWarning().noquote()
            << QStringLiteral("%1 客户端 %2 的请求行超过 %3 字节，已断开").arg(kTag, peerText(socket)).arg(kMaxLineBytes);
        dropClient(socket);
    }
}

void TarvexRpcServer::dropClient(QTcpSocket* socket)
{
    // abort() below can emit disconnected, whose handler repeats these steps. They find nothing
    // left, as closeMacrosOf takes the count out of the map first.
    closeMacrosOf(socket);
    m_clients.removeAll(socket);
    m_held.remove(socket);
    socket->abort();
    socket->deleteLater();
}

void TarvexRpcServer::handleRequestLine(QTcpSocket* socket, const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        writeResponse(socket, QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid JSON")},
                                          {QStringLiteral("errorCode"), 4}});
        return;
    }
    // Comes before the dispatcher: a wait is answered by polling and must not occupy the
    // connection or the caller.
    if (startDeferredWait(socket, document.object()))
        return;
    const QJsonObject request = document.object();
    // A request may run a dialog's event loop in which its client goes away.
    const QPointer<QTcpSocket> client(socket);
    if (!m_dispatcher) {
        writeResponse(socket, QJsonObject());
        return;
    }
    // Shared with the callback, which can outlive this call. answered lets only the first call of
    // the callback reply; held tells it whether there is a connection to release.
    auto answered = std::make_shared<bool>(false);
    auto held = std::make_shared<bool>(false);
    const QPointer<TarvexRpcServer> server(this);
    const Answer later = [server, client, request, answered, held](const QJsonObject& reply) {
        if (*answered || !server)
            return;
        *answered = true;
        if (!client || !server->m_clients.contains(client))
            return;
        server->trackMacros(client, request, reply);
        server->writeResponse(client, reply);
        if (!*held || !client)
            return;
        server->m_held.remove(client);
        // The lines that waited are read from the event loop, not from
        // inside whatever gave this answer.
        QMetaObject::invokeMethod(
            server,
            [server, client] {
                if (server && client && server->m_clients.contains(client))
                    server->readLines(client);
            },
            Qt::QueuedConnection);
    };
    const std::optional<QJsonObject> reply = m_dispatcher(request, later);
    // An answer given at once also sets answered, so a later call of the callback is ignored.
    // Without one the socket is held, unless the callback already ran inside the dispatcher;
    // holding it then would leave it held for good.
    if (reply) {
        *answered = true;
        if (client) {
            trackMacros(client, request, *reply);
            writeResponse(client, *reply);
        }
    } else if (!*answered && client && m_clients.contains(client)) {
        *held = true;
        m_held.insert(client);
    }
}

QJsonObject TarvexRpcServer::dispatchNow(const QJsonObject& request)
{
    if (!m_dispatcher)
        return {};
    // The empty Answer gives the dispatcher nothing to reply to later; if it does not answer at
    // once, the result is an empty object.
    return m_dispatcher(request, Answer()).value_or(QJsonObject());
}

void TarvexRpcServer::trackMacros(QTcpSocket* socket, const QJsonObject& request, const QJsonObject& reply)
{
    // A refused beginMacro opened nothing and a refused endMacro closed nothing, so neither may
    // change the count.
    if (reply.contains(QStringLiteral("error")))
        return;
    const QJsonValue method = request.value(QStringLiteral("method"));
    if (method == QLatin1String("beginMacro")) {
        ++m_openMacros[socket];
    } else if (method == QLatin1String("endMacro")) {
        const auto it = m_openMacros.find(socket);
        // The entry goes when its count reaches zero. After two beginMacro and one endMacro the
        // count is 1, and a disconnect then sends one endMacro. An endMacro from a client with no
        // open macro is not counted.
        if (it != m_openMacros.end() && --it.value() <= 0)
            m_openMacros.erase(it);
    }
}

void TarvexRpcServer::closeMacrosOf(QTcpSocket* socket)
{
    const int open = m_openMacros.take(socket);
    if (!m_dispatcher || open <= 0)
        return;
    qWarning().noquote() << QStringLiteral("%1 客户端 %2 断开时仍有 %3 个撤销宏未结束，已代为结束")
                                .arg(kTag, peerText(socket))
                                .arg(open);
    const QJsonObject endMacro{{QStringLiteral("method"), QStringLiteral("endMacro")}};
    for (int i = 0; i < open; ++i)
        dispatchNow(endMacro);
}

int TarvexRpcServer::polledValue(const QString& pollMethod)
{
    if (!m_dispatcher)
        return 0;
    const QJsonObject poll{{QStringLiteral("method"), pollMethod}};
    const QJsonValue result = dispatchNow(poll).value(QStringLiteral("result"));
    int value = 0;
    // A missing result or one that is no integer reads as 0, so a failed connectionState poll
    // keeps waitForConnected waiting for its 2.
    return RpcParams::isInteger(result, &value) ? value : 0;
}

// An empty object means the wait goes on; anything else is merged into the reply and ends it.
// waitForMarkingFinished passes on the job's outcome as it is, while waitForIdle needs an outcome
// too but answers plain true, and only once m_startBusy no longer reports a start.
QJsonObject TarvexRpcServer::waitEnding(const QString& method, const QString& pollMethod, int target)
{
    if (polledValue(pollMethod) != target)
        return {};
    if (method == QLatin1String("waitForConnected") || !m_jobOutcome)
        return QJsonObject{{QStringLiteral("result"), true}};
    // Idle also means the last job is settled: an aborted job's numbers are
    // given back (or kept) before either wait answers.
    const QJsonObject outcome = m_jobOutcome();
    if (outcome.isEmpty() || method == QLatin1String("waitForMarkingFinished"))
        return outcome;
    if (m_startBusy && m_startBusy())
        return {};
    return QJsonObject{{QStringLiteral("result"), true}};
}

bool TarvexRpcServer::startDeferredWait(QTcpSocket* socket, const QJsonObject& request)
{
    const QString method = request.value(QStringLiteral("method")).toString();
    QString poll;
    int target = 0;
    if (method == QLatin1String("waitForConnected")) {
        poll = QStringLiteral("connectionState");
        target = 2;
    } else if (method == QLatin1String("waitForMarkingFinished") || method == QLatin1String("waitForIdle")) {
        poll = QStringLiteral("operationState");
        target = 0;
    } else {
        return false;
    }
    const QJsonObject params = request.value(QStringLiteral("params")).toObject();
    const qint64 now = m_clock();
    qint64 deadline = now + kDefaultWaitMs;
    if (params.contains(QStringLiteral("timeout"))) {
        int timeout = 0;
        RpcParams::isInteger(params.value(QStringLiteral("timeout")), &timeout);
        // Deadline 0 stands for no limit. At a clock of 10000 a timeout of 500 gives 10500, a
        // timeout of 0 or less gives 0, and one above kMaxWaitMs is cut to it.
        deadline = timeout <= 0 ? 0 : now + qMin<qint64>(timeout, kMaxWaitMs);
    }
    QJsonObject reply;
    // Waits do not hold the connection, so replies to later requests may overtake this one; the
    // echoed id lets the client match them.
    if (request.contains(QStringLiteral("id")))
        reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));

    auto finish = [](QJsonObject& r, const QJsonObject& ending) {
        for (auto it = ending.begin(); it != ending.end(); ++it)
            r.insert(it.key(), it.value());
    };
    const QJsonObject atOnce = waitEnding(method, poll, target);
    if (!atOnce.isEmpty()) {
        finish(reply, atOnce);
        writeResponse(socket, reply);
        return true;
    }
    int pending = 0;
    // A finished timer is stopped before its deferred deletion, so testing isActive keeps it from
    // counting against the limit.
    for (const QTimer* timer : socket->findChildren<QTimer*>(kWaitTimerName, Qt::FindDirectChildrenOnly))
        pending += timer->isActive() ? 1 : 0;
    if (pending >= kMaxPendingWaits) {
        reply.insert(QStringLiteral("error"), QStringLiteral("too many pending waits"));
        reply.insert(QStringLiteral("errorCode"), 4);
        writeResponse(socket, reply);
        return true;
    }
    // A child of the socket: it goes with the connection, unanswered.
    auto* timer = new QTimer(socket);
    timer->setObjectName(kWaitTimerName);
    timer->setInterval(kWaitPollMs);
    const QPointer<QTcpSocket> client(socket);
    connect(timer, &QTimer::timeout, this,
            [this, client, timer, method, poll, target, deadline, reply, finish]() mutable {
        const QJsonObject ending = waitEnding(method, poll, target);
        const bool reached = !ending.isEmpty();
        // The target is looked at before the deadline, so a wait that is fulfilled on the same
        // tick as it expires still succeeds.
        if (!reached && (deadline == 0 || m_clock() < deadline))
            return;
        timer->stop();
        timer->deleteLater();
        if (reached) {
            finish(reply, ending);
        } else {
            reply.insert(QStringLiteral("result"), false);
            reply.insert(QStringLiteral("error"), QStringLiteral("wait timeout"));
        }
        if (client)
            writeResponse(client, reply);
    });
    timer->start();
    return true;
}

void TarvexRpcServer::writeResponse(QTcpSocket* socket, const QJsonObject& reply)
{
    send(socket, encodeRecord(reply));
}

void TarvexRpcServer::send(QTcpSocket* socket, const QByteArray& bytes)
{
    // Callers may hold a socket that was dropped a moment ago; it is no longer in m_clients and
    // gets nothing.
    if (socket->state() != QAbstractSocket::ConnectedState || !m_clients.contains(socket))
        return;
    socket->write(bytes);
    socket->flush();
    // What flush could not pass on piles up in this process, so a client that stops reading is
    // dropped beyond the cap. The caller must expect the socket to be gone from m_clients on
    // return.
    if (socket->bytesToWrite() > kMaxUnsentBytes) {
        qWarning().noquote() << QStringLiteral("%1 客户端 %2 未读取的数据超过 %3 字节，已断开")
                                    .arg(kTag, peerText(socket))
                                    .arg(kMaxUnsentBytes);
        dropClient(socket);
    }
}

void TarvexRpcServer::broadcastEvent(const QString& event, const QJsonObject& data)
{
    const QByteArray bytes =
        encodeRecord(QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}});
    // A client may go away while its write is flushed.
    const QList<QTcpSocket*> clients = m_clients;
    for (QTcpSocket* socket : clients)
        send(socket, bytes);
}
