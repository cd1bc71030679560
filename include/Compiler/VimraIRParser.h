// The parser of the VimraIR circuit text. It keeps no syntax tree: each
// statement is handed at once to the program builder it holds, which collects
// the gates, measurements and block circuits of the program. The generic
// statement operations of the framework are implemented too (they build
// syntax-tree nodes), but the VimraIR scanner never produces the tokens that
// start them and the statement loop never calls them.
//
// Every failure leaves by an exception derived from std::runtime_error: a
// CompilerParser::CompilerError for what the parser finds (positioned at the
// offending token; for the dialect's own messages, what() is the message
// exactly as written to its stream), the builder's and the evaluator's own
// errors otherwise. Nothing ends the process.
#pragma once

#include "Compiler/BuildQProg.h"
#include "Compiler/DebugCallTree.h"
#include "Compiler/Parser.h"
#include "Compiler/VimraIRScanner.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace CompilerVimraIR {

class IRQProgNodeCollector : public CompilerParser::Parser {
public:
    // Register totals above this are refused: the circuit model's registers
    // count qubits in 32 signed bits.
    static constexpr std::int64_t kMaxRegisterTotal = 2147483647;
    // A statement over a whole register ("H q", "RX q,(a)", "BARRIER q",
    // "MEASURE q,c") builds one operation per qubit, or one barrier naming
    // every qubit. It is refused over more than 64 qubits, which no state
    // vector could hold, so that a few bytes cannot ask for billions of
    // operations ("QINIT 2147483647 H q").
    static constexpr std::size_t kMaxWholeRegister = 64;

    // The register an index must fall in.
    enum class Register { Qubit, Cbit };

    // A parser over an open stream, which must outlive it. Fills the kind
    // texts and the keyword table; scans nothing yet.
    IRQProgNodeCollector(std::istream* input, std::shared_ptr<DebugCallTree> tree, bool flag);
    ~IRQProgNodeCollector() override;

    // The whole input, statement by statement, into the builder. The result
    // holds one empty pointer per statement: the program is in the builder.
    std::vector<std::shared_ptr<CompilerParser::Statement>> parseProgram() override;
    // One VimraIR statement; an empty result always. Returns at once, having
    // consumed nothing, at a token that closes a body.
    std::shared_ptr<CompilerParser::Statement> parseStatement() override;
    // "include", a string literal and one more token; no file is read.
    void parseInclude() override;

    // The generic grammar (never reached from parseProgram).
    std::shared_ptr<CompilerParser::VersionDeclaration> parseVersionDeclaration() override;
    std::shared_ptr<CompilerParser::QuantumStatement> parseQuantumStatement() override;
    std::shared_ptr<CompilerParser::AssignmentStatement> parseAssignmentStatement() override;
    std::shared_ptr<CompilerParser::AssignmentStatement> parseMeasureStatement() override;
    std::shared_ptr<CompilerParser::ResetStatement> parseResetStatement() override;
    std::shared_ptr<CompilerParser::BarrierStatement> parseBarrierStatement() override;
    std::shared_ptr<CompilerParser::Statement> parseDeclaration(bool flag) override;
    std::shared_ptr<CompilerParser::GateDeclaration> parseGateDefinition() override;
    std::shared_ptr<CompilerParser::GateDeclaration> parseOpaqueGateDefinition() override;
    std::shared_ptr<CompilerParser::GateCallStatement> parseGateCallStatement() override;
    std::shared_ptr<CompilerParser::GateModifier> parseGateModifier() override;
    std::shared_ptr<CompilerParser::GateOperand> parseGateOperand() override;
    std::shared_ptr<CompilerParser::DeclarationExpression> parseDeclarationExpression() override;
    // A measured operand must carry an index: the expression's value is it.
    std::shared_ptr<CompilerParser::MeasureExpression> parseMeasureExpression() override;
    std::shared_ptr<CompilerParser::IdentifierList> parseIdentifierList() override;
    std::shared_ptr<CompilerParser::Expression> parseTypeDesignator() override;
    std::shared_ptr<CompilerParser::IfStatement> parseIfStatement() override;
    std::vector<std::shared_ptr<CompilerParser::Statement>> parseBlockOrStatement() override;

    // What has been collected: after a complete parse, the top-level block.
    KelvaraCompiler::QProgNodeCollector::Block& get_nodes() { return m_builder.get_nodes(); }
    const KelvaraCompiler::QProgNodeCollector& node_collector() const { return m_builder; }

