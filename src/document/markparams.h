#pragma once

#include <QtGlobal>
#include <cstddef>

// Layer parameter blocks. The byte layout is a file format: documents and
// layer-parameter files store the 256 blocks as raw little-endian images.

struct LaserParams
{
    double power = 60.0;          // %
    double speed = 1000.0;        // mm/s
    double frequency = 50.0;      // kHz
    qint32 repeatCount = 1;       // 0 = layer not marked
    quint8 reserved0[4] = {};
    double keepPower = 70.0;      // %
    double releaseTime = 2.0;     // us
    double jumpSpeed = 2000.0;    // mm/s
    double cornerDelay = 5.0;     // us
    double jumpDelay = 150.0;     // us
    double laserOnDelay = 150.0;  // us
    double laserOffDelay = 150.0; // us
    double pulseWidthNs = 200.0;  // ns, 0 = the controller's default
    bool simpleMode = false;
    quint8 reserved1[7] = {};
    double zHeight = 0.0;         // mm
    bool useLayer0 = false;
    quint8 reserved2[7] = {};
};

struct MarkParams
{
    static constexpr quint64 kMarkerSet = 100;
    static constexpr quint32 kBlack = 0xFF000000u;
    static constexpr int kSize = 65536;
    static constexpr int kSlotCount = 256;
    static constexpr int kRunSize = kSize * kSlotCount; // 16777216

    // A block as a new document creates it: all bytes zero, opaque black.
    MarkParams();

    quint64 marker;   // kMarkerSet = laser holds valid values
    quint32 color;    // 0xAARRGGBB
    quint8 reserved0[4];
    LaserParams laser;
    quint8 reserved[65400];
};

struct DocumentMarkParams
{
    static constexpr double kMaxEndTcUs = 1000000.0;
    double endTcUs = 0.0; // us, wait after the job for the laser to go off
};

// The block's own laser values when it is marked as set, the defaults otherwise.
LaserParams readLaserParams(const MarkParams& block);

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "blocks are stored as little-endian memory images");
static_assert(sizeof(LaserParams) == 120, "LaserParams is 120 bytes");
static_assert(offsetof(LaserParams, power) == 0);
static_assert(offsetof(LaserParams, speed) == 8);
static_assert(offsetof(LaserParams, frequency) == 16);
static_assert(offsetof(LaserParams, repeatCount) == 24);
static_assert(offsetof(LaserParams, keepPower) == 32);
static_assert(offsetof(LaserParams, releaseTime) == 40);
static_assert(offsetof(LaserParams, jumpSpeed) == 48);
static_assert(offsetof(LaserParams, cornerDelay) == 56);
static_assert(offsetof(LaserParams, jumpDelay) == 64);
static_assert(offsetof(LaserParams, laserOnDelay) == 72);
static_assert(offsetof(LaserParams, laserOffDelay) == 80);
static_assert(offsetof(LaserParams, pulseWidthNs) == 88);
static_assert(offsetof(LaserParams, simpleMode) == 96);
static_assert(offsetof(LaserParams, zHeight) == 104);
static_assert(offsetof(LaserParams, useLayer0) == 112);
static_assert(sizeof(MarkParams) == MarkParams::kSize, "MarkParams is one 65536-byte block");
static_assert(offsetof(MarkParams, marker) == 0);
static_assert(offsetof(MarkParams, color) == 8);
static_assert(offsetof(MarkParams, laser) == 16);
static_assert(offsetof(MarkParams, reserved) == 136);
