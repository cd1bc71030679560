// Flat-matrix and probability helpers of the noise model. Every size is
// checked before an entry is read: a flat matrix must hold d * d entries and
// operators combined together must share d.
#include "Core/Noise/NoiseUtils.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace Kelvara3 {
namespace NoiseUtils {

namespace {

// Tolerance of the single-precision machine epsilon, 2^-23.
constexpr double kEpsilon = 1.1920928955078125e-7;

// Side d of a flat matrix of m = d * d entries; 0 when m is not a perfect square.
std::size_t square_side(std::size_t m) {
    auto d = static_cast<std::size_t>(std::sqrt(static_cast<double>(m)));
    while (d * d > m) {
        --d;
    }
    while ((d + 1) * (d + 1) <= m) {
        ++d;
    }
    return d * d == m ? d : 0;
}

bool is_zero_matrix(const FlatMatrix& m) {
    return std::none_of(m.begin(), m.end(), [](const std::complex<double>& z) {
        return std::abs(z.real()) > kEpsilon || std::abs(z.imag()) > kEpsilon;
    });
}

// Every operator must be a non-empty square of the same side as the first.
void check_same_square(const FlatMatrices& a, const FlatMatrices& b) {
    const FlatMatrix* first = !a.empty() ? &a.front() : &b.front();
    const std::size_t m = first->size();
    if (square_side(m) == 0) {
        throw std::runtime_error("karus matrices size error");
    }
    for (const auto* list : {&a, &b}) {
        for (const auto& k : *list) {
            if (k.size() != m) {
                throw std::runtime_error("karus matrices size error");
            }
        }
    }
}

}  // namespace

void assert_probs_equal_to_one(const std::vector<double>& probs) {
    double sum = 0.0;
    for (double p : probs) {
        sum += p;
    }
    if (probs.empty() || std::isnan(sum) || std::abs(sum - 1.0) > kEpsilon) {
        throw std::runtime_error("The sum of probabilities is not equal to 1");
    }
}

bool matrix_equal(const FlatMatrix& a, const FlatMatrix& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].real() - b[i].real()) > kEpsilon ||
            std::abs(a[i].imag() - b[i].imag()) > kEpsilon) {
            return false;
        }
    }
    return true;
}

std::size_t get_karus_error_qubit_num(const FlatMatrices& matrices) {
    if (matrices.empty()) {
        throw std::runtime_error("karus matrices is empty");
    }
    const std::size_t m = matrices.front().size();
    for (const auto& k : matrices) {
        if (k.size() != m) {
            throw std::runtime_error("matrices param error");
        }
    }
    if (m == 4) {
        return 1;
    }
    if (m == 16) {
        return 2;
    }
    throw std::runtime_error("karus matrices size error");
}

std::vector<double> get_tensor_probs(const std::vector<double>& a, const std::vector<double>& b) {
    assert_probs_equal_to_one(a);
    assert_probs_equal_to_one(b);
    if (a.size() != b.size()) {
        throw std::runtime_error("probs size error");
    }
    std::vector<double> result;
    result.reserve(a.size() * b.size());
    for (double pa : a) {
        for (double pb : b) {
            result.push_back(pa * pb);
        }
    }
    return result;
}

FlatMatrix operator*(const FlatMatrix& a, const FlatMatrix& b) {
    const std::size_t n = square_side(a.size());
    if (n == 0 || a.size() != b.size()) {
        throw std::runtime_error("matrix multiply size error");
    }
    FlatMatrix result(a.size());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double re = 0.0;
            double im = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                const auto& x = a[i * n + k];
                const auto& y = b[k * n + j];
                re += x.real() * y.real() - x.imag() * y.imag();
                im += x.real() * y.imag() + x.imag() * y.real();
            }
            result[i * n + j] = {re, im};
        }
    }
    return result;
}

bool is_rotation_gate(GateType type) {
    return type == GateType::RX || type == GateType::RY || type == GateType::RZ ||
           type == GateType::CP;
}

