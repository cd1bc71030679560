// A superoperator that maps Hermitian matrices to Hermitian ones gives a
// Hermitian image of a Hermitian state, fixed by its entries on and above
// the diagonal. A SuperOp that evolves state after state keeps those rows of
// its matrix packed, so that its product reads little more than half the
// matrix: a 4-qubit superoperator's product, bound by reading its 1 MiB from
// the second-level cache, then takes about 60 % of the time. Its images of
// Hermitian states are exactly Hermitian.
//
// The image is the same, bit for bit, at every evolution: the first one
// checks the superoperator and forms the product in full, then sets the
// entries below the diagonal to the conjugates of those above, as the packed
// product does; the vector kernels' sums for a row do not depend on which
// other rows are formed with it. On the baseline product (Eigen's), whose
// sums may depend on the rows, nothing is packed.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <Eigen/Core>

#include "QuantumInformation/MatrixInterface.h"

namespace Kelvara3 {
namespace QuantumInformation {

struct HermitianRows {
    // The superoperator's entries (MatrixRevision) and dimensions these rows
    // were read from.
    std::uint64_t revision = 0;
    std::size_t d_out = 0;
    std::size_t d_in = 0;
    // Every entry S[(a, b), (c, e)] equals the conjugate of S[(b, a), (e, c)]
    // (row a + d_out b, column c + d_in e), exactly, NaN never.
    bool preserves_hermitian = false;
    // Set once an evolution has gone through these entries: the next one
    // packs the rows. A channel evolved once does not pay for the packing.
    bool pack_next = false;
    // Rows a + d_out b with a <= b, b major: packed at the second evolution
    // through these entries, when preserves_hermitian; empty before.
    Eigen::MatrixXcd upper;
};

// Sets every entry S[(b, a), (e, c)] with (e, c) after (c, e) in column
// order to the conjugate of S[(a, b), (c, e)], the rest of a column that is
// its own partner likewise, and the imaginary parts of the entries that are
// their own partners (a = b, c = e) to 0: S then preserves Hermitian
// matrices exactly. For a superoperator that does so up to rounding, as
// the sum over one Kraus list does, where the AVX2 product's partner sums
// can differ in the last bit.
void make_hermitian_preserving(Eigen::MatrixXcd& s, Eigen::Index d_out, Eigen::Index d_in);

// Whether a superoperator of these totals and dimensions keeps rows: from 3
// to 4 qubits in and out. Below, checking the state costs about what half
// the product saves; above, the product runs on the team, bound by memory,
// and a packed copy would hold a quarter-gigabyte at 6 qubits.
bool keeps_rows(const Matrix<std::complex<double>>& superop, std::size_t d_out, std::size_t d_in);

// The rows of `superop`, which keeps_rows, at this revision, for an
// evolution about to go through them: a check of every entry when `kept` was
// not read from these entries (about 20 us at 4 qubits); at the second
// evolution the packed rows (0.55 MiB, about 20 us more); then `kept` itself.
std::shared_ptr<const HermitianRows> rows_of(const Matrix<std::complex<double>>& superop, std::uint64_t revision,
                                             std::size_t d_out, std::size_t d_in,
                                             const std::shared_ptr<const HermitianRows>& kept);

// The rows of a superoperator known to preserve Hermitian matrices exactly,
// before any evolution: what the first one's check would find.
std::shared_ptr<const HermitianRows> hermitian_preserving_rows(std::uint64_t revision, std::size_t d_out,
                                                               std::size_t d_in);

// out = S v for rows that preserve_hermitian, read from S or from the packed
// rows, for a v that stacks the columns of an exactly Hermitian matrix: the
// entries below the diagonal are the conjugates of those above, and those on
// it are real.
void multiply_hermitian(const HermitianRows& rows, const Eigen::MatrixXcd& superop, const std::complex<double>* v,
                        std::complex<double>* out);

}  // namespace QuantumInformation
}  // namespace Kelvara3
