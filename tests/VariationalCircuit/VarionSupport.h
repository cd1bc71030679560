// Small helpers shared by the variational-circuit tests: pairs for `<<` and a
// buffer of distinct values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VariationalCircuit/VarionTemplate.h"

namespace varion_test {

using Index = std::vector<std::size_t>;
using Kelvara3::GateType;
using Kelvara3::VarionGatePair;
using Kelvara3::VarionParam;

// A pair whose record's parameter count is the length of its list.
inline VarionGatePair pair(GateType type, Index qubits, std::vector<VarionParam> params, bool dagger = false) {
    Kelvara3::VariationalQuantumGate record;
    record.qubits = std::move(qubits);
    record.gate_type = type;
    record.dagger = dagger;
    record.param_num = static_cast<std::int8_t>(params.size());
    return {record, std::move(params)};
}

// Value i is 0.001 * (i + 1): distinct, and readable back to its position.
inline std::vector<double> numbered_values(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.001 * static_cast<double>(i + 1);
    return v;
}

}  // namespace varion_test
