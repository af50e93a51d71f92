// How fast the EZD stream decoder runs: 64 MiB through the identity table
// (8-bit codes) and through a table of 1- to 16-bit codes. Prints figures only.

#include "import/ezd/ezdstream.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QtEndian>

#include <cstdio>

namespace {

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray entry(int symbol, quint32 code, int length)
{
    QByteArray b(1, char(symbol));
    QByteArray c(4, '\0');
    qToLittleEndian(code, c.data());
    return b + c + le16(quint16(length));
}

void run(const char* what, const QByteArray& table, const QByteArray& bits, quint32 size)
{
    const QByteArray data = table + bits;
    Ezd::Reader r(data);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    const bool ok = Ezd::decodeHuffman(r, size, out);
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%-24s ok=%d %8.1f MiB decoded in %6.3f s = %7.1f MiB/s\n", what, ok, size / 1048576.0, s,
                size / 1048576.0 / s);
}

} // namespace

int main()
{
    constexpr quint32 kSize = 64u << 20;

    QByteArray identity = le16(256);
    for (int s = 0; s < 256; ++s)
        identity += entry(s, quint32(s), 8);
    QByteArray bits(kSize, '\0');
    for (quint32 i = 0; i < kSize; ++i)
        bits[i] = char(i * 2654435761u >> 24);
    run("8-bit identity", identity, bits, kSize);

    // Symbol k has the code of k ones and a zero (unary, lengths 1..16);
    // an all-zero stream is symbol 0, one bit each.
    QByteArray unary = le16(16);
    for (int k = 0; k < 16; ++k)
        unary += entry(k, ((1u << k) - 1) << 1, k + 1);
    run("1-bit codes", unary, QByteArray(kSize / 8, '\0'), kSize);
    QByteArray mixed(kSize, '\0');
    for (quint32 i = 0; i < kSize; ++i)
        mixed[i] = char(i % 3 ? 0xFE : 0x7F); // runs of 7 and 8 ones
    run("long unary codes", unary, mixed, kSize / 8);
    return 0;
}
