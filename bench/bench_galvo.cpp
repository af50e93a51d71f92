// Times what every encoded vector packet goes through: the galvo mapping
// (mapToDa16 without a correction and with a lookup-table corrector over a
// 256 x 256 table) and the laser operations of marks and dots.
// Figures only: nothing is asserted.

#include "common/identitylutcorrector.h"
#include "controller/galvo.h"
#include "controller/laser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr int kCalls = 4000000;

// Runs body(i) kCalls times and prints calls per second; sink keeps the
// compiler from dropping the work.
void time(QTextStream& out, const char* label, const std::function<quint32(int)>& body)
{
    quint32 sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCalls; ++i)
        sink += body(i);
    const double seconds = std::max(timer.nsecsElapsed(), qint64(1)) / 1e9;
    out << label << ": " << qRound64(kCalls / seconds) << " calls/s (checksum " << sink << ")\n";
}

// A sweep over the 148 mm field, different on every call.
double coord(int i)
{
    return (i % 1481) * 0.1 - 74.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const auto head = GalvoFactory::create(0);
    const auto mapOnce = [&](int i) {
        quint16 a = 0;
        quint16 b = 0;
        head->mapToDa16(coord(i), coord(i / 1481), a, b);
        return quint32(a) + b;
    };
    time(out, "mapToDa16 uncorrected", mapOnce);

    auto table = std::make_shared<FThetaTable>();
    table->fieldWidth = table->fieldHeight = head->fieldSizeX;
    auto corrector = std::make_shared<IdentityLutCorrector>();
    corrector->build(*table, [&](const QPointF& p) {
        quint32 x = 0;
        quint32 y = 0;
        head->mapToDa16Raw(p.x(), p.y(), x, y);
        return QPointF(x, y);
    });
    head->fthetaTable = table;
    head->fthetaCorrector = corrector;
    time(out, "mapToDa16 with a 256 x 256 lookup table", mapOnce);

    const auto laser = LaserFactory::create(0);
    MarkSequence::Segment seg;
    time(out, "makeLaserOp", [&](int i) {
        const mc_laser_op_t op = laser->makeLaserOp(seg, (i & 7) == 0, (i & 7) == 7, false, false,
                                                    (i & 8) != 0, true, false);
        return quint32(op.delay_us);
    });
    seg.isDot = true;
    time(out, "makeDotOp", [&](int i) {
        seg.grey = quint8(i);
        seg.dotLast = (i & 15) == 15;
        return quint32(laser->makeDotOp(seg, (i & 15) != 0, false).power_byte);
    });
    return 0;
}
