// The lexical layer of the VimraIR language: its keyword table, the texts of
// its token kinds, and the decision of which token starts at the cursor.
#pragma once

#include "Compiler/Scanner.h"

#include <istream>
#include <memory>

namespace CompilerVimraIR {

// Fills the kind texts of the generic tokens and of the VimraIR keywords and
// literals. Once per process and thread-safe; later calls change nothing.
void prepare_token_class();

class VimraIRScanner : public CompilerParser::Scanner {
public:
    VimraIRScanner(std::shared_ptr<DebugCallTree> call_tree, std::istream* input);

    // Blanks and comments skipped, then by the first character: a name or
    // keyword, a number (also "-" or "." directly before a digit), a string,
    // or an operator, punctuation, end of input or unknown character.
    CompilerParser::Token next() override;

    // Fills this scanner's keyword table with the 63 VimraIR spellings.
    void prepare_scanner_class();

private:
    std::shared_ptr<DebugCallTree> m_tree;
};

}  // namespace CompilerVimraIR
