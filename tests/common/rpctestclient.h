#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

// An RPC client on loopback that keeps every line it received, without
// its "\n", in arrival order.
class RpcTestClient
{
public:
    explicit RpcTestClient(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    bool waitConnected()
    {
        return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(5000);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    QList<QByteArray> lines()
    {
        while (socket.canReadLine()) {
            QByteArray line = socket.readLine();
            line.chop(1);
            received << line;
        }
        return received;
    }

    QTcpSocket socket;
    QList<QByteArray> received;
};
