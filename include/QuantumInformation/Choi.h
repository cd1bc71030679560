// A channel given by its Choi matrix C, (d_in d_out) x (d_in d_out) with the
// input index major: C(a d_out + i, b d_out + j) is element (i, j) of the
// image of the matrix unit |a><b|.
#pragma once

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

class Choi : public QuantumChannel {
public:
    // The Choi matrix of a channel of any representation (a copy of it for a
    // Choi channel).
    explicit Choi(const QuantumChannel& other);

    Choi(const Choi&) = default;
    Choi(Choi&&) noexcept = default;
    Choi& operator=(const Choi&) = default;
    Choi& operator=(Choi&&) noexcept = default;
    ~Choi() = default;

    bool is_equal_with(const Choi& other) const { return QuantumChannel::is_equal_with(other); }

    // Replace this channel by the conversion of a channel of the named
    // representation (its dimensions included); another representation is
    // refused.
    void from_kraus(const QuantumChannel& other);
    void from_superop(const QuantumChannel& other);
    void from_chi(const QuantumChannel& other);
    void from_ptm(const QuantumChannel& other);

    DensityMatrix evolve(const State& state) const override;
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
