/*
 * Converts a JSF stroke font into a JSON ".stf" file in the stroke font folder. It finds the table
 * of record offsets, maps each table index to a character, parses the strokes and scales them to
 * one common height before writing. Glyphs are collected in a first pass and written out in a
 * second, because the scale depends on the lowest and highest point of the whole font. The font
 * cache is refreshed once the file is in place. Damaged entries are skipped as long as some glyph
 * remains.
 */
#include "fonts/jsffontconverter.h"

#include "fonts/fontpaths.h"
#include "fonts/nuvfont.h"
#include "fonts/stfformat.h"
#include "fonts/strokefontconverter.h"
#include "platform/gbkcodec.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Layout of the JSF header (little-endian).
constexpr qint64 kMinFileBytes = 512;
constexpr qint64 kMagicBytes = 15;
constexpr qint64 kNameOffset = 50;
constexpr qint64 kNameBytes = 100;
constexpr qint64 kTableCountOffset = 174;
constexpr qint64 kTableOffsetOffset = 178;
constexpr quint64 kTableOffsetLimit = quint64(1) << 31;
// Offsets up to this value are "no glyph"; records never start inside the header.
constexpr qint64 kFirstRecordOffset = 256;
constexpr int kMinDistinctRecords = 4;
// Without a usable header table the table follows the last run of 0xCC
// filler bytes in the first kScanWindow bytes.
constexpr qint64 kScanWindow = 1024;
constexpr char kFillerByte = char(0xCC);
constexpr int kMinFillerRun = 8;
constexpr int kMaxScannedEntries = 300000;
// A glyph record: two unread bytes, then strokes of a type byte, a 16-bit
// point count and that many pairs of 32-bit floats.
constexpr qint64 kRecordHeaderBytes = 2;
constexpr qint64 kStrokeHeaderBytes = 3;
constexpr qint64 kPointBytes = 8;
constexpr int kMaxStrokePoints = 1000;
constexpr double kMaxCoordinate = 10000.0;
constexpr int kNameMaxUnits = 255;
constexpr double kMinSpan = 0.000001;
constexpr int kCoordinateDecimals = 5;

