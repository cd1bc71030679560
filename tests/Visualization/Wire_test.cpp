// Rows of the pictures: naming, appending with padding, bringing to a length
// and drawing.
#include <string>

#include <gtest/gtest.h>

#include "Visualization/DrawBox.h"
#include "Visualization/GateBox.h"
#include "Visualization/Wire.h"

namespace {

// Ten columns but twelve bytes, since "─" takes three in UTF-8, so setName is given the width in
// columns rather than the string's size.
const std::string kName = "q_0:  |0>─";  // 10 columns

TEST(Wire, NamedRowTakesAGateBoxAndALayerColumn) {
    QuantumWire wire;
    wire.setName(kName, 10);
    EXPECT_EQ(wire.getWireLength(), 10);
    EXPECT_EQ(wire.append(BoxOnQuWire("H"), 10), 13);
    EXPECT_EQ(wire.append(LayerLine(), 13), 14);
    EXPECT_EQ(wire.getTopLine(), "          ┌─┐ ");
    EXPECT_EQ(wire.getMidLine(), "q_0:  |0>─┤H├ ");
    EXPECT_EQ(wire.getBotLine(), "          └─┘ ");
    EXPECT_EQ(wire.getWireLength(), 14);
}

TEST(Wire, AppendPadsToTheColumnWithTheFill) {
    QuantumWire wire;
    wire.setName("ab", 6);
    // Padding counts from the declared width 6, not from the two-column name: 10 - 6 = 4 fill
    // columns, then the box's four, "─┤M├". The middle line therefore has 10 columns while the top
    // has 6 + 4 + 4 = 14.
    EXPECT_EQ(wire.append(MeasureFrom(), 10), 14);
    EXPECT_EQ(wire.getWireLength(), 14);
    EXPECT_EQ(wire.getMidLine(), "ab─────┤M├");
    EXPECT_EQ(wire.getTopLine(), std::string(11, ' ') + "┌─┐");

    ClassWire bits;
    bits.setName("c", 1);
    bits.append(MeasureTo(" 3"), 3);
    EXPECT_EQ(bits.getMidLine(), "c══╩═");
    EXPECT_EQ(bits.getTopLine(), "   ");  // the label's box adds no top line
    EXPECT_EQ(bits.getBotLine(), "    3");
}

TEST(Wire, AppendBelowTheLengthLandsAtTheEnd) {
    QuantumWire wire;
    wire.setName(kName, 10);
    // The returned column is the requested start plus the box width, 5 + 1 = 6, while the row
    // itself grows from 10 to 11 and no text is overwritten.
    EXPECT_EQ(wire.append(LayerLine(), 5), 6);
    EXPECT_EQ(wire.getWireLength(), 11);
    EXPECT_EQ(wire.getMidLine(), kName + " ");
}

TEST(Wire, UpdateWireLenPadsOrOnlyMovesTheLength) {
    QuantumWire wire;
    wire.setName(kName, 10);
    wire.updateWireLen(10);
    EXPECT_EQ(wire.getMidLine(), kName);
    wire.updateWireLen(12);
    EXPECT_EQ(wire.getMidLine(), kName + "──");
    EXPECT_EQ(wire.getTopLine(), std::string(12, ' '));
    // Shrinking lowers the stored length but keeps the text, so the two can differ afterwards.
    wire.updateWireLen(4);
    EXPECT_EQ(wire.getWireLength(), 4);
    EXPECT_EQ(wire.getMidLine(), kName + "──");
}

TEST(Wire, DrawLeavesOutAMergedBottomLine) {
    QuantumWire merged;
    merged.setName("a", 1);
    merged.setMergedFlag(true);
    EXPECT_EQ(merged.draw(), " \na\n");

    ClassWire plain;
    plain.setName("c", 1);
    // One "═" fills up to column 2, then the layer column adds a blank.
    plain.append(LayerLine(), 2);
    EXPECT_EQ(plain.draw(), "   \nc═ \n   \n");
}

}  // namespace
