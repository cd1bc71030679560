// The core's one-line failure diagnostic; see ErrorReport.h.
#include "Core/Utilities/ErrorReport.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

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
    std::cerr << _file_name(source) << ' ' << line << ' ' << function << ' ' << message << std::endl;
}

void report_error(const char* source, int line, const char* function, const std::string& message) {
    write_error_line(source, line, function, message);
    throw std::runtime_error(message);
}

}  // namespace Kelvara3
