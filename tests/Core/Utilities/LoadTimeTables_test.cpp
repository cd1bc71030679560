// Process-wide tables hold their contents before the first call.
#include "Compiler/Token.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Visualization/KelvaraOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadTimeTables, HoldTheirContentsAtStart) {
    const auto& opts = Kelvara3::KelvaraOptions::cout_options;
    EXPECT_EQ(opts.size(), 3u);
    EXPECT_EQ(opts.at("precision"), 8);
    EXPECT_EQ(opts.at("param_show"), 1);
    EXPECT_EQ(opts.at("linewidth"), 120);
    EXPECT_TRUE(CompilerParser::Token::mp_kind_string.empty());
    EXPECT_EQ(Kelvara3::gate_type_name_map().at(Kelvara3::GateType::ORACLE), "ORACLE");
}

}  // namespace
