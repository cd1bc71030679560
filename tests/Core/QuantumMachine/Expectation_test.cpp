// Expectation values of Pauli operators and Hamiltonians on the CPU virtual
// machine. Noiseless values are compared with <psi|H|psi> where H is a dense
// matrix built here from Kronecker products of the Pauli matrices and psi comes
// from the dense reference simulator; noisy values with Tr(rho H) of a density
// matrix evolved here through the same channels, within statistical bounds.
// The state the machine is left in is checked after calls that succeed and
// after calls that fail.
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "support/DenseSimulator.h"

namespace {

using namespace Kelvara3;
using cd = std::complex<double>;
using dense::cvec;
using dense::qlist;
using TermTuple = std::tuple<std::string, std::vector<std::size_t>, std::complex<double>>;

// Noisy runs rewrite and simulate the program once per shot, which is slow
// under the address sanitizer; there the statistical checks take fewer shots,
// with 5-sigma bounds widened to match, and mainly exercise the memory paths.
#if defined(__SANITIZE_ADDRESS__)
#define EXPVAL_TEST_FEW_SHOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXPVAL_TEST_FEW_SHOTS 1
#endif
#endif
#ifdef EXPVAL_TEST_FEW_SHOTS
constexpr std::size_t kNoisyShots = 40;
#else
constexpr std::size_t kNoisyShots = 3000;
#endif

const double kPi = std::acos(-1.0);
const double kR = 1.0 / std::sqrt(2.0);
const cd kI(0.0, 1.0);

QGate gate(GateType t, qlist targets, std::vector<double> params = {}) {
    return QGate(t, std::move(targets), std::move(params));
}
QMeasure measure(std::size_t q, std::size_t c) { return QMeasure(Qubit(q), CBit(c)); }

// Textbook matrices, row-major.
const cvec kX{0, 1, 1, 0};
const cvec kY{0, -kI, kI, 0};
const cvec kZ{1, 0, 0, -1};
const cvec kId{1, 0, 0, 1};
const cvec kHad{kR, kR, kR, -kR};
cvec rx(double t) { return {std::cos(t / 2), -kI * std::sin(t / 2), -kI * std::sin(t / 2), std::cos(t / 2)}; }
cvec ry(double t) { return {std::cos(t / 2), -std::sin(t / 2), std::sin(t / 2), std::cos(t / 2)}; }
cvec rz(double t) { return {std::exp(-kI * (t / 2)), 0, 0, std::exp(kI * (t / 2))}; }

const cvec& pauli_matrix(char letter) {
    switch (letter) {
        case 'X': return kX;
        case 'Y': return kY;
        case 'Z': return kZ;
        default: return kId;
    }
}

// A Pauli string as a dense 2^n x 2^n matrix: letters[q] acts on qubit q, the
// Kronecker product taken so that bit q of the row and column index is qubit q.
cvec pauli_string_matrix(const std::string& letters) {
    const std::size_t n = letters.size();
    const std::size_t d = std::size_t{1} << n;
    cvec m(d * d);
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            cd v = 1.0;
            for (std::size_t q = 0; q < n; ++q) v *= pauli_matrix(letters[q])[((r >> q) & 1U) * 2 + ((c >> q) & 1U)];
            m[r * d + c] = v;
        }
    }
    return m;
}

// <psi|M|psi>
cd sandwich(const cvec& psi, const cvec& m) {
    const std::size_t d = psi.size();
    cd s = 0.0;
    for (std::size_t r = 0; r < d; ++r)
        for (std::size_t c = 0; c < d; ++c) s += std::conj(psi[r]) * m[r * d + c] * psi[c];
    return s;
}

// A random circuit, built both as a program and on the dense reference state.
struct RandomCircuit {
    QCircuit circuit;
    cvec state;
};

