// Quantum errors: validation, the weighted Pauli draw, the Kraus operation
// they produce and the tensor / expand / compose combinations. Combinations
// are checked against the sequence of the two channels, each written out here
// as a map of density matrices from its textbook form.
#include "Core/Noise/QuantumError.h"

#include <gtest/gtest.h>

#include "support/ExpectError.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "support/PauliDense.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::NoiseOpType;
using Kelvara3::QuantumError;
using Kelvara3::NoiseUtils::FlatMatrices;
using Kelvara3::NoiseUtils::FlatMatrix;
using Kelvara3::NoiseUtils::PauliMap;
using cd = std::complex<double>;

// Count how often error_circuit({5}) holds exactly one X gate on qubit 5;
// every other draw must give an empty circuit.
int count_x_draws(const QuantumError& e, int draws) {
    int x = 0;
    for (int i = 0; i < draws; ++i) {
        const auto gates = e.error_circuit({5}).gate_operations();
        if (gates.empty()) {
            continue;
        }
        EXPECT_EQ(gates.size(), 1u);
        EXPECT_EQ(gates[0].gate_type(), GateType::X);
        EXPECT_EQ(gates[0].target_qubits(), std::vector<std::size_t>{5});
        ++x;
    }
    return x;
}

TEST(QuantumError, PauliDrawFollowsRelativeWeights) {
    constexpr int kDraws = 20000;
    // p = 0.1: sigma = sqrt(n p (1 - p)) = 42.4; 5 sigma is 212.
    const QuantumError normalised(PauliMap{{"X", 0.1}, {"I", 0.9}});
    EXPECT_EQ(normalised.error_type(), NoiseOpType::PAULI_OPS);
    EXPECT_EQ(normalised.qubit_num(), 1u);
    EXPECT_NEAR(count_x_draws(normalised, kDraws), 2000, 212);
    // Weights summing to 2 mean the same distribution.
    const QuantumError doubled(PauliMap{{"X", 0.2}, {"I", 1.8}});
    EXPECT_NEAR(count_x_draws(doubled, kDraws), 2000, 212);
    // A single key, or a zero-weight alternative, is never left to chance.
    EXPECT_EQ(count_x_draws(QuantumError(PauliMap{{"X", 0.3}}), 200), 200);
    EXPECT_EQ(count_x_draws(Kelvara3::pauli_x_error(0.0), 2000), 0);
    EXPECT_EQ(count_x_draws(Kelvara3::pauli_x_error(1.0), 2000), 2000);
}

TEST(QuantumError, TwoQubitStringMapsLettersToQubitsInOrder) {
    const QuantumError e(PauliMap{{"XZ", 1.0}});
    EXPECT_EQ(e.qubit_num(), 2u);
    const auto gates = e.error_circuit({3, 7}).gate_operations();
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].gate_type(), GateType::X);
    EXPECT_EQ(gates[0].target_qubits(), std::vector<std::size_t>{3});
    EXPECT_EQ(gates[1].gate_type(), GateType::Z);
    EXPECT_EQ(gates[1].target_qubits(), std::vector<std::size_t>{7});
    for (const auto& g : gates) {
        EXPECT_TRUE(g.control_qubits().empty());
        EXPECT_TRUE(g.parameters().empty());
    }
    EXPECT_TRUE(QuantumError(PauliMap{{"II", 1.0}}).error_circuit({0, 1}).gate_operations().empty());

    expect_reported([&] { e.error_circuit({3}); },
                    "QuantumError.cpp 197 error_circuit quantum error qubits num error.",
                    "quantum error qubits num error.");
}

TEST(QuantumError, PauliFormRejectsBadMaps) {
    const std::string letter_line = "QuantumError.cpp 144 QuantumError quantum error ops in [X, Y, Z, I]";
    const std::string letter_message = "quantum error ops in [X, Y, Z, I]";
    expect_reported([] { QuantumError(PauliMap{{"x", 1.0}}); }, letter_line, letter_message);
    expect_reported([] { QuantumError(PauliMap{{"XA", 0.5}, {"II", 0.5}}); }, letter_line,
                    letter_message);
    expect_runtime_error([] { QuantumError(PauliMap{}); }, "quantum error ops is empty.");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string weights = "quantum error ops weights must be finite and non-negative.";
    const std::string lengths = "quantum error ops keys must be non-empty and of equal length.";
    const std::string total = "quantum error ops weights must have a positive finite sum.";
    const struct {
        PauliMap ops;
        std::string message;
    } cases[] = {
        {{{"X", -0.1}, {"I", 1.1}}, weights},
        {{{"X", nan}, {"I", 1.0}}, weights},
        {{{"X", inf}, {"I", 1.0}}, weights},
        {{{"X", 0.0}, {"I", 0.0}}, total},
        {{{"X", 1e308}, {"I", 1e308}}, total},
        {{{"X", 0.5}, {"IZ", 0.5}}, lengths},
        {{{"", 1.0}}, lengths},
    };
    for (const auto& c : cases) {
        expect_runtime_error([&] { QuantumError e(c.ops); }, c.message);
    }
}

