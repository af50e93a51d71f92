/*
 * Checks the packets that TcpMarkController puts into a TcpWorker's queue for marks, jumps, dots
 * and ready-made packets. The tests call the encoders directly, copy the queue and read fields by
 * byte offset, so the layout itself is under test. Pen position, laser state and last laser
 * operation belong to the caller and are updated through references and a pointer; the tests check
 * their new values on success and that a refused segment leaves them alone. Step counts and the
 * park fields of an end packet are tested without a queue.
 */
#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"

#include <QtTest>
#include <cstring>
#include <vector>

namespace {

// The offset counts from the start of the packet, not of its data array. Copying with memcpy
// avoids unaligned access; T must be trivially copyable.
template <typename T>
T at(const mc_inp_t& p, int offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p) + offset, sizeof v);
    return v;
}

MarkSequence::Segment mark(QPointF a, QPointF b, double speed)
{
    MarkSequence::Segment s;
    s.start = a;
    s.end = b;
    s.speed = speed;
    return s;
}

// Takes a copy and leaves the queue as it is, so pendingPackets is not changed by looking.
std::vector<mc_inp_t> queued(TcpWorker& w)
{
    return std::vector<mc_inp_t>(w.txQueue.begin(), w.txQueue.end());
}

} // namespace

class TstMarkEncoder : public QObject
{
    Q_OBJECT

private:
    // One laser serves all tests, while init() makes a new galvo before each test row, because
    // parkOperator changes its field size and park position.
    std::unique_ptr<Laser> laser = LaserFactory::create(0);
    std::unique_ptr<Galvo> galvo;

private slots:
    void init()
    {
        galvo = GalvoFactory::create(0);
        galvo->setFieldSize(100.0, 100.0);
    }

    void stepCount_data()
    {
        QTest::addColumn<double>("len");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("steps");
        // Steps are length / speed * 100000, here 1 / 1000 * 100000 = 100.
        QTest::newRow("1 mm at 1000") << 1.0 << 1000.0 << qint64(100);
        // 2.3 has no exact binary form, so cutting off or rounding up the quotient could give 229
        // or 231 instead of 230.
        QTest::newRow("2.3 mm at 1000") << 2.3 << 1000.0 << qint64(230);
        QTest::newRow("10 mm at 500") << 10.0 << 500.0 << qint64(2000);
        // At least one step is taken, so a segment without length still yields a packet.
        QTest::newRow("zero length") << 0.0 << 1000.0 << qint64(1);
        // 1e6 / 1e-3 * 100000 = 1e14, which needs the 64-bit result.
        QTest::newRow("beyond 32 bits") << 1.0e6 << 1.0e-3 << qint64(100000000000000LL);
        // No division by zero takes place: a speed of 0 or less gives 0 steps, a value no valid
        // segment returns.
        QTest::newRow("speed 0") << 1.0 << 0.0 << qint64(0);
        QTest::newRow("negative speed") << 1.0 << -5.0 << qint64(0);
    }

    void stepCount()
    {
        QFETCH(double, len);
        QFETCH(double, speed);
        QFETCH(qint64, steps);
        QCOMPARE(TcpMarkController::stepCount(len, speed), steps);
    }

    void markBytes()
    {
        TcpWorker w;
        // The pen is away from the segment on purpose: a mark begins at its own start point, not
        // at the pen.
        QPointF pos(5, 5);
        bool on = false;
        mc_laser_op_t last{};
        const auto seg = mark(QPointF(1, 2), QPointF(2, 2), 1000.0);
        QVERIFY(TcpMarkController::encodeSegmentToWorker(seg, laser.get(), galvo.get(), false, &w, pos, on, true,
                                                         false, &last, {}));
        const auto pk = queued(w);
        QCOMPARE(pk.size(), size_t(100));
        for (size_t i = 0; i < pk.size(); ++i) {
            const mc_inp_t& p = pk[i];
            QCOMPARE(p.cmd, C_VECTOR);
            QCOMPARE(p.cdn, galvo->cdn);
            const float x = at<float>(p, 8);
            const float y = at<float>(p, 12);
            // Packets hold the end of each step, so the first is at 1.01 and the hundredth at 2.0;
            // the start point itself is not sent.
            QVERIFY(qAbs(x - float(1.0 + 0.01 * double(i + 1))) < 1e-5f);
            QCOMPARE(y, 2.0f);
            QCOMPARE(at<quint32>(p, 16), 0u);
            quint16 first = 0, second = 0;
            // The galvo words must agree with the coordinates as sent, so the mapping is repeated
            // from the floats in the packet.
            galvo->mapToDa16(double(x), double(y), first, second);
            QCOMPARE(at<quint16>(p, 20), first);
            QCOMPARE(at<quint16>(p, 22), second);
            QCOMPARE(at<quint16>(p, 24), quint16(0xA55A));
            QCOMPARE(at<quint16>(p, 26), quint16(0));
            QCOMPARE(at<quint32>(p, 60), 0u);
        }
        QCOMPARE(at<float>(pk.back(), 8), 2.0f);
        const mc_laser_op_t lastOp = at<mc_laser_op_t>(pk.back(), 28);
        QCOMPARE(lastOp.laser_off, quint8(1));
        QVERIFY(std::memcmp(&lastOp, &last, sizeof last) == 0);
        // The expected operation has first false, since 99 packets precede it, and the laser
        // already on, since the first of them switched it on.
        const mc_laser_op_t expected = laser->makeLaserOp(seg, false, true, false, false, true, true, false);
        QVERIFY(std::memcmp(&lastOp, &expected, sizeof expected) == 0);
        QCOMPARE(pos, QPointF(2, 2));
        // The last packet switched the laser off, and the caller's flag has to follow.
        QVERIFY(!on);
    }