    // VimraIR statements. Each returns true when it returns at all.
    bool parse_qinit_declaration();
    bool parse_cinit_declaration();
    // "QINIT" or "CREG"; false, consuming nothing, at any other token.
    bool parse_declaration(bool flag);
    bool parse_measure_statement();
    bool parse_reset_statement();
    bool parse_barrier_statement();
    bool parse_assign_statement();
    bool parse_dagger_statement();
    bool parse_control_statement();
    bool parse_qif_statement();
    bool parse_qwhile_statement();
    // The condition of "QIF" or "QWHILE": read, its truth value computed and
    // dropped. A condition without one is refused with a CompilerError at its
    // start, with the evaluator's text (already written).
    void parse_condition();

    // The gate statement of the current keyword; false, consuming nothing,
    // when the keyword starts no gate family.
    bool try_parse_quantum_gate_declaration();
    static bool is_single_gate_without_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_one_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_two_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_three_parameter(CompilerParser::Token::Kind kind);
    static bool is_single_gate_with_four_parameter(CompilerParser::Token::Kind kind);
    static bool is_double_gate_without_parameter(CompilerParser::Token::Kind kind);
    static bool is_double_gate_with_one_parameter(CompilerParser::Token::Kind kind);
    static bool is_double_gate_with_four_parameter(CompilerParser::Token::Kind kind);
    static bool is_triple_gate_without_parameter(CompilerParser::Token::Kind kind);
    bool parse_single_gate_without_parameter();
    bool parse_single_gate_with_one_parameter();
    bool parse_single_gate_with_two_parameter();
    bool parse_single_gate_with_three_parameter();
    bool parse_single_gate_with_four_parameter();
    bool parse_double_gate_without_parameter();
    bool parse_double_gate_with_one_parameter();
    bool parse_double_gate_with_four_parameter();
    bool parse_triple_gate_without_parameter();

    // "[" e "]", a classical bit index, checked as parse_register_index does.
    std::size_t parse_index();
    // "q" "[" e "]", checked against the qubit total.
    std::size_t parse_qbit_index();
    // "[" e "]", checked against the register's total. The index computes
    // in exact signed 64-bit arithmetic (a real when it holds a float literal
    // or a name, which must then be a whole number); a negative value, one
    // not below the total, a step that overflows and a literal too large for
    // 64 bits are refused with a CompilerError at the index.
    std::size_t parse_register_index(Register reg);
    // Items "q[e]" or "e", separated by ",", each checked against the qubit total.
    std::vector<std::size_t> parse_controlbit_list();
    // At a closing token: the unsupported-token error. At "CONTROL", "QIF",
    // "QWHILE" or "DAGGER": that statement. Otherwise true, consuming nothing.
    bool try_parse_block_statement();
    // The gate keyword kinds from "ECHO" to "TOFFOLI" except "P",
    // "ISWAPTHETA", "RXX", "RYY", "RZZ" and "RZX".
    static bool is_StandardGateType(CompilerParser::Token::Kind kind);
    // One expression, not evaluated: the largest finite double.
    double parse_param();

private:
    // "}", end of input, "ENDDAGGER", "ENDCONTROL", "ENDQIF", "ENDQWHILE".
    static bool closes_body(CompilerParser::Token::Kind kind);
    // Statements until a closing token (or "ELSE" when asked to stop there).
    void parse_body(bool stop_at_else = false);
    // "{" body "}" when the current token is "{"; returns whether it was.
    bool parse_braced_body();
    // The gate families with one operand and a parenthesised parameter list.
    bool parse_single_gate_with_parameters(std::size_t count);
    // The two-qubit families; `count` parameters after the operands.
    bool parse_double_gate(std::size_t count);
    // "," "(" e "," ... e ")" with `count` expressions, their floating values.
    // A value that is not finite is refused with a CompilerError at it.
    std::vector<double> parse_parameter_list(std::size_t count, const std::string& gate);
    // An index expression, checked as parse_register_index does.
    std::size_t parse_checked_index(Register reg);
    // Writes `text` to the error stream and throws it as a CompilerError
    // positioned at `at`.
    [[noreturn]] void fail(const CompilerParser::Token& at, const std::string& text) const;
    std::int64_t parse_register_total(CompilerParser::Token::Kind keyword);
    // Refuses, positioned at the register's "q", a whole-register statement
    // (named `statement`) over more than kMaxWholeRegister qubits.
    void check_whole_register(const CompilerParser::Token& at, const std::string& statement) const;

    // What a gate definition and an opaque one share: the keyword, the name,
    // optional "(" parameters ")" and the qubits.
    struct GateHead {
        std::shared_ptr<CompilerParser::DebugInfo> debug_info;
        std::string name;
        std::shared_ptr<CompilerParser::IdentifierList> parameters;
        std::shared_ptr<CompilerParser::IdentifierList> qubits;
    };
    GateHead parse_gate_head(CompilerParser::Token::Kind keyword);

    std::shared_ptr<VimraIRScanner> m_scanner;
    std::shared_ptr<DebugCallTree> m_tree;
    KelvaraCompiler::QProgNodeCollector m_builder;
};

}  // namespace CompilerVimraIR
