// Helpers of the drawing tests: golden text written with "·" for blanks, the
// lines of a printed picture, columns of a UTF-8 line and a UTF-8 validity check.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace picture_text {

// "·" (U+00B7) stands for a blank in golden text, as in the pictures' docs.
inline std::string blanks_from_dots(const std::string& text) {
    static const std::string dot = "\xC2\xB7";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, dot.size(), dot) == 0) {
            out += ' ';
            i += dot.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// "\n" followed by every line and its "\n".
inline std::string picture(const std::vector<std::string>& dotted_lines) {
    std::string text = "\n";
    for (const auto& line : dotted_lines) text += blanks_from_dots(line) + "\n";
    return text;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// What `stream << value` writes: the picture of a circuit or program.
template <class T>
std::string printed(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The middle line (the one with the row's name) of every qubit row.
inline std::vector<std::string> qubit_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const auto& line : split_lines(text)) {
        if (line.rfind("q_", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t extra;
        unsigned long cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;  // truncated sequence
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Characters of a valid UTF-8 line; every character of a picture is one column.
inline std::size_t columns(const std::string& line) {
    std::size_t count = 0;
    for (unsigned char c : line) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace picture_text
