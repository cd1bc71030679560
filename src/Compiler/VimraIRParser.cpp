// VimraIR statements: the statement loop, declarations, gates, barriers,
// measurements, resets, classical assignments and the DAGGER, CONTROL, QIF
// and QWHILE blocks, each handed to the program builder as it is read.
//
// The dialect's own failures keep their texts and streams, but none of them
// ends the process: each is thrown as a CompilerError positioned at the token
// where it was found, with what() equal to the text written.
#include "Compiler/VimraIRParser.h"

#include "Compiler/ExactInteger.h"
#include "EvaluationCommon.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace CompilerVimraIR {

using CompilerParser::CompilerError;
using CompilerParser::Statement;
using CompilerParser::Token;

namespace {

// Stands in for a missing bracket in RESET and in the gates with parameters. An index from
// parse_checked_index is below the declared total, which is what keeps real indices apart from
// this marker.
constexpr std::size_t kEveryQubit = KelvaraCompiler::QProgNodeCollector::kEveryQubit;

bool is_pragma(Token::Kind kind) { return kind == Token::PragmaI || kind == Token::PragmaO; }

// An integer literal's value as written: never the number it wrapped to.
std::string as_written(const Token& literal) {
    // The overflow flag is tested first because int_value has already wrapped by then; the source
    // text is the one form that still holds the digits.
    if (literal.overflow) return literal.text;
    if (literal.negative) return std::to_string(literal.int_value);
    // Without the negative flag the stored bits are read as unsigned, so a literal held as -1
    // prints as 18446744073709551615.
    return std::to_string(static_cast<std::uint64_t>(literal.int_value));
}

// What an index message shows for a real-valued index: the number itself
// (1e+30 for 1e30), never the integer it would have been truncated to.
std::string shown_real(double real) {
    // Below 1e15 a double holds whole numbers exactly and the cast fits in 64 bits, so 7.0 shows
    // as "7" and not "7.000000". The caller passes finite whole numbers; a fraction would lose its
    // decimals here.
    if (std::abs(real) < 1e15) return std::to_string(static_cast<std::int64_t>(real));
    std::ostringstream text;
    // The classic locale keeps a global locale from putting digit grouping or another decimal sign
    // into the message.
    text.imbue(std::locale::classic());
    text << real;
    return text.str();
}

std::string register_name(IRQProgNodeCollector::Register reg) {
    return reg == IRQProgNodeCollector::Register::Qubit ? "Qubit" : "Classical bit";
}

std::string register_bounds(IRQProgNodeCollector::Register reg, std::size_t total) {
    const bool qubit = reg == IRQProgNodeCollector::Register::Qubit;
    // Zero needs its own text: total - 1 below is unsigned and would wrap to 18446744073709551615.
    // With a total of 3 the last line gives "QINIT 3 declares indices 0 to 2."
    if (total == 0) return qubit ? "no qubit is declared (QINIT)." : "no classical bit is declared (CREG).";
    return (qubit ? "QINIT " : "CREG ") + std::to_string(total) + " declares indices 0 to " +
           std::to_string(total - 1) + ".";
}

// Index 5 under QINIT 3 reads "Qubit index 5 is out of range: QINIT 3 declares indices 0 to 2."
// The index arrives as text so that callers can show a wrapped literal, an exact integer or a real
// in its own form.
std::string out_of_range(IRQProgNodeCollector::Register reg, const std::string& shown, std::size_t total) {
    return register_name(reg) + " index " + shown + " is out of range: " + register_bounds(reg, total);
}

// Whether the expression grammar goes on after a primary followed by `kind`.
bool continues_expression(Token::Kind kind) {
    // Tells an operator from a token that ends an index, such as a closing bracket or a comma. A
    // new binary operator in the expression grammar has to be added here too, or
    // parse_checked_index would take a huge literal in front of it for a complete index.
    switch (kind) {
        case Token::Plus:
        case Token::Minus:
        case Token::Asterisk:
        case Token::Slash:
        case Token::Caret:
        case Token::EqualsEquals:
        case Token::NotEquals:
        case Token::LessThan:
        case Token::LessThanEquals:
        case Token::GreaterThan:
        case Token::GreaterThanEquals:
            return true;
        default:
            return false;
    }
}

// The shortest text that reads back as the value: an index of 3.0000001
// must not be shown as 3.
std::string shortest_text(double value) {
    // The longest shortest-form double takes 24 characters, so 32 are enough. to_chars writes no
    // terminating zero, which is why the string is built from the range up to end.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
    if (ec != std::errc()) return "?";
    return std::string(text, end);
}

std::string non_finite_text(double value) {
    // NaN has to be tested first: it compares false with 0 and would otherwise come out as "-inf".
    if (std::isnan(value)) return "nan";
    return value > 0 ? "inf" : "-inf";
}

}  // namespace