RandomCircuit random_circuit(std::size_t n, std::size_t gates, std::mt19937_64& rng) {
    RandomCircuit rc;
    rc.state.assign(std::size_t{1} << n, 0.0);
    rc.state[0] = 1.0;
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    std::uniform_int_distribution<int> kind(0, n > 1 ? 8 : 6);
    for (std::size_t g = 0; g < gates; ++g) {
        const qlist q = dense::random_qubits(n, n > 1 ? 2 : 1, rng);
        const double t = angle(rng);
        switch (kind(rng)) {
            case 0: rc.circuit << gate(GateType::H, {q[0]}); rc.state = dense::apply(rc.state, kHad, {q[0]}); break;
            case 1: rc.circuit << gate(GateType::X, {q[0]}); rc.state = dense::apply(rc.state, kX, {q[0]}); break;
            case 2: rc.circuit << gate(GateType::Y, {q[0]}); rc.state = dense::apply(rc.state, kY, {q[0]}); break;
            case 3: rc.circuit << gate(GateType::S, {q[0]}); rc.state = dense::apply(rc.state, {1, 0, 0, kI}, {q[0]}); break;
            case 4: rc.circuit << gate(GateType::RX, {q[0]}, {t}); rc.state = dense::apply(rc.state, rx(t), {q[0]}); break;
            case 5: rc.circuit << gate(GateType::RY, {q[0]}, {t}); rc.state = dense::apply(rc.state, ry(t), {q[0]}); break;
            case 6: rc.circuit << gate(GateType::RZ, {q[0]}, {t}); rc.state = dense::apply(rc.state, rz(t), {q[0]}); break;
            case 7: rc.circuit << gate(GateType::CNOT, {q[0], q[1]}); rc.state = dense::apply(rc.state, kX, {q[1]}, {q[0]}); break;
            default: rc.circuit << gate(GateType::CZ, {q[0], q[1]}); rc.state = dense::apply(rc.state, kZ, {q[1]}, {q[0]}); break;
        }
    }
    return rc;
}

// A random real Pauli sum on n qubits with an identity term, as the letter
// strings (one letter per qubit) with their coefficients and as the tuple form
// of the operator constructor.
struct RandomSum {
    std::vector<std::string> strings;
    std::vector<double> coefs;
    std::vector<TermTuple> tuples;
};

RandomSum random_sum(std::size_t n, std::size_t terms, std::mt19937_64& rng) {
    RandomSum s;
    std::uniform_real_distribution<double> coef(-2.0, 2.0);
    std::uniform_int_distribution<int> letter(0, 3);
    for (std::size_t t = 0; t < terms; ++t) {
        std::string full(n, 'I');
        if (t > 0) {  // term 0 is the identity
            for (auto& ch : full) ch = "IXYZ"[letter(rng)];
        }
        std::string letters;
        std::vector<std::size_t> qubits;
        for (std::size_t q = 0; q < n; ++q) {
            if (full[q] == 'I') continue;
            letters += full[q];
            qubits.push_back(q);
        }
        const double c = coef(rng);
        s.strings.push_back(full);
        s.coefs.push_back(c);
        s.tuples.emplace_back(letters, qubits, c);
    }
    return s;
}

double dense_expectation(const cvec& psi, const RandomSum& s) {
    double total = 0.0;
    for (std::size_t t = 0; t < s.strings.size(); ++t) {
        total += s.coefs[t] * sandwich(psi, pauli_string_matrix(s.strings[t])).real();
    }
    return total;
}

template <class T>
struct Tolerance;
template <>
struct Tolerance<double> {
    static constexpr double value = 1e-9;
};
template <>
struct Tolerance<float> {
    static constexpr double value = 1e-4;
};

template <class T>
class ExpvalNoiseless : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ExpvalNoiseless, Precisions);

