// Pauli-basis change in factored form.
//
// An operator element (r, c) of an n-qubit operator sits at the flattened
// position x = r * 2^n + c. Re-read qubit by qubit it is the base-4 number
// u = sum over j of (2 r_j + c_j) 4^j, and the Pauli basis matrix is then the
// tensor power of the one-qubit basis B_1 with digit j of u mapped to digit j of
// the Pauli index: B(k, x) = prod_j B_1(k_j, 2 r_j + c_j). So B M B-dagger is:
// permute M's rows and columns from x to u, apply B_1 to each base-4 digit of
// the row index and conj(B_1) to each digit of the column index. The way back
// applies B_1-dagger to the rows and B_1-transpose to the columns, then
// permutes from u to x.
#include "PauliTransform.h"

#include <algorithm>
#include <complex>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/Utilities/ForkSafeLock.h"
#include "Core/Utilities/MadeOnce.h"
#include "QuantumInformation/MatrixInterface.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Index = Eigen::Index;

struct Orders {
    std::vector<Index> x_of_u;  // flattened position x of interleaved index u
    std::vector<Index> u_of_x;  // the inverse
};

Orders build_orders(std::size_t n) {
    const std::size_t d = std::size_t{1} << n;
    Orders o;
    o.x_of_u.resize(d * d);
    o.u_of_x.resize(d * d);
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            // bit 2j of u is bit j of the column, bit 2j+1 bit j of the row
            std::size_t u = 0;
            for (std::size_t j = 0; j < n; ++j) {
                u |= ((c >> j) & 1u) << (2 * j);
                u |= ((r >> j) & 1u) << (2 * j + 1);
            }
            const std::size_t x = r * d + c;
            o.x_of_u[u] = static_cast<Index>(x);
            o.u_of_x[x] = static_cast<Index>(u);
        }
    }
    return o;
}

// Built once per qubit count and kept for the life of the process.
std::mutex g_orders_mutex;
[[maybe_unused]] const bool g_orders_fork_safe = hold_across_fork<g_orders_mutex>();

using OrdersCache = std::map<std::size_t, std::shared_ptr<const Orders>>;

OrdersCache& orders_cache() {
    static Immortal<OrdersCache> cache;
    return cache.get([] { return OrdersCache(); });
}
[[maybe_unused]] const OrdersCache& g_orders_cache_on_load = orders_cache();

std::shared_ptr<const Orders> orders_for(std::size_t n) {
    const std::lock_guard<std::mutex> lock(g_orders_mutex);
    auto& slot = orders_cache()[n];
    if (!slot) slot = std::make_shared<const Orders>(build_orders(n));
    return slot;
}

// i z without a complex multiplication.
inline cd times_i(cd z) { return {-z.imag(), z.real()}; }

// The four 4-point steps. Inputs in order (00, 01, 10, 11) of one qubit's
// 2 x 2 block, or its (I, X, Y, Z) coefficients.
struct ByBasis {  // B_1
    void operator()(cd& a0, cd& a1, cd& a2, cd& a3) const {
        const cd i = a0 + a3, x = a1 + a2, y = times_i(a2 - a1), z = a0 - a3;
        a0 = i, a1 = x, a2 = y, a3 = z;
    }
};
struct ByConjBasis {  // conj(B_1)
    void operator()(cd& a0, cd& a1, cd& a2, cd& a3) const {
        const cd i = a0 + a3, x = a1 + a2, y = times_i(a1 - a2), z = a0 - a3;
        a0 = i, a1 = x, a2 = y, a3 = z;
    }
};
struct ByBasisAdjoint {  // B_1-dagger
    void operator()(cd& a0, cd& a1, cd& a2, cd& a3) const {
        const cd e00 = a0 + a3, e01 = a1 + times_i(a2), e10 = a1 - times_i(a2), e11 = a0 - a3;
        a0 = e00, a1 = e01, a2 = e10, a3 = e11;
    }
};
struct ByBasisTranspose {  // B_1-transpose
    void operator()(cd& a0, cd& a1, cd& a2, cd& a3) const {
        const cd e00 = a0 + a3, e01 = a1 - times_i(a2), e10 = a1 + times_i(a2), e11 = a0 - a3;
        a0 = e00, a1 = e01, a2 = e10, a3 = e11;
    }
};

