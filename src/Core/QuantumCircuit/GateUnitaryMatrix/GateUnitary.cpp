// The matrix of a gate kind from its parameters, bare or arranged for the
// order of a gate's targets.
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitary.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/SingletonPermutation.h"
#include "Core/Utilities/ErrorReport.h"
#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

namespace {

// Reports name the unit that holds the builders.
constexpr const char* kUnit = "GateUnitaryMatrix.cpp";
// The two numbers are handed to report_error together with kUnit. They are fixed values, so edits
// to this source do not move them; the first serves get_unitary_matrix, the second
// get_unitary_matrix_order.
constexpr int kInvalidTypeLine = 462;
constexpr int kInvalidTypeOrderLine = 378;

using OneArgBuilder = std::function<Eigen::MatrixXcd(double)>;

// Builders for the kinds that take exactly one angle. Each lambda converts its fixed-size 2 x 2 or
// 4 x 4 result to a dynamic matrix, so both sizes fit one function signature. A kind added here
// must also return 1 from parameters_needed, because the caller reads p[0] without a further
// check.
const std::unordered_map<GateType, OneArgBuilder>& gate_with_one_arg_functions() {
    static Immortal<const std::unordered_map<GateType, OneArgBuilder>> table;
    return table.get([] {
        std::unordered_map<GateType, OneArgBuilder> t;
        t.emplace(GateType::P, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::P(a)); });
        t.emplace(GateType::RX, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RX(a)); });
        t.emplace(GateType::RY, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RY(a)); });
        t.emplace(GateType::RZ, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RZ(a)); });
        t.emplace(GateType::U1, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::U1(a)); });
        t.emplace(GateType::RXX, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RXX(a)); });
        t.emplace(GateType::RYY, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RYY(a)); });
        t.emplace(GateType::RZZ, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RZZ(a)); });
        t.emplace(GateType::RZX, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::RZX(a)); });
        t.emplace(GateType::CP, [](double a) { return Eigen::MatrixXcd(GateUnitaryMatrix::CP(a)); });
        return t;
    });
}

// Makes the first call while this unit is initialised, so the table is normally filled before a
// matrix is asked for. Only lambdas are stored, no matrix is computed, so it does not matter
// whether the gate constants exist yet.
[[maybe_unused]] const auto& g_builders_on_load = gate_with_one_arg_functions();

// Kinds with a built matrix: 0..37 except 12 (no kind), "MS" and "ORACLE".
bool has_built_matrix(GateType type) {
    // The unsigned cast lets one upper bound refuse negative values too: -1 becomes 4294967295,
    // which is above 37.
    const auto v = static_cast<std::uint32_t>(type);
    return v <= 37 && v != 12 && type != GateType::MS && type != GateType::ORACLE;
}

// Callers rely on this not returning: after a failed table lookup, get_unitary_matrix would
// otherwise go on to use the end iterator. The kind is printed as a signed number because a
// refused value may have no name.
[[noreturn]] void report_invalid_type(GateType type, int line, const char* function) {
    report_error(kUnit, line, function,
                 "invalid gate type : " + std::to_string(static_cast<std::int32_t>(type)));
}

// Smallest number of parameters the builders index for a kind. Zero is the answer for everything
// not listed, so a new parametrised kind has to be added here, or check_parameters would let an
// empty vector through to p[0].
std::size_t parameters_needed(GateType type) {
    switch (type) {
        case GateType::P:
        case GateType::RX:
        case GateType::RY:
        case GateType::RZ:
        case GateType::U1:
        case GateType::CP:
        case GateType::RXX:
        case GateType::RYY:
        case GateType::RZZ:
        case GateType::RZX:
            return 1;
        case GateType::RPHI:
        case GateType::U2:
            return 2;
        case GateType::U3:
            return 3;
        case GateType::U4:
        case GateType::CU:
            return 4;
        default:
            return 0;
    }
}

// Must run before any p[...] access, as vector indexing is unchecked. Only a shortage is refused
// and surplus values are ignored: U3 with two parameters throws "needs 3 parameter(s), got 2",
// while with four it uses the first three.
void check_parameters(GateType type, const std::vector<double>& parameters, const char* function) {
    const std::size_t needed = parameters_needed(type);
    if (parameters.size() < needed) {
        throw std::runtime_error(std::string(function) + ": gate " + gate_type_name(type) +
                                 " needs " + std::to_string(needed) + " parameter(s), got " +
                                 std::to_string(parameters.size()));
    }
}