TYPED_TEST(ExpvalNoiseless, TextbookStatesGiveHandDerivedValues) {
    const double tol = Tolerance<TypeParam>::value;
    QCircuit h;
    h << gate(GateType::H, {0});
    QCircuit x;
    x << gate(GateType::X, {0});
    QCircuit bell;
    bell << gate(GateType::H, {0}) << gate(GateType::CNOT, {0, 1});
    QCircuit rx_minus;
    rx_minus << gate(GateType::RX, {0}, {-kPi / 2});
    struct Case {
        const char* name;
        QCircuit circuit;
        PauliOperator op;
        double expected;
    };
    const std::vector<Case> cases = {
        {"H then Z0", h, PauliOperator({"Z0"}, {1.0}), 0.0},
        {"H then X0", h, PauliOperator({"X0"}, {1.0}), 1.0},
        {"H then Y0", h, PauliOperator({"Y0"}, {1.0}), 0.0},
        {"X then 2 Z0 + 3 I", x, PauliOperator({"Z0", ""}, {2.0, 3.0}), 1.0},
        {"Bell then Z0 Z1", bell, PauliOperator({"Z0 Z1"}, {1.0}), 1.0},
        {"Bell then X0 X1 - Y0 Y1", bell, PauliOperator({"X0 X1", "Y0 Y1"}, {1.0, -1.0}), 2.0},
        {"Bell then Z0", bell, PauliOperator({"Z0"}, {1.0}), 0.0},
        {"imaginary part ignored", x, PauliOperator({"Z0"}, {cd(1.0, 2.0)}), -1.0},
        {"RX(-pi/2) then Y0", rx_minus, PauliOperator({"Y0"}, {1.0}), 1.0},
        {"empty operator", bell, PauliOperator(), 0.0},
        // A Z beyond the circuit's qubits reads a qubit left in |0>.
        {"X then Z0 Z3", x, PauliOperator({"Z0 Z3"}, {1.0}), -1.0},
    };
    for (const auto& c : cases) {
        CPUQVM<TypeParam> vm;
        EXPECT_NEAR(vm.expval_pauli_operator(QProg(c.circuit), c.op, 1000, NoiseModel()), c.expected, tol) << c.name;
        CPUQVM<TypeParam> vm2;
        EXPECT_NEAR(vm2.expval_hamiltonian(QProg(c.circuit), Hamiltonian(c.op), 1000, NoiseModel()), c.expected, tol)
            << c.name;
    }
}

TYPED_TEST(ExpvalNoiseless, RandomSumsMatchDenseSandwich) {
    const double tol = Tolerance<TypeParam>::value;
    std::mt19937_64 rng(20240611);
    for (std::size_t n = 1; n <= 4; ++n) {
        for (int trial = 0; trial < 4; ++trial) {
            const RandomCircuit rc = random_circuit(n, 4 * n + 2, rng);
            const RandomSum sum = random_sum(n, 8, rng);
            const double want = dense_expectation(rc.state, sum);

            // Measurements and a later gate on a measured qubit do not change
            // the noiseless value: the circuit's gates alone prepare the state.
            QProg prog(rc.circuit);
            prog << measure(0, 0);

            CPUQVM<TypeParam> vm;
            EXPECT_NEAR(vm.expval_pauli_operator(prog, PauliOperator(sum.tuples), 100, NoiseModel()), want, tol)
                << "n=" << n << " trial " << trial;
            // The same machine again, as a Hamiltonian and with zero shots.
            EXPECT_NEAR(vm.expval_hamiltonian(prog, Hamiltonian(sum.tuples), 0, NoiseModel()), want, tol)
                << "n=" << n << " trial " << trial;
        }
    }
}

// <psi|P|psi> for a Pauli string given as one letter per qubit, from the
// action of P on basis states: X and Y flip the bit, Y and Z add a phase.
double pauli_expectation(const cvec& psi, const std::string& letters) {
    std::size_t flip = 0;
    for (std::size_t q = 0; q < letters.size(); ++q)
        if (letters[q] == 'X' || letters[q] == 'Y') flip |= std::size_t{1} << q;
    cd s = 0.0;
    for (std::size_t x = 0; x < psi.size(); ++x) {
        // P|x> = phase |x ^ flip>; so <psi|P|psi> = sum conj(psi[x ^ flip]) phase psi[x].
        cd phase = 1.0;
        for (std::size_t q = 0; q < letters.size(); ++q) {
            const bool bit = ((x >> q) & 1U) != 0;
            if (letters[q] == 'Z' && bit) phase = -phase;
            if (letters[q] == 'Y') phase *= bit ? -kI : kI;
        }
        s += std::conj(psi[x ^ flip]) * phase * psi[x];
    }
    return s.real();
}

