// The failure of a drawing handler given an operation of another kind.
#pragma once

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

}  // namespace Kelvara3
