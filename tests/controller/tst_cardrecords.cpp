#include "controller/cardrecords.h"

#include <QtTest>
#include <cstring>

// The layouts are pinned at compile time; these check that the command codes
// are the card's and that a record read from wire bytes lands in its fields.
class TestCardRecords : public QObject
{
    Q_OBJECT

private slots:
    void commandCodes_data();
    void commandCodes();
    void statusFieldsReadFromWireBytes();
};

void TestCardRecords::commandCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expected");
    QTest::newRow("C_GET_STATUS") << int(C_GET_STATUS) << 0x8000;
    QTest::newRow("C_SET_P_LASER_CFG") << int(C_SET_P_LASER_CFG) << 0x4402;
    QTest::newRow("C_MARK_START") << int(C_MARK_START) << 0x401B;
    QTest::newRow("C_BATCH_HEAD") << int(C_BATCH_HEAD) << 21;
    QTest::newRow("C_VECTOR") << int(C_VECTOR) << 24;
    QTest::newRow("C_MARK_END") << int(C_MARK_END) << 22;
    QTest::newRow("STOP_INBUF") << int(STOP_INBUF) << 27;
    QTest::newRow("C_STOP") << int(C_STOP) << 0xC01C;
    QTest::newRow("C_SET_LASER_CFG") << int(C_SET_LASER_CFG) << 0x4021;
    QTest::newRow("C_SET_OUTPUT") << int(C_SET_OUTPUT) << 0x401D;
    QTest::newRow("C_SET_OUTPUT_INBUF") << int(C_SET_OUTPUT_INBUF) << 7;
    QTest::newRow("C_WAIT_INPUT") << int(C_WAIT_INPUT) << 8;
    QTest::newRow("C_DELAY") << int(C_DELAY) << 28;
    QTest::newRow("C_AXIS_MOVE") << int(C_AXIS_MOVE) << 0x401E;
}

void TestCardRecords::commandCodes()
{
    QFETCH(int, code);
    QFETCH(int, expected);
    QCOMPARE(code, expected);
}

void TestCardRecords::statusFieldsReadFromWireBytes()
{
    QByteArray wire(StaPack_t::kSize, '\0');
    auto put = [&wire](int offset, const void* v, int n) { std::memcpy(wire.data() + offset, v, n); };
    const quint32 head = StaPack_t::kHead, tail = StaPack_t::kTail, inputs = 0xFF00A5u;
    const quint16 cur = 0x8000 | C_MARK_END, outputs = 0x4001, type = 9;
    const qint32 free = 123456, gx = -5, gy = 77;
    const float axis5 = 2.5f;
    const quint8 laserIn = 0x81, marker = 0x3C;
    put(0, &head, 4);
    put(16, &cur, 2);
    put(80, &free, 4);
    put(96, &outputs, 2);
    put(112, &inputs, 4);
    put(228 + 5 * 4, &axis5, 4);
    put(284, &gx, 4);
    put(288, &gy, 4);
    put(318, &type, 2);
    put(360, &laserIn, 1);
    put(456, &marker, 1);
    put(492, &tail, 4);

    StaPack_t s;
    std::memcpy(&s, wire.constData(), sizeof s);
    QCOMPARE(s.head, StaPack_t::kHead);
    QCOMPARE(s.curCmd, cur);
    QCOMPARE(s.freeNodes, free);
    QCOMPARE(s.outputPorts, outputs);
    QCOMPARE(s.inputPorts, inputs);
    QCOMPARE(s.axisPos[5], axis5);
    QCOMPARE(s.galvoPosX, gx);
    QCOMPARE(s.galvoPosY, gy);
    QCOMPARE(s.laserType, type);
    QCOMPARE(s.laserInputPort, laserIn);
    QCOMPARE(s.authBlock[StaPack_t::kAuthMarkerOffset], marker);
    QCOMPARE(s.tail, StaPack_t::kTail);
}

QTEST_GUILESS_MAIN(TestCardRecords)
#include "tst_cardrecords.moc"
