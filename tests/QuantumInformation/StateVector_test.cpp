// State vectors: the constructor table, normalisation and validity, purity,
// tensor products, density matrices, evolution against U psi with U from the
// dense reference, dimension repair, and refusals that leave the state as it
// was.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/Unitary.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"
#include "support/GateTextbook.h"

namespace {

using namespace Kelvara3;
using namespace Kelvara3::QuantumInformation;
using cd = std::complex<double>;
using Eigen::MatrixXcd;
using Qubits = std::vector<std::size_t>;

std::vector<cd> amplitudes(const StateVector& s) {
    // The length comes from dim(), not from the number of qubits, so a state whose totals are off
    // shows it here. It writes out the full vector and is meant for small states.
    std::vector<cd> a(s.dim());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = s.at(i);
    return a;
}

// Without a qubit list the constructors derive one, highest qubit first, and normalise. Three
// amplitudes are padded to four for two qubits, index 5 needs three qubits, and 3, 4 become 0.6,
// 0.8. When a list is given, the amplitudes are kept as they are, as the case with 2.0 shows.
TEST(StateVector, ConstructorsGiveTheirQubitsAndAmplitudes) {
    const double third = 1.0 / std::sqrt(3.0);
    struct Case {
        const char* name;
        StateVector s;
        Qubits qubits;
        std::vector<cd> amps;
    };
    const Case cases[] = {
        {"default", StateVector(), {0}, {1.0, 0.0}},
        {"count 0", StateVector(std::size_t{0}), {}, {1.0}},
        {"count 3", StateVector(std::size_t{3}), {2, 1, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"list of 3", StateVector(std::vector<cd>{1.0, 1.0, 1.0}), {1, 0}, {third, third, third, 0.0}},
        {"map {5: 1}", StateVector(std::map<std::size_t, cd>{{5, 1.0}}), {2, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0}},
        {"map {0: 3, 1: 4}", StateVector(std::map<std::size_t, cd>{{0, 3.0}, {1, 4.0}}), {0}, {0.6, 0.8}},
        {"dense of 2", StateVector(Eigen::VectorXcd::Constant(2, cd(0, 1))), {0},
         {cd(0, 1 / std::sqrt(2.0)), cd(0, 1 / std::sqrt(2.0))}},
        {"single amplitude", StateVector(std::vector<cd>{cd(0, 2)}), {}, {cd(0, 1)}},
        {"list, not normalised", StateVector(Qubits{7}, std::vector<cd>{2.0, 0.0}, State::Q2Q1Q0), {7}, {2.0, 0.0}},
        {"list, map", StateVector(Qubits{4, 9}, std::map<std::size_t, cd>{{3, 1.0}}, State::Q2Q1Q0), {4, 9}, {0, 0, 0, 1}},
        {"list only", StateVector(Qubits{5, 2}, State::Q2Q1Q0), {5, 2}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.s.qubits(), c.qubits) << c.name;
        EXPECT_EQ(c.s.shape(), COLUMN_VECTOR) << c.name;
        EXPECT_EQ(c.s.col_total(), 1U) << c.name;
        EXPECT_LT(dense::max_diff(amplitudes(c.s), c.amps), 1e-15) << c.name;
        EXPECT_TRUE(c.s.is_constructed()) << c.name;
        EXPECT_EQ(c.s.system_type(), State::Q2Q1Q0) << c.name;
        EXPECT_EQ(c.s.get_state_type(), 1) << c.name;
    }
    // The default state has one qubit and is not the state of zero qubits, which has a single
    // amplitude and an empty list.
    EXPECT_TRUE(StateVector().is_equal_with(StateVector(std::size_t{1})));
    // Reads beyond the totals give 0.
    EXPECT_EQ(StateVector().at(9), cd(0.0));
}

TEST(StateVector, ValidityAndPurityFollowTheNorm) {
    const StateVector zero(std::size_t{0});
    EXPECT_EQ(zero.purity(), cd(1.0));
    EXPECT_TRUE(zero.is_valid());
    const StateVector two(Qubits{7}, std::vector<cd>{2.0, 0.0}, State::Q2Q1Q0);
    EXPECT_FALSE(two.is_valid());
    // Purity is the fourth power of the norm: a norm of 2 gives a squared norm of 4 and a purity
    // of 16. It is reported even though the state is not valid.
    EXPECT_EQ(two.purity(), cd(16.0));
    // Validity lets the norm itself be off by 9e-5 but not by 2e-4, on either side of 1. Each
    // state is built with a qubit list so that the constructor does not normalise the deviation
    // away.
    for (const auto& [norm, valid] : {std::pair{1.0 + 9e-5, true}, std::pair{1.0 - 9e-5, true},
                                      std::pair{1.0 + 2e-4, false}, std::pair{1.0 - 2e-4, false}}) {
        EXPECT_EQ(StateVector(Qubits{0}, std::vector<cd>{norm, 0.0}, State::Q2Q1Q0).is_valid(), valid) << norm;
    }
    EXPECT_TRUE(two.normalize().is_valid());
    EXPECT_FALSE(two.is_valid());  // normalize() copies
}

// From 2^19 amplitudes the norm is summed and the amplitudes divided on the
// team, slice by slice: the bits do not depend on the team, and the norm
// agrees with a sum in long double.
TEST(StateVector, LargeDataNormalizeTheSameOnAnyTeam) {
    // 2^20 amplitudes are twice the 2^19 from which the team takes part.
    const std::size_t n = 20;
    std::mt19937_64 rng(20);
    std::normal_distribution<double> normal;
    std::vector<cd> data(std::size_t{1} << n);
    long double squares = 0.0L;
    for (cd& a : data) {
        a = cd(normal(rng), normal(rng));
        squares += static_cast<long double>(std::norm(a));
    }
    const int threads = omp_get_max_threads();
    // The result of one thread is the reference for the larger teams below.
    omp_set_num_threads(1);
    const StateVector alone(data);
    EXPECT_NEAR(alone.L2().real(), 1.0, 1e-13);
    // The divisor is a plain sum in the wider type, taken in index order, so this checks the value
    // itself and not just that the teams agree.
    EXPECT_NEAR(std::abs(alone.at(5) - data[5] / std::sqrt(static_cast<double>(squares))), 0.0, 1e-15);
    for (const int team : {3, 8}) {
        omp_set_num_threads(team);
        const StateVector threaded(data);
        // The largest difference must be 0.0: not even the last bit may depend on how many threads
        // share the slices.
        EXPECT_EQ((threaded.to_eigen() - alone.to_eigen()).cwiseAbs().maxCoeff(), 0.0) << "team " << team;
        EXPECT_EQ(threaded.L2(), alone.L2()) << "team " << team;
    }
    // Restores the team size for the tests that follow, which would otherwise run with 8 threads.
    omp_set_num_threads(threads);
}

// Within one unit in the last place of `want` (a subnormal step at 0).
bool within_an_ulp(double got, double want) {
    const double inf = std::numeric_limits<double>::infinity();
    // The distance from |want| to the next larger double is the allowed error, and taking the
    // absolute value makes it the same for negative numbers. At 0 it is the smallest subnormal. An
    // infinite want gives infinity minus infinity, which is NaN, and the function returns false;
    // infinite norms are compared with EXPECT_EQ instead.
    return std::abs(got - want) <= std::nextafter(std::abs(want), inf) - std::abs(want);
}

// v / |v| in long double, whose exponents hold the square of every double,
// rounded to double.
std::vector<cd> normalized_wide(const std::vector<cd>& v) {
    long double squares = 0.0L;
    for (const cd& a : v) {
        // The parts are widened before they are squared. Squaring them as doubles would already
        // lose the tiny ones to 0 and turn the huge ones into infinity.
        const long double re = a.real();
        const long double im = a.imag();
        squares += re * re + im * im;
    }
    const long double norm = std::sqrt(squares);
    std::vector<cd> out;
    for (const cd& a : v) {
        // The quotient is taken in long double and converted to double once, at the end.
        out.emplace_back(static_cast<double>(a.real() / norm), static_cast<double>(a.imag() / norm));
    }
    return out;
}

// Vectors whose sum of squares under- or overflows the doubles normalise as
// ordinary ones: within an ulp of the quotient taken in long double, exactly
// where that is plain.
TEST(StateVector, TinyAndHugeVectorsNormalize) {
    // Holding the square of a double takes twice its exponent range. Where long double is the same
    // type as double, 1024 is less than 2048 and the reference values could not be trusted to
    // exist, so the test is skipped.
    if (std::numeric_limits<long double>::max_exponent < 2 * std::numeric_limits<double>::max_exponent) {
        GTEST_SKIP() << "long double cannot hold the squares";
    }
    const cd i(0.0, 1.0);
    const double least = std::numeric_limits<double>::denorm_min();
    const std::vector<std::vector<cd>> cases = {
        {3e-162, 4e-162},
        {1e-160, 1e-160},
        {1e-170, 1e-170},
        {1e154, 1e154},
        {1e200, 1e200},
        {1e300, -1e300 * i, 2e300, 0.0},
        {1.7e308, 1.7e308 * i},            // the norm itself is beyond the doubles
        {least, least * i},                // subnormal parts
        {3e-320, 4e-320, 1e-310},
        {1e-150, 1e-170, 1e-300 * i, 2e-150},  // tiny beside small
        {1e300, 1e-300},
        {0.0, 0.0, -1e-310 * i, 0.0},      // one amplitude
        {0.0, least},
        {1.0, 1e-170},                     // ordinary beside tiny
    };
    for (const auto& data : cases) {
        const std::vector<cd> want = normalized_wide(data);
        // Held densely, and in the map: spread over 2^10 positions.
        std::vector<std::size_t> spread(data.size());
        std::map<std::size_t, cd> sparse;
        for (std::size_t k = 0; k < data.size(); ++k) {
            // The amplitudes are spread evenly up to index 1023: two go to 0 and 1023, three to 0,
            // 511 and 1022. The last index is above 511, so the sparse state needs ten qubits. A
            // case must have at least two amplitudes, or this would divide by zero.
            spread[k] = k * (1023 / (data.size() - 1));
            sparse[spread[k]] = data[k];
        }
        const StateVector dense_state(data);
        const StateVector sparse_state(sparse);
        EXPECT_TRUE(dense_state.is_valid()) << data[0];
        EXPECT_TRUE(sparse_state.is_valid()) << data[0];
        for (std::size_t k = 0; k < data.size(); ++k) {
            // Dense and sparse storage each have to meet the same wanted value, so neither may
            // fall back to a plain sum of squares.
            for (const cd got : {dense_state.at(k), sparse_state.at(spread[k])}) {
                EXPECT_TRUE(within_an_ulp(got.real(), want[k].real()) && within_an_ulp(got.imag(), want[k].imag()))
                    << data[0] << " amplitude " << k << ": " << got << " for " << want[k];
            }
        }
    }
    // Here the exact answer is known. The square of 1e-170 is far too small to move a sum of 1, so
    // the vector comes back unchanged, and a lone nonzero amplitude becomes 1 or -i without
    // rounding.
    EXPECT_EQ(amplitudes(StateVector(std::vector<cd>{1.0, 1e-170})), (std::vector<cd>{1.0, 1e-170}));
    EXPECT_EQ(amplitudes(StateVector(std::vector<cd>{0.0, least})), (std::vector<cd>{0.0, 1.0}));
    EXPECT_EQ(amplitudes(StateVector(std::vector<cd>{0.0, -1e-310 * i})), (std::vector<cd>{0.0, -i}));
}

// The norm of a vector left unnormalised: as small or as large as it is,
// infinite only beyond the doubles.
TEST(StateVector, NormsOfTinyAndHugeVectors) {
    const double least = std::numeric_limits<double>::denorm_min();
    const auto norm_of = [](std::vector<cd> data) {
        // The constructor with a qubit list keeps the amplitudes as given; the one without would
        // normalise them and L2() would be 1.
        return StateVector(Qubits{0}, data, State::Q2Q1Q0).L2();
    };
    EXPECT_TRUE(within_an_ulp(norm_of({3e-162, 4e-162}).real(), 5e-162));
    EXPECT_TRUE(within_an_ulp(norm_of({1e200, 1e200}).real(), 1.4142135623730951e200));
    EXPECT_TRUE(within_an_ulp(norm_of({1e-170, 1e-170}).real(), 1.4142135623730951e-170));
    EXPECT_EQ(norm_of({least, 0.0}), cd(least));
    // The true norm is 1.5e308 times the square root of 2, about 2.1e308, which is above the
    // largest double of about 1.8e308. Infinity is the right answer here and not a sign of a
    // careless sum.
    EXPECT_EQ(norm_of({1.5e308, 1.5e308}), cd(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(StateVector(Qubits{0}, std::vector<cd>{1e200, 1e200}, State::Q2Q1Q0).is_valid());
    const StateVector infinite(Qubits{0}, std::vector<cd>{std::numeric_limits<double>::infinity(), 1.0}, State::Q2Q1Q0);
    EXPECT_EQ(infinite.L2(), cd(std::numeric_limits<double>::infinity()));
    // An infinite norm cannot be divided out, since finite amplitudes would become 0 and the
    // infinite one NaN. normalize() throws and names the norm in its message.
    const std::string text = thrown_text([&] { infinite.normalize(); });
    EXPECT_NE(text.find("The norm is inf:"), std::string::npos) << text;
}

// A power of two changes no bit of a normalised state, whether its sum of
// squares is taken plain, or scaled since it under- or overflows (with
// parts as small as 2^-960 times the data's), on any team.
TEST(StateVector, ScalingByPowersOfTwoChangesNoBitOnAnyTeam) {
    const std::size_t n = 20;
    std::mt19937_64 rng(21);
    std::normal_distribution<double> normal;
    std::vector<cd> data(std::size_t{1} << n);
    for (cd& a : data) a = cd(normal(rng), normal(rng));
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    Qubits qubits(n);
    // The list runs from n - 1 down to 0, highest qubit first, as the constructors without a list
    // arrange it.
    for (std::size_t q = 0; q < n; ++q) qubits[q] = n - 1 - q;
    const StateVector reference(data);
    // This norm is of the unscaled data, by one thread and without normalising. It is about
    // 2^10.5, so even times 2^1000 it stays inside the doubles.
    const double norm = StateVector(qubits, data, State::Q2Q1Q0).L2().real();
    // At 2^-960 the squares fall below the smallest double and at 2^520 and 2^1000 they pass the
    // largest. At 2^300 they fit, and at 2^-500 they lie close to the lower end of the normal
    // range.
    for (const int power : {-960, -500, 300, 520, 1000}) {
        std::vector<cd> scaled(data.size());
        for (std::size_t k = 0; k < data.size(); ++k) {
            // ldexp only changes the exponent, so no bit of the amplitudes is rounded and a
            // difference in the result must come from the normalisation.
            scaled[k] = cd(std::ldexp(data[k].real(), power), std::ldexp(data[k].imag(), power));
        }
        const StateVector unnormalised(qubits, scaled, State::Q2Q1Q0);
        for (const int team : {1, 3, 8}) {
            omp_set_num_threads(team);
            const StateVector state(scaled);
            EXPECT_EQ((state.to_eigen() - reference.to_eigen()).cwiseAbs().maxCoeff(), 0.0)
                << "2^" << power << ", team " << team;
            // The norm has to scale by exactly the same power of two, down to the last bit, and
            // the comparison is repeated for each team.
            EXPECT_EQ(unnormalised.L2().real(), std::ldexp(norm, power)) << "2^" << power << ", team " << team;
        }
    }
    omp_set_num_threads(threads);
}

TEST(StateVector, EmptyZeroAndOversizedDataAreRefused) {
    // Checks only the head of the message, which places the error in the constructor; the texts
    // for the separate causes may differ.
    const auto refused = [](auto&& make) {
        const std::string text = thrown_text(make);
        EXPECT_NE(text.find("\nError:\n\t<Code Pos> StateVector StateVector::"), std::string::npos) << text;
    };
    refused([] { StateVector(std::vector<cd>{}); });
    refused([] { StateVector(std::map<std::size_t, cd>{}); });
    refused([] { StateVector(Eigen::VectorXcd(0)); });
    refused([] { StateVector(std::vector<cd>{0.0, 0.0, 0.0}); });
    refused([] { StateVector(std::map<std::size_t, cd>{{3, 0.0}}); });
    // A NaN norm is not equal to 0, so a test for a zero norm alone would not stop this one.
    refused([] { StateVector(std::vector<cd>{std::numeric_limits<double>::quiet_NaN()}); });
    refused([] { StateVector(std::size_t{64}); });
    // The largest index has no successor in 64 bits: adding 1 to get a length would wrap to 0.
    refused([] { StateVector(std::map<std::size_t, cd>{{std::numeric_limits<std::size_t>::max(), 1.0}}); });
    refused([] { StateVector(Qubits(70, 0), State::Q2Q1Q0); });

    // The constructor with a list accepts zeros because it does not divide. update_by_normalize()
    // has to throw before it writes, or the amplitudes would become NaN.
    StateVector zeros(Qubits{0}, std::vector<cd>{0.0, 0.0}, State::Q2Q1Q0);
    EXPECT_THROW(zeros.update_by_normalize(), std::runtime_error);
    EXPECT_EQ(amplitudes(zeros), (std::vector<cd>{0.0, 0.0}));
}

// A qubit count no state can have is refused before its qubit list is
// made: a list of 2^40 qubits would take 8 TiB, of 2^64 - 1 more than any
// vector holds.
TEST(StateVector, ACountNoStateCanHaveIsRefusedAtOnce) {
    for (const std::size_t n : {std::size_t{63}, std::size_t{1} << 40, std::numeric_limits<std::size_t>::max()}) {
        // The braces matter: StateVector(n); as a statement would declare a new variable called n
        // instead of building a state from the count.
        expect_runtime_error([&] { StateVector{n}; },
                             "\nError:\n\t<Code Pos> StateVector StateVector::StateVector\n"
                             "\t<Problem> A state of " + std::to_string(n) +
                                 " qubits has too many amplitudes to index.\n");
    }
}

TEST(StateVector, LargeBasisStatesHoldOnlyTheirAmplitude) {
    // 2^40 amplitudes, one of them written: constructed, normed and read
    // without ever holding the rest.
    const StateVector s(std::map<std::size_t, cd>{{std::size_t{1} << 39, cd(0, 2)}});
    // Index 2^39 is the first that needs a fortieth qubit, so the state gets 40 qubits and 2^40
    // amplitudes, or 16 TiB if written out.
    EXPECT_EQ(s.qubits().size(), 40U);
    EXPECT_EQ(s.dim(), std::size_t{1} << 40);
    EXPECT_EQ(s.at(std::size_t{1} << 39), cd(0, 1));
    EXPECT_TRUE(s.is_valid());
    EXPECT_EQ(s.purity(), cd(1.0));
    // 62 qubits is accepted while the test above has 63 refused, which puts the limit between the
    // two.
    EXPECT_EQ(StateVector(std::size_t{62}).purity(), cd(1.0));
}

TEST(StateVector, TensorProductPutsThisStateOnTheHighBits) {
    std::mt19937_64 rng(1);
    const dense::cvec a = dense::random_state(1, rng);
    const dense::cvec b = dense::random_state(2, rng);
    const StateVector left(Qubits{2}, a, State::Q2Q1Q0);
    const StateVector right(Qubits{1, 0}, b, State::Q2Q1Q0);
    const StateVector joined = left.tensor_on_left(right);
    EXPECT_EQ(joined.qubits(), (Qubits{2, 1, 0}));
    EXPECT_EQ(joined.shape(), COLUMN_VECTOR);
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 4; ++j) EXPECT_LT(std::abs(joined.at(4 * i + j) - a[i] * b[j]), 1e-15);

    const std::string shared =
        "\nError.\n\t<Code Pos>StateVector StateVector::tensor_on_left\n"
        "\t<Request>Self and other should be different system,which don't have same qubits.\n"
        "\t<Problem>Here,they have some same qubits.\n";
    expect_runtime_error([&] { left.tensor_on_left(StateVector(Qubits{2}, State::Q2Q1Q0)); }, shared);
    // A state of no qubits has the single amplitude 1 and shares no qubit, so joining it leaves
    // the list as it was.
    EXPECT_EQ(left.tensor_on_left(StateVector(std::size_t{0})).qubits(), (Qubits{2}));
}

TEST(StateVector, DensityMatrixIsTheOuterProduct) {
    const Matrix<cd> rho = StateVector(std::vector<cd>{0.6, 0.8}).get_density_matrix();
    MatrixXcd expected(2, 2);
    // Entry (i, j) is amplitude i times the conjugate of amplitude j: 0.6 * 0.6 = 0.36, 0.6 * 0.8
    // = 0.48 and 0.8 * 0.8 = 0.64.
    expected << 0.36, 0.48, 0.48, 0.64;
    EXPECT_LT((rho.to_eigen() - expected).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_EQ(rho.shape(), SQUARE);
    const StateVector s(std::vector<cd>{0.6, 0.8});
    EXPECT_EQ(s.get_state_data().to_eigen(), s.to_eigen());
    EXPECT_EQ(s.get_state_data().shape(), COLUMN_VECTOR);
}

TEST(StateVector, EvolutionAppliesTheCircuitsUnitary) {
    std::mt19937_64 rng(8);
    const std::size_t n = 4;
    QCircuit circuit;
    for (int i = 0; i < 20; ++i) {
        const auto qs = dense::random_qubits(n, 2, rng);
        circuit << QGate(GateType::RY, {qs[0]}, {0.3 * i}) << QGate(GateType::CNOT, {qs[0], qs[1]}, {});
    }
    // The qubit count of a circuit is its highest qubit plus one. This gate on qubit 3 makes it 4,
    // the size of the state, whichever pairs were drawn above.
    circuit << QGate(GateType::H, {n - 1}, {});
    const dense::cvec psi = dense::random_state(n, rng);
    // U from the textbook gate matrices, applied by the dense reference.
    dense::cvec expected = psi;
    for (const QGate& g : circuit.gate_operations()) {
        const MatrixXcd full = gate_reference::reference_full(g);
        std::vector<std::size_t> qubits = g.qubits();
        dense::cvec row_major;
        // The reference takes its matrix as a flat list row by row, while Eigen stores by columns,
        // so the entries are copied out in explicit order.
        for (Eigen::Index r = 0; r < full.rows(); ++r)
            for (Eigen::Index c = 0; c < full.cols(); ++c) row_major.push_back(full(r, c));
        expected = dense::apply_ascending(expected, row_major, qubits);
    }
    StateVector s(psi);
    // evolve() runs before update_by_evolve(), since the latter overwrites s. Both start from the
    // same amplitudes and must agree.
    const StateVector evolved = s.evolve(circuit);
    EXPECT_LT(dense::max_diff(amplitudes(evolved), expected), 1e-12);
    EXPECT_LT(dense::max_diff(amplitudes(s), psi), 1e-15);  // evolve() copies
    s.update_by_evolve(circuit);
    EXPECT_TRUE(s.is_equal_with(evolved));
    EXPECT_EQ(s.qubits(), (Qubits{3, 2, 1, 0}));
    EXPECT_EQ(s.shape(), COLUMN_VECTOR);
}

TEST(StateVector, EvolutionOfTheWrongDimensionLeavesTheStateAlone) {
    StateVector s(std::size_t{2});
    // An amplitude of 0.5 beside the 1 leaves the state unnormalised on purpose: a refused call
    // that reset or renormalised it would be noticed.
    s.set(1, 0, cd(0.5));
    const StateVector before = s;
    QCircuit wide;
    wide << QGate(GateType::X, {2}, {});
    expect_runtime_error([&] { s.update_by_evolve(wide); },
                         "StateVector::update_by_evolve,the circuit uses 3 qubits (0 to 2) but the state has 2\n");
    EXPECT_TRUE(s.is_equal_with(before));
    EXPECT_EQ(s.at(1), cd(0.5));
    // The last qubit: 2^64 qubits, not a count wrapped to 0.
    QCircuit last;
    // The highest qubit plus one is 2^64 here, which a 64-bit count would turn into 0. The message
    // has to print the true number, 18446744073709551616.
    last << QGate(GateType::H, {std::numeric_limits<std::size_t>::max()}, {});
    expect_runtime_error([&] { s.update_by_evolve(last); },
                         "StateVector::update_by_evolve,the circuit uses 18446744073709551616 qubits "
                         "(0 to 18446744073709551615) but the state has 2\n");
    EXPECT_TRUE(s.is_equal_with(before));

    QCircuit failing;
    // Qubits 0 and 1 fit the state, so this passes the dimension check and fails later, while the
    // circuit is being evolved. The state must be unchanged then too. Standard error is captured
    // to keep printed text out of the test log.
    failing << QGate(GateType::MS, {0, 1}, {});
    testing::internal::CaptureStderr();
    EXPECT_THROW(s.update_by_evolve(failing), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.is_equal_with(before));

    StateVector one(std::size_t{1});
    QCircuit x;
    x << QGate(GateType::X, {0}, {});
    one.update_by_evolve(x);
    EXPECT_EQ(one.at(1), cd(1.0));
    EXPECT_EQ(one.qubits(), (Qubits{0}));
}

TEST(StateVector, RepairGrowsShortVectorsAndWarnsAboutLongOnes) {
    StateVector fine(std::size_t{2});
    // Capturing standard error here proves the silence: a state of the right size is neither
    // changed nor warned about.
    testing::internal::CaptureStderr();
    fine.repair_dim();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fine.dim(), 4U);

    StateVector short_one(Qubits{3, 2, 1}, std::vector<cd>{0.0, 1.0}, State::Q2Q1Q0);
    // Three qubits call for 2^3 = 8 amplitudes, and the totals say 2. The repair raises the totals
    // to 8 and keeps the amplitude already at index 1.
    short_one.set_totals(2, 1);
    short_one.repair_dim();
    EXPECT_EQ(short_one.dim(), 8U);
    EXPECT_EQ(short_one.at(1), cd(1.0));

    StateVector long_one(std::size_t{2});
    // Two qubits call for 4 amplitudes and there are 8. Cutting would lose data, so the call only
    // prints a warning and the size stays 8.
    long_one.set_totals(8, 1);
    testing::internal::CaptureStderr();
    long_one.repair_dim();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warring.\n\t<Code Pos>StateVector StateVector::repair_dim\n"
              "\t<Problem>Here,matrix dim greater than std::pow(qbit'num)..\n\t<Result> Do nothing.\n");
    EXPECT_EQ(long_one.dim(), 8U);

    StateVector empty(std::size_t{1});
    // With a row total of 0 there is nothing to sum. purity() then returns 0 and prints a warning
    // instead of throwing.
    empty.set_totals(0, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.purity(), cd(0.0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warring.\n\t<Code Pos>StateVector StateVector::purity\n"
              "\t<Problem>Here,size()<1 . The state vector is {}.\n\t<Result> Returned (0,0).\n");
}

TEST(StateVector, EqualityComparesListsInOrderAndElementsWithin1e4) {
    const StateVector a(Qubits{1, 0}, std::vector<cd>{1.0, 0.0, 0.0, 0.0}, State::Q2Q1Q0);
    // Both states are all qubits at 0, whichever order the list has, yet they compare as different
    // because the lists are compared position by position.
    const StateVector b(Qubits{0, 1}, std::vector<cd>{1.0, 0.0, 0.0, 0.0}, State::Q2Q1Q0);
    // Real and imaginary parts are held to 1e-4 separately. The first amplitude is off by 9e-5 in
    // each part, a modulus of about 1.27e-4, and the states still count as equal.
    const StateVector c(Qubits{1, 0}, std::vector<cd>{cd(1.0 + 9e-5, -9e-5), 9e-5, 0.0, 0.0}, State::Q2Q1Q0);
    EXPECT_FALSE(a.is_equal_with(b));
    EXPECT_TRUE(a.is_equal_with(c));
    const StateVector copy(c);
    EXPECT_TRUE(copy.is_equal_with(c));
    EXPECT_EQ(copy.qubits(), c.qubits());
    EXPECT_TRUE(copy.is_constructed());
}

}  // namespace
