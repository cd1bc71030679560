// One Pauli letter (I, X, Y, Z) and the product rule of two letters. The
// letter codes double as the two-bit codes of the packed strings in KeyType.
#pragma once

#include <complex>
#include <cstdint>
#include <string>

namespace Kelvara3 {
namespace HamiltonianPauli {

class BasePauli {
public:
    enum Type : int32_t { I = 0, X = 1, Y = 2, Z = 3 };

    // Printed names, indexed by code. A constant table, so it can be read from
    // any static initialiser without depending on initialisation order.
    static constexpr const char* name[4] = {"I", "X", "Y", "Z"};

    // Product letter of left * right: always the exclusive or of the codes.
    static constexpr int32_t m_mul_type_result_table[4][4] = {
        {0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};

    // Phase of left * right, e.g. X*Y = i Z and Y*X = -i Z.
    static constexpr std::complex<double> m_mul_coef_result_table[4][4] = {
        {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
        {{1, 0}, {1, 0}, {0, 1}, {0, -1}},
        {{1, 0}, {0, -1}, {1, 0}, {0, 1}},
        {{1, 0}, {0, 1}, {0, -1}, {1, 0}}};

    BasePauli() = default;
    // Throws std::out_of_range for a code outside 0..3, so no table is ever
    // indexed with it.
    explicit BasePauli(int code);
    // Exactly "I", "X", "Y" or "Z"; anything else throws std::out_of_range.
    explicit BasePauli(const std::string& letter);

    bool is_I() const { return m_type == I; }
    bool is_X() const { return m_type == X; }
    bool is_Y() const { return m_type == Y; }
    bool is_Z() const { return m_type == Z; }
    int32_t type() const { return m_type; }

    // this * other; coef is multiplied by the product's phase.
    BasePauli multiply(const BasePauli& other, std::complex<double>& coef) const;
    // this becomes this * other; coef is multiplied by the product's phase.
    void update_by_multiply(const BasePauli& other, std::complex<double>& coef);

    std::string to_string() const { return name[m_type]; }

private:
    int32_t m_type = I;
};

}  // namespace HamiltonianPauli
}  // namespace Kelvara3
