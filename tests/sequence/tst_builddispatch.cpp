/*
 * Feeds segments to the build worker and inspects the packets it leaves in a TcpWorker's queue.
 * Some tests pass hand-made segments to encodeNewSegments through Probe, while others give a
 * bundle to doBuild and watch its finished and failed signals. The laser, galvo and socket worker
 * are made anew for every row, so each queue starts empty. Expected packet counts follow from a
 * step of 10 us: a 1 mm mark takes 100 packets and a 1 mm jump takes 50. The long-segment test is
 * the one that empties the queue, from a second thread.
 */
#include "controller/galvo.h"
#include "controller/markcontroller.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "sequence/asyncbuildworker.h"
#include "sequence/sequencetesthelpers.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

// The build thread's segment dispatch, on a socket worker's queue that is
// never sent: look-ahead, jumps, run-ins with preheat, hooks.
namespace {

using MarkSequence::ObjectSnapshot;
using MarkSequence::Segment;

mc_laser_op_t opOf(const mc_inp_t& p)
{
    mc_laser_op_t op;
    // The laser operation starts at byte 28 of the packet. Copying it out avoids reading through a
    // misaligned pointer.
    std::memcpy(&op, reinterpret_cast<const quint8*>(&p) + 28, sizeof op);
    return op;
}

template <typename T>
void put(QByteArray& bytes, int offset, T value)
{
    // There is no bounds check: offset plus the value's size must fit in the array. The value is
    // written in the host's byte order.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

QByteArray bytesOf(const mc_inp_t& p)
{
    // The whole packet is taken, so unused fields are compared as well and must be zero where the
    // expected bytes are.
    return QByteArray(reinterpret_cast<const char*>(&p), sizeof p);
}

Segment mark(QPointF a, QPointF b, int layer = 0)
{
    Segment s;
    s.start = a;
    s.end = b;
    s.layer = layer;
    return s;
}

Segment jump(QPointF to)
{
    Segment s;
    // A jump carries only its target. The worker starts it from its own pen position, which is why
    // jump({2, 0}) as the first segment still travels 2 mm.
    s.start = s.end = to;
    s.end = to;
    s.isJump = true;
    return s;
}

Segment runIn(QPointF to)
{
    Segment s;
    s.end = to;
    s.isAuxiliary = true;
    return s;
}

Segment dot(QPointF p)
{
    Segment s;
    s.start = s.end = p;
    s.isDot = true;
    // Every test dot ends its own line, so the laser is not meant to stay on towards the next one.
    s.dotLast = true;
    s.power = 40.0;
    return s;
}

Segment step(qint32 kind)
{
    Segment s;
    // The kind and the packet's command are the same number, which lets a test find the step in
    // the queue by its command.
    s.kind = kind;
    mc_inp_t p{};
    p.cmd = quint16(kind);
    s.packets.append(p);
    return s;
}

// An image object of black dots over rect, framed by nothing.
ObjectSnapshot imageSnapshot(quint64 id, int w, int h, const QRectF& rect, quint64 layer = 0)
{
    ObjectSnapshot s;
    s.id = id;
    s.type = qint32(MarkObjectType::Image);
    s.layerId = s.bitmapLayer = layer;
    s.isBitmap = true;
    s.bitmap = QImage(w, h, QImage::Format_RGB32);
    s.bitmap.fill(qRgb(0, 0, 0));
    QPainterPath frame;
    frame.addRect(rect);
    s.localPath = s.localMarkPath = frame;
    s.localBounds = rect;
    s.outlineRepeatCount = 0;
    return s;
}

// Opens the worker's inner calls to the tests through using declarations and records each layer
// switch. The order of the recorded pairs is the order in which the hook was called.
class Probe : public BitmapToVectorHook
{
public:
    Probe(Laser* laser, const Galvo* galvo, TcpWorker* worker, bool red = false)
        : BitmapToVectorHook(nullptr, optionsFor(red), laser, galvo, worker)
    {
    }
    using AsyncBuildWorker::emitHelperSegment;
    using AsyncBuildWorker::emitRapidSegment;
    using AsyncBuildWorker::encodedCount;
    using AsyncBuildWorker::lastOperation;
    using LayerSwitchHook::queryLayerRepresentativeObject;
    using AsyncBuildWorker::encodeNewSegments;
    using AsyncBuildWorker::failure;
    using AsyncBuildWorker::penPosition;

    QList<std::pair<int, int>> switches;

protected:
    void onLayerSwitchLog(int from, int to) override { switches.append({from, to}); }

private:
    // Static, because it runs while the base class is being constructed and no Probe exists yet.
    static MarkOptions optionsFor(bool red)
    {
        MarkOptions o;
        o.redGuide = red;
        return o;
    }
};

} // namespace

class TstBuildDispatch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<Laser> laser;
    std::unique_ptr<Galvo> galvo;
    std::unique_ptr<TcpWorker> worker;

