/*
 * Checks the laser operation records that a Laser builds for marks, moves, dots and pauses. Data
 * rows give a segment's delays and its place in a run of packets, and the tests compare the
 * switches, latch and delay of the resulting mc_laser_op_t with an OpFields value. Unit
 * conversion, pulse width and the constant bytes have checks of their own. The factory is covered
 * too, with its type numbers, names and starting grey array. Lasers are created inside the tests,
 * so a changed grey array does not reach the next row.
 */
#include "controller/laser.h"

#include <QtTest>
#include <cstring>

namespace {

using Segment = MarkSequence::Segment;

// A mark segment with the delays given and every other delay 0.
Segment mark(double onDelay, double offDelay, double cornerDelay = 0)
{
    Segment s;
    s.power = 50;
    s.keepPower = 20;
    s.frequency = 20;
    s.releaseTime = 3.5;
    // A width of 0 makes the laser use its defaultPulseNs, which is 200.
    s.pulseWidthNs = 0;
    s.laserOnDelay = onDelay;
    s.laserOffDelay = offDelay;
    s.cornerDelay = cornerDelay;
    s.jumpDelay = 0;
    return s;
}

std::unique_ptr<Laser> laser()
{
    // The factory knows no name for type 0 but still returns a usable laser, so these tests run on
    // the general behaviour and not on that of a named type.
    return LaserFactory::create(0);
}

// Names the fields a test row expects, so a failing row shows what differs.
struct OpFields
{
    int q, sw, off, latch, delay;
};

OpFields fieldsOf(const mc_laser_op_t& op)
{
    return {op.Q_sw, op.laser_sw, op.laser_off, op.power_latch, op.delay_us};
}

bool operator==(const OpFields& a, const OpFields& b)
{
    // Comparing bytes is valid because the struct holds five ints and no padding. A field of
    // another size or a floating-point field would call for a comparison member by member.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

char* toString(const OpFields& f)
{
    // QCOMPARE releases the returned text with delete[], so it has to be a heap copy made by
    // qstrdup.
    return qstrdup(QStringLiteral("Q %1 sw %2 off %3 latch %4 delay %5")
                       .arg(f.q).arg(f.sw).arg(f.off).arg(f.latch).arg(f.delay)
                       .toUtf8()
                       .constData());
}

// A failing QCOMPARE in here returns from this helper only; the test is marked as failed, but its
// remaining lines still run.
void verifyReservedZero(const mc_laser_op_t& op)
{
    QCOMPARE(op.reserved0, quint8(0));
    QCOMPARE(op.reserved1, quint8(0));
    QCOMPARE(op.reserved2, quint8(0));
    QCOMPARE(op.reserved3, quint8(0));
    QCOMPARE(op.red_guide_sw, quint8(0));
    QCOMPARE(op.laser_online_sw, quint8(1));
    QCOMPARE(op.constant_one, quint8(1));
}

} // namespace

// Needed for OpFields and Segment to be used as data columns. The macro specialises a Qt template
// and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(OpFields)
Q_DECLARE_METATYPE(MarkSequence::Segment)

class TestLaser : public QObject
{
    Q_OBJECT

private slots:
    void typesAndNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("8") << 8 << "NUV_M_P_BM_TD";
        QTest::newRow("9") << 9 << "UV";
        QTest::newRow("0x8000") << 0x8000 << "UserType";
        QTest::newRow("0xFFFF") << 0xFFFF << "UserType";
        QTest::newRow("7") << 7 << "Unknown(7)";
        QTest::newRow("0") << 0 << "Unknown(0)";
        // The last number below the user range, which begins at 0x8000. The number in an unknown
        // name is printed in decimal.
        QTest::newRow("0x7FFF") << 0x7FFF << "Unknown(32767)";
    }