// These kinds end a body whichever block opened it; the block's own parser then decides whether
// the token is the right one. End of file is among them so that the body loop stops on input that
// breaks off inside a block. ELSE is left out, since it ends a body just for a QIF, through the
// flag of parse_body.
bool IRQProgNodeCollector::closes_body(Token::Kind kind) {
    switch (kind) {
        case Token::RBrace:
        case Token::EndOfFile:
        case Token::ENDDAGGER:
        case Token::ENDCONTROL:
        case Token::ENDQIF:
        case Token::ENDQWHILE:
            return true;
        default:
            return false;
    }
}

IRQProgNodeCollector::IRQProgNodeCollector(std::istream* input, std::shared_ptr<DebugCallTree> tree, bool flag)
    : Parser(tree, flag), m_tree(tree), m_builder(tree) {
    m_scanner = std::make_shared<VimraIRScanner>(m_tree, input);
    prepare_token_class();
    m_scanner->prepare_scanner_class();
    // parse_checked_index reads its lookahead token from the back of this stack, so the stack must
    // hold an entry before parsing starts.
    m_scanner_stack.emplace_back(m_scanner);
}

IRQProgNodeCollector::~IRQProgNodeCollector() = default;

void IRQProgNodeCollector::fail(const Token& at, const std::string& text) const {
    // The text is flushed before the throw, so it is on the error stream even if a caller swallows
    // the exception. Control does not come back from this method, and the switch cases that call
    // it last rely on that to avoid running into the next case.
    std::cerr << text << std::flush;
    throw CompilerError(text, makeDebugInfo(at));
}

// ---- Statement loop --------------------------------------------------------

std::vector<std::shared_ptr<Statement>> IRQProgNodeCollector::parseProgram() {
    while (currentKind() == Token::None) scan();
    std::vector<std::shared_ptr<Statement>> statements;
    for (;;) {
        // Pragma comments are comments wherever a statement may start.
        while (is_pragma(currentKind())) scan();
        const Token::Kind kind = currentKind();
        // End of file must be tested before closes_body, which counts it as a closing token and
        // would turn a normal end of input into a failure.
        if (kind == Token::EndOfFile) break;
        // A closing token here has no block to close.
        if (closes_body(kind)) try_parse_block_statement();
        // parseStatement returns null on each path, so the vector gains one null entry per
        // statement. The program itself builds up in m_builder.
        statements.push_back(parseStatement());
    }
    return statements;
}

std::shared_ptr<Statement> IRQProgNodeCollector::parseStatement() {
    while (is_pragma(currentKind())) scan();
    const Token::Kind kind = currentKind();
    // The closing token is not consumed: the block parser that called parse_body has to see it to
    // tell how its body ended.
    if (closes_body(kind)) return nullptr;
    switch (kind) {
        case Token::INCLUDE:
            parseInclude();
            return nullptr;
        case Token::QINIT:
        case Token::CREG:
            parse_declaration(false);
            return nullptr;
        default:
            break;
    }
    // Gates are tried before the switch. A false result means that no token was consumed, so kind
    // still describes the current token below.
    if (try_parse_quantum_gate_declaration()) return nullptr;
    switch (kind) {
        case Token::MEASURE:
            parse_measure_statement();
            break;
        case Token::RESET:
            parse_reset_statement();
            break;
        case Token::C:
            parse_assign_statement();
            break;
        case Token::BARRIER:
            parse_barrier_statement();
            break;
        case Token::CONTROL:
            parse_control_statement();
            break;
        case Token::QIF:
            parse_qif_statement();
            break;
        case Token::QWHILE:
            parse_qwhile_statement();
            break;
        case Token::DAGGER:
            parse_dagger_statement();
            break;
        default: {
            const Token token = current();
            fail(token,
                 "Error:\n\t<Expected> VimraIR Statement\n\t<Problem> The string is invalid vimrair string.It's " +
                     token.toString() + "\n\t<Result> Exit.\n");
        }
    }
    return nullptr;
}

