// The one place that writes a positioned error line and throws it.
#include "Compiler/CompilerError.h"

#include <iostream>

namespace CompilerParser {

void report_error(const std::string& message, std::shared_ptr<DebugInfo> where) {
    if (!where) where = input_position(0, 0);
    // One line, also for a message that ends its own (the evaluator's texts do).
    const bool ends_line = !message.empty() && message.back() == '\n';
    std::cerr << "Error at line " << where->line << ", column " << where->column << ": " << message
              << (ends_line ? "" : "\n");
    throw CompilerError(message, std::move(where));
}

std::shared_ptr<DebugInfo> input_position(std::uint64_t line, std::uint64_t column) {
    auto info = std::make_shared<DebugInfo>();
    info->line = line;
    info->column = column;
    info->file = "<input>";
    return info;
}

}  // namespace CompilerParser
