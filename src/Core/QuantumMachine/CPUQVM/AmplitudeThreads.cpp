// Thread policy of the CPU state loops: a per-thread scope that keeps loops
// on their thread, and the team size for a state.
#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"

#include <omp.h>

#include <algorithm>

namespace Kelvara3 {

namespace {

thread_local std::size_t t_one_thread_scopes = 0;

}  // namespace

OneThreadScope::OneThreadScope() { ++t_one_thread_scopes; }

OneThreadScope::~OneThreadScope() { --t_one_thread_scopes; }

bool one_thread_scope_active() { return t_one_thread_scopes != 0; }

std::size_t amplitude_team(std::size_t amplitudes, std::size_t limit) {
    if (amplitudes < kThreadedAmplitudes || limit == 1 || t_one_thread_scopes != 0 ||
        omp_in_parallel() != 0) {
        return 1;
    }
    const auto team = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    return limit == 0 ? team : std::min(team, limit);
}

}  // namespace Kelvara3