// Guards the t[0], t[1] and targets[2] reads of the ordered builders. Extra targets pass and are
// not looked at.
void check_targets(const QGate& gate, std::size_t needed) {
    const std::size_t got = gate.target_qubits().size();
    if (got < needed) {
        throw std::runtime_error("get_unitary_matrix_order: gate " + gate.name() + " needs " +
                                 std::to_string(needed) + " target qubit(s), got " +
                                 std::to_string(got));
    }
}

// result(perm(r), perm(c)) = m(r, c): m with its basis indices renamed by perm.
template <class Perm>
Eigen::MatrixXcd permute_basis(const Eigen::MatrixXcd& m, const Perm& perm) {
    // Starts uninitialised, so perm has to hit every index of the square matrix exactly once; a
    // repeated value would leave other entries unset.
    Eigen::MatrixXcd result(m.rows(), m.cols());
    // Columns run outermost because Eigen stores matrices column by column by default.
    for (Eigen::Index c = 0; c < m.cols(); ++c) {
        for (Eigen::Index r = 0; r < m.rows(); ++r) {
            result(perm[static_cast<std::size_t>(r)], perm[static_cast<std::size_t>(c)]) = m(r, c);
        }
    }
    return result;
}

// The Toffoli with X on the third target, over the targets sorted ascending.
// The bare matrix flips position 0; its two conditions are symmetric, so only
// the sorted position k of the flipped qubit matters.
Eigen::MatrixXcd toffoli_in_order(const std::vector<std::size_t>& targets) {
    // Example: targets {5, 2, 3} flip qubit 3. Sorted they are 2, 3, 5, so k is 1 and the
    // conditions sit at positions 0 and 2. Index 6 is then renamed 5 and 7 stays 7, which turns
    // the bare swap of 6 and 7 into a swap of 5 and 7.
    const std::size_t flipped = targets[2];
    // Counting the smaller targets gives the sorted position without sorting. The flipped qubit is
    // never below itself, so k stays within 0 to 2.
    unsigned k = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (targets[i] < flipped) {
            ++k;
        }
    }
    // The two positions other than k, in ascending order; since k is one of the three, exactly two
    // slots are filled.
    unsigned others[2];
    unsigned n_others = 0;
    for (unsigned pos = 0; pos < 3; ++pos) {
        if (pos != k) {
            others[n_others++] = pos;
        }
    }
    // Bit 0 of x moves to position k and bits 1 and 2 to the remaining positions. The three
    // destinations differ, so this is a true permutation, as permute_basis requires; for k = 0 it
    // is the identity.
    std::array<std::int32_t, 8> perm{};
    for (unsigned x = 0; x < 8; ++x) {
        perm[x] = static_cast<std::int32_t>(((x & 1U) << k) | (((x >> 1) & 1U) << others[0]) |
                                            (((x >> 2) & 1U) << others[1]));
    }
    return permute_basis(GateUnitaryMatrix::TOFFOLI(), perm);
}

}  // namespace

