// The program builder's block stack, checks and messages; the gate table it
// dispatches names through is filled in BuildQProgGateTable.cpp.
#include "Compiler/BuildQProg.h"

#include <iostream>
#include <string>
#include <unordered_map>
#include <utility>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/Utilities/MadeOnce.h"

namespace KelvaraCompiler {

namespace {

const char* const kTooLittleQubits = "too little qubits is allocated";

std::vector<std::size_t> all_qubits_below(std::size_t total) {
    std::vector<std::size_t> qubits(total);
    for (std::size_t q = 0; q < total; ++q) {
        qubits[q] = q;
    }
    return qubits;
}

// Every kind under its display name, less the two a program text never
// names as a gate, plus the spellings of RPHI the text format allows.
const std::unordered_map<std::string, Kelvara3::GateType>& gate_kinds_by_name() {
    using Kelvara3::GateType;
    static Kelvara3::Immortal<const std::unordered_map<std::string, GateType>> kinds;
    return kinds.get([] {
        std::unordered_map<std::string, GateType> table;
        for (const auto& [type, display] : Kelvara3::gate_type_name_map()) {
            if (type != GateType::MS && type != GateType::MEASURE) table.emplace(display, type);
        }
        table.emplace("RPhi", GateType::RPHI);
        table.emplace("rphi", GateType::RPHI);
        return table;
    });
}

[[maybe_unused]] const auto& g_gate_kinds_on_load = gate_kinds_by_name();

}  // namespace

QProgNodeCollector::QProgNodeCollector() : QProgNodeCollector(std::shared_ptr<DebugCallTree>()) {}

QProgNodeCollector::QProgNodeCollector(std::shared_ptr<DebugCallTree> tree) : m_debug_tree(std::move(tree)) {
    m_blocks.emplace_back();
    prepare_create_gate_fun();
    for (const auto& entry : m_gate_table) {
        m_supported_gates.insert(entry.first);
    }
    // Accepted, but built here rather than through the table.
    m_supported_gates.insert("BARRIER");
    m_supported_gates.insert("barrier");
}

QProgNodeCollector::~QProgNodeCollector() = default;

bool QProgNodeCollector::is_supported(std::string name) const {
    return m_supported_gates.count(name) != 0;
}

Kelvara3::GateType QProgNodeCollector::get_gate_type_by_name(std::string name) {
    const auto& kinds = gate_kinds_by_name();
    const auto it = kinds.find(name);
    return it == kinds.end() ? Kelvara3::GateType::GATE_NOP : it->second;
}

void QProgNodeCollector::add_qgate(std::string name, std::vector<std::size_t> qubits,
                                   std::vector<double> parameters) {
    if (!is_supported(name)) {
        // The reader's caller may be a long-lived host: report and throw, never exit.
        const std::string text =
            "BuildQProg | QProgNodeCollector | add_qgate |" + name + " is not supported by QGate. exit.\n";
        std::cerr << text << std::flush;
        throw BuildQProgError(text);
    }
    Qubits working;
    working.reserve(qubits.size());
    for (std::size_t q : qubits) {
        if (q == kEveryQubit) {
            continue;
        }
        if (q >= m_qbit_total) {
            throw BuildQProgError(kTooLittleQubits);
        }
        working.push_back(q);
    }
    if (name == "BARRIER" || name == "barrier") {
        append(Kelvara3::build_barrier_gate(working));
        return;
    }
    // A sequence that fails part-way must not leave half a gate behind.
    Block& block = m_blocks.back();
    const std::size_t before = block.size();
    try {
        call(name, working, parameters);
    } catch (...) {
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(before), block.end());
        throw;
    }
}

void QProgNodeCollector::call(const std::string& name, const Qubits& qubits, const Parameters& parameters) {
    m_gate_table.at(name)(qubits, parameters);
}

void QProgNodeCollector::add_measure_literal(std::size_t qubit, std::size_t cbit) {
    if (cbit >= m_cbit_total) {
        throw BuildQProgError("add_measure_literal too little cbits is allocated");
    }
    m_blocks.back().emplace_back(Kelvara3::QMeasure(Kelvara3::Qubit(qubit), Kelvara3::CBit(0, cbit)));
}

void QProgNodeCollector::add_barrier_all_qbit() {
    append(Kelvara3::build_barrier_gate(all_qubits_below(m_qbit_total)));
}

void QProgNodeCollector::add_barrier_literal(const std::vector<std::size_t>& qubits) {
    for (std::size_t q : qubits) {
        if (q >= m_qbit_total) {
            throw BuildQProgError(kTooLittleQubits);
        }
    }
    append(Kelvara3::build_barrier_gate(qubits));
}

void QProgNodeCollector::add_reset_literal(std::size_t /*qubit*/) {
    const std::string text =
        "Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will be ok "
        "in future.Now, it doesn't work.Exit.\n";
    std::cerr << text << std::flush;
    throw BuildQProgError(text);
}

void QProgNodeCollector::start_add_block_qprog_nodes() {
    m_blocks.emplace_back();
}

void QProgNodeCollector::end_add_block_qprog_nodes(const std::vector<std::size_t>& controls, bool is_dagger) {
    if (m_blocks.size() < 2) {
        throw BuildQProgError("end_add_block_qprog_nodes: no open block to close.");
    }
    // Built from copies, so that a refused block stays open exactly as it was.
    Kelvara3::QCircuit circuit;
    for (const Node& node : m_blocks.back()) {
        if (std::holds_alternative<Kelvara3::QMeasure>(node)) {
            const std::string text =
                "Error: \n\t<Code Pos> QProgNodeCollector\n\t<Note>Now shouldn't add QMeasure to QCircuit.\n";
            // On the error stream, with the builder's other reports: the
            // reader never writes on the host program's standard output.
            std::cerr << text << std::flush;
            throw BuildQProgError(text);
        }
        if (const auto* gate = std::get_if<Kelvara3::QGate>(&node)) {
            circuit << *gate;
        } else {
            circuit << std::get<Kelvara3::QCircuit>(node);
        }
    }
    circuit.control_in_place(controls);
    if (is_dagger) {
        circuit.dagger_in_place();
    }
    m_blocks.pop_back();
    m_blocks.back().emplace_back(std::move(circuit));
}

}  // namespace KelvaraCompiler
