// A channel given by its superoperator S, d_out^2 x d_in^2, acting on
// column-stacked density matrices: S vec(rho) = vec(E(rho)).
#pragma once

#include <memory>

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

struct HermitianRows;

class SuperOp : public QuantumChannel {
public:
    // The SuperOp matrix of a channel of any representation (a copy of it for a
    // SuperOp channel).
    explicit SuperOp(const QuantumChannel& other);

    SuperOp(const SuperOp& other);
    SuperOp(SuperOp&&) noexcept = default;
    SuperOp& operator=(const SuperOp& other);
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

    // A superoperator of 3 or 4 qubits in and out checks, at its first
    // evolution of an exactly Hermitian state, whether it maps Hermitian
    // matrices to Hermitian ones (one converted from a single Kraus list
    // knows it does, until its entries change). If it does, the images of
    // Hermitian states are exactly Hermitian, and from the second such
    // evolution on it keeps its rows on and above the diagonal (half its
    // size, until its entries change) and reads only those.
    DensityMatrix evolve(const State& state) const override;

private:
    // After a conversion from `source`: a sum over one Kraus list is made
    // exactly Hermitian-preserving, so its first evolution need not check.
    void note_source(const QuantumChannel& source);

    // What evolve() keeps of the entries; read and replaced atomically, since
    // one channel may evolve states on several threads at once.
    mutable std::shared_ptr<const HermitianRows> m_rows;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
