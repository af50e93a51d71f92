#include "rpc/tarvexrpcserver.h"

#include "settings/appsettings.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QTcpSocket>

namespace {

const QString kTag = QStringLiteral("[RPC Server]");

} // namespace

TarvexRpcServer::TarvexRpcServer(Dispatcher dispatcher, QObject* parent)
    : QTcpServer(parent)
    , m_dispatcher(std::move(dispatcher))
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
    qInfo().noquote() << QStringLiteral("%1 启动成功，监听 \"%2\" : %3").arg(kTag, address.toString()).arg(serverPort());
    if (everywhere) {
        qInfo().noquote()
            << QStringLiteral("%1 已开启局域网访问模式 (0.0.0.0)。请确保 Windows 防火墙放行了端口 %2").arg(kTag).arg(port);
    }
}

TarvexRpcServer::~TarvexRpcServer() = default;

QByteArray TarvexRpcServer::encodeRecord(const QJsonObject& record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

void TarvexRpcServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        return;
    }
    // Bounds what one client can make this process hold.
    socket->setReadBufferSize(kMaxLineBytes + 1);
    m_clients.append(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_clients.removeAll(socket);
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readLines(socket); });
}

void TarvexRpcServer::readLines(QTcpSocket* socket)
{
    const QPointer<QTcpSocket> client(socket);
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        if (!line.trimmed().isEmpty())
            handleRequestLine(socket, line);
        if (!client || !m_clients.contains(socket))
            return;
    }
    if (socket->bytesAvailable() > kMaxLineBytes) {
        qWarning().noquote() << QStringLiteral("%1 客户端 %2:%3 的请求行超过 %4 字节，已断开")
                                    .arg(kTag, socket->peerAddress().toString())
                                    .arg(socket->peerPort())
                                    .arg(kMaxLineBytes);
        dropClient(socket);
    }
}

void TarvexRpcServer::dropClient(QTcpSocket* socket)
{
    m_clients.removeAll(socket);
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
    // A request may run a nested event loop in which its client goes away.
    const QPointer<QTcpSocket> client(socket);
    const QJsonObject reply = m_dispatcher ? m_dispatcher(document.object()) : QJsonObject();
    if (client)
        writeResponse(client, reply);
}

void TarvexRpcServer::writeResponse(QTcpSocket* socket, const QJsonObject& reply)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(encodeRecord(reply));
    socket->flush();
}

void TarvexRpcServer::broadcastEvent(const QString& event, const QJsonObject& data)
{
    const QByteArray bytes =
        encodeRecord(QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}});
    // A client may go away while its write is flushed.
    const QList<QTcpSocket*> clients = m_clients;
    for (QTcpSocket* socket : clients) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        socket->write(bytes);
        socket->flush();
    }
}
