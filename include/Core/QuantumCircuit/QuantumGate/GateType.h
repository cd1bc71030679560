// Gate kinds, their display names and the one- and two-qubit predicates.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Kelvara3 {

// Values are part of the stored and printed format; 12 is deliberately unused.
enum class GateType : std::int32_t {
    GATE_NOP = -2,
    GATE_UNDEFINED = -1,
    P0 = 0,
    P1 = 1,
    I = 2,
    X = 3,
    Y = 4,
    Z = 5,
    X1 = 6,
    Y1 = 7,
    Z1 = 8,
    H = 9,
    T = 10,
    S = 11,
    P = 13,
    RX = 14,
    RY = 15,
    RZ = 16,
    RPHI = 17,
    U1 = 18,
    U2 = 19,
    U3 = 20,
    U4 = 21,
    P00 = 22,
    P11 = 23,
    CU = 24,
    CNOT = 25,
    CZ = 26,
    CP = 27,
    MS = 28,
    RYY = 29,
    RXX = 30,
    RZZ = 31,
    RZX = 32,
    ISWAP = 33,
    SQISWAP = 34,
    SWAP = 35,
    ORACLE = 36,
    TOFFOLI = 37,
    BARRIER = 38,
    MEASURE = 39,
};

// The 41 kinds and their display names, made as the library loads and never
// destroyed (static initialisers and exiting threads read it); .at() fails
// with std::out_of_range("map::at") for values that are not kinds.
const std::map<GateType, std::string>& gate_type_name_map();

// Display name of a kind; throws std::out_of_range("map::at") for a non-kind.
const std::string& gate_type_name(GateType type);

// "I" to "S" and "P" to "U4" (2..11, 13..21).
constexpr bool is_single_gate(GateType type) {
    const auto v = static_cast<std::uint32_t>(type);
    return v >= 2 && v <= 21 && v != 12;
}

// "CU" to "SWAP" (24..35).
constexpr bool is_double_gate(GateType type) {
    const auto v = static_cast<std::uint32_t>(type);
    return v >= 24 && v <= 35;
}

}  // namespace Kelvara3
