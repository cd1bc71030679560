// The threads of a region from its estimated work: a count the user chose is
// taken as it is and never timed; work too small for a team, a scope, a cap
// of one or an enclosing parallel region keep the region on its thread.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <cstdlib>

#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

namespace {

using Kelvara3::choose_team;
using Kelvara3::kLeastDefaultWork;
using Kelvara3::kLeastTeamWork;
using Kelvara3::TeamChoice;

class TeamChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = omp_get_max_threads(); }
    void TearDown() override { omp_set_num_threads(m_saved); }
    int m_saved = 1;
};

TEST_F(TeamChoiceTest, ChosenCountsAreTakenUntimedAboveTheLeastWork) {
    omp_set_num_threads(3);
    struct Case {
        const char* name;
        std::int64_t work;
        std::size_t limit;
        std::size_t threads;
    };
    const std::int64_t big = std::int64_t{1} << 30;
    const Case cases[] = {
        {"too little work", kLeastTeamWork - 1, 0, 1},
        {"the least work", kLeastTeamWork, 0, 3},
        {"large work", big, 0, 3},
        {"a cap of two", big, 2, 2},
        {"a cap above the count", big, 16, 3},
        {"a cap of one", big, 1, 1},
        {"a cap, too little work", kLeastTeamWork - 1, 2, 1},
    };
    for (const Case& c : cases) {
        const TeamChoice t = choose_team(c.work, c.limit);
        EXPECT_EQ(t.threads, c.threads) << c.name;
        EXPECT_FALSE(t.timed) << c.name;
    }
    // States: the least work is a pass over kThreadedAmplitudes.
    EXPECT_EQ(Kelvara3::state_team(Kelvara3::kThreadedAmplitudes - 1, 0).threads, 1u);
    EXPECT_EQ(Kelvara3::state_team(Kelvara3::kThreadedAmplitudes, 0).threads, 3u);
    {
        const Kelvara3::OneThreadScope one;
        EXPECT_EQ(choose_team(big, 0).threads, 1u);
        EXPECT_EQ(choose_team(big, 2).threads, 1u);
    }
#pragma omp parallel num_threads(2)
    {
        if (choose_team(big, 0).threads != 1u) ADD_FAILURE() << "team inside a parallel region";
    }
}

TEST_F(TeamChoiceTest, TheDefaultTeamLeavesSmallWorkOnOneThreadAndTakesBigWorkAtOnce) {
    const char* env = std::getenv("OMP_NUM_THREADS");
    if (env != nullptr && *env != '\0') GTEST_SKIP() << "OMP_NUM_THREADS chooses the count";
    // The runtime's own count: no count chosen. Work a chosen team would
    // take (a 4-qubit channel's product, a pass over 2^14 amplitudes) stays
    // on the calling thread, untimed.
    for (const std::int64_t work : {kLeastTeamWork, Kelvara3::product_work(std::uint64_t{1} << 16), kLeastDefaultWork - 1}) {
        const TeamChoice t = choose_team(work, 0);
        EXPECT_EQ(t.threads, 1u) << work;
        EXPECT_FALSE(t.timed) << work;
    }
    // A region that alone outweighs the warm-up may take the team at once,
    // as far as this machine's load allows; a team of the governor's is
    // timed, and the region counts its work.
    const std::size_t all = Kelvara3::usable_team();
    const TeamChoice big = choose_team(Kelvara3::TeamGovernor::kWarmUp, 0);
    EXPECT_LE(big.threads, all);
    EXPECT_EQ(big.timed, big.threads > 1);
    EXPECT_EQ(big.counted, all > 1 ? Kelvara3::TeamGovernor::kWarmUp : 0);
    EXPECT_LT(Kelvara3::product_work(std::uint64_t{1} << 16), kLeastDefaultWork);
    EXPECT_GE(Kelvara3::pass_work(std::uint64_t{1} << 15), kLeastDefaultWork);
}

}  // namespace
