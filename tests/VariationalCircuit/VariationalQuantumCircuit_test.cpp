// Batch generation: how a buffer's shape splits into circuits, layers and
// parameter sets (values checked by index arithmetic), the shape and position
// checks made before anything is generated, and gates that keep their unitary
// (controls, dagger flags, Toffoli, oracles, circuit marks) through generation.
#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "support/DenseSimulator.h"
#include "support/ExpectError.h"
#include "support/GateReference.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"
#include "VarionSupport.h"

namespace {

using namespace varion_test;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::VariationalQuantumCircuit;
using Eigen::MatrixXcd;

// Every multi-index of an array with these dims, in row-major order.
std::vector<Index> all_positions(const Index& dims) {
    // Starting from one empty index gives an array without dimensions exactly one position, the
    // empty one. Starting from an empty list would leave nothing to extend, so the result would be
    // empty for any dims.
    std::vector<Index> out(1);
    for (const std::size_t d : dims) {
        std::vector<Index> next;
        // Each pass extends every prefix by one dimension, the newest index running fastest: {2,
        // 3} grows from {} to {0}, {1}, then to {0,0}, {0,1}, {0,2}, {1,0}, {1,1}, {1,2}. A
        // dimension of size 0 adds nothing and leaves the whole list empty.
        for (const Index& p : out) {
            for (std::size_t i = 0; i < d; ++i) {
                Index q = p;
                q.push_back(i);
                next.push_back(q);
            }
        }
        out = next;
    }
    return out;
}

// One RY per element of the parameter array, taken in reverse row-major
// order, so that record j reads element S - 1 - j of its layer's slice.
VariationalQuantumCircuit reversed_reader(const Index& param_dims, bool layers) {
    VariationalQuantumCircuit vqc;
    vqc.set_Param(param_dims);
    if (layers) vqc.enable_layer();
    const std::vector<Index> positions = all_positions(param_dims);
    // Reading backwards makes gate order differ from buffer order, so a generator that handed out
    // values one after another would fail: with dims {3} the gates read elements 2, 1, 0. With no
    // dimensions there is one gate, at the empty position.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) vqc << pair(GateType::RY, {0}, {*it});
    return vqc;
}

TEST(VariationalQuantumCircuit, ShapeSplitsIntoBatchLayersAndParameterSets) {
    struct Case {
        Index param_dims;
        bool layers;
        Index shape;
        // The product of batch_dims, which is 1 when there are no batch dimensions.
        std::size_t circuits;
        Index batch_dims;
        // Stays 1 when layers are off, and also when they are on but the shape has no dimension
        // left in front of the parameter set, as in {3} with layers.
        std::size_t layer_count;
    };
    // The trailing dimensions must be those of the parameter array; with layers on, the one before
    // them counts layers, and the rest form the batch. So {4, 2, 3} over {3} is 4 circuits of 2
    // layers. The zeros differ in effect: {0, 3} makes no circuits, while {4, 0, 3} makes four
    // circuits without gates. An array without dimensions uses one value per set, so {2, 3} with
    // layers is 2 circuits of 3 layers.
    const Case cases[] = {
        {{3}, false, {4, 3}, 4, {4}, 1},
        {{3}, true, {4, 2, 3}, 4, {4}, 2},
        {{3}, true, {2, 3}, 1, {}, 2},
        {{3}, false, {3}, 1, {}, 1},
        {{3}, true, {3}, 1, {}, 1},
        {{3}, false, {0, 3}, 0, {0}, 1},
        {{3}, true, {4, 0, 3}, 4, {4}, 0},
        {{2, 3}, false, {2, 2, 2, 3}, 4, {2, 2}, 1},
        {{2, 3}, true, {3, 2, 2, 3}, 3, {3}, 2},
        {{}, false, {5}, 5, {5}, 1},
        {{}, true, {2, 3}, 2, {2}, 3},
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.param_dims) + (c.layers ? " layers " : " ") +
                                 ::testing::PrintToString(c.shape);
        VariationalQuantumCircuit vqc = reversed_reader(c.param_dims, c.layers);
        std::size_t total = 1;
        for (const std::size_t d : c.shape) total *= d;
        const std::vector<double> buffer = numbered_values(total);

        std::vector<QCircuit> out;
        // The return value is the number of batch dimensions, not of circuits: 1 for {4, 2, 3}
        // with layers, and 0 for {2, 3} with layers, although that makes one circuit.
        EXPECT_EQ(vqc.generate_qcircuit(buffer.data(), c.shape, out), c.batch_dims.size()) << name;
        const auto result = vqc.apply_params(buffer.data(), c.shape);
        EXPECT_EQ(result.dims(), c.batch_dims) << name;
        // Fatal on mismatch, because the loops below index the circuits, and then the gates, by
        // the expected counts.
        ASSERT_EQ(result.circuits().size(), c.circuits) << name;

        std::size_t set_size = 1;
        for (const std::size_t d : c.param_dims) set_size *= d;
        for (std::size_t k = 0; k < c.circuits; ++k) {
            const std::vector<QGate> gates = result.circuits()[k].gate_operations();
            ASSERT_EQ(gates.size(), c.layer_count * set_size) << name << " circuit " << k;
            for (std::size_t l = 0; l < c.layer_count; ++l) {
                for (std::size_t j = 0; j < set_size; ++j) {
                    // Layers of one circuit lie next to each other in the buffer, so the set
                    // number is k * layer_count + l. For shape {4, 2, 3} with k = 1, l = 1, j = 0
                    // this is (1 * 2 + 1) * 3 + 2 = 11, the element [1, 1, 2].
                    const std::size_t value = (k * c.layer_count + l) * set_size + (set_size - 1 - j);
                    EXPECT_EQ(gates[l * set_size + j].parameters(), std::vector<double>{buffer[value]})
                        << name << " circuit " << k << " layer " << l << " gate " << j;
                }
            }
        }
    }
}

