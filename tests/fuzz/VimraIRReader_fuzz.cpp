// libFuzzer entry for the VimraIR reader. Every input must end in a program
// or in a std::exception; anything else (a crash, a sanitizer report, another
// exception type escaping) is a finding. A program that was read must also
// survive a write -> read round trip: the same operations and, where small
// enough to simulate, the same state vector (support/VimraIRRoundTrip.h).
//
// Built with -DKELVARA3_BUILD_FUZZERS=ON and clang; see tests/fuzz/README.md.
#include "Core/QuantumCircuit/QProg.h"
#include "support/VimraIRRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Silence silence;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Kelvara3::QProg> program;
    try {
        program = std::make_unique<Kelvara3::QProg>(text, false);
    } catch (const std::exception&) {
        return 0;
    }
    // A program that was read must read again from its own text.
    const std::string failure = vimrair_round_trip::failure(*program);
    if (!failure.empty()) {
        std::fprintf(stderr, "round trip: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