// Reads statements until a token that ends the body and leaves that token current for the caller
// to check. With stop_at_else unset, an ELSE goes on to parseStatement, which refuses it as an
// invalid statement. The loop moves forward because parseStatement consumes tokens or throws for
// each kind that gets past the test above it.
void IRQProgNodeCollector::parse_body(bool stop_at_else) {
    for (;;) {
        while (is_pragma(currentKind())) scan();
        const Token::Kind kind = currentKind();
        if (closes_body(kind) || (stop_at_else && kind == Token::ELSE)) return;
        parseStatement();
    }
}

bool IRQProgNodeCollector::parse_braced_body() {
    // False means nothing was consumed, and the caller goes on with the form that ends in a
    // keyword. After a true result the block is complete: in "DAGGER { ... } ENDDAGGER" the last
    // word would be left over and refused by the statement loop.
    if (currentKind() != Token::LBrace) return false;
    scan();
    parse_body();
    expect(Token::RBrace);
    return true;
}

bool IRQProgNodeCollector::try_parse_block_statement() {
    const Token::Kind kind = currentKind();
    // parseProgram calls this method for closing tokens alone, so from there it ends in this
    // failure. The block cases below serve a caller that stands at the start of a block.
    if (closes_body(kind)) fail(current(), "Error: Now, don't supprot:" + current().toString() + " Exit.\n");
    switch (kind) {
        case Token::CONTROL:
            return parse_control_statement();
        case Token::QIF:
            return parse_qif_statement();
        case Token::QWHILE:
            return parse_qwhile_statement();
        case Token::DAGGER:
            return parse_dagger_statement();
        default:
            return true;
    }
}

void IRQProgNodeCollector::parseInclude() {
    expect(Token::INCLUDE);
    expect(Token::StringLiteral);
    scan();
}

// ---- Declarations, classical assignment ------------------------------------

std::int64_t IRQProgNodeCollector::parse_register_total(Token::Kind keyword) {
    expect(keyword);
    const Token literal = expect(Token::IntegerLiteral);
    // A negative total would wrap to nearly 2^64 qubits, and a literal that
    // overflowed must not pass for the number it wrapped to; both are shown
    // as written.
    if (literal.overflow || literal.int_value < 0 || literal.int_value > kMaxRegisterTotal) {
        error(literal, Token::kindToString(keyword) + " needs a total from 0 to " + std::to_string(kMaxRegisterTotal) +
                           ", got " + as_written(literal) + ".");
    }
    // The value lies between 0 and kMaxRegisterTotal, so the callers' casts to an unsigned size
    // keep it unchanged.
    return literal.int_value;
}

void IRQProgNodeCollector::check_whole_register(const Token& at, const std::string& statement) const {
    // A large register is fine for statements that name single qubits, but "H q" adds one gate for
    // each qubit declared. The limit has to be checked before such a loop starts, or one short
    // line could fill memory with nodes.
    const std::size_t total = m_builder.get_qubits_size();
    if (total <= kMaxWholeRegister) return;
    error(at, statement + " needs a register of at most " + std::to_string(kMaxWholeRegister) +
                  " qubits, got QINIT " + std::to_string(total) + ".");
}

bool IRQProgNodeCollector::parse_qinit_declaration() {
    // The total counts from this point on: operands are checked while they are read, so a QINIT
    // further down does not help an index that came before it.
    m_builder.set_qbit_total(static_cast<std::size_t>(parse_register_total(Token::QINIT)));
    return true;
}

bool IRQProgNodeCollector::parse_cinit_declaration() {
    m_builder.set_cbit_total(static_cast<std::size_t>(parse_register_total(Token::CREG)));
    return true;
}

