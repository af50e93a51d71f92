#pragma once

#include <QJsonObject>
#include <QList>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// The RPC endpoint: one JSON object per line in, one reply line out per
// request, and event lines pushed to every client. Listens from its
// construction on "network/rpcListenIp":"network/rpcListenPort"; every
// well-formed request goes, synchronously on this thread, to the dispatcher.
class TarvexRpcServer : public QTcpServer
{
public:
    using Dispatcher = std::function<QJsonObject(const QJsonObject& request)>;

    // The longest line a client may send, its "\n" included. A client whose
    // unfinished line grows past it is dropped: nothing it could still send
    // would make a request of it.
    static constexpr qint64 kMaxLineBytes = 16 * 1024 * 1024;

    TarvexRpcServer(Dispatcher dispatcher, QObject* parent);
    ~TarvexRpcServer() override;

    // {"event": name, "data": data} to every connected client, in the order
    // they connected.
    void broadcastEvent(const QString& event, const QJsonObject& data);

    // The compact form of one record, keys in ascending order, with its "\n".
    static QByteArray encodeRecord(const QJsonObject& record);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void readLines(QTcpSocket* socket);
    void handleRequestLine(QTcpSocket* socket, const QByteArray& line);
    void writeResponse(QTcpSocket* socket, const QJsonObject& reply);
    void dropClient(QTcpSocket* socket);

    Dispatcher m_dispatcher;
    QList<QTcpSocket*> m_clients;
};
