/*
 * Tests the lower layers of EZD reading one function at a time: Huffman decoding, struct fields,
 * the font table, the search for record starts, child lists, typed field access and matrix
 * decomposition. Functions that consume input get an Ezd::Reader over bytes built here, and
 * several tests check where it stops as well as the result, because the next read goes on from
 * that position. The child list tests also pass an Ezd::Builder, through which parsed objects
 * reach an ImportGeometry, and a string that collects messages.
 */
#include "ezdtestwriter.h"

#include "import/ezd/ezdobjects.h"
#include "import/ezd/ezdstream.h"

#include <QtTest>

using namespace EzdTest;

namespace {

// Packs a string of '0'/'1' into bytes, most significant bit first, padded
// with zero bits.
QByteArray bitsOf(const QString& s)
{
    // Rounded up to whole bytes: 9 bits take 2 bytes. Starting from zeros provides the padding.
    QByteArray out((s.size() + 7) / 8, '\0');
    // Only the ones have to be set. Bit 9, for example, goes to byte 1 under the mask 0x80 >> 1 =
    // 0x40.
    for (int i = 0; i < s.size(); ++i)
        if (s.at(i) == QLatin1Char('1'))
            out[i / 8] = char(out.at(i / 8) | (0x80 >> (i % 8)));
    return out;
}

// One struct field as stored: a 32-bit length, then the bytes. An empty field is just four zero
// bytes.
QByteArray field(const QByteArray& bytes)
{
    return le32(quint32(bytes.size())) + bytes;
}

} // namespace

// Holds no state; each slot builds its own data and reader.
class TestEzdStream : public QObject
{
    Q_OBJECT
private slots:
    void decodesHandMadeTables_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("bits");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("expected");

