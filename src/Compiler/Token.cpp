// The token-kind text table and the two renderings of kinds and tokens that
// the front end's diagnostics use.
#include "Compiler/Token.h"

#include <iostream>
#include <locale>
#include <mutex>
#include <sstream>

#include "Core/Utilities/ForkSafeLock.h"
#include "Core/Utilities/MadeOnce.h"

namespace CompilerParser {

namespace {

// Guards every write to the table and every read by kindToString, so that
// programs can be read on several threads while the first one fills it.
std::mutex g_kind_table_mutex;
[[maybe_unused]] const bool g_kind_table_fork_safe = Kelvara3::hold_across_fork<g_kind_table_mutex>();

std::unordered_map<Token::Kind, std::string>& kind_table() {
    static Kelvara3::Immortal<std::unordered_map<Token::Kind, std::string>> table;
    return table.get([] { return std::unordered_map<Token::Kind, std::string>(); });
}

// Made (empty) as the library loads; the reader fills it under g_kind_table_mutex.
[[maybe_unused]] const auto& g_kind_table_on_load = kind_table();

}  // namespace

const std::unordered_map<Token::Kind, std::string>& Token::mp_kind_string() {
    return kind_table();
}

void Token::fill_once(bool& filled, KindTexts texts) {
    std::lock_guard<std::mutex> lock(g_kind_table_mutex);
    if (filled) return;
    auto& table = kind_table();
    for (const auto& [kind, text] : texts) table[kind] = text;
    filled = true;
}

void Token::init_kind2string() {
    static bool filled = false;
    fill_once(filled, {
        {LBracket, "["}, {RBracket, "]"}, {LBrace, "{"}, {RBrace, "}"},
        {LParen, "("}, {RParen, ")"}, {Colon, ":"}, {Semicolon, ";"},
        {EndOfFile, "EOF"}, {Dot, "."}, {Comma, ","}, {Equals, "="},
        {Arrow, "->"}, {Plus, "+"}, {DoublePlus, "++"}, {Minus, "-"},
        {Asterisk, "*"}, {DoubleAsterisk, "**"}, {Slash, "/"}, {Percent, "%"},
        {Pipe, "|"}, {DoublePipe, "||"}, {Ampersand, "&"}, {DoubleAmpersand, "&&"},
        {Caret, "^"}, {At, "@"}, {Tilde, "~"}, {ExclamationPoint, "!"},
        {EqualsEquals, "=="}, {NotEquals, "!="}, {PlusEquals, "+="}, {MinusEquals, "-="},
        {AsteriskEquals, "*="}, {SlashEquals, "/="}, {AmpersandEquals, "&="},
        {PipeEquals, "|="}, {TildeEquals, "~="}, {CaretEquals, "^="},
        {LeftShiftEquals, "<<="}, {RightShiftEquals, ">>="}, {PercentEquals, "%="},
        {DoubleAsteriskEquals, "**="}, {LessThan, "<"}, {LessThanEquals, "<="},
        {GreaterThan, ">"}, {GreaterThanEquals, ">="}, {LeftShift, "<<"}, {RightShift, ">>"},
        {DoubleQuote, "\""}, {SingleQuote, "'"}, {Backslash, "\\"},
        {Identifier, "Identifier"},
    });
}

std::string Token::kindToString(Kind kind) {
    {
        std::lock_guard<std::mutex> lock(g_kind_table_mutex);
        const auto& table = kind_table();
        const auto it = table.find(kind);
        if (it != table.end()) return it->second;
    }
    std::cout << "int(Kind::FloatLiteral):" << static_cast<int>(FloatLiteral) << "\n";
    std::cerr << "Error: CompilerParser::Token::kindToString | The kind is without string. "
                 "The kind's enum val is "
              << static_cast<int>(kind) << ". Exit.\n";
    return "<kind " + std::to_string(static_cast<int>(kind)) + ">";
}

std::string Token::toString() const {
    std::string out = kindToString(kind);
    switch (kind) {
        case Identifier:
        case PragmaI:
        case PragmaO:
            out += " (" + text + ")";
            break;
        case StringLiteral:
            out += " (\"" + text + "\")";
            break;
        case IntegerLiteral:
            out += " (" + std::to_string(int_value) + ")";
            break;
        case None:
            // The character the scanner did not know, when there was one.
            if (!text.empty()) out += " (" + text + ")";
            break;
        case FloatLiteral: {
            // A default-formatted stream: six significant digits, %g style,
            // whatever locale the host program has set globally.
            std::ostringstream value;
            value.imbue(std::locale::classic());
            value << float_value;
            out += " (" + value.str() + ")";
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace CompilerParser