TEST(ExpvalExact, RareOutcomesAllCount) {
    // RY(2 asin(sqrt(1e-3))) puts 1e-3 on |1> of qubit 0; twenty H gates
    // controlled by it spread that over 2^20 outcomes of about 1e-9 each.
    // Exactly: <Z0> = 1 - 2e-3.
    constexpr std::size_t kTargets = 20;
    QCircuit c;
    c << gate(GateType::RY, {0}, {2.0 * std::asin(std::sqrt(1e-3))});
    for (std::size_t q = 1; q <= kTargets; ++q) c << QGate(GateType::H, {q}, {0}, {});
    CPUQVM<double> vm;
    const double got = vm.expval_pauli_operator(QProg(c), PauliOperator({"Z0"}, {1.0}), 1, NoiseModel());

    // The same from the final amplitudes, as a reference that reads them all
    // (in extended precision: a plain running sum of 2^21 terms drifts by
    // some 1e-11).
    const cvec& amps = vm.result().final_state();
    ASSERT_EQ(amps.size(), std::size_t{1} << (kTargets + 1));
    long double from_amps = 0.0L;
    for (std::size_t x = 0; x < amps.size(); ++x) {
        from_amps += static_cast<long double>(std::norm(amps[x])) * ((x & 1U) ? -1.0L : 1.0L);
    }
    EXPECT_NEAR(got, static_cast<double>(from_amps), 1e-12);
    EXPECT_NEAR(got, 0.998, 1e-9);  // rounding of 2^21 terms; the rule that left out p < 1e-9 gave 0.999
}

TEST(ExpvalExact, TwelveQubitStatesWithManySmallProbabilities) {
    // Small RY angles on every qubit leave most of the 4096 outcomes far
    // below 1e-9 (together about 1e-7); CNOT, CZ, RZ and S entangle and
    // phase them without lifting them.
    constexpr std::size_t n = 12;
    std::mt19937_64 rng(77031);
    std::uniform_real_distribution<double> small(0.03, 0.3);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int trial = 0; trial < 3; ++trial) {
        QCircuit c;
        cvec psi(std::size_t{1} << n, 0.0);
        psi[0] = 1.0;
        for (std::size_t q = 0; q < n; ++q) {
            const double t = small(rng);
            c << gate(GateType::RY, {q}, {t});
            psi = dense::apply(psi, ry(t), {q});
        }
        for (int g = 0; g < 16; ++g) {
            const qlist q = dense::random_qubits(n, 2, rng);
            const double t = angle(rng);
            switch (kind(rng)) {
                case 0: c << gate(GateType::CNOT, {q[0], q[1]}); psi = dense::apply(psi, kX, {q[1]}, {q[0]}); break;
                case 1: c << gate(GateType::CZ, {q[0], q[1]}); psi = dense::apply(psi, kZ, {q[1]}, {q[0]}); break;
                case 2: c << gate(GateType::RZ, {q[0]}, {t}); psi = dense::apply(psi, rz(t), {q[0]}); break;
                default: c << gate(GateType::S, {q[0]}); psi = dense::apply(psi, {1, 0, 0, kI}, {q[0]}); break;
            }
        }
        // Z strings read the rare outcomes directly; the X and Y strings
        // after their basis change.
        std::vector<std::string> texts = {"Z0 Z1 Z2 Z3 Z4 Z5 Z6 Z7 Z8 Z9 Z10 Z11", "Z0", "Z3 Z7", "X2 Y5 Z9", ""};
        std::vector<std::string> letters = {std::string(n, 'Z'), "Z", "IIIZIIIZ", "IIXIIYIIIZ", ""};
        std::vector<std::complex<double>> coefs = {1.0, -0.5, 0.75, 1.25, 0.3};
        double want = 0.0;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            std::string full = letters[t];
            full.resize(n, 'I');
            want += coefs[t].real() * pauli_expectation(psi, full);
        }
        CPUQVM<double> vm;
        EXPECT_NEAR(vm.expval_pauli_operator(QProg(c), PauliOperator(texts, coefs), 1, NoiseModel()), want, 1e-12)
            << "trial " << trial;
    }
}

