// Picture builder: construction, layers, rows and the small queries the
// placements share.
#include "Visualization/DrawPicture.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "BoxChars.h"
#include "DrawChecks.h"

namespace Kelvara3 {

namespace {

// Labels are padded to this many characters so that the "|0>" of every row
// up to qubit 9999 starts in the same column.
constexpr std::size_t kLabelWidth = 6;

// Bytes of a row name minus its columns: the one three-byte character at the
// end of every name counts one column.
constexpr std::size_t kNameExtraBytes = 2;

}  // namespace

// The config is moved into m_layer_config, so derived constructors must read that member and not
// their own parameter, which has been moved from.
AbstractDraw::AbstractDraw(const QProg& prog, LayerConfig config, unsigned int line_width)
    : m_prog(prog), m_layer_config(std::move(config)), m_line_width(line_width) {}

DrawPicture::DrawPicture(const QProg& prog, LayerConfig config, unsigned int line_width)
    : AbstractDraw(prog, std::move(config), line_width) {
    m_layers = m_prog.layers_of_operation(m_layer_config);
}

// The layers are taken from the circuit itself and then split by again_layer; the program
// constructor uses its layers as they come.
DrawPicture::DrawPicture(const QCircuit& circuit, LayerConfig config, unsigned int line_width)
    : AbstractDraw(QProg(), std::move(config), line_width) {
    m_prog << circuit;
    m_layers = circuit.layers_of_operation(m_layer_config);
    again_layer();
}

// Creates the first segment of every row and must run before drawing, because current() and
// classical() throw when a row is missing. The second list is not used: there is one classical
// row, whatever bits are given.
void DrawPicture::init(const std::vector<std::size_t>& qubits, const std::vector<std::size_t>&) {
    using BoxChars::ch;
    const std::string quantum_tail = "|0>" + ch(BoxChars::kHorizontal);
    const std::string classical_tail = " / " + ch(BoxChars::kDoubleHorizontal);

    for (std::size_t q : qubits) {
        const int key = row_key(q);
        // A repeated qubit keeps its first row, so callers may join target and control lists
        // without removing duplicates.
        if (m_quantum_bit_wires.count(key) != 0) {
            continue;
        }
        std::string label = fmt::format("q_{}:", q);
        // "q_3:" gets two spaces; a longer label such as "q_12345:" is kept whole and moves its
        // row's start to the right.
        if (label.size() < kLabelWidth) {
            label.append(kLabelWidth - label.size(), ' ');
        }
        const std::string name = label + quantum_tail;
        auto wire = std::make_shared<QuantumWire>();
        // The second argument is the width in columns: "q_0:  |0>" and the closing line character
        // take 12 bytes but 10 columns. The classical name below has the same size, so both kinds
        // of row start level.
        wire->setName(name, name.size() - kNameExtraBytes);
        m_quantum_bit_wires[key].push_back(std::move(wire));
    }

    if (m_class_bit_wires.count(0) == 0) {
        const std::string name = " c :  " + classical_tail;
        auto wire = std::make_shared<ClassWire>();
        wire->setName(name, name.size() - kNameExtraBytes);
        m_class_bit_wires[0].push_back(std::move(wire));
    }
}

// Splits each layer so that operations whose vertical lines would run through each other get
// separate columns. With operations on {0,2}, {1} and {3} in one layer, the first pass takes {0,2}
// and {3}, and {1} follows in a second pass because it lies between 0 and 2.
void DrawPicture::again_layer() {
    Layers relayered;
    for (auto& layer : m_layers) {
        std::vector<std::vector<std::size_t>> qubit_lists;
        qubit_lists.reserve(layer.size());
        for (const auto& op : layer) {
            std::vector<std::size_t> qs;
            std::vector<std::size_t> controls;
            if (const auto* gate = std::get_if<QGate>(&op)) {
                qs = gate->qubits();
                controls = gate->control_qubits();
            } else if (const auto* circuit = std::get_if<QCircuit>(&op)) {
                qs = circuit->qubits();
                controls = circuit->control_qubits();
            }
            // Controls count towards the span, since the connecting line reaches them as well.
            qs.insert(qs.end(), controls.begin(), controls.end());
            qubit_lists.push_back(std::move(qs));
        }

        // Passes over the layer: an operation joins the pass unless one of its
        // qubits lies in the span of an operation already chosen in it.
        while (true) {
            // Spans start empty in each pass, so the first operation still waiting is always
            // chosen and the loop comes to an end.
            std::vector<std::vector<std::size_t>> spans;
            std::vector<std::size_t> chosen;
            for (std::size_t k = 0; k < layer.size(); ++k) {
                if (qubit_lists[k].empty() || has_overlap(qubit_lists[k], spans)) {
                    continue;
                }
                chosen.push_back(k);
                const auto [lo, hi] = std::minmax_element(qubit_lists[k].begin(), qubit_lists[k].end());
                spans.push_back({*lo, *hi});
            }
            if (chosen.empty()) {
                break;
            }
            std::vector<QProgOperation> pass;
            pass.reserve(chosen.size());
            for (std::size_t k : chosen) {
                // An empty list marks the operation as placed, which keeps later passes away from
                // the moved-from element.
                qubit_lists[k].clear();
                pass.push_back(std::move(layer[k]));
            }
            relayered.push_back(std::move(pass));
        }
    }
    m_layers = std::move(relayered);
}

// Returns the newest segment of the row, the one still being drawn after a wrap. find() is used
// because operator[] would silently add an empty row.
Wire& DrawPicture::current(int qubit) {
    const auto it = m_quantum_bit_wires.find(qubit);
    if (it == m_quantum_bit_wires.end()) {
        throw std::out_of_range(fmt::format("The picture has no row for qubit {}.", qubit));
    }
    return *it->second.back();
}

Wire& DrawPicture::classical() {
    const auto it = m_class_bit_wires.find(0);
    if (it == m_class_bit_wires.end()) {
        throw std::out_of_range("The picture has no classical row.");
    }
    return *it->second.back();
}

// Measures only the newest segment of each row and returns -1 for an empty range.
int DrawPicture::getMaxQuWireLength(WireMap::iterator from, WireMap::iterator to) {
    int longest = -1;
    for (auto it = from; it != to; ++it) {
        longest = std::max(longest, it->second.back()->getWireLength());
    }
    return longest;
}

int DrawPicture::greatest_length() {
    return getMaxQuWireLength(m_quantum_bit_wires.begin(), m_quantum_bit_wires.end());
}

// Needs a non-empty list in ascending order. Rows between the first and last qubit count even if
// the operation does not use them, since its vertical line crosses them: for {1,4}, a longer row 2
// pushes the start to the right.
int DrawPicture::column_start(const std::vector<int>& sorted_qubits) {
    return getMaxQuWireLength(m_quantum_bit_wires.lower_bound(sorted_qubits.front()),
                              m_quantum_bit_wires.upper_bound(sorted_qubits.back()));
}

// Each span is a {lowest, highest} pair with both ends included: {0,2} overlaps qubit 2 but not
// qubit 3.
bool DrawPicture::has_overlap(const std::vector<std::size_t>& qubits,
                              const std::vector<std::vector<std::size_t>>& spans) {
    for (std::size_t q : qubits) {
        for (const auto& span : spans) {
            if (span.at(0) <= q && q <= span.at(1)) {
                return true;
            }
        }
    }
    return false;
}

bool DrawPicture::is_qubit_in_vec(int qubit, const std::vector<std::size_t>& qubits) {
    // Compares in a signed type, as a negative int would otherwise be converted to a huge unsigned
    // number.
    const auto wide = static_cast<long long>(qubit);
    return std::any_of(qubits.begin(), qubits.end(),
                       [wide](std::size_t q) { return static_cast<long long>(q) == wide; });
}

// Sorts both of the caller's vectors in place, as the binary search needs b in order. The result
// is ascending and keeps repeats: {3,1,1} without {3} gives {1,1}.
std::vector<std::size_t> DrawPicture::get_qvec_difference(std::vector<std::size_t>& a, std::vector<std::size_t>& b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::size_t> difference;
    for (std::size_t q : a) {
        if (!std::binary_search(b.begin(), b.end(), q)) {
            difference.push_back(q);
        }
    }
    return difference;
}

// Expects qubits in ascending order. For {1,3,5}, row 1 is joined below, row 5 above and row 3 on
// both sides; a single qubit has nothing to join.
void DrawPicture::set_connect_direction(const int& qubit, const std::vector<int>& qubits, DrawBox& box) {
    if (qubits.size() <= 1) {
        return;
    }
    if (qubit == qubits.front()) {
        box.set_bot_connected();
    } else if (qubit == qubits.back()) {
        box.set_top_connected();
    } else {
        box.set_bot_connected();
        box.set_top_connected();
    }
}

}  // namespace Kelvara3
