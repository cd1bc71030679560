// A channel given by its Chi matrix: the Choi matrix in the n-qubit Pauli
// basis, to_pauli(n, C) with n = log2(d_in).
#pragma once

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

class Chi : public QuantumChannel {
public:
    // The Chi matrix of a channel of any representation (a copy of it for a
    // Chi channel).
    explicit Chi(const QuantumChannel& other);

    Chi(const Chi&) = default;
    Chi(Chi&&) noexcept = default;
    Chi& operator=(const Chi&) = default;
    Chi& operator=(Chi&&) noexcept = default;
    ~Chi() = default;

    bool is_equal_with(const Chi& other) const { return QuantumChannel::is_equal_with(other); }

    // Replace this channel by the conversion of a channel of the named
    // representation (its dimensions included); another representation is
    // refused.
    void from_kraus(const QuantumChannel& other);
    void from_choi(const QuantumChannel& other);
    void from_superop(const QuantumChannel& other);
    void from_ptm(const QuantumChannel& other);

    DensityMatrix evolve(const State& state) const override;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
