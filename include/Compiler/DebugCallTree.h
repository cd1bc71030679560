// Record of the nested inputs of one read program: one node per input, each
// naming its parent. The reader makes it, and the parser, its scanner and the
// program builder share it by reference counting; none of them reads it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct DebugCallTree {
    std::deque<std::int32_t> parents;  // parent index per node; -1 for the root
    std::deque<std::string> labels;
    std::int64_t current = -1;         // -1 while no node is current
};
