#pragma once

#include <QtGlobal>
#include <cstddef>
#include <type_traits>

// Fixed records of the marking card's wire protocol. Each struct is the
// little-endian byte image that travels inside a command packet, so the
// layout is pinned by the asserts below; copy them with memcpy, never field
// by field into a differently packed buffer.

// The records are used as memory images of the wire bytes.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "card records assume a little-endian host");

// Command codes of the host-to-card packets. Bits 14 and 15 are part of the
// code as the card expects it.
inline constexpr quint16 C_GET_STATUS = 0x8000;
inline constexpr quint16 C_SET_P_LASER_CFG = 0x4402;
inline constexpr quint16 C_MARK_START = 0x401B;
inline constexpr quint16 C_BATCH_HEAD = 21;
inline constexpr quint16 C_VECTOR = 24;
inline constexpr quint16 C_MARK_END = 22;
inline constexpr quint16 STOP_INBUF = 27;
inline constexpr quint16 C_STOP = 0xC01C;
inline constexpr quint16 C_SET_LASER_CFG = 0x4021;
inline constexpr quint16 C_SET_OUTPUT = 0x401D;
inline constexpr quint16 C_SET_OUTPUT_INBUF = 7;
inline constexpr quint16 C_WAIT_INPUT = 8;
inline constexpr quint16 C_DELAY = 28;
inline constexpr quint16 C_AXIS_MOVE = 0x401E;

#pragma pack(push, 1)

// One host-to-card command packet. Unused bytes are 0; the payload layout
// depends on the command.
struct mc_inp_t
{
    static constexpr int kSize = 64;
    static constexpr int kDataSize = 56;

    quint16 cmd;
    quint16 reserved0;
    quint16 cdn; // coordinate-system number
    quint16 reserved1;
    quint8 data[kDataSize];
};

// One card-to-host status record. Only the named fields are read; the card
// owns every other byte.
struct StaPack_t
{
    static constexpr int kSize = 496;
    static constexpr quint32 kHead = 0xA5A5A5A5u;
    static constexpr quint32 kTail = 0x5A5A5A5Au;
    static constexpr int kAxisCount = 6;
    // Authenticity block: a 16-bit marker followed by four 64-bit words.
    static constexpr int kAuthBlockSize = 34;
    static constexpr int kAuthMarkerOffset = 0;
    static constexpr int kAuthWordOffsets[4] = {2, 10, 18, 26};

    quint32 head;
    quint8 reserved0[12];
    quint16 curCmd;        // command word the card is executing
    quint8 reserved1[62];
    qint32 freeNodes;      // free 64-byte slots in the card's command buffer
    quint8 reserved2[12];
    quint16 outputPorts;   // output ports 0..15, one bit each
    quint8 reserved3[14];
    quint32 inputPorts;    // inputs 0..23 in bits 0..23
    quint8 reserved4[112];
    float axisPos[kAxisCount];
    quint8 reserved5[32];
    qint32 galvoPosX;
    qint32 galvoPosY;
    quint8 reserved6[26];
    quint16 laserType;
    quint8 reserved7[40];
    quint8 laserInputPort; // eight input lines of the laser source
    quint8 reserved8[95];
    quint8 authBlock[kAuthBlockSize];
    quint8 reserved9[2];
    quint32 tail;
};

#pragma pack(pop)

static_assert(std::is_standard_layout_v<mc_inp_t>);
static_assert(std::is_trivially_copyable_v<mc_inp_t>);
static_assert(sizeof(mc_inp_t) == mc_inp_t::kSize);
static_assert(offsetof(mc_inp_t, cmd) == 0);
static_assert(offsetof(mc_inp_t, cdn) == 4);
static_assert(offsetof(mc_inp_t, data) == 8);

static_assert(std::is_standard_layout_v<StaPack_t>);
static_assert(std::is_trivially_copyable_v<StaPack_t>);
static_assert(sizeof(StaPack_t) == StaPack_t::kSize);
static_assert(offsetof(StaPack_t, head) == 0);
static_assert(offsetof(StaPack_t, curCmd) == 16);
static_assert(offsetof(StaPack_t, freeNodes) == 80);
static_assert(offsetof(StaPack_t, outputPorts) == 96);
static_assert(offsetof(StaPack_t, inputPorts) == 112);
static_assert(offsetof(StaPack_t, axisPos) == 228);
static_assert(offsetof(StaPack_t, galvoPosX) == 284);
static_assert(offsetof(StaPack_t, galvoPosY) == 288);
static_assert(offsetof(StaPack_t, laserType) == 318);
static_assert(offsetof(StaPack_t, laserInputPort) == 360);
static_assert(offsetof(StaPack_t, authBlock) == 456);
static_assert(offsetof(StaPack_t, tail) == 492);

#pragma pack(push, 1)

// Laser configuration block, carried in the payload of the laser-config
// command. A laser type with bit 15 set selects the custom configuration
// described by the remaining fields; a plain type code is sent with every
// other field 0.
struct mc_laser_cfg_t
{
    static constexpr quint16 kCustomTypeFlag = 0x8000;
    static constexpr int kSize = 32;