bool IRQProgNodeCollector::parse_declaration(bool /*flag*/) {
    switch (currentKind()) {
        case Token::QINIT:
            return parse_qinit_declaration();
        case Token::CREG:
            return parse_cinit_declaration();
        default:
            return false;
    }
}

bool IRQProgNodeCollector::parse_assign_statement() {
    expect(Token::C);
    // The index is checked against the CREG total even though its value is dropped, so an
    // assignment to an undeclared bit is still refused.
    parse_index();
    expect(Token::Equals);
    // Classical values are not kept, but the value must exist.
    parseExpression()->getFP();
    return true;
}

// ---- Operands ---------------------------------------------------------------

std::size_t IRQProgNodeCollector::parse_index() { return parse_register_index(Register::Cbit); }

std::size_t IRQProgNodeCollector::parse_qbit_index() {
    expect(Token::Q);
    return parse_register_index(Register::Qubit);
}

// The caller has already consumed the q or c in front of the bracket. The result is below the
// register's declared total, so callers use it without a further check.
std::size_t IRQProgNodeCollector::parse_register_index(Register reg) {
    expect(Token::LBracket);
    const std::size_t index = parse_checked_index(reg);
    expect(Token::RBracket);
    return index;
}

// Checked against the totals declared so far, before anything is built from
// the index: a negative index must not wrap onto the "every qubit" marker or
// a huge qubit.
std::size_t IRQProgNodeCollector::parse_checked_index(Register reg) {
    // Kept because parseExpression moves on: the refusals below point at the start of the index,
    // not at the token after it.
    const Token first = current();
    const std::size_t total = reg == Register::Qubit ? m_builder.get_qubits_size() : m_builder.get_cbits_size();
    // A lone literal beyond the expressions' range is an index as written,
    // out of range of any register: refused as such, not as an expression.
    if (first.kind == Token::IntegerLiteral && !fitsSigned64(first) &&
        !continues_expression(m_scanner_stack.back().next.kind)) {
        // In q[99999999999999999999] the next token is the bracket, so the literal is refused here
        // with its own digits. Followed by a plus sign, the same literal is left to
        // parseExpression.
        error(first, out_of_range(reg, as_written(first), total));
    }
    const auto index = parseExpression();
    if (CompilerParser::isIntegerExpression(*index)) {
        // Exact: -4/-2 is 2, not the quotient of two wrapped numbers.
        std::int64_t value = 0;
        try {
            value = CompilerParser::exactInteger(*index);
        } catch (const CompilerParser::IntegerOverflow& overflow) {
            error(first, register_name(reg) + " index is out of range: " + overflow.what() + "; " +
                             register_bounds(reg, total));
        }
        // The sign is tested first, so the unsigned comparison sees non-negative values alone.
        // Under QINIT 4 an index of 3 passes, while 4 and -1 are refused.
        if (value < 0 || static_cast<std::uint64_t>(value) >= total) {
            error(first, out_of_range(reg, std::to_string(value), total));
        }
        return static_cast<std::size_t>(value);
    }
    // With a float literal or a name in it the index is a real, which must be
    // a whole number: 1.5 would be truncated to 1, -0.5 and NaN to 0.
    const double real = index->getFP();
    // Infinity equals its own truncation, so the finite test is needed beside the whole-number
    // test. NaN must be stopped here as well, because both range comparisons further down are
    // false for it and would let it through.
    if (!std::isfinite(real) || real != std::trunc(real)) {
        error(first, register_name(reg) + " index " +
                         (std::isfinite(real) ? shortest_text(real) : non_finite_text(real)) + " is not an integer.");
    }
    // The value is whole by now, so the cast after this line drops nothing: 4/2.0 gives index 2.
    // Negative zero is not below 0 and becomes index 0.
    if (real < 0 || real >= static_cast<double>(total)) error(first, out_of_range(reg, shown_real(real), total));
    return static_cast<std::size_t>(real);
}