TYPED_TEST(ExpvalNoiseless, LettersOnUntouchedQubitsReadZero) {
    // A Bell pair on qubits 0 and 1; qubits 5 and 7 are never touched, so
    // they are |0>: Z reads +1 there, X and Y read 0.
    const double tol = Tolerance<TypeParam>::value;
    QCircuit bell;
    bell << gate(GateType::H, {0}) << gate(GateType::CNOT, {0, 1});
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"Z5", 1.0},           {"X5", 0.0},          {"Y5", 0.0},          {"X0 X1 Z5", 1.0},
        {"X0 X1 X5", 0.0},     {"Z0 Z1 Y7", 0.0},    {"Y0 Y1 Z5 Z7", -1.0}, {"X7 Z5", 0.0},
    };
    for (const auto& c : cases) {
        CPUQVM<TypeParam> vm;
        EXPECT_NEAR(vm.expval_pauli_operator(QProg(bell), PauliOperator({c.text}, {1.0}), 10, NoiseModel()),
                    c.expected, tol)
            << c.text;
    }
    // In one sum: 2 Z5 + 3 X5 - Y0 Y1 = 2 + 0 + 1.
    CPUQVM<TypeParam> vm;
    EXPECT_NEAR(vm.expval_pauli_operator(QProg(bell), PauliOperator({"Z5", "X5", "Y0 Y1"}, {2.0, 3.0, -1.0}), 10,
                                         NoiseModel()),
                3.0, tol);
}

// Runs a one-qubit program of the given gates and returns the final amplitudes.
template <class T>
cvec run_gates(CPUQVM<T>& vm, const std::vector<QGate>& gates) {
    QCircuit c;
    for (const auto& g : gates) c << g;
    vm.run(QProg(c), 1, NoiseModel());
    return vm.result().final_state();
}

TYPED_TEST(ExpvalNoiseless, HeldStateStartsTheCallAndIsReleasedAfterIt) {
    const double tol = Tolerance<TypeParam>::value;
    CPUQVM<TypeParam> vm;
    // Held |q1 q0> = |11>; X(0) turns it into |10>.
    vm.init_state({0, 0, 0, 1});
    QCircuit x;
    x << gate(GateType::X, {0});
    EXPECT_NEAR(vm.expval_pauli_operator(QProg(x), PauliOperator({"Z0", "Z1"}, {1.0, 2.0}), 10, NoiseModel()), -1.0,
                tol);
    // The next run starts from |0> on its own single qubit.
    EXPECT_LT(dense::max_diff(run_gates(vm, {gate(GateType::H, {0})}), cvec{kR, kR}), tol);
}

TYPED_TEST(ExpvalNoiseless, FailedCallReleasesTheHeldState) {
    const double tol = Tolerance<TypeParam>::value;
    CPUQVM<TypeParam> vm;
    // A held one-qubit |1> is too small for the two-qubit circuit.
    vm.init_state({0, 1});
    QCircuit bell;
    bell << gate(GateType::H, {0}) << gate(GateType::CNOT, {0, 1});
    try {
        vm.expval_pauli_operator(QProg(bell), PauliOperator({"Z0"}, {1.0}), 10, NoiseModel());
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "init_state qubits num error.");
    }
    // Without the release the identity run would start from the held |1>.
    EXPECT_LT(dense::max_diff(run_gates(vm, {gate(GateType::I, {0})}), cvec{1, 0}), tol);
}

