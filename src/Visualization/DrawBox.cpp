// Character packing and the boxes whose lines do not depend on a gate name.
#include "Visualization/DrawBox.h"

#include "BoxChars.h"

namespace Kelvara3 {

// Unpacks characters stored as integers and sets the three text lines of each drawing box. A box
// starts with the lines for its unconnected or default form, and the connecting setters then
// replace its top or bottom line so that it meets the vertical line of a neighbouring row.
std::string ulongToUtf8(unsigned long value) {
    std::string text;
    // Goes from the highest byte to the lowest and drops zero bytes: 0xE29480 gives the three
    // bytes E2 94 80, '*' gives one byte, and 0 gives an empty string.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((value >> shift) & 0xFFu);
        if (byte != 0) {
            text.push_back(static_cast<char>(byte));
        }
    }
    return text;
}

DrawBox::DrawBox(const std::string& top, const std::string& middle, const std::string& bottom)
    : m_top_str(top), m_mid_str(middle), m_bot_str(bottom) {}

}  // namespace Kelvara3

using namespace Kelvara3::BoxChars;

// The bottom edge carries a double-line joint, where the line down to the classical row begins.
MeasureFrom::MeasureFrom()
    : DrawBox(" " + ch(kDownRight) + ch(kHorizontal) + ch(kDownLeft),
              ch(kHorizontal) + ch(kVerticalLeft) + "M" + ch(kVerticalRight),
              " " + ch(kUpRight) + ch(kDownDoubleHorizontal) + ch(kUpLeft)) {}

MeasureTo::MeasureTo(const std::string& label)
    : DrawBox("", ch(kDoubleUpHorizontal) + ch(kDoubleHorizontal), label) {}

MeasureLine::MeasureLine() : DrawBox(ch(kDoubleVertical), ch(kDoubleVerticalHorizontal), ch(kDoubleVertical)) {}

// Already joined downwards, while SwapTo is joined upwards; the setters add the other side when
// more rows are connected.
SwapFrom::SwapFrom() : DrawBox(" ", "X", ch(kVertical)) {}
void SwapFrom::set_top_connected() { m_top_str = ch(kVertical); }
void SwapFrom::set_bot_connected() { m_bot_str = ch(kVertical); }

SwapTo::SwapTo() : DrawBox(ch(kVertical), "X", " ") {}
void SwapTo::set_top_connected() { m_top_str = ch(kVertical); }
void SwapTo::set_bot_connected() { m_bot_str = ch(kVertical); }

// All three lines are two columns wide, so the setters pad the vertical line with a space to keep
// it under the star.
ControlQuBit::ControlQuBit() : DrawBox("  ", Kelvara3::ulongToUtf8('*') + ch(kHorizontal), "  ") {}
void ControlQuBit::set_top_connected() { m_top_str = ch(kVertical) + " "; }
void ControlQuBit::set_bot_connected() { m_bot_str = ch(kVertical) + " "; }
void ControlQuBit::set_to_circuit_control() { m_mid_str = Kelvara3::ulongToUtf8('*') + ch(kHorizontal); }

ControlLine::ControlLine() : DrawBox(ch(kVertical), ch(kCross), ch(kVertical)) {}

// The line already reaches both neighbours, so connecting it changes nothing.
BarrierLine::BarrierLine() : DrawBox("!", "!", "!") {}
void BarrierLine::set_top_connected() { m_top_str = "!"; }
void BarrierLine::set_bot_connected() { m_bot_str = "!"; }

BarrierBridgeLine::BarrierBridgeLine() : DrawBox(" ", " ", " ") {}

LayerLine::LayerLine() : DrawBox(" ", " ", " ") {}

WrapLine::WrapLine() : DrawBox(">", ">", ">") {}

TimeSequenceLine::TimeSequenceLine() : DrawBox(":", ":", ":") {}

// Lets the first row show a number in place of the colon; for 12 the lines are "12", a colon with
// one dash, and a colon with one space.
void TimeSequenceLine::setLines(const std::string& top, const std::string& middle, const std::string& bottom) {
    m_top_str = top;
    m_mid_str = middle;
    m_bot_str = bottom;
}
