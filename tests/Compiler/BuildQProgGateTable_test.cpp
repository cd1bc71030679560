// The builder's 133 gate names: what each builds, checked as a whole-register
// unitary against a textbook matrix written here, on random distinct qubits
// and random parameters; how many gates each appends; that every spelling and
// alias builds exactly what its source builds; and that short lists are
// refused without appending anything.
#include "Compiler/BuildQProg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "NodeMatrices.h"
#include "support/DenseSimulator.h"
#include "support/GateReference.h"

namespace {

using Eigen::MatrixXcd;
using gate_reference::cd;
using gate_reference::kPi;
using gate_reference::kron;
using gate_reference::pauli;
using gate_reference::phase;
using gate_reference::rotation;
using Kelvara3::GateType;
using Kelvara3::QGate;
using KelvaraCompiler::QProgNodeCollector;
using Params = std::vector<double>;
using Qs = std::vector<std::size_t>;

// These constants are set in the order they are written, so the ones further down, such as
// Hadamard with r2, can use those above.
const MatrixXcd I2 = pauli('I');
const MatrixXcd X = pauli('X');
const MatrixXcd Y = pauli('Y');
const MatrixXcd Z = pauli('Z');
// 1/sqrt(2), about 0.7071, the entry size shared by Hadamard and the V, W and ECR matrices.
const double r2 = 1.0 / std::sqrt(2.0);

// Takes the entries row by row: a and b form the first row, c and d the second.
MatrixXcd mat2(cd a, cd b, cd c, cd d) {
    MatrixXcd m(2, 2);
    m << a, b, c, d;
    return m;
}

const MatrixXcd Hadamard = mat2(r2, r2, r2, -r2);
// sqrt(X), the principal root.
const MatrixXcd SqrtX = mat2(cd(0.5, 0.5), cd(0.5, -0.5), cd(0.5, -0.5), cd(0.5, 0.5));

// Textbook matrices over the gate's own qubits: bit j of the index is the
// j-th qubit given to the name. u acts on `targets` where every position in
// `controls` is 1.
MatrixXcd controlled(const MatrixXcd& u, const Qs& targets, const Qs& controls) {
    // targets and controls are positions in the gate's own qubit list, not register qubits; the
    // move to the register comes later, in the test, through node_matrices::place.
    return gate_reference::embed(u, targets, controls);
}

// Builds the matrix that sends basis state col to image(col). image has to map the 2^qubits
// indices one to one, or the result is not unitary.
MatrixXcd permutation(std::size_t qubits, const std::function<std::size_t(std::size_t)>& image) {
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << qubits);
    MatrixXcd m = MatrixXcd::Zero(dim, dim);
    for (Eigen::Index col = 0; col < dim; ++col) {
        // The row is the image and the column the source, since column col of a matrix holds what
        // becomes of state col.
        m(static_cast<Eigen::Index>(image(static_cast<std::size_t>(col))), col) = 1;
    }
    return m;
}

// Bits a and b of i exchanged.
std::size_t swap_bits(std::size_t i, std::size_t a, std::size_t b) {
    // x is 1 just when the two bits differ, and then the return line flips both. For i = 1, a = 0,
    // b = 1 it gives 1 ^ 3 = 2; for i = 3 the bits agree and i comes back unchanged.
    const std::size_t x = ((i >> a) ^ (i >> b)) & 1U;
    return i ^ ((x << a) | (x << b));
}

// Each change is ((row, column), value) and replaces the identity's entry there. A block that
// moves a state completely must therefore also set the old diagonal entries to 0, as the ISWAP
// entry does.
MatrixXcd identity_with(std::size_t qubits, const std::vector<std::pair<std::pair<int, int>, cd>>& changes) {
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << qubits);
    MatrixXcd m = MatrixXcd::Identity(dim, dim);
    for (const auto& c : changes) {
        m(c.first.first, c.first.second) = c.second;
    }
    return m;
}

