/*
 * Reads SHX font files of three kinds into a table of raw shape bytes by code, then builds and
 * caches glyphs from it on request. load resets the state, picks the kind from the first bytes,
 * fills the table and settles the em height, which may build sample glyphs. Callers turn a
 * character into a code with codeForChar, whose byte order depends on the kind loaded, and pass it
 * to glyph. ShxFontCache shares loaded fonts by absolute path.
 */
#include "fonts/shxfont.h"

#include "fonts/fontpaths.h"
#include "fonts/shxfont_p.h"
#include "platform/gbkcodec.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QHash<QString, QSharedPointer<ShxFont>> ShxFontCache::s_cache;

namespace {

constexpr qint64 kMinFileSize = 40;
constexpr qint64 kSniffLength = 40;
constexpr qint64 kHeaderEchoLength = 30;
constexpr qint64 kMaxShapeBytes = 4096;
constexpr int kEmMeasureSampleCount = 200;
constexpr int kMinDescribedEmHeight = 10;
constexpr double kMinMeasuredEmHeight = 5.0;
constexpr float kFallbackEmHeight = 100.0f;

// Shape file: count at 28, index of (number, byte count) from 30.
constexpr qint64 kShapeCountOffset = 28;
constexpr qint64 kShapeIndexOffset = 30;
constexpr qint64 kShapeIndexEntrySize = 4;

// Big font: entry count at 27, escape range count at 29, ranges from 31,
// then the index of (number, byte count, file offset).
constexpr qint64 kBigCountOffset = 27;
constexpr qint64 kBigRangeCountOffset = 29;
constexpr qint64 kBigRangesOffset = 31;
constexpr qint64 kBigRangeSize = 4;
constexpr qint64 kBigIndexEntrySize = 8;
constexpr quint16 kBigMaxRanges = 512;

// Unicode font: record count at 25, description length at 29, description
// from 31, then the records (number, byte count, bytes).
constexpr qint64 kUniCountOffset = 25;
constexpr qint64 kUniDescLengthOffset = 29;
constexpr qint64 kUniDescOffset = 31;
constexpr qint64 kUniMinDescLength = 6;
constexpr qint64 kUniRecordHeadSize = 4;

const char kShapesTag[] = " shapes ";
const char kBigFontTag[] = " bigfont ";
const char kUniFontTag[] = " unifont ";

// All offsets are 64-bit: a 32-bit "offset + count" from the file can wrap.
quint8 u8At(const QByteArray& data, qint64 offset)
{
    return quint8(data.at(offset));
}

// Low byte first: 34 12 reads as 0x1234. Nothing is checked here, so callers make sure that the
// offset lies inside the data.
quint16 u16At(const QByteArray& data, qint64 offset)
{
    return quint16(u8At(data, offset) | (u8At(data, offset + 1) << 8));
}

quint32 u32At(const QByteArray& data, qint64 offset)
{
    return quint32(u16At(data, offset)) | (quint32(u16At(data, offset + 2)) << 16);
}

// The bytes after the first zero byte (an entry's name ends there).
QByteArray afterName(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? QByteArray() : bytes.mid(zero + 1);
}

// GBK bytes of one character when they are exactly two.
bool gbkPair(QChar ch, quint8* first, quint8* second)
{
    const QByteArray bytes = GbkCodec::encode(ch);
    if (bytes.size() != 2)
        return false;
    *first = quint8(bytes.at(0));
    *second = quint8(bytes.at(1));
    return true;
}

// 中 has the GBK bytes D6 D0: this gives 0xD0D6, gbkHighFirst gives 0xD6D0. A character without a
// two-byte form gives 0.
quint16 gbkLowFirst(QChar ch)
{
    quint8 a = 0;
    quint8 b = 0;
    return gbkPair(ch, &a, &b) ? quint16(a | (b << 8)) : quint16(0);
}

quint16 gbkHighFirst(QChar ch)
{
    quint8 a = 0;
    quint8 b = 0;
    return gbkPair(ch, &a, &b) ? quint16((a << 8) | b) : quint16(0);
}

qint64 pointCount(const ShxGlyph& glyph)
{
    qint64 count = 0;
    for (const QPolygonF& polyline : glyph.polylines)
        count += polyline.size();
    return count;
}

} // namespace

// ---- ShxFont::Private -----------------------------------------------------

void ShxFont::Private::reset(const QString& path)
{
    loaded = false;
    shapes.clear();
    glyphCache.clear();
    // Has to fall together with the glyph cache, because glyph() compares this sum with its cap.
    cachedPoints = 0;
    above = below = modes = charWidth = 0;
    extended = false;
    emHeight = kDefaultEmHeight;
    filePath = path;
    fileData.clear();
}

