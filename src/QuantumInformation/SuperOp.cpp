// Superoperator channels: conversion from the other representations, and
// evolution through the matrix itself.
#include "QuantumInformation/SuperOp.h"

#include "ChannelConversion.h"
#include "ChannelEvolution.h"

namespace Kelvara3 {
namespace QuantumInformation {

SuperOp::SuperOp(const QuantumChannel& other) : QuantumChannel(kSuperOpTag, other) { construct_from(*this, other); }

void SuperOp::from_kraus(const QuantumChannel& other) { convert_into(*this, other, kKrausTag); }

void SuperOp::from_choi(const QuantumChannel& other) { convert_into(*this, other, kChoiTag); }

void SuperOp::from_chi(const QuantumChannel& other) { convert_into(*this, other, kChiTag); }

void SuperOp::from_ptm(const QuantumChannel& other) { convert_into(*this, other, kPTMTag); }

DensityMatrix SuperOp::evolve(const State& state) const {
    check_evolve_qubits(m_input_dim, state, "SuperOp");
    return apply_superop(*this, m_output_dim, state);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
