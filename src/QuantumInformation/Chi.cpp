// Chi channels: conversion from the other representations, and evolution
// through the Choi matrix out of the Pauli basis, reshuffled.
#include "QuantumInformation/Chi.h"

#include <type_traits>

#include "ChannelConversion.h"
#include "ChannelEvolution.h"

namespace Kelvara3 {
namespace QuantumInformation {

Chi::Chi(const QuantumChannel& other) : QuantumChannel(kChiTag, other) { construct_from(*this, other); }

void Chi::from_kraus(const QuantumChannel& other) { convert_into(*this, other, kKrausTag); }

void Chi::from_choi(const QuantumChannel& other) { convert_into(*this, other, kChoiTag); }

void Chi::from_superop(const QuantumChannel& other) { convert_into(*this, other, kSuperOpTag); }

void Chi::from_ptm(const QuantumChannel& other) { convert_into(*this, other, kPTMTag); }

DensityMatrix Chi::evolve(const State& state) const {
    check_evolve_qubits(m_input_dim, state, "Chi");
    const Matrix<std::complex<double>> choi = from_pauli(pauli_qubit_count(m_input_dim, "from_pauli()"), *this);
    return apply_superop(choi_to_superop(choi, m_output_dim, m_input_dim), m_output_dim, state);
}

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<Chi> && std::is_nothrow_move_assignable_v<Chi>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
