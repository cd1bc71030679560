// Picture builder: the layer loop, the one-column fillers between layers,
// wrapping at the line width, and the picture text.
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "BoxChars.h"
#include "Core/Utilities/ForkSafeLock.h"
#include "Core/Utilities/MadeOnce.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/NodeHandlers.h"
#include "Visualization/WriteQCircuitTextFile.h"

namespace Kelvara3 {

namespace {

// Wrapping is considered only after a layer with more than this many layers
// still to come, so the last layers always stay on the segment they start on.
constexpr std::size_t kLayersKeptTogether = 3;

// A continuation row starts with this many bytes of its first segment's name:
// the label and "|0>" for labels of up to six characters.
constexpr std::size_t kContinuationNameBytes = 9;

// One writer per file name, each emptying its file on first use and counting
// its own pictures; kept until the process ends. Only the file written last
// stays open: a process that presents to many files must not use up its file
// descriptors (the others reopen their files to append).
std::mutex g_picture_files_mutex;
[[maybe_unused]] const bool g_picture_files_fork_safe = hold_across_fork<g_picture_files_mutex>();

using PictureWriters = std::map<std::string, std::unique_ptr<WriteQCircuitTextFile>>;
WriteQCircuitTextFile* g_last_writer = nullptr;

PictureWriters& picture_writers() {
    static Immortal<PictureWriters> writers;
    return writers.get([] { return PictureWriters(); });
}
[[maybe_unused]] const auto& g_writers_on_load = picture_writers();

void write_picture_file(const std::string& file_name, const std::string& text) {
    const std::lock_guard<std::mutex> lock(g_picture_files_mutex);
    PictureWriters& writers = picture_writers();
    WriteQCircuitTextFile*& last = g_last_writer;
    auto& writer = writers[file_name];
    if (!writer) {
        writer = std::make_unique<WriteQCircuitTextFile>(file_name);
    }
    if (last != nullptr && last != writer.get()) {
        last->close();
    }
    last = writer.get();
    writer->write(text);
}

template <class WireType>
void start_segment(DrawPicture::WireSegments& segments) {
    const std::string name = segments.front()->getMidLine().substr(0, kContinuationNameBytes);
    auto wire = std::make_shared<WireType>();
    wire->setName(name, name.size());
    segments.push_back(std::move(wire));
}

}  // namespace

void DrawPicture::draw_by_layer() {
    DrawByLayer handler(this);
    std::size_t remaining = m_layers.size();
    for (auto& layer : m_layers) {
        for (auto& op : layer) {
            if (op.valueless_by_exception()) {
                throw std::invalid_argument("Unknown QProgNodeType");
            }
            handler.handle_work(static_cast<QProgNodeType>(op.index()), op);
        }
        updateTextPicLen();
        append_layer_line();
        if (remaining > kLayersKeptTogether) {
            auto_wrap();
        }
        --remaining;
    }
    mergeLine();
}

void DrawPicture::updateTextPicLen() {
    const int longest = greatest_length();
    for (auto& entry : m_quantum_bit_wires) {
        entry.second.back()->updateWireLen(longest);
    }
}

void DrawPicture::append_to_all(const DrawBox& box) {
    const int column = greatest_length();
    for (auto& entry : m_quantum_bit_wires) {
        entry.second.back()->append(box, column);
    }
}

void DrawPicture::append_layer_line() { append_to_all(LayerLine()); }

void DrawPicture::append_wrap_line() { append_to_all(WrapLine()); }

void DrawPicture::append_time_sequence_line() {
    if (m_quantum_bit_wires.empty()) return;
    const int column = greatest_length();
    const std::string number = std::to_string(m_time_sequence);
    const std::size_t rest = number.size() - 1;

    TimeSequenceLine head;
    head.setLines(number, ":" + BoxChars::repeat(BoxChars::ch(BoxChars::kHorizontal), rest),
                  ":" + std::string(rest, ' '));
    head.setLen(static_cast<int>(number.size()));
    TimeSequenceLine mark;
    mark.setLen(1);

    auto it = m_quantum_bit_wires.begin();
    it->second.back()->append(head, column);
    for (++it; it != m_quantum_bit_wires.end(); ++it) {
        it->second.back()->append(mark, column);
    }
}

void DrawPicture::auto_wrap() {
    if (m_line_width == 0 || m_quantum_bit_wires.empty()) return;
    // The width is a threshold: a segment breaks after the layer that makes it
    // longer than the width, not before.
    const int length = m_quantum_bit_wires.begin()->second.back()->getWireLength();
    if (length <= 0 || static_cast<unsigned int>(length) <= m_line_width) return;

    append_wrap_line();
    for (auto& entry : m_quantum_bit_wires) start_segment<QuantumWire>(entry.second);
    for (auto& entry : m_class_bit_wires) start_segment<ClassWire>(entry.second);
}

std::string DrawPicture::present(const std::string& file_name) {
    std::string text = "\n";
    if (!m_quantum_bit_wires.empty()) {
        const std::size_t segments = m_quantum_bit_wires.begin()->second.size();
        for (std::size_t n = 0; n < segments; ++n) {
            for (auto& entry : m_quantum_bit_wires) text += entry.second.at(n)->draw();
            for (auto& entry : m_class_bit_wires) text += entry.second.at(n)->draw();
            text += "\n";
        }
    }
    if (!file_name.empty()) {
        write_picture_file(file_name, text);
    }
    return text;
}

}  // namespace Kelvara3