// One row of the table. The first name serves as the source with which the alias test compares the
// others. qubits and params are the least numbers the name accepts; longer lists are legal and
// their tails are ignored.
struct NameCase {
    std::vector<std::string> names;  // every spelling and alias of one gate
    std::size_t qubits;
    std::size_t params;
    std::size_t nodes;     // gates appended
    bool up_to_phase;      // equal only up to a global phase
    GateType single_kind;  // kind of the one gate appended, or GATE_NOP for sequences
    std::function<MatrixXcd(const Params&)> textbook;
};

const std::vector<NameCase>& name_cases() {
    // Marks rows whose name appends more than one gate; the matrix test then skips the check of
    // the gate's kind.
    const GateType seq = GateType::GATE_NOP;
    static const std::vector<NameCase> cases = {
        {{"I", "i", "id", "U0", "u0"}, 1, 0, 1, false, GateType::I, [](const Params&) { return I2; }},
        {{"H", "h"}, 1, 0, 1, false, GateType::H, [](const Params&) { return Hadamard; }},
        {{"X", "x"}, 1, 0, 1, false, GateType::X, [](const Params&) { return X; }},
        {{"X1", "x1"}, 1, 0, 1, false, GateType::X1, [](const Params&) { return rotation(X, kPi / 2); }},
        {{"Y", "y"}, 1, 0, 1, false, GateType::Y, [](const Params&) { return Y; }},
        {{"Y1", "y1"}, 1, 0, 1, false, GateType::Y1, [](const Params&) { return rotation(Y, kPi / 2); }},
        {{"Z", "z"}, 1, 0, 1, false, GateType::Z, [](const Params&) { return Z; }},
        {{"Z1", "z1"}, 1, 0, 1, false, GateType::Z1, [](const Params&) { return rotation(Z, kPi / 2); }},
        {{"S", "s"}, 1, 0, 1, false, GateType::S, [](const Params&) { return phase(kPi / 2); }},
        {{"T", "t"}, 1, 0, 1, false, GateType::T, [](const Params&) { return phase(kPi / 4); }},
        {{"P", "p", "PHASE", "phase"}, 1, 1, 1, false, GateType::P, [](const Params& p) { return phase(p[0]); }},
        {{"RX", "rx"}, 1, 1, 1, false, GateType::RX, [](const Params& p) { return rotation(X, p[0]); }},
        {{"RY", "ry"}, 1, 1, 1, false, GateType::RY, [](const Params& p) { return rotation(Y, p[0]); }},
        {{"RZ", "rz"}, 1, 1, 1, false, GateType::RZ, [](const Params& p) { return rotation(Z, p[0]); }},
        {{"U1", "u1"}, 1, 1, 1, false, GateType::U1, [](const Params& p) { return phase(p[0]); }},
        {{"U2", "u2"}, 1, 2, 1, false, GateType::U2,
         [](const Params& p) { return gate_reference::u3(kPi / 2, p[0], p[1]); }},
        {{"RPHI", "RPhi"}, 1, 2, 1, false, GateType::RPHI,
         [](const Params& p) { return rotation(std::cos(p[1]) * X + std::sin(p[1]) * Y, p[0]); }},
        {{"U3", "u3"}, 1, 3, 1, false, GateType::U3,
         [](const Params& p) { return gate_reference::u3(p[0], p[1], p[2]); }},
        {{"U4", "u4"}, 1, 4, 1, false, GateType::U4,
         [](const Params& p) { return gate_reference::u4(p[0], p[1], p[2], p[3]); }},
        {{"CNOT", "cnot", "CX", "cx"}, 2, 0, 1, false, GateType::CNOT,
         [](const Params&) { return controlled(X, {1}, {0}); }},
        {{"CZ", "cz"}, 2, 0, 1, false, GateType::CZ, [](const Params&) { return controlled(Z, {1}, {0}); }},
        {{"SWAP", "swap"}, 2, 0, 1, false, GateType::SWAP,
         [](const Params&) { return permutation(2, [](std::size_t i) { return swap_bits(i, 0, 1); }); }},
        {{"ISWAP", "iswap"}, 2, 0, 1, false, GateType::ISWAP,
         [](const Params&) {
             // Index 1 has only the first qubit set and index 2 only the second. They trade places
             // with a factor i, while 0 and 3 keep the identity's entries.
             return identity_with(2, {{{1, 1}, 0.0}, {{2, 2}, 0.0}, {{1, 2}, cd(0, 1)}, {{2, 1}, cd(0, 1)}});
         }},
        {{"CP", "cp", "CR", "cr", "CU1", "cu1", "CPHASE", "cphase"}, 2, 1, 1, false, GateType::CP,
         [](const Params& p) { return controlled(phase(p[0]), {1}, {0}); }},
        {{"CU", "cu"}, 2, 4, 1, false, GateType::CU,
         [](const Params& p) { return controlled(gate_reference::u4(p[0], p[1], p[2], p[3]), {1}, {0}); }},
        {{"RXX", "rxx"}, 2, 1, 1, false, GateType::RXX, [](const Params& p) { return rotation(kron(X, X), p[0]); }},
        {{"RYY", "ryy"}, 2, 1, 1, false, GateType::RYY, [](const Params& p) { return rotation(kron(Y, Y), p[0]); }},
        {{"RZZ", "rzz"}, 2, 1, 1, false, GateType::RZZ, [](const Params& p) { return rotation(kron(Z, Z), p[0]); }},
        // exp(-i theta/2 Z(q0) X(q1)); kron puts its first factor on q1.
        {{"RZX", "rzx"}, 2, 1, 1, false, GateType::RZX, [](const Params& p) { return rotation(kron(X, Z), p[0]); }},
        {{"TOFFOLI", "toffoli", "CCX", "ccx"}, 3, 0, 1, false, GateType::X,
         [](const Params&) { return controlled(X, {2}, {0, 1}); }},
        {{"SDG", "sdg", "Sdg"}, 1, 0, 1, false, GateType::P, [](const Params&) { return phase(-kPi / 2); }},
        {{"TDG", "tdg", "Tdg"}, 1, 0, 1, false, GateType::P, [](const Params&) { return phase(-kPi / 4); }},
        {{"SX", "sx"}, 1, 0, 3, true, seq, [](const Params&) { return SqrtX; }},
        {{"SXDG", "SXdg", "sxdg"}, 1, 0, 3, true, seq, [](const Params&) { return MatrixXcd(SqrtX.adjoint()); }},
        // |q0 q1> -> |q1, q0 xor q1>
        {{"DCX", "dcx"}, 2, 0, 2, false, seq,
         [](const Params&) {
             return permutation(2, [](std::size_t i) {
                 const std::size_t a = i & 1U;
                 const std::size_t b = (i >> 1) & 1U;
                 // The second qubit's value moves to bit 0, and the xor of both goes to bit 1:
                 // index 1 goes to 2, 2 goes to 3, 3 goes to 1, and 0 stays.
                 return b | ((a ^ b) << 1);
             });
         }},
        {{"CS", "cs"}, 2, 0, 1, false, GateType::CP, [](const Params&) { return controlled(phase(kPi / 2), {1}, {0}); }},
        {{"CSDG", "CSdg", "csdg"}, 2, 0, 1, false, GateType::CP,
         [](const Params&) { return controlled(phase(-kPi / 2), {1}, {0}); }},
        {{"CCZ", "ccz"}, 3, 0, 3, false, seq, [](const Params&) { return controlled(Z, {2}, {0, 1}); }},
        // (IX - XY)/sqrt(2), the left factor on q1.
        {{"ECR", "ecr"}, 2, 0, 3, false, seq, [](const Params&) { return MatrixXcd((kron(I2, X) - kron(X, Y)) * r2); }},
        {{"R", "r"}, 1, 2, 1, false, GateType::U3,
         [](const Params& p) { return rotation(std::cos(p[1]) * X + std::sin(p[1]) * Y, p[0]); }},
        {{"XXMinusYY", "xx_minus_yy"}, 2, 2, 18, false, seq,
         [](const Params& p) {
             const double c = std::cos(p[0] / 2), s = std::sin(p[0] / 2);
             // Mixes indices 0 and 3, where the two qubits are equal, and leaves 1 and 2 alone.
             // The phase p[1] enters with opposite signs in the two off-diagonal entries, which
             // keeps the matrix unitary; with p[0] = 0 it is the identity.
             return identity_with(2, {{{0, 0}, c},
                                      {{3, 3}, c},
                                      {{0, 3}, cd(0, -s) * std::polar(1.0, -p[1])},
                                      {{3, 0}, cd(0, -s) * std::polar(1.0, p[1])}});
         }},
        {{"XXPlusYY", "xx_plus_yy"}, 2, 2, 18, false, seq,
         [](const Params& p) {
             const double c = std::cos(p[0] / 2), s = std::sin(p[0] / 2);
             // The counterpart on indices 1 and 2, where the two qubits differ. The off-diagonal
             // sign and the sign of the phase are both the reverse of those in XXMinusYY, so the
             // two entries cannot share one formula by changing the indices alone.
             return identity_with(2, {{{1, 1}, c},
                                      {{2, 2}, c},
                                      {{1, 2}, cd(0, s) * std::polar(1.0, p[1])},
                                      {{2, 1}, cd(0, s) * std::polar(1.0, -p[1])}});
         }},
        {{"V", "v"}, 1, 0, 2, false, seq, [](const Params&) { return mat2(r2, cd(0, -r2), r2, cd(0, r2)); }},
        {{"W", "w"}, 1, 0, 2, false, seq, [](const Params&) { return mat2(r2, r2, cd(0, r2), cd(0, -r2)); }},
        {{"CH", "ch"}, 2, 0, 11, true, seq, [](const Params&) { return controlled(Hadamard, {1}, {0}); }},
        {{"CRX", "crx"}, 2, 1, 5, false, seq, [](const Params& p) { return controlled(rotation(X, p[0]), {1}, {0}); }},
        {{"CRY", "cry"}, 2, 1, 4, false, seq, [](const Params& p) { return controlled(rotation(Y, p[0]), {1}, {0}); }},
        {{"CRZ", "crz"}, 2, 1, 4, false, seq, [](const Params& p) { return controlled(rotation(Z, p[0]), {1}, {0}); }},
        {{"CSWAP", "cswap"}, 3, 0, 3, false, seq,
         [](const Params&) {
             // Bit 0 is the control and bits 1 and 2 are exchanged when it is set: index 3 goes to
             // 5, while index 2 stays at 2.
             return permutation(3, [](std::size_t i) { return (i & 1U) ? swap_bits(i, 1, 2) : i; });
         }},
        {{"CSX", "csx"}, 2, 0, 3, false, seq, [](const Params&) { return controlled(SqrtX, {1}, {0}); }},
        {{"CU3", "cu3"}, 2, 3, 6, false, seq,
         [](const Params& p) { return controlled(gate_reference::u3(p[0], p[1], p[2]), {1}, {0}); }},
        {{"CY", "cy"}, 2, 0, 3, false, seq, [](const Params&) { return controlled(Y, {1}, {0}); }},
        {{"C3SQRTX", "c3sqrtx"}, 4, 0, 27, false, seq, [](const Params&) { return controlled(SqrtX, {3}, {0, 1, 2}); }},
        {{"C3X", "c3x"}, 4, 0, 31, false, seq, [](const Params&) { return controlled(X, {3}, {0, 1, 2}); }},
        {{"C4X", "c4x"}, 5, 0, 95, false, seq, [](const Params&) { return controlled(X, {4}, {0, 1, 2, 3}); }},
        // Relative-phase Toffolis: the Toffoli's swap carries phases -i, i and
        // one more control pattern picks up a sign.
        {{"RCCX", "rccx"}, 3, 0, 9, false, seq,
         [](const Params&) {
             // Indices 3 and 7 have both controls set and differ in the target bit, so they are
             // the pair that the Toffoli exchanges. Index 5, with the first control and the target
             // set, takes the minus sign.
             return identity_with(3, {{{3, 3}, 0.0}, {{7, 7}, 0.0}, {{3, 7}, cd(0, -1)}, {{7, 3}, cd(0, 1)},
                                      {{5, 5}, -1.0}});
         }},
        {{"RC3X", "rc3x"}, 4, 0, 18, false, seq,
         [](const Params&) {
             // Indices 7 and 15 have all three controls set and are exchanged with signs 1 and -1.
             // Indices 3 and 11 have the first two controls set without the third and take the
             // phases i and -i.
             return identity_with(4, {{{7, 7}, 0.0}, {{15, 15}, 0.0}, {{7, 15}, 1.0}, {{15, 7}, -1.0},
                                      {{3, 3}, cd(0, 1)}, {{11, 11}, cd(0, -1)}});
         }},
    };
    return cases;
}