TEST(VariationalQuantumCircuit, WithoutSizesOnlyFixedTemplatesGenerate) {
    // A Parameter that was never given sizes holds no values: a template with
    // fixed parameters only still makes one circuit per entry of the shape.
    VariationalQuantumCircuit fixed;
    // No set_Param here: the gate carries its own 0.5, so the buffer only has to match the shape
    // and its values never show up in the gates.
    fixed << QGate(GateType::RX, {1}, {0.5});
    const std::vector<double> buffer = numbered_values(5);
    const auto result = fixed.apply_params(buffer.data(), {5});
    ASSERT_EQ(result.circuits().size(), 5U);
    EXPECT_EQ(result.circuits()[4].gate_operations()[0].parameters(), std::vector<double>{0.5});

    // Even the empty position is refused here. That differs from set_Param({}), which does give
    // the array one element at the empty position.
    for (const Index& position : {Index{}, Index{0}}) {
        VariationalQuantumCircuit trainable;
        trainable << pair(GateType::RY, {0}, {position});
        EXPECT_THROW(trainable.apply_params(buffer.data(), {5}), std::out_of_range);
    }
}

TEST(VariationalQuantumCircuit, RefusesShapesAndPositionsBeforeGenerating) {
    struct Case {
        const char* name;
        Index param_dims;
        Index position;
        Index shape;
        bool index_error;  // std::out_of_range, else std::runtime_error
    };
    // A shape with too few dimensions and a bad position are index errors; the right number of
    // dimensions with wrong sizes is a runtime error. {3, 2} holds as many values as {2, 3}, so
    // comparing totals would let it through. In the last row the shape fits, but index 0 is not
    // below a size of 0.
    const Case cases[] = {
        {"shape shorter than the parameter array", {2, 3}, {0, 0}, {3}, true},
        {"trailing dimensions swapped", {2, 3}, {0, 0}, {3, 2}, false},
        {"trailing dimension too small", {3}, {0}, {4, 2}, false},
        {"trailing dimension too large", {3}, {0}, {4, 5}, false},
        {"position past its dimension", {3}, {3}, {4, 3}, true},
        {"position with too many entries", {3}, {0, 0}, {4, 3}, true},
        {"position in an empty dimension", {0}, {0}, {4, 0}, true},
    };
    for (const Case& c : cases) {
        VariationalQuantumCircuit vqc;
        vqc.set_Param(c.param_dims);
        // The H needs no parameter and comes first, so a generator that checked positions only on
        // reaching each gate would already have begun a circuit when the RY is refused.
        vqc << QGate(GateType::H, {0}, {}) << pair(GateType::RY, {0}, {c.position});
        std::size_t total = 1;
        for (const std::size_t d : c.shape) total *= d;
        const std::vector<double> buffer = numbered_values(total);

        // The output starts with one circuit so that a refused call can be seen to leave it alone:
        // both the size and the name must be the same afterwards.
        std::vector<QCircuit> out(1);
        const std::string kept = out[0].name();
        // EXPECT_THROW takes the exception type at compile time, hence the two branches.
        // std::out_of_range derives from std::logic_error, so neither expected type can pass for
        // the other.
        if (c.index_error) {
            EXPECT_THROW(vqc.generate_qcircuit(buffer.data(), c.shape, out), std::out_of_range) << c.name;
        } else {
            EXPECT_THROW(vqc.generate_qcircuit(buffer.data(), c.shape, out), std::runtime_error) << c.name;
        }
        ASSERT_EQ(out.size(), 1U) << c.name;
        EXPECT_EQ(out[0].name(), kept) << c.name;
    }
}

