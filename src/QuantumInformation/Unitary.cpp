// Unitaries of gates and circuits on an ordered qubit list, and the
// constructors of both forms. The list form applies each gate's small matrix
// to the accumulated matrix directly (2^k entries per output entry) rather
// than multiplying full 2^m x 2^m matrices; the values are those of the
// products.
#include "QuantumInformation/Unitary.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "ListIndex.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using Element = std::complex<double>;

// A unitary of 4^m entries with m beyond this cannot be indexed.
constexpr std::size_t kMaxListQubits = 31;

[[noreturn]] void throw_empty_node() {
    throw std::runtime_error(
        "\nError: "
        "\t<Code Pos> : Unitary Unitary::get_circuit_qbit_idxs_\n");
}

// An operation left empty by a failed assignment, anywhere in the tree.
void check_nodes(const QCircuit& circuit) {
    for (const QCircuitNode& node : circuit.stored_operations()) {
        if (node.valueless_by_exception()) throw_empty_node();
        if (const auto* inner = std::get_if<QCircuit>(&node)) check_nodes(*inner);
    }
}

// A gate's full matrix and its own qubit list, the first listed qubit the
// most significant bit of the matrix index.
struct PlacedGate {
    Eigen::MatrixXcd matrix;
    std::vector<std::size_t> qubits;
};

// The gate's qubits, each checked to be in the list once, in descending order.
std::vector<std::size_t> qubits_on_list(const QGate& gate, const std::vector<std::size_t>& list) {
    std::vector<std::size_t> qubits = gate.qubits();
    for (const std::size_t q : qubits) {
        if (std::find(list.begin(), list.end(), q) == list.end()) {
            throw std::runtime_error(
                "\nError:\n"
                "\t<Code Pos>Unitary Unitary::from_gate\n"
                "\t<Requstment>qgate's qbits must be in all_qbits_with_order.\n"
                "\t<Problem>Here,some qbits of qgate aren't in all_qbits_with_order..\n");
        }
    }
    // The full matrix is little-endian over the gate's qubits in ascending
    // order, which is most-significant-first over them in descending order.
    std::sort(qubits.begin(), qubits.end());
    if (std::adjacent_find(qubits.begin(), qubits.end()) != qubits.end()) {
        throw std::runtime_error("Error: Unitary::from_gate: a gate names a qubit twice.");
    }
    std::reverse(qubits.begin(), qubits.end());
    return qubits;
}

PlacedGate gate_on_list(const QGate& gate, const std::vector<std::size_t>& list) {
    std::vector<std::size_t> qubits = qubits_on_list(gate, list);
    const auto kind = static_cast<int>(gate.gate_type());
    if (gate.gate_type() == GateType::BARRIER) {
        const auto side = static_cast<Eigen::Index>(std::size_t{1} << qubits.size());
        return {Eigen::MatrixXcd::Identity(side, side), std::move(qubits)};
    }
    if (kind < 0 || kind > static_cast<int>(GateType::TOFFOLI) || kind == 12) {
        std::ostringstream os;
        os << "\nError: "
           << "\t<Code Pos> : Unitary Unitary::from_gate\n"
           << "\t<Problem>:Don't support the GateType with enum val :" << kind << "\n";
        throw std::runtime_error(os.str());
    }
    return {gate.matrix(true), std::move(qubits)};
}

// a := G a for the gate placed on the list: every column of `a` is a state
// over the list, and each group of 2^k rows that differ only on the gate's
// qubits is multiplied by the gate's matrix.
void apply_on_list(Eigen::MatrixXcd& a, const PlacedGate& gate, const std::vector<std::size_t>& list) {
    const ListPlacement placement = place_on_list(gate.qubits, list);
    const std::size_t local = placement.scatter.size();
    const auto dim = static_cast<std::size_t>(a.rows());
    const auto cols = static_cast<std::ptrdiff_t>(a.cols());
    const std::size_t products = dim * dim * local;
    const TeamChoice team = matrix_team(product_work(products));
    team_loop(team, cols, [&](std::ptrdiff_t c) {
        std::vector<Element> in(local);
        Element* column = a.data() + c * a.rows();
        for (std::size_t base = 0; base < dim; ++base) {
            if ((base & placement.mask) != 0) continue;
            for (std::size_t w = 0; w < local; ++w) in[w] = column[base | placement.scatter[w]];
            for (std::size_t v = 0; v < local; ++v) {
                Element sum(0.0, 0.0);
                for (std::size_t w = 0; w < local; ++w) {
                    sum += gate.matrix(static_cast<Eigen::Index>(v), static_cast<Eigen::Index>(w)) * in[w];
                }
                column[base | placement.scatter[v]] = sum;
            }
        }
    });
}

