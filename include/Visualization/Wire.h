// One row of a circuit picture: three text lines (top, middle, bottom) that
// grow to the right as boxes are appended. The middle line carries the wire
// itself; between boxes it is drawn with the wire's fill character.
#pragma once

#include <string>
#include <utility>

#include "Visualization/DrawBox.h"

namespace Kelvara3 {

class Wire {
public:
    explicit Wire(const std::string& fill);
    virtual ~Wire() = default;

    // Starts the wire: width blanks above and below, the name in the middle;
    // the length becomes width (the caller counts the name's columns).
    virtual void setName(const std::string& name, unsigned long width);

    // Pads the wire to column with fill, then adds the box's lines. A wire
    // already longer than column takes the box at its end. Returns column plus
    // the box's width.
    virtual int append(const DrawBox& box, int column);

    // Columns appended so far: where the next box would start.
    virtual int getWireLength() const;

    // The wire's printed lines; the bottom line is left out once it has been
    // joined into the next row's top line. Adds the line breaks to the stored
    // lines, so a wire is drawn once.
    virtual std::string draw();

    // Pads with fill up to end; the length becomes end even when it was larger.
    virtual void updateWireLen(int end);

    virtual void setMergedFlag(bool merged);

    virtual const std::string& getTopLine() const { return m_top_line; }
    virtual const std::string& getMidLine() const { return m_mid_line; }
    virtual const std::string& getBotLine() const { return m_bot_line; }

    // Replaces the top line by its join with the row above.
    void setTopLine(std::string line) { m_top_line = std::move(line); }

protected:
    std::string m_fill;
    std::string m_top_line;
    std::string m_mid_line;
    std::string m_bot_line;
    int m_len = 0;
    bool m_merged = false;

private:
    void pad_to(int end);
};

}  // namespace Kelvara3

// A qubit's row, drawn with "─".
class QuantumWire : public Kelvara3::Wire {
public:
    QuantumWire();
    ~QuantumWire() override = default;
};

// The classical register's row, drawn with "═".
class ClassWire : public Kelvara3::Wire {
public:
    ClassWire();
    ~ClassWire() override = default;
};
