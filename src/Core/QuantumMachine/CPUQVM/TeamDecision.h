// The threads of one region, as a pure function of what the region asks,
// the team sizes the process allows and what the default team's governor
// has seen (a GovernorView), so that the rule can be checked with any of
// them. choose_team (TeamChoice.h) gathers those, takes a look at the
// machine where the decision asks for one, and hands the region's work back
// to the governor once the region has run: the governor changes only then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/CPUQVM/TeamGovernor.h"

namespace Kelvara3 {

// The run the asking thread is in (TeamRun): none, one that may start the
// team at once, or one that began on one thread at `run_start`.
enum class RunTeam { None, AtOnce, Later };

// One region's question, with the asking thread's circumstances.
struct TeamAsk {
    // Estimated one-thread nanoseconds, and the caller's cap (0: none).
    std::int64_t work = 0;
    std::size_t limit = 0;
    // A OneThreadScope lives on the thread, or it is inside a parallel region.
    bool one_thread = false;
    RunTeam run = RunTeam::None;
    std::int64_t run_start = 0;
    std::int64_t now = 0;
};

// The runtime's count for a new region, and the team: the count the user
// chose, or the default team's size.
struct TeamSizes {
    std::size_t runtime_threads = 1;
    std::size_t team = 1;
    bool chosen = false;
};

struct TeamDecision {
    TeamChoice choice;
    // Look at the machine first, then decide again with what it found; the
    // choice stands when the look cannot be taken.
    bool look = false;
};

// 1 for a scope, a cap of one or work below kLeastTeamWork; a cap's count
// otherwise; the count the user chose, untimed; with the default team, 1
// below kLeastDefaultWork; 1 before the work so far (this region's
// included) has reached the warm-up, unless the region alone outweighs the
// team's start; 1 while the team is paused (such a region only while a look
// found the cores taken); 1 while another thread takes the look; else as
// many CPUs as the last look found free, after a look where one is due.
// Every region that asked the default team counts its work.
TeamDecision decide_team(const TeamAsk& ask, const TeamSizes& sizes, const GovernorView& view);

}  // namespace Kelvara3