bool ShxFont::Private::parseFile()
{
    // The parsers read header fields up to byte 30 before any size check of their own; this
    // minimum covers them.
    if (fileData.size() < kMinFileSize)
        return false;
    switch (fileType) {
    case ShxFont::ShapeFile:
        return parseShapeFile();
    case ShxFont::BigFont:
        return parseBigFont();
    case ShxFont::UnicodeFont:
        return parseUnicodeFont();
    default:
        return false;
    }
}

bool ShxFont::Private::parseShapeFile()
{
    const qint64 size = fileData.size();
    const quint16 count = u16At(fileData, kShapeCountOffset);
    if (count == 0)
        return false;
    // With 3 entries the index ends at 30 + 4 * 3 = 42. Entries store no offsets: their bytes
    // follow in index order from there, so a description of 20 bytes puts the first shape at 62.
    const qint64 indexEnd = kShapeIndexOffset + kShapeIndexEntrySize * count;
    if (indexEnd > size)
        return false;

    qint64 dataOffset = indexEnd;
    int first = 0;
    if (u16At(fileData, kShapeIndexOffset) == 0) {
        const quint16 descBytes = u16At(fileData, kShapeIndexOffset + 2);
        if (dataOffset + descBytes > size)
            return false;
        readAboveBelowFromDesc(fileData.mid(dataOffset, descBytes));
        dataOffset += descBytes;
        first = 1;
    } else {
        // No description: a tiny sum, so load() measures the em height.
        above = 1;
        below = 0;
    }

    for (int i = first; i < count; ++i) {
        const qint64 entry = kShapeIndexOffset + kShapeIndexEntrySize * i;
        const quint16 number = u16At(fileData, entry);
        const quint16 bytes = u16At(fileData, entry + 2);
        const qint64 offset = dataOffset;
        // Advanced before any skip, because later entries start after this one's bytes even when
        // it is not used.
        dataOffset += bytes;
        if (number == 0 || bytes == 0 || bytes > kMaxShapeBytes)
            continue;
        if (offset + bytes > size)
            break;
        const QByteArray raw = fileData.mid(offset, bytes);
        if (raw.contains('\0')) {
            const QByteArray shape = afterName(raw);
            if (!shape.isEmpty())
                shapes.insert(number, shape);
        } else {
            shapes.insert(number, raw);
        }
    }
    return !shapes.isEmpty();
}

bool ShxFont::Private::parseBigFont()
{
    const qint64 size = fileData.size();
    const quint16 count = u16At(fileData, kBigCountOffset);
    const quint16 ranges = u16At(fileData, kBigRangeCountOffset);
    if (count == 0 || ranges > kBigMaxRanges) {
        qWarning() << "ShxFont: bad bigfont header" << count << ranges;
        return false;
    }
    // With 2 ranges the index starts at 31 + 4 * 2 = 39. The ranges themselves are stepped over,
    // not stored.
    const qint64 indexStart = kBigRangesOffset + kBigRangeSize * ranges;
    if (indexStart + kBigIndexEntrySize * count > size) {
        qWarning() << "ShxFont: bigfont index overflow" << indexStart << count << size;
        return false;
    }

    bool descriptionSeen = false;
    for (int i = 0; i < count; ++i) {
        const qint64 entry = indexStart + kBigIndexEntrySize * i;
        const quint16 number = u16At(fileData, entry);
        const quint16 bytes = u16At(fileData, entry + 2);
        const qint64 offset = u32At(fileData, entry + 4);
        // Each entry has its own offset, so a bad one is skipped alone. In a shape file offsets
        // add up, and an entry past the end finishes the loop.
        if (bytes == 0 || offset + bytes > size)
            continue;
        if (number == 0) {
            // Number 0 marks the description; only the first usable one is read, so a second
            // cannot replace the metrics. It is handled before the size cap, which applies to
            // shapes.
            if (!descriptionSeen) {
                descriptionSeen = true;
                readBigFontInfo(fileData.mid(offset, bytes));
            }
            continue;
        }
        if (bytes > kMaxShapeBytes)
            continue;
        const QByteArray raw = fileData.mid(offset, bytes);
        if (!raw.contains('\0'))
            continue;
        const QByteArray shape = afterName(raw);
        if (!shape.isEmpty())
            shapes.insert(number, shape);
    }
    return !shapes.isEmpty();
}

