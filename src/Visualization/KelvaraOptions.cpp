// The print-options table.
#include "Visualization/KelvaraOptions.h"

#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {
namespace KelvaraOptions {

namespace {
Immortal<std::unordered_map<std::string, int>> g_options;
}  // namespace

std::unordered_map<std::string, int>& cout_options() {
    return g_options.get([] {
        return std::unordered_map<std::string, int>{
            {"precision", 8},
            {"param_show", 1},
            {"linewidth", 120},
        };
    });
}

namespace {
[[maybe_unused]] const auto& g_options_on_load = cout_options();
}  // namespace

}  // namespace KelvaraOptions
}  // namespace Kelvara3