// Noisy runs ---------------------------------------------------------------

// A density matrix of n qubits held as a 2n-qubit vector: entry r + (c << n)
// is rho(r, c), so a gate U acts as U on the low qubits and conj(U) on the
// high ones.
struct Density {
    std::size_t n;
    cvec v;

    explicit Density(std::size_t qubits) : n(qubits), v(std::size_t{1} << (2 * qubits), 0.0) { v[0] = 1.0; }

    qlist shifted(const qlist& qs) const {
        qlist out;
        for (auto q : qs) out.push_back(q + n);
        return out;
    }
    static cvec conj(cvec m) {
        for (auto& a : m) a = std::conj(a);
        return m;
    }
    void unitary(const cvec& u, const qlist& qs, const qlist& controls = {}) {
        v = dense::apply(v, u, qs, controls);
        v = dense::apply(v, conj(u), shifted(qs), shifted(controls));
    }
    void channel(const std::vector<cvec>& kraus, const qlist& qs) {
        cvec out(v.size(), 0.0);
        for (const auto& k : kraus) {
            const cvec term = dense::apply(dense::apply(v, k, qs), conj(k), shifted(qs));
            for (std::size_t i = 0; i < out.size(); ++i) out[i] += term[i];
        }
        v = out;
    }
    double prob(std::size_t x) const { return v[x + (x << n)].real(); }
};

std::vector<cvec> damping(double g) { return {{1, 0, 0, std::sqrt(1 - g)}, {0, std::sqrt(g), 0, 0}}; }
std::vector<cvec> bit_flip(double p) {
    return {{std::sqrt(1 - p), 0, 0, std::sqrt(1 - p)}, {0, std::sqrt(p), std::sqrt(p), 0}};
}

// Expected parity of the reported bits of the given qubits: every outcome x
// weighted by the read-out rows, E[(-1)^bit | true value b] = R[b][0] - R[b][1].
double reported_parity(const Density& rho, const qlist& qubits,
                       const std::vector<std::vector<std::vector<double>>>& read_out) {
    double s = 0.0;
    for (std::size_t x = 0; x < (std::size_t{1} << rho.n); ++x) {
        double w = rho.prob(x);
        for (auto q : qubits) {
            const auto& row = read_out[q][(x >> q) & 1U];
            w *= row[0] - row[1];
        }
        s += w;
    }
    return s;
}

TEST(ExpvalNoisy, ReadsEachQubitFromTheBitItsMeasurementWrites) {
    // q0 = 1, q1 = 0, measured crosswise. A model that is enabled but never
    // fires keeps every outcome deterministic.
    QCircuit c;
    c << gate(GateType::X, {0});
    QProg prog(c);
    prog << measure(0, 1) << measure(1, 0);
    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(0.0), GateType::H);
    ASSERT_TRUE(model.is_enabled());

    struct Case {
        const char* text;
        double expected;
    };
    // Qubit 5 is neither touched nor measured: |0>.
    for (const Case& k : {Case{"Z0", -1.0}, Case{"Z1", 1.0}, Case{"Z0 Z1", -1.0}, Case{"Z0 Z5", -1.0},
                          Case{"Z0 X5", 0.0}, Case{"Y5", 0.0}}) {
        CPUQVM<double> vm;
        EXPECT_DOUBLE_EQ(vm.expval_pauli_operator(prog, PauliOperator({k.text}, {1.0}), 20, model), k.expected)
            << k.text;
    }
}

