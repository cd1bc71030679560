// The channel base: element-wise equality, and the Pauli-basis changes on the
// library's matrix type.
#include "QuantumInformation/QuantumChannel.h"

#include <iostream>

#include "ChannelErrors.h"
#include "PauliTransform.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;

// Elements agree when both parts differ by less than this.
constexpr double kEqualityTolerance = 1e-4;

// Compares by position, so the same operators listed in another order count as different. The loop
// runs to a.size() and indexes b without a check, so callers must compare the sizes first. Two
// empty lists are equal.
bool same_operators(const std::vector<QuantumChannel::Operator>& a, const std::vector<QuantumChannel::Operator>& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!a[k].is_close_to(b[k], kEqualityTolerance)) return false;
    }
    return true;
}

// 4^n, or 0 when it does not fit.
std::size_t pauli_dimension(std::size_t n) { return n < 32 ? std::size_t{1} << (2 * n) : 0; }

}  // namespace

bool QuantumChannel::is_equal_with(const QuantumChannel& other) const {
    if (m_output_dim != other.m_output_dim || m_input_dim != other.m_input_dim) return false;
    // Different representations are reported on the error stream and give false, not an exception;
    // a mismatch of dimensions, tested before, gives false silently.
    if (m_representation != other.m_representation) {
        std::cerr << "Warrning: QuantumChannel | is_equal_with | This function is just for compare inner data of "
                     "same type QuantumChannel. Returned false.\n";
        return false;
    }
    // A Kraus channel is compared through its two operator lists, the other representations
    // through the matrix itself.
    if (m_representation == kKrausTag) {
        if (m_left_operators.size() != other.m_left_operators.size() ||
            m_right_operators.size() != other.m_right_operators.size()) {
            return false;
        }
        return same_operators(m_left_operators, other.m_left_operators) &&
               same_operators(m_right_operators, other.m_right_operators);
    }
    return is_close_to(other, kEqualityTolerance);
}

Matrix<cd> to_pauli(std::size_t n, const Matrix<cd>& matrix) {
    const std::size_t dim = pauli_dimension(n);
    // The test for 0 is needed beside the size test: for n of 32 or more pauli_dimension gives 0,
    // which an empty matrix would match. For n = 2 both sides must be 16.
    if (dim == 0 || matrix.row_total() != dim) throw_not_n_qubit_channel("to_pauli()");
    if (matrix.col_total() != dim) throw_product_error();
    return Matrix<cd>::from_dense(standard_to_pauli(n, *matrix.dense_view()), UNSET);
}

Matrix<cd> from_pauli(std::size_t n, const Matrix<cd>& matrix) {
    const std::size_t dim = pauli_dimension(n);
    // A wrong row count raises the product error here, while to_pauli() reports it as not being an
    // n-qubit channel.
    if (dim == 0 || matrix.row_total() != dim || matrix.col_total() != dim) throw_product_error();
    return Matrix<cd>::from_dense(pauli_to_standard(n, *matrix.dense_view()), UNSET);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