TEST(VariationalQuantumCircuit, RefusesANullBufferThatShouldHoldValues) {
    VariationalQuantumCircuit vqc;
    vqc.set_Param({2});
    vqc << pair(GateType::RY, {0}, {Index{1}});
    // Shape {3, 2} calls for six values, so null is refused; {0, 2} calls for none, so null is
    // accepted and the batch is empty.
    EXPECT_THROW(vqc.apply_params(nullptr, {3, 2}), std::runtime_error);
    EXPECT_EQ(vqc.apply_params(nullptr, {0, 2}).circuits().size(), 0U);
}

TEST(VariationalQuantumCircuit, ShortPositionsReadTheLeadingDimensions) {
    VariationalQuantumCircuit vqc;
    vqc.set_Param({2, 3});
    vqc << pair(GateType::RY, {0}, {Index{1}});
    const std::vector<double> buffer = numbered_values(6);
    const auto result = vqc.apply_params(buffer.data(), {2, 3});
    // The missing trailing index counts as 0: position {1} in dims {2, 3} is element [1, 0], at 1
    // * 3 + 0 = 3.
    EXPECT_EQ(result.circuits()[0].gate_operations()[0].parameters(), std::vector<double>{buffer[3]});
}

// --- parameters by label -----------------------------------------------------

TEST(VariationalQuantumCircuit, ParamByLabelFindsLabelledElementsAndRefusesOthers) {
    VariationalQuantumCircuit vqc;
    // The second argument labels the dimensions, while Param(idxs, label) below labels single
    // elements. A lookup by label searches the elements only, which is why "theta" is refused
    // further down.
    vqc.set_Param({2, 3}, {"batch", "theta"});
    vqc.Param({1, 2}, "alpha");
    vqc.Param({0, 0}, "");  // the empty text is a label like any other
    EXPECT_EQ(vqc.Param("alpha"), (Index{1, 2}));
    EXPECT_EQ(vqc.Param(""), (Index{0, 0}));

    // The part shared by every refusal. The whole text is compared, so a change to the wording or
    // the whitespace of the message has to be repeated here.
    const std::string head =
        "\nError: \t<Code Pos> : VariationalQuantumCircuit VariationalQuantumCircuit::Param\n"
        "\t<Requirement>: The label should be one given to an element with Param(idxs, label).\n"
        "\t<Problem>:Here, no element bears the label ";
    const struct {
        std::string label;
        std::string problem;
    } refused[] = {
        {"typo", "\"typo\"."},
        {"alpha ", "\"alpha \"."},   // near misses are not matched
        {"Alpha", "\"Alpha\"."},
        {"theta", "\"theta\", though a dimension does."},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(thrown_text<std::invalid_argument>([&] { vqc.Param(c.label); }), head + c.problem + "\n")
            << c.label;
    }
    // The Parameter itself still answers an unknown label with no position.
    EXPECT_TRUE(vqc.param().pos_at("typo").empty());
}