// Room for rounding over long products: the longest sequence in the table, C4X, multiplies 95
// gates.
constexpr double kTableTol = 1e-10;

Params random_params(std::size_t count, std::mt19937_64& rng) {
    // The range is 4 pi wide because half-angle rotations change sign after 2 pi and repeat only
    // after 4 pi; it also brings in negative angles.
    std::uniform_real_distribution<double> angle(-2 * kPi, 2 * kPi);
    Params p(count);
    for (auto& a : p) a = angle(rng);
    return p;
}

std::vector<QGate> gates_of(const QProgNodeCollector::Block& block) {
    std::vector<QGate> gates;
    // std::get throws std::bad_variant_access if a name ever appends something other than a gate,
    // and the test then fails.
    for (const auto& node : block) gates.push_back(std::get<QGate>(node));
    return gates;
}

// The nodes one name appends to a fresh builder.
std::vector<QGate> build(const std::string& name, const Qs& qubits, const Params& params, std::size_t total) {
    // The builder starts empty, so the returned list is exactly what this one name appended and
    // its size can be checked against the table.
    QProgNodeCollector builder;
    builder.set_qbit_total(total);
    builder.add_qgate(name, qubits, params);
    return gates_of(builder.get_nodes());
}

// Same kinds, qubits, controls and parameters, bit for bit, in the same order.
void expect_same_gates(const std::vector<QGate>& actual, const std::vector<QGate>& expected) {
    // Stops this helper on a length mismatch, before the loop could index past the shorter list.
    // The calling test itself goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t g = 0; g < expected.size(); ++g) {
        EXPECT_EQ(actual[g].name(), expected[g].name()) << g;
        EXPECT_EQ(actual[g].gate_type(), expected[g].gate_type()) << g;
        EXPECT_EQ(actual[g].target_qubits(), expected[g].target_qubits()) << g;
        EXPECT_EQ(actual[g].control_qubits(), expected[g].control_qubits()) << g;
        // Compares doubles with ==, without a tolerance: two spellings have to arrive at their
        // angles by the same arithmetic, not merely at nearby values.
        EXPECT_EQ(actual[g].parameters(), expected[g].parameters()) << g;
        EXPECT_EQ(actual[g].is_dagger(), expected[g].is_dagger()) << g;
    }
}

