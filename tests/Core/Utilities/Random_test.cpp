// The random engines across fork: a forked child inherits its parent's engine
// states, and must not draw its parent's numbers (workers of a process pool
// forked from one parent would otherwise all sample alike).
#include "Core/Utilities/Random.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace {

using namespace Kelvara3;

std::string draws(ThreadEngine& engine) {
    std::ostringstream text;
    for (int i = 0; i < 4; ++i) text << engine.get()() << ' ';
    for (int i = 0; i < 4; ++i) text << random_generator19937(0.0, 1.0) << ' ';
    return text.str();
}

TEST(RandomEngines, AForkedChildDrawsOtherNumbersThanItsParent) {
    // Both engines exist before the fork, so the child inherits their states.
    ThreadEngine engine;
    (void)engine.get()();
    (void)random_generator19937(0.0, 1.0);

    // The child reports its draws as the failure text; a child that repeats
    // the parent shows here as equal texts.
    ChildProcess child([&engine](const ChildProcess::Side&) { return draws(engine); });
    const ChildProcess::Outcome outcome = child.wait();
    const std::string parent = draws(engine);
    ASSERT_TRUE(outcome.exited) << "the child did not end by itself";
    ASSERT_FALSE(outcome.report.empty());
    EXPECT_NE(outcome.report, parent);
}

}  // namespace
