/*
 * Turns three-byte stitch records into polylines in scene millimetres. parseFile only loads the
 * bytes; parseContent walks them once, adding each displacement to a running position, while the
 * record's last byte decides whether that position extends the open run or ends it. Finished runs
 * wait as RawElement until the number of colours is known, since the layer names depend on it. A
 * failure returns early with an error text and no elements.
 */
#include "import/dstparser.h"

#include "import/readerfile.h"
#include "import/readerpaths.h"

#include <QFileInfo>

namespace {

constexpr int kHeaderBytes = 512;
constexpr int kRecordBytes = 3;
constexpr double kUnitMm = 0.1;

struct RawElement
{
    QPainterPath path;
    int colorIndex = 0;
};

// Balanced-ternary weights of the published stitch-record encoding.
void decodeDisplacement(quint8 b0, quint8 b1, quint8 b2, int* dx, int* dy)
{
    // Each axis sums to between -121 and 121 tenths of a millimetre, and opposite bits cancel.
    // With b0 = 0x05 and b1 = 0x80, x is 1 + 9 = 10 and y is 3: a move of 1 mm by 0.3 mm.
    int x = 0, y = 0;
    if (b0 & 0x01) x += 1;
    if (b0 & 0x02) x -= 1;
    if (b0 & 0x04) x += 9;
    if (b0 & 0x08) x -= 9;
    if (b0 & 0x80) y += 1;
    if (b0 & 0x40) y -= 1;
    if (b0 & 0x20) y += 9;
    if (b0 & 0x10) y -= 9;
    if (b1 & 0x01) x += 3;
    if (b1 & 0x02) x -= 3;
    if (b1 & 0x04) x += 27;
    if (b1 & 0x08) x -= 27;
    if (b1 & 0x80) y += 3;
    if (b1 & 0x40) y -= 3;
    if (b1 & 0x20) y += 27;
    if (b1 & 0x10) y -= 27;
    if (b2 & 0x04) x += 81;
    if (b2 & 0x08) x -= 81;
    if (b2 & 0x20) y += 81;
    if (b2 & 0x10) y -= 81;
    *dx = x;
    *dy = y;
}

} // namespace

ReaderResult DstParser::parseFile(const QString& path)
{
    ReaderResult result;
    QByteArray bytes;
    if (!ReaderFile::readAll(path, &bytes, &result.error))
        return result;
    return parseContent(bytes, path);
}

ReaderResult DstParser::parseContent(const QByteArray& data, const QString& name)
{
    ReaderResult result;
    if (data.size() <= kHeaderBytes + 2) {
        result.error = QStringLiteral("DST 文件太小（%1 字节），不足以包含头部和针迹数据").arg(data.size());
        return result;
    }

    // A trailing partial record is dropped: 517 bytes give (517 - 512) / 3 = 1 record.
    const qsizetype records = (data.size() - kHeaderBytes) / kRecordBytes;
    int x = 0, y = 0;
    int colorIndex = 0, colorCount = 1, stitches = 0, jumps = 0;
    bool open = false;
    QPainterPath path;
    QList<RawElement> blocks;
    const auto flush = [&]() {
        if (!open)
            return;
        if (!path.isEmpty()) // a single stitch makes no run
            blocks.append({path, colorIndex});
        path = QPainterPath();
        open = false;
    };

    const auto* bytes = reinterpret_cast<const quint8*>(data.constData()) + kHeaderBytes;
    for (qsizetype i = 0; i < records; ++i) {
        if (i % 4096 == 0 && ReaderFile::cancelled())
            return ReaderResult{false, ReaderFile::cancelledText(), {}};
        const quint8 b0 = bytes[3 * i], b1 = bytes[3 * i + 1], b2 = bytes[3 * i + 2];
        int dx = 0, dy = 0;
        decodeDisplacement(b0, b1, b2, &dx, &dy);
        // Added before the record is classified, so jumps and colour changes move the position
        // too, without drawing.
        x += dx;
        y += dy;
        // Tested before the colour change, because 0xF3 and 0xF0 also have both 0xC0 bits set.
        if (b2 == 0xF3 || b2 == 0xF0) {
            flush();
            break;
        }
        if ((b2 & 0xC0) == 0xC0) {
            // The finished run is stored before the index moves on, or it would take the next
            // colour.
            flush();
            ++colorIndex;
            ++colorCount;
        } else if (b2 & 0x80) {
            flush();
            ++jumps;
        } else {
            // The design is Y-up; the scene is Y-down.
            const QPointF p(kUnitMm * x, -kUnitMm * y);
            if (open) {
                path.lineTo(p);
            } else {
                // A run starts where its first stitch lands; the way there from the last position
                // is not drawn.
                path.moveTo(p);
                open = true;
            }
            ++stitches;
        }
    }
    // Stores the last run when the data has no end record; after one, nothing is open.
    flush();

    if (blocks.isEmpty()) {
        result.error = QStringLiteral("DST 文件中无可导入的刺绣数据（共 %1 条记录，%2 针刺绣，%3 次跳针，%4 个颜色）")
                           .arg(records)
                           .arg(stitches)
                           .arg(jumps)
                           .arg(colorCount);
        return result;
    }

    QStringList layerNames;
    const QString base = name.isEmpty() ? QString() : QFileInfo(name).completeBaseName();
    if (colorCount == 1) {
        layerNames << (base.isEmpty() ? QStringLiteral("颜色 %1").arg(1) : base);
    } else {
        // A colour without stitches still gets a name, which keeps colorIndex valid as an index
        // into the list.
        for (int c = 1; c <= colorCount; ++c)
            layerNames << QStringLiteral("颜色 %1").arg(c);
    }

    ImportGeometry& g = result.geometry;
    for (const RawElement& block : std::as_const(blocks)) {
        if (!ReaderPaths::hasArea(block.path))
            continue;
        ImportGeometry::Element e = ReaderPaths::centredElement(block.path);
        e.layerIndex = block.colorIndex;
        e.layerName = block.colorIndex < layerNames.size() ? layerNames.at(block.colorIndex)
                                                           : QStringLiteral("图层 %1").arg(block.colorIndex + 1);
        g.elements.append(e);
        g.combinedPath.addPath(block.path);
        ++g.polylineCount;
    }
    // Runs were found, but hasArea turned all of them down.
    if (g.elements.isEmpty()) {
        result.geometry = ImportGeometry();
        result.error = QStringLiteral("DST 文件中无可导入的图形");
        return result;
    }
    g.bounds = g.combinedPath.boundingRect();
    g.format = QStringLiteral("DST");
    g.layerNames = layerNames;
    result.ok = true;
    return result;
}
