// libFuzzer entry for the VimraIR reader. Every input must end in a program
// or in a std::exception; anything else (a crash, a sanitizer report, another
// exception type escaping) is a finding. A program that was read must also
// survive a write -> read round trip: the same operations and, where small
// enough to simulate, the same state vector (support/VimraIRRoundTrip.h).
// And a read that succeeds must say nothing: a diagnostic written on the way
// to a program means text was passed over (an unread character, a literal
// that was not what it looked like) instead of refused.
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

// Takes what the reader writes on either stream, so that the fuzzer's own
// output is not drowned and a read that succeeds can be checked for silence.
class Capture {
public:
    Capture() : m_out(std::cout.rdbuf(&m_buffer)), m_err(std::cerr.rdbuf(&m_buffer)) {}

    // What was written since the last call.
    std::string take() {
        std::string text = std::move(m_buffer.text);
        m_buffer.text.clear();
        return text;
    }

private:
    class Buffer : public std::streambuf {
    public:
        std::string text;

    protected:
        int overflow(int c) override {
            if (c == traits_type::eof()) return 0;
            text += static_cast<char>(c);
            return c;
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }
    };
    Buffer m_buffer;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Capture capture;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Kelvara3::QProg> program;
    try {
        program = std::make_unique<Kelvara3::QProg>(text, false);
    } catch (const std::exception&) {
        capture.take();  // a refusal reports
        return 0;
    }
    if (const std::string said = capture.take(); !said.empty()) finding("a read that succeeded wrote", said);
    // A program that was read must read again from its own text.
    const std::string failure = vimrair_round_trip::failure(*program);
    if (!failure.empty()) finding("round trip", failure);
    if (const std::string said = capture.take(); !said.empty()) finding("reading the written program wrote", said);
    return 0;
}
