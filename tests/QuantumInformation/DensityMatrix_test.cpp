// Density matrices: the constructor table, validity of random pure and mixed
// states, purity, the state vector of a pure state, tensor products,
// evolution against U rho U-dagger, and refusals that leave the matrix as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/KroneckerProduct>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/Unitary.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3;
using namespace Kelvara3::QuantumInformation;
using cd = std::complex<double>;
using Eigen::MatrixXcd;
using Qubits = std::vector<std::size_t>;
using Rows = std::vector<std::vector<cd>>;

// Text expected from the constructor for input that has a size but fails the density matrix
// conditions. The cases below reach it through a trace away from 1 and through a negative
// eigenvalue.
const std::string kInvalid =
    "\nError:\n\t<Code Pos> DensityMatrix  DensityMatrix::DensityMatrix\n\t<Problem> The density matrix is invalid\n";

// The Map only points into the local v. Returning by value as a VectorXcd copies the amplitudes
// before v is destroyed, so the return type must not become the Map itself.
Eigen::VectorXcd random_vector(std::size_t n, std::mt19937_64& rng) {
    const dense::cvec v = dense::random_state(n, rng);
    return Eigen::Map<const Eigen::VectorXcd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// A random mixture of `terms` pure states with random weights.
MatrixXcd random_mixed(std::size_t n, int terms, std::mt19937_64& rng) {
    // The lower bound of 0.1 keeps the total above zero for the division at the end and gives each
    // term a real share of the mixture.
    std::uniform_real_distribution<double> w(0.1, 1.0);
    MatrixXcd rho = MatrixXcd::Zero(Eigen::Index{1} << n, Eigen::Index{1} << n);
    double total = 0.0;
    for (int t = 0; t < terms; ++t) {
        const double weight = w(rng);
        const Eigen::VectorXcd v = random_vector(n, rng);
        rho += weight * v * v.adjoint();
        total += weight;
    }
    // Dividing by the summed weights brings the trace to 1 for unit vectors. Weights 0.2 and 0.6,
    // for example, become 0.25 and 0.75. With terms at 0 the total would be 0, so callers must
    // pass at least 1.
    return rho / total;
}

// The d x d matrix with a single 1 at (i, i).
MatrixXcd projector(Eigen::Index d, Eigen::Index i) {
    // The index i must lie in 0 to d - 1. For d = 4 and i = 0 this is the two-qubit state with
    // every qubit in 0.
    MatrixXcd m = MatrixXcd::Zero(d, d);
    m(i, i) = 1;
    return m;
}

TEST(DensityMatrix, ConstructorsGiveTheirQubitsAndElements) {
    const MatrixXcd zero_state = projector(4, 0);
    struct Case {
        const char* name;
        DensityMatrix d;
        Qubits qubits;
        MatrixXcd elements;
    };
    // Each row pairs one constructor with the qubit list and elements it must give. A count of 2
    // lists the qubits highest first, as {1, 0}. Data whose side is not a power of two is padded
    // with zeros: a row of 3 and a 3 x 3 matrix both become 4 x 4 on two qubits. In the map form,
    // elements that are not listed are zero.
    const Case cases[] = {
        {"default", DensityMatrix(), {0}, projector(2, 0)},
        {"count 0", DensityMatrix(std::size_t{0}), {}, MatrixXcd::Ones(1, 1)},
        {"count 2", DensityMatrix(std::size_t{2}), {1, 0}, zero_state},
        {"one row of 3", DensityMatrix(Rows{{1.0, 0.0, 0.0}}), {1, 0}, zero_state},
        {"3 x 3 dense", DensityMatrix(MatrixXcd(zero_state.topLeftCorner(3, 3))), {1, 0}, zero_state},
        {"list and rows", DensityMatrix(Qubits{4}, Rows{{0.5, 0.5}, {0.5, 0.5}}, State::Q2Q1Q0), {4},
         MatrixXcd::Constant(2, 2, 0.5)},
        {"list and map", DensityMatrix(Qubits{3}, std::map<std::size_t, std::map<std::size_t, cd>>{{1, {{1, 1.0}}}}, State::Q2Q1Q0),
         {3}, projector(2, 1)},
        {"list only", DensityMatrix(Qubits{6, 2}, State::Q2Q1Q0), {6, 2}, zero_state},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.qubits(), c.qubits) << c.name;
        EXPECT_EQ(c.d.shape(), SQUARE) << c.name;
        // Exact comparison works here because the expected entries 0, 0.5 and 1 have exact binary
        // forms.
        EXPECT_EQ(c.d.to_eigen(), c.elements) << c.name;
        EXPECT_EQ(c.d.get_state_type(), 0) << c.name;
        EXPECT_TRUE(c.d.is_constructed()) << c.name;
        EXPECT_TRUE(c.d.is_valid()) << c.name;
    }
    EXPECT_EQ(DensityMatrix().purity(), cd(1.0));
}