bool ShxFont::Private::parseUnicodeFont()
{
    const qint64 size = fileData.size();
    const quint32 count = u32At(fileData, kUniCountOffset);
    const qint64 descLength = u16At(fileData, kUniDescLengthOffset);
    // At least 6 bytes, so that the two reads below stay inside the description: for 6 they hit
    // bytes 31 and 32, its first two. The file must also go on after it.
    if (descLength < kUniMinDescLength || size <= kUniDescOffset + descLength)
        return false;
    // The description ends with above, below, modes, encoding, type and a zero.
    above = u8At(fileData, descLength + 25);
    below = u8At(fileData, descLength + 26);

    qint64 pos = kUniDescOffset + descLength;
    // Each record takes at least its head, so the file bounds the loop.
    for (quint32 i = 0; i < count; ++i) {
        if (pos + kUniRecordHeadSize > size)
            break;
        const quint16 number = u16At(fileData, pos);
        const quint16 bytes = u16At(fileData, pos + 2);
        pos += kUniRecordHeadSize;
        // A record that is cut off ends the loop, but the shapes read so far are kept.
        if (pos + bytes > size)
            break;
        const QByteArray raw = fileData.mid(pos, bytes);
        pos += bytes;
        const qsizetype zero = raw.indexOf('\0');
        if (zero >= 0 && zero + 1 < raw.size())
            shapes.insert(number, raw.mid(zero + 1));
    }
    return !shapes.isEmpty();
}

void ShxFont::Private::readAboveBelowFromDesc(const QByteArray& desc)
{
    const QByteArray metrics = afterName(desc);
    // Fewer than two bytes leave above and below at 0 from reset, and the em height is then
    // measured.
    if (metrics.size() >= 2) {
        above = quint8(metrics.at(0));
        below = quint8(metrics.at(1));
    }
}

void ShxFont::Private::readBigFontInfo(const QByteArray& desc)
{
    const QByteArray info = afterName(desc);
    const qsizetype k = info.size();
    extended = false;
    // The number of bytes after the name decides the form. 8 2 0 0 gives above 8, below 2 and
    // modes 0; 8 0 2 6 0, five bytes with a zero second, gives above 8, modes 2 and width 6. Two
    // or three bytes hold no below value, which stays 0.
    if (k == 0) {
        above = 0;
        modes = 0;
    } else if (k == 1) {
        above = quint8(info.at(0));
        modes = 0;
    } else if (k <= 3) {
        above = quint8(info.at(0));
        modes = quint8(info.at(1));
    } else if (k == 4 || info.at(1) != 0) {
        above = quint8(info.at(0));
        below = quint8(info.at(1));
        modes = quint8(info.at(2));
    } else {
        // Extended form: character height, 0, modes, character width, ...
        above = quint8(info.at(0));
        below = 0;
        modes = quint8(info.at(2));
        charWidth = quint8(info.at(3));
        extended = true;
    }
}

void ShxFont::Private::measureEmHeight()
{
    // 8 above and 2 below make 10 and are used as they stand; a sum of 9 or less is replaced by
    // the height of the tallest sample glyph.
    if (int(above) + int(below) >= kMinDescribedEmHeight) {
        emHeight = float(int(above) + int(below));
        return;
    }
    // The table's order is not fixed; the lowest numbers make it repeatable.
    QList<quint16> numbers = shapes.keys();
    std::sort(numbers.begin(), numbers.end());
    if (numbers.size() > kEmMeasureSampleCount)
        numbers.resize(kEmMeasureSampleCount);
    double tallest = 0.0;
    for (quint16 number : std::as_const(numbers)) {
        if (number == 0)
            continue;
        const ShxGlyph glyph = buildGlyphInternal(number, true, false);
        if (glyph.valid)
            tallest = std::max(tallest, glyph.bounds.height());
    }
    // A tallest glyph of 5 or less, or no valid glyph at all, gives 100, so the em height ends
    // above 5 whichever way is taken.
    emHeight = tallest > kMinMeasuredEmHeight ? float(tallest) : kFallbackEmHeight;
}

// ---- ShxFont --------------------------------------------------------------

ShxFont::ShxFont() : d(new Private) {}

ShxFont::~ShxFont()
{
    delete d;
}

