// A channel given by its Pauli transfer matrix: the superoperator in the
// n-qubit Pauli basis, to_pauli(n, S) with n = log2(d_in).
#pragma once

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

class PTM : public QuantumChannel {
public:
    // The PTM matrix of a channel of any representation (a copy of it for a
    // PTM channel).
    explicit PTM(const QuantumChannel& other);

    PTM(const PTM&) = default;
    PTM(PTM&&) noexcept = default;
    PTM& operator=(const PTM&) = default;
    PTM& operator=(PTM&&) noexcept = default;
    ~PTM() = default;

    bool is_equal_with(const PTM& other) const { return QuantumChannel::is_equal_with(other); }

    // Replace this channel by the conversion of a channel of the named
    // representation (its dimensions included); another representation is
    // refused.
    void from_kraus(const QuantumChannel& other);
    void from_choi(const QuantumChannel& other);
    void from_superop(const QuantumChannel& other);
    void from_chi(const QuantumChannel& other);

    DensityMatrix evolve(const State& state) const override;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
