// Failure reporting shared by the whole core: one diagnostic line on the
// standard error stream, then a std::runtime_error carrying the message alone.
// Line numbers are passed as constants by the caller because they are part of
// the observable diagnostic and must not move when the source is edited.
#pragma once

#include <string>

namespace Kelvara3 {

// Base name of a source path: the text after the last '/', or, when there is
// none, after the last backslash; the whole path when it holds neither.
std::string _file_name(const char* path);

// Writes "<base name of source> <line> <function> <message>" to std::cerr in
// one write and flushes, so concurrent reports never interleave within a line;
// for failures that are reported but let the operation go on.
void write_error_line(const char* source, int line, const char* function, const std::string& message);

// write_error_line, then throws std::runtime_error(message).
[[noreturn]] void report_error(const char* source, int line, const char* function,
                               const std::string& message);

}  // namespace Kelvara3
