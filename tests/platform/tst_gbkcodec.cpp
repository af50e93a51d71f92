/*
 * Checks the conversion between Unicode and GBK against fixed byte values. Encoding is tabled for
 * the two concrete backends, decoding also for the automatic choice; the backend travels as a
 * table column, so one test body serves them all. A last test uses no table of bytes and compares
 * the two concrete backends with each other.
 */
#include "platform/gbkcodec.h"

#include <QtTest>

using GbkCodec::Backend;

// The test table stores its columns by meta type, and the macro has to stand outside any namespace
// or class.
Q_DECLARE_METATYPE(GbkCodec::Backend)

class TestGbkCodec : public QObject
{
    Q_OBJECT
private:
    static void addBackendRows()
    {
        QTest::addColumn<Backend>("backend");
        QTest::newRow("qt") << Backend::Qt;
        QTest::newRow("iconv") << Backend::Iconv;
        QTest::newRow("auto") << Backend::Auto;
    }
    static void requireBackend(Backend backend)
    {
        if (!GbkCodec::isAvailable(backend))
            QSKIP("this backend is not available on this machine");
    }

private slots:
    void someBackendIsAvailable() { QVERIFY(GbkCodec::isAvailable()); }

    void encodesOneCharacter_data()
    {
        QTest::addColumn<Backend>("backend");
        QTest::addColumn<uint>("ch");
        QTest::addColumn<QByteArray>("bytes");
        // Empty bytes are the expected answer for what cannot be encoded: a letter without a GBK
        // code, half of a surrogate pair, and 0x1F600, which lies above 0xFFFF.
        const struct {
            const char* name;
            uint ch;
            QByteArray bytes;
        } cases[] = {
            {"zhong", 0x4E2D, QByteArray::fromHex("d6d0")},
            {"a-first-gb2312", 0x554A, QByteArray::fromHex("b0a1")},
            {"e-acute", 0x00E9, QByteArray::fromHex("a8a6")},
            {"ascii", 'A', QByteArray("A")},
            {"thai-unmapped", 0x0E01, QByteArray()},
            {"lone-surrogate", 0xD800, QByteArray()},
            {"above-bmp", 0x1F600, QByteArray()},
        };
        // Two backends by seven cases give 14 rows, named like "qt-zhong".
        for (Backend backend : {Backend::Qt, Backend::Iconv}) {
            for (const auto& c : cases) {
                QTest::addRow("%s-%s", backend == Backend::Qt ? "qt" : "iconv", c.name)
                    << backend << c.ch << c.bytes;
            }
        }
    }
    void encodesOneCharacter()
    {
        QFETCH(Backend, backend);
        QFETCH(uint, ch);
        QFETCH(QByteArray, bytes);
        requireBackend(backend);
        // Hex on both sides keeps a mismatch readable, since the raw bytes are mostly not
        // printable.
        QCOMPARE(GbkCodec::encode(char32_t(ch), backend).toHex(), bytes.toHex());
    }

    void qcharOverloadMatches()
    {
        QCOMPARE(GbkCodec::encode(QChar(0x4E2D)), QByteArray::fromHex("d6d0"));
    }

    void decodesByteSequences_data()
    {
        addBackendRows();
    }
    void decodesByteSequences()
    {
        QFETCH(Backend, backend);
        requireBackend(backend);
        QCOMPARE(GbkCodec::decode(QByteArray::fromHex("b0a1"), backend), QString(QChar(0x554A)));
        // The pair d6 d0 stands between the single bytes 41 and 42, so four bytes must give three
        // characters.
        QCOMPARE(GbkCodec::decode(QByteArray::fromHex("41d6d042"), backend),
                 QStringLiteral("A") + QChar(0x4E2D) + QStringLiteral("B"));
        QCOMPARE(GbkCodec::decode(QByteArray(), backend), QString());
    }

    void truncatedLeadByteIsReplacedNotDropped_data() { addBackendRows(); }
    void truncatedLeadByteIsReplacedNotDropped()
    {
        QFETCH(Backend, backend);
        requireBackend(backend);
        // 41 is a whole character, but d6 opens a pair whose second byte never comes; it must
        // still count as one replacement character, which makes the length 2.
        const QString text = GbkCodec::decode(QByteArray::fromHex("41d6"), backend);
        QVERIFY(text.startsWith(QLatin1Char('A')));
        QCOMPARE(text.size(), 2);
        QCOMPARE(text.at(1), QChar(0xFFFD));
    }

    void backendsAgreeOnCommonHanzi()
    {
        requireBackend(Backend::Qt);
        requireBackend(Backend::Iconv);
        // Covers U+4E00 to U+4FFF.
        for (char32_t ch = 0x4E00; ch < 0x4E00 + 512; ++ch)
            QCOMPARE(GbkCodec::encode(ch, Backend::Qt), GbkCodec::encode(ch, Backend::Iconv));
    }
};

QTEST_GUILESS_MAIN(TestGbkCodec)
#include "tst_gbkcodec.moc"
