// Unique names for circuits and programs.
#include "Core/QuantumCircuit/NameGenerator.h"

#include "Core/Utilities/ForkSafeLock.h"
#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

std::mutex NameGenerator::mutex_;
// Circuits are built on every thread: a fork must find the counters whole.
[[maybe_unused]] static const bool g_names_fork_safe = hold_across_fork<NameGenerator::mutex_>();

std::map<std::string, std::int32_t>& NameGenerator::counter_() {
    static Immortal<std::map<std::string, std::int32_t>> table;
    return table.get([] { return std::map<std::string, std::int32_t>(); });
}

[[maybe_unused]] static const auto& g_counters_on_load = NameGenerator::counter_();

std::string NameGenerator::get_unique_name(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::int32_t& next = counter_()[prefix];
    const std::int32_t n = next;
    ++next;
    return prefix + "_" + std::to_string(n);
}

}  // namespace Kelvara3
