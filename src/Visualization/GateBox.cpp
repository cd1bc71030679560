// Gate boxes: frames, the one-row box and the rows of spanning boxes.
#include "Visualization/GateBox.h"

#include "BoxChars.h"

using Kelvara3::BoxChars::ch;
using Kelvara3::BoxChars::repeat;
namespace chars = Kelvara3::BoxChars;

namespace {

// Stands in for a corner wherever the box goes on into the neighbouring row, so that the side runs
// through without a break.
constexpr unsigned long kSide = chars::kVertical;
// Spanning rows add two blanks on each side of the text and the frame.
constexpr int kSpanPadding = 4;

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// Middle line of most spanning rows: the label, then blanks for the text.
std::string labelled(const char* label, std::size_t n) { return std::string(label) + blanks(n + 3); }

// Two blanks on each side add up to kSpanPadding, so this line is as wide as the blank and
// horizontal lines of the other spanning pieces.
std::string centred(const std::string& text) { return "  " + text + "  "; }

// Counts text, padding and the two frame characters: "QFT" gives 3 + 4 + 2 = 9 columns.
int span_width(const std::string& text) { return static_cast<int>(text.size()) + kSpanPadding + 2; }

}  // namespace

// Puts the frame around three inner lines. The middle line gets junction characters, where the
// wire enters and leaves the box. The width is passed in because a string's size counts bytes, and
// a box-drawing character takes three of them for one column.
FramedBox::FramedBox(const Frame& frame, const std::string& top, const std::string& middle,
                     const std::string& bottom, int width)
    : DrawBox(ch(frame.top_left) + top + ch(frame.top_right),
              ch(chars::kVerticalLeft) + middle + ch(chars::kVerticalRight),
              ch(frame.bottom_left) + bottom + ch(frame.bottom_right)),
      m_fill(ch(chars::kHorizontal)),
      m_len(width) {}

// Overwrites bytes in place and keeps the line's length. Column 2 covers bytes 6 to 8, and at()
// throws std::out_of_range if the text would run past the end.
void FramedBox::setStr(std::string& line, int column, const std::string& text) {
    // Three bytes per column: only runs of box-drawing characters are addressed.
    const std::size_t start = 3 * static_cast<std::size_t>(column);
    for (std::size_t i = 0; i < text.size(); ++i) {
        line.at(start + i) = text[i];
    }
}

// Corners at both ends close the box within a single row.
BoxOnWire::BoxOnWire(const std::string& top, const std::string& middle, const std::string& bottom, int width)
    : FramedBox({chars::kDownRight, chars::kDownLeft, chars::kUpRight, chars::kUpLeft}, top, middle, bottom,
                width) {}

// Corners above and sides below: the box opens downwards into the next row.
BoxTopWire::BoxTopWire(const std::string& top, const std::string& middle, const std::string& bottom, int width)
    : FramedBox({chars::kDownRight, chars::kDownLeft, kSide, kSide}, top, middle, bottom, width) {}

// Sides in all four places, because a middle row has a neighbour of the same box above and below
// it.
BoxMidTopWire::BoxMidTopWire(const std::string& top, const std::string& middle, const std::string& bottom,
                             int width)
    : FramedBox({kSide, kSide, kSide, kSide}, top, middle, bottom, width) {}

BoxMidWire::BoxMidWire(const std::string& top, const std::string& middle, const std::string& bottom, int width)
    : FramedBox({kSide, kSide, kSide, kSide}, top, middle, bottom, width) {}

BoxMidBotWire::BoxMidBotWire(const std::string& top, const std::string& middle, const std::string& bottom,
                             int width)
    : FramedBox({kSide, kSide, kSide, kSide}, top, middle, bottom, width) {}

// Sides above and corners below close the box that a top piece began.
BoxBotWire::BoxBotWire(const std::string& top, const std::string& middle, const std::string& bottom, int width)
    : FramedBox({kSide, kSide, chars::kUpRight, chars::kUpLeft}, top, middle, bottom, width) {}

BoxBotOraWire::BoxBotOraWire(const std::string& top, const std::string& middle, const std::string& bottom,
                             int width)
    : FramedBox({kSide, kSide, chars::kUpRight, chars::kUpLeft}, top, middle, bottom, width) {}

// The horizontal lines have one character for each byte of the text, so a name of one-byte
// characters fits exactly: "H" gives a box of 3 columns.
BoxOnQuWire::BoxOnQuWire(const std::string& text)
    : BoxOnWire(repeat(ch(chars::kHorizontal), text.size()), text, repeat(ch(chars::kHorizontal), text.size()),
                static_cast<int>(text.size()) + 2),
      m_top_opening(ch(chars::kUpHorizontal)),
      m_bot_opening(ch(chars::kDownHorizontal)) {}

// The opening sits at half the width, the same offset that DrawPicture adds to start for dots and
// control lines. For "H" that is column 1, bytes 3 to 5 of the top line.
void BoxOnQuWire::set_top_connected() { setStr(m_top_str, m_len / 2, m_top_opening); }

void BoxOnQuWire::set_bot_connected() { setStr(m_bot_str, m_len / 2, m_bot_opening); }

// The bottom line is blank between the sides, since the box goes on below.
BoxMoreTopWire::BoxMoreTopWire(const std::string& text, const char* label)
    : BoxTopWire(repeat(ch(chars::kHorizontal), text.size() + kSpanPadding), labelled(label, text.size()),
                 blanks(text.size() + kSpanPadding), span_width(text)) {}

// Carries the name on its top line, which is the box's centre when the number of rows is even.
BoxMoreMidTWire::BoxMoreMidTWire(const std::string& text, const char* label)
    : BoxMidTopWire(centred(text), labelled(label, text.size()), blanks(text.size() + kSpanPadding),
                    span_width(text)) {}

// Carries the name on the wire line, for an odd number of rows. Label, blank, text and two blanks
// again make text size + 4 columns for a one-character label.
BoxMoreMidWire::BoxMoreMidWire(const std::string& text, const char* label)
    : BoxMidWire(blanks(text.size() + kSpanPadding), std::string(label) + " " + text + "  ",
                 blanks(text.size() + kSpanPadding), span_width(text)) {}

// A row away from the centre: it shows its label and no name.
BoxMoreMidBWire::BoxMoreMidBWire(const std::string& text, const char* label)
    : BoxMidBotWire(blanks(text.size() + kSpanPadding), labelled(label, text.size()),
                    blanks(text.size() + kSpanPadding), span_width(text)) {}

// The lower row of a two-row box, with the name on its top line, between the two wires.
BoxMoreBotWire::BoxMoreBotWire(const std::string& text, const char* label)
    : BoxBotWire(centred(text), labelled(label, text.size()),
                 repeat(ch(chars::kHorizontal), text.size() + kSpanPadding), span_width(text)) {}

// The closing row of a taller box, whose name already stands on the middle row.
BoxMoreOraBotWire::BoxMoreOraBotWire(const std::string& text, const char* label)
    : BoxBotOraWire(blanks(text.size() + kSpanPadding), labelled(label, text.size()),
                    repeat(ch(chars::kHorizontal), text.size() + kSpanPadding), span_width(text)) {}
