// The box-drawing characters of the pictures as packed UTF-8 integers, and the
// test for a three-byte box character that the joining of lines relies on.
#pragma once

#include <string>

#include "Visualization/DrawBox.h"

namespace Kelvara3 {
namespace BoxChars {

constexpr unsigned long kHorizontal = 0xE29480;                 // ─ U+2500
constexpr unsigned long kVertical = 0xE29482;                   // │ U+2502
constexpr unsigned long kDownRight = 0xE2948C;                  // ┌ U+250C
constexpr unsigned long kDownLeft = 0xE29490;                   // ┐ U+2510
constexpr unsigned long kUpRight = 0xE29494;                    // └ U+2514
constexpr unsigned long kUpLeft = 0xE29498;                     // ┘ U+2518
constexpr unsigned long kVerticalRight = 0xE2949C;              // ├ U+251C
constexpr unsigned long kVerticalLeft = 0xE294A4;               // ┤ U+2524
constexpr unsigned long kDownHorizontal = 0xE294AC;             // ┬ U+252C
constexpr unsigned long kUpHorizontal = 0xE294B4;               // ┴ U+2534
constexpr unsigned long kCross = 0xE294BC;                      // ┼ U+253C
constexpr unsigned long kDoubleHorizontal = 0xE29590;           // ═ U+2550
constexpr unsigned long kDoubleVertical = 0xE29591;             // ║ U+2551
constexpr unsigned long kDownDoubleHorizontal = 0xE295A5;       // ╥ U+2565
constexpr unsigned long kDoubleUpHorizontal = 0xE295A9;         // ╩ U+2569
constexpr unsigned long kDoubleVerticalHorizontal = 0xE295AB;   // ╫ U+256B

// Three-byte sequences from U+2500 to U+25C6 count as one box character when
// lines are joined.
constexpr unsigned long kBoxFirst = 0xE29480;
constexpr unsigned long kBoxLast = 0xE29786;

inline std::string ch(unsigned long packed) { return ulongToUtf8(packed); }

inline std::string repeat(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

}  // namespace BoxChars
}  // namespace Kelvara3
