// Text is read on several threads at once: the first dialects set up fill
// the process-wide kind-text table while others already describe tokens.
// Run under ThreadSanitizer by the test script.
#include "Core/QuantumCircuit/QProg.h"
#include "ExpressionParserFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using frontend_test::ExpressionParser;
using namespace CompilerParser;

constexpr int kThreads = 8;

// Runs rounds(t, wrong) on kThreads threads released together; returns how
// many wrong results they counted.
int count_wrong_on_threads(const std::function<void(int, std::atomic<int>&)>& rounds) {
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t) {
        pool.emplace_back([t, &go, &wrong, &rounds] {
            while (!go.load()) std::this_thread::yield();
            rounds(t, wrong);
        });
    }
    // Reads that meet an empty table write their report; the streams are
    // left alone so that a sanitizer's report stays visible.
    go = true;
    for (auto& th : pool) th.join();
    return wrong.load();
}

TEST(FrontEndConcurrency, TablesFillOnceWhileOtherThreadsRead) {
    const int wrong = count_wrong_on_threads([](int t, std::atomic<int>& wrong) {
        for (int round = 0; round < 50; ++round) {
            // Half the threads read texts before setting up a dialect,
            // so reads meet the fill in progress.
            if ((t + round) % 2 == 0) Token::kindToString(Token::EndOfFile);
            ExpressionParser p("RX q[" + std::to_string(t) + "] , (pi / 2 + " + std::to_string(round) + ")");
            if (Token::kindToString(Token::RPHI) != "RPhi") ++wrong;
            if (p.expect(Token::RX).toString() != "RX") ++wrong;
            if (p.expect(Token::Q).toString() != "q") ++wrong;
            p.scan();
            if (p.parseExpression()->getUInt() != static_cast<std::uint64_t>(t)) ++wrong;
            p.scan();
            p.scan();
            if (p.current().toString() != "(") ++wrong;
            p.scan();
            if (p.parseExpression()->getFP() != 1.5707963267948966 + round) ++wrong;
        }
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Token::mp_kind_string().size(), 116u);
}

// Whole programs read at once on several threads: each reader sets up its
// own parser, scanner and builder over the shared tables.
TEST(FrontEndConcurrency, ProgramsAreReadOnSeveralThreadsAtOnce) {
    const int wrong = count_wrong_on_threads([](int t, std::atomic<int>& wrong) {
        const std::string q = std::to_string(t);
        const std::string next = std::to_string((t + 1) % kThreads);
        for (int round = 0; round < 20; ++round) {
            try {
                const Kelvara3::QProg program("QINIT 8 CREG 8 H q[" + q + "] DAGGER { RX q[" + q +
                                                  "],(pi/2) } CONTROL q[" + q + "] { X q[" + next +
                                                  "] } MEASURE q,c",
                                              false);
                if (program.operations().size() != 11) ++wrong;
            } catch (const std::exception&) {
                ++wrong;
            }
        }
    });
    EXPECT_EQ(wrong, 0);
}

}  // namespace
