// The text picture of a circuit or program: one row (wire) per qubit and one
// for the classical register, the operations split into layers (columns),
// each operation placed as boxes on the rows it touches. Rows are broken into
// segments at the line width and neighbouring rows are joined into one line
// before the picture is presented as text.
//
// Use: construct, set_param_show, init, draw_by_layer, present, once each;
// nothing is reset between calls.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/LayerTypes.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgOperation.h"
#include "Visualization/DrawBox.h"
#include "Visualization/Wire.h"

namespace Kelvara3 {

class AbstractDraw {
public:
    AbstractDraw(const QProg& prog, LayerConfig config, unsigned int line_width);
    virtual ~AbstractDraw() = default;

    virtual void init(const std::vector<std::size_t>& qubits, const std::vector<std::size_t>& cbits) = 0;
    virtual void draw_by_layer() = 0;
    virtual std::string present(const std::string& file_name) = 0;

protected:
    QProg m_prog;
    LayerConfig m_layer_config;
    unsigned int m_line_width;  // a threshold in columns; 0: no wrapping
};

class DrawPicture : public AbstractDraw {
public:
    using WireSegments = std::vector<std::shared_ptr<Wire>>;
    using WireMap = std::map<int, WireSegments>;
    using Layers = std::vector<std::vector<QProgOperation>>;

    DrawPicture(const QProg& prog, LayerConfig config, unsigned int line_width);
    // Lays out the circuit, then re-forms its layers (again_layer).
    DrawPicture(const QCircuit& circuit, LayerConfig config, unsigned int line_width);
    ~DrawPicture() override = default;

    // One row per distinct qubit, ascending whatever the order given; cbits is
    // not read (all classical bits share one row).
    void init(const std::vector<std::size_t>& qubits, const std::vector<std::size_t>& cbits) override;
    // Places every layer, pads, wraps and finally joins neighbouring rows.
    void draw_by_layer() override;
    // "\n", then every segment's rows and an empty line. A non-empty file name
    // also writes the text to that picture file.
    std::string present(const std::string& file_name) override;

    // Show parameters and the ".dag" mark in gate boxes.
    void set_param_show(bool show) { m_param_show = show; }
    bool param_show() const { return m_param_show; }
    void set_draw_encoding(std::string encoding) { m_encoding = std::move(encoding); }
    // Splits each layer further so that no operation's qubits fall in the span
    // of an operation chosen before it in the same pass.
    void again_layer();

    // Placement of one operation (the picture must have a row for every qubit
    // it touches, else std::out_of_range).
    void append_single_gate(std::string name, const std::vector<std::size_t>& targets,
                            const std::vector<std::size_t>& controls);
    void append_ctrl_gate(std::string name, int target, const std::vector<std::size_t>& others,
                          const std::vector<std::size_t>& controls);
    void append_swap_gate(std::string name, const std::vector<std::size_t>& qubits,
                          const std::vector<std::size_t>& controls);
    void append_double_gate(std::string name, const std::vector<std::size_t>& qubits);
    void append_oracle_gate(std::string name, const std::vector<std::size_t>& qubits);
    void appendMeasure(const QMeasure& measure);
    // Vertical connectors on the rows of qubits from .. to - 1 that exist.
    void append_ctrl_line(int from, int to, int column);
    void append_barrier_line(int from, int to, int column);
    // "(p1, p2, ...)" at the "precision" print option, then ".dag" when daggered.
    void append_gate_param(std::string& name, const QProgOperation& op);
    // Opens the box toward the neighbours of qubit in the sorted list qubits.
    void set_connect_direction(const int& qubit, const std::vector<int>& qubits, DrawBox& box);

    int getMaxQuWireLength(WireMap::iterator from, WireMap::iterator to);
    bool has_overlap(const std::vector<std::size_t>& qubits, const std::vector<std::vector<std::size_t>>& spans);
    bool is_qubit_in_vec(int qubit, const std::vector<std::size_t>& qubits);
    // Sorts both lists and returns the elements of a not in b, ascending.
    std::vector<std::size_t> get_qvec_difference(std::vector<std::size_t>& a, std::vector<std::size_t>& b);

    // Layer loop helpers.
    void updateTextPicLen();
    void append_layer_line();
    void append_wrap_line();
    void append_time_sequence_line();
    void auto_wrap();
    // Replaces lower by the join of a row's bottom line (upper) with the next
    // row's top line.
    void merge(const std::string& upper, std::string& lower);
    void mergeLine();

    const Layers& layers() const { return m_layers; }
    const WireMap& quantum_wires() const { return m_quantum_bit_wires; }
    const WireMap& class_wires() const { return m_class_bit_wires; }

private:
    Wire& current(int qubit);
    Wire& classical();
    int greatest_length();
    int column_start(const std::vector<int>& sorted_qubits);
    // Opens the box toward its neighbours in qubits and appends it at column.
    void put(int qubit, const std::vector<int>& qubits, DrawBox& box, int column);
    void append_to_all(const DrawBox& box);
    void append_spanning_box(const std::string& name, const std::vector<std::size_t>& qubits, bool oracle);

    WireMap m_quantum_bit_wires;
    WireMap m_class_bit_wires;
    int m_time_sequence = 0;
    QProg m_spare_prog;
    Layers m_layers;
    bool m_param_show = false;
    std::string m_encoding = "gbk";
};

}  // namespace Kelvara3