std::vector<std::size_t> IRQProgNodeCollector::parse_controlbit_list() {
    std::vector<std::size_t> controls;
    for (;;) {
        // An entry is either q[1] or a bare index such as 1, and the two forms may be mixed, as in
        // "CONTROL q[0], 2". Both are checked against the QINIT total. The first token after an
        // entry that is not a comma belongs to the body.
        if (currentKind() == Token::Q) {
            controls.push_back(parse_qbit_index());
        } else {
            controls.push_back(parse_checked_index(Register::Qubit));
        }
        if (currentKind() != Token::Comma) return controls;
        scan();
    }
}

// ---- Barrier, measurement, reset --------------------------------------------

bool IRQProgNodeCollector::parse_barrier_statement() {
    expect(Token::BARRIER);
    const Token reg = expect(Token::Q);
    // "BARRIER q[0], q[2]" collects 0 and 2. A bare "BARRIER q" leaves the list empty, and that is
    // how the whole-register form is recognised below.
    std::vector<std::size_t> qubits;
    if (currentKind() == Token::LBracket) qubits.push_back(parse_register_index(Register::Qubit));
    while (currentKind() == Token::Comma) {
        scan();
        qubits.push_back(parse_qbit_index());
    }
    if (qubits.empty()) {
        // Like every other every-qubit form, nothing when no qubit is
        // declared: a barrier on no qubit has no text to be written as.
        check_whole_register(reg, "BARRIER q");
        if (m_builder.get_qubits_size() != 0) m_builder.add_barrier_all_qbit();
    } else {
        m_builder.add_barrier_literal(qubits);
    }
    return true;
}

bool IRQProgNodeCollector::parse_measure_statement() {
    const Token keyword = expect(Token::MEASURE);
    const Token reg = expect(Token::Q);
    if (currentKind() == Token::LBracket) {
        const std::size_t qubit = parse_register_index(Register::Qubit);
        expect(Token::Comma);
        expect(Token::C);
        const std::size_t cbit = parse_register_index(Register::Cbit);
        m_builder.add_measure_literal(qubit, cbit);
        return true;
    }
    expect(Token::Comma);
    expect(Token::C);
    // The short form pairs qubit i with classical bit i, which works out only if both registers
    // have the same size. Two empty registers pass and add no measurement.
    if (m_builder.get_qubits_size() != m_builder.get_cbits_size()) {
        fail(keyword,
             "Error: For \"MEASURE q c\", qbits' total num should be same as cbits'. Here, they are different. "
             "Exit.\n");
    }
    check_whole_register(reg, "MEASURE q,c");
    for (std::size_t i = 0; i < m_builder.get_cbits_size(); ++i) m_builder.add_measure_literal(i, i);
    return true;
}

bool IRQProgNodeCollector::parse_reset_statement() {
    expect(Token::RESET);
    expect(Token::Q);
    // Later qubits in the list are parsed for their syntax and range alone; the first index, or
    // the marker for a bare q, is what the builder receives.
    std::size_t first = kEveryQubit;
    if (currentKind() == Token::LBracket) {
        first = parse_register_index(Register::Qubit);
        while (currentKind() == Token::Comma) {
            scan();
            parse_qbit_index();
        }
    }
    // Not supported by the builder: it reports and throws.
    m_builder.add_reset_literal(first);
    return true;
}

// ---- Blocks -------------------------------------------------------------------

bool IRQProgNodeCollector::parse_dagger_statement() {
    // The guard lives until the method returns, so it spans the body, where a nested block comes
    // back here through parse_body and parseStatement.
    NestingGuard level(*this, current());
    expect(Token::DAGGER);
    // The block must be open before the body is read, because its statements go to the builder as
    // they are parsed. The matching end call below closes it; a return added in between would
    // leave the builder with an open block.
    m_builder.start_add_block_qprog_nodes();
    if (!parse_braced_body()) {
        parse_body();
        // Checked by hand and not with expect, so that end of file or another block's closing word
        // gives the dialect's own text.
        if (currentKind() != Token::ENDDAGGER) {
            fail(current(), "Error: IRQProgNodeCollector::parse_dagger_statement. Exit.\n");
        }
        scan();
    }
    // The end call carries what applies to the block: here no controls and a set flag, in
    // parse_control_statement the control list and a cleared flag.
    m_builder.end_add_block_qprog_nodes({}, true);
    return true;
}

