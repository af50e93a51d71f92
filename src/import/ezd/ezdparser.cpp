/*
 * Turns the bytes of an EZD file into geometry, a pen list and user messages. Both public parse
 * calls end in parseBytes, which checks the header, decodes the object stream, walks its records
 * through a Builder, runs the post passes on the collected geometry and then reads the pen table
 * from the undecoded file. A Result is passed along by reference: fatal problems set its error and
 * return, while lesser ones add to its warning and let the import go on. Its ok flag is set last,
 * so an early return leaves it false and the geometry empty.
 */
#include "import/ezd/ezdparser.h"

#include "import/ezd/ezdfilelog.h"
#include "import/ezd/ezdfills.h"
#include "import/ezd/ezdobjects.h"
#include "import/ezd/ezdpostpasses.h"
#include "import/ezd/ezdsourcedump.h"
#include "import/ezd/ezdstream.h"
#include "import/readerfile.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

using namespace Ezd;
using Fields = QList<QByteArray>;

// Power above this is taken as tenths of a percent and divided by 10 in readPen: 455 becomes 45.5,
// while exactly 100 stays 100.
constexpr double kPowerPermilleAbove = 100;

const QString& notEzd()
{
    static const QString s = QStringLiteral("不是有效的 EZD 文件");
    return s;
}

const QString& damaged()
{
    static const QString s = QStringLiteral("文件已损坏或格式不受支持");
    return s;
}

// Writes the summary line at every return of parseFile, failures included.
class ParseTimingLog
{
public:
    ParseTimingLog(const QString& path, const QElapsedTimer& timer, const EzdParser::Result& result)
        : m_path(path), m_timer(timer), m_result(result)
    {
    }
    ~ParseTimingLog()
    {
        // One substitution pass: a '%' in the path or the error stays text.
        ezdFileLog(QStringLiteral("[TIME] EZD parse file=\"%1\" ok=%2 ms=%3 groups=%4 elems=%5 texts=%6 error=\"%7\"")
                       .arg(m_path, QString::number(m_result.ok ? 1 : 0), QString::number(m_timer.elapsed()),
                            QString::number(m_result.geometry.groups.size()),
                            QString::number(m_result.geometry.elements.size()),
                            QString::number(m_result.geometry.texts.size()), m_result.error));
    }

private:
    // References, because the result is still empty when the guard is built and is read only in
    // the destructor. The guard must be declared after the timer and the result, so that it is
    // destroyed before them.
    const QString& m_path;
    const QElapsedTimer& m_timer;
    const EzdParser::Result& m_result;
};

// A pen field by its length; NaN or infinity is damage and reads as the
// field's default, so it never reaches a layer's parameters.
double penNumber(const Fields& fields, int index, double fallback)
{
    // A short record is normal input here: fields past its end take the fallback. The index itself
    // must not be negative, as only the upper end is checked.
    if (index >= fields.size())
        return fallback;
    const int size = int(fields.at(index).size());
    if (size != 2 && size != 4 && size != 8)
        return fallback;
    const double v = asNumber(fields, index, fallback);
    return std::isfinite(v) ? v : fallback;
}

// For example 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647. NaN cannot reach the bound,
// since penNumber has already replaced it with the fallback.
int penInt(const Fields& fields, int index, int fallback)
{
    const double v = penNumber(fields, index, fallback);
    // Truncated toward zero, held inside int so the conversion is defined.
    return int(std::trunc(qBound<double>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max())));
}

EzdPen readPen(const Fields& fields, int index)
{
    EzdPen pen;
    pen.index = index;
    // The name is accepted only as a field of exactly 60 bytes, that is 30 UTF-16 units; with
    // another length the pen stays unnamed.
    if (fields.size() > 1 && fields.at(1).size() == 60) {
        QString name = utf16le(fields.at(1), 0, 30).trimmed();
        pen.name = name.remove(QChar(0));
    }
    pen.color = penInt(fields, 0, 0);
    // Zero or negative counts become 1, so a pen read from a file marks at least once.
    pen.loopCount = qMax(1, penInt(fields, 4, 1));
    pen.speed = penNumber(fields, 5, 0);
    pen.power = penNumber(fields, 6, 0);
    if (pen.power > kPowerPermilleAbove)
        pen.power /= 10;
    pen.frequencyHz = penNumber(fields, 7, 0);
    pen.laserOnDelay = penNumber(fields, 9, 0);
    pen.endDelay = penNumber(fields, 10, 0);
    pen.cornerDelay = penNumber(fields, 11, 0);
    pen.laserOffDelay = penNumber(fields, 23, 0);
    pen.jumpSpeed = penNumber(fields, 12, 0);
    // A missing or unreadable flag counts as enabled, because the fallback is 1.
    pen.enabled = penNumber(fields, 2, 1) != 0;
    // Set even when fields were missing; those then hold the fallbacks given above.
    pen.valid = true;
    return pen;
}