// For each name this builds the gates, multiplies them into one register matrix and compares it
// with the textbook matrix placed on the same qubits. The number of gates and, for single gates,
// the kind are checked on the way.
TEST(GateTable, EveryNameMatchesItsTextbookMatrixOnRandomQubits) {
    // A fixed seed makes the drawn angles repeat from run to run, so a failing name can be
    // reproduced.
    std::mt19937_64 rng(1616);
    std::size_t names = 0;
    for (const auto& c : name_cases()) {
        // One spectator qubit beyond the gate's own, left untouched.
        const std::size_t n = c.qubits + 1;
        for (const auto& name : c.names) {
            ++names;
            for (int trial = 0; trial < 2; ++trial) {
                // The gate's qubits come at random positions in the register, so a name that
                // ignored the order of its list or assumed neighbouring qubits would give a
                // different matrix.
                const Qs qubits = dense::random_qubits(n, c.qubits, rng);
                const Params params = random_params(c.params, rng);
                SCOPED_TRACE(name + " trial " + std::to_string(trial));
                const std::vector<QGate> gates = build(name, qubits, params, n);
                // An assertion that ends the test, because gates[0] is read just below.
                ASSERT_EQ(gates.size(), c.nodes);
                if (c.single_kind != GateType::GATE_NOP) {
                    EXPECT_EQ(gates[0].gate_type(), c.single_kind);
                }
                // The product is taken over the whole register: CNOT is compared as an 8 by 8
                // matrix over 3 qubits, and a gate that touched the spectator would show up.
                const MatrixXcd built = node_matrices::product(gates, n);
                const MatrixXcd expected = node_matrices::place(c.textbook(params), qubits, n);
                if (c.up_to_phase) {
                    EXPECT_TRUE(gate_reference::matrices_near_up_to_phase(built, expected, kTableTol));
                    // The exact comparison has to fail here, so a row cannot keep the looser flag
                    // once its sequence matches exactly.
                    EXPECT_FALSE(gate_reference::matrices_near(built, expected, kTableTol)) << "now exact: mark it so";
                } else {
                    EXPECT_TRUE(gate_reference::matrices_near(built, expected, kTableTol));
                }
            }
        }
    }
    // Guards the table itself: if a row or a spelling is dropped, the loops above would pass while
    // checking less.
    EXPECT_EQ(names, 133u);
}

