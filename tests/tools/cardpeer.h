#pragma once

#include "controller/cardrecords.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QVector>
#include <cstring>
#include <functional>

// The host's side of the card link, built by hand for the simulator's
// tests: packets are assembled byte by byte here, so the tests check the
// simulator against the wire layout and not against another encoder.
namespace CardPeerTest {

template <typename T>
void put(mc_inp_t& p, int offset, T value)
{
    std::memcpy(reinterpret_cast<char*>(&p) + offset, &value, sizeof value);
}

inline mc_inp_t packet(quint16 cmd)
{
    mc_inp_t p;
    std::memset(&p, 0, sizeof p);
    p.cmd = cmd;
    p.cdn = 4;
    return p;
}

inline mc_inp_t batchHead(quint64 taskNo)
{
    mc_inp_t p = packet(C_BATCH_HEAD);
    put<quint64>(p, 8, taskNo);
    return p;
}

// One 10 us step to (x, y) mm at DA codes (daX, daY); `laser` sets laser_sw
// of the laser operation.
inline mc_inp_t vector(float x, float y, quint16 daX, quint16 daY, bool laser, quint16 delayUs = 0)
{
    mc_inp_t p = packet(C_VECTOR);
    put<float>(p, 8, x);
    put<float>(p, 12, y);
    put<quint16>(p, 20, daX);
    put<quint16>(p, 22, daY);
    put<quint16>(p, 24, 0xA55A);
    mc_laser_op_t op;
    std::memset(&op, 0, sizeof op);
    op.Q_sw = 1;
    op.laser_sw = laser ? 1 : 0;
    op.laser_online_sw = 1;
    op.constant_one = 1;
    op.delay_us = delayUs;
    put<mc_laser_op_t>(p, 28, op);
    return p;
}

// An end (22) or buffered stop (27) packet; with a park target when
// `withPark` is set.
inline mc_inp_t endPacket(quint16 cmd, bool withPark, quint16 daX = 0, quint16 daY = 0, float step = 0)
{
    mc_inp_t p = packet(cmd);
    if (withPark) {
        put<quint16>(p, 30, daX);
        put<quint16>(p, 32, daY);
        put<quint16>(p, 34, 0xFFFF);
        put<float>(p, 36, step);
    }
    return p;
}

inline mc_inp_t output(quint16 cmd, quint32 port, bool on, quint16 pwm = 100)
{
    mc_inp_t p = packet(cmd);
    put<quint32>(p, 8, port);
    put<quint32>(p, 12, on ? 1 : 0);
    put<quint16>(p, 16, pwm);
    return p;
}

inline mc_inp_t waitInput(quint32 input, bool level)
{
    mc_inp_t p = packet(C_WAIT_INPUT);
    put<quint32>(p, 8, input);
    put<quint32>(p, 12, level ? 1 : 0);
    return p;
}

inline mc_inp_t delay(quint32 ms)
{
    mc_inp_t p = packet(C_DELAY);
    put<quint32>(p, 8, ms);
    return p;
}

inline mc_inp_t laserType(quint16 type)
{
    mc_inp_t p = packet(C_SET_LASER_CFG);
    put<quint16>(p, 8, type);
    return p;
}

inline mc_inp_t axisMove(qint32 axis, float target, float speed)
{
    mc_inp_t p = packet(C_AXIS_MOVE);
    put<qint32>(p, 8, axis);
    put<float>(p, 12, target);
    put<float>(p, 16, speed);
    put<float>(p, 20, 1000.0f);
    return p;
}

class CardPeer
{
public:
    static constexpr int kTimeoutMs = 5000;

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(kTimeoutMs);
    }

    void send(const mc_inp_t& p) { send(QVector<mc_inp_t>{p}); }

    void send(const QVector<mc_inp_t>& packets)
    {
        socket.write(reinterpret_cast<const char*>(packets.constData()),
                     qint64(packets.size()) * qint64(sizeof(mc_inp_t)));
        socket.flush();
    }

    // Reads exactly n bytes, waiting at most kTimeoutMs in all.
    bool readExactly(int n, QByteArray* out)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        while (socket.bytesAvailable() < n) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        *out = socket.read(n);
        return true;
    }

    bool readStatus(StaPack_t* out)
    {
        QByteArray bytes;
        if (!readExactly(int(sizeof(StaPack_t)), &bytes))
            return false;
        std::memcpy(out, bytes.constData(), sizeof *out);
        return true;
    }

    bool status(StaPack_t* out)
    {
        send(packet(C_GET_STATUS));
        return readStatus(out);
    }

    // Asks for status until `done` holds for a reply (bounded).
    bool waitStatus(const std::function<bool(const StaPack_t&)>& done, StaPack_t* out = nullptr)
    {
        QDeadlineTimer deadline(kTimeoutMs);
        StaPack_t s;
        while (!deadline.hasExpired()) {
            if (!status(&s))
                return false;
            if (done(s)) {
                if (out)
                    *out = s;
                return true;
            }
        }
        return false;
    }

    QTcpSocket socket;
};

} // namespace CardPeerTest
