// Classical register of a program: its classical bit list and a further list
// kept alongside. Measurements keep their own classical bit, so nothing in the
// core fills these lists.
#pragma once

#include <cstddef>
#include <vector>

namespace Kelvara3 {

class ClassicalRegister {
public:
    std::vector<std::size_t> cbits;
    std::vector<std::size_t> reserved;
};

}  // namespace Kelvara3