TEST(GateTable, EveryNameIsSupportedAndOthersAreNot) {
    const QProgNodeCollector builder;
    for (const auto& c : name_cases())
        for (const auto& name : c.names) EXPECT_TRUE(builder.is_supported(name)) << name;
    // Barriers are accepted by the builder but have no row in name_cases, so they are asked for
    // separately.
    for (const char* name : {"BARRIER", "barrier"}) EXPECT_TRUE(builder.is_supported(name)) << name;
    // The reader's keywords without an entry, other spellings, near misses.
    for (const char* name : {"ECHO", "SQISWAP", "ISWAPTHETA", "Barrier", "rphi", "Rx", "CSWAp", "cs ", "", "MS",
                             "Measure", "ORACLE", "sqrtx"}) {
        // Lookup is by the exact string: other letter cases such as "Rx" and a trailing blank as
        // in "cs " are refused.
        EXPECT_FALSE(builder.is_supported(name)) << name;
    }
}

// Spellings and aliases build identical gates.
TEST(GateTable, EverySpellingAndAliasBuildsWhatItsSourceBuilds) {
    std::mt19937_64 rng(77);
    for (const auto& c : name_cases()) {
        const std::size_t n = c.qubits + 2;
        // One draw of qubits and parameters serves the whole row, since the gates of two names can
        // be compared only when both get the same input.
        const Qs qubits = dense::random_qubits(n, c.qubits, rng);
        const Params params = random_params(c.params, rng);
        const std::vector<QGate> source = build(c.names[0], qubits, params, n);
        // Starts at 1 because names[0] is the source built above.
        for (std::size_t k = 1; k < c.names.size(); ++k) {
            SCOPED_TRACE(c.names[k] + " against " + c.names[0]);
            expect_same_gates(build(c.names[k], qubits, params, n), source);
        }
    }
}

