// Passes that lay operation lists out in layers of operations on disjoint
// qubits: expansion of nested circuits and programs by a layer configuration,
// and the greedy sweep that never lets an operation overtake an earlier one
// sharing a qubit with it. The circuit drawing lays out its columns with them.
#pragma once

#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/LayerTypes.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgOperation.h"

namespace Kelvara3 {
namespace OperationHandler {

// Node is QCircuitNode (gate, circuit) or QProgNode (the five program kinds);
// both are instantiated. Kraus operations are dropped; gates and measurements
// are copied; circuits and programs are kept, expanded into their flattened
// gates, or expanded one level, as config says for their name.
template <class Node>
std::vector<QProgOperation> expand_circuit(const std::vector<Node>& operations, LayerConfig& config);

// expand_circuit, then the greedy sweeps over the operations' qubit lists.
template <class Node>
std::vector<std::vector<QProgOperation>> layers_of_operation(const std::vector<Node>& operations,
                                                             LayerConfig config);

}  // namespace OperationHandler

namespace Utils {

// Greedy layering of qubit lists: each layer holds the positions (ascending)
// of lists that share no qubit, and a list never moves ahead of an earlier
// list it shares a qubit with. Empty lists are never placed. Instantiated for
// std::size_t.
template <class Qubit>
std::vector<std::vector<std::size_t>> seperate_into_different_layers(
    const std::vector<std::vector<Qubit>>& qubit_lists);

}  // namespace Utils
}  // namespace Kelvara3