TEST(DensityMatrix, ValidityOfTableCases) {
    // Purity is the trace of rho squared: 0.25 + 0.25 = 0.5, exact in binary.
    EXPECT_EQ(DensityMatrix(Rows{{0.5, 0}, {0, 0.5}}).purity(), cd(0.5));
    // The trace is 2 - 1 = 1, so the eigenvalue -1 alone makes this matrix invalid.
    expect_runtime_error([] { DensityMatrix(Rows{{2, 0}, {0, -1}}); }, kInvalid);
    // Not hermitian, eigenvalues about 0.947 and 0.053: valid.
    const DensityMatrix skew(Rows{{0.5, 0.5}, {0.4, 0.5}});
    EXPECT_TRUE(skew.is_valid());
    // to_statevector is stricter than is_valid: the unequal off-diagonal elements 0.5 and 0.4 pass
    // the validity check but are refused here.
    expect_runtime_error([&] { skew.to_statevector(); },
                         "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::to_statevector\n"
                         "\t<Problem> Not a valid density matrix (non-hermitian).\n");
    // Both eigenvalues are non-negative, so it is the trace of 1.0002 that is refused.
    expect_runtime_error([] { DensityMatrix(Rows{{1.0 + 2e-4, 0}, {0, 0}}); }, kInvalid);
    // A clearly negative eigenvalue, however small, is still invalid.
    expect_runtime_error([] { DensityMatrix(Rows{{1.0 + 1e-12, 0}, {0, -1e-12}}); }, kInvalid);
    // Empty data and sizes beyond any index are refused.
    EXPECT_THROW(DensityMatrix(Rows{}), std::runtime_error);
    EXPECT_THROW(DensityMatrix(MatrixXcd(0, 0)), std::runtime_error);
    // 32 qubits would need 2^32 x 2^32 = 2^64 elements, one more than the largest 64-bit index
    // value.
    EXPECT_THROW(DensityMatrix(std::size_t{32}), std::runtime_error);
}

