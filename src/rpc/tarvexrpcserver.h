#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

// The RPC endpoint: one JSON object per line in, one reply line out per
// request, and event lines pushed to every client. Listens from its
// construction on "network/rpcListenIp":"network/rpcListenPort"; every
// well-formed request goes, on this thread, to the dispatcher, except the
// three waits, which the server answers itself once the polled state holds
// or the deadline passes. A request the dispatcher answers later (an
// import) holds the rest of its connection's lines until its reply is out,
// so that a connection's replies keep the order of its requests; the other
// connections go on meanwhile.
class TarvexRpcServer : public QTcpServer
{
public:
    using Dispatcher = std::function<QJsonObject(const QJsonObject& request)>;
    // A reply given after the dispatcher returned: called once, on this thread.
    using Answer = std::function<void(const QJsonObject& reply)>;
    // A dispatcher that may keep `later` to answer through it: it returns
    // the reply, or nothing when it will call `later` itself.
    using LaterDispatcher = std::function<std::optional<QJsonObject>(const QJsonObject& request, const Answer& later)>;
    // Milliseconds since the epoch; the waits' deadlines are read from it.
    using Clock = std::function<qint64()>;

    // The longest line a client may send, its "\n" included. A client whose
    // unfinished line grows past it is dropped: nothing it could still send
    // would make a request of it.
    static constexpr qint64 kMaxLineBytes = 16 * 1024 * 1024;
    // What one client may leave unread before it is dropped, so that a
    // client that stops reading holds neither memory nor the others up.
    static constexpr qint64 kMaxUnsentBytes = 8 * 1024 * 1024;
    // Waits one connection may have pending; one more is refused at once.
    static constexpr int kMaxPendingWaits = 16;
    // Connections beyond this are closed as they come.
    static constexpr int kMaxClients = 64;
    static constexpr int kWaitPollMs = 50;
    static constexpr qint64 kDefaultWaitMs = 5000;
    static constexpr qint64 kMaxWaitMs = 3600000;

    TarvexRpcServer(Dispatcher dispatcher, QObject* parent);
    TarvexRpcServer(LaterDispatcher dispatcher, QObject* parent);
    ~TarvexRpcServer() override;

    // {"event": name, "data": data} to every connected client, in the order
    // they connected.
    void broadcastEvent(const QString& event, const QJsonObject& data);

    // The compact form of one record, keys in ascending order, with its "\n".
    static QByteArray encodeRecord(const QJsonObject& record);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // How the job "waitForMarkingFinished" waits for ended: an empty object
    // while it runs, else the reply's "result" (and "error", "errorCode").
    // Unset, the wait ends true once the controller is idle.
    using JobOutcome = std::function<QJsonObject()>;
    void setJobOutcome(JobOutcome outcome) { m_jobOutcome = std::move(outcome); }
    // True while a start would be refused as busy (7): "waitForIdle" goes
    // on until it is false, so that a start right after it is taken. Unset,
    // nothing more is waited for.
    using StartBusy = std::function<bool()>;
    void setStartBusy(StartBusy busy) { m_startBusy = std::move(busy); }
    int clientCount() const { return int(m_clients.size()); }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void readLines(QTcpSocket* socket);
    void handleRequestLine(QTcpSocket* socket, const QByteArray& line);
    // True when the request is one of the three waits and has been taken
    // over: answered at once, refused, or polled until it is answered.
    bool startDeferredWait(QTcpSocket* socket, const QJsonObject& request);
    int polledValue(const QString& pollMethod);
    // The wait's ending fields, or an empty object while it must go on.
    QJsonObject waitEnding(const QString& method, const QString& pollMethod, int target);
    void send(QTcpSocket* socket, const QByteArray& bytes);
    void writeResponse(QTcpSocket* socket, const QJsonObject& reply);
    void dropClient(QTcpSocket* socket);
    // A request answered at once (the polls, the macros closed for a client).
    QJsonObject dispatchNow(const QJsonObject& request);
    // Counts the undo macros a client opens and closes through its requests.
    void trackMacros(QTcpSocket* socket, const QJsonObject& request, const QJsonObject& reply);
    // A client gone with macros open would leave every later edit, the
    // operator's too, inside them: they are closed for it.
    void closeMacrosOf(QTcpSocket* socket);

    LaterDispatcher m_dispatcher;
    QList<QTcpSocket*> m_clients;
    // Connections whose next lines wait for a reply still to come.
    QSet<QTcpSocket*> m_held;
    QHash<QTcpSocket*, int> m_openMacros;
    Clock m_clock;
    JobOutcome m_jobOutcome;
    StartBusy m_startBusy;
};
