/*
 * Passes requests from the callers' threads to one socket thread and matches the replies back to
 * them by id. A call registers its id in m_waiting, queues its bytes to the worker object and
 * sleeps on m_replyArrived; readLines, on the socket thread, stores the reply in m_pendingReplies
 * and wakes the callers, which look for their own ids. m_mutex guards both tables and
 * m_connectState. When the link is lost, m_connected turns false before the wake-up, so that
 * sleeping callers find it and return an error.
 */
#include "sdk/tarvexrpcclient.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QVariant>

namespace {

QJsonObject clientError(const QString& text, int code)
{
    QJsonObject o;
    o.insert(QStringLiteral("error"), text);
    o.insert(QStringLiteral("errorCode"), code);
    return o;
}

constexpr int kCodeNotConnected = 1;
constexpr int kCodeTimeout = 11;

} // namespace

TarvexRpcClient::TarvexRpcClient(QObject* parent)
    : QObject(parent)
{
}

TarvexRpcClient::~TarvexRpcClient()
{
    cleanUp();
}

// Blocks the caller until the socket thread reports success or failure, or kConnectTimeoutMs
// passes. An earlier link is torn down first, and a failed attempt leaves neither thread nor
// socket behind.
bool TarvexRpcClient::connectToHost(const QString& host, quint16 port)
{
    cleanUp();
    m_connected = false;
    {
        QMutexLocker lock(&m_mutex);
        m_connectState = 0;
        m_pendingReplies.clear();
    }
    m_receiveBuffer.clear();

    m_thread = new QThread;
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    // Run with the worker as context, this executes on the new thread, so the socket is created
    // there and its signals are handled there.
    connect(m_thread, &QThread::started, m_worker, [this, host, port] {
        m_socket = new QTcpSocket;
        connect(m_socket, &QTcpSocket::connected, m_worker, [this] {
            // Set before m_connectState becomes 1: once connectToHost returns true, a call must
            // not find the link still marked as down.
            m_connected = true;
            QMutexLocker lock(&m_mutex);
            m_connectState = 1;
            m_replyArrived.wakeAll();
        });
        connect(m_socket, &QTcpSocket::errorOccurred, m_worker, [this] {
            m_connected = false;
            QMutexLocker lock(&m_mutex);
            // Only a pending attempt can fail; an error on an established link leaves the state at
            // 1 and shows through m_connected alone.
            if (m_connectState == 0)
                m_connectState = 2;
            m_replyArrived.wakeAll();
        });
        connect(m_socket, &QTcpSocket::disconnected, m_worker, [this] {
            m_connected = false;
            wakeAll();
        });
        connect(m_socket, &QTcpSocket::readyRead, m_worker, [this] { readLines(); });
        m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    });
    m_thread->start();

    bool ok = false;
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(kConnectTimeoutMs);
        while (m_connectState == 0 && !deadline.hasExpired())
            m_replyArrived.wait(&m_mutex, deadline);
        ok = m_connectState == 1;
    }
    if (!ok)
        cleanUp();
    return ok;
}

void TarvexRpcClient::disconnectFromHost()
{
    cleanUp();
}

