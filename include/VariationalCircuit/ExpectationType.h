// The kind of expectation value a batch result computes. Unscoped, so that
// its values compare equal to integers in Python.
#pragma once

namespace Kelvara3 {

enum ExpectationType : unsigned int {
    // Exact value from the state vector.
    THEORETICAL = 0,
};

}  // namespace Kelvara3
