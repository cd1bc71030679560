// The picture file writer.
#include "Visualization/WriteQCircuitTextFile.h"

#include "Core/Utilities/ErrorReport.h"

namespace {

// Fixed place of the failure in the diagnostic line.
constexpr const char* kSource = "DrawText";
constexpr int kCannotOpenLine = 58;

constexpr const char* kBannerHead = "//-----------------------  QCircuit_";
constexpr const char* kBannerTail = " END -----------------------";

}  // namespace

// Binary mode: line breaks are written as the single byte "\n".
WriteQCircuitTextFile::WriteQCircuitTextFile(const std::string& file_name)
    : m_out(file_name, std::ios::out | std::ios::binary), m_file_name(file_name) {}

// Closes the stream if close() has not been called already.
WriteQCircuitTextFile::~WriteQCircuitTextFile() {
    if (m_out.is_open()) {
        m_out.close();
    }
}

// Appends one text to the file. After close() a further call opens the file again in append mode,
// which keeps the earlier texts.
void WriteQCircuitTextFile::write(const std::string& text) {
    if (!m_out.is_open() && m_count != 0) {
        // Clears error flags left on the stream, which would otherwise make the writes after
        // reopening fail.
        m_out.clear();
        m_out.open(m_file_name, std::ios::out | std::ios::app | std::ios::binary);
    }
    if (!m_out.is_open()) {
        Kelvara3::write_error_line(kSource, kCannotOpenLine, "write", "Can NOT open the output file: " + m_file_name);
        // Returns before m_count grows, so a failed write does not use up a number.
        return;
    }
    if (m_count != 0) {
        // The banner closes the previous text, hence the - 1: the second write first puts
        // "QCircuit_0 END" and then its own text.
        m_out << "\n\n\n" << kBannerHead << (m_count - 1) << kBannerTail << "\n\n\n";
    }
    m_out << text << "\n";
    // Hands the text to the system now, so that it can be read while the stream stays open.
    m_out.flush();
    ++m_count;
}

void WriteQCircuitTextFile::close() {
    if (m_out.is_open()) {
        m_out.close();
    }
}