// Follows two offsets: a fixed place in the file gives the table, and the table gives a count and
// the offset of the records. An unusable table yields an empty list, not an error, so the geometry
// still imports without pens.
QList<EzdPen> readPenTable(const QByteArray& file)
{
    QList<EzdPen> pens;
    const qint64 size = file.size();
    // Read as signed, so an offset with the top bit set turns negative and is refused below. The
    // 64-bit type keeps p + 8 from overflowing.
    const qint64 p = qint32(peekU32(file, kPenTableOffsetAt));
    if (p <= 0 || p + 8 > size)
        return pens;
    const qint32 count = qint32(peekU32(file, p));
    const quint32 records = peekU32(file, p + 4);
    if (count < 1 || count > kMaxTableCount || records == 0 || records >= size)
        return pens;
    Reader reader(file, records);
    for (int i = 0; i < count; ++i) {
        const Fields fields = parseStruct(reader);
        // Stopping, rather than skipping the record, keeps list position and pen number the same.
        // Pens read so far are kept.
        if (fields.isEmpty())
            break;
        pens.append(readPen(fields, i));
    }
    return pens;
}

// The EZD_DEBUG summary of the groups before the post passes.
void traceGroups(const ImportGeometry& g, int nextSrcId)
{
    QSet<int> elementIds;
    for (const auto& e : g.elements)
        elementIds.insert(e.srcId);
    QSet<int> textIds;
    for (const auto& t : g.texts)
        textIds.insert(t.srcId);
    for (int i = 0; i < g.groups.size(); ++i) {
        const auto& group = g.groups.at(i);
        if (!hasActiveFill(group.fills))
            continue;
        QString ids;
        int hitElem = 0;
        int hitText = 0;
        // Ids are looked up among elements and texts separately: kids=3 with hitElem=2 and
        // hitText=0 means one child id matches neither.
        for (int id : group.childSrcIds) {
            ids += QString::number(id) + QLatin1Char(',');
            hitElem += elementIds.contains(id);
            hitText += textIds.contains(id);
        }
        qWarning().noquote() << QStringLiteral("[EZD] FILLGROUP g%1 kids=%2 [%3] hitElem=%4 hitText=%5 nextSrc=%6")
                                    .arg(i).arg(group.childSrcIds.size()).arg(ids).arg(hitElem).arg(hitText).arg(nextSrcId);
    }
    for (int i = 0; i < g.groups.size(); ++i) {
        const auto& group = g.groups.at(i);
        QString ids;
        // Only the first eight ids are printed; the children count in the line is still the full
        // one.
        for (int id : group.childSrcIds.mid(0, 8))
            ids += QString::number(id) + QLatin1Char(',');
        int fills = 0;
        for (const FillParams& p : group.fills)
            fills += p.isActive();
        qWarning().noquote() << QStringLiteral("[EZD] group[%1] name=%2 parent=%3 range=%4+%5 children=%6[%7] subgroups=%8 fills=%9")
                                    .arg(i).arg(group.name).arg(group.parent).arg(group.firstElem).arg(group.elemCount)
                                    .arg(group.childSrcIds.size()).arg(ids).arg(group.childGroups.size()).arg(fills);
    }
}

// Relative comparison to about 12 digits. Near zero it is far too strict: 0 and 1e-13 count as
// different, so callers with possible zeros add 1 to both sides, after which those two compare
// equal.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= qMin(std::abs(a), std::abs(b));
}

// Reduces the pens' end delays to one maximum and warns when they differ. Delays of 100 and 300
// give 300 and a warning; with no pens the maximum is 0.
void summariseEndDelays(EzdParser::Result& result)
{
    double max = 0;
    bool haveReference = false;
    double reference = 0;
    bool differs = false;
    for (const EzdPen& pen : result.pens) {
        if (!pen.valid)
            continue;
        const double v = pen.endDelay;
        // A negative reference is replaced by the next pen's value without a comparison: -1, 200,
        // 200 does not count as differing, but 200, -1 does.
        if (!haveReference || reference < 0) {
            reference = v;
            haveReference = true;
        } else if (!fuzzyEqual(1 + v, 1 + reference)) {
            differs = true;
        }
        max = qMax(max, v);
    }
    result.maxEndTcUs = max;
    if (differs && max > 0)
        appendMessage(result.warning, QStringLiteral("各笔结束延时不一致，已取最大值 %1 μs").arg(max, 0, 'f', 0));
}

} // namespace

