// Layering of operation lists, circuit depth and operation counts.
#include "Core/QuantumCircuit/Layering.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>

namespace Kelvara3 {
namespace {

bool expand_all(const LayerConfig& config) {
    const auto it = config.find("all");
    return it != config.end() && it->second != 0;
}

// 0 keep as one block, 1 expand into gates, anything else one level.
int layout_of(const LayerConfig& config, const std::string& name) {
    const auto it = config.find(name);
    return it == config.end() ? 0 : it->second;
}

void append_gates(std::vector<QProgOperation>& out, std::vector<QGate> gates) {
    for (auto& gate : gates) out.emplace_back(std::move(gate));
}

// The qubits an operation occupies in a layer.
std::vector<std::size_t> occupied_qubits(const QProgOperation& op) {
    std::vector<std::size_t> qs;
    switch (op.index()) {
        case 0: {
            const auto& gate = std::get<QGate>(op);
            qs = gate.qubits();
            const auto controls = gate.control_qubits();
            qs.insert(qs.end(), controls.begin(), controls.end());
            break;
        }
        case 1: {
            const auto& circuit = std::get<QCircuit>(op);
            qs = circuit.qubits();
            const auto controls = circuit.control_qubits();
            qs.insert(qs.end(), controls.begin(), controls.end());
            break;
        }
        case 2:
            qs = std::get<Karus>(op).qubits();
            break;
        case 3:
            qs = std::get<QMeasure>(op).qubits();
            break;
        case 4:
            qs = std::get<QProg>(op).qubits();
            break;
        default:
            throw std::runtime_error("layers_of_operation: unknown operation kind");
    }
    return qs;
}

// Walks one operation of a circuit's or a program's list.
template <class Node>
void expand_node(const Node& node, std::vector<QProgOperation>& out, LayerConfig& config, bool all) {
    if (const auto* gate = std::get_if<QGate>(&node)) {
        out.emplace_back(*gate);
    } else if (const auto* circuit = std::get_if<QCircuit>(&node)) {
        const int layout = all ? 1 : layout_of(config, circuit->name());
        if (layout == 0) {
            out.emplace_back(*circuit);
        } else if (layout == 1) {
            append_gates(out, circuit->gate_operations(false));
        } else {
            // One level down; the circuit's own marks go into what it holds so
            // that no gate loses its controls or its dagger on the way.
            const auto inner = OperationHandler::expand_circuit(circuit->marked_operations(), config);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    } else if constexpr (std::is_same_v<Node, QProgNode>) {
        if (const auto* measure = std::get_if<QMeasure>(&node)) {
            out.emplace_back(*measure);
        } else if (const auto* prog = std::get_if<QProg>(&node)) {
            const int layout = all ? 1 : layout_of(config, prog->name());
            if (layout == 0) {
                out.emplace_back(*prog);
            } else {
                // Its flattened operations: gates and measurements (Kraus
                // operations are dropped below like everywhere else).
                const auto inner = OperationHandler::expand_circuit(prog->operations(), config);
                out.insert(out.end(), inner.begin(), inner.end());
            }
        }
        // Kraus operations take no place in a layer.
    }
}

}  // namespace

namespace OperationHandler {

template <class Node>
std::vector<QProgOperation> expand_circuit(const std::vector<Node>& operations, LayerConfig& config) {
    const bool all = expand_all(config);
    std::vector<QProgOperation> out;
    out.reserve(operations.size());
    for (const auto& node : operations) expand_node(node, out, config, all);
    return out;
}

template <class Node>
std::vector<std::vector<QProgOperation>> layers_of_operation(const std::vector<Node>& operations,
                                                             LayerConfig config) {
    const std::vector<QProgOperation> expanded = expand_circuit(operations, config);
    std::vector<std::vector<std::size_t>> qubit_lists;
    qubit_lists.reserve(expanded.size());
    for (const auto& op : expanded) qubit_lists.push_back(occupied_qubits(op));

    std::vector<std::vector<QProgOperation>> layers;
    for (const auto& positions : Utils::seperate_into_different_layers(qubit_lists)) {
        std::vector<QProgOperation> layer;
        layer.reserve(positions.size());
        for (std::size_t i : positions) layer.push_back(expanded[i]);
        layers.push_back(std::move(layer));
    }
    return layers;
}

template std::vector<QProgOperation> expand_circuit<QCircuitNode>(const std::vector<QCircuitNode>&,
                                                                  LayerConfig&);
template std::vector<QProgOperation> expand_circuit<QProgNode>(const std::vector<QProgNode>&, LayerConfig&);
template std::vector<std::vector<QProgOperation>> layers_of_operation<QCircuitNode>(
    const std::vector<QCircuitNode>&, LayerConfig);
template std::vector<std::vector<QProgOperation>> layers_of_operation<QProgNode>(const std::vector<QProgNode>&,
                                                                                 LayerConfig);

}  // namespace OperationHandler

namespace Utils {

template <class Qubit>
std::vector<std::vector<std::size_t>> seperate_into_different_layers(
    const std::vector<std::vector<Qubit>>& qubit_lists) {
    // One pass, as soon as possible: a list lands one layer after the latest
    // earlier list it shares a qubit with. This is what repeated sweeps give
    // (a list is placed in the first sweep in which no earlier list that
    // shares a qubit with it is left), in time linear in the lists' lengths
    // rather than in the lists times the layers.
    std::unordered_map<Qubit, std::size_t> next_free;  // qubit -> first layer after its last use
    std::vector<std::vector<std::size_t>> layers;
    for (std::size_t i = 0; i < qubit_lists.size(); ++i) {
        const auto& qs = qubit_lists[i];
        if (qs.empty()) continue;  // never placed
        std::size_t layer = 0;
        for (const Qubit& q : qs) {
            const auto it = next_free.find(q);
            if (it != next_free.end()) layer = std::max(layer, it->second);
        }
        for (const Qubit& q : qs) next_free[q] = layer + 1;
        if (layers.size() <= layer) layers.resize(layer + 1);
        layers[layer].push_back(i);
    }
    return layers;
}

template std::vector<std::vector<std::size_t>> seperate_into_different_layers<std::size_t>(
    const std::vector<std::vector<std::size_t>>&);

}  // namespace Utils

namespace {

std::size_t depth_of(const std::vector<QGate>& gates) {
    // Level of each qubit: how many gates have touched it so far, counting the
    // waits of an as-soon-as-possible schedule.
    std::unordered_map<std::size_t, std::int32_t> level;
    std::int32_t deepest = 0;
    for (const auto& gate : gates) {
        const auto qs = gate.qubits();
        std::int32_t d = 0;
        for (std::size_t q : qs) {
            const auto it = level.find(q);
            if (it != level.end()) d = std::max(d, it->second);
        }
        for (std::size_t q : qs) level[q] = d + 1;
        if (!qs.empty()) deepest = std::max(deepest, d + 1);
    }
    return static_cast<std::size_t>(deepest);
}

std::unordered_map<std::string, int> count_of(const std::vector<QGate>& gates) {
    std::unordered_map<std::string, int> counts;
    for (const auto& gate : gates) ++counts[std::string(gate.control_qubits().size(), 'C') + gate.name()];
    return counts;
}

// Targets then controls: for one- and two-qubit gates the pair the layering
// of gates has always used ({target}, {target, target} or {target, control}),
// and for wider gates every qubit, so positions follow gate_operations(false).
std::vector<std::vector<std::size_t>> qubits_of(const std::vector<QGate>& gates) {
    std::vector<std::vector<std::size_t>> lists;
    lists.reserve(gates.size());
    for (const auto& gate : gates) {
        std::vector<std::size_t> qs = gate.target_qubits();
        const auto controls = gate.control_qubits();
        qs.insert(qs.end(), controls.begin(), controls.end());
        lists.push_back(std::move(qs));
    }
    return lists;
}

}  // namespace

std::size_t QCircuit::depth(bool only_double) const { return depth_of(gate_operations(only_double)); }

std::size_t QProg::depth(bool only_double) const { return depth_of(gate_operations(only_double)); }

std::unordered_map<std::string, int> QCircuit::count_ops(bool only_double) const {
    return count_of(gate_operations(only_double));
}

std::unordered_map<std::string, int> QProg::count_ops(bool only_double) {
    return count_of(gate_operations(only_double));
}

int QCircuit::num_2q_gate() const {
    int count = 0;
    for (const auto& node : m_operations) {
        if (const auto* gate = std::get_if<QGate>(&node)) {
            if (gate->qubits_num() == 2) ++count;
        } else {
            count += std::get<QCircuit>(node).num_2q_gate();
        }
    }
    return count;
}

std::vector<std::vector<QProgOperation>> QCircuit::layers_of_operation(LayerConfig config) const {
    if (m_control_marks.empty() && m_dagger_marks.empty())
        return OperationHandler::layers_of_operation(m_operations, std::move(config));
    return OperationHandler::layers_of_operation(marked_operations(), std::move(config));
}

std::vector<std::vector<QProgOperation>> QProg::layers_of_operation(LayerConfig config) const {
    return OperationHandler::layers_of_operation(m_operations, std::move(config));
}

std::vector<std::vector<std::size_t>> QCircuit::get_qubits_of_gates() const {
    return qubits_of(gate_operations(false));
}

std::vector<std::vector<std::size_t>> QCircuit::layers_of_gate() const {
    return Utils::seperate_into_different_layers(get_qubits_of_gates());
}

std::vector<LayerOfGates> QCircuit::layer_of_gate_with_single_double_gates_seperated() const {
    const std::vector<QGate> gates = gate_operations(false);
    std::vector<LayerOfGates> result;
    for (const auto& layer : Utils::seperate_into_different_layers(qubits_of(gates))) {
        LayerOfGates split;
        for (std::size_t i : layer) {
            if (gates[i].qubits_num() == 1)
                split.single_qubit_gates.push_back(i);
            else
                split.double_qubit_gates.push_back(i);
        }
        result.push_back(std::move(split));
    }
    return result;
}

}  // namespace Kelvara3
