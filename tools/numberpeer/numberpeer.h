#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

class QTcpServer;
class QTcpSocket;

// How the peer answers; the switches reproduce the peers a line source
// meets in the field.
struct NumberPeerOptions
{
    qint64 start = 1;
    bool twoLines = false;          // two numbers per request
    bool closeAfterAnswer = false;  // one answer per connection
    int delayMs = 0;                // answer this late
    bool silent = false;            // never answer
    bool overlong = false;          // answer a line longer than a source takes
};

// Answers each "NEXT\n" with the next number from a start value, one line
// "<n>\r\n". Listens on loopback only.
class NumberPeer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kOverlongBytes = 5000;
    // A request line longer than this drops the connection.
    static constexpr int kMaxRequestBytes = 4096;

    explicit NumberPeer(const NumberPeerOptions& options, QObject* parent = nullptr);

    // Port 0 takes a free one; the host must be a loopback address.
    bool listen(const QString& host, quint16 port, QString* error);
    quint16 port() const;

    // These may be called from any thread.
    void setOptions(const NumberPeerOptions& options);
    QByteArray received() const;
    int connectionCount() const;
    // Answers whose time has come, written or not (the client may be gone).
    int answersDue() const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    mutable QMutex m_mutex;
    NumberPeerOptions m_options;
    qint64 m_next;
    QByteArray m_received;
    int m_connections = 0;
    int m_answersDue = 0;
};

// A peer on a thread of its own, as tests start it: listening on 127.0.0.1
// once constructed, stopped when destroyed.
class NumberPeerThread
{
public:
    explicit NumberPeerThread(const NumberPeerOptions& options = NumberPeerOptions());
    ~NumberPeerThread();
    NumberPeerThread(const NumberPeerThread&) = delete;
    NumberPeerThread& operator=(const NumberPeerThread&) = delete;

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    NumberPeer* peer() const { return m_peer; }

private:
    QThread m_thread;
    NumberPeer* m_peer;
    quint16 m_port = 0;
};
