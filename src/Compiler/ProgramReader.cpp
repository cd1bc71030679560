// The program reader: VimraIR text, given directly or as a file, parsed into
// a program. The parser, its scanner and its builder live only for the
// constructor; the builder's top-level nodes are copied into the program.
#include "Compiler/DebugCallTree.h"
#include "Compiler/VimraIRParser.h"
#include "Core/QuantumCircuit/QProg.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <variant>

namespace Kelvara3 {

namespace {

const char* const kEmptyProgram = "Constructed a empty QProg object.\n";

bool holds_a_gate(const QCircuit& circuit) {
    for (const auto& operation : circuit.stored_operations()) {
        if (std::holds_alternative<QGate>(operation) || holds_a_gate(std::get<QCircuit>(operation))) return true;
    }
    return false;
}

// Whether the nodes flatten to at least one operation: a circuit counts by
// the gates it holds.
bool yields_operations(const KelvaraCompiler::QProgNodeCollector::Block& nodes) {
    for (const auto& node : nodes) {
        if (!std::holds_alternative<QCircuit>(node) || holds_a_gate(std::get<QCircuit>(node))) return true;
    }
    return false;
}

std::shared_ptr<DebugCallTree> reader_call_tree() {
    auto tree = std::make_shared<DebugCallTree>();
    tree->parents.push_back(-1);
    tree->labels.push_back("Kelvara3::Compiler::construct qprog from ir");
    return tree;
}

}  // namespace

QProg::QProg(std::string text_or_path, bool is_file) : QProg(NoReserve{}) {
    std::unique_ptr<std::istream> input;
    if (is_file) {
        auto file = std::make_unique<std::ifstream>(text_or_path);
        if (!*file) {
            // Nothing was read, so there is no program to construct.
            std::cerr << "Failed to open file:" << text_or_path << ". Construct qprog without operations.\n";
            throw std::runtime_error(kEmptyProgram);
        }
        input = std::move(file);
    } else {
        input = std::make_unique<std::istringstream>(std::move(text_or_path));
    }
    bool any = false;
    {
        CompilerVimraIR::IRQProgNodeCollector parser(input.get(), reader_call_tree(), true);
        parser.parseProgram();
        // A read error looks like the end of the input to the scanner: the
        // program would be silently cut short.
        if (is_file && input->bad()) throw std::runtime_error("Failed to read file:" + text_or_path + ".");
        any = yields_operations(parser.get_nodes());
        from_qprog_nodes(parser.get_nodes());
    }
    if (!any) throw std::runtime_error(kEmptyProgram);
}

}  // namespace Kelvara3
