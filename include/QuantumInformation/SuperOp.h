// A channel given by its superoperator S, d_out^2 x d_in^2, acting on
// column-stacked density matrices: S vec(rho) = vec(E(rho)).
#pragma once

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

class SuperOp : public QuantumChannel {
public:
    // The SuperOp matrix of a channel of any representation (a copy of it for a
    // SuperOp channel).
    explicit SuperOp(const QuantumChannel& other);

    SuperOp(const SuperOp&) = default;
    SuperOp(SuperOp&&) noexcept = default;
    SuperOp& operator=(const SuperOp&) = default;
    SuperOp& operator=(SuperOp&&) noexcept = default;
    ~SuperOp() = default;

    bool is_equal_with(const SuperOp& other) const { return QuantumChannel::is_equal_with(other); }

    // Replace this channel by the conversion of a channel of the named
    // representation (its dimensions included); another representation is
    // refused.
    void from_kraus(const QuantumChannel& other);
    void from_choi(const QuantumChannel& other);
    void from_chi(const QuantumChannel& other);
    void from_ptm(const QuantumChannel& other);

    DensityMatrix evolve(const State& state) const override;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
