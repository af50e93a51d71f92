/*
 * Checks the plain value types of MarkSequence: copying a Segment, loading it from LaserParams,
 * and the state of default-constructed values. The tests build the values directly and need no
 * document, settings or builder. Code that fills in just some of the fields relies on the defaults
 * pinned here.
 */
#include "sequence/marksequence.h"

#include <QtTest>
#include <cstring>

using namespace MarkSequence;

class TestMarkSequenceTypes : public QObject
{
    Q_OBJECT

private slots:
    void segmentCopyKeepsItsOwnPackets();
    void segmentCarriesLaserValuesButNotPassData();
    void emptyValuesMatchTheirDocumentedDefaults();
};

void TestMarkSequenceTypes::segmentCopyKeepsItsOwnPackets()
{
    mc_inp_t packet;
    // The packet is cleared first because the test later expects cdn to be 0 in the original.
    std::memset(&packet, 0, sizeof packet);
    packet.cmd = C_DELAY;
    Segment original;
    original.kind = Segment::kDelay;
    original.packets.append(packet);

    Segment copy = original;
    packet.cmd = C_WAIT_INPUT;
    // Appending to the copy and then writing its first element must leave the original with one
    // C_DELAY packet whose cdn is 0.
    copy.packets.append(packet);
    copy.packets[0].cdn = 9;

    QCOMPARE(original.packets.size(), 1);
    QCOMPARE(original.packets[0].cmd, C_DELAY);
    QCOMPARE(original.packets[0].cdn, quint16(0));
    QCOMPARE(copy.packets.size(), 2);
}

void TestMarkSequenceTypes::segmentCarriesLaserValuesButNotPassData()
{
    // The numbers all differ, so two fields swapped in setLaser would fail a comparison.
    LaserParams p;
    p.power = 31;
    p.speed = 1234;
    p.frequency = 40;
    p.keepPower = 12;
    p.releaseTime = 3;
    p.jumpSpeed = 4321;
    p.cornerDelay = 7;
    p.jumpDelay = 8;
    p.laserOnDelay = 9;
    p.laserOffDelay = 10;
    p.pulseWidthNs = 11;
    p.simpleMode = true;
    p.repeatCount = 5;
    Segment s;
    s.setLaser(p);
    QCOMPARE(s.power, 31.0);
    QCOMPARE(s.speed, 1234.0);
    QCOMPARE(s.frequency, 40.0);
    QCOMPARE(s.keepPower, 12.0);
    QCOMPARE(s.releaseTime, 3.0);
    QCOMPARE(s.jumpSpeed, 4321.0);
    QCOMPARE(s.cornerDelay, 7.0);
    QCOMPARE(s.jumpDelay, 8.0);
    QCOMPARE(s.laserOnDelay, 9.0);
    QCOMPARE(s.laserOffDelay, 10.0);
    QCOMPARE(s.pulseWidthNs, 11.0);
    // The simple flag is the emitter's decision, not the layer's.
    QVERIFY(!s.simpleMode);
}

void TestMarkSequenceTypes::emptyValuesMatchTheirDocumentedDefaults()
{
    const Segment seg;
    QCOMPARE(seg.kind, Segment::kVector);
    QVERIFY(seg.dotFirst);
    QCOMPARE(seg.dotCount, 1);
    QCOMPARE(seg.grey, quint8(0));
    QVERIFY(seg.packets.isEmpty());

    // An empty sequence has zero time and zero lengths, so totals can be added up from it
    // directly.
    const Sequence seq;
    QVERIFY(seq.segments.isEmpty());
    QVERIFY(seq.timesMs.isEmpty());
    QCOMPARE(seq.totalMs, qint64(0));
    QCOMPARE(seq.markLength, 0.0);
    QCOMPARE(seq.jumpLength, 0.0);

    const ObjectSnapshot snap;
    QCOMPARE(snap.id, quint64(0));
    QVERIFY(snap.worldTransform.isIdentity());
    QCOMPARE(snap.outlineRepeatCount, 1);
    // A size of -1 by -1 is what QSize() holds; it marks the size as not set, which 0 by 0 would
    // not.
    QCOMPARE(snap.sourceBitmapSize, QSize(-1, -1));
    QVERIFY(snap.bitmap.isNull());
    QCOMPARE(snap.packetKind, 0);
    // A fresh snapshot has no fill in any group, yet spacing and repeat count are already 1, so
    // choosing a type is enough to get a usable fill.
    for (const FillParams& f : snap.fills) {
        QCOMPARE(f.type, qint32(FillParams::None));
        QCOMPARE(f.spacing, 1.0);
        QCOMPARE(f.repeatCount, 1);
        QVERIFY(f.drawOutline);
        QVERIFY(!f.walkEdge);
    }

    const SnapshotBundle bundle;
    // A bundle starts as not ok with an empty error, so an empty error text does not mean success.
    QVERIFY(!bundle.ok);
    QVERIFY(bundle.error.isEmpty());

    const ChunkedBuilderOptions options;
    QVERIFY(options.docTransform.isIdentity());
    QCOMPARE(options.startPos, QPointF(0, 0));
    QVERIFY(!options.redGuide && !options.borderPreview && options.filterIds.isEmpty());
}

QTEST_GUILESS_MAIN(TestMarkSequenceTypes)
#include "tst_marksequencetypes.moc"
