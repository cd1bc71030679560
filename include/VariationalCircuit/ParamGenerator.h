// Rules that turn one parameter value into another, grouped per circuit and
// per layer. A container only: nothing in the variational circuits reads it.
#pragma once

#include <functional>
#include <vector>

namespace Kelvara3 {

class ParamGenerator {
public:
    using Rule = std::function<double(double)>;

    void add_CircuitParamGenerator();
    // Adds a circuit entry first when there is none.
    void add_LayerCircuitParamGenerator();
    // Adds the missing circuit and layer entries first.
    void add_ParamGenerateRule(const Rule& rule);

    const std::vector<std::vector<std::vector<Rule>>>& rules() const { return m_circuit_param_generator_s; }

private:
    std::vector<std::vector<std::vector<Rule>>> m_circuit_param_generator_s;
};

}  // namespace Kelvara3