bool EzdParser::looksLikeEzd(const QByteArray& data)
{
    // The length is checked first so that the comparison has a full signature to read; shorter
    // data is simply not EZD.
    if (data.size() < kMagicBytes)
        return false;
    return utf16le(data, 0, kMagicBytes / 2) == QLatin1String("EZCADUNI");
}

// Lays a pen's settings over base; whatever is not assigned here keeps the base value. The end
// delay is not carried over, and reaches the caller through the pens and Result::maxEndTcUs.
LaserParams EzdParser::toLaserParams(const EzdPen& pen, const LaserParams& base)
{
    LaserParams p = base;
    if (!pen.valid)
        return p;
    p.repeatCount = qMax(1, pen.loopCount);
    // Zero is what readPen stores for a missing speed, so only a positive one replaces the base.
    // The same holds for the jump speed, whereas power, frequency and the delays are taken even
    // when zero.
    if (pen.speed > 0)
        p.speed = pen.speed;
    p.power = pen.power;
    // From Hz to thousands: 20000 becomes 20.
    p.frequency = pen.frequencyHz / 1000;
    p.laserOnDelay = pen.laserOnDelay;
    p.laserOffDelay = pen.laserOffDelay;
    p.cornerDelay = pen.cornerDelay;
    if (pen.jumpSpeed > 0)
        p.jumpSpeed = pen.jumpSpeed;
    return p;
}

EzdParser::Result EzdParser::parseFile(const QString& path)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    const ParseTimingLog guard(path, timer, result);

    // Past the reader frame's cap no EZD file is plausible (the decoded
    // stream itself is at most 200 MiB): refused before a byte is read.
    const QFileInfo info(path);
    // A path that is not an existing file passes this test, and the read below reports the error.
    if (info.isFile() && info.size() > ReaderFile::kMaxFileBytes) {
        result.error = damaged();
        return result;
    }
    QByteArray file;
    if (!ReaderFile::readAll(path, &file, &result.error)) {
        // The reader frame names the whole path; the operator is shown the name.
        if (result.error.startsWith(QStringLiteral("无法打开文件：")))
            result.error = QStringLiteral("无法打开文件：%1").arg(QFileInfo(path).fileName());
        return result;
    }
    parseBytes(file, path, timer, timer.elapsed(), result);
    return result;
}

EzdParser::Result EzdParser::parseContent(const QByteArray& data, const QString& sourceName)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    const ParseTimingLog guard(sourceName, timer, result);
    parseBytes(data, sourceName, timer, 0, result);
    return result;
}

