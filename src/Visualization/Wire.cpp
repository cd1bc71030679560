// Rows of a circuit picture.
#include "Visualization/Wire.h"

#include "BoxChars.h"

namespace Kelvara3 {

Wire::Wire(const std::string& fill) : m_fill(fill) {}

// The top and bottom lines get width blanks while the middle line gets the name as it is, so the
// name must already fill width columns for the three lines to stay level.
void Wire::setName(const std::string& name, unsigned long width) {
    m_top_line.append(width, ' ');
    m_bot_line.append(width, ' ');
    m_mid_line += name;
    m_len = static_cast<int>(width);
}

// Does nothing when the row already reaches end. Otherwise the middle line is extended with the
// wire's character and the outer lines with blanks.
void Wire::pad_to(int end) {
    for (; m_len < end; ++m_len) {
        m_top_line += ' ';
        m_mid_line += m_fill;
        m_bot_line += ' ';
    }
}

// Brings the row up to column first, so boxes appended to different rows with the same column line
// up.
int Wire::append(const DrawBox& box, int column) {
    pad_to(column);
    m_top_line += box.getTopStr();
    m_mid_line += box.getMidStr();
    m_bot_line += box.getBotStr();
    m_len += box.getLen();
    return column + box.getLen();
}

int Wire::getWireLength() const { return m_len; }

// Adds line breaks to the stored lines themselves, so a second call would print extra ones.
std::string Wire::draw() {
    m_top_line += '\n';
    m_mid_line += '\n';
    if (m_merged) {
        return m_top_line + m_mid_line;
    }
    m_bot_line += '\n';
    return m_top_line + m_mid_line + m_bot_line;
}

void Wire::updateWireLen(int end) {
    pad_to(end);
    m_len = end;
}

void Wire::setMergedFlag(bool merged) { m_merged = merged; }

}  // namespace Kelvara3

QuantumWire::QuantumWire() : Wire(Kelvara3::ulongToUtf8(Kelvara3::BoxChars::kHorizontal)) {}

ClassWire::ClassWire() : Wire(Kelvara3::ulongToUtf8(Kelvara3::BoxChars::kDoubleHorizontal)) {}
