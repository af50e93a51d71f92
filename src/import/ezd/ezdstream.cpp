/*
 * Turns raw little-endian bytes into the values, structs and decoded stream the EZD reader works
 * on. The peek functions read at an offset without moving anything, while the Reader methods build
 * on them, check what is left and advance the cursor. A short read gives 0 and jumps to the end,
 * so callers tell a real zero from exhausted data by the cursor, not by the value. Struct parsing
 * and Huffman decoding consume a Reader; the header check, the resync scan and the font table work
 * on plain offsets and do their own bounds checks first.
 */
#include "import/ezd/ezdstream.h"

#include <QString>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace Ezd {

quint16 peekU16(const QByteArray& data, qint64 at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 peekU32(const QByteArray& data, qint64 at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// The bits are assembled as an integer first so that byte order is handled there; memcpy then
// reinterprets them without breaking aliasing or alignment rules.
double peekF64(const QByteArray& data, qint64 at)
{
    const quint64 bits = qFromLittleEndian<quint64>(data.constData() + at);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A result of 0 is ambiguous: it is also what a stored zero gives.
quint32 peekU32Checked(const QByteArray& data, qint64 at)
{
    return at >= 0 && at + 4 <= data.size() ? peekU32(data, at) : 0;
}

QString utf16le(const QByteArray& data, qint64 at, qint64 units)
{
    QString s(units, Qt::Uninitialized);
    for (qint64 i = 0; i < units; ++i)
        s[i] = QChar(peekU16(data, at + 2 * i));
    return s;
}

quint8 Reader::u8()
{
    // The other fixed-size reads follow the same pattern. A partial value is not kept: u32() with
    // three bytes left discards them and returns 0.
    if (remaining() < 1) {
        toEnd();
        return 0;
    }
    return quint8(data->at(pos++));
}

quint16 Reader::u16()
{
    if (remaining() < 2) {
        toEnd();
        return 0;
    }
    const quint16 v = peekU16(*data, pos);
    pos += 2;
    return v;
}

quint32 Reader::u32()
{
    if (remaining() < 4) {
        toEnd();
        return 0;
    }
    const quint32 v = peekU32(*data, pos);
    pos += 4;
    return v;
}

double Reader::f64()
{
    if (remaining() < 8) {
        toEnd();
        return 0;
    }
    const double v = peekF64(*data, pos);
    pos += 8;
    return v;
}

QByteArray Reader::bytes(qint64 n)
{
    // Clamping makes a negative n give an empty array and an oversized n give just the rest, so
    // the cursor cannot pass the end here.
    n = qBound<qint64>(0, n, remaining());
    QByteArray out = data->mid(pos, n);
    pos += n;
    return out;
}

// The result can differ from the declared count in two ways. If the data ends before a length
// prefix, the missing fields are filled in as empty; if a length is out of range, the list stops
// at the fields read so far. Both move the reader to the end. A refused count, 0 or above the
// limit, leaves the cursor just behind the count.
QList<QByteArray> parseStruct(Reader& reader)
{
    QList<QByteArray> fields;
    if (reader.remaining() < 4) {
        reader.toEnd();
        return fields;
    }
    const quint32 count = reader.u32();
    if (count == 0 || count > kMaxStructFields)
        return fields;
    fields.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (reader.remaining() < 4) {
            reader.toEnd();
            while (quint32(fields.size()) < count)
                fields.append(QByteArray());
            break;
        }
        const quint32 length = reader.u32();
        if (length > kMaxFieldBytes || length > reader.remaining()) {
            reader.toEnd();
            break;
        }
        fields.append(reader.bytes(length));
    }
    return fields;
}

namespace {

// The code table as a binary trie: walking it bit by bit and stopping at the
// first node that carries a symbol is the same as asking, after every bit,
// whether the bits so far are a code, so the shortest code still wins. A bit
// with no child can never complete a code within the longest code length,
// which is the failure the bit-by-bit walk would reach later.
struct CodeTrie
{
    struct Node
    {
        qint32 child[2] = {-1, -1};
        qint16 symbol = -1;
    };
    std::vector<Node> nodes{Node()};

    // Walks the code from its highest used bit down, adding nodes as needed: code 5 with length 3
    // follows children 1, 0, 1. Nodes are linked by index rather than pointer because emplace_back
    // may move the vector's storage.
    void insert(quint32 code, int length, quint8 symbol)
    {
        qint32 n = 0;
        for (int bit = length - 1; bit >= 0; --bit) {
            const int b = (code >> bit) & 1;
            if (nodes[n].child[b] < 0) {
                nodes[n].child[b] = qint32(nodes.size());
                nodes.emplace_back();
            }
            n = nodes[n].child[b];
        }
        nodes[n].symbol = symbol; // a later duplicate replaces the earlier one
    }
};

// What the first eight bits from the root lead to: a symbol after `length`
// bits, a dead end, or the node reached after all eight.
struct RootStep
{
    // At most one outcome is set: length above 0 means symbol is valid, otherwise node is the
    // place to continue from, or -1 for a dead end.
    qint16 symbol = -1;
    qint8 length = 0;
    qint32 node = -1;
};

constexpr int kStepBits = 8;

} // namespace

// The table is a 16-bit entry count followed by seven-byte entries of symbol, code and length; the
// bit stream starts right behind it. Failures in the table leave out untouched, while failures in
// the bit stream leave it holding the bytes decoded up to that point.
bool decodeHuffman(Reader& reader, quint32 decodedSize, QByteArray& out)
{
    if (reader.remaining() < 2) {
        reader.toEnd();
        return false;
    }
    const int n = reader.u16();
    if (n < 1 || n > kMaxCodeEntries)
        return false;
    CodeTrie trie;
    trie.nodes.reserve(size_t(n) * 8 + 1);
    for (int i = 0; i < n; ++i) {
        if (reader.remaining() < 7)
            return false;
        const quint8 symbol = reader.u8();
        const quint32 code = reader.u32();
        const int length = reader.u16();
        if (length < 1 || length > kMaxCodeLength)
            return false;
        // Bits above the length can never be matched by the bit walk.
        if (length == 32 || code < (quint32(1) << length))
            trie.insert(code, length, symbol);
    }

    // Precomputes the walk for all 256 leading bytes. With code 101 as the match, the values 160
    // to 191 all start with those bits and store its symbol with length 3, so only three bits are
    // consumed and the other five stay pending.
    RootStep steps[1 << kStepBits];
    for (int value = 0; value < (1 << kStepBits); ++value) {
        qint32 node = 0;
        RootStep& step = steps[value];
        for (int k = 1; k <= kStepBits; ++k) {
            node = trie.nodes[node].child[(value >> (kStepBits - k)) & 1];
            if (node < 0)
                break;
            if (trie.nodes[node].symbol >= 0) {
                step.symbol = trie.nodes[node].symbol;
                step.length = qint8(k);
                break;
            }
        }
        step.node = step.length ? -1 : node;
    }

    // Written through a pointer: the buffer starts at up to 8 MiB and doubles
    // as it fills, never past the declared size.
    const qsizetype target = qsizetype(decodedSize);
    // For a target of 20 MiB the buffer grows 8, 16, 20 MiB. A large declared size therefore costs
    // memory only once that much data has really been decoded.
    qsizetype capacity = qMin<qsizetype>(target, 8388608);
    out.clear();
    out.resize(capacity);
    char* w = out.data();
    qsizetype written = 0;
    const auto finish = [&](bool ok) {
        out.resize(written);
        return ok;
    };
    if (target == 0)
        return finish(true);

    // Both pointers must be taken before toEnd(), which moves the position they are computed from.
    // From here on the reader counts as consumed, whether decoding succeeds or not.
    const uchar* in = reinterpret_cast<const uchar*>(reader.data->constData()) + reader.pos;
    const uchar* const inEnd = in + reader.remaining();
    reader.toEnd();
    quint64 acc = 0; // pending bits, the next one at bit nbits - 1
    int nbits = 0;
    const auto refill = [&]() {
        // Loading stops above 56 bits because another byte would push unread bits out of the
        // 64-bit accumulator. Bits already consumed are not cleared; they drift out at the top and
        // are masked off on use.
        while (nbits <= 56 && in < inEnd) {
            acc = (acc << 8) | *in++;
            nbits += 8;
        }
    };
    const auto put = [&](qint16 symbol) {
        if (written == capacity) {
            capacity = qMin(target, capacity * 2);
            out.resize(capacity);
            w = out.data();
        }
        w[written++] = char(symbol);
    };
    const CodeTrie::Node* const nodes = trie.nodes.data();
    while (true) {
        refill();
        if (nbits == 0)
            return finish(false);
        qint32 node = 0;
        if (nbits >= kStepBits) {
            // Takes the next eight pending bits: with 11 pending, the shift is 3. Fewer than eight
            // after a refill means the input is exhausted, and the code is then walked from the
            // root.
            const RootStep& step = steps[(acc >> (nbits - kStepBits)) & 0xFF];
            if (step.length) {
                nbits -= step.length;
                put(step.symbol);
                if (written == target)
                    return finish(true);
                continue;
            }
            if (step.node < 0)
                return finish(false);
            node = step.node;
            nbits -= kStepBits;
        }
        while (true) {
            if (nbits == 0) {
                refill();
                if (nbits == 0)
                    return finish(false); // an unfinished code at the end is dropped
            }
            --nbits;
            node = nodes[node].child[(acc >> nbits) & 1];
            if (node < 0)
                return finish(false);
            if (nodes[node].symbol >= 0) {
                put(nodes[node].symbol);
                break;
            }
        }
        if (written == target)
            return finish(true);
    }
}

bool isKnownObjectType(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6:
    case 0x10: case 0x20: case 0x30: case 0x40: case 0x50: case 0x60:
    case 0x200: case 0x800: case 0x2000: case 0x3000: case 0x4000: case 0x5000: case 0x6000:
        return true;
    default:
        return false;
    }
}

// Here o points at the field count, behind the type word. With t >= 0 the header must have 15
// fields, the first four bytes long and the second holding the low 16 bits of t; a negative t
// accepts several sizes for the first field and leaves the second unchecked.
bool headerLooksValid(const QByteArray& data, qint64 o, int t)
{
    const qint64 size = data.size();
    if (o < 0 || o + 4 > size)
        return false;
    const quint32 c = peekU32(data, o);
    if (c < 1 || c > 64)
        return false;
    if (t >= 0 && c != 15)
        return false;
    if (o + 8 > size)
        return false;
    qint64 p = o + 4;
    for (quint32 i = 0; i < c; ++i) {
        if (p + 4 > size)
            return false;
        const quint32 len = peekU32(data, p);
        if (len > 4096 || p + 4 + len > size)
            return false;
        if (i == 0) {
            if (t >= 0) {
                if (len != 4)
                    return false;
            } else if (len != 2 && len != 4 && len != 8 && len != 16 && len != 60 && len != 72) {
                return false;
            }
        } else if (i == 1 && t >= 0) {
            if (len != 2 || peekU16(data, p + 4) != quint16(t & 0xFFFF))
                return false;
        }
        p += 4 + len;
    }
    return true;
}

qint64 findNextObjectStart(const QByteArray& data, qint64 from)
{
    if (from < 0)
        from = 0;
    const qint64 end = qMin<qint64>(data.size() - 20, from + kResyncWindow);
    for (qint64 i = from; i < end; ++i) {
        // The type word alone would match by chance too often, since small integers are common in
        // the data; the header behind it must repeat the type as well.
        const int type = int(peekU32(data, i));
        if (isKnownObjectType(type) && headerLooksValid(data, i + 4, type))
            return i;
    }
    return -1;
}

QStringList readFontTable(const QByteArray& file)
{
    QStringList names;
    const qint64 size = file.size();
    if (size < kFontTableOffsetAt + 4)
        return names;
    // Read as signed, so an offset of 0x80000000 or more turns negative and is refused together
    // with 0.
    const qint64 f = qint32(peekU32(file, kFontTableOffsetAt));
    if (f <= 0 || f + 4 > size)
        return names;
    const quint32 count = peekU32(file, f);
    if (count < 1 || count > quint32(kMaxTableCount))
        return names;
    for (quint32 i = 0; i < count; ++i) {
        // With the table at 1000, record 2 starts at 1000 + 4 + 200 = 1204. Only the name part has
        // to fit, so a last record cut off behind its name still counts.
        const qint64 at = f + 4 + qint64(kFontRecordBytes) * i;
        if (at + kFontNameBytes > size)
            break;
        QString name = utf16le(file, at, kFontNameBytes / 2);
        const qsizetype nul = name.indexOf(QChar(0));
        if (nul >= 0)
            name.truncate(nul);
        // Empty names are appended too, because texts refer to fonts by their position in this
        // list.
        names.append(name.trimmed());
    }
    return names;
}

} // namespace Ezd