// Bare matrix of a kind, with no regard to target order. The kind is checked first, then the
// parameter count, so the indexing below stays in range.
Eigen::MatrixXcd get_unitary_matrix(GateType type, std::vector<double> parameters) {
    if (!has_built_matrix(type)) {
        report_invalid_type(type, kInvalidTypeLine, "get_unitary_matrix");
    }
    check_parameters(type, parameters, "get_unitary_matrix");
    const auto& p = parameters;
    // Covers the constant kinds and those with two or more parameters; one-angle kinds fall out
    // through the default to the table. Constants are returned as copies, which the caller may
    // change freely.
    switch (type) {
        case GateType::P0: return GateUnitaryMatrix::P0();
        case GateType::P1: return GateUnitaryMatrix::P1();
        case GateType::I: return GateUnitaryMatrix::I();
        case GateType::X: return GateUnitaryMatrix::X();
        case GateType::Y: return GateUnitaryMatrix::Y();
        case GateType::Z: return GateUnitaryMatrix::Z();
        case GateType::X1: return GateUnitaryMatrix::X1();
        case GateType::Y1: return GateUnitaryMatrix::Y1();
        case GateType::Z1: return GateUnitaryMatrix::Z1();
        case GateType::H: return GateUnitaryMatrix::H();
        case GateType::T: return GateUnitaryMatrix::T();
        case GateType::S: return GateUnitaryMatrix::S();
        case GateType::RPHI: return GateUnitaryMatrix::RPHI(p[0], p[1]);
        case GateType::U2: return GateUnitaryMatrix::U2(p[0], p[1]);
        case GateType::U3: return GateUnitaryMatrix::U3(p[0], p[1], p[2]);
        case GateType::U4: return GateUnitaryMatrix::U4(p[0], p[1], p[2], p[3]);
        case GateType::P00: return GateUnitaryMatrix::P00();
        case GateType::P11: return GateUnitaryMatrix::P11();
        case GateType::CNOT: return GateUnitaryMatrix::CNOT();
        case GateType::CZ: return GateUnitaryMatrix::CZ();
        case GateType::ISWAP: return GateUnitaryMatrix::ISWAP();
        case GateType::SQISWAP: return GateUnitaryMatrix::SQISWAP();
        case GateType::SWAP: return GateUnitaryMatrix::SWAP();
        case GateType::CU: return GateUnitaryMatrix::CU(p[0], p[1], p[2], p[3]);
        case GateType::TOFFOLI: return GateUnitaryMatrix::TOFFOLI();
        default: break;
    }
    const auto& one_arg = gate_with_one_arg_functions();
    const auto it = one_arg.find(type);
    if (it == one_arg.end()) {
        // Every kind that passed has_built_matrix is handled above or in the table.
        report_invalid_type(type, kInvalidTypeLine, "get_unitary_matrix");
    }
    // Every kind in the table needs one parameter by parameters_needed, so p[0] exists here.
    return it->second(p[0]);
}

// Matrix over the gate's targets taken in ascending order, the lowest qubit being bit 0 of the
// index. The gate supplies kind and targets, but the angles come from the argument, not from the
// gate. Only kinds whose targets play different roles need a case of their own.
Eigen::MatrixXcd get_unitary_matrix_order(const QGate& gate, std::vector<double> parameters) {
    const GateType type = gate.gate_type();
    if (!has_built_matrix(type)) {
        report_invalid_type(type, kInvalidTypeOrderLine, "get_unitary_matrix_order");
    }
    check_parameters(type, parameters, "get_unitary_matrix_order");
    const auto& p = parameters;
    switch (type) {
        case GateType::CNOT: {
            check_targets(gate, 2);
            const auto t = gate.target_qubits();
            // The bare CNOT is conditioned on bit 1 and flips bit 0. With targets {4, 1}, qubit 4
            // is bit 1 after sorting, so the bare matrix already fits; with {1, 4} the condition
            // falls on bit 0 and the other arrangement is needed.
            if (t[0] > t[1]) {
                return GateUnitaryMatrix::CNOT();
            }
            return GateUnitaryMatrixUtils::get_inverse_controlled_unitary(GateUnitaryMatrix::X());
        }
        case GateType::CU: {
            check_targets(gate, 2);
            const auto t = gate.target_qubits();
            const Eigen::MatrixXcd m = GateUnitaryMatrix::CU(p[0], p[1], p[2], p[3]);
            if (t[0] > t[1]) {
                return m;
            }
            // Trading the two qubits exchanges indices 1 (01) and 2 (10) and leaves 0 and 3 alone,
            // so the basis is renamed instead of building the matrix anew.
            return permute_basis(m, SingletonPermutation::get_instance().swap_01_two);
        }
        case GateType::RZX: {
            check_targets(gate, 2);
            const auto t = gate.target_qubits();
            const Eigen::MatrixXcd m = GateUnitaryMatrix::RZX(p[0]);
            // The comparison is the reverse of the one for CNOT and CU: the bare RZX has its Z
            // part on bit 0 and its X part on bit 1, so it fits when the first target is the lower
            // qubit.
            if (t[0] < t[1]) {
                return m;
            }
            return permute_basis(m, SingletonPermutation::get_instance().swap_01_two);
        }
        case GateType::TOFFOLI:
            check_targets(gate, 3);
            return toffoli_in_order(gate.target_qubits());
        default:
            // One-target kinds have no order, and the remaining two-target ones are unchanged when
            // their qubits trade places; CZ, for instance, has equal entries at indices 1 and 2.
            // Moving the vector is fine because p, which refers to it, is not read afterwards.
            return get_unitary_matrix(type, std::move(parameters));
    }
}

}  // namespace Kelvara3
