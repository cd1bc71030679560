// Process-wide print options read by the circuit text drawing.
#pragma once

#include <string>
#include <unordered_map>

namespace Kelvara3 {
namespace KelvaraOptions {

// "precision" (digits of gate parameters), "param_show" (non-zero: show
// parameters) and "linewidth" (picture width, 0: no wrapping). Made as the library
// loads and never destroyed: static initialisers and exiting threads read it.
std::unordered_map<std::string, int>& cout_options();

}  // namespace KelvaraOptions
}  // namespace Kelvara3