// The 4 x 4 identity, a two-qubit channel of one operator.
const FlatMatrix kId4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(QuantumError, KrausFormCountsQubitsAndBuildsKarus) {
    const FlatMatrix id{1, 0, 0, 1};
    const FlatMatrix half_id{std::sqrt(0.5), 0, 0, std::sqrt(0.5)};
    const QuantumError one(FlatMatrices{half_id, half_id});
    EXPECT_EQ(one.error_type(), NoiseOpType::KARUS_MATRICES);
    EXPECT_EQ(one.qubit_num(), 1u);
    EXPECT_EQ(QuantumError(FlatMatrices{kId4}).qubit_num(), 2u);
    expect_runtime_error([] { QuantumError(FlatMatrices{}); }, "karus matrices is empty");
    expect_runtime_error([&] { QuantumError(FlatMatrices{id, FlatMatrix(16)}); },
                         "matrices param error");
    expect_runtime_error([] { QuantumError(FlatMatrices{FlatMatrix(9)}); },
                         "karus matrices size error");

    const auto damping = Kelvara3::amplitude_damping_error(0.3);
    const auto karus = damping.error_karus({2});
    EXPECT_EQ(karus.qubits(), std::vector<std::size_t>{2});
    EXPECT_EQ(karus.karus_matrices(), damping.karus_matrices());
    // Qubit order is kept as given.
    EXPECT_EQ(QuantumError(FlatMatrices{kId4}).error_karus({4, 1}).qubits(),
              (std::vector<std::size_t>{4, 1}));

    // No Pauli strings to draw from.
    EXPECT_THROW(damping.error_circuit({0}), std::runtime_error);
}

// sum K^dag K = I within 4 d^2 2^-23: the library's own channels and their
// combinations pass; sets that lose or gain probability are refused, naming
// the largest entry of |sum K^dag K - I|.
TEST(QuantumError, KrausFormMustPreserveTheTrace) {
    const auto scaled = [](double f) { return FlatMatrix{f, 0, 0, f}; };
    const FlatMatrix zero(4, 0.0);
    const auto refused = [](const std::string& deviation, const std::string& tolerance = "1.91e-06") {
        return "quantum error: the Kraus operator set is not trace-preserving: the largest entry of "
               "|sum K^dag K - I| is " + deviation + ", above the tolerance " + tolerance + ".";
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        FlatMatrices ops;
        std::string message;  // empty: accepted
    } cases[] = {
        {"amplitude damping 0.3", Kelvara3::amplitude_damping_error(0.3).karus_matrices(), ""},
        {"decoherence with zero operators", Kelvara3::decoherence_error(1.0, 2.0, 0.1).karus_matrices(), ""},
        {"damping composed with depolarizing",
         Kelvara3::amplitude_damping_error(0.2).compose(Kelvara3::depolarizing_error(0.5)).karus_matrices(), ""},
        {"sqrt(0.9) to 7 digits", {scaled(0.9486833), {0, 0.3162278, 0.3162278, 0}}, ""},
        {"scaled by 1 + 5e-7", {scaled(1 + 5e-7)}, ""},
        {"0.1 I", {scaled(0.1)}, refused("0.99")},
        {"zero operator", {zero}, refused("1")},
        {"2 I", {scaled(2.0)}, refused("3")},
        {"I twice", {scaled(1.0), scaled(1.0)}, refused("1")},
        {"scaled by 1 + 2e-6", {scaled(1 + 2e-6)}, refused("4e-06")},
        {"damping without its second operator", {Kelvara3::amplitude_damping_error(0.3).karus_matrices()[0]},
         refused("0.3")},
        {"NaN entry", {FlatMatrix{nan, 0, 0, 1}}, refused("nan")},
        {"two qubits, 0.5 I", {FlatMatrix{0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5}},
         refused("0.75", "7.63e-06")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            EXPECT_NO_THROW(QuantumError{c.ops});
        } else {
            expect_runtime_error([&] { QuantumError e(c.ops); }, c.message);
        }
    }
}

