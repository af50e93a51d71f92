/*
 * Fills the laser operations of vector packets from segment parameters and picks the laser model
 * for a type code. Each builder starts from a zeroed record, so a switch or dwell is present only
 * where it is set explicitly. commonOp converts the parameters for marks, jumps and dots, while
 * makeDelayOp carries them over from the previous operation. The default hooks do nothing and let
 * each packet through. makeDotOp reads the grey array under greyLock.
 */
#include "controller/laser.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr quint16 kMopaType = 8;
constexpr quint16 kUvType = 9;
constexpr quint16 kUserTypeFlag = mc_laser_cfg_t::kCustomTypeFlag;

// 0 for values not above 0 (NaN too), 65535 above that, truncated between.
quint16 clamp16(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v > 65535.0)
        return 65535;
    return quint16(std::trunc(v));
}

// A delay in whole microseconds when it is above 0, otherwise none.
double delayOf(double us)
{
    return us > 0.0 ? std::trunc(us) : 0.0;
}

class DefaultLaser : public Laser
{
public:
    DefaultLaser(quint16 type, const QString& name) : Laser(type, name) {}
    QString displayName() const override { return name; }
};

// The MOPA fibre source: its hooks leave every packet as it is, so it differs
// from the default model only in type and name.
class NuvMpBmTdLaser : public Laser
{
public:
    NuvMpBmTdLaser() : Laser(kMopaType, QStringLiteral("NUV_M_P_BM_TD")) {}
    QString displayName() const override { return name; }
    void onMarkStart() override {}
    void onMarkEnd() override {}
    bool prepareLaserPacket(mc_inp_t&, const StaPack_t&) override { return true; }
};

} // namespace

Laser::Laser(quint16 laserType, const QString& laserName) : type(laserType), name(laserName)
{
    // Until another array is set, grey level 0 gives the highest power byte, 255, and level 255
    // gives 0.
    for (size_t i = 0; i < greyArray.size(); ++i)
        greyArray[i] = quint8(255 - i);
}

Laser::~Laser() = default;

void Laser::onMarkStart() {}
void Laser::onMarkEnd() {}
void Laser::onMarkAborted() {}

bool Laser::prepareLaserPacket(mc_inp_t& packet, const StaPack_t& lastStatus)
{
    Q_UNUSED(packet);
    Q_UNUSED(lastStatus);
    return true;
}

void Laser::afterLaserPacket(const mc_inp_t& packet)
{
    Q_UNUSED(packet);
}

mc_laser_op_t Laser::commonOp(const MarkSequence::Segment& seg) const
{
    mc_laser_op_t op{};
    op.power = float(seg.power / 100.0);
    op.keep_power = float(seg.keepPower / 100.0);
    // The segment's frequency is in kHz: 50 becomes 50000 Hz.
    op.freq_hz = float(seg.frequency * 1000.0);
    op.release_us = float(seg.releaseTime);
    // A pulse width that is not above 0, NaN included, falls back to the default.
    op.pulse_ns = clamp16(seg.pulseWidthNs > 0.0 ? seg.pulseWidthNs : double(defaultPulseNs));
    op.laser_online_sw = 1;
    op.constant_one = 1;
    return op;
}

mc_laser_op_t Laser::makeLaserOp(const MarkSequence::Segment& seg, bool first, bool last, bool jump,
                                 bool auxiliary, bool laserOn, bool offAtEnd, bool simple) const
{
    mc_laser_op_t op = commonOp(seg);
    op.Q_sw = 1;
    // Moves return with laser_sw still 0, although Q_sw and the power settings are filled in.
    if (jump || auxiliary) {
        // The jump delay falls on the last packet of a move followed by marking.
        if (!simple && !offAtEnd && last)
            op.delay_us = clamp16(seg.jumpDelay);
        return op;
    }
    op.laser_sw = 1;
    op.laser_off = (last && offAtEnd) ? 1 : 0;
    // Simple operations keep the switches but carry no delays.
    if (simple)
        return op;
    double d = 0.0;
    // A laser that is already on needs only the corner delay; one that is off takes the laser-on
    // delay.
    if (first)
        d = laserOn ? delayOf(seg.cornerDelay) : delayOf(seg.laserOnDelay);
    // A single packet can be both first and last, so the delays add up: with the laser off before
    // it, 100 us on and 150.7 us off give 100 + 150 = 250.
    if (op.laser_off)
        d += delayOf(seg.laserOffDelay);
    op.delay_us = clamp16(d);
    return op;
}

mc_laser_op_t Laser::makeDotOp(const MarkSequence::Segment& seg, bool laserOn, bool simple) const
{
    mc_laser_op_t op = commonOp(seg);
    op.Q_sw = 1;
    op.laser_sw = 1;
    op.laser_off = seg.dotLast ? 1 : 0;
    // Only the first dot latches its power byte, though the byte is filled in for each dot.
    op.power_latch = seg.dotFirst ? 1 : 0;
    {
        // The lock is held for this one read, so a concurrent replacement of the array waits only
        // briefly.
        QReadLocker locker(&greyLock);
        op.power_byte = greyArray[seg.grey];
    }
    if (simple) {
        // Simple dots leave the laser on even at the last dot, and carry no dwell.
        op.laser_off = 0;
        return op;
    }
    double d = laserOn ? 0.0 : delayOf(seg.laserOnDelay);
    if (seg.dotLast)
        d += delayOf(seg.laserOffDelay);
    op.delay_us = clamp16(d);
    return op;
}

mc_laser_op_t Laser::makeDelayOp(int delayUs, const mc_laser_op_t* previous) const
{
    mc_laser_op_t op{};
    op.laser_online_sw = 1;
    op.constant_one = 1;
    op.pulse_ns = defaultPulseNs;
    // Without a previous operation the power and frequency stay 0. A previous pulse width of 0
    // does not replace the default.
    if (previous) {
        op.power = previous->power;
        op.keep_power = previous->keep_power;
        op.freq_hz = previous->freq_hz;
        op.release_us = previous->release_us;
        if (previous->pulse_ns != 0)
            op.pulse_ns = previous->pulse_ns;
    }
    // Limited before narrowing, since 70000 would otherwise wrap to 4464; it becomes 65535, and
    // negative delays become 0.
    op.delay_us = quint16(std::clamp(delayUs, 0, 65535));
    return op;
}

std::unique_ptr<Laser> LaserFactory::create(quint16 type)
{
    if (type == kMopaType)
        return std::make_unique<NuvMpBmTdLaser>();
    if (type == kUvType)
        return std::make_unique<DefaultLaser>(type, QStringLiteral("UV"));
    // Any code with bit 15 set lands here and keeps its full value as the type. Other codes still
    // get a working default model, so the result is not null.
    if (type & kUserTypeFlag)
        return std::make_unique<DefaultLaser>(type, QStringLiteral("UserType"));
    return std::make_unique<DefaultLaser>(type, QStringLiteral("Unknown(%1)").arg(type));
}

QList<quint16> LaserFactory::supportedTypes()
{
    return {kMopaType, kUvType, kUserTypeFlag};
}