TEST(VariationalQuantumCircuit, ParamByLabelOfTheOneElementOfAnArrayWithoutDimensions) {
    // The element of a 0-dimensional array has the empty multi-index: an empty
    // answer here is a found label, not a missing one.
    VariationalQuantumCircuit vqc;
    vqc.set_Param({});
    // Must come before the labelling: the array already has its one element, but no label has been
    // given, so the lookup has nothing to find.
    EXPECT_THROW(vqc.Param(""), std::invalid_argument);
    vqc.Param(Index{}, "only");
    EXPECT_EQ(vqc.Param("only"), Index{});
    EXPECT_THROW(vqc.Param("other"), std::invalid_argument);
}

// --- gates keep their unitary ------------------------------------------------

constexpr std::size_t kQubits = 3;

dense::cvec row_major(const MatrixXcd& m) {
    // Eigen stores a MatrixXcd column by column, while the dense simulator is given rows first.
    // Copying the storage directly would transpose the matrix, which for a Y rotation flips the
    // sign of the angle.
    dense::cvec out(static_cast<std::size_t>(m.size()));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c) out[static_cast<std::size_t>(r * m.cols() + c)] = m(r, c);
    return out;
}

// A state with no symmetry to hide a gate on the wrong qubit: H, RY and RZ
// with distinct angles on every qubit, as fixed gates and as a dense reference.
void add_preparation(VariationalQuantumCircuit& vqc) {
    // The angles are RY 0.3, 0.7, 1.1 and RZ 0.2, 0.5, 0.8 for qubits 0, 1, 2. prepared_state
    // repeats the same formulas and the same order, and since RY and RZ do not commute, the two
    // functions must be changed together.
    for (std::size_t q = 0; q < kQubits; ++q) {
        vqc << QGate(GateType::H, {q}, {}) << QGate(GateType::RY, {q}, {0.3 + 0.4 * static_cast<double>(q)})
            << QGate(GateType::RZ, {q}, {0.2 + 0.3 * static_cast<double>(q)});
    }
}

dense::cvec prepared_state() {
    using gate_reference::pauli;
    using gate_reference::rotation;
    // Eight amplitudes for three qubits, all the weight on the first: the state |000>.
    dense::cvec state(std::size_t{1} << kQubits, 0.0);
    state[0] = 1.0;
    // The Hadamard matrix written as (X + Z) / sqrt(2), so the reference does not depend on the
    // gate class under test.
    const MatrixXcd h = (pauli('X') + pauli('Z')) / std::sqrt(2.0);
    for (std::size_t q = 0; q < kQubits; ++q) {
        state = dense::apply(state, row_major(h), {q});
        state = dense::apply(state, row_major(rotation(pauli('Y'), 0.3 + 0.4 * static_cast<double>(q))), {q});
        state = dense::apply(state, row_major(rotation(pauli('Z'), 0.2 + 0.3 * static_cast<double>(q))), {q});
    }
    return state;
}

dense::cvec simulate(const QCircuit& circuit) {
    Kelvara3::CPUQVM<double> machine;
    // One shot and a default noise model are enough, because the amplitudes of the final state are
    // read and not the measured counts.
    machine.run(Kelvara3::QProg(circuit), 1, Kelvara3::NoiseModel());
    return machine.result().final_state();
}

