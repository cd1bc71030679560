// Boxes of the pictures: the character packing, the fixed boxes with their
// openings, the one-row gate box and the rows of spanning boxes, all against
// the literal lines they must draw.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Visualization/DrawBox.h"
#include "Visualization/GateBox.h"

namespace {

using Kelvara3::DrawBox;
using Kelvara3::ulongToUtf8;

// Builds each kind of box on its own and compares its three text lines and its reported width with
// literals. ulongToUtf8 is tested first, then the fixed boxes, the one-row gate box and the rows
// that make up a box over several qubits. The tables hold factories or constructor texts instead
// of finished boxes, because opening a box changes it and closed and opened forms need separate
// objects. Widths count columns, not bytes, since the frame characters take three bytes each in
// UTF-8.
TEST(UlongToUtf8, WritesTheNonZeroBytesMostSignificantFirst) {
    // The argument holds the UTF-8 bytes of the character packed into one number: E2 94 80 is the
    // horizontal line.
    EXPECT_EQ(ulongToUtf8(0xE29480), "─");
    EXPECT_EQ(ulongToUtf8(0xE295A5), "╥");
    EXPECT_EQ(ulongToUtf8(42), "*");
    EXPECT_EQ(ulongToUtf8(0), "");
    // Zero bytes are skipped wherever they stand.
    EXPECT_EQ(ulongToUtf8(0xE2009480), "─");
    // Only the first and the last of the eight bytes are set, so the whole width of the value has
    // to be scanned.
    EXPECT_EQ(ulongToUtf8(0x4100000000000042UL), "AB");
}

// Where opened_top or opened_bottom equals the plain line, the box has no opening on that side and
// the setter must leave it unchanged. The lines of MeasureFrom, for example, never change, while
// SwapFrom opens only at the top because its bottom is already a line.
struct FixedBoxCase {
    const char* name;
    std::function<std::unique_ptr<DrawBox>()> make;
    std::string top, middle, bottom;
    int width;
    std::string opened_top, opened_bottom;  // after set_top_connected / set_bot_connected
};

TEST(FixedBoxes, DrawTheirLinesAndOpenOnlyWhereTheyHaveAnOpening) {
    const FixedBoxCase cases[] = {
        {"MeasureFrom", [] { return std::make_unique<MeasureFrom>(); }, " ┌─┐", "─┤M├", " └╥┘", 4, " ┌─┐", " └╥┘"},
        {"MeasureTo", [] { return std::make_unique<MeasureTo>(" 7"); }, "", "╩═", " 7", 2, "", " 7"},
        {"MeasureLine", [] { return std::make_unique<MeasureLine>(); }, "║", "╫", "║", 1, "║", "║"},
        {"SwapFrom", [] { return std::make_unique<SwapFrom>(); }, " ", "X", "│", 1, "│", "│"},
        {"SwapTo", [] { return std::make_unique<SwapTo>(); }, "│", "X", " ", 1, "│", "│"},
        {"ControlQuBit", [] { return std::make_unique<ControlQuBit>(); }, "  ", "*─", "  ", 2, "│ ", "│ "},
        {"ControlLine", [] { return std::make_unique<ControlLine>(); }, "│", "┼", "│", 1, "│", "│"},
        {"BarrierLine", [] { return std::make_unique<BarrierLine>(); }, "!", "!", "!", 1, "!", "!"},
        {"BarrierBridgeLine", [] { return std::make_unique<BarrierBridgeLine>(); }, " ", " ", " ", 1, " ", " "},
        {"LayerLine", [] { return std::make_unique<LayerLine>(); }, " ", " ", " ", 1, " ", " "},
        {"WrapLine", [] { return std::make_unique<WrapLine>(); }, ">", ">", ">", 1, ">", ">"},
        {"TimeSequenceLine", [] { return std::make_unique<TimeSequenceLine>(); }, ":", ":", ":", 0, ":", ":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = c.make();
        EXPECT_EQ(box->getTopStr(), c.top);
        EXPECT_EQ(box->getMidStr(), c.middle);
        EXPECT_EQ(box->getBotStr(), c.bottom);
        // The reported width is a value of its own and not measured from the lines:
        // TimeSequenceLine draws ':' but reports 0.
        EXPECT_EQ(box->getLen(), c.width);

        // A fresh box is opened at the top only, so the bottom must still show its closed form;
        // the next block does the reverse.
        auto up = c.make();
        up->set_top_connected();
        EXPECT_EQ(up->getTopStr(), c.opened_top);
        EXPECT_EQ(up->getMidStr(), c.middle);
        EXPECT_EQ(up->getBotStr(), c.bottom);

        auto down = c.make();
        down->set_bot_connected();
        EXPECT_EQ(down->getTopStr(), c.top);
        EXPECT_EQ(down->getBotStr(), c.opened_bottom);
    }
}

// The width stays 2, that of the middle line, even for the three-character label 123, which then
// reaches past it.
TEST(FixedBoxes, MeasureToKeepsItsWidthWhateverTheLabel) {
    for (const char* label : {" 0", "10", "123"}) {
        MeasureTo box(label);
        EXPECT_EQ(box.getBotStr(), label);
        EXPECT_EQ(box.getLen(), 2);
    }
}

// Marking the dot as a circuit control must not undo an opening made before it.
TEST(FixedBoxes, CircuitControlShowsTheSameDot) {
    ControlQuBit dot;
    dot.set_bot_connected();
    dot.set_to_circuit_control();
    EXPECT_EQ(dot.getMidStr(), "*─");
    EXPECT_EQ(dot.getBotStr(), "│ ");
}

struct GateBoxCase {
    std::string text;
    std::string top, middle, bottom;
    int width;
    std::string opened_top, opened_bottom;
};

// The opening stands at index width / 2, counted from 0: 3 / 2 = 1 for H, 4 / 2 = 2 for RX and 6 /
// 2 = 3 for CNOT. With an empty text the index is 1, so the opening replaces the right corner.
TEST(BoxOnQuWire, FramesTheTextAndOpensAtHalfItsWidth) {
    const GateBoxCase cases[] = {
        {"", "┌┐", "┤├", "└┘", 2, "┌┴", "└┬"},
        {"H", "┌─┐", "┤H├", "└─┘", 3, "┌┴┐", "└┬┘"},
        {"RX", "┌──┐", "┤RX├", "└──┘", 4, "┌─┴┐", "└─┬┘"},
        {"CNOT", "┌────┐", "┤CNOT├", "└────┘", 6, "┌──┴─┐", "└──┬─┘"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BoxOnQuWire box(c.text);
        EXPECT_EQ(box.getTopStr(), c.top);
        EXPECT_EQ(box.getMidStr(), c.middle);
        EXPECT_EQ(box.getBotStr(), c.bottom);
        EXPECT_EQ(box.getLen(), c.width);

        // Both sides are opened on one box here to show that the two openings do not disturb each
        // other.
        BoxOnQuWire both(c.text);
        both.set_top_connected();
        both.set_bot_connected();
        EXPECT_EQ(both.getTopStr(), c.opened_top);
        EXPECT_EQ(both.getMidStr(), c.middle);
        EXPECT_EQ(both.getBotStr(), c.opened_bottom);
    }
}

// The position counts characters, but the text is written byte by byte. Position 3 is already past
// the end, so nothing changes. At position 2 the corner offers three bytes, which take a, b and c;
// d has no room and raises the error.
TEST(BoxOnQuWire, SetStrStopsWithOutOfRangeAfterWritingWhatFits) {
    BoxOnQuWire box("H");
    std::string line = "┌─┐";
    EXPECT_THROW(box.setStr(line, 3, "┴"), std::out_of_range);
    EXPECT_EQ(line, "┌─┐");
    EXPECT_THROW(box.setStr(line, 2, "abcd"), std::out_of_range);
    EXPECT_EQ(line, "┌─abc");
}

struct SpanRowCase {
    const char* name;
    std::function<std::unique_ptr<DrawBox>()> make;
    std::string top, middle, bottom;
    int width;
};

// The first argument is the text that sets the width, the second the label of the row. The width
// is the text plus two blanks and one frame character on each side: 3 + 4 + 2 = 9 for RXX and 7
// for U.
TEST(SpanningRows, DrawTheirLinesAndIgnoreOpenings) {
    const SpanRowCase cases[] = {
        {"top RXX", [] { return std::make_unique<BoxMoreTopWire>("RXX", "0"); }, "┌───────┐", "┤0      ├",
         "│       │", 9},
        {"bottom RXX", [] { return std::make_unique<BoxMoreBotWire>("RXX", "1"); }, "│  RXX  │", "┤1      ├",
         "└───────┘", 9},
        {"middle U", [] { return std::make_unique<BoxMoreMidWire>("U", " "); }, "│     │", "┤  U  ├", "│     │",
         7},
        {"upper middle U", [] { return std::make_unique<BoxMoreMidTWire>("U", "2"); }, "│  U  │", "┤2    ├",
         "│     │", 7},
        {"lower middle U", [] { return std::make_unique<BoxMoreMidBWire>("U", " "); }, "│     │", "┤     ├",
         "│     │", 7},
        {"oracle bottom U", [] { return std::make_unique<BoxMoreOraBotWire>("U", "0"); }, "│     │", "┤0    ├",
         "└─────┘", 7},
        // A two-digit label widens the middle line only.
        {"label 10", [] { return std::make_unique<BoxMoreMidBWire>("U", "10"); }, "│     │", "┤10    ├",
         "│     │", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = c.make();
        // The openings are set before the lines are read, so the plain lines expected below prove
        // that these rows ignore them.
        box->set_top_connected();
        box->set_bot_connected();
        EXPECT_EQ(box->getTopStr(), c.top);
        EXPECT_EQ(box->getMidStr(), c.middle);
        EXPECT_EQ(box->getBotStr(), c.bottom);
        // For the label 10 the middle line is 8 columns long, yet the reported width stays 7.
        EXPECT_EQ(box->getLen(), c.width);
    }
}

}  // namespace
