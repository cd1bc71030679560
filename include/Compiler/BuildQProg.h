// The program builder under the VimraIR reader: named gate, barrier,
// measurement and reset instructions and DAGGER / CONTROL blocks become the
// gates, measurements and circuits of a program. Gates are known by name only,
// through a table of 133 names (BuildQProgGateTable.cpp) whose entries create
// one gate, or the short fixed sequence of gates a name stands for, and append
// them to the innermost open block.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

// Record of nested inputs, owned by the program reader; the builder only keeps
// a share of it and never looks inside.
struct DebugCallTree;

namespace KelvaraCompiler {

// Every failure the builder detects itself. what() is exactly the text the
// builder writes to its stream, where it writes one.
class BuildQProgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QProgNodeCollector {
public:
    // Alternatives in this order: gate, measurement, circuit.
    using Node = std::variant<Kelvara3::QGate, Kelvara3::QMeasure, Kelvara3::QCircuit>;
    // Nodes in arrival order.
    using Block = std::vector<Node>;
    using Qubits = std::vector<std::size_t>;
    using Parameters = std::vector<double>;
    using GateBuilder = std::function<void(const Qubits&, const Parameters&)>;

    // The "every qubit" marker the parser hands over: add_qgate leaves it out
    // of a gate's qubit list.
    static constexpr std::size_t kEveryQubit = std::numeric_limits<std::size_t>::max();

    // An empty builder: one open (top-level) block, both totals 0, the table filled.
    QProgNodeCollector();
    explicit QProgNodeCollector(std::shared_ptr<DebugCallTree> tree);

    // The table entries point back at this builder: it stays where it was built.
    QProgNodeCollector(const QProgNodeCollector&) = delete;
    QProgNodeCollector(QProgNodeCollector&&) = delete;
    QProgNodeCollector& operator=(const QProgNodeCollector&) = delete;
    QProgNodeCollector& operator=(QProgNodeCollector&&) = delete;
    ~QProgNodeCollector();

    void set_qbit_total(std::size_t total) { m_qbit_total = total; }
    void set_cbit_total(std::size_t total) { m_cbit_total = total; }
    std::size_t get_qubits_size() const { return m_qbit_total; }
    std::size_t get_cbits_size() const { return m_cbit_total; }

    // Exact, case-sensitive: the 133 table names, "BARRIER" and "barrier".
    bool is_supported(std::string name) const;
    // The kind whose name is the text ("RPhi" and "rphi" too); GATE_NOP otherwise.
    Kelvara3::GateType get_gate_type_by_name(std::string name);

    // Appends the gate or gate sequence of the name to the innermost block.
    // Qubit entries equal to kEveryQubit are left out; every other one
    // must be below the qubit total. Throws BuildQProgError for an unknown
    // name or a qubit out of range, std::out_of_range for too few qubits or
    // parameters; on any failure the block is left as it was.
    void add_qgate(std::string name, std::vector<std::size_t> qubits, std::vector<double> parameters);
    // The classical bit must be below the classical-bit total; the qubit is not checked.
    void add_measure_literal(std::size_t qubit, std::size_t cbit);
    // One BARRIER over 0 .. qubit total - 1.
    void add_barrier_all_qbit();
    // One BARRIER over the list as given (order and repetitions kept).
    void add_barrier_literal(const std::vector<std::size_t>& qubits);
    // RESET is not supported: always writes its warning and throws.
    void add_reset_literal(std::size_t qubit);

    void start_add_block_qprog_nodes();
    // Closes the innermost block into one circuit node of its parent: controls
    // first, then the dagger. On failure (a measurement in the block, a bad
    // control qubit, no block open) nothing changes.
    void end_add_block_qprog_nodes(const std::vector<std::size_t>& controls, bool is_dagger);

    // The innermost block: after a complete parse, the top-level block.
    Block& get_nodes() { return m_blocks.back(); }

    // Fills the gate table; run once by each constructor.
    void prepare_create_gate_fun();

private:
    void append(Kelvara3::QGate gate) { m_blocks.back().emplace_back(std::move(gate)); }
    // Runs the table entry of a name, as the steps of a gate sequence do.
    void call(const std::string& name, const Qubits& qubits, const Parameters& parameters);

    std::deque<Block> m_blocks;
    std::size_t m_qbit_total = 0;
    std::size_t m_cbit_total = 0;
    std::shared_ptr<DebugCallTree> m_debug_tree;
    std::unordered_map<std::string, GateBuilder> m_gate_table;
    std::set<std::string> m_supported_gates;
};

}  // namespace KelvaraCompiler