// Does no bounds check: the caller must make sure that four bytes exist at this offset. The offset
// need not be aligned.
quint32 readU32(const QByteArray& data, qint64 at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

float readFloat(const QByteArray& data, qint64 at)
{
    const quint32 bits = readU32(data, at);
    float value;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Entries as they stand, or an empty list when the header table is unusable.
bool headerTable(const QByteArray& data, QList<quint32>* table)
{
    const quint64 size = quint64(data.size());
    const quint64 count = readU32(data, kTableCountOffset);
    const quint64 offset = readU32(data, kTableOffsetOffset);
    // 64-bit sums: a huge count must not wrap into a small table end.
    if (offset < quint64(kFirstRecordOffset) || offset >= kTableOffsetLimit || count == 0
        || offset + 4 * count > size)
        return false;
    // Reached only when the table fits in the file, so the count reserved here is at most a
    // quarter of the file size. On failure the list is left empty, ready for scannedTable().
    table->reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        table->append(readU32(data, qint64(offset + 4 * i)));
    return true;
}

bool scannedTable(const QByteArray& data, QList<quint32>* table)
{
    const qint64 size = data.size();
    const qint64 window = std::min(size, kScanWindow);
    qint64 tableStart = -1;
    qint64 runStart = -1;
    // Runs one step past the window so that a filler run reaching its end is closed too; data.at()
    // is not evaluated for that step.
    for (qint64 i = 0; i <= window; ++i) {
        const bool filler = i < window && data.at(i) == kFillerByte;
        if (filler) {
            if (runStart < 0)
                runStart = i;
            continue;
        }
        // Later runs replace earlier ones. Filler in bytes 400 to 409, followed by another value,
        // is a run of 10 and puts the table at 410; a run of 7 would be ignored.
        if (runStart >= 0 && i - runStart >= kMinFillerRun)
            tableStart = i;
        runStart = -1;
    }
    if (tableStart < 0)
        return false;
    for (qint64 at = tableStart; at + 4 <= size && table->size() < kMaxScannedEntries; at += 4) {
        const quint32 entry = readU32(data, at);
        // Zero entries are kept because an entry's position determines its character, and dropping
        // one would shift all that follow. The first nonzero value that cannot be a record offset,
        // such as 100, marks the end of the table.
        if (entry != 0 && (entry < quint32(kFirstRecordOffset) || qint64(entry) >= size))
            break;
        table->append(entry);
    }
    return true;
}

// Entries 0..255 are Latin-1, the rest GBK byte pairs (lead byte first).
bool characterOfEntry(qsizetype index, char16_t* unit)
{
    if (index < 256) {
        *unit = char16_t(index);
        return true;
    }
    if (index > 0xFFFF)
        return false;
    // The index itself is the two-byte code: 45217 is 0xB0A1, giving the bytes B0 A1, which GBK
    // decodes to "啊".
    const char bytes[2] = {char(index >> 8), char(index & 0xFF)};
    const QString decoded = GbkCodec::decode(QByteArray(bytes, 2));
    // Byte pairs that are no GBK code give no character rather than a
    // replacement glyph.
    if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
        return false;
    *unit = decoded.at(0).unicode();
    return true;
}

QString fontName(const QByteArray& data)
{
    // The name field has a fixed width; the text ends at the first zero byte, or fills the field
    // when there is none.
    QByteArray raw = data.mid(kNameOffset, kNameBytes);
    const qsizetype zero = raw.indexOf('\0');
    if (zero >= 0)
        raw.truncate(zero);
    raw = raw.trimmed();
    if (raw.isEmpty())
        return QString();
    const bool ascii = std::all_of(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(raw);
    // Text that the GBK decoder turns into nothing is tried in the system's local encoding.
    QString name = GbkCodec::decode(raw).left(kNameMaxUnits).trimmed();
    if (name.isEmpty())
        name = QString::fromLocal8Bit(raw).trimmed();
    return name;
}

// Reads strokes from one record, where end is the first byte past it. A stroke of 3 points takes 3
// + 8 * 3 = 27 bytes, so in a record at 1000 the first stroke starts at 1002 and the next at 1029.
QList<JsfStroke> parseGlyph(const QByteArray& data, qint64 offset, qint64 end)
{
    QList<JsfStroke> strokes;
    if (offset + 4 >= end)
        return strokes;
    qint64 p = offset + kRecordHeaderBytes;
    while (p + 2 < end) {
        const unsigned char type = uchar(data.at(p));
        const int count = qFromLittleEndian<quint16>(data.constData() + p + 1);
        // A count that is zero, too large or runs past the record ends the glyph, and the strokes
        // read so far are kept. Records carry no stroke count, so trailing bytes are expected to
        // stop the loop here.
        if (count == 0 || count > kMaxStrokePoints || p + kStrokeHeaderBytes + kPointBytes * count > end)
            break;
        JsfStroke stroke;
        stroke.type = type;
        stroke.points.reserve(count);
        const qint64 first = p + kStrokeHeaderBytes;
        for (int i = 0; i < count; ++i) {
            const double x = readFloat(data, first + kPointBytes * i);
            const double y = readFloat(data, first + kPointBytes * i + 4);
            // An unusable coordinate discards the whole glyph, unlike a bad count. A NaN or huge
            // value let through would also spoil the height shared by all glyphs.
            if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kMaxCoordinate
                || std::abs(y) > kMaxCoordinate)
                return {};
            stroke.points.append(QPointF(x, y));
        }
        strokes.append(stroke);
        p += kStrokeHeaderBytes + kPointBytes * count;
    }
    return strokes;
}

// Fills in the message and hands the result back, so that a caller can leave with a single return
// statement.
JsfFontConverter::Result fail(JsfFontConverter::Result result, QString* error)
{
    if (error)
        *error = JsfFontConverter::lastErrorString(result);
    return result;
}

} // namespace

QString JsfFontConverter::lastErrorString(Result result)
{
    switch (result) {
    case Ok:
        return QString();
    case FileNotFound:
        return QStringLiteral("找不到文件");
    case InvalidFormat:
        return QStringLiteral("不是有效的 JSF 字库文件");
    case NoGlyphs:
        return QStringLiteral("字库中没有可用字形");
    case WriteFailed:
        return QStringLiteral("字库导入失败");
    case NameClash:
        return QStringLiteral("字库目录中已存在同名但内容不同的文件");
    }
    return QStringLiteral("未知错误");
}

// On failure stfPath and glyphCount are left untouched, and on success error is. Each of the three
// pointers may be null.
JsfFontConverter::Result JsfFontConverter::convert(const QString& jsfPath, QString* stfPath,
                                                   int* glyphCount, QString* error)
{
    QFile file(jsfPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(FileNotFound, error);
    if (file.size() > FontPaths::kMaxFontFileBytes) {
        qWarning() << "[JsfFont] file too large:" << jsfPath << file.size();
        return fail(InvalidFormat, error);
    }
    const QByteArray data = file.read(file.size());
    file.close();
    const qint64 size = data.size();
    // The size test must come first: it keeps the comparison and the fixed header reads, which end
    // at byte 182, inside the data.
    if (size < kMinFileBytes || std::memcmp(data.constData(), kMagic, kMagicBytes) != 0)
        return fail(InvalidFormat, error);

    QList<quint32> table;
    // The scan runs only when the header table is unusable.
    if (!headerTable(data, &table) && !scannedTable(data, &table))
        return fail(InvalidFormat, error);

    QList<quint32> offsets;
    for (const quint32 entry : std::as_const(table)) {
        if (entry >= quint32(kFirstRecordOffset) && qint64(entry) < size)
            offsets.append(entry);
    }
    std::sort(offsets.begin(), offsets.end());
    // Several characters may share one record, so duplicates are removed before the minimum number
    // of distinct records is tested.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    if (offsets.size() < kMinDistinctRecords)
        return fail(NoGlyphs, error);
    QHash<quint32, qint64> recordEnd;
    recordEnd.reserve(offsets.size());
    // Records store no length, so each is taken to end where the next begins and the last at the
    // end of the file. Offsets 600, 900 and 1500 in a file of 2000 bytes give the ends 900, 1500
    // and 2000.
    for (qsizetype i = 0; i < offsets.size(); ++i)
        recordEnd.insert(offsets.at(i), i + 1 < offsets.size() ? qint64(offsets.at(i + 1)) : size);

    QMap<char16_t, QList<JsfStroke>> glyphs;
    double lowY = std::numeric_limits<double>::infinity();
    double highY = -std::numeric_limits<double>::infinity();
    for (qsizetype index = 0; index < table.size(); ++index) {
        const quint32 offset = table.at(index);
        if (offset < quint32(kFirstRecordOffset) || qint64(offset) >= size)
            continue;
        char16_t unit = 0;
        if (!characterOfEntry(index, &unit))
            continue;
        const QList<JsfStroke> strokes = parseGlyph(data, offset, recordEnd.value(offset));
        if (strokes.isEmpty())
            continue;
        for (const JsfStroke& stroke : strokes) {
            for (const QPointF& p : stroke.points) {
                lowY = std::min(lowY, p.y());
                highY = std::max(highY, p.y());
            }
        }
        // A character can occur both among the first 256 entries and as a GBK pair, as "×" does;
        // the later entry then replaces the earlier.
        glyphs.insert(unit, strokes);
    }
    if (glyphs.isEmpty())
        return fail(NoGlyphs, error);

    // One span for the whole font keeps the glyphs' relative heights and vertical positions. The
    // minimum prevents a division by zero when all points share one y.
    const double span = std::max(highY - lowY, kMinSpan);
    QJsonObject document;
    QJsonObject strokeFlags;
    int written = 0;
    for (auto it = glyphs.constBegin(); it != glyphs.constEnd(); ++it) {
        // The left edge is taken per glyph, so each one starts at x = 0 and its original left
        // margin is dropped.
        double minX = std::numeric_limits<double>::infinity();
        for (const JsfStroke& stroke : it.value())
            for (const QPointF& p : stroke.points)
                minX = std::min(minX, p.x());
        QJsonArray strokesJson;
        QJsonArray types;
        bool onlyPolylines = true;
        for (const JsfStroke& stroke : it.value()) {
            QJsonArray points;
            for (const QPointF& p : stroke.points) {
                // Flips y so that it grows downwards from the font's highest point. With highY
                // 200, lowY -50 and minX 10, the span is 250 and the point (60, 100) becomes (0.2,
                // 0.4).
                points.append(QJsonArray{StfFormat::roundTo((p.x() - minX) / span, kCoordinateDecimals),
                                         StfFormat::roundTo((highY - p.y()) / span, kCoordinateDecimals)});
            }
            strokesJson.append(points);
            types.append(int(stroke.type));
            onlyPolylines = onlyPolylines && stroke.type == StfFormat::kPolylineFlag;
        }
        const QString key = StfFormat::glyphKey(it.key());
        document.insert(key, strokesJson);
        // Types are stored just for glyphs with some stroke that is not a polyline. Such a list
        // has one entry per stroke, in stroke order.
        if (!onlyPolylines)
            strokeFlags.insert(key, types);
        ++written;
    }
    if (!strokeFlags.isEmpty())
        document.insert(QLatin1String(StfFormat::kStrokeFlagsKey), strokeFlags);
    document.insert(QLatin1String(StfFormat::kSpanKey), span);
    const QString family = fontName(data);
    if (!family.isEmpty())
        document.insert(QLatin1String(StfFormat::kFamilyKey), family);
    const QFileInfo source(jsfPath);
    document.insert(QLatin1String(StfFormat::kGeneratorKey), QLatin1String(kGenerator));
    document.insert(QLatin1String(StfFormat::kSourceKey), source.completeBaseName() + QStringLiteral(".jsf"));
    document.insert(QLatin1String(StfFormat::kGlyphCountKey), written);
    // This text is compared byte for byte with an existing file below. Adding anything that varies
    // between runs, such as a time, would turn a repeated import into a NameClash.
    const QByteArray text = StfFormat::toJsonText(document);

    const QString folder = StrokeFontConverter::defaultFontDir();
    if (!QDir().mkpath(folder))
        return fail(WriteFailed, error);
    // completeBaseName() drops only the last suffix: "a.b.jsf" becomes "a.b.stf".
    const QString outputPath = folder + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".stf");

    // Same rule as for every font brought into the library: an existing file
    // of that name is reused when identical and never overwritten otherwise.
    if (QFileInfo::exists(outputPath)) {
        QByteArray existing;
        // Comparing sizes first avoids reading a file that cannot match.
        const bool same = QFileInfo(outputPath).size() == text.size()
                          && StfFormat::readCapped(outputPath, text.size(), &existing) && existing == text;
        if (!same) {
            qWarning() << "[JsfFont] refusing to replace" << outputPath;
            if (error) {
                *error = QStringLiteral("字库目录中已存在同名但内容不同的文件：\n  %1\n\n请重命名源文件后再选。")
                             .arg(outputPath);
            }
            return NameClash;
        }
    } else if (!StfFormat::writeFile(outputPath, text)) {
        return fail(WriteFailed, error);
    }

    // Also runs when an identical file was reused, so the font is registered even if nothing was
    // written.
    NuvFontCache::reload(outputPath);
    NuvFontCache::scanAndRegister();
    qInfo() << "[JsfFont] converted" << jsfPath << "->" << outputPath << written << "glyphs";
    if (stfPath)
        *stfPath = outputPath;
    if (glyphCount)
        *glyphCount = written;
    return Ok;
}
