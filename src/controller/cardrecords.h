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