template <class T>
void check_noisy_against_density_matrix(bool per_term) {
    const double kRy0 = 2.0;
    const double kRy1 = 0.5;
    const double kFlip = 0.2;
    const double kDamp = 0.3;
    const std::vector<std::vector<std::vector<double>>> read_out = {{{1, 0}, {0, 1}}, {{0.9, 0.1}, {0.25, 0.75}}};

    QCircuit c;
    c << gate(GateType::RY, {0}, {kRy0}) << gate(GateType::H, {1}) << gate(GateType::RY, {1}, {kRy1})
      << gate(GateType::CNOT, {0, 1});
    QProg prog(c);
    prog << measure(0, 1) << measure(1, 0);

    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(kFlip), GateType::RY);
    model.add_all_qubit_quantum_error(amplitude_damping_error(kDamp), GateType::H);
    model.add_read_out_error(read_out[1], 1);

    // The same channels on a density matrix; every H, the basis changes
    // included, is followed by damping, every RY by a bit flip.
    const auto prepared = [&]() {
        Density rho(2);
        rho.unitary(ry(kRy0), {0});
        rho.channel(bit_flip(kFlip), {0});
        rho.unitary(kHad, {1});
        rho.channel(damping(kDamp), {1});
        rho.unitary(ry(kRy1), {1});
        rho.channel(bit_flip(kFlip), {1});
        rho.unitary(kX, {1}, {0});
        return rho;
    };
    const auto reference = [&](const std::string& letters) {
        Density rho = prepared();
        qlist qubits;
        for (std::size_t q = 0; q < letters.size(); ++q) {
            if (letters[q] == 'I') continue;
            qubits.push_back(q);
            if (letters[q] == 'X') {
                rho.unitary(kHad, {q});
                rho.channel(damping(kDamp), {q});
            } else if (letters[q] == 'Y') {
                rho.unitary(rx(kPi / 2), {q});
            }
        }
        return reported_parity(rho, qubits, read_out);
    };

    const std::size_t shots = kNoisyShots;
    struct Term {
        const char* text;     // operator text
        const char* letters;  // letter per qubit for the reference
        double coef;
    };
    const std::vector<Term> terms = {{"Z0", "ZI", 1.0},  {"Z1", "IZ", -0.8}, {"Z0 Z1", "ZZ", 0.6},
                                     {"X0", "XI", 0.5},  {"Y1", "IY", 1.2},  {"X0 Y1", "XY", -0.7},
                                     {"", "II", 0.4}};
    CPUQVM<T> vm;
    if (per_term) {
        // A parity estimate from `shots` samples has a standard deviation of
        // at most 1/sqrt(shots).
        for (const auto& t : terms) {
            const double got = vm.expval_pauli_operator(prog, PauliOperator({t.text}, {1.0}), shots, model);
            EXPECT_NEAR(got, reference(t.letters), 5.0 / std::sqrt(static_cast<double>(shots))) << t.text;
        }
        return;
    }
    std::vector<std::string> texts;
    std::vector<std::complex<double>> coefs;
    double want = 0.0;
    double variance_bound = 0.0;
    for (const auto& t : terms) {
        texts.push_back(t.text);
        coefs.push_back(t.coef);
        want += t.coef * reference(t.letters);
        if (*t.text != '\0') variance_bound += t.coef * t.coef / static_cast<double>(shots);
    }
    EXPECT_NEAR(vm.expval_hamiltonian(prog, Hamiltonian(texts, coefs), shots, model), want,
                5.0 * std::sqrt(variance_bound));
}

TEST(ExpvalNoisy, EachTermMatchesDensityMatrixWithinStatisticalBounds) {
    check_noisy_against_density_matrix<double>(true);
}
// The whole sum, identity term included, in single precision.
TEST(ExpvalNoisy, SumMatchesDensityMatrixWithinStatisticalBounds) { check_noisy_against_density_matrix<float>(false); }

NoiseModel enabled_model() {
    NoiseModel model;
    model.add_all_qubit_quantum_error(pauli_x_error(0.1), GateType::X);
    return model;
}

TEST(ExpvalNoisy, ProgramWithoutMeasurementFailsAndReleasesTheHeldState) {
    CPUQVM<double> vm;
    vm.init_state({0, 1});
    QCircuit x;
    x << gate(GateType::X, {0});
    try {
        vm.expval_pauli_operator(QProg(x), PauliOperator({"Z0"}, {1.0}), 100, enabled_model());
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Your QProg has not measure operation, can not execute expectation with noise model!");
    }
    EXPECT_LT(dense::max_diff(run_gates(vm, {gate(GateType::I, {0})}), cvec{1, 0}), 1e-12);
}

