// Joining a row's bottom line with the next row's top line, so that the lines
// between two wires are printed once.
#include <cstdint>

#include "BoxChars.h"
#include "Visualization/DrawPicture.h"

namespace Kelvara3 {

namespace {

using namespace BoxChars;

// Upper character over lower character, and the character they join into.
struct Join {
    // The values are UTF-8 bytes packed high byte first, the form Cell builds, so they can be
    // compared with packed directly.
    unsigned long upper, lower, result;
};
// The order within a pair matters: the upper character comes from the row above. A lower left
// corner above an upper left corner, for example, becomes one side with a branch to the right.
constexpr Join kJoins[] = {
    {kUpRight, kDownRight, kVerticalRight},
    {kUpRight, kDownLeft, kCross},
    {kUpRight, kHorizontal, kUpHorizontal},
    {kUpLeft, kDownLeft, kVerticalLeft},
    {kUpLeft, kDownRight, kCross},
    {kUpLeft, kHorizontal, kUpHorizontal},
    {kHorizontal, kDownRight, kDownHorizontal},
    {kHorizontal, kDownLeft, kDownHorizontal},
    {kVertical, kUpHorizontal, kUpHorizontal},
    {kDownHorizontal, kVertical, kDownHorizontal},
    {kDownDoubleHorizontal, kDoubleVertical, kDownDoubleHorizontal},
};

// The up to three bytes of line from pos on, as text and packed.
struct Cell {
    std::string text;
    unsigned long packed = 0;

    // substr cuts the text short at the end of the line, so fewer than three bytes may be held;
    // pos must not exceed the line's size. The unsigned byte type keeps the high bytes of UTF-8
    // from being sign-extended while packing.
    Cell(const std::string& line, std::size_t pos) : text(line.substr(pos, 3)) {
        for (unsigned char byte : text) packed = (packed << 8) | byte;
    }
    // The size test comes first, so marks and shortened tails are never taken for box characters.
    bool is_box() const { return text.size() == 3 && packed >= kBoxFirst && packed <= kBoxLast; }
};

// Marks of one byte that stand for one column in both lines.
bool is_mark(char c) { return c == ' ' || c == ':' || c == '!' || c == '>'; }

}  // namespace

// Walks both lines column by column and leaves the joined line in lower. i and j are byte
// positions and move separately, because one column takes one byte for a blank or mark and three
// for a box-drawing character.
void DrawPicture::merge(const std::string& upper, std::string& lower) {
    if (upper.empty()) return;
    if (lower.empty()) {
        lower = upper;
        return;
    }
    std::string joined;
    joined.reserve(std::max(upper.size(), lower.size()));
    std::size_t i = 0;
    std::size_t j = 0;
    const std::string line = ch(kHorizontal);
    while (i < upper.size() && j < lower.size()) {
        const char u = upper[i];
        const char l = lower[j];
        const Cell u3(upper, i);
        const Cell l3(lower, j);
        // Three bytes is the usual step; the branches that pair a one-byte mark with a box
        // character shorten one side.
        std::size_t step_i = 3;
        std::size_t step_j = 3;
        if (u == ' ') {
            if (l == ' ' || l == '!') {
                joined += ' ';
                step_i = step_j = 1;
            } else if (l3.is_box()) {
                joined += l3.text;
                // One blank above matches one box character below: one byte is passed in the upper
                // line and three in the lower.
                step_i = 1;
            } else {
                // Other text, such as a gate name, is taken three one-byte columns at a time, and
                // three blanks are passed above. The two blanks that centred() puts after a name
                // keep the last group inside the frame: a four-letter name is read as three
                // letters, then one letter and two blanks.
                joined += l3.text;
            }
        } else if (u == ':' && (l == ':' || l == ' ')) {
            joined += ':';
            step_i = step_j = 1;
        } else if (u == '!' && l == '!') {
            joined += '!';
            step_i = step_j = 1;
        } else if (u == '!' && l == ' ') {
            // A '!' next to a blank is dropped, whichever of the two lines holds it.
            joined += ' ';
            step_i = step_j = 1;
        } else if (u == '>' && l == '>') {
            joined += '>';
            step_i = step_j = 1;
        } else if (u == '>' && l == ' ') {
            joined += u3.text;
        } else if (!is_mark(u) && l == ' ') {
            joined += u3.text;
            // A box character above a blank is one column, so the lower line moves by one byte;
            // three bytes of plain text move both lines by three.
            if (u3.is_box()) step_j = 1;
        } else if (u == '!' && l3.text == line) {
            joined += line;
            step_i = 1;
        } else if (u3.text == l3.text) {
            joined += l3.text;
        } else if (u3.text == line && l == '!') {
            joined += line;
            step_j = 1;
        } else {
            // Stands in the picture where two different characters meet and kJoins has no entry
            // for the pair.
            std::string result = "@";
            for (const Join& join : kJoins) {
                if (join.upper == u3.packed && join.lower == l3.packed) {
                    result = ch(join.result);
                    break;
                }
            }
            joined += result;
        }
        i += step_i;
        j += step_j;
    }
    // The longer line's tail has nothing to join with and is copied as it is.
    if (j >= lower.size() && i < upper.size()) {
        joined.append(upper, i, std::string::npos);
    } else if (j < lower.size()) {
        joined.append(lower, j, std::string::npos);
    }
    lower = std::move(joined);
}

// Joins each row's bottom line into the top line of the row below, segment by segment, going
// through the quantum rows and then the classical ones. For rows q0, q1 and c, q0 and q1 are
// flagged as merged and c keeps its own bottom line. It must run before Wire::draw, which adds
// line breaks to the stored lines.
void DrawPicture::mergeLine() {
    if (m_quantum_bit_wires.empty()) return;
    // The first row sets the number of segments; at(n) throws if another row has fewer.
    const std::size_t segments = m_quantum_bit_wires.begin()->second.size();
    for (std::size_t n = 0; n < segments; ++n) {
        Wire* above = m_quantum_bit_wires.begin()->second[n].get();
        auto join_into = [this, &above](Wire& below) {
            std::string top = below.getTopLine();
            merge(above->getBotLine(), top);
            below.setTopLine(std::move(top));
            // Makes draw() leave out the upper row's bottom line, which is now part of the top
            // line below it.
            above->setMergedFlag(true);
            above = &below;
        };
        for (auto it = std::next(m_quantum_bit_wires.begin()); it != m_quantum_bit_wires.end(); ++it) {
            join_into(*it->second.at(n));
        }
        for (auto& entry : m_class_bit_wires) {
            join_into(*entry.second.at(n));
        }
    }
}

}  // namespace Kelvara3
