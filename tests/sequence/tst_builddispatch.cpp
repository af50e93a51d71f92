#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpworker.h"
#include "sequence/asyncbuildworker.h"
#include "sequence/sequencetesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <vector>

// The build thread's segment dispatch, on a socket worker's queue that is
// never sent: look-ahead, jumps, run-ins with preheat, hooks.
namespace {

using MarkSequence::Segment;

mc_laser_op_t opOf(const mc_inp_t& p)
{
    mc_laser_op_t op;
    std::memcpy(&op, reinterpret_cast<const quint8*>(&p) + 28, sizeof op);
    return op;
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
    s.dotLast = true;
    s.power = 40.0;
    return s;
}

Segment step(qint32 kind)
{
    Segment s;
    s.kind = kind;
    mc_inp_t p{};
    p.cmd = quint16(kind);
    s.packets.append(p);
    return s;
}

class Probe : public BitmapToVectorHook
{
public:
    Probe(Laser* laser, const Galvo* galvo, TcpWorker* worker, bool red = false)
        : BitmapToVectorHook(nullptr, optionsFor(red), laser, galvo, worker)
    {
    }
    using AsyncBuildWorker::emitRapidSegment;
    using AsyncBuildWorker::encodedCount;
    using AsyncBuildWorker::encodeNewSegments;
    using AsyncBuildWorker::failure;
    using AsyncBuildWorker::penPosition;

    QList<std::pair<int, int>> switches;

protected:
    void onLayerSwitchLog(int from, int to) override { switches.append({from, to}); }

private:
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
        QMutexLocker lock(&worker->mutex);
        return std::vector<mc_inp_t>(worker->txQueue.begin(), worker->txQueue.end());
    }

    std::vector<mc_inp_t> encode(const QList<Segment>& segments, bool red = false)
    {
        Probe probe(laser.get(), galvo.get(), worker.get(), red);
        probe.encodeNewSegments(segments, true);
        return queued();
    }

private slots:
    void init()
    {
        SequenceTest::useFreshSettings(dir);
        laser = LaserFactory::create(0);
        galvo = GalvoFactory::create(0);
        galvo->setFieldSize(100.0, 100.0);
        worker = std::make_unique<TcpWorker>();
    }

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
        QCOMPARE(int(opOf(pk[99]).delay_us), delay);
        QCOMPARE(int(opOf(pk[98]).delay_us), 0);
        QCOMPARE(int(opOf(pk[99]).laser_sw), 0);
    }

    void tinyJumpQueuesNothing()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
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
            const bool hot = i >= 28 - heated;
            QCOMPARE(int(op.laser_sw), hot ? 1 : 0);
            QCOMPARE(int(op.Q_sw), hot ? 0 : 1);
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
            QCOMPARE(int(op.delay_us), 51000);
            QCOMPARE(int(op.laser_sw), 0);
            QCOMPARE(int(op.power_latch), 0);
            QCOMPARE(op.power, before.power);
            QCOMPARE(op.freq_hz, before.freq_hz);
            QCOMPARE(op.pulse_ns, before.pulse_ns);
        }
        QCOMPARE(int(opOf(pk[54]).laser_sw), 1);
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
        QCOMPARE(probe.switches, (QList<std::pair<int, int>>{{-1, 0}, {0, 3}}));
        QCOMPARE(queued().size(), size_t(300)); // a layer change inserts nothing
    }

    void lastSegmentWaitsUnlessFinal()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
        const QList<Segment> segs{mark({0, 0}, {1, 0}), mark({1, 0}, {2, 0})};
        probe.encodeNewSegments(segs, false);
        QCOMPARE(probe.encodedCount(), 1);
        QCOMPARE(queued().size(), size_t(100));
        probe.encodeNewSegments(segs, true);
        QCOMPARE(probe.encodedCount(), 2);
        QCOMPARE(queued().size(), size_t(200));
    }

    void retiredGenerationQueuesNothing()
    {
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

    void segmentBeyondTheQueueFails()
    {
        Probe probe(laser.get(), galvo.get(), worker.get());
        Segment slow = mark({0, 0}, {30, 0});
        slow.speed = 1.0; // 3,000,000 steps
        probe.encodeNewSegments({slow}, true);
        QCOMPARE(probe.failure(), QStringLiteral("构建失败：单段步数超过发送队列容量（3000000 步）"));
        QVERIFY(queued().empty());
    }

    void buildWithoutSocketWorkerFinishes()
    {
        BitmapToVectorHook w(nullptr, MarkOptions(), laser.get(), galvo.get(), nullptr, 0);
        QSignalSpy finished(&w, &AsyncBuildWorker::finished);
        w.setPendingBundle(SequenceTest::bundleOf({SequenceTest::lineSnapshot(1, {0, 0}, {5, 0})}));
        w.doBuild();
        QCOMPARE(finished.count(), 1);
    }

    void bundleNotReadyReportsItsError()
    {
        BitmapToVectorHook w(nullptr, MarkOptions(), laser.get(), galvo.get(), worker.get(), 0);
        QSignalSpy failed(&w, &AsyncBuildWorker::failed);
        MarkSequence::SnapshotBundle b;
        b.error = QStringLiteral("文档忙");
        w.setPendingBundle(b);
        w.doBuild();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("快照未就绪：文档忙"));
    }
};

QTEST_GUILESS_MAIN(TstBuildDispatch)
#include "tst_builddispatch.moc"
