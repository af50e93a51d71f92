/*
 * Checks EzdParser by building small EZD files in memory, varying or damaging one part, and
 * comparing the geometry, pens, messages and log lines that come back. Bytes normally go from a
 * File builder through parseBytes, which puts them in a temporary folder and parses them there; a
 * few cases call parseFile or parseContent directly. The cases run roughly in the order of
 * reading: container and code table, logging, the walk over objects, the pen table, and last the
 * conversion of a pen to LaserParams. State carried between tests is the environment variable
 * EZD_LOG_FILE, which has to be cleared after a test that sets it.
 */
#include "ezdtestparse.h"

#include "import/readerfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <limits>

using namespace EzdTest;

// QTest data columns need a type the meta-type system knows; summarisesEndDelays_data has a column
// of this one.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// Error texts are compared whole, so a changed wording in the parser has to be changed here too.
// The first applies while the magic is missing or wrong, the second once the magic matches but the
// container cannot be read, and the third when the stream decodes but yields no geometry.
const QString kNotEzd = QStringLiteral("不是有效的 EZD 文件");
const QString kDamaged = QStringLiteral("文件已损坏或格式不受支持");
const QString kNothing = QStringLiteral("文件中不含可导入的图形");

// Every byte value gets a 9-bit code 1xxxxxxxx, so a stream of n symbols
// ends in the middle of a byte unless n is a multiple of 8.
QByteArray nineBitTable()
{
    QList<Code> codes;
    for (int s = 0; s < 256; ++s)
        codes.append({quint8(s), quint32(0x100 | s), 9});
    return codeTable(codes);
}

// Packs a stream with the codes of nineBitTable, highest bit first. The single byte 0x01 has the
// code 1 00000001: the first eight bits go out as 0x80, the ninth stays behind and is padded with
// zeros to a second 0x80.
QByteArray nineBitCodes(const QByteArray& stream)
{
    QByteArray out;
    quint32 acc = 0;
    int n = 0;
    for (char c : stream) {
        // At most 7 bits are left from the round before, so no more than 16 bits of acc matter
        // here and older ones may fall off the top. The cast to quint8 keeps bytes from 0x80 up
        // from spreading their sign over those bits.
        acc = (acc << 9) | 0x100 | quint8(c);
        n += 9;
        while (n >= 8) {
            out.append(char(acc >> (n - 8)));
            n -= 8;
        }
    }
    // Left-aligns the last bits; without this the final symbol would lose its tail whenever the
    // stream's size is no multiple of 8.
    if (n > 0)
        out.append(char(acc << (8 - n)));
    return out;
}

