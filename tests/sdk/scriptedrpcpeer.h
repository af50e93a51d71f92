#pragma once

#include <QByteArrayList>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <functional>

// A JSON-lines peer on loopback, on a thread of its own (the client's calls
// block the test's thread). Every request line is kept; the script answers
// each one with the lines it returns, sent at once or after replyDelayMs.
class ScriptedRpcPeer
{
public:
    // request: the parsed line; index: 0 for the first request of the peer.
    using Script = std::function<QByteArrayList(const QJsonObject& request, int index)>;

    explicit ScriptedRpcPeer(Script script = Script())
        : m_script(std::move(script))
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new QTcpServer(&m_context);
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, &m_context, [this] { accept(); });
            },
            Qt::BlockingQueuedConnection);
    }

    ~ScriptedRpcPeer()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_client)
                    m_client->abort();
                delete m_server;
                m_server = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }

    // Only to be set before the first request arrives.
    void setReplyDelay(int ms) { m_replyDelayMs = ms; }

    // The raw request lines, line feeds included, in arrival order.
    QByteArrayList received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : received())
            out.append(QJsonDocument::fromJson(line).object());
        return out;
    }

    void send(const QByteArray& bytes)
    {
        QMetaObject::invokeMethod(&m_context, [this, bytes] { write(bytes); }, Qt::BlockingQueuedConnection);
    }

    void closeClient()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_client)
                    m_client->disconnectFromHost();
            },
            Qt::BlockingQueuedConnection);
    }

    static QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

    // {"id": the request's id, "result": value}
    static QByteArray resultFor(const QJsonObject& request, const QJsonValue& value)
    {
        return line(QJsonObject{{"id", request.value("id")}, {"result", value}});
    }

    // A loopback port nothing listens on: one that was free a moment ago.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The whole reply object given, with the request's "id" put in.
    static QByteArrayList replyFor(const QJsonObject& request, QJsonObject reply)
    {
        reply.insert("id", request.value("id"));
        return {line(reply)};
    }

private:
    void accept()
    {
        QTcpSocket* s = m_server->nextPendingConnection();
        if (!s)
            return;
        m_client = s;
        QObject::connect(s, &QTcpSocket::readyRead, &m_context, [this, s] { readFrom(s); });
    }

    void readFrom(QTcpSocket* s)
    {
        m_buffer.append(s->readAll());
        for (qsizetype lf = m_buffer.indexOf('\n'); lf >= 0; lf = m_buffer.indexOf('\n')) {
            const QByteArray raw = m_buffer.left(lf + 1);
            m_buffer.remove(0, lf + 1);
            int index = 0;
            {
                QMutexLocker lock(&m_mutex);
                index = int(m_lines.size());
                m_lines.append(raw);
            }
            if (!m_script)
                continue;
            const QByteArrayList out = m_script(QJsonDocument::fromJson(raw).object(), index);
            for (const QByteArray& bytes : out) {
                if (m_replyDelayMs > 0)
                    QTimer::singleShot(m_replyDelayMs, &m_context, [this, bytes] { write(bytes); });
                else
                    write(bytes);
            }
        }
    }

    void write(const QByteArray& bytes)
    {
        if (m_client)
            m_client->write(bytes);
    }

    Script m_script;
    QThread m_thread;
    QObject m_context;
    QTcpServer* m_server = nullptr;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    quint16 m_port = 0;
    int m_replyDelayMs = 0;
    mutable QMutex m_mutex;
    QByteArrayList m_lines;
};
