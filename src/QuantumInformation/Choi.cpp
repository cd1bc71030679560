// Choi channels: conversion from the other representations, and evolution
// through the reshuffled superoperator.
#include "QuantumInformation/Choi.h"

#include <type_traits>

#include "ChannelConversion.h"
#include "ChannelEvolution.h"

namespace Kelvara3 {
namespace QuantumInformation {

Choi::Choi(const QuantumChannel& other) : QuantumChannel(kChoiTag, other) { construct_from(*this, other); }

void Choi::from_kraus(const QuantumChannel& other) { convert_into(*this, other, kKrausTag); }

void Choi::from_superop(const QuantumChannel& other) { convert_into(*this, other, kSuperOpTag); }

void Choi::from_chi(const QuantumChannel& other) { convert_into(*this, other, kChiTag); }

void Choi::from_ptm(const QuantumChannel& other) { convert_into(*this, other, kPTMTag); }

DensityMatrix Choi::evolve(const State& state) const {
    check_evolve_qubits(m_input_dim, state, "Choi");
    return apply_choi(*this, m_output_dim, m_input_dim, state);
}

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<Choi> && std::is_nothrow_move_assignable_v<Choi>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
