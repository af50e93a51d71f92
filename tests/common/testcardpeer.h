#pragma once

#include "controller/cardauth.h"
#include "controller/cardrecords.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstring>

// A bare card on loopback for the link tests: it keeps every packet the host
// writes and answers each status request with one status record built from
// its public fields (or, as a broken card, with random bytes or half a
// record). It runs nothing; tests move its fields as the card would.
class TestCardPeer : public QObject
{
public:
    TestCardPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            if (!s)
                return;
            m_socket = s;
            bytesSent = 0;
            QObject::connect(s, &QTcpSocket::readyRead, this, [this] { readSome(); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    // One valid (or, with badAuth, framed but failing) status record.
    QByteArray status() const
    {
        StaPack_t s{};
        s.head = StaPack_t::kHead;
        s.tail = StaPack_t::kTail;
        s.curCmd = curCmd;
        s.freeNodes = freeNodes;
        s.outputPorts = outputPorts;
        s.inputPorts = inputPorts;
        s.galvoPosX = galvoX;
        s.galvoPosY = galvoY;
        s.laserType = laserType;
        s.laserInputPort = laserInputPort;
        for (int i = 0; i < StaPack_t::kAxisCount; ++i)
            s.axisPos[i] = float(i) + 0.5f;
        CardAuth::fillBlock(s.authBlock, 0x1122334455667788ULL, quint64(++m_serial));
        if (badAuth)
            s.authBlock[CardAuth::kCheck2Offset] ^= 0x01;
        return QByteArray(reinterpret_cast<const char*>(&s), sizeof s);
    }

    void send(const QByteArray& bytes)
    {
        if (m_socket)
            bytesSent += m_socket->write(bytes);
    }

    // What a status request gets when answering is on.
    enum class Answer { Record, RandomBytes, HalfRecord };

    QList<mc_inp_t> packets;     // every packet received, in order
    qint64 statusRequests = 0;
    qint64 bytesSent = 0; // to the current client
    bool answering = true;
    Answer answer = Answer::Record;
    bool badAuth = false;
    quint16 curCmd = 0;
    qint32 freeNodes = 200000;
    quint16 outputPorts = 0;
    quint32 inputPorts = 0;
    qint32 galvoX = 0;
    qint32 galvoY = 0;
    quint16 laserType = 0;
    quint8 laserInputPort = 0;

    // Packets received other than status requests.
    QList<mc_inp_t> commands() const
    {
        QList<mc_inp_t> out;
        for (const mc_inp_t& p : packets)
            if (p.cmd != C_GET_STATUS)
                out.append(p);
        return out;
    }

private:
    QByteArray reply()
    {
        switch (answer) {
        case Answer::RandomBytes: {
            QByteArray bytes(sizeof(StaPack_t), '\0');
            for (char& b : bytes)
                b = char(m_random.bounded(256));
            return bytes;
        }
        case Answer::HalfRecord:
            return status().left(int(sizeof(StaPack_t)) / 2);
        case Answer::Record:
            break;
        }
        return status();
    }

    void readSome()
    {
        if (!m_socket)
            return;
        m_buffer.append(m_socket->readAll());
        while (m_buffer.size() >= mc_inp_t::kSize) {
            mc_inp_t p;
            std::memcpy(&p, m_buffer.constData(), sizeof p);
            m_buffer.remove(0, mc_inp_t::kSize);
            packets.append(p);
            if (p.cmd == C_GET_STATUS) {
                ++statusRequests;
                if (answering)
                    bytesSent += m_socket->write(reply());
            }
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    mutable quint64 m_serial = 0;
    QRandomGenerator m_random{72};
};