QJsonObject TarvexRpcClient::call(const QString& method, const QJsonObject& params, int timeoutMs)
{
    if (!m_connected.load())
        return clientError(QStringLiteral("未连接到 TARVEX 主程序"), kCodeNotConnected);

    const quint64 id = m_nextId.fetch_add(1);
    QJsonObject request;
    request.insert(QStringLiteral("id"), qint64(id));
    request.insert(QStringLiteral("method"), method);
    request.insert(QStringLiteral("params"), params);
    // QJsonObject sorts its keys, which happens to give "id", "method", "params".
    QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
    line.append('\n');

    QMutexLocker lock(&m_mutex);
    // Registered before the bytes leave, so that a quick reply is kept.
    m_waiting.insert(id);
    // Only queued, so holding m_mutex here cannot block against readLines. If the link goes before
    // the write runs, the bytes are skipped and the loop below ends on m_connected.
    QMetaObject::invokeMethod(
        m_worker,
        [this, line] {
            if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
                m_socket->write(line);
        },
        Qt::QueuedConnection);

    // One deadline for the whole call: other callers' replies wake this one
    // too and must not extend its limit.
    const QDeadlineTimer deadline =
        timeoutMs < 1 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QJsonObject result;
    for (;;) {
        // The reply is looked for before the link and the deadline are tested, so one that arrived
        // just before a disconnect or time-out is still returned.
        auto it = m_pendingReplies.find(id);
        if (it != m_pendingReplies.end()) {
            result = it.value();
            m_pendingReplies.erase(it);
            break;
        }
        if (!m_connected.load()) {
            result = clientError(QStringLiteral("连接已断开"), kCodeNotConnected);
            break;
        }
        if (deadline.hasExpired()) {
            result = clientError(QStringLiteral("RPC 调用超时（%1 ms）").arg(timeoutMs), kCodeTimeout);
            break;
        }
        m_replyArrived.wait(&m_mutex, deadline);
    }
    // Still under the lock: a reply is either taken above or, coming later, finds its id gone and
    // is discarded by readLines.
    m_waiting.remove(id);
    return result;
}

int TarvexRpcClient::pendingReplyCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pendingReplies.size());
}

void TarvexRpcClient::readLines()
{
    if (!m_socket)
        return;
    m_receiveBuffer.append(m_socket->readAll());
    qsizetype start = 0;
    for (;;) {
        // With {"id":1}, a line feed and {"id" in the buffer, the line feed is at 8, start becomes
        // 9, and the last 5 bytes stay for the next read.
        const qsizetype lf = m_receiveBuffer.indexOf('\n', start);
        if (lf < 0)
            break;
        const QByteArray line = m_receiveBuffer.mid(start, lf - start).trimmed();
        start = lf + 1;
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject())
            continue;
        const QJsonObject object = doc.object();
        if (object.isEmpty())
            continue;
        if (object.contains(QStringLiteral("event"))) {
            emit eventReceived(object.value(QStringLiteral("event")).toString(),
                               object.value(QStringLiteral("data")).toObject());
            continue;
        }
        // A missing or unreadable id gives 0, which matches no caller because m_nextId starts at
        // 1.
        const quint64 id = object.value(QStringLiteral("id")).toVariant().toULongLong();
        {
            QMutexLocker lock(&m_mutex);
            if (!m_waiting.contains(id))
                continue; // its caller gave up, or nobody asked
            m_pendingReplies.insert(id, object);
        }
        m_replyArrived.wakeAll();
    }
    m_receiveBuffer.remove(0, start);
    // Measured after the complete lines are removed, so many short lines arriving together do not
    // count as one long line.
    if (m_receiveBuffer.size() > kMaxLineBytes) {
        qWarning() << "[RPC] 行过长（超过" << kMaxLineBytes << "字节无换行），断开连接";
        dropLink();
    }
}

void TarvexRpcClient::dropLink()
{
    m_receiveBuffer.clear();
    m_connected = false;
    if (m_socket)
        m_socket->abort();
    wakeAll();
}

// Takes m_mutex, which is not recursive, so it must not be called with the lock held. The lock
// keeps the wake-up from falling between a caller's test of m_connected and its wait.
void TarvexRpcClient::wakeAll()
{
    QMutexLocker lock(&m_mutex);
    m_replyArrived.wakeAll();
}

void TarvexRpcClient::cleanUp()
{
    if (m_thread && m_thread->isRunning() && m_worker) {
        // The socket must be deleted on the thread it lives on, while that thread still runs its
        // event loop. The blocking call would deadlock if made from the socket thread itself.
        QMetaObject::invokeMethod(
            m_worker,
            [this] {
                if (m_socket) {
                    m_socket->abort();
                    delete m_socket;
                    m_socket = nullptr;
                }
            },
            Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait(3000);
    }
    delete m_worker;
    m_worker = nullptr;
    if (m_thread) {
        m_thread->wait(1000);
        delete m_thread;
        m_thread = nullptr;
    }
    m_socket = nullptr;
    m_connected = false;
    wakeAll();
}