        // Entries are symbol, code and code length, so a is 0, b is 10 and c is 11.
        const QByteArray abc = codeTable({{'a', 0, 1}, {'b', 2, 2}, {'c', 3, 2}});
        // Splits into 0 10 11 0 0. The eighth bit is padding and is not decoded, because the fifth
        // symbol completes the size.
        QTest::newRow("prefix codes") << abc << bitsOf("0101100") << 5 << true << QByteArray("abcaa");
        // The size is reached in the middle of a byte: the rest is ignored.
        QTest::newRow("size mid-byte") << abc << bitsOf("10111111") << 2 << true << QByteArray("bc");
        // 10 11 10 11 yields four symbols. The bits run out before the fifth, and that is a
        // failure, not a shorter result.
        QTest::newRow("one symbol short") << abc << bitsOf("10111011") << 5 << false << QByteArray();
        // A later entry with the same length and code wins.
        QTest::newRow("duplicate code") << codeTable({{'x', 1, 1}, {'y', 1, 1}, {'z', 0, 1}}) << bitsOf("10")
                                        << 2 << true << QByteArray("yz");
        // The shortest match wins even when a longer code shares the prefix.
        QTest::newRow("shortest wins") << codeTable({{'L', 0, 9}, {'s', 0, 3}}) << bitsOf("000000000") << 3
                                       << true << QByteArray("sss");
        // Eight bytes of ones hold exactly two codes of 32 bits, the longest length allowed.
        // Shifts in the decoder have to cope with that full width.
        QTest::newRow("code of 32 bits") << codeTable({{'q', 0xFFFFFFFFu, 32}}) << QByteArray(8, char(0xFF)) << 2
                                         << true << QByteArray("qq");
        // 0x2AB is 1010101011 in ten bits, and the single 0 after it is m.
        QTest::newRow("long code through the step") << codeTable({{'k', 0x2AB, 10}, {'m', 0, 1}})
                                                    << bitsOf("10101010110") << 2 << true << QByteArray("km");
        // No code starts with 1, so the run of bits grows until it is longer than the longest
        // code; decoding has to give up there.
        QTest::newRow("run longer than any code") << codeTable({{'a', 0, 2}}) << bitsOf("11000000") << 1 << false
                                                  << QByteArray();
        // One entry with an invalid length rejects the whole table, although the data needs only
        // the valid a.
        QTest::newRow("length 0") << codeTable({{'a', 0, 1}, {'b', 0, 0}}) << bitsOf("0") << 1 << false
                                  << QByteArray();
        QTest::newRow("length 33") << codeTable({{'a', 0, 1}, {'b', 0, 33}}) << bitsOf("0") << 1 << false
                                   << QByteArray();
        QTest::newRow("no entries") << le16(0) << bitsOf("0") << 1 << false << QByteArray();
        // An entry takes 7 bytes and all 4097 are present, so only the count itself can be the
        // reason for the refusal.
        QTest::newRow("4097 entries") << le16(4097) + QByteArray(4097 * 7, '\0') << bitsOf("0") << 1 << false
                                      << QByteArray();
        // 2 bytes of count, 7 of the first entry and 1 of the second: the table ends inside an
        // entry.
        QTest::newRow("table cut") << codeTable({{'a', 0, 1}, {'b', 1, 1}}).left(10) << QByteArray() << 1 << false
                                   << QByteArray();
        // With this table the coded bytes equal the decoded ones. The lengths are given because
        // the text contains a NUL.
        QTest::newRow("identity") << identityTable() << QByteArray("EZD\0\xff", 5) << 5 << true
                                  << QByteArray("EZD\0\xff", 5);
    }

    void decodesHandMadeTables()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, bits);
        QFETCH(int, size);
        QFETCH(bool, ok);
        QFETCH(QByteArray, expected);
        // The bits follow the table directly: decodeHuffman reads the table first and goes on from
        // there in the same reader.
        const QByteArray data = table + bits;
        Ezd::Reader r(data);
        QByteArray out;
        QCOMPARE(Ezd::decodeHuffman(r, quint32(size), out), ok);
        // The content of out is checked only after success; nothing is promised about it after a
        // failure.
        if (ok)
            QCOMPARE(out, expected);
    }

    void readsStructs_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("fields");
        QTest::addColumn<bool>("atEnd");

        // Too high a count is refused before the fields are read, so the reader does not reach the
        // end.
        QTest::newRow("10001 fields") << le32(10001) + field("ab") << 0 << false;
        QTest::newRow("count 0") << le32(0) << 0 << true;
        // Two lengths are missing altogether. They count as empty fields, so the list still has
        // the three declared entries.
        QTest::newRow("three declared over one") << le32(3) + field("abcd") << 3 << true;
        QTest::newRow("zero-length field") << le32(3) + field("ab") + field({}) + field("cd") << 3 << true;
        // Here a length is present but exceeds the 2 bytes left. The list ends with the fields
        // read so far and the rest of the data is given up.
        QTest::newRow("length past the data") << le32(2) + field("ab") + le32(100) + "xy" << 1 << true;
        // Half a count means no fields, and the bytes are used up all the same.
        QTest::newRow("short count") << QByteArray("\x01\x00", 2) << 0 << true;
    }

    void readsStructs()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, fields);
        QFETCH(bool, atEnd);
        Ezd::Reader r(data);
        const QList<QByteArray> list = Ezd::parseStruct(r);
        QCOMPARE(list.size(), fields);
        QCOMPARE(r.atEnd(), atEnd);
    }

    void structKeepsFieldsInOrder()
    {
        const QByteArray data = le32(3) + field("ab") + field({}) + field("cde") + "tail";
        Ezd::Reader r(data);
        const QList<QByteArray> list = Ezd::parseStruct(r);
        QCOMPARE(list, (QList<QByteArray>{"ab", {}, "cde"}));
        // Only the 4 bytes of the tail remain: a complete struct consumes exactly its own bytes,
        // and whatever follows it is read from here.
        QCOMPARE(r.pos, data.size() - 4);
    }

    // The limit for one field is 1048576 bytes inclusive. One byte more ends the struct, so the
    // small field behind it is not read either and the reader moves to the end.
    void structFieldOfOneMiBPassesOneByteMoreEnds()
    {
        const QByteArray mib(1048576, 'x');
        const QByteArray ok = le32(2) + field(mib) + field("z");
        Ezd::Reader r1(ok);
        QCOMPARE(Ezd::parseStruct(r1).size(), 2);

        const QByteArray over = le32(2) + field(mib + 'x') + field("z");
        Ezd::Reader r2(over);
        QCOMPARE(Ezd::parseStruct(r2).size(), 0);
        QVERIFY(r2.atEnd());
    }

    // The table is a 4-byte count followed by records of 100 bytes that begin with the name. The
    // cut at 4 + 100 + 59 = 163 therefore leaves the second name one byte short.
    void readsFontTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("names trimmed, empty kept")
            << fontTableOf({QStringLiteral(" Arial "), QString(), QStringLiteral("宋体")})
            << QStringList{QStringLiteral("Arial"), QString(), QStringLiteral("宋体")};
        // 30 characters of 2 bytes fill the 60 name bytes completely, so there is no terminator to
        // stop at.
        const QString thirty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
        QTest::newRow("name without NUL") << fontTableOf({thirty}) << QStringList{thirty};
        // One font above the limit of 256 gives an empty list instead of the first 256 names.
        QTest::newRow("257 fonts") << fontTableOf({QStringLiteral("A")}, 257) << QStringList();
        QTest::newRow("count 0") << fontTableOf({QStringLiteral("A")}, 0) << QStringList();
        // A record is read only when its 60 name bytes fit.
        QTest::newRow("second record cut") << fontTableOf({QStringLiteral("A"), QStringLiteral("B")}, 2).left(4 + 100 + 59)
                                           << QStringList{QStringLiteral("A")};
    }

    void readsFontTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, names);
        File f;
        f.stream = delay(1);
        f.fontTable = table;
        QByteArray bytes = f.build();
        // Move the stream out of the way so the font table ends the file.
        const int at = bytes.indexOf(table);
        // Bytes after the table would otherwise stand in for the missing part of a cut record, and
        // the cut could not be noticed.
        bytes = bytes.left(at + table.size());
        QCOMPARE(Ezd::readFontTable(bytes), names);
    }

    void fontTableOffsetNearInt32MaxIsDamage()
    {
        QByteArray bytes = File{}.build();
        // Byte 356 of the file holds the offset of the font table. Adding even the 4 bytes of the
        // count to 0x7FFFFFFE would overflow a signed 32-bit integer.
        bytes.replace(356, 4, i32(0x7FFFFFFE));
        QVERIFY(Ezd::readFontTable(bytes).isEmpty());
    }

    void recognisesObjectStarts()
    {
        const QByteArray circleRecord = circle(QPointF(0, 0), 1);
        // Seven filler bytes put the type code at 7 and the header, which follows the 4-byte code,
        // at 11.
        const QByteArray data = QByteArray(7, '\x11') + circleRecord;
        QCOMPARE(Ezd::findNextObjectStart(data, 0), 7);
        // The search starts one byte into the record and finds no other start behind it.
        QCOMPARE(Ezd::findNextObjectStart(data, 8), -1);
        QVERIFY(Ezd::headerLooksValid(data, 11, 4));
        QVERIFY(!Ezd::headerLooksValid(data, 11, 3)); // type code repeated in field 1
        // A type of -1 accepts whatever type the header names.
        QVERIFY(Ezd::headerLooksValid(data, 11, -1));
        QCOMPARE(Ezd::findNextObjectStart(QByteArray(20, '\x01'), 0), -1);
    }

    void neverResumesAtSkippedOrHatchBlockTypes()
    {
        // The header written for each type is well formed, so it is the type alone that keeps the
        // search from stopping here.
        for (int type : {8, 0x2A, 0, 7}) {
            QByteArray data = i32(type) + header(type) + QByteArray(32, '\0');
            QCOMPARE(Ezd::findNextObjectStart(data, 0), -1);
        }
    }

    void headerOfFourteenOrSixteenFields()
    {
        QByteArray data = i32(4) + header(4, 0, {}, {}, 16);
        QVERIFY(!Ezd::headerLooksValid(data, 4, 4)); // the scan wants exactly 15
        // Without a given type a header of 16 fields passes as well.
        QVERIFY(Ezd::headerLooksValid(data, 4, -1));
    }

    void childLists_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("controls");
        QTest::addColumn<QString>("messages");

        // The delay behind the empty list belongs to the parent and must stay unread.
        QTest::newRow("count 0") << le32(0) + delay(1) << true << 0 << QString();
        // A count with the top bit set is treated as an empty list, not as an error and not as 2
        // children.
        QTest::newRow("top bit set") << le32(0x80000002u) + delay(1) << true << 0 << QString();
        // Above the limit the list fails outright instead of trying to read that many children.
        QTest::newRow("count 200001") << le32(200001) + delay(1) << false << 0 << QString();
        QTest::newRow("no count") << QByteArray("\x01", 1) << true << 0 << QString();
        // Reading stops at the declared count, so the third delay does not become a child.
        QTest::newRow("two children") << le32(2) + delay(1) + delay(2) + delay(3) << true << 2 << QString();
        // The list fails, but the two children already read stay in the geometry.
        QTest::newRow("ends before the last child") << le32(3) + delay(1) + delay(2) << false << 2 << QString();
        // A broken child is stepped over to the next record start.
        const QByteArray broken = object(0x4000, structOf({i32(1)}));
        // The broken child uses up one of the three counts. The offset in the message is 4 bytes
        // of count plus the first delay, which is where the broken child begins.
        QTest::newRow("broken child skipped") << le32(3) + delay(1) + broken + delay(3) << true << 2
                                              << QStringLiteral("跳过了无法解析的对象（从偏移 %1 继续）")
                                                     .arg(4 + delay(1).size());
        // The filler holds no further record start, so the list fails, in this case without a
        // message.
        QTest::newRow("broken child, nothing after") << le32(2) + delay(1) + broken + QByteArray(30, '\x05')
                                                     << false << 1 << QString();
        // The cut delay is too short to be recognised as a record, so there is nowhere to go on.
        // The message says that type 0x60 is unsupported and that parsing has stopped.
        QTest::newRow("unsupported without resync")
            << le32(2) + object(0x60, QByteArray(30, '\x05')) + delay(1).left(10) << false << 0
            << QStringLiteral("遇到不支持的对象类型 0x60，且无法重同步，后续解析已停止");
    }

    void childLists()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, ok);
        ImportGeometry g;
        Ezd::Builder b(g);
        Ezd::Reader r(list);
        QString messages;
        int counter = 0;
        QCOMPARE(Ezd::parseChildren(r, b, 0, messages, counter), ok);
        QTEST(int(g.controls.size()), "controls");
        QTEST(messages, "messages");
    }

    void childAtDepth33IsSkipped()
    {
        // A list read at depth 32 holds records at depth 33: each is refused
        // without consuming a byte, and the search finds it again, so the
        // list counts it as skipped and the parent reads on from there.
        const QByteArray list = le32(2) + delay(1) + delay(2);
        ImportGeometry g;
        Ezd::Builder b(g);
        Ezd::Reader r(list);
        QString messages;
        int counter = 0;
        QVERIFY(Ezd::parseChildren(r, b, 32, messages, counter));
        QVERIFY(g.controls.isEmpty());
        const QString skipped = QStringLiteral("跳过了无法解析的对象（从偏移 4 继续）");
        // Both refusals report offset 4, because the reader has not moved between them.
        QCOMPARE(messages, skipped + QLatin1Char('\n') + skipped);
        QCOMPARE(b.skippedObjects, 2);
        // Just behind the 4-byte count: nothing of the children was consumed.
        QCOMPARE(r.pos, 4);

        // A second reader over the same bytes. At depth 31 the children are at 32, the deepest
        // level allowed, so both are read this time.
        Ezd::Reader r2(list);
        QVERIFY(Ezd::parseChildren(r2, b, 31, messages, counter));
        QCOMPARE(g.controls.size(), 2);
        QVERIFY(r2.atEnd());
    }

    void fieldReaders()
    {
        const QList<QByteArray> f{utf16(QStringLiteral("A")) + le16(0) + utf16(QStringLiteral("B ")), "abc",
                                  QByteArray(64, '\0'), le16(0xFFFF), matrix(QTransform(1, 2, 3, 4, 5, 6))};
        // The NUL in the middle is dropped without ending the text, and the trailing space is
        // trimmed.
        QCOMPARE(Ezd::asString(f, 0), QStringLiteral("AB"));
        // Three bytes cannot be UTF-16 text, so the result is empty.
        QCOMPARE(Ezd::asString(f, 1), QString());
        // A matrix of zeros would collapse the shape to a point; identity is returned in its
        // place.
        QCOMPARE(Ezd::asMatrix(f, 2), QTransform());
        // No number is 3 bytes long, so the caller's default comes back.
        QCOMPARE(Ezd::asNumber(f, 1, 7.5), 7.5);
        // A 2-byte field is read as unsigned: 0xFFFF is 65535 and not -1.
        QCOMPARE(Ezd::asNumber(f, 3), 65535.0);
        // An index outside the list, below or above, also gives the default, so callers need not
        // check the field count first.
        QCOMPARE(Ezd::asNumber(f, -1, 3), 3.0);
        QCOMPARE(Ezd::asNumber(f, 9, 4), 4.0);
        QCOMPARE(Ezd::asMatrix(f, 4), QTransform(1, 2, 3, 4, 5, 6));
    }

    void decomposesMatrices_data()
    {
        QTest::addColumn<QTransform>("m");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        QTest::addColumn<QTransform>("mirror");

        QTest::newRow("mirror x") << QTransform::fromScale(-1, 1) << true << 0.0 << 1.0 << 1.0
                                  << QTransform::fromScale(-1, 1);
        // The angle is +180 here because no flip of y is involved; the parsed rectangle with the
        // same matrix reports -180.
        QTest::newRow("half turn") << QTransform::fromScale(-1, -1) << true << 180.0 << 1.0 << 1.0 << QTransform();
        // Qt applies the scale to a point before the rotation. The other way round, the unequal
        // factors 2 and 3 would produce a shear, which cannot be decomposed.
        QTest::newRow("scaled turn") << QTransform().rotate(30).scale(2, 3) << true << 30.0 << 2.0 << 3.0
                                     << QTransform();
        QTest::newRow("shear") << QTransform(1, 0, 0.5, 1, 0, 0) << false << 0.0 << 0.0 << 0.0 << QTransform();
        // The determinant is 1 * 0 - 0 * 2 = 0, so the matrix flattens everything onto a line and
        // has no usable second scale.
        QTest::newRow("singular") << QTransform(1, 0, 2, 0, 0, 0) << false << 0.0 << 0.0 << 0.0 << QTransform();
        QTest::newRow("not finite") << QTransform(qInf(), 0, 0, 1, 0, 0) << false << 0.0 << 0.0 << 0.0
                                    << QTransform();
    }

    void decomposesMatrices()
    {
        QFETCH(QTransform, m);
        QFETCH(bool, ok);
        // Start values that differ from the expected results, so that the test can tell whether
        // the function wrote to them.
        double rot = -1, x = -1, y = -1;
        // Starts away from identity because the mirror, unlike the other outputs, is reset to
        // identity even on failure. For that reason it is checked before the early return.
        QTransform mirror = QTransform::fromScale(5, 5);
        QCOMPARE(Ezd::decomposeShapeMatrixWithMirror(m, &rot, &x, &y, &mirror), ok);
        QTEST(mirror, "mirror");
        if (!ok) {
            QCOMPARE(rot, -1.0); // left alone on failure
            return;
        }
        QFETCH(double, rotation);
        QFETCH(double, sx);
        QFETCH(double, sy);
        // An absolute tolerance, since the angle comes from trigonometry and the expected value
        // can be 0.
        QVERIFY2(qAbs(rot - rotation) < 1e-9, qPrintable(QString::number(rot)));
        QVERIFY(qAbs(x - sx) < 1e-9);
        QVERIFY(qAbs(y - sy) < 1e-9);
    }
};

// No GUI application is created: these tests use only byte arrays, strings and transforms.
QTEST_GUILESS_MAIN(TestEzdStream)
#include "tst_ezdstream.moc"
