// The print-options table; nothing in the core reads it during static
// initialisation, so an ordinary global is safe here.
#include "Visualization/KelvaraOptions.h"

namespace Kelvara3 {
namespace KelvaraOptions {

std::unordered_map<std::string, int> cout_options = {
    {"precision", 8},
    {"param_show", 1},
    {"linewidth", 120},
};

}  // namespace KelvaraOptions
}  // namespace Kelvara3