// Largest amplitude difference once b's global phase is matched to a's
// (gate conventions may differ by a global phase).
double distance_up_to_phase(const dense::cvec& a, dense::cvec b) {
    // The overlap is <b|a>, and its unit phase is what b lacks. For b = i * a with a of norm 1 it
    // is -i, and -i * i * a gives back a.
    std::complex<double> overlap = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) overlap += std::conj(b[i]) * a[i];
    // With zero overlap there is no phase to match and the division would give NaN, so b is
    // compared as it stands. Dividing by the modulus keeps b's norm, so a difference in norm still
    // counts as a distance.
    if (std::abs(overlap) > 0) {
        for (auto& x : b) x *= overlap / std::abs(overlap);
    }
    return dense::max_diff(a, b);
}

TEST(VariationalQuantumCircuit, GatesKeepTheirUnitaryThroughGeneration) {
    using gate_reference::pauli;
    using gate_reference::rotation;
    // The fixed seed makes the oracle the same on every run.
    std::mt19937_64 rng(14);
    const dense::cvec oracle = dense::random_unitary(4, rng);
    MatrixXcd oracle_matrix(4, 4);
    // The same 16 numbers go in element by element, so the gate's matrix and the flat reference
    // agree whatever storage order Eigen uses.
    for (Eigen::Index r = 0; r < 4; ++r)
        for (Eigen::Index c = 0; c < 4; ++c) oracle_matrix(r, c) = oracle[static_cast<std::size_t>(r * 4 + c)];
    MatrixXcd s = MatrixXcd::Identity(2, 2);
    s(1, 1) = std::complex<double>(0, 1);
    MatrixXcd sqiswap = MatrixXcd::Identity(4, 4);
    // The identity on |00> and |11>, and a mix of |01> and |10> with 1/sqrt(2) kept and i/sqrt(2)
    // swapped. The matrix is symmetric, so its adjoint only turns the i into -i.
    sqiswap(1, 1) = sqiswap(2, 2) = 1 / std::sqrt(2.0);
    sqiswap(1, 2) = sqiswap(2, 1) = std::complex<double>(0, 1 / std::sqrt(2.0));

    struct Case {
        const char* name;
        QGate gate;
        // Controls are not part of this matrix; they are listed apart and handed to the reference
        // simulator separately.
        dense::cvec matrix;  // of the gate alone, row-major
        Index qubits;        // the matrix's qubits, ascending
        Index controls;
    };
    // TOFFOLI takes its target last, so {0, 2, 1} is an X on 1 controlled by 0 and 2. The oracle
    // row gives the targets as {2, 0} but the reference as {0, 2}: the order in which the targets
    // are named does not permute the matrix.
    const Case cases[] = {
        {"X on 1 controlled by 0", QGate(GateType::X, {1}, {0}, {}), row_major(pauli('X')), {1}, {0}},
        {"daggered RX", QGate(GateType::RX, {2}, {0.7}).dagger(), row_major(rotation(pauli('X'), 0.7).adjoint()),
         {2}, {}},
        {"daggered S on 0 controlled by 2", QGate(GateType::S, {0}, {2}, {}).dagger(), row_major(s.adjoint()), {0},
         {2}},
        {"Toffoli on 1 controlled by 0 and 2", Kelvara3::create_gate("TOFFOLI", {0, 2, 1}, {}),
         row_major(pauli('X')), {1}, {0, 2}},
        {"oracle on qubits 2 and 0", QGate(oracle_matrix, {2, 0}), oracle, {0, 2}, {}},
        {"daggered SQISWAP", QGate(GateType::SQISWAP, {0, 2}, {}).dagger(), row_major(sqiswap.adjoint()), {0, 2},
         {}},
    };
    for (const Case& c : cases) {
        VariationalQuantumCircuit vqc;
        add_preparation(vqc);
        vqc << c.gate;
        const double unused = 0.0;
        // An empty shape means one circuit without batch dimensions. No gate here names a
        // parameter position, so the value behind the pointer does not matter.
        const auto result = vqc.apply_params(&unused, {});
        ASSERT_EQ(result.circuits().size(), 1U) << c.name;

        // The preparation puts nine gates in front, so the gate under test is the last one.
        const QGate made = result.circuits()[0].gate_operations().back();
        EXPECT_EQ(made.gate_type(), c.gate.gate_type()) << c.name;
        EXPECT_EQ(made.target_qubits(), c.gate.target_qubits()) << c.name;
        EXPECT_EQ(made.control_qubits(), c.gate.control_qubits()) << c.name;
        EXPECT_EQ(made.is_dagger(), c.gate.is_dagger()) << c.name;

        // The fields above show that the gate's description survives; this shows that it also acts
        // that way, on a state where a wrong qubit or a lost dagger would change the amplitudes.
        const dense::cvec expected = dense::apply(prepared_state(), c.matrix, c.qubits, c.controls);
        EXPECT_LT(distance_up_to_phase(simulate(result.circuits()[0]), expected), 1e-12) << c.name;
    }
}

