// Per-circuit, per-layer lists of parameter rules.
#include "VariationalCircuit/ParamGenerator.h"

namespace Kelvara3 {

void ParamGenerator::add_CircuitParamGenerator() { m_circuit_param_generator_s.emplace_back(); }

void ParamGenerator::add_LayerCircuitParamGenerator() {
    if (m_circuit_param_generator_s.empty()) add_CircuitParamGenerator();
    m_circuit_param_generator_s.back().emplace_back();
}

// Rules go to the last layer of the last circuit. If either is missing it is created first, which
// keeps both back() calls valid, also right after add_CircuitParamGenerator, which opens a circuit
// without layers.
void ParamGenerator::add_ParamGenerateRule(const Rule& rule) {
    if (m_circuit_param_generator_s.empty() || m_circuit_param_generator_s.back().empty()) {
        add_LayerCircuitParamGenerator();
    }
    m_circuit_param_generator_s.back().back().push_back(rule);
}

}  // namespace Kelvara3