    void jumpStartsAtThePen()
    {
        TcpWorker w;
        QPointF pos(0, 0);
        bool on = false;
        // The start point and the speed of 10 are decoys. A jump runs from the pen at (0, 0) with
        // jumpSpeed, giving 100 packets; the plain speed would give 10000 for the same distance.
        auto seg = mark(QPointF(30, 30), QPointF(1, 0), 10.0);
        seg.isJump = true;
        seg.jumpSpeed = 1000.0;
        QVERIFY(TcpMarkController::encodeSegmentToWorker(seg, laser.get(), galvo.get(), false, &w, pos, on, true,
                                                         false, nullptr, {}));
        const auto pk = queued(w);
        QCOMPARE(pk.size(), size_t(100));
        QVERIFY(qAbs(at<float>(pk.front(), 8) - 0.01f) < 1e-6f);
        QCOMPARE(pos, QPointF(1, 0));
    }

    void speedZeroQueuesNothing()
    {
        TcpWorker w;
        QPointF pos(3, 4);
        bool on = true;
        // Zero steps count as success, not failure, and pen position and laser state stay as they
        // were.
        QVERIFY(TcpMarkController::encodeSegmentToWorker(mark(QPointF(0, 0), QPointF(1, 1), 0.0), laser.get(),
                                                         galvo.get(), false, &w, pos, on, true, false, nullptr, {}));
        QCOMPARE(w.pendingPackets(), qint64(0));
        QCOMPARE(pos, QPointF(3, 4));
        QVERIFY(on);
    }

    void segmentThatDoesNotFitQueuesNothing()
    {
        TcpWorker w;
        // Leaves room for 99 packets, one fewer than the 1 mm mark below needs.
        const std::vector<mc_inp_t> fill(size_t(TcpWorker::kNormalQueueCapacity - 99), mc_inp_t{});
        QVERIFY(w.enqueueMarkPackets(fill.data(), qsizetype(fill.size())));
        QPointF pos(7, 7);
        bool on = true;
        mc_laser_op_t last{};
        last.power = 0.25f;
        // A segment is queued whole or not at all. After a refusal the caller's pen, laser state
        // and last operation are unchanged, so the same call can be repeated later.
        QVERIFY(!TcpMarkController::encodeSegmentToWorker(mark(QPointF(0, 0), QPointF(1, 0), 1000.0), laser.get(),
                                                          galvo.get(), false, &w, pos, on, true, false, &last, {}));
        QCOMPARE(w.pendingPackets(), qint64(fill.size()));
        QCOMPARE(pos, QPointF(7, 7));
        QVERIFY(on);
        QCOMPARE(last.power, 0.25f);
        // 99 steps still fit.
        QVERIFY(TcpMarkController::encodeSegmentToWorker(mark(QPointF(0, 0), QPointF(0.99, 0), 1000.0), laser.get(),
                                                         galvo.get(), false, &w, pos, on, true, false, &last, {}));
        QCOMPARE(w.normalQueueRoom(), qint64(0));
        // The queue is now full, so even the single packet of a dot is refused.
        MarkSequence::Segment dot = mark(QPointF(1, 1), QPointF(1, 1), 1000.0);
        dot.isDot = true;
        QVERIFY(!TcpMarkController::encodeDotToWorker(dot, laser.get(), galvo.get(), false, &w, pos, on, false,
                                                      nullptr));
    }

    void redLightModeNeverFires()
    {
        TcpWorker w;
        QPointF pos(0, 0);
        bool on = false;
        auto jump = mark(QPointF(0, 0), QPointF(0.5, 0), 1000.0);
        jump.isJump = true;
        jump.jumpSpeed = 1000.0;
        QVERIFY(TcpMarkController::encodeSegmentToWorker(jump, laser.get(), galvo.get(), true, &w, pos, on, false,
                                                         false, nullptr, {}));
        // Marks the border in the queue: the 50 jump packets before it must keep the red guide
        // off, while the 50 mark packets and the dot after it must turn it on.
        const qint64 jumps = w.pendingPackets();
        QVERIFY(TcpMarkController::encodeSegmentToWorker(mark(QPointF(0.5, 0), QPointF(1, 0), 1000.0), laser.get(),
                                                         galvo.get(), true, &w, pos, on, true, false, nullptr, {}));
        MarkSequence::Segment dot = mark(QPointF(2, 2), QPointF(2, 2), 1000.0);
        dot.isDot = true;
        QVERIFY(TcpMarkController::encodeDotToWorker(dot, laser.get(), galvo.get(), true, &w, pos, on, false, nullptr));
        const auto pk = queued(w);
        for (size_t i = 0; i < pk.size(); ++i) {
            const auto op = at<mc_laser_op_t>(pk[i], 28);
            QCOMPARE(op.laser_sw, quint8(0));
            QCOMPARE(op.Q_sw, quint8(0));
            // In normal mode this switch is 1; red light mode clears it along with the firing
            // switches and delays.
            QCOMPARE(op.laser_online_sw, quint8(0));
            QCOMPARE(op.delay_us, quint16(0));
            QCOMPARE(op.red_guide_sw, quint8(qint64(i) >= jumps ? 1 : 0));
        }
    }