    std::vector<mc_inp_t> queued() const
    {
        // The queue is shared with the worker, so it is copied whole under its mutex and inspected
        // afterwards without the lock.
        QMutexLocker lock(&worker->mutex);
        return std::vector<mc_inp_t>(worker->txQueue.begin(), worker->txQueue.end());
    }

    std::vector<mc_inp_t> encode(const QList<Segment>& segments, bool red = false)
    {
        // The probe ends with this call but its packets stay in the worker's queue. The result
        // holds everything queued so far, so a second call within one test would return the first
        // packets again.
        Probe probe(laser.get(), galvo.get(), worker.get(), red);
        probe.encodeNewSegments(segments, true);
        return queued();
    }

private slots:
    void init()
    {
        // Settings come first, so that the laser, galvo and worker created below start from the
        // defaults.
        SequenceTest::useFreshSettings(dir);
        laser = LaserFactory::create(0);
        galvo = GalvoFactory::create(0);
        galvo->setFieldSize(100.0, 100.0);
        worker = std::make_unique<TcpWorker>();
    }

    // What lies between two marks decides whether the first one ends with the laser off: an output
    // step lets it stay on, a delay or a wait for input does not.
    void laserStaysOnOnlyAcrossOutputSteps_data()
    {
        QTest::addColumn<int>("between");
        QTest::addColumn<int>("laserOff");
        QTest::newRow("output step") << int(Segment::kOutput) << 0;
        QTest::newRow("delay step") << int(Segment::kDelay) << 1;
        QTest::newRow("wait step") << int(Segment::kWaitInput) << 1;
    }

    void laserStaysOnOnlyAcrossOutputSteps()
    {
        QFETCH(int, between);
        QFETCH(int, laserOff);
        const auto pk = encode({mark({0, 0}, {1, 0}), step(between), mark({1, 0}, {2, 0})});
        // 100 mark packets, the step, 100 mark packets.
        QCOMPARE(pk.size(), size_t(201));
        // Index 99 is the last packet of the first mark, where the worker has already looked past
        // the step to decide.
        QCOMPARE(int(opOf(pk[99]).laser_off), laserOff);
        QCOMPARE(pk[100].cmd, quint16(between));
    }

    void jumpIntoMarkingEndsWithTheJumpDelay_data()
    {
        QTest::addColumn<bool>("markFollows");
        QTest::addColumn<int>("delay");
        QTest::newRow("mark follows") << true << 150;
        QTest::newRow("jump follows") << false << 0;
    }

    void jumpIntoMarkingEndsWithTheJumpDelay()
    {
        QFETCH(bool, markFollows);
        QFETCH(int, delay);
        const Segment next = markFollows ? mark({2, 0}, {3, 0}) : jump({5, 0});
        const auto pk = encode({jump({2, 0}), next});
        // 2 mm at 2000 mm/s: 100 packets.
        QVERIFY(pk.size() > 100);
        // The delay sits on the jump's last packet alone. It lets the scanner settle before the
        // laser comes on, so a jump followed by another jump does not need it.
        QCOMPARE(int(opOf(pk[99]).delay_us), delay);
        QCOMPARE(int(opOf(pk[98]).delay_us), 0);
        QCOMPARE(int(opOf(pk[99]).laser_sw), 0);
    }

