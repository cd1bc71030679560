// Gate kinds: display names and the one-/two-qubit predicates.
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Kelvara3::GateType;

GateType kind(int v) { return static_cast<GateType>(v); }

TEST(GateType, PredicatesFollowTheKindRanges) {
    // The range runs past both predicates' limits. The value 12 is a gap inside the single-qubit
    // range, and 22, 23 and 36 upwards must satisfy neither predicate.
    for (int v = -3; v <= 41; ++v) {
        const bool single = (v >= 2 && v <= 21 && v != 12);
        const bool dbl = (v >= 24 && v <= 35);
        EXPECT_EQ(Kelvara3::is_single_gate(kind(v)), single) << v;
        EXPECT_EQ(Kelvara3::is_double_gate(kind(v)), dbl) << v;
    }
}

TEST(GateType, NameTableHoldsTheFortyOneKinds) {
    const auto& table = Kelvara3::gate_type_name_map();
    EXPECT_EQ(table.size(), 41u);
    EXPECT_EQ(table.at(GateType::GATE_NOP), "GATE_NOP");
    EXPECT_EQ(table.at(GateType::MEASURE), "Measure");
    EXPECT_EQ(Kelvara3::gate_type_name(GateType::SQISWAP), "SQISWAP");
    // These values have no entry in the table. Looking them up with at() must throw instead of
    // adding an entry.
    for (int bad : {12, -3, 40}) {
        try {
            (void)table.at(kind(bad));
            FAIL() << bad;
        } catch (const std::out_of_range& e) {
            // This is the text libstdc++ gives for std::map::at, so the check depends on both the
            // container type and the standard library.
            EXPECT_STREQ(e.what(), "map::at");
        }
    }
}

}  // namespace
