// Encodes a large mark sequence into the socket worker's normal queue on one
// core and prints packets per second and their ratio to the card link, which
// takes one packet per 10 us (100,000 packets/s). Figures only: nothing is
// asserted.

#include "controller/galvo.h"
#include "controller/laser.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kSegments = 40000;       // alternating jumps and marks
constexpr double kLinkPacketsPerSecond = 100000.0;

// A hatch-like sweep over the 100 mm field: 5 mm marks at 1000 mm/s
// (500 packets each) joined by jumps at 2000 mm/s.
MarkSequence::Segment segment(int i)
{
    MarkSequence::Segment s;
    const double y = (i / 2 % 2000) * 0.05 - 50.0;
    const double x = ((i / 2) % 18) * 5.0 - 45.0;
    s.start = QPointF(x, y);
    s.end = QPointF(x + 5.0, y);
    s.isJump = (i % 2) == 0;
    s.speed = 1000.0;
    s.jumpSpeed = 2000.0;
    return s;
}

void run(QTextStream& out, const char* label, bool redMode)
{
    TcpWorker worker;
    std::unique_ptr<Laser> laser = LaserFactory::create(0);
    std::unique_ptr<Galvo> galvo = GalvoFactory::create(0);
    galvo->setFieldSize(100.0, 100.0);
    QPointF pos;
    bool on = false;
    mc_laser_op_t last{};
    qint64 packets = 0;
    qint64 nanos = 0;
    QElapsedTimer timer;
    for (int i = 0; i < kSegments; ++i) {
        const MarkSequence::Segment s = segment(i);
        if (worker.normalQueueRoom() < 10000) {
            packets += worker.pendingPackets();
            worker.clearQueues(); // not timed: the link drains the queue
        }
        timer.start();
        TcpMarkController::encodeSegmentToWorker(s, laser.get(), galvo.get(), redMode, &worker, pos, on, true, false,
                                                 &last, {});
        nanos += timer.nsecsElapsed();
    }
    packets += worker.pendingPackets();
    const double seconds = std::max(nanos, qint64(1)) / 1e9;
    const double rate = packets / seconds;
    out << label << ": " << packets << " packets in " << QString::number(seconds, 'f', 3) << " s, "
        << qRound64(rate) << " packets/s, " << QString::number(rate / kLinkPacketsPerSecond, 'f', 1)
        << " x the link\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    run(out, "encode marks and jumps", false);
    run(out, "encode red-light preview", true);
    return 0;
}
