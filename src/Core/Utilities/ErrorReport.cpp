// The core's one-line failure diagnostic; see ErrorReport.h.
#include "Core/Utilities/ErrorReport.h"

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace Kelvara3 {

std::string _file_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        return std::string(slash + 1);
    }
    const char* backslash = std::strrchr(path, '\\');
    if (backslash != nullptr) {
        return std::string(backslash + 1);
    }
    return std::string(path);
}

void write_error_line(const char* source, int line, const char* function, const std::string& message) {
    // One write of the whole line: lines that several threads report at once
    // stay whole instead of interleaving piece by piece.
    const std::string text =
        _file_name(source) + ' ' + std::to_string(line) + ' ' + function + ' ' + message + '\n';
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

void report_error(const char* source, int line, const char* function, const std::string& message) {
    write_error_line(source, line, function, message);
    throw std::runtime_error(message);
}

}  // namespace Kelvara3