    void tinyJumpQueuesNothing()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
        // Half a nanometre: too short to queue a packet, and the pen is expected to stay where it
        // was rather than take over the target.
        probe.emitRapidSegment(jump({0.0000005, 0}), true);
        QVERIFY(queued().empty());
        QCOMPARE(probe.penPosition(), QPointF(0, 0));
    }

    void runInPreheat_data()
    {
        QTest::addColumn<int>("preheatUs");
        QTest::addColumn<bool>("dotFollows");
        QTest::addColumn<bool>("jumpFollows");
        QTest::addColumn<int>("heated");
        // The preheat covers the end of the run-in, 10 us per packet: 100 us heats the last 10 of
        // 28 packets. 1000 us would need 100 packets and is cut to the 28 there are.
        QTest::newRow("100 us before a mark") << 100 << false << false << 10;
        QTest::newRow("1000 us before a mark") << 1000 << false << false << 28;
        QTest::newRow("none") << 0 << false << false << 0;
        QTest::newRow("before a dot") << 100 << true << false << 10;
        QTest::newRow("before a jump") << 100 << false << true << 0;
    }

    void runInPreheat()
    {
        QFETCH(int, preheatUs);
        QFETCH(bool, dotFollows);
        QFETCH(bool, jumpFollows);
        QFETCH(int, heated);
        AppSettings::instance()->setPreheatUs(preheatUs);
        const Segment next = dotFollows ? dot({5, 0}) : jumpFollows ? jump({9, 0}) : mark({5, 0}, {6, 0});
        const auto pk = encode({runIn({5, 0}), next});
        QVERIFY(pk.size() >= 28);
        for (int i = 0; i < 28; ++i) {
            const mc_laser_op_t op = opOf(pk[size_t(i)]);
            // With 10 heated packets, indices 0 to 17 are cold and 18 to 27 are hot.
            const bool hot = i >= 28 - heated;
            QCOMPARE(int(op.laser_sw), hot ? 1 : 0);
            QCOMPARE(int(op.Q_sw), hot ? 0 : 1);
            // Power is latched during the preheat only when a dot follows; before a mark the laser
            // is on but the latch stays clear.
            QCOMPARE(int(op.power_latch), hot && dotFollows ? 1 : 0);
            QCOMPARE(int(op.power_byte), hot && dotFollows ? 5 : 0);
        }
    }

    void redLightHasNoPreheatAndNoGuideOnMoves()
    {
        const auto pk = encode({runIn({5, 0}), mark({5, 0}, {6, 0})}, true);
        for (int i = 0; i < 28; ++i) {
            const mc_laser_op_t op = opOf(pk[size_t(i)]);
            QCOMPARE(int(op.laser_sw), 0);
            QCOMPARE(int(op.red_guide_sw), 0);
        }
        // Packet 28 is the first of the mark, and the guide light comes on there and not during
        // the run-in.
        QCOMPARE(int(opOf(pk[28]).red_guide_sw), 1);
    }

    void dotsThenVectorGetTwoDwellsAfterTheJump()
    {
        const auto pk = encode({dot({0, 0}), dot({0.1, 0}), jump({1.1, 0}), mark({1.1, 0}, {2.1, 0}), mark({2.1, 0}, {3.1, 0})});
        // Two dots, a 1 mm jump (50 packets), two dwells, two marks.
        QCOMPARE(pk.size(), size_t(2 + 50 + 2 + 200));
        // They repeat the last operation queued before them: the jump's.
        const mc_laser_op_t before = opOf(pk[51]);
        for (size_t i : {size_t(52), size_t(53)}) {
            const mc_laser_op_t op = opOf(pk[i]);
            // This delay value also serves as the dwell's signature: the tests recognise dwells by
            // it.
            QCOMPARE(int(op.delay_us), 51000);
            QCOMPARE(int(op.laser_sw), 0);
            QCOMPARE(int(op.power_latch), 0);
            QCOMPARE(op.power, before.power);
            QCOMPARE(op.freq_hz, before.freq_hz);
            QCOMPARE(op.pulse_ns, before.pulse_ns);
        }
        QCOMPARE(int(opOf(pk[54]).laser_sw), 1);
        // The pair is inserted once, at the change from dots to vectors; the second mark must not
        // bring another.
        for (size_t i = 55; i < pk.size(); ++i)
            QVERIFY(opOf(pk[i]).delay_us != 51000);
    }

    void onlyMarksOrOnlyDotsGetNoDwell_data()
    {
        QTest::addColumn<bool>("dots");
        QTest::newRow("marks") << false;
        QTest::newRow("dots") << true;
    }

    void onlyMarksOrOnlyDotsGetNoDwell()
    {
        QFETCH(bool, dots);
        const auto pk = dots ? encode({dot({0, 0}), dot({1, 0})}) : encode({mark({0, 0}, {1, 0}), mark({1, 0}, {0, 0})});
        for (const mc_inp_t& p : pk)
            QVERIFY(opOf(p).delay_us != 51000);
    }

    void layerChangesCallTheHookOnceEach()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
        probe.encodeNewSegments({mark({0, 0}, {1, 0}, 0), mark({1, 0}, {2, 0}, 0), mark({2, 0}, {3, 0}, 3)}, true);
        // The first pair starts from -1, meaning no layer yet. The second mark stays on layer 0
        // and so causes no call.
        QCOMPARE(probe.switches, (QList<std::pair<int, int>>{{-1, 0}, {0, 3}}));
        QCOMPARE(queued().size(), size_t(300)); // a layer change inserts nothing
    }

    void lastSegmentWaitsUnlessFinal()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
        const QList<Segment> segs{mark({0, 0}, {1, 0}), mark({1, 0}, {2, 0})};
        // The last segment is held back, because how it ends, with the laser off or a jump delay
        // for instance, depends on what comes next.
        probe.encodeNewSegments(segs, false);
        QCOMPARE(probe.encodedCount(), 1);
        QCOMPARE(queued().size(), size_t(100));
        // The whole list is passed again, not just the new part. The worker goes on from its own
        // count, so the first mark is not queued twice.
        probe.encodeNewSegments(segs, true);
        QCOMPARE(probe.encodedCount(), 2);
        QCOMPARE(queued().size(), size_t(200));
    }

    void retiredGenerationQueuesNothing()
    {
        // The socket worker accepts generation 7 and this build belongs to 6, so its packets must
        // not mix with the newer job's. The build ends with failed, carrying its own generation
        // first and the text second.
        worker->setAcceptedGeneration(7);
        BitmapToVectorHook old(nullptr, MarkOptions(), laser.get(), galvo.get(), worker.get(), 6);
        QSignalSpy failed(&old, &AsyncBuildWorker::failed);
        old.setPendingBundle(SequenceTest::bundleOf({SequenceTest::lineSnapshot(1, {0, 0}, {5, 0})}));
        old.doBuild();
        QVERIFY(queued().empty());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toULongLong(), 6ull);
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("构建被中止"));
    }

    void delayPacketBytes_data()
    {
        QTest::addColumn<bool>("laserOn");
        QTest::addColumn<int>("us");
        QTest::addColumn<int>("sentUs");
        QTest::newRow("off") << false << 300 << 300;
        QTest::newRow("on") << true << 300 << 300;
        // The delay field has 16 bits, so values are clamped to 0..65535; plain truncation would
        // turn 70000 into 4464.
        QTest::newRow("off, below 0") << false << -5 << 0;
        QTest::newRow("on, above the field") << true << 70000 << 65535;
    }

    // The scanner held at the pen with the last operation's power, frequency
    // and pulse width: here a run-in's preheat before a dot, which latched
    // the preheat power, so the latch must be cleared.
    void delayPacketBytes()
    {
        QFETCH(bool, laserOn);
        QFETCH(int, us);
        QFETCH(int, sentUs);
        galvo->cdn = 7;
        Probe probe(laser.get(), galvo.get(), worker.get());
        // Leaves the pen at (3, -2) and a last operation with the latch set, the state the delay
        // packet has to start from.
        probe.emitHelperSegment(runIn({3, -2}), false, true, true);
        const mc_laser_op_t last = probe.lastOperation();
        // Without a set latch beforehand, the check that it gets cleared would prove nothing.
        QCOMPARE(int(last.power_latch), 1);
        QVERIFY(last.power_byte != 0);

        QByteArray expect(64, '\0');
        put<quint16>(expect, 0, C_VECTOR);
        put<quint16>(expect, 4, 7);
        put<float>(expect, 8, 3.0f);
        put<float>(expect, 12, -2.0f);
        quint16 daX = 0;
        quint16 daY = 0;
        galvo->mapToDa16(3, -2, daX, daY);
        put<quint16>(expect, 20, daX);
        put<quint16>(expect, 22, daY);
        put<quint16>(expect, 24, 0xA55A);
        // Power, frequency and pulse width carry over from the last operation; only the switches,
        // the latch, the power byte and the delay are replaced.
        mc_laser_op_t op = last;
        op.laser_sw = laserOn ? 1 : 0;
        op.laser_off = 0;
        op.power_latch = 0;
        op.power_byte = 0;
        op.delay_us = quint16(sentUs);
        put<mc_laser_op_t>(expect, 28, op);
        const mc_inp_t pk = laserOn ? probe.makeLaserOnDelayPacket(us) : probe.makeLaserOffDelayPacket(us);
        QCOMPARE(bytesOf(pk).toHex(' '), expect.toHex(' '));
    }

    void outputPortPacketBytes_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("pwm");
        QTest::addColumn<quint32>("sentPort");
        QTest::addColumn<int>("duty");
        // The duty counts only for ports 14 and 15, where it is clamped to 0..100; other ports are
        // sent with 100. The port is cut to its low 16 bits, so 0x10002 becomes 2, which is a
        // plain port.
        QTest::newRow("plain port ignores the duty") << 3 << true << 40 << 3u << 100;
        QTest::newRow("port 14 takes it") << 14 << true << 40 << 14u << 40;
        QTest::newRow("port 15 clamps above") << 15 << false << 150 << 15u << 100;
        QTest::newRow("port 15 clamps below") << 15 << true << -3 << 15u << 0;
        QTest::newRow("low 16 bits of the port") << 0x10002 << true << 40 << 2u << 100;
    }

    void outputPortPacketBytes()
    {
        QFETCH(int, port);
        QFETCH(bool, on);
        QFETCH(int, pwm);
        QFETCH(quint32, sentPort);
        QFETCH(int, duty);
        galvo->cdn = 9;
        Probe probe(laser.get(), galvo.get(), worker.get());
        QByteArray expect(64, '\0');
        put<quint16>(expect, 0, 0x401D);
        put<quint16>(expect, 4, 9);
        put<quint32>(expect, 8, sentPort);
        put<quint32>(expect, 12, on ? 1u : 0u);
        put<quint16>(expect, 16, quint16(duty));
        QCOMPARE(bytesOf(probe.makeOutputPortPacket(port, on, pwm)).toHex(' '), expect.toHex(' '));
    }

    void noLayerHasARepresentativeObject()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
        QCOMPARE(probe.queryLayerRepresentativeObject(0), nullptr);
        QCOMPARE(probe.queryLayerRepresentativeObject(255), nullptr);
    }

    void longSegmentStreamsInPieces_data()
    {
        QTest::addColumn<bool>("isJump");
        QTest::newRow("mark") << false;
        QTest::newRow("jump") << true;
    }

    // 30 mm at 1 mm/s: 3,000,000 steps, more than the whole queue holds. A
    // card drains the queue on another thread; the segment reaches it whole
    // and in order while the queue never holds more than the back-pressure
    // limit and one piece.
    void longSegmentStreamsInPieces()
    {
        QFETCH(bool, isJump);
        worker->connectionState = int(MarkController::ConnectionState::Connected);
        Segment slow = isJump ? jump({30, 0}) : mark({0, 0}, {30, 0});
        // Both speeds are set, so the mark and the jump rows each take 30 s / 10 us = 3,000,000
        // steps.
        slow.speed = slow.jumpSpeed = 1.0;
        const qint64 steps = 3000000;
        // Guards the test itself: if the queue could hold every step, nothing would have to wait
        // for the card.
        QVERIFY(steps > TcpWorker::kNormalQueueCapacity);

        std::atomic<bool> done{false};
        // These plain counters belong to the card thread until join(); the test reads them only
        // afterwards.
        qint64 drained = 0;
        qint64 deepest = 0;
        qint64 outOfOrder = 0;
        float lastX = 0.0f;
        mc_inp_t last{};
        std::thread card([&] {
            for (;;) {
                // Read before the queue is taken. If the build was already done and the queue is
                // then empty, nothing more can arrive; reading it afterwards could miss packets
                // added in between.
                const bool finished = done.load();
                std::deque<mc_inp_t> taken;
                {
                    QMutexLocker lock(&worker->mutex);
                    // Swapping keeps the lock short: the packets are examined outside it while the
                    // build goes on adding more.
                    taken.swap(worker->txQueue);
                }
                // Only the build adds packets, so the queue is deepest just
                // before each take.
                deepest = std::max(deepest, qint64(taken.size()));
                for (const mc_inp_t& p : taken) {
                    float x;
                    std::memcpy(&x, p.data, sizeof x);
                    // The segment runs towards positive x, so x must not fall. Equal values are
                    // allowed, as float steps may round to the same number.
                    if (x < lastX)
                        ++outOfOrder;
                    lastX = x;
                    last = p;
                }
                drained += qint64(taken.size());
                if (finished && taken.empty())
                    return;
                std::this_thread::yield();
            }
        });
        Probe probe(laser.get(), galvo.get(), worker.get());
        probe.encodeNewSegments({slow}, true);
        done = true;
        // Joined before the first check, because a failing QCOMPARE returns at once and destroying
        // a thread that was not joined ends the program.
        card.join();

        QCOMPARE(probe.failure(), QString());
        QCOMPARE(probe.encodedCount(), 1);
        QCOMPARE(drained, steps);
        QCOMPARE(outOfOrder, qint64(0));
        QCOMPARE(lastX, 30.0f);
        QVERIFY(!TcpMarkController::laserOnAfter(opOf(last))); // the last step leaves the laser off
        QCOMPARE(probe.penPosition(), QPointF(30, 0));
        // The limit is tested between pieces, so the queue may overshoot it by the one piece being
        // added.
        QVERIFY2(deepest <= AsyncBuildWorker::kBackPressureLimit + 1 + TcpMarkController::kPiecePackets,
                 qPrintable(QString::number(deepest)));
    }

    void buildWithoutSocketWorkerFinishes()
    {
        // With a null socket worker the build has nowhere to queue, yet it must still report
        // finished exactly once.
        BitmapToVectorHook w(nullptr, MarkOptions(), laser.get(), galvo.get(), nullptr, 0);
        QSignalSpy finished(&w, &AsyncBuildWorker::finished);
        w.setPendingBundle(SequenceTest::bundleOf({SequenceTest::lineSnapshot(1, {0, 0}, {5, 0})}));
        w.doBuild();
        QCOMPARE(finished.count(), 1);
    }

    void unusableBuilderFailsWithItsOwnError()
    {
        LaserParams thrice;
        thrice.repeatCount = 3;
        thrice.frequency = 10.0; // 5 steps per dot: 15 million
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("位图点数超过上限")));
        BitmapToVectorHook w(nullptr, MarkOptions(), laser.get(), galvo.get(), worker.get(), 0);
        QSignalSpy failed(&w, &AsyncBuildWorker::failed);
        w.setPendingBundle(SequenceTest::bundleOf({imageSnapshot(1, 1000, 1000, QRectF(0, 0, 50, 50), 1)}, {{1, thrice}}));
        w.doBuild();
        QCOMPARE(failed.count(), 1);
        // The builder's own message is passed on without a prefix, unlike the error of a bundle
        // that is not ready.
        QVERIFY2(failed.at(0).at(1).toString().startsWith(QStringLiteral("[Bitmap] 位图点数超过上限：")), qPrintable(failed.at(0).at(1).toString()));
        QVERIFY(queued().empty());
    }

    void builtDotsThenLineGetTwoDwellsBeforeTheLine()
    {
        // The queue is not drained here: the job is small enough to fit whole and is read after
        // the build.
        worker->connectionState = int(MarkController::ConnectionState::Connected);
        BitmapToVectorHook w(nullptr, MarkOptions(), laser.get(), galvo.get(), worker.get(), 0);
        QSignalSpy finished(&w, &AsyncBuildWorker::finished);
        w.setPendingBundle(SequenceTest::bundleOf(
            {imageSnapshot(1, 3, 1, QRectF(0, 0, 0.15, 0.05)), SequenceTest::lineSnapshot(2, {1, 0}, {3, 0})}));
        w.doBuild();
        QCOMPARE(finished.count(), 1);
        const auto pk = queued();
        QCOMPARE(pk.back().cmd, C_MARK_END);
        std::vector<size_t> dwells;
        // The command is checked first, since in other kinds of packet the bytes at 28 need not be
        // a laser operation.
        for (size_t i = 0; i < pk.size(); ++i)
            if (pk[i].cmd == C_VECTOR && opOf(pk[i]).delay_us == 51000)
                dwells.push_back(i);
        QCOMPARE(dwells.size(), size_t(2));
        // The two dwells must be adjacent, with the jump just before them and the line's first
        // laser-on packet just after.
        QCOMPARE(dwells[1], dwells[0] + 1);
        QCOMPARE(int(opOf(pk[dwells[1] + 1]).laser_sw), 1);
        QVERIFY(opOf(pk[dwells[0] - 1]).laser_sw == 0); // the jump to the line came first
    }

    void bundleNotReadyReportsItsError()
    {
        BitmapToVectorHook w(nullptr, MarkOptions(), laser.get(), galvo.get(), worker.get(), 0);
        QSignalSpy failed(&w, &AsyncBuildWorker::failed);
        MarkSequence::SnapshotBundle b;
        // ok is left at its default, so the worker reports the bundle's error behind its own
        // prefix and does not start a build.
        b.error = QStringLiteral("文档忙");
        w.setPendingBundle(b);
        w.doBuild();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("快照未就绪：文档忙"));
    }
};

QTEST_GUILESS_MAIN(TstBuildDispatch)
#include "tst_builddispatch.moc"