// Overwrites as many bytes as it is given, so the file keeps its length and the offsets stored in
// its header still point to the same places.
QByteArray patched(QByteArray bytes, int at, const QByteArray& with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

// A log that cannot be opened gives an empty list, the same as an empty log, so callers check the
// number of lines before they look at one.
QStringList logLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Builds one pen from the default fields, with some replaced by index. A smaller count drops
// fields from the end: penStruct({}, 4) keeps 0 to 3, so field 4, the loop count, is missing. An
// override past the count is ignored rather than appended.
QByteArray penStruct(const QMap<int, QByteArray>& overrides, int count = 24)
{
    QList<QByteArray> f = penFields().mid(0, count);
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        if (it.key() < f.size())
            f[it.key()] = it.value();
    return structOf(f);
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row and reads its columns with
// QFETCH.
class TestEzdParser : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and data row, also after a failed one. Otherwise a later test
    // would go on logging to a path in a temporary folder that is already gone.
    void cleanup() { qunsetenv("EZD_LOG_FILE"); }

    // Each row breaks one rule of the container, going from the magic to the header, the sizes,
    // the code table and the bits. The expected error changes from kNotEzd to kDamaged at the
    // first row whose magic is intact.
    void refusesBadContainers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        File good;
        good.stream = delay(5);
        const QByteArray ok = good.build();
        // The builder puts the compressed block right behind the header. The block opens with the
        // decoded size in 4 bytes; its code table starts 20 bytes in, with a 2-byte count and then
        // 7 bytes per entry: symbol, 4-byte code, 2-byte length.
        const int s = kHeaderBytes;

        // One byte less than the magic, which is eight UTF-16LE letters or 16 bytes.
        QTest::newRow("15 bytes") << ok.left(15) << kNotEzd;
        QTest::newRow("magic's last letter") << patched(ok, 14, le16('J')) << kNotEzd;
        QTest::newRow("ASCII magic") << patched(ok, 0, QByteArray("EZCADUNI") + QByteArray(8, '\0')) << kNotEzd;
        QByteArray be;
        for (char c : QByteArray("EZCADUNI"))
            be += QByteArray(1, '\0') + c;
        QTest::newRow("UTF-16BE magic") << patched(ok, 0, be) << kNotEzd;
        QTest::newRow("467 bytes") << ok.left(467) << kDamaged;
        QTest::newRow("stream offset 0") << patched(ok, 364, i32(0)) << kDamaged;
        QTest::newRow("stream offset negative") << patched(ok, 364, i32(-5)) << kDamaged;
        // Here offset + 20 equals the file size exactly. The sum has to be below the size, so this
        // is the closest miss.
        QTest::newRow("stream offset too near the end") << patched(ok, 364, i32(int(ok.size()) - 20)) << kDamaged;
        // Summed in 32 bits, offset + 20 would wrap and pass the check.
        QTest::newRow("stream offset near 2^31") << patched(ok, 364, i32(0x7FFFFFF0)) << kDamaged;
        QTest::newRow("decoded size 0") << patched(ok, s, le32(0)) << kDamaged;
        // 0xC800000 is 200 MiB, so this claims one byte more than that. The size comes from the
        // file and has to be refused before memory is set aside for it.
        QTest::newRow("decoded size 0xC800001") << patched(ok, s, le32(0xC800001)) << kDamaged;
        // The table and bits are good, but the size asks for one symbol more than the bits hold.
        // Running out of input must be an error, not a shorter stream.
        QTest::newRow("input one symbol short") << patched(ok, s, le32(quint32(good.stream.size() + 1))) << kDamaged;
        // One copy serves the table rows below: each assignment replaces the whole table and
        // build() makes a new file from it.
        File t = good;
        t.table = codeTable({{0, 0, 8}, {1, 1, 0}});
        QTest::newRow("code length 0") << t.build() << kDamaged;
        t.table = codeTable({{0, 0, 8}, {1, 1, 33}});
        QTest::newRow("code length 33") << t.build() << kDamaged;
        t.table = le16(0);
        QTest::newRow("0 entries") << t.build() << kDamaged;
        // The count is followed by the 256 normal entries and 3841 filler entries of 7 bytes, so
        // the table has all the bytes its count claims and the file does not end inside it.
        t.table = le16(4097) + identityTable().mid(2) + QByteArray((4097 - 256) * 7, '\x01');
        QTest::newRow("4097 entries") << t.build() << kDamaged;
        // Leaves 100 of the 256 entries, cut exactly between two of them.
        QTest::newRow("cut in the code table") << ok.left(s + 20 + 2 + 7 * 100) << kDamaged;
        QTest::newRow("cut in the bits") << ok.left(ok.size() - 3) << kDamaged;
    }

    void refusesBadContainers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, bytes);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // A refused file must not hand back geometry from a partial read.
        QVERIFY(r.geometry.controls.isEmpty());
        // The bytes in memory are read by the same rules.
        const EzdParser::Result fromContent = EzdParser::parseContent(bytes);
        QVERIFY(!fromContent.ok);
        QCOMPARE(fromContent.error, error);
    }

    // The content entry is the file's reading without the file: the same
    // model, pens and notes, and the source named in the log.
    void contentEntryReadsAsTheFile()
    {
        QTemporaryDir dir;
        File f;
        f.stream = delay(5) + delay(7);
        f.pens = {penStruct({})};
        const QByteArray bytes = f.build();
        const EzdParser::Result fromFile = parseBytes(dir, bytes);
        QVERIFY2(fromFile.ok, qPrintable(fromFile.error));
        const QString log = dir.filePath(QStringLiteral("ezd.log"));
        // Set only after the file has been parsed, so the lines in this log come from parseContent
        // alone.
        qputenv("EZD_LOG_FILE", QFile::encodeName(log));
        const EzdParser::Result fromContent = EzdParser::parseContent(bytes, QStringLiteral("memory.ezd"));
        QVERIFY2(fromContent.ok, qPrintable(fromContent.error));
        QCOMPARE(fromContent.geometry.controls.size(), 2);
        QCOMPARE(fromContent.geometry.controls.at(1).delayMs, fromFile.geometry.controls.at(1).delayMs);
        QCOMPARE(fromContent.pens.size(), fromFile.pens.size());
        QCOMPARE(fromContent.warning, fromFile.warning);
        const QStringList lines = logLines(log);
        QVERIFY(!lines.isEmpty());
        // The summary is the last line a parse writes, after its phases. The name given to
        // parseContent stands where the path of a file would be.
        QVERIFY2(lines.last().contains(QStringLiteral("[TIME] EZD parse file=\"memory.ezd\" ok=1")),
                 qPrintable(lines.last()));
    }

    // Packs the whole block into the header's own 468 bytes. With the offset at 400 the size is at
    // 400, the entry count at 420 and the one entry at 422 to 428, which leaves the bits to start
    // at 429.
    void acceptsSmallestHeader()
    {
        // 468 bytes in all with offset + 20 < 468: accepted as far as the header goes.
        QByteArray bytes = File{}.build().left(kHeaderBytes);
        bytes.replace(364, 4, i32(400));
        bytes.replace(400, 4, le32(1));
        bytes.replace(420, 2, le16(1));
        bytes.replace(422, 7, QByteArray(1, '\0') + le32(0) + le16(1)); // symbol 0, code "0"
        QTemporaryDir dir;
        // Getting kNothing instead of kDamaged proves that the container was accepted and decoded,
        // and that only the walk over the objects found nothing.
        const EzdParser::Result r = parseBytes(dir, bytes);
        // The one decoded byte is no object.
        QCOMPARE(r.error, kNothing);
    }

    void refusesFilesPastTheCapBeforeReading()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.ezd"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            File small;
            // The front is a complete small file that would import by itself, so the refusal has
            // to come from the length.
            small.stream = delay(1);
            f.write(small.build());
            QVERIFY(f.resize(ReaderFile::kMaxFileBytes + 1)); // sparse: nothing to read back
        }
        const EzdParser::Result r = EzdParser::parseFile(path);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, kDamaged);
    }

    // 0x7FFFFFFC plus 4 no longer fits in a signed 32-bit number, so a bounds check summed in that
    // width would wrap and pass. A bad pen table costs only the pens: the geometry is still
    // imported and the end delay stays 0.
    void penTableOffsetNearInt32MaxIsDamage()
    {
        File f;
        f.stream = delay(1);
        f.pens = {penStruct({})};
        QByteArray bytes = f.build();
        bytes.replace(352, 4, i32(0x7FFFFFFC));
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, bytes);
        QVERIFY(r.ok);
        QVERIFY(r.pens.isEmpty());
        QCOMPARE(r.maxEndTcUs, 0.0);
    }

    void duplicateCodeTakesTheLaterSymbol()
    {
        // The file's bytes say 5 where the stream holds the type code 4; a
        // later entry gives code 5 the symbol 4.
        const QByteArray stream = circle(QPointF(1, 2), 3);
        // Any other 5 in the stream would be turned into a 4 as well and change the circle's data,
        // so the test first makes sure there is none.
        QVERIFY(!stream.mid(1).contains('\x05'));
        File f;
        f.stream = stream;
        // The bits are given directly instead of being encoded from the stream. With 8-bit codes
        // that equal their symbols, each byte here is one code.
        f.bits = QByteArray(1, '\x05') + stream.mid(1);
        f.table = identityTable() + QByteArray(1, '\x04') + le32(5) + le16(8);
        // The count has to include the added entry, or the second meaning of code 5 would be read
        // as part of the bits.
        f.table.replace(0, 2, le16(257));
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
    }

    void sizeReachedMidByteSucceeds()
    {
        const QByteArray stream = delay(7) + delay(8);
        // Guards the premise: with 9 bits a symbol, a size that is a multiple of 8 would end on a
        // byte boundary and check nothing.
        QVERIFY(stream.size() % 8 != 0);
        File f;
        f.stream = stream;
        f.table = nineBitTable();
        // The extra 0xFF bytes hold further valid codes, since nine one-bits stand for symbol 255.
        // Decoding therefore has to stop at the stated size, not at the end of the input.
        f.bits = nineBitCodes(stream) + QByteArray(16, '\xFF');
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.controls.size(), 2);
        QCOMPARE(r.geometry.controls.at(1).delayMs, 8u);
    }

    // The folder sub does not exist, so opening fails. The error for the user carries the bare
    // file name while the log carries the full path. There is one line only, because the phases
    // line is written just for a parse that got past reading.
    void missingFileNamesItAndStillLogs()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        qputenv("EZD_LOG_FILE", log.toUtf8());
        const QString path = dir.filePath(QStringLiteral("sub/x.ezd"));
        const EzdParser::Result r = EzdParser::parseFile(path);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("无法打开文件：x.ezd"));
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(
            QStringLiteral("[TIME] EZD parse file=\"%1\" ok=0 ms=").arg(path)));
        QVERIFY(lines.first().endsWith(QStringLiteral("groups=0 elems=0 texts=0 error=\"无法打开文件：x.ezd\"")));
    }

    // A folder gets the same message as a missing file, with the last part of its path as the
    // name.
    void folderIsNoFile()
    {
        QTemporaryDir dir;
        const EzdParser::Result r = EzdParser::parseFile(dir.path());
        QCOMPARE(r.error, QStringLiteral("无法打开文件：%1").arg(QFileInfo(dir.path()).fileName()));
    }

    void logsSummaryAndPhasesWithPathAsText()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log.txt"));
        qputenv("EZD_LOG_FILE", log.toUtf8());
        // Placeholders in the name must stay text, never be filled in.
        const QString name = QStringLiteral("a%2b%7c.ezd");
        const EzdParser::Result r = parseBytes(dir, [] {
            File f;
            f.stream = rect(QPointF(0, 0), QPointF(2, 1)) + circle(QPointF(0, 0), 1);
            return f.build();
        }(), name);
        QVERIFY(r.ok);
        const QString path = dir.filePath(name);
        const QStringList lines = logLines(log);
        // Two lines in a fixed order: the phases first, then the summary.
        QCOMPARE(lines.size(), 2);
        // The path is escaped since it may hold characters with a meaning in a pattern. One arg
        // call per pattern is harmless here, because arg does not search the text it has just
        // inserted.
        const QRegularExpression phases(QStringLiteral(
            "^\\S+ \\S+ \\[TIME\\] EZD parse phases file=\"%1\" read_ms=\\d+ decode_ms=\\d+ filltokens_ms=\\d+ "
            "parse_ms=\\d+ post_ms=\\d+$").arg(QRegularExpression::escape(path)));
        QVERIFY2(phases.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        const QRegularExpression summary(QStringLiteral(
            "^\\S+ \\S+ \\[TIME\\] EZD parse file=\"%1\" ok=1 ms=\\d+ groups=0 elems=2 texts=0 error=\"\"$")
                                             .arg(QRegularExpression::escape(path)));
        QVERIFY2(summary.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    }

    // Rows for the walk over the object stream. A break ends the walk but keeps what was read
    // before it: the result is ok with a warning if anything was imported, and otherwise an error
    // with the same text. Unsupported objects are stepped over where the next start can be found.
    void walk_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("controls");
        QTest::addColumn<QString>("message"); // the error when not ok, else the warning

        QTest::newRow("type 0 first") << i32(0) + delay(1) << false << 0
                                      << QStringLiteral("Object stream interrupted at offset 0 (0 objects)");
        // Four zero bytes with nothing behind them count as an ordinary end, unlike the row above,
        // where an object follows the zero type.
        QTest::newRow("four zero bytes") << i32(0) << false << 0 << kNothing;
        // The offset in the message is where the broken object starts, here the size of the two
        // good ones. The count of 3 includes the broken object, although only 2 controls come
        // back.
        const QByteArray two = delay(1) + delay(2);
        QTest::newRow("break in the third") << two + object(3, structOf({point({})})) + delay(3) << true << 2
                                            << QStringLiteral("Object stream interrupted at offset %1 (3 objects)")
                                                   .arg(two.size());
        QTest::newRow("0x60 skipped") << object(0x60, QByteArray(12, '\x07')) + delay(1) << true << 1
                                      << QStringLiteral("跳过了不支持的对象类型 0x60\n"
                                                        "跳过了 1 个不支持的对象，其余对象已正常导入");
        // There is no object start after the unsupported one to continue from, so reading stops
        // there. The delay before it is still imported.
        QTest::newRow("0x60 without a start after it")
            << delay(1) + object(0x60, QByteArray(40, '\x07')) << true << 1
            << QStringLiteral("遇到不支持的对象类型 0x60，且无法重同步，后续解析已停止\n"
                              "跳过了 1 个不支持的对象，其余对象已正常导入");
        QTest::newRow("0x5000 skipped") << object(0x5000, QByteArray(12, '\x07')) + delay(1) << true << 1
                                                 << QStringLiteral("跳过了不支持的对象类型 0x5000\n"
                                                                   "跳过了 1 个不支持的对象，其余对象已正常导入");
        // The next two rows show the header's tolerance: too few fields break the object, while an
        // extra one is passed over without a warning.
        QTest::newRow("14 header fields") << object(0x2000, structOf({i32(1)}), 0, {}, {}, 14) << false << 0
                                          << QStringLiteral("Object stream interrupted at offset 0 (0 objects)");
        QTest::newRow("16 header fields") << object(0x2000, structOf({i32(1)}), 0, {}, {}, 16) << true << 1
                                          << QString();
        // Type 8 has its own layout, a length-prefixed name and then a struct, so it can be
        // skipped exactly and needs no search for the next start. Its warning is the count alone,
        // with no line naming the type.
        const QByteArray skipped8 = i32(8) + le32(3) + "abc" + structOf({"x"});
        QTest::newRow("type 8 skipped") << skipped8 + delay(1) << true << 1
                                        << QStringLiteral("跳过了 1 个不支持的对象，其余对象已正常导入");
        QTest::newRow("type 8 name of 0x100001") << i32(8) + le32(0x100001) + QByteArray(64, 'a') + delay(1)
                                                 << false << 0
                                                 << QStringLiteral("Object stream interrupted at offset 0 (0 objects)");
        QTest::newRow("type 8 empty struct") << i32(8) + le32(1) + "a" + le32(0) + delay(1) << false << 0
                                             << QStringLiteral("Object stream interrupted at offset 0 (0 objects)");
        QTest::newRow("type 8 name past the end") << i32(8) + le32(10) + "abc" << false << 0
                                                  << QStringLiteral("Object stream interrupted at offset 0 (0 objects)");
    }

    void walk()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, ok);
        QFETCH(int, controls);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const EzdParser::Result r = parseStream(dir, stream);
        QCOMPARE(r.ok, ok);
        // The same text lands in the warning or in the error, depending on whether anything was
        // imported.
        QCOMPARE(ok ? r.warning : r.error, message);
        QCOMPARE(r.geometry.controls.size(), controls);
    }

    void depthEndsAt32ThroughWrappers_data()
    {
        QTest::addColumn<int>("wrappers");
        QTest::addColumn<bool>("ok");
        QTest::newRow("32") << 32 << true;
        QTest::newRow("33") << 33 << false;
    }

    void depthEndsAt32ThroughWrappers()
    {
        QFETCH(int, wrappers);
        QFETCH(bool, ok);
        QByteArray stream = circle(QPointF(0, 0), 1);
        // Wraps everything built so far in one more object, so the circle ends up innermost with
        // the given number of parents.
        for (int i = 0; i < wrappers; ++i)
            stream = object(2, QByteArray(30, '\0') + stream);
        QTemporaryDir dir;
        const EzdParser::Result r = parseStream(dir, stream);
        QCOMPARE(r.ok, ok);
        if (!ok)
            QCOMPARE(r.error, QStringLiteral("Object stream interrupted at offset 0 (33 objects)"));
    }

    // One object more than the parser keeps: of 200002 delays 200001 come back. Reaching the limit
    // is no failure, so the result stays ok and the warning tells of the cut.
    void objectCountLimitTruncates()
    {
        const QByteArray one = delay(1);
        QByteArray stream;
        // Reserved up front so that appending 200002 pieces does not keep moving the growing
        // buffer.
        stream.reserve(one.size() * 200002);
        for (int i = 0; i < 200002; ++i)
            stream += one;
        QTemporaryDir dir;
        const EzdParser::Result r = parseStream(dir, stream);
        QVERIFY(r.ok);
        QCOMPARE(r.geometry.controls.size(), 200001);
        QCOMPARE(r.warning, QStringLiteral("Object count limit reached, truncated"));
    }

    void cutAndFlippedFilesFailCleanly()
    {
        File f;
        f.stream = rect(QPointF(0, 0), QPointF(3, 2)) + curve({polySegment({{0, 0}, {1, 1}, {2, 0}})}, false)
                   + circle(QPointF(1, 1), 2) + polygon(QPointF(0, 0), QPointF(4, 4), 5, true, 100)
                   + bitmap(bmp(4, 3)) + control(0x4000, {i32(2), i32(0), {}, {}, f64(3)});
        f.pens = {penStruct({{5, f64(500)}})};
        const QByteArray bytes = f.build();
        QTemporaryDir dir;
        // The undamaged file has to parse first; otherwise the loops below would only vary a file
        // that already fails.
        QVERIFY(parseBytes(dir, bytes).ok);
        // Every cut and every flipped byte still returns; most give an error.
        for (int cut = 0; cut < bytes.size(); cut += 7)
            parseBytes(dir, bytes.left(cut));
        for (int at = 0; at < bytes.size(); at += 3) {
            QByteArray flipped = bytes;
            // Inverts all eight bits. Some flips do no harm, so success is allowed, but a failure
            // must come with a message.
            flipped[at] = char(~flipped.at(at));
            const EzdParser::Result r = parseBytes(dir, flipped);
            QVERIFY(r.ok || !r.error.isEmpty());
        }
    }

    // Rows that set single pen fields, by index: 1 is the name, 4 the loop count, 5 the speed and
    // 6 the power. Fields that are missing or cannot be used fall back to an empty name, one loop,
    // or 0.
    void readsPens_data()
    {
        QTest::addColumn<QByteArray>("pen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("loop");
        QTest::addColumn<double>("power");
        QTest::addColumn<double>("speed");

        // Power above 100 is taken as tenths of a percent: 800 becomes 80 and 100.5 becomes 10.05.
        // Exactly 100 stays 100, so the scale changes just above it.
        QTest::newRow("power 800") << penStruct({{6, f64(800)}}) << QString() << 1 << 80.0 << 0.0;
        QTest::newRow("power 100") << penStruct({{6, f64(100)}}) << QString() << 1 << 100.0 << 0.0;
        QTest::newRow("power 100.5") << penStruct({{6, f64(100.5)}}) << QString() << 1 << 10.05 << 0.0;
        // Numbers may be stored as a 4-byte integer or an 8-byte double. A field of another width,
        // such as the 3-byte loop count below, is treated as missing.
        QTest::newRow("power as int32") << penStruct({{6, i32(50)}}) << QString() << 1 << 50.0 << 0.0;
        QTest::newRow("loop 0") << penStruct({{4, i32(0)}}) << QString() << 1 << 0.0 << 0.0;
        QTest::newRow("loop -3") << penStruct({{4, f64(-3)}}) << QString() << 1 << 0.0 << 0.0;
        // Fractions are cut off, not rounded, and anything below 1 becomes 1.
        QTest::newRow("loop 2.9") << penStruct({{4, f64(2.9)}}) << QString() << 2 << 0.0 << 0.0;
        QTest::newRow("loop missing") << penStruct({}, 4) << QString() << 1 << 0.0 << 0.0;
        QTest::newRow("loop 3 bytes") << penStruct({{4, "abc"}}) << QString() << 1 << 0.0 << 0.0;
        // Converting 1e300 straight to int is undefined in C++, so the value has to be limited
        // before the cast.
        QTest::newRow("loop huge") << penStruct({{4, f64(1e300)}}) << QString() << std::numeric_limits<int>::max()
                                   << 0.0 << 0.0;
        // Names of 58 and 62 bytes come back empty, while the 60-byte name further down is read.
        QTest::newRow("name of 58 bytes") << penStruct({{1, utf16(QString(29, QLatin1Char('A')))}}) << QString() << 1
                                          << 0.0 << 0.0;
        QTest::newRow("name of 62 bytes") << penStruct({{1, utf16(QString(31, QLatin1Char('A')))}}) << QString() << 1
                                          << 0.0 << 0.0;
        // Trimmed first (the NULs stop it at the trailing blanks), then NULs go.
        QTest::newRow("name trimmed then NULs removed")
            << penStruct({{1, utf16(QStringLiteral(" A B  ") + QString(24, QChar(0)))}}) << QStringLiteral("A B  ")
            << 1 << 0.0 << 0.0;
        // NaN and infinity are damage: the field's default.
        QTest::newRow("NaN pen") << penStruct({{4, f64(qQNaN())}, {5, f64(qQNaN())}, {6, f64(qInf())}}) << QString()
                                 << 1 << 0.0 << 0.0;
        QTest::newRow("speed") << penStruct({{5, f64(1234.5)}}) << QString() << 1 << 0.0 << 1234.5;
    }

    void readsPens()
    {
        QFETCH(QByteArray, pen);
        File f;
        f.stream = delay(1);
        f.pens = {pen};
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QVERIFY(r.ok);
        QCOMPARE(r.pens.size(), 1);
        const EzdPen& p = r.pens.first();
        QVERIFY(p.valid);
        QCOMPARE(p.index, 0);
        QTEST(p.name, "name");
        QTEST(p.loopCount, "loop");
        QTEST(p.power, "power");
        QTEST(p.speed, "speed");
        QVERIFY(p.enabled);
    }

    // Follows damaged numbers on into the layer's parameters. Speeds that were lost fall back to
    // those of the base, but power, frequency and delay become 0, because 0 is a value a pen may
    // really have there.
    void nanPenKeepsTheLayersDefaults()
    {
        File f;
        f.stream = delay(1);
        f.pens = {penStruct({{5, f64(qQNaN())}, {6, f64(qQNaN())}, {7, f64(qInf())}, {9, f64(-qInf())},
                             {12, f64(qQNaN())}, {2, f64(qQNaN())}})};
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QCOMPARE(r.pens.size(), 1);
        const LaserParams base;
        const LaserParams p = EzdParser::toLaserParams(r.pens.first(), base);
        QCOMPARE(p.speed, base.speed);
        QCOMPARE(p.jumpSpeed, base.jumpSpeed);
        QCOMPARE(p.power, 0.0);
        QCOMPARE(p.frequency, 0.0);
        QCOMPARE(p.laserOnDelay, 0.0);
        QVERIFY(r.pens.first().enabled);
    }

    void penTableStops_data()
    {
        QTest::addColumn<QList<QByteArray>>("pens");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("read");
        // A count of 257 throws out the whole table, even though its first pen could be read.
        QTest::newRow("count 257") << QList<QByteArray>{penStruct({})} << 257 << 0;
        QTest::newRow("count 0") << QList<QByteArray>{penStruct({})} << 0 << 0;
        // The second entry yields no fields. Nothing then tells where the third begins, so the
        // good pen behind it is not read either and one pen remains.
        QTest::newRow("struct without fields ends it")
            << QList<QByteArray>{penStruct({}), le32(10001), penStruct({})} << 3 << 1;
    }

    void penTableStops()
    {
        QFETCH(QList<QByteArray>, pens);
        QFETCH(int, count);
        File f;
        f.stream = delay(1);
        f.pens = pens;
        f.penCount = count;
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QVERIFY(r.ok);
        QTEST(int(r.pens.size()), "read");
    }

    // The result holds the largest end delay, with a warning if the pens disagree. The first delay
    // that is not negative serves as the reference: in 100 300 300 the later ones differ from 100,
    // while in -5 300 300 the -5 is passed over and nothing differs.
    void summarisesEndDelays_data()
    {
        QTest::addColumn<QList<double>>("delays");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("warning");
        const QString differ = QStringLiteral("各笔结束延时不一致，已取最大值 300 μs");
        QTest::newRow("100 100 100") << QList<double>{100, 100, 100} << 100.0 << QString();
        QTest::newRow("100 300 200") << QList<double>{100, 300, 200} << 300.0 << differ;
        QTest::newRow("100 300 300") << QList<double>{100, 300, 300} << 300.0 << differ;
        QTest::newRow("all 0") << QList<double>{0, 0, 0} << 0.0 << QString();
        QTest::newRow("negative reference unset") << QList<double>{-5, 300, 300} << 300.0 << QString();
        QTest::newRow("negative only") << QList<double>{-5, -7} << 0.0 << QString();
    }

    void summarisesEndDelays()
    {
        QFETCH(QList<double>, delays);
        File f;
        f.stream = delay(1);
        for (double d : delays)
            f.pens.append(penStruct({{10, f64(d)}}));
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QCOMPARE(r.pens.size(), delays.size());
        QTEST(r.maxEndTcUs, "max");
        QTEST(r.warning, "warning");
    }

    // The same empty stream gives kNothing in the walk rows, where there are no pens. Here the
    // pens are still read and their warning takes the place of that text.
    void pensComeBackWhenNothingImports()
    {
        File f;
        f.stream = i32(0);
        f.pens = {penStruct({{10, f64(100)}}), penStruct({{10, f64(300)}})};
        QTemporaryDir dir;
        const EzdParser::Result r = parseBytes(dir, f.build());
        QVERIFY(!r.ok);
        QCOMPARE(r.pens.size(), 2);
        QCOMPARE(r.maxEndTcUs, 300.0);
        // The warning is all there is to say, so it is the error too.
        QCOMPARE(r.error, QStringLiteral("各笔结束延时不一致，已取最大值 300 μs"));
        QVERIFY(r.geometry.layerNames.isEmpty());
    }

    // Shows which values a pen overrides. Speeds left at 0 keep those of the base, whereas 0 for
    // power or a delay is copied as it is. The frequency changes from Hz to kHz, 30000 to 30, a
    // loop count of 0 becomes 1, and values a pen does not have, such as zHeight, come from the
    // base.
    void toLaserParams()
    {
        EzdPen pen;
        pen.valid = true;
        pen.loopCount = 0;
        pen.power = 0;
        pen.frequencyHz = 30000;
        pen.laserOnDelay = 0;
        pen.laserOffDelay = 12;
        pen.cornerDelay = 0;
        LaserParams base;
        base.speed = 777;
        base.jumpSpeed = 888;
        base.keepPower = 11;
        base.zHeight = 3;
        const LaserParams p = EzdParser::toLaserParams(pen, base);
        QCOMPARE(p.repeatCount, 1);
        QCOMPARE(p.speed, 777.0);
        QCOMPARE(p.jumpSpeed, 888.0);
        QCOMPARE(p.power, 0.0);
        QCOMPARE(p.frequency, 30.0);
        QCOMPARE(p.laserOnDelay, 0.0);
        QCOMPARE(p.laserOffDelay, 12.0);
        QCOMPARE(p.cornerDelay, 0.0);
        QCOMPARE(p.keepPower, 11.0);
        QCOMPARE(p.zHeight, 3.0);

        pen.speed = 100;
        pen.jumpSpeed = 200;
        pen.loopCount = 4;
        const LaserParams q = EzdParser::toLaserParams(pen, base);
        QCOMPARE(q.speed, 100.0);
        QCOMPARE(q.jumpSpeed, 200.0);
        QCOMPARE(q.repeatCount, 4);

        // Without the valid flag the pen's speed of 5 is ignored and the base's 777 stays.
        EzdPen invalid;
        invalid.speed = 5;
        QCOMPARE(EzdParser::toLaserParams(invalid, base).speed, 777.0);
    }

    // The first 16 bytes are enough to decide. The last case has the right length but holds ASCII
    // letters, so length alone does not pass.
    void looksLikeEzd()
    {
        QVERIFY(EzdParser::looksLikeEzd(File{}.build().left(16)));
        QVERIFY(!EzdParser::looksLikeEzd(File{}.build().left(15)));
        QVERIFY(!EzdParser::looksLikeEzd(QByteArray("EZCADUNIEZCADUNI")));
    }

    // Source ids start at 1 again for every parse. A counter kept between calls would give the
    // second reading a higher id.
    void sameFileTwice()
    {
        File f;
        f.stream = rect(QPointF(0, 0), QPointF(1, 1));
        QTemporaryDir dir;
        const EzdParser::Result a = parseBytes(dir, f.build());
        // t.ezd is the name parseBytes uses when none is given, so this reads the same file again.
        const EzdParser::Result b = EzdParser::parseFile(dir.filePath(QStringLiteral("t.ezd")));
        QVERIFY(a.ok && b.ok);
        QCOMPARE(b.geometry.elements.first().srcId, 1);
    }
};

// Starts a QCoreApplication without a GUI, so the tests also run where there is no display. The
// moc file has to be included after the class, because a Q_OBJECT class in a .cpp file needs its
// generated code in the same unit.
QTEST_GUILESS_MAIN(TestEzdParser)
#include "tst_ezdparser.moc"
