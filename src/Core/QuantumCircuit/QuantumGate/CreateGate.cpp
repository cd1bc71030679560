// The gate-name table behind create_gate.
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"

#include <stdexcept>
#include <string_view>

namespace Kelvara3 {

namespace {

// Looks up a gate name in a constant table and builds the matching gate from positional lists of
// qubits and angles. Both public functions go through find_recipe: create_gate_arity reports how
// many qubits and parameters a name takes, and create_gate checks its lists against the same
// counts before it hands the work to the QGateImplementation factory. Surplus entries are dropped,
// while an unknown name or a short list throws in create_gate.
struct GateRecipe {
    GateType type;
    std::size_t qubits;  // read by position: targets, or controls then target for TOFFOLI
    std::size_t parameters;
};

struct NamedRecipe {
    std::string_view name;
    GateRecipe recipe;
};

// Names must stay unique, because the search stops at the first match. TOFFOLI is stored as an X
// on three qubits, which create_gate splits into controls and target.
constexpr NamedRecipe kRecipes[] = {
    {"H", {GateType::H, 1, 0}},       {"T", {GateType::T, 1, 0}},
    {"S", {GateType::S, 1, 0}},       {"X", {GateType::X, 1, 0}},
    {"Y", {GateType::Y, 1, 0}},       {"Z", {GateType::Z, 1, 0}},
    {"I", {GateType::I, 1, 0}},       {"X1", {GateType::X1, 1, 0}},
    {"Y1", {GateType::Y1, 1, 0}},     {"Z1", {GateType::Z1, 1, 0}},
    {"P", {GateType::P, 1, 1}},       {"RX", {GateType::RX, 1, 1}},
    {"RY", {GateType::RY, 1, 1}},     {"RZ", {GateType::RZ, 1, 1}},
    {"U1", {GateType::U1, 1, 1}},     {"U2", {GateType::U2, 1, 2}},
    {"RPHI", {GateType::RPHI, 1, 2}}, {"U3", {GateType::U3, 1, 3}},
    {"U4", {GateType::U4, 1, 4}},     {"CZ", {GateType::CZ, 2, 0}},
    {"CNOT", {GateType::CNOT, 2, 0}}, {"SWAP", {GateType::SWAP, 2, 0}},
    {"ISWAP", {GateType::ISWAP, 2, 0}}, {"CP", {GateType::CP, 2, 1}},
    {"CU", {GateType::CU, 2, 4}},     {"RXX", {GateType::RXX, 2, 1}},
    {"RYY", {GateType::RYY, 2, 1}},   {"RZZ", {GateType::RZZ, 2, 1}},
    {"RZX", {GateType::RZX, 2, 1}},   {"TOFFOLI", {GateType::X, 3, 0}},
};

// The recipe under `name`, or null.
const GateRecipe* find_recipe(std::string_view name) {
    for (const NamedRecipe& entry : kRecipes) {
        if (entry.name == name) return &entry.recipe;
    }
    return nullptr;
}

}  // namespace

// Returns false for an unknown name and then leaves both outputs as they were, so the caller must
// test the result before reading them.
bool create_gate_arity(const std::string& name, std::size_t& qubits, std::size_t& parameters) {
    const GateRecipe* recipe = find_recipe(name);
    if (recipe == nullptr) return false;
    qubits = recipe->qubits;
    parameters = recipe->parameters;
    return true;
}

QGate create_gate(const std::string& name, const std::vector<std::size_t>& qubits,
                  std::vector<double> parameters) {
    const GateRecipe* found = find_recipe(name);
    // A misspelt name ("cnot", "SQISWAP") must not quietly become an identity.
    if (found == nullptr) {
        throw std::runtime_error("create_gate: unknown gate name \"" + name + "\".");
    }
    const GateRecipe& recipe = *found;
    if (qubits.size() < recipe.qubits || parameters.size() < recipe.parameters) {
        throw std::runtime_error("create_gate: gate " + name + " needs " + std::to_string(recipe.qubits) +
                                 " qubit(s) and " + std::to_string(recipe.parameters) +
                                 " parameter(s), got " + std::to_string(qubits.size()) + " and " +
                                 std::to_string(parameters.size()) + ".");
    }
    auto& factory = QGateImplementation::getInstance();
    // Other names take all their qubits as targets; here {5, 6, 7} gives an X on 7 controlled by 5
    // and 6, so the gate's type and name are X.
    if (name == "TOFFOLI") {
        return factory.implement(recipe.type, {qubits[2]}, {qubits[0], qubits[1]}, {});
    }
    const std::vector<std::size_t> targets(qubits.begin(),
                                           qubits.begin() + static_cast<std::ptrdiff_t>(recipe.qubits));
    // After the size check this can only shorten the list: RX given {0.5, 0.9} keeps 0.5.
    parameters.resize(recipe.parameters);
    return factory.implement(recipe.type, targets, {}, parameters);
}

}  // namespace Kelvara3
