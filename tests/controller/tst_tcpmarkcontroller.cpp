/*
 * Checks the packets, status handling and settings of TcpMarkController short of a whole job.
 * Tests with a card connect to a loopback TestCardPeer and look at the packets it got or the
 * status it sent; the others use an unconnected controller and look at its heads, queue or log. A
 * running build is imitated by setting buildRunning by hand, which makes model changes wait for
 * applyDeferredModelChanges. AppSettings is one instance shared by the tests, so a value changed
 * in one can reach the next unless it is set back.
 */
#include "common/testcardpeer.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetatable.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSet>
#include <QThread>
#include <QtTest>
#include <cstring>
#include <memory>

namespace {

// T has to be trivially copyable and as wide as the field, because its size alone decides how many
// bytes are read. The caller keeps offset plus that size inside the packet.
template <typename T>
T at(const mc_inp_t& p, int offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p) + offset, sizeof v);
    return v;
}

// Counts its builds; succeeds and records its id like a real algorithm.
class CountingCorrector : public FThetaCorrector
{
public:
    explicit CountingCorrector(QString id) : m_id(std::move(id)) {}
    QString algorithmId() const override { return m_id; }
    QString displayName() const override { return QStringLiteral("Counting"); }
    bool build(FThetaTable& table, const std::function<QPointF(const QPointF&)>& mmToDa) override
    {
        ++builds;
        lastMapped = mmToDa(QPointF(0, 0));
        // These two marks show the controller that the table fits this algorithm. Without them a
        // second installation of the same pair would have reason to build again, and
        // fthetaInstallation expects that it does not.
        table.correctionAlgorithmId = m_id;
        table.lutDirty = false;
        return true;
    }
    QPointF lookup(const FThetaTable&, double, double) const override { return QPointF(524288, 524288); }
    int builds = 0;
    QPointF lastMapped;

private:
    QString m_id;
};

// Compares the whole text and not a part of it, so the tests pin the wording of the log. Only
// lines logged after the spy was made can be found.
bool logged(const QSignalSpy& spy, const QString& text)
{
    for (const QList<QVariant>& args : spy)
        if (args.first().toString() == text)
            return true;
    return false;
}

} // namespace

class TstTcpMarkController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCardPeer> peer;
    std::unique_ptr<TcpMarkController> ctl;

    bool connectController()
    {
        peer = std::make_unique<TestCardPeer>();
        ctl = std::make_unique<TcpMarkController>();
        ctl->connectToDevice(QStringLiteral("127.0.0.1"), peer->port());
        // Waits for both ends, since the controller can be connected while the peer has not yet
        // accepted its client.
        return QTest::qWaitFor(
            [this] { return ctl->connectionState() == MarkController::ConnectionState::Connected && peer->hasClient(); },
            5000);
    }

    // The last command the peer got (status requests left out).
    bool lastCommandIs(quint16 cmd, mc_inp_t* out = nullptr)
    {
        // Polls until the newest command is cmd, so it has to be called before another command is
        // sent. out is written on success only; on a timeout it keeps what the caller put there.
        return QTest::qWaitFor(
            [&] {
                const QList<mc_inp_t> cmds = peer->commands();
                if (cmds.isEmpty() || cmds.last().cmd != cmd)
                    return false;
                if (out)
                    *out = cmds.last();
                return true;
            },
            5000);
    }