    quint16 LASER_TYPE;
    quint8 auto_latche;       // latch the digital power automatically (0/1)
    quint8 da_a_ena;          // analog channel A (0/1)
    quint8 da_b_ena;          // analog channel B (0/1)
    quint8 type_d1_ena;       // TYPED laser interface (0/1)
    quint8 type_e1_ena;       // TYPEE laser interface (0/1)
    quint8 com_loop_back;     // hardware loop-back self-test; 0 for marking
    quint8 q_pole;            // Q frequency polarity: 0 active low, 1 active high
    quint8 laser_sw_by_q_prr; // laser on/off through Q/PRR (0/1)
    quint8 laser_sw_by_em_pa; // laser on/off through EM_PA (0/1)
    quint8 reserved0;
    quint16 online_delay_us;  // pre-fire preparation time, us
    quint8 reserved1[18];
};

#pragma pack(pop)

static_assert(std::is_standard_layout_v<mc_laser_cfg_t>);
static_assert(std::is_trivially_copyable_v<mc_laser_cfg_t>);
static_assert(sizeof(mc_laser_cfg_t) == mc_laser_cfg_t::kSize);
static_assert(offsetof(mc_laser_cfg_t, LASER_TYPE) == 0);
static_assert(offsetof(mc_laser_cfg_t, auto_latche) == 2);
static_assert(offsetof(mc_laser_cfg_t, da_a_ena) == 3);
static_assert(offsetof(mc_laser_cfg_t, da_b_ena) == 4);
static_assert(offsetof(mc_laser_cfg_t, type_d1_ena) == 5);
static_assert(offsetof(mc_laser_cfg_t, type_e1_ena) == 6);
static_assert(offsetof(mc_laser_cfg_t, com_loop_back) == 7);
static_assert(offsetof(mc_laser_cfg_t, q_pole) == 8);
static_assert(offsetof(mc_laser_cfg_t, laser_sw_by_q_prr) == 9);
static_assert(offsetof(mc_laser_cfg_t, laser_sw_by_em_pa) == 10);
static_assert(offsetof(mc_laser_cfg_t, reserved0) == 11);
static_assert(offsetof(mc_laser_cfg_t, online_delay_us) == 12);
static_assert(offsetof(mc_laser_cfg_t, reserved1) == 14);

#pragma pack(push, 1)

// Laser operation of one vector packet (its bytes 28..59): power and pulse
// settings, laser switches and the dwell added at the packet. Every reserved
// byte stays 0.
struct mc_laser_op_t
{
    static constexpr int kSize = 32;

    float power;             // fraction: segment power (%) / 100
    float keep_power;        // fraction: keep power (%) / 100
    float freq_hz;           // pulse frequency, Hz
    float release_us;
    quint8 Q_sw;             // Q switch
    quint8 laser_sw;         // laser switch
    quint8 laser_off;        // switch the laser off at the end of this packet
    quint8 reserved0;
    quint8 laser_online_sw;  // 1 except in red-light mode
    quint8 red_guide_sw;     // guide laser on (red-light mode only)
    quint8 constant_one;     // 1 in every operation
    quint8 reserved1;
    quint8 power_latch;      // take power_byte as this packet's power
    quint8 reserved2;
    quint16 delay_us;        // dwell at this packet
    quint8 power_byte;       // 8-bit power for power_latch
    quint8 reserved3;
    quint16 pulse_ns;        // pulse width
};

#pragma pack(pop)

static_assert(std::is_standard_layout_v<mc_laser_op_t>);
static_assert(std::is_trivially_copyable_v<mc_laser_op_t>);
static_assert(sizeof(mc_laser_op_t) == mc_laser_op_t::kSize);
static_assert(offsetof(mc_laser_op_t, power) == 0);
static_assert(offsetof(mc_laser_op_t, keep_power) == 4);
static_assert(offsetof(mc_laser_op_t, freq_hz) == 8);
static_assert(offsetof(mc_laser_op_t, release_us) == 12);
static_assert(offsetof(mc_laser_op_t, Q_sw) == 16);
static_assert(offsetof(mc_laser_op_t, laser_sw) == 17);
static_assert(offsetof(mc_laser_op_t, laser_off) == 18);
static_assert(offsetof(mc_laser_op_t, reserved0) == 19);
static_assert(offsetof(mc_laser_op_t, laser_online_sw) == 20);
static_assert(offsetof(mc_laser_op_t, red_guide_sw) == 21);
static_assert(offsetof(mc_laser_op_t, constant_one) == 22);
static_assert(offsetof(mc_laser_op_t, reserved1) == 23);
static_assert(offsetof(mc_laser_op_t, power_latch) == 24);
static_assert(offsetof(mc_laser_op_t, reserved2) == 25);
static_assert(offsetof(mc_laser_op_t, delay_us) == 26);
static_assert(offsetof(mc_laser_op_t, power_byte) == 28);
static_assert(offsetof(mc_laser_op_t, reserved3) == 29);
static_assert(offsetof(mc_laser_op_t, pulse_ns) == 30);