TEST(VariationalQuantumCircuit, CircuitsKeepTheirMarksThroughGeneration) {
    using gate_reference::pauli;
    using gate_reference::rotation;
    QCircuit body;
    body << QGate(GateType::RX, {1}, {0.4}) << QGate(GateType::CNOT, {1, 2}, {});
    // The marks are set on the circuit after its gates are in, so generation has to carry them
    // over along with the gates.
    body.dagger_in_place();
    body.control_in_place({0});

    VariationalQuantumCircuit vqc;
    add_preparation(vqc);
    vqc << body;
    const double unused = 0.0;
    const auto result = vqc.apply_params(&unused, {});

    // (CNOT(1,2) RX(0.4) on 1)^dagger = CNOT(1,2) then RX(-0.4) on 1, each
    // controlled by qubit 0.
    dense::cvec expected = prepared_state();
    // The dagger reverses the order, so the CNOT comes first; being its own inverse it is
    // otherwise unchanged. Its own control 1 joins the added control 0. The order matters, because
    // RX on qubit 1 does not commute with a control on that qubit.
    expected = dense::apply(expected, row_major(pauli('X')), {2}, {0, 1});
    expected = dense::apply(expected, row_major(rotation(pauli('X'), 0.4).adjoint()), {1}, {0});
    EXPECT_LT(distance_up_to_phase(simulate(result.circuits()[0]), expected), 1e-12);
}

TEST(VariationalQuantumCircuit, PairsApplyTheirDaggerFlag) {
    using gate_reference::pauli;
    using gate_reference::rotation;
    VariationalQuantumCircuit vqc;
    vqc.set_Param({1});
    add_preparation(vqc);
    // The last argument marks the pair as daggered. P0 takes no parameter, so its list of
    // positions is empty.
    vqc << pair(GateType::RX, {1}, {Index{0}}, true) << pair(GateType::P0, {2}, {});
    const double theta = 0.9;
    const auto result = vqc.apply_params(&theta, {1});
    const std::vector<QGate> gates = result.circuits()[0].gate_operations();
    // P0 is last, so the daggered RX is the one before it.
    EXPECT_TRUE(gates[gates.size() - 2].is_dagger());
    EXPECT_EQ(gates.back().gate_type(), GateType::P0);
    EXPECT_EQ(gates.back().target_qubits(), Index{2});

    // The projector diag(1, 0) keeps only the part of the state where qubit 2 is 0. It is not
    // unitary, so the norm drops below 1, and matching the phase does not hide an unwanted
    // renormalisation.
    MatrixXcd p0 = MatrixXcd::Zero(2, 2);
    p0(0, 0) = 1;
    dense::cvec expected = dense::apply(prepared_state(), row_major(rotation(pauli('X'), theta).adjoint()), {1});
    expected = dense::apply(expected, row_major(p0), {2});
    // The projector leaves an unnormalised state, compared as it is.
    EXPECT_LT(distance_up_to_phase(simulate(result.circuits()[0]), expected), 1e-12);
}

}  // namespace
