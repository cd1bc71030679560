// Character-level lexer of the text front end: reads a stream byte by byte,
// keeps the line and column of the current character, and turns characters
// into tokens. A lexical error ends the scan: it is written as a positioned
// line on the error stream and thrown as a CompilerError, so that text the
// scanner could not read never passes for a shorter or different program.
// A dialect decides which token starts where (next) and which names are
// keywords.
#pragma once

#include "Compiler/CompilerError.h"
#include "Compiler/DebugCallTree.h"
#include "Compiler/Token.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <unordered_map>

namespace CompilerParser {

class Scanner {
public:
    // Reads the first character at once: a new scanner stands on the first
    // character of its input, line 1, column 1. The stream is not owned and
    // must outlive the scanner. Like every read, this refuses a NUL byte.
    Scanner(std::shared_ptr<DebugCallTree> call_tree, std::istream* input);
    virtual ~Scanner() = default;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The next token; the base scanner knows no language and returns a
    // default token without reading.
    virtual Token next();

    // Advances one character; the current character is 0 only at the end of
    // the input: a NUL byte in it is a lexical error.
    void nextCh();
    // The character after the current one, without moving; 0 at the end.
    int peek() const;
    // One byte of the stream (multi-byte sequences are not decoded); 0 when
    // nothing could be read.
    static char readUtf8Codepoint(std::istream& input);
    static bool isValidDigit(std::uint8_t base, char c);

    // The run of digits of `base` at the cursor; "_" separators are skipped.
    std::string consumeNumberLiteral(std::uint8_t base);
    // Value of a digit run, modulo 2^64. When `overflow` is given it is set
    // to whether the run's value exceeds 64 unsigned bits.
    static std::int64_t parseIntegerLiteral(const std::string& digits, std::uint8_t base,
                                            bool* overflow = nullptr);
    Token consumeNumberLiteral();
    Token consumeName();
    Token consumeSpecialChars();
    Token consumeString();
    // Skips blanks, line comments and block comments.
    void consumeWhitespaceAndComments();

    // Reports "Error at line L, column C: <message>" at the scanner's
    // position (or at the given one) and throws it as a CompilerError.
    [[noreturn]] void error(const std::string& message) const;
    [[noreturn]] void error(const std::string& message, std::uint64_t line, std::uint64_t column) const;
    // Consumes `c` when it is the current character, else reports it.
    void expect(char c);

    char currentChar() const { return m_ch; }
    std::uint64_t line() const { return m_line; }
    std::uint64_t column() const { return m_column; }

protected:
    // A token of `kind` starting at the cursor.
    Token startToken(Token::Kind kind) const;
    // Sets the token's end to the cursor.
    void finishToken(Token& token) const;

    std::shared_ptr<DebugCallTree> m_call_tree;
    std::istream* m_input;
    char m_ch = 0;
    std::uint64_t m_line = 1;
    std::uint64_t m_column = 0;
    std::unordered_map<std::string, Token::Kind> m_keywords;
};

}  // namespace CompilerParser
