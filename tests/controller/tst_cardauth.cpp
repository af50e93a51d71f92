#include "controller/cardauth.h"

#include <QtTest>
#include <cstring>

// The authenticity relation that host and card share.
class TestCardAuth : public QObject
{
    Q_OBJECT

private slots:
    void filledBlockIsValid_data();
    void filledBlockIsValid();
    void anyChangedByteFails_data();
    void anyChangedByteFails();
    void otherKeysFail();
};

void TestCardAuth::filledBlockIsValid_data()
{
    QTest::addColumn<quint64>("w0");
    QTest::addColumn<quint64>("w1");
    QTest::newRow("zero words") << quint64(0) << quint64(0);
    QTest::newRow("all ones") << ~quint64(0) << ~quint64(0);
    QTest::newRow("mixed") << quint64(0x0123456789ABCDEFULL) << quint64(0xFEDCBA9876543210ULL);
}

void TestCardAuth::filledBlockIsValid()
{
    QFETCH(quint64, w0);
    QFETCH(quint64, w1);
    StaPack_t s;
    std::memset(&s, 0, sizeof s);
    CardAuth::fillBlock(s.authBlock, w0, w1);
    QVERIFY(CardAuth::blockIsValid(s.authBlock));
    quint16 marker;
    std::memcpy(&marker, s.authBlock, sizeof marker);
    QCOMPARE(marker, CardAuth::kDefaultMarker);
    QCOMPARE(CardAuth::readWord(s.authBlock, CardAuth::kWord0Offset), w0);
    QCOMPARE(CardAuth::readWord(s.authBlock, CardAuth::kWord1Offset), w1);
}

void TestCardAuth::anyChangedByteFails_data()
{
    QTest::addColumn<int>("byte");
    QTest::newRow("marker") << 1;
    QTest::newRow("first free word") << CardAuth::kWord0Offset + 3;
    QTest::newRow("second free word") << CardAuth::kWord1Offset + 7;
    QTest::newRow("first check word") << CardAuth::kCheck1Offset;
    QTest::newRow("second check word") << CardAuth::kCheck2Offset + 5;
}

void TestCardAuth::anyChangedByteFails()
{
    QFETCH(int, byte);
    StaPack_t s;
    std::memset(&s, 0, sizeof s);
    CardAuth::fillBlock(s.authBlock, 0x1111, 0x2222);
    s.authBlock[byte] ^= 0x10;
    QVERIFY(!CardAuth::blockIsValid(s.authBlock));
    // An all-zero block (a peer that only copies the layout) is no proof either.
    std::memset(s.authBlock, 0, sizeof s.authBlock);
    QVERIFY(!CardAuth::blockIsValid(s.authBlock));
}

void TestCardAuth::otherKeysFail()
{
    StaPack_t s;
    std::memset(&s, 0, sizeof s);
    CardAuth::Keys mine;
    mine.key2 ^= 1;
    CardAuth::fillBlock(s.authBlock, 5, 6, mine);
    QVERIFY(CardAuth::blockIsValid(s.authBlock, mine));
    QVERIFY(!CardAuth::blockIsValid(s.authBlock));
}

QTEST_GUILESS_MAIN(TestCardAuth)
#include "tst_cardauth.moc"
