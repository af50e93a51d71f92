#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWaitCondition>
#include <atomic>

class QThread;
class QTcpSocket;

// The client side of the application's line-delimited JSON RPC protocol.
// The socket lives on a thread of its own, so replies and events are read
// while callers block in call(); any number of threads may call at once.
// connectToHost, disconnectFromHost and the destructor must not run on the
// socket thread, and the client must not be destroyed while a call waits.
class TarvexRpcClient : public QObject
{
    Q_OBJECT

public:
    // A partial line longer than this drops the link: a peer that never
    // sends a line feed must not fill the memory.
    static constexpr qsizetype kMaxLineBytes = qsizetype(64) * 1024 * 1024;
    static constexpr int kConnectTimeoutMs = 2000;

    explicit TarvexRpcClient(QObject* parent = nullptr);
    ~TarvexRpcClient() override;

    bool connectToHost(const QString& host, quint16 port);
    void disconnectFromHost();
    bool isConnected() const { return m_connected.load(); }

    // Sends one request and blocks until its reply, the loss of the link or
    // the time-out (below 1: no limit). Returns the whole reply, or an error
    // object of the client's own ("error", "errorCode").
    QJsonObject call(const QString& method, const QJsonObject& params, int timeoutMs);
    // Replies received and not yet taken by their callers.
    int pendingReplyCount() const;

signals:
    // Emitted on the socket thread.
    void eventReceived(QString eventName, QJsonObject data);

private:
    void cleanUp();
    void readLines();
    void dropLink();
    void wakeAll();

    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_receiveBuffer;
    std::atomic<bool> m_connected{false};
    std::atomic<quint64> m_nextId{1};
    mutable QMutex m_mutex;
    QWaitCondition m_replyArrived;
    QHash<quint64, QJsonObject> m_pendingReplies;
    // Ids whose callers still wait: a reply is kept only for them, so late
    // and unknown replies do not pile up.
    QSet<quint64> m_waiting;
    int m_connectState = 0; // 0 pending, 1 connected, 2 failed
};