bool IRQProgNodeCollector::parse_control_statement() {
    NestingGuard level(*this, current());
    expect(Token::CONTROL);
    // The controls are read before the block is opened, so a bad index is refused while the
    // builder has no new block pending.
    const std::vector<std::size_t> controls = parse_controlbit_list();
    m_builder.start_add_block_qprog_nodes();
    if (!parse_braced_body()) {
        parse_body();
        expect(Token::ENDCONTROL);
    }
    m_builder.end_add_block_qprog_nodes(controls, false);
    return true;
}

void IRQProgNodeCollector::parse_condition() {
    const Token start = current();
    const std::shared_ptr<CompilerParser::Expression> condition = parseExpression();
    try {
        // Holds back the evaluator's own output for this scope, so the text is not written a
        // second time when error reports it.
        const CompilerParser::evaluation::QuietEvaluation quiet;
        // The truth value is dropped. The call is there so that a condition that cannot be
        // evaluated is refused at this point.
        condition->getBool();
    } catch (const CompilerError&) {
        // A CompilerError already carries its position and passes unchanged; other runtime errors
        // get theirs from the start token.
        throw;
    } catch (const std::runtime_error& e) {
        // The evaluator's text, written once at the condition as every
        // positioned refusal is.
        error(start, e.what());
    }
}

// Both branches are emitted in text order: there is no classical state to
// decide between them.
bool IRQProgNodeCollector::parse_qif_statement() {
    NestingGuard level(*this, current());
    expect(Token::QIF);
    parse_condition();
    if (parse_braced_body()) {
        // After a closing brace the statement is complete unless ELSE follows, so a braced QIF
        // takes no ENDQIF.
        if (currentKind() != Token::ELSE) return true;
    } else {
        // The flag makes ELSE end this body. An inner QIF handles its own ELSE first, so the one
        // seen here belongs to this level.
        parse_body(true);
        switch (currentKind()) {
            case Token::ENDQIF:
                scan();
                return true;
            case Token::EndOfFile:
                fail(current(), "Error: IRQProgNodeCollector::parse_qif_statement. Exit.\n");
            case Token::ELSE:
                break;
            default:
                // Another block's closing token: left for that block.
                return true;
        }
    }
    scan();  // "ELSE"
    // Both forms arrive here with ELSE consumed, so a braced first branch may be followed by an
    // unbraced second one that ends in ENDQIF. A second ELSE is refused, since this body does not
    // stop at it.
    if (!parse_braced_body()) {
        parse_body();
        expect(Token::ENDQIF);
    }
    return true;
}

// The body is emitted once.
bool IRQProgNodeCollector::parse_qwhile_statement() {
    NestingGuard level(*this, current());
    expect(Token::QWHILE);
    parse_condition();
    if (parse_braced_body()) return true;
    parse_body();
    switch (currentKind()) {
        case Token::ENDQWHILE:
            scan();
            return true;
        case Token::EndOfFile:
            fail(current(), "Error: IRQProgNodeCollector::parse_qwhile_statement. Exit.\n");
        // Another block's closing word ends the loop body and stays current. In "DAGGER QWHILE ...
        // X q[0] ENDDAGGER" the loop returns here, and the DAGGER around it then consumes the
        // word.
        default:
            return true;
    }
}

// ---- Gates ----------------------------------------------------------------------

bool IRQProgNodeCollector::is_single_gate_without_parameter(Token::Kind kind) {
    switch (kind) {
        case Token::ECHO:
        case Token::H:
        case Token::X:
        case Token::T:
        case Token::S:
        case Token::Y:
        case Token::Z:
        case Token::X1:
        case Token::Y1:
        case Token::Z1:
        case Token::I:
            return true;
        default:
            return false;
    }
}

bool IRQProgNodeCollector::is_single_gate_with_one_parameter(Token::Kind kind) {
    return kind == Token::P || kind == Token::RX || kind == Token::RY || kind == Token::RZ || kind == Token::U1;
}

bool IRQProgNodeCollector::is_single_gate_with_two_parameter(Token::Kind kind) {
    return kind == Token::U2 || kind == Token::RPHI;
}

