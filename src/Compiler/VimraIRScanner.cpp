// VimraIR keywords and kind texts, and the VimraIR choice of token.
#include "Compiler/VimraIRScanner.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "Core/Utilities/MadeOnce.h"

namespace CompilerVimraIR {

using CompilerParser::Token;

namespace {

// Decides which kind of token the VimraIR text holds next and supplies the words behind that
// choice. One table maps spellings to token kinds and is handed to the scanner as its keywords; a
// second, filled by a separate call, maps kinds back to texts. The scanner looks at the current
// character, and at one more for a leading dot or minus, then leaves the reading of the token to
// the matching consume method.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

using KeywordTable = std::unordered_map<std::string, Token::Kind>;

// The table sits in a function-local static, so the first caller constructs it, even when that
// caller runs during start-up before other globals exist. The table holds both "RPhi" and "RPHI"
// for the one kind RPHI, so either spelling is accepted.
const KeywordTable& keyword_table() {
    static Kelvara3::Immortal<const KeywordTable> table;
    return table.get([] {
        return KeywordTable{
            {"vimrair", Token::VIMRAIR}, {"include", Token::INCLUDE}, {"PI", Token::PI},
            {"QINIT", Token::QINIT}, {"CREG", Token::CREG}, {"q", Token::Q}, {"c", Token::C},
            {"BARRIER", Token::BARRIER}, {"QGATE", Token::QGATE}, {"ENDQGATE", Token::ENDQGATE},
            {"ECHO", Token::ECHO}, {"H", Token::H}, {"X", Token::X}, {"NOT", Token::NOT},
            {"P", Token::P}, {"T", Token::T}, {"S", Token::S}, {"Y", Token::Y}, {"Z", Token::Z},
            {"X1", Token::X1}, {"Y1", Token::Y1}, {"Z1", Token::Z1}, {"I", Token::I},
            {"U2", Token::U2}, {"RPhi", Token::RPHI}, {"RPHI", Token::RPHI}, {"U3", Token::U3},
            {"U4", Token::U4}, {"RX", Token::RX}, {"RY", Token::RY}, {"RZ", Token::RZ},
            {"U1", Token::U1}, {"CNOT", Token::CNOT}, {"CZ", Token::CZ}, {"CU", Token::CU},
            {"ISWAP", Token::ISWAP}, {"SQISWAP", Token::SQISWAP}, {"SWAP", Token::SWAP},
            {"ISWAPTHETA", Token::ISWAPTHETA}, {"CR", Token::CR}, {"CP", Token::CP},
            {"RXX", Token::RXX}, {"RYY", Token::RYY}, {"RZZ", Token::RZZ}, {"RZX", Token::RZX},
            {"TOFFOLI", Token::TOFFOLI}, {"DAGGER", Token::DAGGER}, {"ENDDAGGER", Token::ENDDAGGER},
            {"CONTROL", Token::CONTROL}, {"ENDCONTROL", Token::ENDCONTROL}, {"QIF", Token::QIF},
            {"ELSE", Token::ELSE}, {"ENDQIF", Token::ENDQIF}, {"QWHILE", Token::QWHILE},
            {"ENDQWHILE", Token::ENDQWHILE}, {"MEASURE", Token::MEASURE}, {"RESET", Token::RESET},
            {"IntegerLiteral", Token::IntegerLiteral}, {"FloatLiteral", Token::FloatLiteral},
            {"REALEXP", Token::REALEXP},
            // Never looked up (names hold no "/" or "*"), kept with their kinds.
            {"//", Token::DoubleSlash}, {"/*", Token::SlashAsterisk}, {"*/", Token::AsteriskSlash},
        };
    });
}

// Calls keyword_table() while this file's globals are initialised, so that the later call in
// prepare_scanner_class() does not have to be the first.
[[maybe_unused]] const auto& g_keywords_on_load = keyword_table();

}  // namespace

// The text map is set up by init_kind2string() before entries go in, so keep that order. The
// static flag is handed to fill_once and lives across calls. These texts are not the keyword table
// reversed: RPHI has only "RPhi" here, MEASURE gives "MEASURE_KEY" and IntegerLiteral gives
// "Integer_Literal".
void prepare_token_class() {
    Token::init_kind2string();
    static bool filled = false;
    Token::fill_once(filled, {
        {Token::None, "None"},
        {Token::VIMRAIR, "vimrair"}, {Token::INCLUDE, "include"}, {Token::PI, "PI"},
        {Token::QINIT, "QINIT"}, {Token::CREG, "CREG"}, {Token::Q, "q"}, {Token::C, "c"},
        {Token::BARRIER, "BARRIER"}, {Token::QGATE, "QGATE"}, {Token::ENDQGATE, "ENDQGATE"},
        {Token::ECHO, "ECHO"}, {Token::H, "H"}, {Token::X, "X"}, {Token::NOT, "NOT"},
        {Token::P, "P"}, {Token::T, "T"}, {Token::S, "S"}, {Token::Y, "Y"}, {Token::Z, "Z"},
        {Token::X1, "X1"}, {Token::Y1, "Y1"}, {Token::Z1, "Z1"}, {Token::I, "I"},
        {Token::U2, "U2"}, {Token::RPHI, "RPhi"}, {Token::U3, "U3"}, {Token::U4, "U4"},
        {Token::RX, "RX"}, {Token::RY, "RY"}, {Token::RZ, "RZ"}, {Token::U1, "U1"},
        {Token::CNOT, "CNOT"}, {Token::CZ, "CZ"}, {Token::CU, "CU"}, {Token::ISWAP, "ISWAP"},
        {Token::SQISWAP, "SQISWAP"}, {Token::SWAP, "SWAP"}, {Token::ISWAPTHETA, "ISWAPTHETA"},
        {Token::CR, "CR"}, {Token::CP, "CP"}, {Token::RXX, "RXX"}, {Token::RYY, "RYY"},
        {Token::RZZ, "RZZ"}, {Token::RZX, "RZX"}, {Token::TOFFOLI, "TOFFOLI"},
        {Token::DAGGER, "DAGGER"}, {Token::ENDDAGGER, "ENDDAGGER"}, {Token::CONTROL, "CONTROL"},
        {Token::ENDCONTROL, "ENDCONTROL"}, {Token::QIF, "QIF"}, {Token::ELSE, "ELSE"},
        {Token::ENDQIF, "ENDQIF"}, {Token::QWHILE, "QWHILE"}, {Token::ENDQWHILE, "ENDQWHILE"},
        {Token::MEASURE, "MEASURE_KEY"}, {Token::RESET, "RESET"},
        {Token::FloatLiteral, "FloatLiteral"}, {Token::REALEXP, "REALEXP"},
        {Token::DoubleSlash, "//"}, {Token::SlashAsterisk, "/*"}, {Token::AsteriskSlash, "*/"},
        {Token::StringLiteral, "StringLiteral"}, {Token::IntegerLiteral, "Integer_Literal"},
    });
}

// The base class is initialised before m_tree, so Scanner gets the pointer while it is still set
// and the move into m_tree comes last.
VimraIRScanner::VimraIRScanner(std::shared_ptr<DebugCallTree> call_tree, std::istream* input)
    : Scanner(call_tree, input), m_tree(std::move(call_tree)) {}

// Assigns the shared table as a whole rather than adding words to whatever m_keywords held before.
void VimraIRScanner::prepare_scanner_class() { m_keywords = keyword_table(); }

// Skipping blanks and comments comes first, so the tests below see the first character of a token.
// The order then decides: name, number, string, and whatever is left goes to
// consumeSpecialChars().
Token VimraIRScanner::next() {
    consumeWhitespaceAndComments();
    // The cast keeps the argument within 0 to 255, since isalpha is undefined for other negative
    // values than EOF.
    if (std::isalpha(static_cast<unsigned char>(m_ch)) || m_ch == '_') return consumeName();
    if (is_digit(m_ch)) return consumeNumberLiteral();
    // A dot or minus belongs to a number only when a digit follows directly: ".5" and "-3" start
    // number literals, while "- 3" falls through to the special characters.
    if ((m_ch == '.' || m_ch == '-') && is_digit(peek())) return consumeNumberLiteral();
    if (m_ch == '"' || m_ch == '\'') return consumeString();
    return consumeSpecialChars();
}

}  // namespace CompilerVimraIR
