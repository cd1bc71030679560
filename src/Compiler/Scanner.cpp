// The language-independent operations of the scanner: reading characters,
// blanks and comments, names, numbers, strings and operators.
#include "Compiler/Scanner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace CompilerParser {

namespace {

// Character codes appear in messages as signed numbers: bytes from 128 up
// are negative, as a signed char holds them.
std::string signed_code(char c) {
    return std::to_string(static_cast<int>(static_cast<signed char>(c)));
}

// How a message names a character besides its code: a printable one as
// itself; any other byte (a control character, NUL, a stray byte of some
// other encoding or of UTF-8, which the scanner does not decode) in hex, the
// way an editor shows it.
std::string byte_text(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return std::string(1, c);
    static const char digits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 0xF];
}

std::string unknown_character(char c) { return "Unknown character '" + signed_code(c) + "' (" + byte_text(c) + ")"; }

// An unclosed literal can run to the end of a large input: the message shows
// its start, up to the end of its first line.
std::string opening_of(const std::string& text) {
    constexpr std::size_t kShown = 24;
    const std::size_t end = std::min(text.find('\n'), kShown);
    if (end >= text.size()) return text;
    return text.substr(0, end) + "...";
}

// Whether a decimal literal that does not fit a double is too small for one
// (it rounds to 0) rather than too large: the position of its first nonzero
// digit relative to the point, plus its exponent, is negative.
bool too_small_for_double(const std::string& text) {
    std::size_t i = 0;
    long long magnitude = 0;  // power of ten just above the first nonzero digit
    bool seen_point = false;
    bool seen_nonzero = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            seen_point = true;
        } else if (!seen_nonzero && text[i] == '0') {
            if (seen_point) --magnitude;
        } else if (!seen_point) {
            seen_nonzero = true;
            ++magnitude;
        } else {
            seen_nonzero = true;
        }
    }
    long long exponent = 0;
    bool negative_exponent = false;
    if (i < text.size()) ++i;  // "e"
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    for (; i < text.size() && exponent < 1000000; ++i) exponent = exponent * 10 + (text[i] - '0');
    return magnitude + (negative_exponent ? -exponent : exponent) < 0;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

Scanner::Scanner(std::shared_ptr<DebugCallTree> call_tree, std::istream* input)
    : m_call_tree(std::move(call_tree)), m_input(input) {
    if (m_input == nullptr) throw std::invalid_argument("Scanner: no input stream");
    nextCh();
}

Token Scanner::next() { return Token(); }

void Scanner::nextCh() {
    if (m_input->eof()) {
        m_ch = 0;
        return;
    }
    ++m_column;
    m_ch = readUtf8Codepoint(*m_input);
    // A NUL byte would read as the end of the input and cut the program
    // short without a word.
    if (m_ch == 0 && !m_input->fail()) error(unknown_character(m_ch));
    if (m_ch == '\n') {
        ++m_line;
        m_column = 0;
    }
}

int Scanner::peek() const {
    if (m_input->eof()) return 0;
    // Looks at the buffer, not through the stream: a look-ahead that meets
    // the end must not end the input before the current character has been
    // moved past, or the end of input would take the column of the last
    // character after some tokens and not after others.
    if (!*m_input || m_input->rdbuf() == nullptr) return std::char_traits<char>::eof();
    return m_input->rdbuf()->sgetc();
}

char Scanner::readUtf8Codepoint(std::istream& input) {
    char c = 0;
    if (input.get(c)) return c;
    return 0;
}

bool Scanner::isValidDigit(std::uint8_t base, char c) {
    switch (base) {
        case 2:
            return c == '0' || c == '1';
        case 8:
            return c >= '0' && c <= '7';
        case 10:
            return c >= '0' && c <= '9';
        case 16:
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        default:
            return false;
    }
}

std::string Scanner::consumeNumberLiteral(std::uint8_t base) {
    std::string digits;
    while (m_ch == '_' || isValidDigit(base, m_ch)) {
        if (m_ch != '_') digits += m_ch;
        nextCh();
    }
    return digits;
}

std::int64_t Scanner::parseIntegerLiteral(const std::string& digits, std::uint8_t base, bool* overflow) {
    std::uint64_t value = 0;
    bool wrapped = false;
    for (const char c : digits) {
        const auto d = static_cast<std::uint64_t>(digit_value(c));
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / base) wrapped = true;
        value = value * base + d;
    }
    if (overflow != nullptr) *overflow = wrapped;
    return static_cast<std::int64_t>(value);
}