bool IRQProgNodeCollector::is_single_gate_with_three_parameter(Token::Kind kind) { return kind == Token::U3; }

bool IRQProgNodeCollector::is_single_gate_with_four_parameter(Token::Kind kind) { return kind == Token::U4; }

bool IRQProgNodeCollector::is_double_gate_without_parameter(Token::Kind kind) {
    return kind == Token::CNOT || kind == Token::CZ || kind == Token::ISWAP || kind == Token::SQISWAP ||
           kind == Token::SWAP;
}

bool IRQProgNodeCollector::is_double_gate_with_one_parameter(Token::Kind kind) {
    switch (kind) {
        case Token::ISWAPTHETA:
        case Token::CR:
        case Token::CP:
        case Token::RXX:
        case Token::RYY:
        case Token::RZZ:
        case Token::RZX:
            return true;
        default:
            return false;
    }
}

bool IRQProgNodeCollector::is_double_gate_with_four_parameter(Token::Kind kind) { return kind == Token::CU; }

bool IRQProgNodeCollector::is_triple_gate_without_parameter(Token::Kind kind) { return kind == Token::TOFFOLI; }

bool IRQProgNodeCollector::is_StandardGateType(Token::Kind kind) {
    // Relies on the order of the Token::Kind values: a gate kind placed outside the span from ECHO
    // to TOFFOLI counts as non-standard, and one added inside it counts as standard unless it is
    // listed below.
    if (kind < Token::ECHO || kind > Token::TOFFOLI) return false;
    switch (kind) {
        case Token::P:
        case Token::ISWAPTHETA:
        case Token::RXX:
        case Token::RYY:
        case Token::RZZ:
        case Token::RZX:
            return false;
        default:
            return true;
    }
}

// Sorts the keyword by its number of qubits and parameters. No kind is in two groups, so the order
// of the tests does not matter. A gate missing from the groups yields false with nothing consumed,
// and parseStatement then refuses it unless its switch knows the kind.
bool IRQProgNodeCollector::try_parse_quantum_gate_declaration() {
    const Token::Kind kind = currentKind();
    if (is_single_gate_without_parameter(kind)) return parse_single_gate_without_parameter();
    if (is_single_gate_with_one_parameter(kind)) return parse_single_gate_with_one_parameter();
    if (is_single_gate_with_two_parameter(kind)) return parse_single_gate_with_two_parameter();
    if (is_single_gate_with_three_parameter(kind)) return parse_single_gate_with_three_parameter();
    if (is_single_gate_with_four_parameter(kind)) return parse_single_gate_with_four_parameter();
    if (is_double_gate_without_parameter(kind)) return parse_double_gate_without_parameter();
    if (is_double_gate_with_one_parameter(kind)) return parse_double_gate_with_one_parameter();
    if (is_double_gate_with_four_parameter(kind)) return parse_double_gate_with_four_parameter();
    if (is_triple_gate_without_parameter(kind)) return parse_triple_gate_without_parameter();
    return false;
}

// The builder knows gates by the keyword's kind text: "RPhi" for both spellings.
bool IRQProgNodeCollector::parse_single_gate_without_parameter() {
    // The name is taken before the scan, after which the current token is the operand.
    const std::string name = Token::kindToString(currentKind());
    scan();
    Token reg = expect(Token::Q);
    // Each operand is a single qubit or the whole register. Under QINIT 3, "H q[0], q" adds gates
    // on 0 and then on 0, 1 and 2.
    for (;;) {
        if (currentKind() == Token::LBracket) {
            m_builder.add_qgate(name, {parse_register_index(Register::Qubit)}, {});
        } else {
            check_whole_register(reg, name + " q");
            for (std::size_t i = 0; i < m_builder.get_qubits_size(); ++i) m_builder.add_qgate(name, {i}, {});
        }
        if (currentKind() != Token::Comma) return true;
        scan();
        // Replaced for each operand, so that a refusal of the whole-register form points at the q
        // that caused it.
        reg = expect(Token::Q);
    }
}

