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

}  // namespace KelvaraOptions
}  // namespace Kelvara3