// Everything after the file's bytes are in memory; `path` only names the
// source in the log lines and the source dump.
void EzdParser::parseBytes(const QByteArray& file, const QString& path, const QElapsedTimer& timer, qint64 readMs,
                           Result& result)
{
    if (!looksLikeEzd(file)) {
        result.error = notEzd();
        return;
    }
    const qint64 size = file.size();
    if (size < kMinFileBytes) {
        result.error = damaged();
        return;
    }
    // Signed like the pen table offset: a value with the top bit set fails the s < 1 test. Being
    // 64-bit, s plus the header size cannot overflow.
    const qint64 s = qint32(peekU32(file, kStreamOffsetAt));
    if (s < 1 || size <= s + kStreamHeaderBytes) {
        result.error = damaged();
        return;
    }
    Reader head(file, s);
    // The stream header is the decoded size and 16 bytes that are skipped; head must stand right
    // behind them when decodeHuffman starts.
    const quint32 decodedSize = head.u32();
    head.skip(16);
    // The size comes from the file, so it is bounded before decoding starts.
    if (decodedSize == 0 || decodedSize > kMaxDecodedSize) {
        result.error = damaged();
        return;
    }
    QByteArray stream;
    if (!decodeHuffman(head, decodedSize, stream)) {
        result.error = damaged();
        return;
    }
    const qint64 decodeMs = timer.elapsed();

    // Kept local until the end, so a failure or cancellation below never hands out half-read
    // geometry.
    ImportGeometry geometry;
    geometry.format = QStringLiteral("EZD");
    Builder builder(geometry);
    builder.fontNames = readFontTable(file);
    int droppedTokens = 0;
    // Scanned over the whole decoded stream before the walk, so the builder holds the tokens when
    // the first record is parsed.
    builder.fillTokens = scanFillTokens(stream, &droppedTokens);
    const qint64 fillTokenMs = timer.elapsed();

    // The walk. The top level does not resynchronise: the first top-level
    // record that fails ends it; records resynchronise inside themselves.
    Reader reader(stream);
    int counter = 0;
    // Offset of the record being read. It moves on only after a success, because a failed record
    // may leave the reader anywhere inside it.
    qint64 start = 0;
    while (start < stream.size()) {
        if (ReaderFile::cancelled())
            return void(result.error = ReaderFile::cancelledText());
        // A failure here ends the walk, not the import: objects already collected go on through
        // the passes below, with a warning.
        if (!parseOneObject(reader, builder, 0, result.warning, counter)) {
            // The limit also stops the records nested in this one.
            if (counter > kMaxObjects)
                result.warning = QStringLiteral("Object count limit reached, truncated");
            else if (reader.pos != start && result.warning.isEmpty() && reader.pos < stream.size())
                result.warning = QStringLiteral("Object stream interrupted at offset %1 (%2 objects)").arg(start).arg(counter);
            break;
        }
        // A record can succeed and still take the count past the limit, so it is tested here as
        // well.
        if (counter > kMaxObjects) {
            result.warning = QStringLiteral("Object count limit reached, truncated");
            break;
        }
        start = reader.pos;
    }
    // Given up on inside a record: what was read is not the file.
    if (ReaderFile::cancelled())
        return void(result.error = ReaderFile::cancelledText());
    if (qEnvironmentVariableIsSet("EZD_DEBUG"))
        qWarning().noquote() << QStringLiteral("[EZD] stream=%1 endPos=%2 objects=%3")
                                    .arg(stream.size()).arg(reader.pos).arg(counter);
    const qint64 parseMs = timer.elapsed();
    // The walk is over, so the decoded data and the tokens are dropped before the post passes;
    // nothing below may use the reader.
    stream = QByteArray();
    builder.fillTokens.clear();
    if (droppedTokens > 0)
        appendMessage(result.warning,
                      QStringLiteral("Fill token limit reached, %1 hatch records ignored").arg(droppedTokens));

    if (qEnvironmentVariableIsSet("EZD_DEBUG"))
        traceGroups(geometry, builder.nextSrcId);
    // Runs before the source dump, so the dump shows its effect but not that of the post passes.
    spreadTextOutline(geometry);
    if (qEnvironmentVariableIsSet("EZD_SOURCE_DUMP"))
        writeSourceGeometryDump(geometry, path, result.warning);
    runPostPasses(builder);

    if (builder.skippedImages > 0)
        appendMessage(result.warning, QStringLiteral("跳过了 %1 个超出像素上限的位图").arg(builder.skippedImages));
    // Copied only after the post passes have run on the builder; the bounds follow from this copy.
    geometry.combinedPath = builder.combinedPath;
    geometry.bounds = geometry.combinedPath.boundingRect();
    if (builder.skippedObjects > 0)
        appendMessage(result.warning,
                      QStringLiteral("跳过了 %1 个不支持的对象，其余对象已正常导入").arg(builder.skippedObjects));

    result.pens = readPenTable(file);
    summariseEndDelays(result);
    if (ReaderFile::cancelled())
        return void(result.error = ReaderFile::cancelledText());

    // With nothing to import, the collected warnings become the error, as they may tell why. The
    // pens stay in the result even then.
    if (!hasImportableContent(geometry)) {
        result.error = result.warning.isEmpty() ? QStringLiteral("文件中不含可导入的图形") : result.warning;
        return;
    }
    // The marks are times since the start, so each phase is a difference: a read ending at 5 ms
    // and a decode ending at 25 ms log decode_ms=20.
    ezdFileLog(QStringLiteral("[TIME] EZD parse phases file=\"%1\" read_ms=%2 decode_ms=%3 filltokens_ms=%4 "
                              "parse_ms=%5 post_ms=%6")
                   .arg(path, QString::number(readMs), QString::number(decodeMs - readMs),
                        QString::number(fillTokenMs - decodeMs), QString::number(parseMs - fillTokenMs),
                        QString::number(timer.elapsed() - parseMs)));
    // The builder was constructed on this geometry, so it must not be used after the move.
    result.geometry = std::move(geometry);
    result.ok = true;
}