bool ShxFont::load(const QString& path)
{
    d->reset(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "ShxFont: cannot open" << path;
        return false;
    }
    // Read one byte past the cap, so a file that grows meanwhile is caught too.
    if (file.size() > FontPaths::kMaxFontFileBytes) {
        qWarning() << "ShxFont: file too large" << file.size();
        return false;
    }
    d->fileData = file.read(FontPaths::kMaxFontFileBytes + 1);
    if (d->fileData.size() > FontPaths::kMaxFontFileBytes) {
        qWarning() << "ShxFont: file too large" << d->fileData.size();
        d->fileData.clear();
        return false;
    }
    if (d->fileData.size() < kMinFileSize) {
        qWarning() << "ShxFont: file too small" << d->fileData.size();
        return false;
    }

    // Only the first 40 bytes are searched, so the same words further on in the font data cannot
    // decide the kind.
    const QByteArray head = d->fileData.left(kSniffLength);
    if (head.contains(kShapesTag)) {
        d->fileType = ShapeFile;
    } else if (head.contains(kBigFontTag)) {
        d->fileType = BigFont;
    } else if (head.contains(kUniFontTag)) {
        d->fileType = UnicodeFont;
    } else {
        qWarning() << "ShxFont: unsupported header" << d->fileData.left(kHeaderEchoLength);
        return false;
    }

    if (!d->parseFile()) {
        qWarning() << "ShxFont: parse failed" << path;
        d->shapes.clear();
        d->fileType = NotLoaded;
        return false;
    }
    // Needs the filled shape table, and runs before loaded is set, so a font reported as loaded
    // has its final em height.
    d->measureEmHeight();
    d->loaded = true;
    return true;
}

bool ShxFont::isLoaded() const
{
    return d->loaded;
}

qint32 ShxFont::fileType() const
{
    return d->fileType;
}

float ShxFont::emHeight() const
{
    return d->emHeight;
}

QString ShxFont::filePath() const
{
    return d->filePath;
}

bool ShxFont::hasGlyph(quint16 code) const
{
    return d->shapes.contains(code);
}

QList<quint16> ShxFont::availableCodes() const
{
    return d->shapes.keys();
}

quint16 ShxFont::codeForChar(QChar ch) const
{
    const char16_t unit = ch.unicode();
    // é (U+00E9) shows the difference: its code is 0xE9 in a unicode font or shape file, but its
    // GBK pair 0xA8A6 in a big font, where only ASCII is taken directly. Beyond the direct range,
    // 0 means that there is no two-byte GBK form.
    switch (d->fileType) {
    case UnicodeFont:
        return unit;
    case ShapeFile:
        return unit < 0x100 ? unit : gbkLowFirst(ch);
    case BigFont:
        return unit < 0x80 ? unit : gbkHighFirst(ch);
    default:
        return unit < 0x80 ? unit : gbkLowFirst(ch);
    }
}

quint16 ShxFont::toShxCode(QChar ch)
{
    const char16_t unit = ch.unicode();
    // Looks at no loaded font, so the pair is low byte first whatever the kind of file;
    // codeForChar picks the order that fits a font.
    return unit < 0x80 ? unit : gbkLowFirst(ch);
}

const ShxGlyph& ShxFont::glyph(quint16 code, bool vertical)
{
    // Each direction of a code gets its own key: 0x41 (65) gives 130, and 131 when vertical.
    const quint32 key = quint32(code) * 2u + (vertical ? 1u : 0u);
    const auto found = d->glyphCache.constFind(key);
    if (found != d->glyphCache.constEnd())
        return *found;
    const ShxGlyph built = d->buildGlyphInternal(code, true, vertical);
    const qint64 points = pointCount(built);
    // When the new glyph would lift the sum above the cap, the whole cache goes at once. This has
    // to happen before the insert; afterwards it would destroy the glyph being returned.
    if (d->cachedPoints + points > kMaxCachedPoints) {
        d->glyphCache.clear();
        d->cachedPoints = 0;
    }
    d->cachedPoints += points;
    // The reference lies in the cache, which a later call for another glyph can clear; use or copy
    // the glyph before asking for the next.
    return *d->glyphCache.insert(key, built);
}

qint64 ShxFont::cachedPointCount() const
{
    return d->cachedPoints;
}

// ---- ShxFontCache ---------------------------------------------------------

QSharedPointer<ShxFont> ShxFontCache::findOrLoad(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Made absolute, so that relative and absolute spellings of a path share one font, in reload
    // too. Symbolic links are not resolved.
    const QString key = QFileInfo(path).absoluteFilePath();
    const auto found = s_cache.constFind(key);
    if (found != s_cache.constEnd())
        return *found;
    QSharedPointer<ShxFont> font(new ShxFont);
    // A failed load is not cached: the next call reads the file again, unlike NuvFontCache, which
    // keeps the failed font.
    if (!font->load(key))
        return {};
    s_cache.insert(key, font);
    return font;
}

void ShxFontCache::reload(const QString& path)
{
    // Fonts already handed out live on with their holders; the next findOrLoad reads the file
    // anew.
    s_cache.remove(QFileInfo(path).absoluteFilePath());
}

void ShxFontCache::clear()
{
    s_cache.clear();
}
