// Positioned errors of the text front end: where the offending text stood
// (line, column, input name and the include that opened the input) and the
// exception the scanner, the parser and the expression nodes throw after
// writing their "Error at line" report.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace CompilerParser {

struct DebugInfo {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string file;                   // "<input>" for text given directly
    std::shared_ptr<DebugInfo> parent;  // the include position; empty at top level
};

// what() is the message alone; the position travels in debugInfo().
class CompilerError : public std::runtime_error {
public:
    CompilerError(const std::string& message, std::shared_ptr<DebugInfo> debug_info)
        : std::runtime_error(message), m_message(message), m_debug_info(std::move(debug_info)) {}

    const std::string& message() const { return m_message; }
    const std::shared_ptr<DebugInfo>& debugInfo() const { return m_debug_info; }

private:
    std::string m_message;
    std::shared_ptr<DebugInfo> m_debug_info;
};

// Writes "Error at line L, column C: <message>" on the error stream, ending
// the line unless the message ends it, and throws the message as a
// CompilerError at that position.
[[noreturn]] void report_error(const std::string& message, std::shared_ptr<DebugInfo> where);

// A position in text given directly (no file, no include).
std::shared_ptr<DebugInfo> input_position(std::uint64_t line, std::uint64_t column);

}  // namespace CompilerParser