TEST(DensityMatrix, RandomPureAndMixedStatesAreValid) {
    // The fixed seed repeats the same states on each run, so the n and trial printed on a failure
    // identify the case.
    std::mt19937_64 rng(31);
    for (std::size_t n = 1; n <= 4; ++n) {
        for (int trial = 0; trial < 25; ++trial) {
            const Eigen::VectorXcd v = random_vector(n, rng);
            // The outer product of a unit vector with itself has rank one and trace 1, which makes
            // it a pure state.
            const MatrixXcd pure = v * v.adjoint();
            const DensityMatrix d(pure);
            EXPECT_TRUE(d.is_valid()) << n << " " << trial;
            // Rounding that breaks exact hermiticity takes the general solver.
            MatrixXcd rounded = pure;
            // Only the element above the diagonal is touched; its mirror at (1, 0) keeps the old
            // value.
            rounded(0, 1) += cd(1e-16, -1e-16);
            EXPECT_TRUE(DensityMatrix(rounded).is_valid()) << n << " " << trial;
            EXPECT_NEAR(d.purity().real(), 1.0, 1e-12);
            const std::vector<cd> back = d.to_statevector();
            // A fatal check, because the dot product below needs both vectors to have the same
            // length.
            ASSERT_EQ(back.size(), v.size());
            // Equal to v up to a global phase.
            const Eigen::Map<const Eigen::VectorXcd> w(back.data(), static_cast<Eigen::Index>(back.size()));
            // The density matrix does not hold the global phase, so elements cannot be compared
            // directly. If v is w times exp(i phi), the dot product is exp(i phi), whose modulus
            // is 1 whatever phi is.
            EXPECT_NEAR(std::abs(w.dot(v)), 1.0, 1e-10) << n << " " << trial;

            const MatrixXcd mixed = random_mixed(n, 3, rng);
            const DensityMatrix m(mixed);
            EXPECT_TRUE(m.is_valid());
            EXPECT_NEAR(m.purity().real(), (mixed * mixed).trace().real(), 1e-12);
            // A mixed state has no state vector. The answer is then an empty list, not the
            // exception that a non-hermitian matrix causes.
            EXPECT_TRUE(m.to_statevector().empty());
        }
    }
    const std::vector<cd> plus = DensityMatrix(Rows{{0.5, 0.5}, {0.5, 0.5}}).to_statevector();
    ASSERT_EQ(plus.size(), 2U);
    // Moduli are compared because the sign or phase of the returned vector is not fixed by the
    // matrix.
    EXPECT_NEAR(std::abs(plus[0]), 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(std::abs(plus[1]), 1 / std::sqrt(2.0), 1e-12);
    EXPECT_EQ(DensityMatrix().to_statevector().size(), 2U);
}

TEST(DensityMatrix, FromStatesAndTensorProducts) {
    const StateVector s(std::vector<cd>{0.6, 0.8});
    const DensityMatrix d(s);
    MatrixXcd expected(2, 2);
    // Products of the amplitudes: 0.6 * 0.6 = 0.36, 0.6 * 0.8 = 0.48 and 0.8 * 0.8 = 0.64. They
    // are rounded, hence the tolerance in the next check.
    expected << 0.36, 0.48, 0.48, 0.64;
    EXPECT_LT((d.to_eigen() - expected).cwiseAbs().maxCoeff(), 1e-15);
    EXPECT_EQ(d.qubits(), (Qubits{0}));
    EXPECT_EQ(d.shape(), SQUARE);
    // The cast selects the constructor that takes a State; without it the copy constructor would
    // run instead.
    EXPECT_TRUE(DensityMatrix(static_cast<const State&>(d)).is_equal_with(d));
    QCircuit h;
    h << QGate(GateType::H, {0}, {});
    EXPECT_THROW(DensityMatrix(Unitary(h)), std::runtime_error);

    const DensityMatrix a(Qubits{1}, Rows{{0.25, 0.1}, {0.1, 0.75}}, State::Q2Q1Q0);
    const DensityMatrix b(Qubits{0}, Rows{{0.5, 0.5}, {0.5, 0.5}}, State::Q2Q1Q0);
    // The object itself is the left Kronecker factor, so its qubit 1 comes first in the list.
    // Element (0, 1) of the product, for example, is 0.25 * 0.5 = 0.125.
    const DensityMatrix ab = a.tensor_product_on_left(b);
    EXPECT_EQ(ab.qubits(), (Qubits{1, 0}));
    EXPECT_EQ(ab.row_total(), 4U);
    EXPECT_LT((ab.to_eigen() - Eigen::kroneckerProduct(a.to_eigen(), b.to_eigen()).eval()).cwiseAbs().maxCoeff(), 1e-15);
    // Both factors hold qubit 0, and a product may not contain the same qubit twice.
    EXPECT_THROW(b.tensor_product_on_left(b), std::runtime_error);
}

TEST(DensityMatrix, EvolutionIsUnitaryConjugation) {
    std::mt19937_64 rng(5);
    const std::size_t n = 3;
    QCircuit circuit;
    // The gates touch qubits 0, 1 and 2 together, so the circuit's unitary is 8 x 8 and can
    // multiply the three-qubit rho below.
    circuit << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 2}, {}) << QGate(GateType::RX, {1}, {0.4})
            << QGate(GateType::CZ, {1, 2}, {}) << QGate(GateType::T, {2}, {});
    const MatrixXcd rho = random_mixed(n, 2, rng);
    const MatrixXcd u = Unitary(circuit).to_eigen();
    DensityMatrix d(rho);
    const DensityMatrix evolved = d.evolve(circuit);
    EXPECT_LT((evolved.to_eigen() - u * rho * u.adjoint()).cwiseAbs().maxCoeff(), 1e-12);
    // evolve returns a new matrix and must leave its own object as it was, while update_by_evolve
    // below changes the object in place.
    EXPECT_LT((d.to_eigen() - rho).cwiseAbs().maxCoeff(), 1e-15);
    d.update_by_evolve(circuit);
    EXPECT_TRUE(d.is_equal_with(evolved));
    EXPECT_EQ(d.shape(), SQUARE);
    EXPECT_EQ(d.qubits(), (Qubits{2, 1, 0}));

    // Evolving the state vector and its density matrix agree.
    const Eigen::VectorXcd v = random_vector(n, rng);
    StateVector s(v);
    // For a pure state both routes give the same matrix, since U v v-dagger U-dagger equals (U
    // v)(U v)-dagger.
    const DensityMatrix from_state = DensityMatrix(s).evolve(circuit);
    EXPECT_LT((from_state.to_eigen() - DensityMatrix(s.evolve(circuit)).to_eigen()).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(DensityMatrix, FailedEvolutionAndRepairLeaveTheMatrixAlone) {
    DensityMatrix d;
    const DensityMatrix before = d;
    QCircuit wide;
    // Only qubit 1 is used, but the size counts from qubit 0 up to the highest index, so this
    // circuit needs 2 qubits and the default matrix has 1.
    wide << QGate(GateType::X, {1}, {});
    expect_runtime_error([&] { d.update_by_evolve(wide); },
                         "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::update_by_evolve\n"
                         "\t<Requstment> circuit's qbits must be in systems's qbits. \n"
                         "\t<Problem> Here, the circuit uses 2 qubits (0 to 1) but the density matrix has 1.\n");
    EXPECT_TRUE(d.is_equal_with(before));
    // A gate on the last qubit spans 2^64 qubits, a count size_t cannot hold:
    // named as it is, not wrapped to 0 (and then refused by the kernels as
    // outside the 2 qubits of the vectorised matrix).
    QCircuit last;
    last << QGate(GateType::H, {std::numeric_limits<std::size_t>::max()}, {});
    // The expected text names update_by_evolve although evolve is the method called.
    expect_runtime_error([&] { d.evolve(last); },
                         "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::update_by_evolve\n"
                         "\t<Requstment> circuit's qbits must be in systems's qbits. \n"
                         "\t<Problem> Here, the circuit uses 18446744073709551616 qubits (0 to 18446744073709551615) "
                         "but the density matrix has 1.\n");
    EXPECT_TRUE(d.is_equal_with(before));

    DensityMatrix big(std::size_t{2});
    // Two qubits allow 4 x 4, and repair_dim refuses to shrink. The totals must still be 8 after
    // the refusal.
    big.set_totals(8, 8);
    expect_runtime_error([&] { big.repair_dim(); },
                         "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::repair_dim\n"
                         "\t<Requstment>matrix dim shouldn't be greater than std::pow(qbit'num). \n"
                         "\t<Problem>Here,matrix dim greater than std::pow(qbit'num)..\n");
    EXPECT_EQ(big.row_total(), 8U);
    DensityMatrix small(Qubits{2, 1, 0}, State::Q2Q1Q0);
    // The reverse case: three qubits need 2^3 = 8 rows and columns, so repair_dim enlarges the 2 x
    // 2 matrix and keeps the 1 at (0, 0).
    small.set_totals(2, 2);
    small.repair_dim();
    EXPECT_EQ(small.row_total(), 8U);
    EXPECT_EQ(small.col_total(), 8U);
    EXPECT_EQ(small.at(0, 0), cd(1.0));
}

// A qubit count no matrix can have is refused before its qubit list is
// made: a list of 2^40 qubits would take 8 TiB, of 2^64 - 1 more than any
// vector holds.
TEST(DensityMatrix, ACountNoMatrixCanHaveIsRefusedAtOnce) {
    for (const std::size_t n : {std::size_t{32}, std::size_t{1} << 40, std::numeric_limits<std::size_t>::max()}) {
        // The braces matter: DensityMatrix(n) as a statement would declare a new variable called n
        // and never pass the count to the constructor.
        expect_runtime_error([&] { DensityMatrix{n}; },
                             "\nError:\n\t<Code Pos> DensityMatrix DensityMatrix::DensityMatrix\n"
                             "\t<Problem> A state of " + std::to_string(n) +
                                 " qubits has too many amplitudes to index.\n");
    }
}

TEST(DensityMatrix, EqualityIgnoresOnlyTheSystemTypeAndFlag) {
    const DensityMatrix a(Qubits{0}, Rows{{0.5, 0}, {0, 0.5}}, State::Q2Q1Q0);
    // The shifts of 5e-5 cancel in the trace, so b stays valid, and each lies within the tolerance
    // of the comparison.
    const DensityMatrix b(Qubits{0}, Rows{{0.5 + 5e-5, 0}, {0, 0.5 - 5e-5}}, State::Q2Q1Q0);
    const DensityMatrix c(Qubits{1}, Rows{{0.5, 0}, {0, 0.5}}, State::Q2Q1Q0);
    EXPECT_TRUE(a.is_equal_with(b));
    // The elements are identical; the differing qubit lists alone make the two unequal.
    EXPECT_FALSE(a.is_equal_with(c));
    const DensityMatrix copy(a);
    EXPECT_TRUE(copy.is_equal_with(a));
    EXPECT_EQ(copy.system_type(), State::Q2Q1Q0);
    EXPECT_EQ(copy.get_density_matrix().to_eigen(), a.to_eigen());
    EXPECT_EQ(copy.get_state_data().shape(), SQUARE);
}

}  // namespace
