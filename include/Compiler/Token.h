// Token record of the text front end and the process-wide table of token-kind
// texts, which the front end fills while it sets up a scanner.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace CompilerParser {

struct Token {
    enum Kind : std::int32_t {
        None = 0,
    };

    Kind kind = None;
    std::uint64_t start_line = 0;
    std::uint64_t start_column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    std::int64_t int_value = 0;
    double float_value = 0.0;
    bool negative = false;
    std::string text;

    // Empty until the front end fills it; built on first use so that it
    // exists whenever it is reached, static initialisers included.
    static std::unordered_map<Kind, std::string>& mp_kind_string();
};

}  // namespace CompilerParser
