// The rule of TeamDecision.h.
#include "Core/QuantumMachine/CPUQVM/TeamDecision.h"

#include <algorithm>

namespace Kelvara3 {

TeamDecision decide_team(const TeamAsk& ask, const TeamSizes& sizes, const GovernorView& view) {
    TeamDecision out;
    if (ask.work < kLeastTeamWork || ask.limit == 1 || ask.one_thread) return out;
    if (ask.limit != 0) {
        out.choice.threads = std::min(sizes.runtime_threads, ask.limit);
        return out;
    }
    if (sizes.chosen || sizes.team <= 1) {
        out.choice.threads = sizes.team;
        return out;
    }
    if (ask.work < kLeastDefaultWork) return out;
    out.choice.counted = ask.work;
    // Every region counts toward the warm-up; a run that began cold starts
    // the team only once it has lasted the longer warm-up of a run.
    bool warm = view.warm >= TeamGovernor::kWarmUp ||
                view.warm + TeamGovernor::warm_up_share(ask.work, ask.now, view.last_region) >=
                    TeamGovernor::kWarmUp;
    if (ask.run == RunTeam::AtOnce) warm = true;
    else if (ask.run == RunTeam::Later) warm = warm && ask.now - ask.run_start >= TeamGovernor::kRunWarmUp;
    // A region that alone outweighs the team's start needs no warm-up, and
    // runs on the team through a pause that the team's own losses began:
    // its own time, recorded, shows whether the team still loses (beside
    // niced loops an 18-qubit circuit's large fused groups won on the team
    // while its small regions lost). It heeds the look: where other
    // processes of the same priority hold the cores, a team's region waits
    // for its slowest thread to get a time slice, and a 20-qubit GHZ
    // circuit's fused blocks (10 ms of work in one region), run on eight
    // threads before any look, took 2.5 times one thread's time.
    const bool big = ask.work >= TeamGovernor::kWarmUp;
    if (big) warm = true;
    const std::int64_t paused_until = big ? view.cores_taken_until : view.paused_until;
    if (!warm || ask.now < paused_until || ask.now < view.look_after) return out;
    // While another thread looks, no look is due any more, yet the CPUs
    // free are still those of the last look (all of them before the
    // first): the region stays on its thread rather than start a team the
    // look may find the cores too busy for.
    if (view.look_taken) return out;
    if (view.look_due) {
        out.look = true;
        return out;
    }
    out.choice.threads = std::min(sizes.team, view.free_cpus);
    out.choice.timed = out.choice.threads > 1;
    return out;
}

}  // namespace Kelvara3
