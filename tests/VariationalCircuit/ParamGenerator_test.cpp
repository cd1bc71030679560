// Rule lists per circuit and layer: missing entries are added on demand.
#include <gtest/gtest.h>

#include "VariationalCircuit/ParamGenerator.h"

namespace {

TEST(ParamGenerator, AddsMissingCircuitAndLayerEntries) {
    Kelvara3::ParamGenerator g;
    // No circuit or layer exists yet, so adding the rule has to create both; it lands at
    // rules()[0][0][0] and maps 1.5 to 3.
    g.add_ParamGenerateRule([](double x) { return 2 * x; });
    ASSERT_EQ(g.rules().size(), 1U);
    ASSERT_EQ(g.rules()[0].size(), 1U);
    ASSERT_EQ(g.rules()[0][0].size(), 1U);
    EXPECT_EQ(g.rules()[0][0][0](1.5), 3.0);

    g.add_CircuitParamGenerator();
    // The rule joins the newest circuit's first layer, and the layer added after it starts empty.
    g.add_ParamGenerateRule([](double x) { return x + 1; });
    g.add_LayerCircuitParamGenerator();
    ASSERT_EQ(g.rules().size(), 2U);
    EXPECT_EQ(g.rules()[1].size(), 2U);
    EXPECT_EQ(g.rules()[1][0].size(), 1U);
    EXPECT_TRUE(g.rules()[1][1].empty());

    // Asking for a layer first must bring its circuit along.
    Kelvara3::ParamGenerator layer_first;
    layer_first.add_LayerCircuitParamGenerator();
    EXPECT_EQ(layer_first.rules().size(), 1U);
    EXPECT_EQ(layer_first.rules()[0].size(), 1U);
}

}  // namespace