Token Scanner::consumeNumberLiteral() {
    Token token = startToken(Token::IntegerLiteral);
    std::uint8_t base = 10;
    bool negative = false;
    // The literal as written (less digit separators): messages show it, and
    // an integer that does not fit keeps it for the parser's refusal, which
    // must not show the value it wrapped to.
    std::string spelling;
    // A literal the scanner cannot read is refused at its start, as written.
    const auto refuse = [&](const std::string& message) {
        error(message + " (" + opening_of(spelling) + ")", token.start_line, token.start_column);
    };
    const int after = peek();
    if (m_ch == '0' && (after == 'b' || after == 'B' || after == 'x' || after == 'X' || after == 'o')) {
        base = (after == 'b' || after == 'B') ? 2 : (after == 'o' ? 8 : 16);
        spelling = {'0', static_cast<char>(after)};
        nextCh();
        nextCh();
        if (m_ch == '-') {
            nextCh();
            spelling += '-' + consumeNumberLiteral(base);
            refuse("Negative numbers are only allowed in base 10");
        }
    } else if (m_ch == '-') {
        nextCh();
        negative = true;
        spelling = "-";
    }

    const std::string digits = consumeNumberLiteral(base);
    spelling += digits;
    if (m_ch == 'e' || m_ch == 'E' || m_ch == '.') {
        std::string text = digits;
        if (m_ch == '.') {
            text += '.';
            nextCh();
            text += consumeNumberLiteral(base);
        }
        if (m_ch == 'e' || m_ch == 'E') {
            text += m_ch;
            nextCh();
            if (m_ch == '+' || m_ch == '-') {
                text += m_ch;
                nextCh();
            }
            const std::string exponent = consumeNumberLiteral(base);
            text += exponent;
            spelling += text.substr(digits.size());
            // "1.5e" is a cut-off number, not 1.5: the conversion below would
            // read its longest number prefix without a word.
            if (exponent.empty() && base == 10) refuse("Float literal without exponent digits");
        } else {
            spelling += text.substr(digits.size());
        }
        // 0x1.8 would be read as the decimal 1.8, 0xA.5 as nothing at all.
        if (base != 10) refuse("Float literals are only allowed in base 10");
        // Independently of the host program's locale.
        double value = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        (void)end;
        if (ec == std::errc::invalid_argument) refuse("Unable to parse float literal");
        if (ec == std::errc::result_out_of_range) {
            // Too small a literal reads as the 0 it rounds to; too large a one
            // has no value.
            if (!too_small_for_double(text)) refuse("Float literal out of the range of double");
            value = 0.0;
        }
        token.kind = Token::FloatLiteral;
        token.float_value = negative ? -value : value;
        finishToken(token);
        return token;
    }
    // "0b" alone would read as 0.
    if (digits.empty()) refuse("Integer literal without digits");

    bool overflow = false;
    auto bits = static_cast<std::uint64_t>(parseIntegerLiteral(digits, base, &overflow));
    // A negative literal holds at most 2^63 in magnitude. One that does not
    // fit is marked, not refused here: it may only be refused where it is
    // used, by the parser, which names what it stood for (an index, a
    // register total, a value).
    if (negative && bits > (std::uint64_t{1} << 63)) overflow = true;
    if (negative) bits = std::uint64_t{0} - bits;
    token.int_value = static_cast<std::int64_t>(bits);
    token.negative = negative;
    token.overflow = overflow;
    if (overflow) token.text = spelling;
    token.float_value = static_cast<double>(token.int_value);
    finishToken(token);
    return token;
}

Token Scanner::consumeName() {
    Token token = startToken(Token::Identifier);
    while (std::isalpha(static_cast<unsigned char>(m_ch)) || (m_ch >= '0' && m_ch <= '9') || m_ch == '_') {
        token.text += m_ch;
        nextCh();
    }
    const auto keyword = m_keywords.find(token.text);
    if (keyword != m_keywords.end()) token.kind = keyword->second;
    finishToken(token);
    return token;
}

