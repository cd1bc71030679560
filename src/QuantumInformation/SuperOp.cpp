// Superoperator channels: conversion from the other representations, and
// evolution through the matrix itself.
#include "QuantumInformation/SuperOp.h"

#include <memory>
#include <type_traits>

#include "ChannelAccess.h"
#include "ChannelConversion.h"
#include "ChannelEvolution.h"
#include "HermitianRows.h"

namespace Kelvara3 {
namespace QuantumInformation {

SuperOp::SuperOp(const QuantumChannel& other) : QuantumChannel(kSuperOpTag, other) {
    construct_from(*this, other);
    // Must follow the conversion, since note_source() examines this object's own matrix and passes
    // its current revision on with the rows.
    note_source(other);
}

// The source's m_rows is read atomically because evolve(), though const, may be storing to it on
// another thread.
SuperOp::SuperOp(const SuperOp& other) : QuantumChannel(other), m_rows(std::atomic_load(&other.m_rows)) {}

SuperOp& SuperOp::operator=(const SuperOp& other) {
    QuantumChannel::operator=(other);
    // Only the read from other is atomic; the write to this object is plain, so no other thread
    // may use the target during an assignment.
    m_rows = std::atomic_load(&other.m_rows);
    return *this;
}

void SuperOp::from_kraus(const QuantumChannel& other) {
    convert_into(*this, other, kKrausTag);
    note_source(other);
}

// The conversions from Choi, chi and PTM skip note_source(), which would return at once for a
// source that is not Kraus.
void SuperOp::from_choi(const QuantumChannel& other) { convert_into(*this, other, kChoiTag); }

void SuperOp::from_chi(const QuantumChannel& other) { convert_into(*this, other, kChiTag); }

void SuperOp::from_ptm(const QuantumChannel& other) { convert_into(*this, other, kPTMTag); }

void SuperOp::note_source(const QuantumChannel& source) {
    if (source.representation() != kKrausTag || paired(ChannelAccess::left(source), ChannelAccess::right(source)) ||
        !keeps_rows(*this, m_output_dim, m_input_dim)) {
        return;
    }
    // Computed at once, so that the first evolve() can find the rows already in place.
    std::atomic_store(&m_rows, hermitian_preserving_rows(revision(), m_output_dim, m_input_dim));
}

DensityMatrix SuperOp::evolve(const State& state) const {
    check_evolve_qubits(m_input_dim, state, "SuperOp");
    if (!keeps_rows(*this, m_output_dim, m_input_dim)) return apply_superop(*this, m_output_dim, state);
    // The rows are handed over as a callable, so they are fetched or built only if apply_superop()
    // asks for them.
    return apply_superop(*this, m_output_dim, state, [this] {
        const auto kept = std::atomic_load(&m_rows);
        auto rows = rows_of(*this, revision(), m_output_dim, m_input_dim, kept);
        // Stored only when rows_of() returned something other than the kept rows. Threads evolving
        // together may each store a result; the last one stays, and each goes on with its own
        // local pointer.
        if (rows != kept) std::atomic_store(&m_rows, rows);
        return rows;
    });
}

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<SuperOp> && std::is_nothrow_move_assignable_v<SuperOp>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