// Large passes run on the team (matrix_team): each entry gets the same
// steps in the same order whatever the team. A pass over n base-4 digits
// reads and writes every entry n times; a gather copies it once.
TeamChoice team_for(const Eigen::MatrixXcd& w, std::size_t digits) {
    return matrix_team(copy_work(static_cast<std::uint64_t>(w.size()) * std::max<std::size_t>(digits, 1)));
}

// The step on every base-4 digit of the row index: within each column
// (contiguous), the four rows of a digit lie s = 4^j apart.
template <class Step>
void on_rows(Eigen::MatrixXcd& w, std::size_t n, Step step) {
    const Index rows = w.rows();
    team_loop(team_for(w, n), w.cols(), [&](Index col) {
        cd* p = w.col(col).data();
        Index s = 1;
        for (std::size_t j = 0; j < n; ++j, s *= 4) {
            for (Index o = 0; o < rows; o += 4 * s) {
                for (Index t = o; t < o + s; ++t) step(p[t], p[t + s], p[t + 2 * s], p[t + 3 * s]);
            }
        }
    });
}

// The step on every base-4 digit of the column index: four whole columns at a
// time, then the scale. A row meets no other row, so each worker takes a band
// of rows through every digit.
template <class Step>
void on_cols_scaled(Eigen::MatrixXcd& w, std::size_t n, Step step, double factor) {
    constexpr Index kBand = 32;
    const Index rows = w.rows();
    const Index bands = (rows + kBand - 1) / kBand;
    team_loop(team_for(w, n + 1), bands, [&](Index band) {
        const Index r0 = band * kBand;
        const Index r1 = std::min(rows, r0 + kBand);
        Index s = 1;
        for (std::size_t j = 0; j < n; ++j, s *= 4) {
            for (Index o = 0; o < w.cols(); o += 4 * s) {
                for (Index t = o; t < o + s; ++t) {
                    cd* c0 = w.col(t).data();
                    cd* c1 = w.col(t + s).data();
                    cd* c2 = w.col(t + 2 * s).data();
                    cd* c3 = w.col(t + 3 * s).data();
                    for (Index i = r0; i < r1; ++i) step(c0[i], c1[i], c2[i], c3[i]);
                }
            }
        }
        for (Index c = 0; c < w.cols(); ++c) {
            for (Index i = r0; i < r1; ++i) w(i, c) *= factor;
        }
    });
}

// out(a, b) = m(order[a], order[b]).
Eigen::MatrixXcd gather(const Eigen::MatrixXcd& m, const std::vector<Index>& order) {
    Eigen::MatrixXcd out = allocate_dense(static_cast<std::size_t>(m.rows()), static_cast<std::size_t>(m.cols()), false);
    team_loop(team_for(m, 1), out.cols(), [&](Index b) {
        const cd* from = m.col(order[static_cast<std::size_t>(b)]).data();
        cd* to = out.col(b).data();
        for (Index a = 0; a < out.rows(); ++a) to[a] = from[order[static_cast<std::size_t>(a)]];
    });
    return out;
}

double scale(std::size_t n) { return 1.0 / static_cast<double>(std::size_t{1} << n); }

}  // namespace

Eigen::MatrixXcd standard_to_pauli(std::size_t n, const Eigen::MatrixXcd& m) {
    const auto orders = orders_for(n);
    Eigen::MatrixXcd w = gather(m, orders->x_of_u);
    on_rows(w, n, ByBasis{});
    on_cols_scaled(w, n, ByConjBasis{}, scale(n));
    return w;
}

Eigen::MatrixXcd pauli_to_standard(std::size_t n, const Eigen::MatrixXcd& m) {
    const auto orders = orders_for(n);
    Eigen::MatrixXcd w = m;
    on_rows(w, n, ByBasisAdjoint{});
    on_cols_scaled(w, n, ByBasisTranspose{}, scale(n));
    return gather(w, orders->u_of_x);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
