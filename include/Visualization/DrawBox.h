// The boxes of a circuit picture: small blocks of three text lines (top,
// middle, bottom) that a wire appends to its own lines. This header holds the
// base, the character packing and the boxes whose lines do not depend on a
// gate name; the gate boxes are in GateBox.h.
//
// A column is one character cell. Box-drawing characters take three UTF-8
// bytes and one column; they are handled as integers of their UTF-8 bytes
// (U+2500 "─" is 0xE29480) and turned into text with ulongToUtf8.
#pragma once

#include <string>

namespace Kelvara3 {

// The non-zero bytes of value, most significant first: 0xE29480 gives "─",
// 42 gives "*", 0 the empty string.
std::string ulongToUtf8(unsigned long value);

class DrawBox {
public:
    DrawBox(const std::string& top, const std::string& middle, const std::string& bottom);
    virtual ~DrawBox() = default;

    virtual const std::string& getTopStr() const { return m_top_str; }
    virtual const std::string& getMidStr() const { return m_mid_str; }
    virtual const std::string& getBotStr() const { return m_bot_str; }

    // Open the box toward a vertical line arriving from above or below; most
    // boxes have no opening and stay as they are.
    virtual void set_top_connected() {}
    virtual void set_bot_connected() {}

    // Columns by which the box advances a wire.
    virtual int getLen() const = 0;

protected:
    std::string m_top_str;
    std::string m_mid_str;
    std::string m_bot_str;
};

}  // namespace Kelvara3

// Measurement box on the measured qubit's wire.
class MeasureFrom : public Kelvara3::DrawBox {
public:
    MeasureFrom();
    ~MeasureFrom() override = default;
    int getLen() const override { return 4; }
};

// End of a measurement line on the classical wire; the label (the classical
// bit) is its bottom line. Its top line is empty although it is two wide.
class MeasureTo : public Kelvara3::DrawBox {
public:
    explicit MeasureTo(const std::string& label);
    ~MeasureTo() override = default;
    int getLen() const override { return 2; }
};

// Measurement line crossing a quantum wire.
class MeasureLine : public Kelvara3::DrawBox {
public:
    MeasureLine();
    ~MeasureLine() override = default;
    int getLen() const override { return 1; }
};

// Upper end of a swap.
class SwapFrom : public Kelvara3::DrawBox {
public:
    SwapFrom();
    ~SwapFrom() override = default;
    void set_top_connected() override;
    void set_bot_connected() override;
    int getLen() const override { return 1; }
};

// Lower end of a swap.
class SwapTo : public Kelvara3::DrawBox {
public:
    SwapTo();
    ~SwapTo() override = default;
    void set_top_connected() override;
    void set_bot_connected() override;
    int getLen() const override { return 1; }
};

// Control dot.
class ControlQuBit : public Kelvara3::DrawBox {
public:
    ControlQuBit();
    ~ControlQuBit() override = default;
    void set_top_connected() override;
    void set_bot_connected() override;
    int getLen() const override { return 2; }
    void set_to_circuit_control();
};

// Vertical connector crossing a wire between the rows of one gate.
class ControlLine : public Kelvara3::DrawBox {
public:
    ControlLine();
    ~ControlLine() override = default;
    int getLen() const override { return 1; }
};

// Barrier mark on a wire.
class BarrierLine : public Kelvara3::DrawBox {
public:
    BarrierLine();
    ~BarrierLine() override = default;
    void set_top_connected() override;
    void set_bot_connected() override;
    int getLen() const override { return 1; }
};

// Blank column on a wire between two barrier rows.
class BarrierBridgeLine : public Kelvara3::DrawBox {
public:
    BarrierBridgeLine();
    ~BarrierBridgeLine() override = default;
    int getLen() const override { return 1; }
};

// Blank column after each layer.
class LayerLine : public Kelvara3::DrawBox {
public:
    LayerLine();
    ~LayerLine() override = default;
    int getLen() const override { return 1; }
};

// Mark at the end of a wrapped segment.
class WrapLine : public Kelvara3::DrawBox {
public:
    WrapLine();
    ~WrapLine() override = default;
    int getLen() const override { return 1; }
};

// Column of the time-sequence row; its user sets the lines and the width.
class TimeSequenceLine : public Kelvara3::DrawBox {
public:
    TimeSequenceLine();
    ~TimeSequenceLine() override = default;
    int getLen() const override { return m_len; }
    void setLines(const std::string& top, const std::string& middle, const std::string& bottom);
    void setLen(int len) { m_len = len; }

private:
    int m_len = 0;
};
