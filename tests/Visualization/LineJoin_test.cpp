// Joining a row's bottom line with the next row's top line: every pair of the
// joining table, the one-column marks, plain text, "@" for unknown pairs and
// the tails of lines of different lengths.
#include <string>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Visualization/DrawPicture.h"

namespace {

std::string joined(const std::string& upper, std::string lower) {
    Kelvara3::DrawPicture picture(Kelvara3::QProg(), {}, 0);
    picture.merge(upper, lower);
    return lower;
}

struct JoinCase {
    std::string upper, lower, expected;
};

TEST(LineJoin, JoinsEveryPairOfTheTable) {
    const JoinCase cases[] = {
        {"└", "┌", "├"}, {"└", "┐", "┼"}, {"└", "─", "┴"}, {"┘", "┐", "┤"},
        {"┘", "┌", "┼"}, {"┘", "─", "┴"}, {"─", "┌", "┬"}, {"─", "┐", "┬"},
        {"│", "┴", "┴"}, {"┬", "│", "┬"}, {"╥", "║", "╥"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(c.upper, c.lower), c.expected) << c.upper << " over " << c.lower;
    }
}

TEST(LineJoin, ShowsAtSignForPairsWithoutAJoinedForm) {
    EXPECT_EQ(joined("┘", "┬"), "@");
    EXPECT_EQ(joined("┌", "└"), "@");
    EXPECT_EQ(joined(":", "X"), "@");
}

TEST(LineJoin, HandlesBlanksMarksAndText) {
    const JoinCase cases[] = {
        {"   ", "   ", "   "},
        {" ", "!", " "},          // a barrier below a blank disappears
        {"   ", "┌─┐", "┌─┐"},    // box characters below blanks
        {"└─┘", "   ", "└─┘"},    // box characters above blanks
        {"└─┘", "┌─┐", "├─┤"},    // two gate boxes in one column
        {"     ", "  RXX", "  RXX"},  // plain text below blanks, three bytes at a time
        {"│", "│", "│"},
        {":", ":", ":"},
        {":", " ", ":"},
        {"!", "!", "!"},
        {"!", " ", " "},
        {"!", "─", "─"},
        {"─", "!", "─"},
        {">", ">", ">"},
        {">ab", "   ", ">ab"},
        {"X", " ", "X"},
        {"├┤", "├┤", "├┤"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(c.upper, c.lower), c.expected) << "'" << c.upper << "' over '" << c.lower << "'";
    }
}

TEST(LineJoin, KeepsTheTailOfTheLongerLine) {
    EXPECT_EQ(joined("└─┘ ┌┐", "┌"), "├─┘ ┌┐");
    EXPECT_EQ(joined("─", "┌──"), "┬──");
    EXPECT_EQ(joined("", "┌─┐"), "┌─┐");
    EXPECT_EQ(joined("└─┘", ""), "└─┘");
}

}  // namespace
