// Process-unique names for circuits and programs: "<prefix>_<n>", each prefix
// counting on its own from 0.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Kelvara3 {

class NameGenerator {
public:
    static std::string get_unique_name(const std::string& prefix);

    // The only lock of the circuit model: circuits and programs are built and
    // flattened from many threads at once.
    static std::mutex mutex_;
    // Function-local table, so that circuits built by static initialisers of
    // other units find it already built (std::mutex is constant-initialised).
    static std::map<std::string, std::int32_t>& counter_();
};

}  // namespace Kelvara3