// Extra qubits and parameters are ignored: the name reads the front of each list.
TEST(GateTable, LongerListsUseTheirFront) {
    std::mt19937_64 rng(5);
    for (const auto& c : name_cases()) {
        const std::size_t n = c.qubits + 2;
        // Draws two qubits more than the gate needs. They are distinct from the gate's own, so
        // reading from the wrong end of the list would change the result.
        const Qs qubits = dense::random_qubits(n, c.qubits + 2, rng);
        const Params params = random_params(c.params + 2, rng);
        // The first c.qubits entries, in the same order; for CNOT, two of the four drawn qubits.
        const Qs front(qubits.begin(), qubits.begin() + static_cast<std::ptrdiff_t>(c.qubits));
        const Params front_params(params.begin(), params.begin() + static_cast<std::ptrdiff_t>(c.params));
        SCOPED_TRACE(c.names[0]);
        // The long lists and their fronts must give the same gates bit for bit, so the extra
        // parameters may not enter any angle.
        expect_same_gates(build(c.names[0], qubits, params, n), build(c.names[0], front, front_params, n));
    }
}

// Too few qubits or parameters: std::out_of_range before anything is
// appended, for every name; the nodes already in the block stay as they were.
TEST(GateTable, ShortListsThrowAndAppendNothing) {
    for (const auto& c : name_cases()) {
        for (const auto& name : c.names) {
            QProgNodeCollector builder;
            // Six qubits cover the five of C4X, the largest gate here, and leave qubit 5 for the
            // gate placed beforehand.
            builder.set_qbit_total(6);
            // Something must already be in the block, so that the checks below can tell an
            // untouched block from one that was cleared.
            builder.add_qgate("X", {5}, {});
            const Qs qubits = {0, 1, 2, 3, 4};
            const Qs enough(qubits.begin(), qubits.begin() + static_cast<std::ptrdiff_t>(c.qubits));
            // Exactly one qubit short, the closest miss: {0} for CNOT and an empty list for a
            // one-qubit gate.
            const Qs short_qubits(enough.begin(), enough.end() - 1);
            const Params params(c.params, 0.25);
            // The parameters are complete here, so the missing qubit alone must cause the
            // exception.
            EXPECT_THROW(builder.add_qgate(name, short_qubits, params), std::out_of_range) << name;
            // Names without parameters have no shorter list, and c.params - 1 would wrap around to
            // a huge size.
            if (c.params > 0) {
                const Params short_params(c.params - 1, 0.25);
                // The other way round: enough qubits and one parameter missing.
                EXPECT_THROW(builder.add_qgate(name, enough, short_params), std::out_of_range) << name;
            }
            // Ends the test on a wrong size, before the first node is read below. This runs after
            // both failed calls, so it covers the two of them.
            ASSERT_EQ(builder.get_nodes().size(), 1u) << name;
            const QGate& kept = std::get<QGate>(builder.get_nodes()[0]);
            EXPECT_EQ(kept.gate_type(), GateType::X);
            EXPECT_EQ(kept.target_qubits(), Qs{5});
        }
    }
    // The working list counts: an all-qubits marker is no qubit.
    QProgNodeCollector builder;
    builder.set_qbit_total(3);
    // The list has two entries but names just one qubit, so a check on the raw length would let it
    // through.
    EXPECT_THROW(builder.add_qgate("CNOT", {0, SIZE_MAX}, {}), std::out_of_range);
    EXPECT_THROW(builder.add_qgate("H", {}, {}), std::out_of_range);
    // Here the block was empty to begin with, and neither failed call may have left a node in it.
    EXPECT_TRUE(builder.get_nodes().empty());
}