    void readyMadePackets_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("onAfter");
        QTest::newRow("output keeps the laser state") << int(C_SET_OUTPUT_INBUF) << true;
        // After a wait the laser no longer counts as on, whereas setting an output leaves the
        // state alone.
        QTest::newRow("wait for input clears it") << int(C_WAIT_INPUT) << false;
    }

    void readyMadePackets()
    {
        QFETCH(int, kind);
        QFETCH(bool, onAfter);
        TcpWorker w;
        MarkSequence::Segment s;
        s.kind = kind;
        mc_inp_t p{};
        p.cmd = quint16(kind);
        // Such packets are queued without being split into steps, and the pen does not move.
        s.packets = {p, p};
        QPointF pos(1, 1);
        bool on = true;
        QVERIFY(TcpMarkController::encodeSegmentToWorker(s, laser.get(), galvo.get(), false, &w, pos, on, true, false,
                                                         nullptr, {}));
        QCOMPARE(w.pendingPackets(), qint64(2));
        QCOMPARE(on, onAfter);
        QCOMPARE(pos, QPointF(1, 1));
    }

    void dotIsOnePacketAtItsPosition()
    {
        TcpWorker w;
        MarkSequence::Segment dot = mark(QPointF(3, -4), QPointF(3, -4), 1000.0);
        dot.isDot = true;
        dot.grey = 10;
        QPointF pos(0, 0);
        bool on = false;
        mc_laser_op_t last{};
        QVERIFY(TcpMarkController::encodeDotToWorker(dot, laser.get(), galvo.get(), false, &w, pos, on, false, &last));
        const auto pk = queued(w);
        QCOMPARE(pk.size(), size_t(1));
        QCOMPARE(at<float>(pk[0], 8), 3.0f);
        QCOMPARE(at<float>(pk[0], 12), -4.0f);
        // The laser state passed here is the one from before the dot, when it was still off.
        const auto expected = laser->makeDotOp(dot, false, false);
        QVERIFY(std::memcmp(&last, &expected, sizeof expected) == 0);
        QCOMPARE(pos, QPointF(3, -4));
    }

    void parkOperator_data()
    {
        QTest::addColumn<double>("field");
        QTest::addColumn<float>("step");
        QTest::newRow("mark area 100 mm") << 100.0 << 13.107f;
        // The step is 0.02 * 65535 / field size, so it falls as the field grows: 13.107 at 100 mm
        // and about 8.856 at 148 mm.
        QTest::newRow("148 mm head") << 148.0 << float(0.02 * 65535.0 / 148.0);
    }

    void parkOperator()
    {
        QFETCH(double, field);
        QFETCH(float, step);
        galvo->setFieldSize(field, field);
        galvo->parkX = 10.0;
        galvo->parkY = -5.0;
        mc_inp_t p{};
        p.cmd = C_MARK_END;
        // The filler shows which bytes are written: 8 to 15 must be cleared, while data[40], at
        // byte 48 of the packet, must keep 0x77.
        std::memset(p.data, 0x77, sizeof p.data);
        TcpMarkController::fillParkOperator(p, galvo.get());
        quint16 first = 0, second = 0;
        galvo->mapToDa16(10.0, -5.0, first, second);
        QCOMPARE(at<quint64>(p, 8), quint64(0));
        QCOMPARE(at<quint16>(p, 30), first);
        QCOMPARE(at<quint16>(p, 32), second);
        QCOMPARE(at<quint16>(p, 34), quint16(0xFFFF));
        QVERIFY(qAbs(at<float>(p, 36) - step) < 1e-4f);
        QCOMPARE(at<float>(p, 40), 0.0f);
        QCOMPARE(p.data[40], quint8(0x77)); // bytes 48.. are not touched

        mc_inp_t bare{};
        // Without a galvo the position and step stay 0, but the word at 34 is still set to 0xFFFF.
        TcpMarkController::fillParkOperator(bare, nullptr);
        QCOMPARE(at<quint16>(bare, 30), quint16(0));
        QCOMPARE(at<float>(bare, 36), 0.0f);
        QCOMPARE(at<quint16>(bare, 34), quint16(0xFFFF));
    }
};

QTEST_MAIN(TstMarkEncoder)
#include "tst_markencoder.moc"
