#pragma once

#include "controller/cardrecords.h"

#include <QtGlobal>
#include <cstring>

// Authenticity block of the card's status record: a 16-bit marker followed by
// four 64-bit words. The card picks the first two words freely; the last two
// are fixed combinations of them, each with a key of its own, so a peer that
// merely copies the record layout cannot produce a valid status. Host and
// card (and the card simulator) must agree on every value here; the host may
// override the three constants from its settings, with these as defaults.
namespace CardAuth {

// Byte offsets inside StaPack_t::authBlock.
constexpr int kMarkerOffset = StaPack_t::kAuthMarkerOffset;
constexpr int kWord0Offset = StaPack_t::kAuthWordOffsets[0];
constexpr int kWord1Offset = StaPack_t::kAuthWordOffsets[1];
constexpr int kCheck1Offset = StaPack_t::kAuthWordOffsets[2];
constexpr int kCheck2Offset = StaPack_t::kAuthWordOffsets[3];

constexpr quint16 kDefaultMarker = 0x5AC3;
constexpr quint64 kDefaultKey1 = 0x9E3779B97F4A7C15ULL;
constexpr quint64 kDefaultKey2 = 0xC2B2AE3D27D4EB4FULL;

struct Keys
{
    quint16 marker = kDefaultMarker;
    quint64 key1 = kDefaultKey1;
    quint64 key2 = kDefaultKey2;
};

constexpr quint64 rotl64(quint64 v, int bits)
{
    return (v << bits) | (v >> (64 - bits));
}

// The word at offset 18: both free words mixed with the first key.
constexpr quint64 check1(quint64 w0, quint64 w1, quint64 key1)
{
    return (rotl64(w0, 13) ^ w1) + key1;
}

// The word at offset 26: both free words mixed with the second key.
constexpr quint64 check2(quint64 w0, quint64 w1, quint64 key2)
{
    return rotl64(w0 + w1, 29) ^ key2;
}

inline quint64 readWord(const quint8* block, int offset)
{
    quint64 v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

inline void writeWord(quint8* block, int offset, quint64 v)
{
    std::memcpy(block + offset, &v, sizeof v);
}

// Fills a whole block from the two free words.
inline void fillBlock(quint8* block, quint64 w0, quint64 w1, const Keys& keys = Keys())
{
    std::memcpy(block + kMarkerOffset, &keys.marker, sizeof keys.marker);
    writeWord(block, kWord0Offset, w0);
    writeWord(block, kWord1Offset, w1);
    writeWord(block, kCheck1Offset, check1(w0, w1, keys.key1));
    writeWord(block, kCheck2Offset, check2(w0, w1, keys.key2));
}

inline bool blockIsValid(const quint8* block, const Keys& keys = Keys())
{
    quint16 marker;
    std::memcpy(&marker, block + kMarkerOffset, sizeof marker);
    if (marker != keys.marker)
        return false;
    const quint64 w0 = readWord(block, kWord0Offset);
    const quint64 w1 = readWord(block, kWord1Offset);
    return readWord(block, kCheck1Offset) == check1(w0, w1, keys.key1)
        && readWord(block, kCheck2Offset) == check2(w0, w1, keys.key2);
}

} // namespace CardAuth