TEST(ExpvalNoisy, UnreadableTermQubitFailsBeforeAnyRun) {
    struct Case {
        const char* name;
        std::vector<QMeasure> measures;
        const char* term;
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {"qubit not measured", {measure(0, 0)}, "Z0 X1", "qubit 1"},
        // q1's outcome is overwritten in c0 by the later measurement of q0.
        {"bit overwritten", {measure(1, 0), measure(0, 0)}, "Z1", "qubit 1"},
    };
    for (const auto& c : cases) {
        CPUQVM<double> vm;
        vm.run(QProg(QCircuit()), 0, NoiseModel());
        vm.init_state({0, 1});
        QCircuit h;
        h << gate(GateType::H, {0}) << gate(GateType::H, {1});
        QProg prog(h);
        for (const auto& m : c.measures) prog << m;
        try {
            vm.expval_pauli_operator(prog, PauliOperator({c.term}, {1.0}), 100, enabled_model());
            ADD_FAILURE() << c.name << ": expected a failure";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(vm.result().shots(), 0U) << c.name;
        EXPECT_TRUE(vm.result().counts().empty()) << c.name;
        EXPECT_LT(dense::max_diff(run_gates(vm, {gate(GateType::I, {0})}), cvec{1, 0}), 1e-12) << c.name;
    }
}

TEST(ExpvalNoisy, ZeroShotsFailInsteadOfReadingAnEarlierState) {
    CPUQVM<double> vm;
    QCircuit x;
    x << gate(GateType::X, {0});
    QProg prog(x);
    prog << measure(0, 0);
    EXPECT_THROW(vm.expval_pauli_operator(prog, PauliOperator({"Z0"}, {1.0}), 0, enabled_model()), std::runtime_error);
    // Identity terms and the empty operator need no run.
    EXPECT_DOUBLE_EQ(vm.expval_pauli_operator(prog, PauliOperator({""}, {2.5}), 0, enabled_model()), 2.5);
    EXPECT_DOUBLE_EQ(vm.expval_pauli_operator(prog, PauliOperator(), 0, enabled_model()), 0.0);
}

}  // namespace

namespace {

TEST(ExpvalExact, RandomPauliSumsOnLargeStatesMatchTheDefinition) {
    // Every string is read straight off the state, in slices summed on the
    // team for a large state: any mix of letters, an odd or even number of Y
    // letters, on a random 14-qubit state, on one thread and on a team.
    constexpr std::size_t n = 14;
    std::mt19937_64 rng(1404);
    const cvec psi = dense::random_state(n, rng);
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_real_distribution<double> coef(-1.0, 1.0);
    std::vector<std::string> texts;
    std::vector<std::complex<double>> coefs;
    double want = 0.0;
    for (int t = 0; t < 24; ++t) {
        std::string text, full(n, 'I');
        for (std::size_t q = 0; q < n; ++q) {
            const char l = "IXYZ"[letter(rng)];
            if (l == 'I') continue;
            full[q] = l;
            text += (text.empty() ? "" : " ") + std::string(1, l) + std::to_string(q);
        }
        texts.push_back(text);
        coefs.emplace_back(coef(rng), coef(rng));
        want += coefs.back().real() * pauli_expectation(psi, full);
    }
    QProg prog;
    prog << QGate(GateType::I, {0}, {});
    const int saved = omp_get_max_threads();
    for (const int threads : {1, 3}) {
        omp_set_num_threads(threads);
        CPUQVM<double> vm;
        vm.init_state(psi);
        EXPECT_NEAR(vm.expval_pauli_operator(prog, PauliOperator(texts, coefs), 1, NoiseModel()), want, 1e-12)
            << threads << " threads";
    }
    omp_set_num_threads(saved);
}

}  // namespace
