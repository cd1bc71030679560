// The language-independent operations of the scanner: reading characters,
// blanks and comments, names, numbers, strings and operators.
#include "Compiler/Scanner.h"

#include <cctype>
#include <charconv>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

namespace CompilerParser {

namespace {

// Character codes appear in messages as signed numbers: bytes from 128 up
// are negative, as a signed char holds them.
std::string signed_code(char c) {
    return std::to_string(static_cast<int>(static_cast<signed char>(c)));
}

// A byte outside ASCII (a stray byte of some other encoding, or of UTF-8,
// which the scanner does not decode) is named in hex as well, the way an
// editor shows it.
std::string byte_text(char c) {
    const auto byte = static_cast<unsigned char>(c);
    static const char digits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 0xF];
}

std::string byte_in_hex(char c) {
    if (static_cast<unsigned char>(c) < 0x80) return "";
    return " (" + byte_text(c) + ")";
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
    // The literal as written (less digit separators), kept when it does not
    // fit: messages must not show the value it wrapped to.
    std::string spelling;
    const int after = peek();
    if (m_ch == '0' && (after == 'b' || after == 'B' || after == 'x' || after == 'X' || after == 'o')) {
        base = (after == 'b' || after == 'B') ? 2 : (after == 'o' ? 8 : 16);
        spelling = {'0', static_cast<char>(after)};
        nextCh();
        nextCh();
        if (m_ch == '-') {
            error("Negative numbers are only allowed in base 10");
            nextCh();
            negative = true;
            spelling += '-';
        }
    } else if (m_ch == '-') {
        nextCh();
        negative = true;
        spelling = "-";
    }

    const std::string digits = consumeNumberLiteral(base);
    spelling += digits;
    if (m_ch == 'e' || m_ch == 'E' || m_ch == '.') {
        if (base != 10) error("Float literals are only allowed in base 10");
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
            text += consumeNumberLiteral(base);
        }
        // The longest prefix that reads as a number counts ("1.5e" is 1.5),
        // independently of the host program's locale.
        double value = 0.0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        (void)end;
        if (ec == std::errc::invalid_argument) {
            error("Unable to parse float literal");
            value = 0.0;
        } else if (ec == std::errc::result_out_of_range) {
            const std::string message = "Float literal out of the range of double";
            error(message);
            throw std::out_of_range("Error at line " + std::to_string(m_line) + ", column " +
                                    std::to_string(m_column) + ": " + message);
        }
        token.kind = Token::FloatLiteral;
        token.float_value = negative ? -value : value;
        finishToken(token);
        return token;
    }

    bool overflow = false;
    auto bits = static_cast<std::uint64_t>(parseIntegerLiteral(digits, base, &overflow));
    // A negative literal holds at most 2^63 in magnitude.
    if (negative && bits > (std::uint64_t{1} << 63)) overflow = true;
    if (overflow) error("Integer literal does not fit in 64 bits");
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
    static const std::string operator_starts = "!%&()*+,-./:;<=>@[]^{}|~";
    if (operator_starts.find(m_ch) == std::string::npos) {
        // Only the unknown character itself is skipped: what follows it may
        // start the next token.
        error("Unknown character '" + signed_code(m_ch) + "'" + byte_in_hex(m_ch));
        // Kept for the parser's report of the token: a printable character
        // as itself, any other byte in hex.
        const auto byte = static_cast<unsigned char>(m_ch);
        token.text = byte > 0x20 && byte < 0x7F ? std::string(1, m_ch) : byte_text(m_ch);
        nextCh();
        finishToken(token);
        return token;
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
    // No escapes; an unterminated literal ends with the input and the
    // missing quote is reported where the input ends.
    while (m_ch != quote && m_ch != 0) {
        token.text += m_ch;
        nextCh();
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
            nextCh();
            do {
                nextCh();
            } while (m_ch != 0 && !(m_ch == '*' && peek() == '/'));
            expect('*');
            expect('/');
        } else {
            return;
        }
    }
}

void Scanner::error(const std::string& message) const {
    std::cerr << "Error at line " << m_line << ", column " << m_column << ": " << message << "\n";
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
