// The print-options table.
#include "Visualization/KelvaraOptions.h"

#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {
namespace KelvaraOptions {

// Returns a mutable reference, so a change made through it is seen by later readers such as
// append_gate_param.
std::unordered_map<std::string, int>& cout_options() {
    static Immortal<std::unordered_map<std::string, int>> options;
    return options.get([] {
        return std::unordered_map<std::string, int>{
            {"precision", 8},
            {"param_show", 1},
            {"linewidth", 120},
        };
    });
}

namespace {
// Asks for the table during static initialisation, so printing is not its first use.
[[maybe_unused]] const auto& g_options_on_load = cout_options();
}  // namespace

}  // namespace KelvaraOptions
}  // namespace Kelvara3
