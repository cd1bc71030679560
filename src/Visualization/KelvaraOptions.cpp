// The print-options table.
#include "Visualization/KelvaraOptions.h"

namespace Kelvara3 {
namespace KelvaraOptions {

std::unordered_map<std::string, int>& cout_options() {
    static std::unordered_map<std::string, int> table = {
        {"precision", 8},
        {"param_show", 1},
        {"linewidth", 120},
    };
    return table;
}

namespace {
// Built as the library loads, so that no fork finds it half-built (ForkSafeLock.h).
[[maybe_unused]] const auto& g_options_on_load = cout_options();
}  // namespace

}  // namespace KelvaraOptions
}  // namespace Kelvara3