TEST(GateTable, ShortListMessageNamesTheGateAndTheCounts) {
    QProgNodeCollector builder;
    builder.set_qbit_total(3);
    try {
        // Enough qubits but one parameter too few; the expected message still reports both counts.
        builder.add_qgate("CU3", {0, 1}, {0.1, 0.2});
        // Reached only if add_qgate returns normally; without it the test would pass when nothing
        // is thrown.
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "CU3 needs 2 qubit(s) and 3 parameter(s), given 2 and 2.");
    }
}

// The sequences are the listed gates in the listed order, not just any
// decomposition with the right product.
TEST(GateTable, SequencesAppendTheListedGates) {
    struct Expected {
        const char* name;
        // The qubits are register numbers after the mapping of {4, 2, 0}, not positions in the
        // gate's list.
        std::vector<std::pair<GateType, Qs>> gates;  // kind and qubits (controls first)
    };
    const std::vector<Expected> cases = {
        {"SX", {{GateType::P, {4}}, {GateType::H, {4}}, {GateType::P, {4}}}},
        {"SXDG", {{GateType::S, {4}}, {GateType::H, {4}}, {GateType::S, {4}}}},
        {"DCX", {{GateType::CNOT, {4, 2}}, {GateType::CNOT, {2, 4}}}},
        {"CS", {{GateType::CP, {4, 2}}}},
        {"CCZ", {{GateType::H, {0}}, {GateType::X, {4, 2, 0}}, {GateType::H, {0}}}},
        {"ECR", {{GateType::RZX, {4, 2}}, {GateType::X, {4}}, {GateType::RZX, {4, 2}}}},
        {"CSWAP", {{GateType::CNOT, {0, 2}}, {GateType::X, {4, 2, 0}}, {GateType::CNOT, {0, 2}}}},
        {"CY", {{GateType::P, {2}}, {GateType::CNOT, {4, 2}}, {GateType::S, {2}}}},
        {"V", {{GateType::P, {4}}, {GateType::H, {4}}}},
        {"W", {{GateType::H, {4}}, {GateType::S, {4}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The qubits are given in descending order, so a sequence that sorted them or used
        // positions as qubits would fail. Names that need fewer qubits read the front: SX works on
        // 4, and CS on 4 and 2.
        const std::vector<QGate> gates = build(c.name, {4, 2, 0}, {}, 5);
        // Ends the test on a length mismatch, so the loop below can index both lists by g.
        ASSERT_EQ(gates.size(), c.gates.size());
        for (std::size_t g = 0; g < gates.size(); ++g) {
            EXPECT_EQ(gates[g].gate_type(), c.gates[g].first) << g;
            // For a gate with added controls the list runs controls first: the X inside CCZ is {4,
            // 2, 0}, with 4 and 2 as controls and 0 as target.
            EXPECT_EQ(gates[g].qubits(), c.gates[g].second) << g;
        }
    }
    // Composite steps expand in place: SX inside XXMinusYY, C3X inside C4X.
    const std::vector<QGate> xx = build("XXMinusYY", {0, 1}, {0.3, 0.4}, 2);
    // Positions 2 and 3 are the P and H that open an SX, as in the list above; the inner name has
    // been replaced by its own gates.
    EXPECT_EQ(xx[2].gate_type(), GateType::P);
    EXPECT_EQ(xx[3].gate_type(), GateType::H);
    const std::vector<QGate> c4x = build("C4X", {0, 1, 2, 3, 4}, {}, 5);
    // Built on the same first four qubits that C4X hands to its inner C3X, so the qubits can be
    // compared directly.
    const std::vector<QGate> c3x = build("C3X", {0, 1, 2, 3}, {}, 5);
    for (std::size_t g = 0; g < c3x.size(); ++g) {
        // Three gates come before the inner C3X, so its gate g stands at 3 + g; with 31 gates it
        // fills positions 3 to 33 of the 95.
        EXPECT_EQ(c4x[3 + g].gate_type(), c3x[g].gate_type()) << g;
        EXPECT_EQ(c4x[3 + g].qubits(), c3x[g].qubits()) << g;
    }
}

// Fixed angles ignore what they are given.
TEST(GateTable, FixedAngleNamesIgnoreGivenParameters) {
    for (const char* name : {"sdg", "Sdg", "SDG"}) {
        const auto gates = build(name, {1}, {1.0}, 2);
        ASSERT_EQ(gates.size(), 1u);
        // The angle 1.0 passed in must not appear: the parameter has to equal -kPi / 2 exactly,
        // with no tolerance.
        EXPECT_EQ(gates[0].parameters(), Params{-kPi / 2}) << name;
    }
    const auto tdg = build("Tdg", {0}, {1.0}, 1);
    EXPECT_EQ(tdg[0].parameters(), Params{-kPi / 4});
    const auto sx = build("SX", {0, 1}, {0.7, 0.8}, 2);
    // Both the second qubit and the two parameters are surplus for SX, so all of its gates must
    // stay on qubit 0.
    for (const auto& g : sx) EXPECT_EQ(g.qubits(), Qs{0});
}

}  // namespace
