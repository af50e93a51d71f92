#pragma once

// Files whose reading is long inside one element: a Gerber pour cut by
// thousands of clear flashes, one DXF reference that expands to a whole
// board. Shared by the reader tests and the import benchmark.
#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace LargeReaderFiles {

struct ClearLayer
{
    QByteArray text;
    int darkShapes = 0;
};

// A pour of square tiles 2.54 mm apart (with a track along each row when
// `tracks`), then under clear polarity four flashes on each tile, half of
// them on a tile's edge: the reading of the words is short, the cutting of
// the flashes out of the pour long.
inline ClearLayer gerberClearedPour(int clearFlashes, bool tracks = false)
{
    const int tiles = std::max(1, clearFlashes / 4);
    const int side = int(std::ceil(std::sqrt(double(tiles))));
    const int rows = (tiles + side - 1) / side;
    constexpr int kPitch = 2540; // µm
    constexpr int kTile = 2286;
    QByteArray text = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,0.2*%\n%ADD11C,0.5*%\nD10*\n";
    const auto point = [&text](int x, int y, const char* op) {
        text += 'X' + QByteArray::number(x) + 'Y' + QByteArray::number(y) + op + "*\n";
    };
    for (int k = 0; k < tiles; ++k) {
        const int x = (k % side) * kPitch;
        const int y = (k / side) * kPitch;
        text += "G36*\n";
        point(x, y, "D02");
        point(x + kTile, y, "D01");
        point(x + kTile, y + kTile, "D01");
        point(x, y + kTile, "D01");
        point(x, y, "D01");
        text += "G37*\n";
    }
    for (int r = 0; tracks && r < rows; ++r) {
        point(0, r * kPitch + kTile / 2, "D02");
        point(side * kPitch, r * kPitch + kTile / 2, "D01");
    }
    text += "%LPC*%\nD11*\n";
    for (int k = 0; k < tiles * 4; ++k) {
        const int tile = k / 4;
        point((tile % side) * kPitch + (k % 2) * kPitch / 2, (tile / side) * kPitch + ((k / 2) % 2) * kPitch / 2,
              "D03");
    }
    text += "M02*\n";
    return {text, tiles + (tracks ? rows : 0)};
}

inline QByteArray dxfGroup(int code, const QByteArray& value)
{
    return QByteArray::number(code) + '\n' + value + '\n';
}

// A block of one closed unit square.
inline QByteArray dxfSquareBlock(const QByteArray& name)
{
    return dxfGroup(0, "BLOCK") + dxfGroup(2, name) + dxfGroup(10, "0") + dxfGroup(20, "0") + dxfGroup(0, "LWPOLYLINE")
           + dxfGroup(8, "0") + dxfGroup(90, "4") + dxfGroup(70, "1") + dxfGroup(10, "0") + dxfGroup(20, "0")
           + dxfGroup(10, "1") + dxfGroup(20, "0") + dxfGroup(10, "1") + dxfGroup(20, "1") + dxfGroup(10, "0")
           + dxfGroup(20, "1") + dxfGroup(0, "ENDBLK");
}

// A reference, an array of `columns` × `rows` 2 units apart when either is above 1.
inline QByteArray dxfInsert(const QByteArray& block, double x, double y, int columns = 1, int rows = 1)
{
    QByteArray out = dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, block) + dxfGroup(10, QByteArray::number(x))
                     + dxfGroup(20, QByteArray::number(y));
    if (columns > 1 || rows > 1)
        out += dxfGroup(70, QByteArray::number(columns)) + dxfGroup(71, QByteArray::number(rows))
               + dxfGroup(44, "2") + dxfGroup(45, "2");
    return out;
}

inline QByteArray dxfDrawing(const QByteArray& blocks, const QByteArray& entities)
{
    return dxfGroup(0, "SECTION") + dxfGroup(2, "BLOCKS") + blocks + dxfGroup(0, "ENDSEC") + dxfGroup(0, "SECTION")
           + dxfGroup(2, "ENTITIES") + entities + dxfGroup(0, "ENDSEC") + dxfGroup(0, "EOF");
}

// One reference to a board of `rows` rows of `perRow` pads each.
inline QByteArray dxfNestedPads(int rows, int perRow)
{
    QByteArray row = dxfGroup(0, "BLOCK") + dxfGroup(2, "ROW") + dxfGroup(10, "0") + dxfGroup(20, "0");
    for (int i = 0; i < perRow; ++i)
        row += dxfInsert("PAD", 2.0 * i, 0);
    row += dxfGroup(0, "ENDBLK");
    QByteArray board = dxfGroup(0, "BLOCK") + dxfGroup(2, "BOARD") + dxfGroup(10, "0") + dxfGroup(20, "0");
    for (int i = 0; i < rows; ++i)
        board += dxfInsert("ROW", 0, 2.0 * i);
    board += dxfGroup(0, "ENDBLK");
    return dxfDrawing(dxfSquareBlock("PAD") + row + board, dxfInsert("BOARD", 0, 0));
}

// An R12 drawing of `count` one-segment LINEs scattered over a 500 mm
// field, written the way an illustration program's R12 writer writes them:
// padded codes, layer 0, Z coordinates and three decimals (about 79 bytes a
// line, as the 35 MB drawing of 454,000 lines it stands for).
inline QByteArray dxfScatteredLines(int count)
{
    QByteArray text = dxfGroup(0, "SECTION") + dxfGroup(2, "HEADER") + dxfGroup(9, "$ACADVER")
                      + dxfGroup(1, "AC1009") + dxfGroup(0, "ENDSEC") + dxfGroup(0, "SECTION")
                      + dxfGroup(2, "ENTITIES");
    text.reserve(qsizetype(count) * 80 + 256);
    quint32 seed = 95;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    const auto coordinate = [](double v) { return QByteArray::number(v, 'f', 3); };
    for (int i = 0; i < count; ++i) {
        const double x = 500 * next(), y = 500 * next();
        text += "  0\nLINE\n  8\n0\n 10\n" + coordinate(x) + "\n 20\n" + coordinate(y) + "\n 30\n0.0\n 11\n"
                + coordinate(x + 4 * next() - 2) + "\n 21\n" + coordinate(y + 4 * next() - 2) + "\n 31\n0.0\n";
    }
    return text + dxfGroup(0, "ENDSEC") + dxfGroup(0, "EOF");
}

} // namespace LargeReaderFiles
