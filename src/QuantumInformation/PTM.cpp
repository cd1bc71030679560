// Pauli transfer matrix channels: conversion from the other representations,
// and evolution through the superoperator out of the Pauli basis.
#include "QuantumInformation/PTM.h"

#include <type_traits>

#include "ChannelConversion.h"
#include "ChannelEvolution.h"

namespace Kelvara3 {
namespace QuantumInformation {

PTM::PTM(const QuantumChannel& other) : QuantumChannel(kPTMTag, other) { construct_from(*this, other); }

void PTM::from_kraus(const QuantumChannel& other) { convert_into(*this, other, kKrausTag); }

void PTM::from_choi(const QuantumChannel& other) { convert_into(*this, other, kChoiTag); }

void PTM::from_superop(const QuantumChannel& other) { convert_into(*this, other, kSuperOpTag); }

void PTM::from_chi(const QuantumChannel& other) { convert_into(*this, other, kChiTag); }

DensityMatrix PTM::evolve(const State& state) const {
    check_evolve_qubits(m_input_dim, state, "PTM");
    const Matrix<std::complex<double>> superop = from_pauli(pauli_qubit_count(m_input_dim, "from_pauli()"), *this);
    return apply_superop(superop, m_output_dim, state);
}

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<PTM> && std::is_nothrow_move_assignable_v<PTM>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
