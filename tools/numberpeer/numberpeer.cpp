#include "numberpeer.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

NumberPeer::NumberPeer(const NumberPeerOptions& options, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_options(options)
    , m_next(options.start)
{
    connect(m_server, &QTcpServer::newConnection, this, &NumberPeer::onNewConnection);
}

bool NumberPeer::listen(const QString& host, quint16 port, QString* error)
{
    const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
    if (!address.isLoopback()) {
        if (error)
            *error = QStringLiteral("only a loopback address may be used: %1").arg(host);
        return false;
    }
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

quint16 NumberPeer::port() const
{
    return m_server->serverPort();
}

void NumberPeer::setOptions(const NumberPeerOptions& options)
{
    QMutexLocker lock(&m_mutex);
    m_options = options;
}

QByteArray NumberPeer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

int NumberPeer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

int NumberPeer::answersDue() const
{
    QMutexLocker lock(&m_mutex);
    return m_answersDue;
}

void NumberPeer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void NumberPeer::onReadyRead(QTcpSocket* socket)
{
    const QByteArray bytes = socket->readAll();
    {
        QMutexLocker lock(&m_mutex);
        m_received.append(bytes);
    }
    QByteArray& buffer = m_pending[socket];
    buffer.append(bytes);
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        const QByteArray request = buffer.left(end).trimmed();
        buffer.remove(0, end + 1);
        if (request == "NEXT")
            answer(socket);
    }
    if (buffer.size() > kMaxRequestBytes)
        socket->abort();
}

void NumberPeer::answer(QTcpSocket* socket)
{
    NumberPeerOptions options;
    QByteArray payload;
    {
        QMutexLocker lock(&m_mutex);
        options = m_options;
        if (options.silent)
            return;
        const int lines = options.twoLines ? 2 : 1;
        for (int i = 0; i < lines; ++i) {
            if (options.overlong)
                payload += QByteArray(kOverlongBytes, '7');
            else
                payload += QByteArray::number(m_next++);
            payload += "\r\n";
        }
    }
    // The timer belongs to the peer, so an answer falls due even when the
    // client has gone meanwhile.
    const auto send = [this, socket = QPointer<QTcpSocket>(socket), payload, close = options.closeAfterAnswer] {
        {
            QMutexLocker lock(&m_mutex);
            ++m_answersDue;
        }
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        socket->write(payload);
        if (close)
            socket->disconnectFromHost();
    };
    if (options.delayMs > 0)
        QTimer::singleShot(options.delayMs, this, send);
    else
        send();
}

NumberPeerThread::NumberPeerThread(const NumberPeerOptions& options)
    : m_peer(new NumberPeer(options))
{
    m_peer->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_peer, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_peer, [this] { m_port = m_peer->listen(QStringLiteral("127.0.0.1"), 0, nullptr) ? m_peer->port() : 0; },
        Qt::BlockingQueuedConnection);
}

NumberPeerThread::~NumberPeerThread()
{
    m_thread.quit();
    m_thread.wait();
}