std::vector<double> IRQProgNodeCollector::parse_parameter_list(std::size_t count, const std::string& gate) {
    // The list follows the operands after a comma and has its own parentheses, as in "RX
    // q[0],(1.5)". Exactly count values are required, separated by commas.
    expect(Token::Comma);
    expect(Token::LParen);
    std::vector<double> parameters;
    parameters.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) expect(Token::Comma);
        const Token first = current();
        const double value = parseExpression()->getFP();
        // An overflowing expression (1e308*10) has no text the writer could
        // give back, and no meaning as an angle.
        if (!std::isfinite(value)) {
            error(first, "Parameter " + std::to_string(i + 1) + " of " + gate + " is not a finite number: " +
                             non_finite_text(value) + ".");
        }
        parameters.push_back(value);
    }
    expect(Token::RParen);
    return parameters;
}

bool IRQProgNodeCollector::parse_single_gate_with_parameters(std::size_t count) {
    const std::string name = Token::kindToString(currentKind());
    scan();
    const Token reg = expect(Token::Q);
    std::size_t index = kEveryQubit;
    if (currentKind() == Token::LBracket) index = parse_register_index(Register::Qubit);
    // Comes before the parameters are read, so an oversized register is reported ahead of a fault
    // in the list. The values are then evaluated once and shared by the gates on all qubits.
    if (index == kEveryQubit) check_whole_register(reg, name + " q");
    const std::vector<double> parameters = parse_parameter_list(count, name);
    if (index == kEveryQubit) {
        for (std::size_t i = 0; i < m_builder.get_qubits_size(); ++i) m_builder.add_qgate(name, {i}, parameters);
    } else {
        m_builder.add_qgate(name, {index}, parameters);
    }
    return true;
}

bool IRQProgNodeCollector::parse_single_gate_with_one_parameter() { return parse_single_gate_with_parameters(1); }
bool IRQProgNodeCollector::parse_single_gate_with_two_parameter() { return parse_single_gate_with_parameters(2); }
bool IRQProgNodeCollector::parse_single_gate_with_three_parameter() { return parse_single_gate_with_parameters(3); }
bool IRQProgNodeCollector::parse_single_gate_with_four_parameter() { return parse_single_gate_with_parameters(4); }

bool IRQProgNodeCollector::parse_double_gate(std::size_t count) {
    // Kept for two uses after the scan: its kind names the gate, and its position marks a refusal
    // that concerns both operands together.
    const Token keyword = current();
    scan();
    const std::size_t a = parse_qbit_index();
    expect(Token::Comma);
    const std::size_t b = parse_qbit_index();
    // Compares the evaluated indices, so q[1] and q[0+1] count as the same qubit. A CU with equal
    // operands is refused here before its four parameters are read.
    if (a == b) fail(keyword, "qbit idxs of double gate should be different. Here, there are same.Exit.\n");
    std::vector<double> parameters;
    if (count != 0) parameters = parse_parameter_list(count, Token::kindToString(keyword.kind));
    m_builder.add_qgate(Token::kindToString(keyword.kind), {a, b}, parameters);
    return true;
}

bool IRQProgNodeCollector::parse_double_gate_without_parameter() { return parse_double_gate(0); }
bool IRQProgNodeCollector::parse_double_gate_with_one_parameter() { return parse_double_gate(1); }
bool IRQProgNodeCollector::parse_double_gate_with_four_parameter() { return parse_double_gate(4); }

bool IRQProgNodeCollector::parse_triple_gate_without_parameter() {
    const Token keyword = current();
    scan();
    const std::size_t a = parse_qbit_index();
    expect(Token::Comma);
    const std::size_t b = parse_qbit_index();
    expect(Token::Comma);
    const std::size_t c = parse_qbit_index();
    // All three pairs have to be compared, since a match between the first and third operands does
    // not show in neighbouring pairs. The indices go to the builder in the order written.
    if (a == b || a == c || b == c) {
        fail(keyword, "qbit idxs of triple gate should be different. Here, there are same.Exit.\n");
    }
    m_builder.add_qgate(Token::kindToString(keyword.kind), {a, b, c}, {});
    return true;
}

double IRQProgNodeCollector::parse_param() {
    parseExpression();
    return std::numeric_limits<double>::max();
}

}  // namespace CompilerVimraIR
