// Storage of the token-kind text table.
#include "Compiler/Token.h"

namespace CompilerParser {

std::unordered_map<Token::Kind, std::string>& Token::mp_kind_string() {
    static std::unordered_map<Kind, std::string> table;
    return table;
}

}  // namespace CompilerParser