TEST(QuantumError, TensorOfPauliErrors) {
    const auto t = Kelvara3::pauli_x_error(0.1).tensor(Kelvara3::pauli_z_error(0.2));
    EXPECT_EQ(t.qubit_num(), 2u);
    EXPECT_EQ(t.error_type(), NoiseOpType::PAULI_OPS);
    const auto& ops = t.pauli_ops();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_DOUBLE_EQ(ops.at("XZ"), 0.02);
    EXPECT_DOUBLE_EQ(ops.at("XI"), 0.08);
    EXPECT_DOUBLE_EQ(ops.at("IZ"), 0.18);
    EXPECT_DOUBLE_EQ(ops.at("II"), 0.72);

    const auto damping = Kelvara3::amplitude_damping_error(0.1);
    expect_runtime_error([&] { t.tensor(Kelvara3::pauli_x_error(0.1)); }, "tensor qubit num error");
    expect_runtime_error([&] { damping.tensor(Kelvara3::pauli_x_error(0.1)); },
                         "tensor error_type error");
    expect_reported([&] { damping.tensor(damping); }, "QuantumError.cpp 171 tensor NoiseOpType error.",
                    "NoiseOpType error.");
}

TEST(QuantumError, ExpandAndComposeOrderTheProducts) {
    // X and S do not commute, so the order of the product shows.
    const FlatMatrix x{0, 1, 1, 0};
    const FlatMatrix s{1, 0, 0, cd(0, 1)};
    const QuantumError ex(FlatMatrices{x});
    const QuantumError es(FlatMatrices{s});
    const FlatMatrix sx{0, 1, cd(0, 1), 0};  // S * X
    const FlatMatrix xs{0, cd(0, 1), 1, 0};  // X * S

    const auto expanded = ex.expand(es);  // X first, then S
    ASSERT_EQ(expanded.karus_matrices().size(), 1u);
    EXPECT_TRUE(Kelvara3::NoiseUtils::matrix_equal(expanded.karus_matrices()[0], sx));
    const auto composed = ex.compose(es);  // S first, then X
    ASSERT_EQ(composed.karus_matrices().size(), 1u);
    EXPECT_TRUE(Kelvara3::NoiseUtils::matrix_equal(composed.karus_matrices()[0], xs));

    const QuantumError two(FlatMatrices{kId4});
    expect_runtime_error([&] { ex.compose(two); }, "compose qubit num error");
    expect_runtime_error([&] { two.expand(two); }, "tensor qubit num error");
}

// Channels as maps of density matrices, written out here from the textbook
// forms rather than from the error's own conversion.
using Density = Eigen::MatrixXcd;
using Channel = std::function<Density(const Density&)>;

// rho -> sum K rho K^dag over flat row-major operators.
Channel kraus_channel(const FlatMatrices& operators) {
    return [operators](const Density& rho) {
        const auto d = rho.rows();
        Density out = Density::Zero(d, d);
        for (const auto& flat : operators) {
            Density k(d, d);
            for (Eigen::Index r = 0; r < d; ++r)
                for (Eigen::Index c = 0; c < d; ++c) k(r, c) = flat[static_cast<std::size_t>(r * d + c)];
            out += k * rho * k.adjoint();
        }
        return out;
    };
}

// rho -> sum (w / sum w) P rho P, letter j of a key on bit j of the index
// (the j-th of the qubits in ascending order).
Channel pauli_channel(const PauliMap& ops) {
    return [ops](const Density& rho) {
        double total = 0.0;
        for (const auto& e : ops) total += e.second;
        Density out = Density::Zero(rho.rows(), rho.cols());
        for (const auto& [key, w] : ops) {
            pauli_dense::Letters letters;
            for (std::size_t j = 0; j < key.size(); ++j) letters[j] = key[j];
            const pauli_dense::Matrix p = pauli_dense::pauli_string(letters, key.size());
            out += (w / total) * p * rho * p.adjoint();
        }
        return out;
    };
}

Channel channel_of(const QuantumError& e) {
    return e.error_type() == NoiseOpType::PAULI_OPS ? pauli_channel(e.pauli_ops())
                                                     : kraus_channel(e.karus_matrices());
}

// Largest entry difference between two channels over the basis |r><c|, which
// fixes a linear map completely.
double channel_distance(const Channel& a, const Channel& b, Eigen::Index d) {
    double worst = 0.0;
    for (Eigen::Index r = 0; r < d; ++r)
        for (Eigen::Index c = 0; c < d; ++c) {
            Density basis = Density::Zero(d, d);
            basis(r, c) = 1.0;
            worst = std::max(worst, (a(basis) - b(basis)).cwiseAbs().maxCoeff());
        }
    return worst;
}