[[noreturn]] void throw_empty_list_constructor() {
    throw std::runtime_error(
        "\nError: "
        "\t<Code Pos> : Unitary Unitary::Unitary\n"
        "\t<Requirement>: The input all_qbits_with_order.size() shuldn't be 0.\n"
        "\t<Problem>:Here, all_qbits_with_order.size() == 0.\n");
}

std::size_t max_qubit(const QCircuit& circuit) {
    std::size_t highest = 0;
    for (const QCircuitNode& node : circuit.stored_operations()) {
        if (node.valueless_by_exception()) throw_empty_node();
        if (const auto* gate = std::get_if<QGate>(&node)) {
            for (const std::size_t q : gate->qubits()) highest = std::max(highest, q);
        } else {
            highest = std::max(highest, max_qubit(std::get<QCircuit>(node)));
        }
    }
    return highest;
}

}  // namespace

Unitary::Unitary(const QCircuit& circuit, SystemType /*system_type*/) {
    static_cast<Matrix&>(*this) = Matrix::from_dense(circuit_unitary(circuit), SQUARE);
    m_constructed = true;
}

Unitary::Unitary(std::vector<std::size_t> all_qbits_with_order, const QGate& gate, SystemType system_type) {
    set_shape(SQUARE);
    if (all_qbits_with_order.empty()) throw_empty_list_constructor();
    static_cast<Matrix&>(*this) = from_gate(all_qbits_with_order, gate, system_type);
    set_shape(SQUARE);
    m_constructed = true;
}

Unitary::Unitary(std::vector<std::size_t> all_qbits_with_order, const QCircuit& circuit, SystemType system_type) {
    set_shape(SQUARE);
    if (all_qbits_with_order.empty()) throw_empty_list_constructor();
    static_cast<Matrix&>(*this) = from_circuit(all_qbits_with_order, circuit, system_type);
    set_shape(SQUARE);
    m_constructed = true;
}

Unitary::Matrix Unitary::from_gate(std::vector<std::size_t>& all_qbits_with_order, const QGate& gate,
                                   SystemType /*system_type*/) const {
    const PlacedGate placed = gate_on_list(gate, all_qbits_with_order);
    return Matrix::from_dense(placed.matrix, UNSET).convert(placed.qubits, all_qbits_with_order);
}

Unitary::Matrix Unitary::from_circuit(std::vector<std::size_t>& all_qbits_with_order, const QCircuit& circuit,
                                      SystemType /*system_type*/) const {
    if (all_qbits_with_order.empty()) {
        throw std::runtime_error(
            "\nError:\n"
            "\t<Code Pos>Unitary Unitary::from_circuit\n"
            "\t<Requstment>all_qbits_with_order.size() shuldn't be 0\n"
            "\t<Problem>Here,all_qbits_with_order.size() == 0.\n");
    }
    check_nodes(circuit);
    // 4^m entries must be addressable, whether held densely or as the
    // identity's 2^m diagonal entries.
    if (all_qbits_with_order.size() > kMaxListQubits) {
        throw std::runtime_error("Error: the unitary on a list of " + std::to_string(all_qbits_with_order.size()) +
                                 " qubits has too many entries to hold.");
    }
    const std::size_t dim = std::size_t{1} << all_qbits_with_order.size();
    if (circuit.stored_operations().empty()) return Matrix(dim);

    Eigen::MatrixXcd a = allocate_dense(dim, dim);
    a.diagonal().setOnes();
    for (const QGate& gate : circuit.gate_operations()) {
        // A barrier is the identity: applying its 2^k x 2^k matrix would cost
        // 4^m 2^k for nothing, and barriers often span every qubit.
        if (gate.gate_type() == GateType::BARRIER) {
            qubits_on_list(gate, all_qbits_with_order);
            continue;
        }
        apply_on_list(a, gate_on_list(gate, all_qbits_with_order), all_qbits_with_order);
    }
    return Matrix::from_dense(std::move(a), UNSET);
}

Unitary::Matrix Unitary::matrix_from_gate(const QGate& gate) const {
    return Matrix::from_dense(gate.matrix(false), UNSET);
}

Unitary::Matrix Unitary::toffoli_matrix() const {
    Eigen::MatrixXcd m = Eigen::MatrixXcd::Zero(8, 8);
    for (Eigen::Index i = 0; i < 6; ++i) m(i, i) = 1.0;
    m(6, 7) = 1.0;
    m(7, 6) = 1.0;
    return Matrix::from_dense(std::move(m), UNSET);
}

std::size_t Unitary::get_circuit_max_qbit_idx(const QCircuit& circuit) const { return max_qubit(circuit); }

// Moved, never copied, as a std::vector of them grows.
static_assert(std::is_nothrow_move_constructible_v<Unitary> && std::is_nothrow_move_assignable_v<Unitary>);

}  // namespace QuantumInformation
}  // namespace Kelvara3