bool optimize_karus_matrices(FlatMatrices& matrices) {
    matrices.erase(std::remove_if(matrices.begin(), matrices.end(), is_zero_matrix),
                   matrices.end());

    // Normalise each operator by its largest modulus so that positive
    // multiples of one operator become equal and can be merged.
    std::vector<double> scales;
    scales.reserve(matrices.size());
    for (auto& k : matrices) {
        double scale = 0.0;
        for (const auto& z : k) {
            const double modulus = std::abs(z);
            if (modulus > scale) {
                scale = modulus;
            }
        }
        for (auto& z : k) {
            z = {z.real() / scale, z.imag() / scale};
        }
        scales.push_back(scale);
    }

    // Merging c and i keeps c^dag c * (s_c^2 + s_i^2), the sum of both terms.
    for (std::size_t c = 0; c + 1 < matrices.size(); ++c) {
        std::size_t i = c + 1;
        while (i < matrices.size()) {
            if (matrix_equal(matrices[c], matrices[i])) {
                scales[c] = std::sqrt(scales[c] * scales[c] + scales[i] * scales[i]);
                matrices.erase(matrices.begin() + static_cast<std::ptrdiff_t>(i));
                scales.erase(scales.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }

    for (std::size_t c = 0; c < matrices.size(); ++c) {
        for (auto& z : matrices[c]) {
            z *= scales[c];
        }
    }
    return true;
}

FlatMatrix tensor(const FlatMatrix& a, const FlatMatrix& b) {
    const std::size_t da = square_side(a.size());
    const std::size_t db = square_side(b.size());
    if (da == 0 || db == 0) {
        throw std::runtime_error("matrix tensor size error");
    }
    const std::size_t d = da * db;
    FlatMatrix result(d * d);
    for (std::size_t ra = 0; ra < da; ++ra) {
        for (std::size_t ca = 0; ca < da; ++ca) {
            const auto x = a[ra * da + ca];
            for (std::size_t rb = 0; rb < db; ++rb) {
                for (std::size_t cb = 0; cb < db; ++cb) {
                    result[(ra * db + rb) * d + (ca * db + cb)] = x * b[rb * db + cb];
                }
            }
        }
    }
    return result;
}

double completeness_deviation(const FlatMatrices& matrices) {
    if (matrices.empty()) {
        return 1.0;  // the empty sum is 0, one away from I
    }
    const std::size_t d = square_side(matrices.front().size());
    double largest = 0.0;
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = 0; j < d; ++j) {
            // (K^dag K)_ij = sum_r conj(K_ri) K_rj
            std::complex<double> sum = 0.0;
            for (const auto& k : matrices) {
                for (std::size_t r = 0; r < d; ++r) {
                    sum += std::conj(k[r * d + i]) * k[r * d + j];
                }
            }
            if (i == j) {
                sum -= 1.0;
            }
            const double deviation = std::abs(sum);
            if (std::isnan(deviation)) {
                return deviation;
            }
            largest = std::max(largest, deviation);
        }
    }
    return largest;
}

// Merging two operators that agree within 2^-23 per entry after
// normalisation (optimize_karus_matrices) moves each entry of sum K^dag K by
// at most 2 * sqrt(2) * d * 2^-23 times the squared scale of the operator
// merged away, and the squared scales of a channel's operators add up to at
// most d: the merges of a trace-preserving set stay within 2 * sqrt(2) *
// d^2 * 2^-23 of I, and 4 * d^2 * 2^-23 leaves room for the products' own
// rounding (1.9e-6 for one qubit, 7.6e-6 for two). A set that is not a
// channel (a lost operator, a wrong scale, entries typed to a few digits)
// deviates by far more.
double completeness_tolerance(std::size_t d) {
    return 4.0 * static_cast<double>(d * d) * kEpsilon;
}

void assert_trace_preserving(const FlatMatrices& matrices, const std::string& what) {
    const std::size_t d = matrices.empty() ? 1 : square_side(matrices.front().size());
    const double deviation = completeness_deviation(matrices);
    const double tolerance = completeness_tolerance(d);
    if (deviation <= tolerance) {
        return;
    }
    std::ostringstream text;
    text << std::setprecision(3) << what
         << " is not trace-preserving: the largest entry of |sum K^dag K - I| is " << deviation
         << ", above the tolerance " << tolerance << ".";
    throw std::runtime_error(text.str());
}

FlatMatrices get_compose_karus_matrices(const FlatMatrices& a, const FlatMatrices& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    check_same_square(a, b);
    FlatMatrices result;
    result.reserve(a.size() * b.size());
    for (const auto& x : a) {
        for (const auto& y : b) {
            result.push_back(x * y);
        }
    }
    optimize_karus_matrices(result);
    return result;
}

FlatMatrices get_tensor_matrices(const FlatMatrices& a, const FlatMatrices& b) {
    for (const auto* list : {&a, &b}) {
        for (const auto& k : *list) {
            if (k.size() != 4) {
                throw std::runtime_error("karus matrices size error");
            }
        }
    }
    FlatMatrices result;
    result.reserve(a.size() * b.size());
    for (const auto& x : a) {
        for (const auto& y : b) {
            result.push_back(tensor(x, y));
        }
    }
    optimize_karus_matrices(result);
    return result;
}

void unique_vector(std::vector<std::size_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

PauliMap tensor_map(const PauliMap& a, const PauliMap& b) {
    PauliMap result;
    for (const auto& [ka, wa] : a) {
        for (const auto& [kb, wb] : b) {
            result[ka + kb] = wa * wb;
        }
    }
    return result;
}

bool is_valid_read_out_matrix(const std::vector<std::vector<double>>& matrix) {
    if (matrix.size() != 2) {
        return false;
    }
    for (const auto& row : matrix) {
        if (row.size() != 2) {
            return false;
        }
        for (double p : row) {
            // Written so that NaN fails too.
            if (!(p >= 0.0 && p <= 1.0)) {
                return false;
            }
        }
        if (!(std::abs(row[0] + row[1] - 1.0) < 1e-6)) {
            return false;
        }
    }
    return true;
}

}  // namespace NoiseUtils
}  // namespace Kelvara3
