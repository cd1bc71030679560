// libFuzzer entry for the VimraIR reader. Every input must end in a program
// or in a std::exception; anything else (a crash, a sanitizer report, another
// exception type escaping) is a finding. A program that was read must also
// survive a write -> read round trip as the same operations.
//
// Built with -DKELVARA3_BUILD_FUZZERS=ON and clang; see tests/fuzz/README.md.
#include "Compiler/DebugCallTree.h"
#include "Compiler/VimraIRScanner.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>
#include <vector>

namespace {

using CompilerParser::Token;

// The reader writes its diagnostics; thousands of inputs a second would
// drown the fuzzer's own output.
class Silence {
public:
    Silence() : m_out(std::cout.rdbuf(&m_null)), m_err(std::cerr.rdbuf(&m_null)) {}

private:
    class NullBuffer : public std::streambuf {
    protected:
        int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    };
    NullBuffer m_null;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

// Every-qubit statements build one gate per declared qubit, so a large total
// makes a few bytes of input ask for millions of gates: legitimate work, but
// not what the fuzzer is looking for.
bool declares_a_large_register(const std::string& text) {
    CompilerVimraIR::prepare_token_class();
    std::istringstream input(text);
    CompilerVimraIR::VimraIRScanner scanner(std::make_shared<DebugCallTree>(), &input);
    scanner.prepare_scanner_class();
    bool after_declaration = false;
    try {
        for (std::size_t n = 0; n <= text.size() + 1; ++n) {
            const Token token = scanner.next();
            if (token.kind == Token::EndOfFile) return false;
            if (after_declaration && token.kind == Token::IntegerLiteral && token.int_value > 64) return true;
            after_declaration = token.kind == Token::QINIT || token.kind == Token::CREG;
        }
    } catch (const std::exception&) {
        // The scanner's own error (a float literal out of range): the reader meets it too.
    }
    return false;
}

bool finite(const Kelvara3::QProg& program) {
    for (const auto& operation : program.operations()) {
        if (const auto* gate = std::get_if<Kelvara3::QGate>(&operation)) {
            for (double p : gate->parameters())
                if (!std::isfinite(p)) return false;
            // A barrier on no qubit is written as "BARRIER" alone, which reads as nothing.
            if (gate->gate_type() == Kelvara3::GateType::BARRIER && gate->target_qubits().empty()) return false;
        }
    }
    return true;
}

bool close(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); }

bool same_operation(const Kelvara3::QProgNode& a, const Kelvara3::QProgNode& b) {
    if (a.index() != b.index()) return false;
    if (const auto* ga = std::get_if<Kelvara3::QGate>(&a)) {
        const auto& gb = std::get<Kelvara3::QGate>(b);
        const auto pa = ga->parameters();
        const auto pb = gb.parameters();
        if (ga->gate_type() != gb.gate_type() || ga->target_qubits() != gb.target_qubits() ||
            ga->control_qubits() != gb.control_qubits() || ga->is_dagger() != gb.is_dagger() ||
            pa.size() != pb.size())
            return false;
        for (std::size_t i = 0; i < pa.size(); ++i)
            if (!close(pa[i], pb[i])) return false;
        return true;
    }
    if (const auto* ma = std::get_if<Kelvara3::QMeasure>(&a)) {
        const auto& mb = std::get<Kelvara3::QMeasure>(b);
        return ma->get_qubit() == mb.get_qubit() && ma->get_cbit().index() == mb.get_cbit().index();
    }
    return false;
}

void check_round_trip(const Kelvara3::QProg& program) {
    if (!finite(program)) return;
    const std::string text = program.vimrair(17);
    // A qubit 2^64 - 1 (a control or a measurement) wraps the header's count.
    if (text.rfind("QINIT 0\n", 0) == 0) return;
    const auto expected = program.operations();
    const auto actual = Kelvara3::QProg(text, false).operations();
    if (expected.size() != actual.size()) std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!same_operation(expected[i], actual[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Silence silence;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (declares_a_large_register(text)) return 0;
    std::unique_ptr<Kelvara3::QProg> program;
    try {
        program = std::make_unique<Kelvara3::QProg>(text, false);
    } catch (const std::exception&) {
        return 0;
    }
    // A program that was read must read again from its own text.
    check_round_trip(*program);
    return 0;
}
