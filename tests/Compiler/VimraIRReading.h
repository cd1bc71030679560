// Helpers of the VimraIR parser and reader tests: the builder nodes a text
// parses to, written as one short line, or the exception it ends in.
#pragma once

#include "Compiler/BuildQProg.h"
#include "Compiler/CompilerError.h"
#include "Compiler/DebugCallTree.h"
#include "Compiler/VimraIRParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace vimrair_reading {

inline std::string joined(const std::vector<std::size_t>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
    return out;
}

// "RX 1 (0.5)", "X 2 c0,1", "S 0 dag": name, targets, parameters, controls, dagger.
inline std::string describe(const Kelvara3::QGate& gate) {
    std::string out = gate.name() + " " + joined(gate.target_qubits());
    const auto parameters = gate.parameters();
    if (!parameters.empty()) {
        std::ostringstream text;
        for (std::size_t i = 0; i < parameters.size(); ++i) text << (i ? "," : "") << parameters[i];
        out += " (" + text.str() + ")";
    }
    if (!gate.control_qubits().empty()) out += " c" + joined(gate.control_qubits());
    if (gate.is_dagger()) out += " dag";
    return out;
}

std::string describe(const Kelvara3::QCircuit& circuit);

inline std::string describe(const Kelvara3::QCircuitNode& node) {
    return std::visit([](const auto& operation) { return describe(operation); }, node);
}

// "{S 0; H 0} dag c1": the stored operations, then the circuit's marks.
inline std::string describe(const Kelvara3::QCircuit& circuit) {
    std::string out = "{";
    const auto& operations = circuit.stored_operations();
    for (std::size_t i = 0; i < operations.size(); ++i) out += (i ? "; " : "") + describe(operations[i]);
    out += "}";
    for (const auto& mark : circuit.dagger_marks()) {
        if (mark.second) out += " dag";
    }
    if (!circuit.control_qubits().empty()) out += " c" + joined(circuit.control_qubits());
    return out;
}

inline std::string describe(const Kelvara3::QMeasure& measure) {
    return "M " + std::to_string(measure.get_qubit()) + "->" + std::to_string(measure.get_cbit().index());
}

inline std::string describe(const KelvaraCompiler::QProgNodeCollector::Block& nodes) {
    std::string out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out += (i ? "; " : "") + std::visit([](const auto& node) { return describe(node); }, nodes[i]);
    }
    return out;
}

// The nodes that the whole text parses to.
inline std::string parsed_nodes(const std::string& text) {
    std::istringstream input(text);
    CompilerVimraIR::IRQProgNodeCollector parser(&input, std::make_shared<DebugCallTree>(), true);
    parser.parseProgram();
    return describe(parser.get_nodes());
}

// parsed_nodes, or the exception's class and message; the streams are
// silenced.
inline std::string outcome(const std::string& text) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string result;
    try {
        result = parsed_nodes(text);
    } catch (const CompilerParser::CompilerError& e) {
        result = std::string("CompilerError: ") + e.what();
    } catch (const KelvaraCompiler::BuildQProgError& e) {
        result = std::string("BuildQProgError: ") + e.what();
    } catch (const std::runtime_error& e) {
        result = std::string("runtime_error: ") + e.what();
    } catch (const std::exception& e) {
        result = std::string("exception: ") + e.what();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
}

}  // namespace vimrair_reading