TEST(QuantumError, PauliFormOperandsComposeAsTheirChannels) {
    const QuantumError damping = Kelvara3::amplitude_damping_error(0.2);
    const QuantumError depolarizing = Kelvara3::depolarizing_error(0.5);
    // Weights summing to 2: relative, as the draw reads them.
    const QuantumError flip_x(PauliMap{{"X", 0.2}, {"I", 1.8}});
    const QuantumError flip_z = Kelvara3::pauli_z_error(0.3);
    const QuantumError decoherence = Kelvara3::decoherence_error(1.0, 2.0, 0.1);  // holds zero operators
    const cd i(0.0, 1.0);
    const QuantumError rotation(
        FlatMatrices{{std::cos(0.3), -i * std::sin(0.3), -i * std::sin(0.3), std::cos(0.3)}});

    const struct {
        const char* name;
        const QuantumError& first;   // acts first
        const QuantumError& second;  // acts on what the first left
    } pairs[] = {
        {"depolarizing then damping", depolarizing, damping},
        {"damping then depolarizing", damping, depolarizing},
        {"flip X then flip Z", flip_x, flip_z},
        {"flip Z then rotation", flip_z, rotation},
        {"decoherence then flip X", decoherence, flip_x},
    };
    for (const auto& p : pairs) {
        const Channel first = channel_of(p.first);
        const Channel second = channel_of(p.second);
        const Channel sequence = [&](const Density& rho) { return second(first(rho)); };
        // compose: the argument acts first; expand: this error acts first.
        const QuantumError composed = p.second.compose(p.first);
        const QuantumError expanded = p.first.expand(p.second);
        EXPECT_EQ(composed.error_type(), NoiseOpType::KARUS_MATRICES) << p.name;
        EXPECT_LT(channel_distance(kraus_channel(composed.karus_matrices()), sequence, 2), 1e-12) << p.name;
        EXPECT_LT(channel_distance(kraus_channel(expanded.karus_matrices()), sequence, 2), 1e-12) << p.name;
    }

    // Two qubits: letter j of the Pauli key on the j-th qubit in ascending order.
    const QuantumError pauli_pair = Kelvara3::pauli_x_error(0.1).tensor(flip_z);
    FlatMatrix cnot(16, 0.0);  // control bit 0, target bit 1: |x> -> |x xor (bit 0 of x) << 1>
    for (std::size_t x = 0; x < 4; ++x) cnot[(x ^ ((x & 1U) << 1)) * 4 + x] = 1.0;
    const QuantumError entangler(FlatMatrices{cnot});
    const Channel pair_then_cnot = [&](const Density& rho) {
        return kraus_channel(entangler.karus_matrices())(pauli_channel(pauli_pair.pauli_ops())(rho));
    };
    EXPECT_LT(channel_distance(kraus_channel(entangler.compose(pauli_pair).karus_matrices()), pair_then_cnot, 4),
              1e-12);
}

TEST(QuantumError, DampingAfterDepolarizingOnAnXGate) {
    // After X the qubit is |1>. Depolarizing 0.5 keeps it with 0.625 (I) +
    // 0.125 (Z) and flips it with 0.25; damping 0.2 then keeps 0.8 of what is
    // |1>: P(1) = 0.75 * 0.8 = 0.60 (the damping alone would give 0.80).
    const QuantumError composed =
        Kelvara3::amplitude_damping_error(0.2).compose(Kelvara3::depolarizing_error(0.5));
    Density one = Density::Zero(2, 2);
    one(1, 1) = 1.0;
    EXPECT_NEAR(kraus_channel(composed.karus_matrices())(one)(1, 1).real(), 0.60, 1e-12);

    // The same on the virtual machine, within 5 standard deviations.
    Kelvara3::NoiseModel model;
    model.add_all_qubit_quantum_error(composed, GateType::X);
    Kelvara3::QProg prog;
    prog << Kelvara3::QGate(GateType::X, {0}, {}) << Kelvara3::QMeasure(Kelvara3::Qubit(0), Kelvara3::CBit(0));
    constexpr std::size_t kShots = 2000;
    Kelvara3::CPUQVM<double> vm;
    vm.run(prog, kShots, model);
    const auto& counts = vm.result().counts();
    const double p1 = counts.count("1") ? static_cast<double>(counts.at("1")) / kShots : 0.0;
    EXPECT_NEAR(p1, 0.60, 5.0 * std::sqrt(0.6 * 0.4 / kShots));
}

}  // namespace
