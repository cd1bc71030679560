// Gate boxes: the one-row box of a gate drawn on one wire, and the rows of a
// box that spans several adjacent wires (one row per wire, from the gate's
// lowest to its highest qubit). A gate box is as wide as its text in bytes
// plus its frame; gate names and parameter texts are ASCII.
#pragma once

#include <string>

#include "Visualization/DrawBox.h"

// Common body of the seven gate-box bases: each lays a frame around the
// inner text of its three lines, keeps the width its subclass computes, and
// can overwrite columns of a line in place.
class FramedBox : public Kelvara3::DrawBox {
public:
    ~FramedBox() override = default;
    int getLen() const override { return m_len; }

    // Stores text's bytes from byte 3 * column of line on; the column must lie
    // in a run of box-drawing characters. Throws std::out_of_range past the
    // end of the line, after writing the bytes that fit.
    virtual void setStr(std::string& line, int column, const std::string& text);

protected:
    struct Frame {
        unsigned long top_left, top_right, bottom_left, bottom_right;
    };
    FramedBox(const Frame& frame, const std::string& top, const std::string& middle, const std::string& bottom,
              int width);

    std::string m_fill;  // the character of the box's horizontal edges
    int m_len = 0;
};

// Frame bases; the middle line of each is framed by "┤" and "├".
class BoxOnWire : public FramedBox {  // ┌┐ over └┘
public:
    ~BoxOnWire() override = default;

protected:
    BoxOnWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

class BoxTopWire : public FramedBox {  // ┌┐ over ││
public:
    ~BoxTopWire() override = default;

protected:
    BoxTopWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

class BoxMidTopWire : public FramedBox {  // ││ over ││
public:
    ~BoxMidTopWire() override = default;

protected:
    BoxMidTopWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

class BoxMidWire : public FramedBox {  // ││ over ││
public:
    ~BoxMidWire() override = default;

protected:
    BoxMidWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

class BoxMidBotWire : public FramedBox {  // ││ over ││
public:
    ~BoxMidBotWire() override = default;

protected:
    BoxMidBotWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

class BoxBotWire : public FramedBox {  // ││ over └┘
public:
    ~BoxBotWire() override = default;

protected:
    BoxBotWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

class BoxBotOraWire : public FramedBox {  // ││ over └┘
public:
    ~BoxBotOraWire() override = default;

protected:
    BoxBotOraWire(const std::string& top, const std::string& middle, const std::string& bottom, int width);
};

// A gate on one wire: "┌─┐", "┤H├", "└─┘". Opened toward a vertical line, the
// edge column at width / 2 becomes "┴" (top) or "┬" (bottom), the column where
// the picture puts the control dots and connectors of the same gate.
class BoxOnQuWire : public BoxOnWire {
public:
    explicit BoxOnQuWire(const std::string& text);
    ~BoxOnQuWire() override = default;
    void set_top_connected() override;
    void set_bot_connected() override;

private:
    std::string m_top_opening;
    std::string m_bot_opening;
};

// Rows of a spanning box. The label is the wire's position in the gate's
// qubit list, or a blank; every row is the text's width plus 6. The text shows
// in the top line of BoxMoreMidTWire and BoxMoreBotWire (a line that lies
// between two wires once neighbouring lines are joined) and in the middle line
// of BoxMoreMidWire.
class BoxMoreTopWire : public BoxTopWire {
public:
    BoxMoreTopWire(const std::string& text, const char* label);
    ~BoxMoreTopWire() override = default;
};

class BoxMoreMidTWire : public BoxMidTopWire {
public:
    BoxMoreMidTWire(const std::string& text, const char* label);
    ~BoxMoreMidTWire() override = default;
};

class BoxMoreMidWire : public BoxMidWire {
public:
    BoxMoreMidWire(const std::string& text, const char* label);
    ~BoxMoreMidWire() override = default;
};

class BoxMoreMidBWire : public BoxMidBotWire {
public:
    BoxMoreMidBWire(const std::string& text, const char* label);
    ~BoxMoreMidBWire() override = default;
};

class BoxMoreBotWire : public BoxBotWire {
public:
    BoxMoreBotWire(const std::string& text, const char* label);
    ~BoxMoreBotWire() override = default;
};

class BoxMoreOraBotWire : public BoxBotOraWire {
public:
    BoxMoreOraBotWire(const std::string& text, const char* label);
    ~BoxMoreOraBotWire() override = default;
};
