// The one loop over slices on the team: every slice runs once, cut the same
// on every team and either schedule, only work worth a team takes one, and a
// slice of no entries is refused.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Core/Utilities/TeamSlices.h"

namespace {

using Kelvara3::each_slice_on_team;
using Slice = std::pair<std::size_t, std::size_t>;

TEST(TeamSlices, EverySliceRunsOnceCutTheSameOnAnyTeam) {
    const int threads = omp_get_max_threads();
    const std::size_t large = std::size_t{1} << 30;  // entries worth any team
    for (const auto& [count, slice] : {Slice{0, 4}, Slice{1, 4}, Slice{8, 4}, Slice{1000003, 4096}}) {
        const std::size_t slices = (count + slice - 1) / slice;
        std::vector<Slice> want(slices);
        for (std::size_t s = 0; s < slices; ++s) want[s] = {s * slice, std::min(count, (s + 1) * slice)};
        for (const int team : {1, 3, 8}) {
            for (const int dynamic : {0, 2}) {
                omp_set_num_threads(team);
                std::vector<Slice> seen(slices);
                std::vector<int> runs(slices, 0);
                std::vector<int> thread(slices, -1);
                each_slice_on_team(count, slice, large, [&](std::size_t begin, std::size_t end) {
                    const std::size_t s = begin / slice;
                    seen[s] = {begin, end};
                    ++runs[s];  // each slice once, so no two threads write one entry
                    thread[s] = omp_get_thread_num();
                }, dynamic);
                EXPECT_EQ(seen, want) << count << " team " << team << " dynamic " << dynamic;
                EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<std::ptrdiff_t>(slices));
                // Dealt dynamically, one thread may take every slice before
                // the others start; and a count equal to the process's CPUs is
                // the default team's, which a busy machine keeps on one thread.
                if (slices >= 8 && team > 1 && team != threads && dynamic == 0) {
                    EXPECT_GT(*std::max_element(thread.begin(), thread.end()), 0) << count << " team " << team;
                }
            }
        }
    }
    omp_set_num_threads(threads);
}

// A slice of no entries would divide by zero; refused before any body runs,
// whatever the count.
TEST(TeamSlices, ASliceOfNoEntriesIsRefused) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 30}) {
        bool ran = false;
        try {
            each_slice_on_team(count, 0, count, [&](std::size_t, std::size_t) { ran = true; });
            ADD_FAILURE() << "accepted for a count of " << count;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "each_slice_on_team: a slice must hold at least one entry.");
        }
        EXPECT_FALSE(ran);
    }
}

TEST(TeamSlices, LittleWorkStaysOnTheCallingThread) {
    const int threads = omp_get_max_threads();
    omp_set_num_threads(8);
    bool parallel = false;
    // A copy of 1000 entries is far below a quarter of a millisecond.
    each_slice_on_team(std::size_t{1} << 20, 1024, 1000, [&](std::size_t, std::size_t) {
        if (omp_in_parallel() != 0 && omp_get_num_threads() > 1) parallel = true;
    });
    EXPECT_FALSE(parallel);
    omp_set_num_threads(threads);
}

}  // namespace