private slots:
    void cleanup()
    {
        ctl.reset();
        peer.reset();
    }

    void outputPwm_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("pwm");
        QTest::addColumn<int>("sent");
        // Ports 14 and 15 take the value, held to the range 0 to 100: 250 goes out as 100 and -5
        // as 0. For port 3 the argument has no effect, and 100 is sent even for -5.
        QTest::newRow("port 14, 250") << 14 << 250 << 100;
        QTest::newRow("port 14, -5") << 14 << -5 << 0;
        QTest::newRow("port 15, 40") << 15 << 40 << 40;
        QTest::newRow("port 3, 40") << 3 << 40 << 100;
        QTest::newRow("port 3, -5") << 3 << -5 << 100;
    }

    void outputPwm()
    {
        QFETCH(int, port);
        QFETCH(int, pwm);
        QFETCH(int, sent);
        QVERIFY(connectController());
        QVERIFY(ctl->setOutputPort(port, true, pwm));
        mc_inp_t p{};
        QVERIFY(lastCommandIs(C_SET_OUTPUT, &p));
        QCOMPARE(p.cdn, quint16(4));
        QCOMPARE(at<quint32>(p, 8), quint32(port));
        QCOMPARE(at<quint32>(p, 12), 1u);
        QCOMPARE(at<quint16>(p, 16), quint16(sent));
        // This call has a command code of its own, so the wait cannot be met by the packet checked
        // before. The switch at 12 and the PWM at 16 keep their places in both commands.
        QVERIFY(ctl->setOutputPortinbuf(port, false, pwm));
        QVERIFY(lastCommandIs(C_SET_OUTPUT_INBUF, &p));
        QCOMPARE(at<quint32>(p, 12), 0u);
        QCOMPARE(at<quint16>(p, 16), quint16(sent));
    }

    void refusalsBeforeAnythingIsQueued()
    {
        ctl = std::make_unique<TcpMarkController>();
        QSignalSpy log(ctl.get(), &TcpMarkController::logMessage);
        // Nothing is connected here, so the log shows which check comes first: port 16 is reported
        // as a bad number, while port 3, a valid one, gets as far as the missing connection. For
        // axis moves, too, speed and axis number are judged before the link.
        QVERIFY(!ctl->setOutputPort(16, true, 0));
        QVERIFY(logged(log, QStringLiteral("[TCP] 设置输出口失败：非法口号 16")));
        QVERIFY(!ctl->setOutputPort(-1, true, 0));
        QVERIFY(!ctl->setOutputPort(3, true, 0));
        QVERIFY(logged(log, QStringLiteral("[TCP] 设置输出口失败：未连接")));
        QVERIFY(!ctl->setOutputPorts(0xFFFF, 10, 10));
        QVERIFY(!ctl->sendAxisMove(0, 100, 10, 0));
        QVERIFY(logged(log, QStringLiteral("[TCP] 轴移动失败：速度必须 > 0")));
        QVERIFY(!ctl->sendAxisMove(14, 100, 10, 5));
        QVERIFY(logged(log, QStringLiteral("[TCP] 轴移动失败：非法轴号 14")));
        QVERIFY(!ctl->sendLaserType(9));
        QVERIFY(logged(log, QStringLiteral("[TCP] 下发激光器配置失败：未连接")));
        QCOMPARE(ctl->bufferedPackets(), qint64(0));
    }

    void outputMaskWalksThePorts()
    {
        QVERIFY(connectController());
        // 0x4001 has bits 0 and 14 set. Each of the 16 ports gets a packet, switched on or not:
        // port 15 is off and still carries its 70, port 14 has the 30, and the other ports have
        // 100.
        QVERIFY(ctl->setOutputPorts(0x4001, 30, 70));
        QTRY_COMPARE(peer->commands().size(), 17); // mode packet + 16 ports
        const QList<mc_inp_t> cmds = peer->commands().mid(1);
        for (int port = 0; port < 16; ++port) {
            QCOMPARE(at<quint32>(cmds[port], 8), quint32(port));
            QCOMPARE(at<quint32>(cmds[port], 12), (port == 0 || port == 14) ? 1u : 0u);
            QCOMPARE(at<quint16>(cmds[port], 16), quint16(port == 14 ? 30 : port == 15 ? 70 : 100));
        }
    }

    void laserConfigEmptiesTheJobQueue()
    {
        QVERIFY(connectController());
        TcpWorker* w = ctl->worker();
        // Ten vectors stay queued instead of going out. sendLaserType has to throw them away, or
        // bufferedPackets would still give 10 at the end.
        for (int i = 0; i < 10; ++i)
            w->enqueueMark(w->makePacket(C_VECTOR)); // held: no end, below the start threshold
        QVERIFY(ctl->sendLaserType(9));
        mc_inp_t p{};
        QVERIFY(lastCommandIs(C_SET_LASER_CFG, &p));
        QCOMPARE(at<quint16>(p, 8), quint16(9));
        // The type takes bytes 8 and 9; what follows, up to byte 39, must go out as zeros and not
        // as leftovers.
        for (int i = 10; i < 40; ++i)
            QCOMPARE(reinterpret_cast<const quint8*>(&p)[i], quint8(0));
        QCOMPARE(ctl->bufferedPackets(), qint64(0));
    }

    void axisMoveBytes()
    {
        QVERIFY(connectController());
        // The speed is the last argument but the second of the three floats on the wire, at 16.
        QVERIFY(ctl->sendAxisMove(2, 100000, 100000, 50000));
        mc_inp_t p{};
        QVERIFY(lastCommandIs(C_AXIS_MOVE, &p));
        QCOMPARE(at<qint32>(p, 8), 2);
        QCOMPARE(at<float>(p, 12), 100000.0f);
        QCOMPARE(at<float>(p, 16), 50000.0f);
        QCOMPARE(at<float>(p, 20), 100000.0f);
    }

    void statusReachesReadersAndSignals()
    {
        peer = std::make_unique<TestCardPeer>();
        // Set before connecting, so that the first status already carries the values. The top byte
        // of inputPorts does not get through to lastInputPort: 0xFF000005 is read as 5.
        peer->inputPorts = 0xFF000005u;
        peer->outputPorts = 0x4021;
        peer->laserInputPort = 0x12;
        ctl = std::make_unique<TcpMarkController>();
        QCOMPARE(ctl->lastLaserInputPort(), 255);
        // Both are read on the socket thread and told on the controller's
        // own: a receiver there that goes away never races the socket
        // thread.
        int laserInputs = 0;
        QList<float> list;
        QSet<QThread*> threads;
        QObject receiver;
        connect(ctl.get(), &MarkController::laserInputPortChanged, &receiver, [&](uchar) { ++laserInputs; });
        connect(ctl.get(), &TcpMarkController::axisPositionsUpdated, &receiver, [&](QList<float> a) { list = a; });
        // A direct connection runs in the thread that emits, which is what has to be found out;
        // the default connections above run in the receiver's thread and would hide it. In the end
        // the set may hold the controller's own thread and no other.
        connect(ctl.get(), &MarkController::laserInputPortChanged, &receiver,
                [&](uchar) { threads << QThread::currentThread(); }, Qt::DirectConnection);
        connect(ctl.get(), &TcpMarkController::axisPositionsUpdated, &receiver,
                [&](QList<float>) { threads << QThread::currentThread(); }, Qt::DirectConnection);
        ctl->connectToDevice(QStringLiteral("127.0.0.1"), peer->port());
        QTRY_COMPARE(ctl->lastLaserInputPort(), 0x12);
        QTRY_COMPARE(laserInputs, 1);
        QTRY_COMPARE(ctl->lastInputPort(), 5u);
        QCOMPARE(ctl->lastOutputPort(), quint16(0x4021));
        QTRY_COMPARE(list.size(), 6);
        QCOMPARE(list[5], 5.5f);
        QVERIFY(ctl->controllerFreeNodes() > 0);
        QCOMPARE(threads, QSet<QThread*>{ctl->thread()});
    }

    void canAcceptMoreData()
    {
        ctl = std::make_unique<TcpMarkController>();
        TcpWorker* w = ctl->worker();
        // Without a link the packets stay queued. 20000 are no obstacle while the free nodes are
        // unknown; once they are known the limit lies at 9000, so 8999 leave room and one more
        // does not.
        for (int i = 0; i < 20000; ++i)
            w->enqueueMark(w->makePacket(C_VECTOR));
        QVERIFY(ctl->canAcceptMoreData()); // free nodes not known yet
        w->freeNodesKnown = true;
        QVERIFY(!ctl->canAcceptMoreData());
        w->clearQueues();
        for (int i = 0; i < 8999; ++i)
            w->enqueueMark(w->makePacket(C_VECTOR));
        QVERIFY(ctl->canAcceptMoreData());
        w->enqueueMark(w->makePacket(C_VECTOR));
        QVERIFY(!ctl->canAcceptMoreData());
    }

    // Both heads take the mark area, so the park step follows it.
    void headsFollowTheMarkArea()
    {
        ctl = std::make_unique<TcpMarkController>();
        for (Galvo* g : {ctl->correctedGalvo(), ctl->uncorrectedGalvo()}) {
            QCOMPARE(g->fieldSizeX, AppSettings::instance()->markAreaWidth());
            mc_inp_t p{};
            TcpMarkController::fillParkOperator(p, g);
            QVERIFY(qAbs(at<float>(p, 36) - 13.107f) < 1e-4f);
        }
        AppSettings::instance()->setMarkAreaSize(120.0, 80.0);
        QCOMPARE(ctl->correctedGalvo()->fieldSizeX, 120.0);
        QCOMPARE(ctl->uncorrectedGalvo()->fieldSizeY, 80.0);
        // Leaves 100 x 100 to the tests that follow, as the settings are shared.
        AppSettings::instance()->setMarkAreaSize(100.0, 100.0);
    }

    void laserTypeSwapWaitsForTheBuild()
    {
        peer = std::make_unique<TestCardPeer>();
        peer->laserType = 8;
        ctl = std::make_unique<TcpMarkController>();
        AppSettings::GreyArray grey{};
        // A flat 42 is unlike the start-up curve, which falls from 255 to 0, so the last
        // comparison shows that the array lives through the change of template.
        grey.fill(42);
        ctl->setLaserGreyArray(grey);
        AppSettings::instance()->setGreyArray(grey);
        // With the flag up, the type from the status is logged and held back.
        // applyDeferredModelChanges looks at the flag again, so calling it too early does no harm
        // and loses nothing.
        ctl->buildRunning = true;
        QSignalSpy log(ctl.get(), &TcpMarkController::logMessage);
        ctl->connectToDevice(QStringLiteral("127.0.0.1"), peer->port());
        QTRY_VERIFY(logged(log, QStringLiteral("[Duzev] 打标进行中，暂不切换主线程工艺模板（收到类型 8）")));
        QCOMPARE(ctl->laserTemplate()->type, quint16(0));
        ctl->applyDeferredModelChanges(); // still building: nothing happens
        QCOMPARE(ctl->laserTemplate()->type, quint16(0));
        ctl->buildRunning = false;
        ctl->applyDeferredModelChanges();
        QCOMPARE(ctl->laserTemplate()->type, quint16(8));
        QCOMPARE(ctl->laserGreyArray(), grey);
    }

    void laserTypeSwapsAtOnceWithoutABuild()
    {
        peer = std::make_unique<TestCardPeer>();
        peer->laserType = 9;
        ctl = std::make_unique<TcpMarkController>();
        ctl->connectToDevice(QStringLiteral("127.0.0.1"), peer->port());
        QTRY_COMPARE(ctl->laserTemplate()->type, quint16(9));
    }

    void fthetaInstallation()
    {
        ctl = std::make_unique<TcpMarkController>();
        QSignalSpy log(ctl.get(), &TcpMarkController::logMessage);
        auto table = std::make_shared<FThetaTable>();
        auto corrector = std::make_shared<CountingCorrector>(QStringLiteral("c1"));
        ctl->setFThetaCorrection(table, corrector);
        // A new table has no algorithm id, which differs from c1, and so it is built. The second
        // call below finds the id c1 with lutDirty false and uses the table as it is.
        QCOMPARE(corrector->builds, 1);
        QVERIFY(logged(log, QStringLiteral("[Duzev] F-Theta 算法切换：(空) → c1，重建 LUT")));
        QCOMPARE(corrector->lastMapped, QPointF(524288, 524288));
        QCOMPARE(ctl->correctedGalvo()->fthetaTable, table);
        QVERIFY(!ctl->uncorrectedGalvo()->fthetaTable);

        ctl->setFThetaCorrection(table, corrector);
        QCOMPARE(corrector->builds, 1);
        QVERIFY(logged(log, QStringLiteral("[Duzev] F-Theta 校正：已启用（缓存 LUT）")));

        // During a build the pair waits, then takes effect.
        ctl->buildRunning = true;
        // A null corrector switches the correction off even though a table comes with it: once
        // applied, both pointers of the corrected head are empty.
        ctl->setFThetaCorrection(table, nullptr);
        QCOMPARE(ctl->correctedGalvo()->fthetaTable, table);
        ctl->buildRunning = false;
        ctl->applyDeferredModelChanges();
        QVERIFY(!ctl->correctedGalvo()->fthetaTable);
        QVERIFY(!ctl->correctedGalvo()->fthetaCorrector);
        QVERIFY(logged(log, QStringLiteral("[Duzev] F-Theta 校正：已禁用")));
    }

    void greyArrayStartUpWritesTheDefaultCurve()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The curve file goes to the directory this variable names, and resetForTest makes the
        // settings start over with it. At the end the controller is dropped first, then the
        // variable and the settings are put back.
        const QByteArray oldDir = qgetenv("TARVEX_DATA_DIR");
        qputenv("TARVEX_DATA_DIR", dir.path().toUtf8());
        AppSettings::instance()->resetForTest();
        ctl = std::make_unique<TcpMarkController>();
        const QString curve = QDir(dir.path()).filePath(QStringLiteral("default.gry"));
        QVERIFY(QFileInfo::exists(curve));
        QCOMPARE(AppSettings::instance()->greyCurveFilePath(), curve);
        QVERIFY(AppSettings::instance()->hasSavedGreyArray());
        const auto grey = ctl->laserGreyArray();
        // The default curve falls in a straight line: 0 gives 255, 100 gives 155 and 255 gives 0.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(grey[size_t(i)]), 255 - i);

        // With the array cached, the curve file is neither read nor made.
        AppSettings::GreyArray cached{};
        cached.fill(9);
        AppSettings::instance()->setGreyArray(cached);
        AppSettings::instance()->flushGreyArray();
        QVERIFY(QFile::remove(curve));
        // The new controller is made before the assignment drops the old one, so for a moment both
        // exist.
        ctl = std::make_unique<TcpMarkController>();
        QVERIFY(!QFileInfo::exists(curve));
        QCOMPARE(ctl->laserGreyArray(), cached);
        ctl.reset();
        qputenv("TARVEX_DATA_DIR", oldDir);
        AppSettings::instance()->resetForTest();
    }

    void cdnFollowsTheSetting()
    {
        ctl = std::make_unique<TcpMarkController>();
        QSignalSpy log(ctl.get(), &TcpMarkController::logMessage);
        AppSettings::instance()->setGalvoCdn(7);
        QCOMPARE(ctl->worker()->cdn.load(), quint16(7));
        QCOMPARE(ctl->uncorrectedGalvo()->cdn, quint16(7));
        QVERIFY(logged(log, QStringLiteral("[Duzev] 振镜 CDN → 7")));
        // Back to 4, the value outputPwm expects in the cdn of its packets.
        AppSettings::instance()->setGalvoCdn(4);
        log.clear();
        // Already held everywhere: nothing to do, nothing logged.
        QMetaObject::invokeMethod(AppSettings::instance(), "galvoCdnChanged", Q_ARG(ushort, 4));
        QVERIFY(log.isEmpty());
    }
};

QTEST_MAIN(TstTcpMarkController)
#include "tst_tcpmarkcontroller.moc"
