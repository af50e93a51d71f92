// Builds and encodes a plate job (a grid of rectangles, ellipses and stars on
// 8 layers) into card packets: once with the build worker alone, its queue
// drained by a second thread, and once end to end through the TCP controller
// to a card simulator that runs packets as fast as it can. Prints packets per
// second and their ratio to the link's 100 000 packets/s (one per 10 us),
// when the start call returned and when the job's time estimate was known.
// Then one 80 mm line at 0.5 mm/s (16,000,000 steps in one segment) built
// against a queue that a card drains in steps of 300 packets: prints
// the deepest the queue got and the process's peak memory growth, beside
// what the segment would take queued whole.
// Figures only: nothing is asserted.

#include "benchmemory.h"
#include "cardsimthread.h"
#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "document/markparams.h"
#include "sequence/asyncbuildworker.h"
#include "sequence/marksequencebuilder.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

namespace {

constexpr int kObjects = 2000;
constexpr int kLayers = 8;
constexpr double kLinkRate = 100000.0;

void fill(MarkDocument& doc)
{
    for (int i = 0; i < kObjects; ++i) {
        auto shape = std::make_unique<MarkShape>();
        const QRectF r(-45 + (i % 50) * 1.8, -45 + (i / 50) * 2.2, 1.5, 1.8);
        switch (i % 3) {
        case 0: shape->setEllipse(r); break;
        case 1: shape->setRect(r); break;
        default: shape->setPolygon(5, r.width(), r.height(), 0); shape->setPosition(r.center()); break;
        }
        shape->setLayerId(quint64(i % kLayers));
        doc.addObject(std::move(shape));
    }
}


void longLine(QTextStream& out)
{
    MarkDocument doc;
    MarkParams block = doc.params(0);
    block.marker = MarkParams::kMarkerSet;
    block.laser = LaserParams();
    block.laser.speed = 0.5;
    doc.setParams(0, block);
    auto line = std::make_unique<MarkShape>();
    line->setLine(QLineF(-40, 0, 40, 0));
    doc.addObject(std::move(line));

    TcpWorker sink;
    sink.connectionState = int(MarkController::ConnectionState::Connected);
    std::unique_ptr<Laser> laser = LaserFactory::create(0);
    std::unique_ptr<Galvo> galvo = GalvoFactory::create(0);
    std::atomic<bool> done{false};
    std::atomic<qint64> drained{0};
    std::atomic<qint64> deepest{0};
    // 300 packets every 100 us at most: slower than the build, so the
    // back-pressure holds it.
    std::thread card([&] {
        while (!done.load()) {
            {
                QMutexLocker lock(&sink.mutex);
                deepest = std::max(deepest.load(), qint64(sink.txQueue.size()));
                const size_t n = std::min<size_t>(300, sink.txQueue.size());
                sink.txQueue.erase(sink.txQueue.begin(), sink.txQueue.begin() + std::ptrdiff_t(n));
                drained += qint64(n);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    BitmapToVectorHook worker(&doc, MarkOptions(), laser.get(), galvo.get(), &sink, 0);
    worker.setPendingBundle(MarkSequence::ChunkedBuilder::prepareSnapshots(&doc, {}));
    qint64 total = 0;
    QString failure;
    QObject::connect(&worker, &AsyncBuildWorker::finished, [&](quint64, qlonglong, qlonglong) {
        QMutexLocker lock(&sink.mutex);
        total = drained.load() + qint64(sink.txQueue.size());
    });
    QObject::connect(&worker, &AsyncBuildWorker::failed, [&](quint64, const QString& why) { failure = why; });
    const qint64 before = BenchMemory::statusKb("VmRSS");
    const bool peakReset = BenchMemory::resetPeak();
    QElapsedTimer t;
    t.start();
    worker.doBuild();
    const qint64 ms = t.elapsed();
    const qint64 peak = BenchMemory::statusKb("VmHWM");
    done = true;
    card.join();
    if (!failure.isEmpty()) {
        out << "long line: build failed: " << failure << "\n";
        return;
    }
    const qint64 steps = 16000000;
    out << "long line: " << total << " packets built in " << ms << " ms against a card draining 300 every 100 us\n"
        << "  deepest queue " << deepest.load() << " packets ("
        << QString::number(double(deepest.load()) * TcpWorker::kPacketSize / 1048576.0, 'f', 1) << " MiB); limit "
        << AsyncBuildWorker::kBackPressureLimit << " + one piece of " << TcpMarkController::kPiecePackets
        << "; queue capacity " << TcpWorker::kNormalQueueCapacity << " packets ("
        << QString::number(double(TcpWorker::kNormalQueueCapacity) * TcpWorker::kPacketSize / 1048576.0, 'f', 1)
        << " MiB)\n";
    if (peakReset && before >= 0 && peak >= 0)
        out << "  peak memory " << peak / 1024 << " MiB, " << (peak - before) / 1024 << " MiB above the "
            << before / 1024 << " MiB before the build; the segment queued whole would need "
            << steps * TcpWorker::kPacketSize / 1048576 << " MiB\n";
    else
        out << "  peak memory not measurable here\n";
}

void report(QTextStream& out, const char* what, qint64 packets, qint64 ms)
{
    const double rate = ms > 0 ? double(packets) * 1000.0 / double(ms) : 0.0;
    out << what << ": " << packets << " packets in " << ms << " ms, " << qint64(rate) << " packets/s, "
        << QString::number(rate / kLinkRate, 'f', 2) << " x the link\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TARVEX_DATA_DIR", dir.path().toLocal8Bit());
    AppSettings::instance()->resetForTest();
    QTextStream out(stdout);

    MarkDocument doc;
    fill(doc);

    {
        // Build and encode alone: the queue is emptied as fast as it fills.
        TcpWorker sink;
        sink.connectionState = int(MarkController::ConnectionState::Connected);
        std::unique_ptr<Laser> laser = LaserFactory::create(0);
        std::unique_ptr<Galvo> galvo = GalvoFactory::create(0);
        std::atomic<bool> done{false};
        std::atomic<qint64> drained{0};
        std::thread drain([&] {
            while (!done.load()) {
                std::deque<mc_inp_t> taken;
                {
                    QMutexLocker lock(&sink.mutex);
                    taken.swap(sink.txQueue);
                }
                drained += qint64(taken.size());
                std::this_thread::yield();
            }
        });
        BitmapToVectorHook worker(&doc, MarkOptions(), laser.get(), galvo.get(), &sink, 0);
        worker.setPendingBundle(MarkSequence::ChunkedBuilder::prepareSnapshots(&doc, {}));
        qint64 packets = 0;
        QObject::connect(&worker, &AsyncBuildWorker::finished, [&](quint64, qlonglong, qlonglong) {
            QMutexLocker lock(&sink.mutex);
            packets = drained.load() + qint64(sink.txQueue.size());
        });
        QElapsedTimer t;
        t.start();
        worker.doBuild();
        const qint64 ms = t.elapsed();
        done = true;
        drain.join();
        report(out, "build+encode", packets, ms);
    }

    {
        CardSimConfig c;
        c.port = 0;
        c.packetsPerSecond = 0;
        CardSimThread sim(c);
        if (!sim.start()) {
            out << "card simulator did not start\n";
            return 0;
        }
        TcpMarkController mc;
        QEventLoop loop;
        QObject::connect(&mc, &MarkController::connectionStateChanged, &loop, [&](MarkController::ConnectionState s) {
            if (s == MarkController::ConnectionState::Connected)
                loop.quit();
        });
        mc.connectToDevice(QStringLiteral("127.0.0.1"), sim.port());
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(5000);
        loop.exec();
        limit.start(200); // first status: free nodes known
        loop.exec();
        qint64 packets = 0;
        QElapsedTimer t;
        qint64 estimatedAt = -1;
        qint64 builtAt = -1;
        QObject::connect(&mc, &MarkController::markingTimeEstimated, [&](qlonglong) { estimatedAt = t.elapsed(); });
        QObject::connect(&mc, &MarkController::markingBuildFinished, [&](qlonglong, qlonglong total) {
            packets = total;
            builtAt = t.elapsed();
        });
        QObject::connect(&mc, &MarkController::markingFinished, &loop, &QEventLoop::quit);
        QObject::connect(&mc, &MarkController::markingBuildFailed, &loop, [&](const QString& reason) {
            out << "build failed: " << reason << "\n";
            loop.quit();
        });
        t.start();
        if (!mc.startMarkingAsync(&doc, MarkOptions())) {
            out << "job refused\n";
            return 0;
        }
        // The snapshot and the build up to the job's first segment run on the
        // calling thread.
        out << "start call returned after " << t.elapsed() << " ms\n";
        limit.start(600000);
        loop.exec();
        report(out, "end to end", packets, t.elapsed());
        // A build held back by the card knows the job's time before its end.
        out << "time estimate known at " << (estimatedAt >= 0 ? estimatedAt : builtAt) << " ms, build ended at "
            << builtAt << " ms\n";
    }

    longLine(out);
    return 0;
}
