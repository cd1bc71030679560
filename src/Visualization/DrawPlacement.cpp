// Picture builder: the boxes each kind of operation puts on its rows.
#include <algorithm>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "DrawChecks.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/GateBox.h"
#include "Visualization/KelvaraOptions.h"

namespace Kelvara3 {

namespace {

// The qubits of an operation as row keys, ascending; repeats are kept.
template <class... Lists>
std::vector<int> sorted_keys(const Lists&... lists) {
    std::vector<int> keys;
    auto add = [&keys](const std::vector<std::size_t>& list) {
        // Each qubit index goes through row_key, so what comes out are keys of m_quantum_bit_wires
        // and no longer qubit numbers.
        for (std::size_t q : list) keys.push_back(row_key(q));
    };
    (add(lists), ...);
    // The drawing loops take qs[i - 1] and qs[i] as neighbours in the picture and fill the gap
    // between them, which needs ascending order: target 2 with controls 4 and 0 gives 0, 2, 4.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The box at column on every row from `from` to `to` - 1 that exists; only
// those rows are visited, however far apart the two qubits are.
void append_between(DrawPicture::WireMap& wires, int from, int to, const DrawBox& box, int column) {
    // Neighbouring rows leave nothing to fill: for keys 2 and 3 the callers pass from = 3 and to =
    // 3.
    if (from >= to) return;
    // The row at to belongs to the next qubit, which gets its own piece, so lower_bound stops just
    // before it.
    const auto end = wires.lower_bound(to);
    for (auto it = wires.lower_bound(from); it != end; ++it) {
        it->second.back()->append(box, column);
    }
}

// Each call makes a new dot because put() hands the box by non-const reference to
// set_connect_direction; a shared dot could carry one row's connections to the next.
ControlQuBit circuit_control() {
    ControlQuBit dot;
    dot.set_to_circuit_control();
    return dot;
}

// One-digit indices get a leading blank so that labels up to 99 are two columns wide: 7 gives " 7"
// and 12 gives "12".
std::string bit_label(std::size_t cbit) {
    return cbit < 10 ? " " + std::to_string(cbit) : std::to_string(cbit);
}

}  // namespace

// Extends name in place with the parameters and then the dagger mark. At precision 3, a daggered
// "RX" with angle 0.5 becomes "RX(0.500).dag". This has to happen before a box is built from the
// name, since the box takes its width from the text.
void DrawPicture::append_gate_param(std::string& name, const QProgOperation& op) {
    // An operation of another kind throws UnexpectedIndex here, before name is touched.
    const auto& gate = expect_alternative<QGate>(op);
    // operator[]: an erased option reads as 0 and is put back.
    const int precision = KelvaraOptions::cout_options()["precision"];
    const std::vector<double> parameters = gate.parameters();
    if (!parameters.empty()) {
        name += "(";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (i != 0) name += ", ";
            // The inner braces take the number of decimals from the second argument, so the option
            // applies without building a format string.
            name += fmt::format("{:.{}f}", parameters[i], precision);
        }
        name += ")";
    }
    if (gate.is_dagger()) {
        name += ".dag";
    }
}

// The connections must be set before the append, because Wire::append copies the box's three
// strings into the row at once and later changes to the box would not show.
void DrawPicture::put(int qubit, const std::vector<int>& qubits, DrawBox& box, int column) {
    set_connect_direction(qubit, qubits, box);
    current(qubit).append(box, column);
}

// Draws the name box on the first target's row and a dot on each control row, all placed from one
// common start column. With target 2 and control 0, row 0 gets a dot, row 2 the box, and row 1, if
// it exists, a piece of the control line. Targets after the first are not read.
void DrawPicture::append_single_gate(std::string name, const std::vector<std::size_t>& targets,
                                     const std::vector<std::size_t>& controls) {
    if (targets.empty()) {
        throw std::invalid_argument("append_single_gate: no target qubit.");
    }
    const int target = row_key(targets.front());
    const std::vector<int> qs = sorted_keys(std::vector<std::size_t>{targets.front()}, controls);
    for (int q : qs) current(q);  // every row first, so a failure draws nothing

    const int start = column_start(qs);
    // The box is built for a barrier too, since its length fixes the centre: "BARRIER" is 7 + 2 =
    // 9 columns long, so the mark stands at start + 4.
    BoxOnQuWire box(name);
    const int centre = start + box.getLen() / 2;
    // A barrier stands where the centre of a "BARRIER" box would be; no box is drawn.
    const bool barrier = name == "BARRIER";

    for (std::size_t i = 0; i < qs.size(); ++i) {
        const int q = qs[i];
        if (barrier) {
            BarrierLine mark;
            put(q, qs, mark, centre);
            // A repeated qubit gives two equal keys in a row, and there is no gap between them to
            // bridge.
            if (i != 0 && qs[i - 1] < q) append_barrier_line(qs[i - 1] + 1, q, centre);
            continue;
        }
        if (q == target) {
            put(q, qs, box, start);
        } else {
            ControlQuBit dot = circuit_control();
            // Dots go to the centre column and not to start, so that they line up with the opening
            // that BoxOnQuWire cuts at half its length.
            put(q, qs, dot, centre);
        }
        if (i != 0 && qs[i - 1] < q) append_ctrl_line(qs[i - 1] + 1, q, centre);
    }
}

// Like append_single_gate, but with a second source of dots: others holds the gate's own control
// qubits, controls the added ones. target is already a row key, while both lists hold qubit
// indices that sorted_keys still converts.
void DrawPicture::append_ctrl_gate(std::string name, int target, const std::vector<std::size_t>& others,
                                   const std::vector<std::size_t>& controls) {
    std::vector<int> qs = sorted_keys(others, controls);
    // upper_bound finds the place that keeps qs ascending, so no second sort is needed.
    qs.insert(std::upper_bound(qs.begin(), qs.end(), target), target);
    for (int q : qs) current(q);

    const int start = column_start(qs);
    BoxOnQuWire box(name);
    const int centre = start + box.getLen() / 2;

    for (std::size_t i = 0; i < qs.size(); ++i) {
        const int q = qs[i];
        if (q == target) {
            put(q, qs, box, start);
        } else {
            // The gate's own control (from its target list) and added controls
            // look the same.
            ControlQuBit dot = is_qubit_in_vec(q, controls) ? circuit_control() : ControlQuBit();
            put(q, qs, dot, centre);
        }
        if (i != 0 && qs[i - 1] < q) append_ctrl_line(qs[i - 1] + 1, q, centre);
    }
}

// Uses the first and the last entry of qubits as the two ends of the swap; the other rows in qs
// are controls and get dots.
void DrawPicture::append_swap_gate(std::string, const std::vector<std::size_t>& qubits,
                                   const std::vector<std::size_t>& controls) {
    if (qubits.empty()) {
        throw std::invalid_argument("append_swap_gate: no qubits.");
    }
    const int a = row_key(qubits.front());
    const int b = row_key(qubits.back());
    const std::vector<int> qs = sorted_keys(std::vector<std::size_t>{qubits.front(), qubits.back()}, controls);
    for (int q : qs) current(q);

    // Every piece stands at the start column; the swap's name is not shown.
    const int start = column_start(qs);
    // Rows are visited from the top, so the flag gives the upper end to whichever swap qubit has
    // the smaller key: for qubits {5, 2} row 2 gets SwapFrom and row 5 SwapTo.
    bool upper_end_drawn = false;
    for (std::size_t i = 0; i < qs.size(); ++i) {
        const int q = qs[i];
        if ((q == a || q == b) && !upper_end_drawn) {
            SwapFrom end;
            put(q, qs, end, start);
            upper_end_drawn = true;
        } else if (q == a || q == b) {
            SwapTo end;
            put(q, qs, end, start);
        } else {
            ControlQuBit dot = circuit_control();
            put(q, qs, dot, start);
        }
        if (i != 0 && qs[i - 1] < q) append_ctrl_line(qs[i - 1] + 1, q, start);
    }
}

void DrawPicture::append_double_gate(std::string name, const std::vector<std::size_t>& qubits) {
    append_spanning_box(name, qubits, false);
}

void DrawPicture::append_oracle_gate(std::string name, const std::vector<std::size_t>& qubits) {
    append_spanning_box(name, qubits, true);
}

// Draws one box over a closed range of rows, choosing a piece for each row by its position. The
// name appears once, at the box's centre: on the middle row's wire line when the number of rows is
// odd, and on the line between the two central rows when it is even.
void DrawPicture::append_spanning_box(const std::string& name, const std::vector<std::size_t>& qubits,
                                      bool oracle) {
    if (qubits.empty()) {
        return;
    }
    std::vector<int> gate_qubits;
    for (std::size_t q : qubits) gate_qubits.push_back(row_key(q));
    for (int q : gate_qubits) current(q);

    // Every row from the lowest to the highest qubit lies inside the box,
    // rows of qubits the gate does not touch included.
    const auto [lo, hi] = std::minmax_element(gate_qubits.begin(), gate_qubits.end());
    // lower_bound and upper_bound together give the range with both end rows included.
    const auto first = m_quantum_bit_wires.lower_bound(*lo);
    const auto last = m_quantum_bit_wires.upper_bound(*hi);
    std::vector<int> rows;
    for (auto it = first; it != last; ++it) rows.push_back(it->first);

    const int start = getMaxQuWireLength(first, last);
    // For an even count this is the lower of the two central rows: with 4 rows it is index 2, and
    // its top line is the centre of the box.
    const int middle = rows[rows.size() / 2];
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = rows[r];
        const auto pos = std::find(gate_qubits.begin(), gate_qubits.end(), row);
        // The label is the qubit's position in the given list, not its row: for qubits {5, 2} row
        // 5 shows 0 and row 2 shows 1.
        std::string label = pos == gate_qubits.end() ? " " : std::to_string(pos - gate_qubits.begin());
        Wire& wire = current(row);
        if (r == 0) {
            wire.append(BoxMoreTopWire(name, label.c_str()), start);
        } else if (r + 1 == rows.size()) {
            // A two-row box has no middle row, so this bottom piece carries the name on its top
            // line. The test has to come before the middle test, because with two rows the last
            // row is also rows[1].
            if (!oracle && rows.size() == 2) {
                wire.append(BoxMoreBotWire(name, label.c_str()), start);
            } else {
                wire.append(BoxMoreOraBotWire(name, label.c_str()), start);
            }
        } else if (row == middle) {
            // A two-qubit gate's middle row is never one of its qubits.
            if (!oracle) label = " ";
            if (rows.size() % 2 == 1) {
                wire.append(BoxMoreMidWire(name, label.c_str()), start);
            } else {
                wire.append(BoxMoreMidTWire(name, label.c_str()), start);
            }
        } else {
            wire.append(BoxMoreMidBWire(name, label.c_str()), start);
        }
    }
}

void DrawPicture::appendMeasure(const QMeasure& measure) {
    const int q = row_key(measure.get_qubit());
    // This call comes before the find below, whose result is dereferenced without a test.
    current(q);
    Wire& bits = classical();

    // The measurement line runs down across every row below the qubit.
    const auto from = m_quantum_bit_wires.find(q);
    const int start = getMaxQuWireLength(from, m_quantum_bit_wires.end());
    // The line runs two columns right of the start of the measurement box, and the same column is
    // used on the lower rows and on the classical row, so the pieces stand under each other.
    const int line_column = start + 2;
    from->second.back()->append(MeasureFrom(), start);
    bits.append(MeasureTo(bit_label(measure.get_cbit().index())), line_column);
    for (auto it = std::next(from); it != m_quantum_bit_wires.end(); ++it) {
        it->second.back()->append(MeasureLine(), line_column);
    }
}

void DrawPicture::append_ctrl_line(int from, int to, int column) {
    append_between(m_quantum_bit_wires, from, to, ControlLine(), column);
}

void DrawPicture::append_barrier_line(int from, int to, int column) {
    append_between(m_quantum_bit_wires, from, to, BarrierBridgeLine(), column);
}

}  // namespace Kelvara3
