// Choi <-> superoperator rearrangement, written in its closed form: one
// division per output entry instead of two multi-index maps, or, when the
// input is d3 d4 x d5 d6 (every Choi and superoperator is), block copies of d4
// entries from column to column.
#include "QuantumInformation/Reshuffle.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "QuantumInformation/Reshape.h"

namespace Kelvara3 {
namespace QuantumInformation {

Reshuffle::Reshuffle(std::size_t d1, std::size_t d2, std::size_t d3, std::size_t d4, std::size_t d5,
                     std::size_t d6)
    : m_d2(d2), m_d3(d3), m_d4(d4), m_d5(d5), m_d6(d6), m_dst_row_total(d4 * d6), m_dst_col_total(d3 * d5) {
    // The same size check and error as the index maps themselves.
    Reshape({d1, d2}, {d3, d4, d5, d6});
    // With a size of 0 the check above passes whatever the other sizes are.
    if ((d6 != 0 && d4 > std::numeric_limits<std::size_t>::max() / d6) ||
        (d5 != 0 && d3 > std::numeric_limits<std::size_t>::max() / d5)) {
        throw std::runtime_error("Error: the sizes of a Reshuffle overflow.");
    }
}

Matrix<std::complex<double>> Reshuffle::operator()(const Matrix<std::complex<double>>& m) const {
    Eigen::MatrixXcd out = allocate_dense(m_dst_row_total, m_dst_col_total, false);
    if (m.row_total() == m_d3 * m_d4 && m.col_total() == m_d5 * m_d6) {
        // Row j3 d4 + j4 and column j5 d6 + j6 of the input go to row j6 d4 + j4
        // and column j5 d3 + j3: a run of d4 rows stays a run of d4 rows.
        const auto in = m.dense_view();
        const Eigen::MatrixXcd& source = *in;
        const auto d4 = static_cast<Eigen::Index>(m_d4);
        const auto columns = static_cast<std::ptrdiff_t>(m_d5 * m_d3);
        // Each output column is written from start to end: its runs come from
        // d6 input columns, which stay in the cache for the next d3 outputs.
        // Large copies share the columns over the team in fixed slices: a
        // 1 MiB copy runs from the shared cache on one core (about 40 us for
        // a 4-qubit channel on the Xeon), and in each worker's own cache from
        // call to call on a team.
        const TeamChoice team = matrix_team(copy_work(static_cast<std::uint64_t>(out.size())));
        team_loop(team, columns, [&](std::ptrdiff_t column) {
            const auto c = static_cast<std::size_t>(column);
            const std::size_t j5 = c / m_d3;
            const std::size_t j3 = c % m_d3;
            auto dst = out.col(static_cast<Eigen::Index>(column));
            for (std::size_t j6 = 0; j6 < m_d6; ++j6) {
                dst.segment(static_cast<Eigen::Index>(j6) * d4, d4) =
                    source.col(static_cast<Eigen::Index>(j5 * m_d6 + j6)).segment(static_cast<Eigen::Index>(j3) * d4, d4);
            }
        });
        return Matrix<std::complex<double>>::from_dense(std::move(out), UNSET);
    }
    for (std::size_t j3 = 0; j3 < m_d3; ++j3) {
        for (std::size_t j4 = 0; j4 < m_d4; ++j4) {
            for (std::size_t j5 = 0; j5 < m_d5; ++j5) {
                for (std::size_t j6 = 0; j6 < m_d6; ++j6) {
                    const std::size_t flat = ((j3 * m_d4 + j4) * m_d5 + j5) * m_d6 + j6;
                    out(static_cast<Eigen::Index>(j6 * m_d4 + j4), static_cast<Eigen::Index>(j5 * m_d3 + j3)) =
                        m.at(flat / m_d2, flat % m_d2);
                }
            }
        }
    }
    return Matrix<std::complex<double>>::from_dense(std::move(out), UNSET);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