    void typesAndNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        const auto l = LaserFactory::create(quint16(type));
        QVERIFY(l);
        QCOMPARE(l->type, quint16(type));
        QCOMPARE(l->name, name);
        QCOMPARE(l->displayName(), name);
        QCOMPARE(l->defaultPulseNs, quint16(200));
        // A new laser starts with the inverted default curve, whatever its type.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(l->greyArray[size_t(i)]), 255 - i);
        mc_inp_t packet{};
        const StaPack_t status{};
        QVERIFY(l->prepareLaserPacket(packet, status));
    }

    void supportedTypes()
    {
        // The user range is listed by its first number only, although 0xFFFF is accepted as a user
        // type as well.
        QCOMPARE(LaserFactory::supportedTypes(), QList<quint16>({8, 9, 0x8000}));
    }

    void segmentValuesAreConverted()
    {
        Segment s = mark(0, 0);
        s.releaseTime = 12.5;
        // After the segment the flags are first packet, last packet, jump, auxiliary move, laser
        // already on, laser off at the end and simple mode.
        const mc_laser_op_t op = laser()->makeLaserOp(s, true, true, false, false, false, true, false);
        // Power is given in per cent and sent as a fraction, so 50 becomes 0.5. Frequency is
        // multiplied by 1000, so 20 becomes 20000 Hz, while the release time passes unchanged.
        QCOMPARE(op.power, 0.5f);
        QCOMPARE(op.keep_power, 0.2f);
        QCOMPARE(op.freq_hz, 20000.0f);
        QCOMPARE(op.release_us, 12.5f);
        verifyReservedZero(op);
    }

    void pulseWidth_data()
    {
        QTest::addColumn<double>("pulseNs");
        QTest::addColumn<int>("sent");
        QTest::newRow("zero takes the default") << 0.0 << 200;
        QTest::newRow("negative takes the default") << -5.0 << 200;
        // The fraction is cut off, not rounded, and anything above 65535 is held at that limit
        // because the field has 16 bits.
        QTest::newRow("kept") << 350.7 << 350;
        QTest::newRow("too wide") << 70000.0 << 65535;
    }

    void pulseWidth()
    {
        QFETCH(double, pulseNs);
        QFETCH(int, sent);
        Segment s = mark(0, 0);
        s.pulseWidthNs = pulseNs;
        const auto l = laser();
        QCOMPARE(int(l->makeLaserOp(s, true, false, false, false, false, false, false).pulse_ns), sent);
        QCOMPARE(int(l->makeDotOp(s, false, false).pulse_ns), sent);
    }

    void markOperations_data()
    {
        QTest::addColumn<Segment>("segment");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::addColumn<bool>("laserOn");
        QTest::addColumn<bool>("offAtEnd");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<OpFields>("expected");
        // A packet that is both first and last carries both delays: 150 + 150 = 300.
        QTest::newRow("one packet, on and off delay") << mark(150, 150) << true << true << false << true
                                                      << false << OpFields{1, 1, 1, 0, 300};
        // The sum of 120000 must stop at 65535; plain conversion to 16 bits would wrap it to
        // 54464.
        QTest::newRow("sum above the range") << mark(60000, 60000) << true << true << false << true << false
                                             << OpFields{1, 1, 1, 0, 65535};
        // With the laser still on from the segment before, the corner delay of 40 takes the place
        // of the laser-on delay.
        QTest::newRow("corner when the laser stayed on") << mark(150, 150, 40) << true << false << true
                                                         << true << false << OpFields{1, 1, 0, 0, 40};
        QTest::newRow("laser-on delay from off") << mark(150, 150, 40) << true << false << false << true
                                                 << false << OpFields{1, 1, 0, 0, 150};
        QTest::newRow("middle packet") << mark(150, 150, 40) << false << false << true << true << false
                                       << OpFields{1, 1, 0, 0, 0};
        // Without a switch-off at the end, neither laser_off is set nor the laser-off delay added.
        QTest::newRow("last packet, laser stays on") << mark(150, 150) << false << true << true << false
                                                     << false << OpFields{1, 1, 0, 0, 0};
        QTest::newRow("last packet, off") << mark(150, 70.9) << false << true << true << true << false
                                          << OpFields{1, 1, 1, 0, 70};
        QTest::newRow("negative delays count as none") << mark(-10, -20, -5) << true << true << false << true
                                                       << false << OpFields{1, 1, 1, 0, 0};
        // Each delay is truncated before adding, 10 + 20 = 30. Adding first would give 31.8 and
        // thus 31.
        QTest::newRow("fractions truncated") << mark(10.9, 20.9) << true << true << false << true << false
                                             << OpFields{1, 1, 1, 0, 30};
        // Simple mode drops the delays but still switches the laser off at the end of a mark.
        QTest::newRow("simple mode: no delay") << mark(150, 150, 40) << true << true << false << true << true
                                               << OpFields{1, 1, 1, 0, 0};
    }

    void markOperations()
    {
        QFETCH(Segment, segment);
        QFETCH(bool, first);
        QFETCH(bool, last);
        QFETCH(bool, laserOn);
        QFETCH(bool, offAtEnd);
        QFETCH(bool, simple);
        QFETCH(OpFields, expected);
        const mc_laser_op_t op =
            laser()->makeLaserOp(segment, first, last, false, false, laserOn, offAtEnd, simple);
        QCOMPARE(fieldsOf(op), expected);
        verifyReservedZero(op);
    }

    void moveOperations_data()
    {
        QTest::addColumn<bool>("auxiliary");
        QTest::addColumn<bool>("last");
        QTest::addColumn<bool>("offAtEnd");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<int>("delay");
        // The jump delay of 120.6 is sent as 120, and only in the last packet of a move that is
        // not flagged with offAtEnd.
        QTest::newRow("jump before marking") << false << true << false << false << 120;
        QTest::newRow("jump before a jump") << false << true << true << false << 0;
        QTest::newRow("not the last packet") << false << false << false << false << 0;
        QTest::newRow("auxiliary before marking") << true << true << false << false << 120;
        QTest::newRow("simple mode") << false << true << false << true << 0;
    }

    void moveOperations()
    {
        QFETCH(bool, auxiliary);
        QFETCH(bool, last);
        QFETCH(bool, offAtEnd);
        QFETCH(bool, simple);
        QFETCH(int, delay);
        Segment s = mark(150, 150, 40);
        s.jumpDelay = 120.6;
        // The laser is passed as already on, so a move that wrongly took the mark's corner delay
        // would show 40.
        const mc_laser_op_t op = laser()->makeLaserOp(s, true, last, !auxiliary, auxiliary, true, offAtEnd, simple);
        QCOMPARE(fieldsOf(op), (OpFields{1, 0, 0, 0, delay}));
        verifyReservedZero(op);
    }

    void dotsLatchTheGreyArrayByte_data()
    {
        QTest::addColumn<bool>("dotFirst");
        QTest::addColumn<bool>("dotLast");
        QTest::addColumn<bool>("laserOn");
        QTest::addColumn<bool>("simple");
        QTest::addColumn<OpFields>("expected");
        QTest::newRow("first dot from off") << true << false << false << false << OpFields{1, 1, 0, 1, 150};
        QTest::newRow("inner dot") << false << false << true << false << OpFields{1, 1, 0, 0, 0};
        QTest::newRow("last dot") << false << true << true << false << OpFields{1, 1, 1, 0, 80};
        // A single dot has both delays, 150 + 80 = 230, and sets both the latch and the
        // switch-off.
        QTest::newRow("single dot") << true << true << false << false << OpFields{1, 1, 1, 1, 230};
        // Unlike a mark, a last dot in simple mode leaves laser_off at 0; the latch is still set.
        QTest::newRow("simple mode") << true << true << false << true << OpFields{1, 1, 0, 1, 0};
    }

    void dotsLatchTheGreyArrayByte()
    {
        QFETCH(bool, dotFirst);
        QFETCH(bool, dotLast);
        QFETCH(bool, laserOn);
        QFETCH(bool, simple);
        QFETCH(OpFields, expected);
        const auto l = laser();
        {
            // The inner scope ends the write lock before makeDotOp is called, as a call that takes
            // greyLock itself would block while it is held.
            QWriteLocker locker(&l->greyLock);
            // The default entry at level 40 is 215, so 0x5A can only come from this array and not
            // from the default curve.
            l->greyArray[40] = 0x5A;
        }
        Segment s = mark(150, 80, 40);
        s.isDot = true;
        s.grey = 40;
        s.dotFirst = dotFirst;
        s.dotLast = dotLast;
        const mc_laser_op_t op = l->makeDotOp(s, laserOn, simple);
        QCOMPARE(fieldsOf(op), expected);
        QCOMPARE(int(op.power_byte), 0x5A);
        QCOMPARE(op.power, 0.5f);
        verifyReservedZero(op);
    }

    void delayOperations_data()
    {
        QTest::addColumn<int>("delayUs");
        QTest::addColumn<int>("sent");
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("inside") << 1234 << 1234;
        QTest::newRow("too long") << 100000 << 65535;
    }

    void delayOperations()
    {
        QFETCH(int, delayUs);
        QFETCH(int, sent);
        const auto l = laser();
        // With no operation before it, a pause has zero power and the laser's default pulse width.
        const mc_laser_op_t alone = l->makeDelayOp(delayUs, nullptr);
        QCOMPARE(int(alone.delay_us), sent);
        QCOMPARE(alone.pulse_ns, quint16(200));
        QCOMPARE(alone.power, 0.0f);
        QCOMPARE(fieldsOf(alone), (OpFields{0, 0, 0, 0, sent}));
        verifyReservedZero(alone);

        Segment s = mark(0, 0);
        s.pulseWidthNs = 500;
        const mc_laser_op_t previous = l->makeLaserOp(s, true, true, false, false, false, true, false);
        // A pause keeps the power, frequency, release time and pulse width of the operation before
        // it but clears the switches, so the laser does not fire while waiting.
        const mc_laser_op_t after = l->makeDelayOp(delayUs, &previous);
        QCOMPARE(int(after.delay_us), sent);
        QCOMPARE(after.power, previous.power);
        QCOMPARE(after.keep_power, previous.keep_power);
        QCOMPARE(after.freq_hz, previous.freq_hz);
        QCOMPARE(after.release_us, previous.release_us);
        QCOMPARE(after.pulse_ns, quint16(500));
        QCOMPARE(fieldsOf(after), (OpFields{0, 0, 0, 0, sent}));

        mc_laser_op_t noPulse = previous;
        // A pulse width of 0 in the previous operation is not copied; the default of 200 is sent
        // instead.
        noPulse.pulse_ns = 0;
        QCOMPARE(l->makeDelayOp(delayUs, &noPulse).pulse_ns, quint16(200));
    }
};

QTEST_GUILESS_MAIN(TestLaser)
#include "tst_laser.moc"
