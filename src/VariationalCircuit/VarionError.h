// The multi-line failure text of the variational code: a header line, then
// tab-indented tagged lines naming where, what is required and what was found.
#pragma once

#include <string>

namespace Kelvara3 {
namespace varion_detail {

// "\nError: \t<Code Pos> : <where>\n\t<Requirement>: <requirement>\n\t<Problem>:Here, <problem>\n"
inline std::string error_block(const std::string& where, const std::string& requirement,
                               const std::string& problem) {
    return "\nError: \t<Code Pos> : " + where + "\n\t<Requirement>: " + requirement +
           "\n\t<Problem>:Here, " + problem + "\n";
}

}  // namespace varion_detail
}  // namespace Kelvara3
