// Process-wide tables hold their contents before the first call, even when
// the call comes from a static initialiser of another unit (this one), whose
// order against the library's own initialisers is unspecified.
#include "Compiler/Token.h"
#include "Core/Hamiltonian/BasePauli.h"
#include "Core/Noise/NoiseChannels.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Visualization/KelvaraOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything below is read while this unit is initialised, before main.
struct EarlyReads {
    std::string oracle_name;
    std::string measure_name;
    std::size_t gate_names = 0;
    std::string noise_name;
    std::size_t noise_names = 0;
    std::string pauli_y;
    std::string circuit_name;
    std::string program_name;
    int linewidth = 0;
    std::size_t kind_texts = 1;

    EarlyReads() {
        linewidth = Kelvara3::KelvaraOptions::cout_options().at("linewidth");
        kind_texts = CompilerParser::Token::mp_kind_string().size();
        oracle_name = Kelvara3::gate_type_name_map().at(Kelvara3::GateType::ORACLE);
        measure_name = Kelvara3::gate_type_name(Kelvara3::GateType::MEASURE);
        gate_names = Kelvara3::gate_type_name_map().size();
        noise_name = Kelvara3::noise_model_name_map().at(Kelvara3::NOISE_MODEL::PHASE_DAMPING_OPRATOR);
        noise_names = Kelvara3::noise_model_name_map().size();
        pauli_y = Kelvara3::HamiltonianPauli::BasePauli::name[2];
        // Builds a register and takes a unique name: reads the name counters.
        circuit_name = Kelvara3::QCircuit().name();
        program_name = Kelvara3::QProg().name();
    }
};

const EarlyReads early;

TEST(LoadTimeTables, HoldTheirContentsAtStart) {
    const auto& opts = Kelvara3::KelvaraOptions::cout_options();
    EXPECT_EQ(opts.size(), 3u);
    EXPECT_EQ(opts.at("precision"), 8);
    EXPECT_EQ(opts.at("param_show"), 1);
    EXPECT_EQ(opts.at("linewidth"), 120);
    EXPECT_TRUE(CompilerParser::Token::mp_kind_string().empty());
    EXPECT_EQ(Kelvara3::gate_type_name_map().at(Kelvara3::GateType::ORACLE), "ORACLE");
    EXPECT_EQ(Kelvara3::gate_type_name_map().size(), 41u);
    EXPECT_EQ(std::string(Kelvara3::HamiltonianPauli::BasePauli::name[2]), "Y");

    const std::map<Kelvara3::NOISE_MODEL, std::string> noise_names = {
        {Kelvara3::NOISE_MODEL::BITFLIP_KRAUS_OPERATOR, "BITFLIP_KRAUS_OPERATOR"},
        {Kelvara3::NOISE_MODEL::BIT_PHASE_FLIP_OPRATOR, "BIT_PHASE_FLIP_OPRATOR"},
        {Kelvara3::NOISE_MODEL::DAMPING_KRAUS_OPERATOR, "DAMPING_KRAUS_OPERATOR"},
        {Kelvara3::NOISE_MODEL::DECOHERENCE_KRAUS_OPERATOR, "DECOHERENCE_KRAUS_OPERATOR"},
        {Kelvara3::NOISE_MODEL::DEPHASING_KRAUS_OPERATOR, "DEPHASING_KRAUS_OPERATOR"},
        {Kelvara3::NOISE_MODEL::DEPOLARIZING_KRAUS_OPERATOR, "DEPOLARIZING_KRAUS_OPERATOR"},
        {Kelvara3::NOISE_MODEL::PHASE_DAMPING_OPRATOR, "PHASE_DAMPING_OPRATOR"},
    };
    EXPECT_EQ(Kelvara3::noise_model_name_map(), noise_names);
    for (const auto& [kind, name] : noise_names) EXPECT_EQ(static_cast<int>(kind), std::distance(noise_names.begin(), noise_names.find(kind))) << name;
}

TEST(LoadTimeTables, AreCompleteForStaticInitialisersOfOtherUnits) {
    EXPECT_EQ(early.oracle_name, "ORACLE");
    EXPECT_EQ(early.measure_name, "Measure");
    EXPECT_EQ(early.gate_names, 41u);
    EXPECT_EQ(early.noise_name, "PHASE_DAMPING_OPRATOR");
    EXPECT_EQ(early.noise_names, 7u);
    EXPECT_EQ(early.pauli_y, "Y");
    EXPECT_EQ(early.linewidth, 120);
    EXPECT_EQ(early.kind_texts, 0u);
    // The counters built the early names and kept counting: nothing built
    // later may receive the same name again.
    EXPECT_EQ(early.circuit_name, "QCircuit_0");
    EXPECT_EQ(early.program_name, "QProg_0");
    EXPECT_NE(Kelvara3::QCircuit().name(), early.circuit_name);
    EXPECT_NE(Kelvara3::QProg().name(), early.program_name);
}

}  // namespace
