// Checks shared by the drawing: the failure of a handler given an operation of
// another kind, and the conversion of qubit numbers to row keys.
#pragma once

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <variant>

namespace Kelvara3 {

class UnexpectedIndex : public std::bad_variant_access {
public:
    const char* what() const noexcept override { return "Unexpected index"; }
};

// The alternative T held by op, or UnexpectedIndex.
template <class T, class Variant>
auto& expect_alternative(Variant& op) {
    auto* held = std::get_if<T>(&op);
    if (held == nullptr) {
        throw UnexpectedIndex();
    }
    return *held;
}

// Rows are keyed by int; a larger qubit number cannot have a row.
inline int row_key(std::size_t qubit) {
    if (qubit > static_cast<std::size_t>(INT_MAX)) {
        throw std::out_of_range("Qubit " + std::to_string(qubit) + " is too large to draw.");
    }
    return static_cast<int>(qubit);
}

}  // namespace Kelvara3
