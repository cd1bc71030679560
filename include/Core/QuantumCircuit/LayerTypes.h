// Types of the layering passes that the circuit and program headers name:
// the layer configuration and the per-layer split by gate width.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelvara3 {

class QProgOperation;

// Name of a circuit or program -> how to lay it out: 0 keep it as one block,
// 1 expand it into its gates with its marks applied, any other value expand
// it one level. The key "all" with a non-zero value expands everything.
using LayerConfig = std::map<std::string, int>;

// One layer of a circuit, split by gate width. Both lists hold positions into
// the circuit's gate_operations(false), in layer order.
struct LayerOfGates {
    std::vector<std::size_t> single_qubit_gates;
    std::vector<std::size_t> double_qubit_gates;  // every gate on two or more qubits
};

}  // namespace Kelvara3
