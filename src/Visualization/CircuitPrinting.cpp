// The stream operators of circuits and programs.
#include "Visualization/CircuitPrinting.h"

#include <string>
#include <vector>

#include "Visualization/DrawPicture.h"
#include "Visualization/KelvaraOptions.h"

namespace Kelvara3 {

namespace {

// Prints circuits and programs as text pictures. Both operators read the print options, build a
// DrawPicture and hand it to draw(), which creates the rows before the layers are drawn and then
// collects the text. The picture is finished before anything reaches the stream, so a failure
// while drawing writes nothing.
struct PrintOptions {
    bool param_show;
    unsigned int line_width;
};

// operator[]: an erased option reads as 0 and is put back.
PrintOptions read_print_options() {
    auto& options = KelvaraOptions::cout_options();
    return {options["param_show"] != 0, static_cast<unsigned int>(options["linewidth"])};
}

// Every nested circuit and program is drawn by its gates.
LayerConfig expand_everything() { return {{"all", 1}}; }

std::string draw(DrawPicture& picture, bool param_show, const std::vector<std::size_t>& qubits,
                 const std::vector<std::size_t>& cbits) {
    picture.set_param_show(param_show);
    // Without qubits the picture still gets a row for qubit 0, since present() gives only a line
    // break when there are no rows.
    picture.init(qubits.empty() ? std::vector<std::size_t>{0} : qubits, cbits);
    picture.draw_by_layer();
    return picture.present("");
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const QCircuit& circuit) {
    const PrintOptions options = read_print_options();
    QCircuit gates;
    // The circuit is rebuilt from its single gates, so the picture lays out gates rather than
    // nested circuits.
    for (auto& gate : circuit.gate_operations(false)) {
        gates << std::move(gate);
    }
    DrawPicture picture(gates, expand_everything(), options.line_width);

    // The circuit's own control qubits need rows too. A qubit found in both lists does no harm, as
    // init skips repeats.
    std::vector<std::size_t> rows = circuit.qubits();
    const std::vector<std::size_t> controls = circuit.control_qubits();
    rows.insert(rows.end(), controls.begin(), controls.end());
    const std::string text = draw(picture, options.param_show, rows, rows);
    stream << text;
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const QProg& prog) {
    const PrintOptions options = read_print_options();
    DrawPicture picture(prog.flatten(), expand_everything(), options.line_width);
    const std::string text = draw(picture, options.param_show, prog.qubits(), prog.cbits());
    stream << text;
    return stream;
}

}  // namespace Kelvara3