Token Scanner::consumeSpecialChars() {
    Token token = startToken(Token::None);
    if (m_ch == 0) {
        // Nothing consumed: the end of input ends where it starts.
        token.kind = Token::EndOfFile;
        finishToken(token);
        return token;
    }
    constexpr std::string_view operator_starts = "!%&()*+,-./:;<=>@[]^{}|~";
    if (operator_starts.find(m_ch) == std::string_view::npos) {
        error(unknown_character(m_ch));
    }
    // Consumes the current character when it is `c`.
    auto followed = [this](char c) {
        if (m_ch != c) return false;
        nextCh();
        return true;
    };
    const char first = m_ch;
    nextCh();
    switch (first) {
        case '!':
            token.kind = followed('=') ? Token::NotEquals : Token::ExclamationPoint;
            break;
        case '%':
            token.kind = followed('=') ? Token::PercentEquals : Token::Percent;
            break;
        case '&':
            token.kind = followed('&')   ? Token::DoubleAmpersand
                         : followed('=') ? Token::AmpersandEquals
                                         : Token::Ampersand;
            break;
        case '(':
            token.kind = Token::LParen;
            break;
        case ')':
            token.kind = Token::RParen;
            break;
        case '*':
            if (followed('*')) {
                token.kind = followed('=') ? Token::DoubleAsteriskEquals : Token::DoubleAsterisk;
            } else {
                token.kind = followed('=') ? Token::AsteriskEquals : Token::Asterisk;
            }
            break;
        case '+':
            token.kind = followed('+') ? Token::DoublePlus : followed('=') ? Token::PlusEquals : Token::Plus;
            break;
        case ',':
            token.kind = Token::Comma;
            break;
        case '-':
            token.kind = followed('=') ? Token::MinusEquals : followed('>') ? Token::Arrow : Token::Minus;
            break;
        case '.':
            token.kind = Token::Dot;
            break;
        case '/':
            token.kind = followed('=') ? Token::SlashEquals : Token::Slash;
            break;
        case ':':
            token.kind = Token::Colon;
            break;
        case ';':
            token.kind = Token::Semicolon;
            break;
        case '<':
            if (followed('<')) {
                token.kind = followed('=') ? Token::LeftShiftEquals : Token::LeftShift;
            } else {
                token.kind = followed('=') ? Token::LessThanEquals : Token::LessThan;
            }
            break;
        case '=':
            token.kind = followed('=') ? Token::EqualsEquals : Token::Equals;
            break;
        case '>':
            if (followed('=')) {
                token.kind = Token::GreaterThanEquals;
            } else if (followed('>')) {
                token.kind = followed('=') ? Token::RightShiftEquals : Token::RightShift;
            } else {
                token.kind = Token::GreaterThan;
            }
            break;
        case '@':
            token.kind = Token::At;
            break;
        case '[':
            token.kind = Token::LBracket;
            break;
        case ']':
            token.kind = Token::RBracket;
            break;
        case '^':
            token.kind = followed('=') ? Token::CaretEquals : Token::Caret;
            break;
        case '{':
            token.kind = Token::LBrace;
            break;
        case '}':
            token.kind = Token::RBrace;
            break;
        case '|':
            token.kind = followed('=') ? Token::PipeEquals : followed('|') ? Token::DoublePipe : Token::Pipe;
            break;
        case '~':
            token.kind = followed('=') ? Token::TildeEquals : Token::Tilde;
            break;
        default:
            throw std::logic_error("Scanner: operator start without a kind");
    }
    finishToken(token);
    return token;
}

Token Scanner::consumeString() {
    Token token = startToken(Token::StringLiteral);
    if (m_ch != '"' && m_ch != '\'') {
        error("expected `\"` or `'`");
        token.kind = Token::None;
        finishToken(token);
        return token;
    }
    const char quote = m_ch;
    nextCh();
    // No escapes. An unterminated literal would swallow the rest of the
    // input: it is refused where it opens.
    while (m_ch != quote && m_ch != 0) {
        token.text += m_ch;
        nextCh();
    }
    if (m_ch == 0) {
        error("String literal " + opening_of(quote + token.text) + " is not closed before the end of the input",
              token.start_line, token.start_column);
    }
    expect(quote);
    finishToken(token);
    return token;
}

void Scanner::consumeWhitespaceAndComments() {
    for (;;) {
        while (m_ch == '\t' || m_ch == '\n' || m_ch == '\r' || m_ch == ' ') nextCh();
        if (m_ch != '/') return;
        const int after = peek();
        if (after == '/') {
            // Line comments are always plain comments, whatever words and
            // numbers they hold.
            while (m_ch != '\n' && m_ch != 0) nextCh();
            if (m_ch == '\n') nextCh();
        } else if (after == '*') {
            // An unterminated comment would swallow the rest of the input:
            // it is refused where it opens.
            const std::uint64_t line = m_line;
            const std::uint64_t column = m_column;
            nextCh();
            do {
                nextCh();
            } while (m_ch != 0 && !(m_ch == '*' && peek() == '/'));
            if (m_ch == 0) error("Block comment /* is not closed before the end of the input", line, column);
            expect('*');
            expect('/');
        } else {
            return;
        }
    }
}

void Scanner::error(const std::string& message) const { error(message, m_line, m_column); }

void Scanner::error(const std::string& message, std::uint64_t line, std::uint64_t column) const {
    report_error(message, input_position(line, column));
}

void Scanner::expect(char c) {
    if (m_ch == c) {
        nextCh();
        return;
    }
    error("Expected '" + signed_code(c) + "', got '" + std::string(1, m_ch) + "'");
}

Token Scanner::startToken(Token::Kind kind) const {
    Token token;
    token.kind = kind;
    token.start_line = m_line;
    token.start_column = m_column;
    return token;
}

void Scanner::finishToken(Token& token) const {
    token.end_line = m_line;
    token.end_column = m_column;
}

}  // namespace CompilerParser
