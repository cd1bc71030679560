// A quantum program: an ordered list of gates, circuits, Kraus operations,
// measurements and nested programs, with a unique name, a lazily rebuilt
// qubit cache and a classical register. What the simulator runs, the noise
// rewrite produces and the text writer prints.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/ClassicalRegister.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumRegister.h"

namespace Kelvara3 {

class QProg;

// The five program operations; the alternative order is fixed (passes,
// traversal and drawing dispatch on the index).
using QProgNode = std::variant<QGate, QCircuit, Karus, QMeasure, QProg>;

class QProg {
public:
    QProg();
    // Qubits 0 .. n-1 come first in the qubit list whether used or not.
    explicit QProg(std::size_t n);
    explicit QProg(const QCircuit& circuit);
    // The program that VimraIR text describes: `text_or_path` is the text,
    // or with `is_file` the path of a file holding it (read by the text front
    // end, src/Compiler/ProgramReader.cpp). Throws on a syntax error
    // (CompilerParser::CompilerError, after its "Error at line" report), on
    // the builder's and the evaluator's errors, on a file that cannot be
    // opened or read, and when the input yields no operation.
    QProg(std::string text_or_path, bool is_file);

    QProg(const QProg&) = default;
    QProg(QProg&&) noexcept = default;
    QProg& operator=(const QProg&) = default;
    QProg& operator=(QProg&&) noexcept = default;
    ~QProg() = default;

    // Appends a gate, circuit, Kraus operation, measurement or program.
    template <class T>
    QProg& operator<<(T operation) {
        m_operations.emplace_back(std::move(operation));
        m_register.up_to_date = false;
        return *this;
    }

    // Note the argument's own alternative order: gate, measurement, circuit.
    void from_qprog_nodes(std::vector<std::variant<QGate, QMeasure, QCircuit>>& nodes);

    const std::string& name() const { return m_name; }

    std::vector<std::size_t> qubits() const;
    // One more than the highest qubit used (or n of QProg(n) if larger); not
    // the number of distinct qubits.
    std::size_t qubits_num() const;
    void update_qubits_cache() const;
    std::vector<std::size_t> cbits() const { return m_cregister.cbits; }
    std::size_t cbits_num() const { return m_cregister.cbits.size(); }

    // A new circuit of every gate, marks applied; measurements and Kraus
    // operations are left out.
    QCircuit to_circuit() const;
    // This program's own measurements, nested programs not searched.
    std::vector<QProgNode> get_measure_nodes() const;

    std::vector<QGate> gate_operations(bool only_double = false) const;
    // One level of gates, Kraus operations and measurements, in order, with
    // every circuit mark applied and nested programs expanded.
    QProg flatten() const;
    std::vector<QProgNode> operations() const;

    // Layering, depth, counts (Layering.cpp).
    std::size_t depth(bool only_double = false) const;
    std::unordered_map<std::string, int> count_ops(bool only_double = false);
    std::vector<std::vector<QProgOperation>> layers_of_operation(LayerConfig config) const;

    // VimraIR text of the flattened program (VimraIRWriter.cpp): the body
    // alone, raising both maxima, or with the QINIT and CREG headers.
    std::string ir_str(std::size_t& max_qubit, std::size_t& max_cbit, unsigned int precision) const;
    std::string vimrair(unsigned int precision) const;

    const std::vector<QProgNode>& stored_operations() const { return m_operations; }
    // The qubit cache; call update_qubits_cache() first for a current view.
    const QuantumRegister& qubit_register() const { return m_register; }

private:
    struct NoReserve {};
    explicit QProg(NoReserve);

    mutable QuantumRegister m_register;
    ClassicalRegister m_cregister;
    bool m_flag = true;  // carried along; read by nothing
    std::vector<QProgNode> m_operations;
    std::string m_name;
};

}  // namespace Kelvara3
