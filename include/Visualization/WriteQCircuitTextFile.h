// Picture file: the pictures of one process written one after the other to a
// named file, each after the first preceded by a banner that closes the one
// before and carries its number.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

class WriteQCircuitTextFile {
public:
    // Opens (and empties) the file; a failure is reported by each write.
    explicit WriteQCircuitTextFile(const std::string& file_name);
    ~WriteQCircuitTextFile();

    WriteQCircuitTextFile(const WriteQCircuitTextFile&) = delete;
    WriteQCircuitTextFile& operator=(const WriteQCircuitTextFile&) = delete;

    // Writes the banner (from the second picture on), the text and "\n", and
    // flushes. When the file could not be opened, writes the error line to
    // the standard error stream instead; nothing is thrown.
    void write(const std::string& text);
    // Closes the file. A writer that has written before opens it again on its
    // next write and appends, so its count and banners go on; one whose file
    // could not be opened keeps reporting the failure.
    void close();

private:
    std::ofstream m_out;
    std::uint32_t m_count = 0;
    std::string m_file_name;
};
