// What the conversions of the library read from and write into a channel of
// any representation beyond its public interface: the operator lists and the
// dimensions.
#pragma once

#include <cstddef>
#include <vector>

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

struct ChannelAccess {
    static const std::vector<QuantumChannel::Operator>& left(const QuantumChannel& c) { return c.m_left_operators; }
    static const std::vector<QuantumChannel::Operator>& right(const QuantumChannel& c) { return c.m_right_operators; }
    static void set_dims(QuantumChannel& c, std::size_t d_out, std::size_t d_in) {
        c.m_output_dim = d_out;
        c.m_input_dim = d_in;
    }
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
