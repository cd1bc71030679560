// The common base of the five channel representations (Kraus, Choi, SuperOp,
// Chi, PTM), and the change of a channel matrix between the standard operator
// basis and the n-qubit Pauli basis.
//
// A channel maps d_in x d_in density matrices to d_out x d_out ones. The base
// holds everything any representation needs: the representation matrix (the
// Matrix base itself; empty in a Kraus channel), the Kraus operator lists
// (empty in the others), both dimensions and the representation tag. Layouts:
// superoperators act on column-stacked density matrices; a Choi matrix has the
// input index major and the output index minor; Chi and PTM are the Pauli-basis
// images of the Choi matrix and of the superoperator.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/State.h"

namespace Kelvara3 {
namespace QuantumInformation {

struct ChannelAccess;

class QuantumChannel : public Matrix<std::complex<double>> {
public:
    using Operator = Matrix<std::complex<double>>;

    // Representation tags.
    static constexpr int kKrausTag = 0;
    static constexpr int kChoiTag = 1;
    static constexpr int kSuperOpTag = 2;
    static constexpr int kChiTag = 3;
    static constexpr int kPTMTag = 4;

    std::size_t get_input_dim() const { return m_input_dim; }
    std::size_t get_output_dim() const { return m_output_dim; }
    int representation() const { return m_representation; }

    // Same dimensions and tag, then the operator lists (Kraus) or the
    // representation matrix (the others) element by element within 1e-4 in
    // both parts, shapes and totals included. Different tags give false and a
    // warning on the error stream.
    bool is_equal_with(const QuantumChannel& other) const;

    // The image of the state's density matrix, as a new density matrix on the
    // qubits n-1, ..., 0 of its 2^n x 2^n size (padded with zeros when d_out
    // is not a power of two). The state must have log2(d_in) qubits.
    virtual DensityMatrix evolve(const State& state) const = 0;

protected:
    // Empty matrix of shape UNSET, empty lists, dimensions 0.
    explicit QuantumChannel(int representation) : m_representation(representation) {}
    // The same, with the dimensions of `source`: the start of a conversion.
    QuantumChannel(int representation, const QuantumChannel& source)
        : m_output_dim(source.m_output_dim), m_input_dim(source.m_input_dim), m_representation(representation) {}

    QuantumChannel(const QuantumChannel&) = default;
    QuantumChannel(QuantumChannel&&) noexcept = default;
    QuantumChannel& operator=(const QuantumChannel&) = default;
    QuantumChannel& operator=(QuantumChannel&&) noexcept = default;
    // Channels are held and destroyed as their own class, never through a
    // QuantumChannel pointer.
    ~QuantumChannel() = default;

    std::vector<Operator> m_left_operators;
    std::vector<Operator> m_right_operators;
    std::size_t m_output_dim = 0;
    std::size_t m_input_dim = 0;
    int m_representation;

private:
    friend struct ChannelAccess;
};

// 2^-n B M B-dagger, where row k of B is the n-qubit Pauli string P_k
// (P_k = sigma_{k_(n-1)} (x) ... (x) sigma_{k_0}, k in base 4, digit j on
// qubit j) flattened row by row. M must be 4^n x 4^n: another row total throws
// "Not an n-qubit channel.", another column total the matrix product's size
// error. n = 0 is the 1 x 1 identity change. The result is dense, shape UNSET.
Matrix<std::complex<double>> to_pauli(std::size_t n, const Matrix<std::complex<double>>& matrix);

// 2^-n B-dagger M B, the inverse of to_pauli. A matrix other than 4^n x 4^n
// throws the matrix product's size error.
Matrix<std::complex<double>> from_pauli(std::size_t n, const Matrix<std::complex<double>>& matrix);

}  // namespace QuantumInformation
}  // namespace Kelvara3
