// Textbook matrices of every gate kind, compiled once for the tests.
#include "support/GateTextbook.h"

namespace gate_reference {

MatrixXcd diag(std::vector<cd> d) {
    MatrixXcd m = MatrixXcd::Zero(static_cast<Eigen::Index>(d.size()), static_cast<Eigen::Index>(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i) {
        m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) = d[i];
    }
    return m;
}

// Parameters are read by position without a length check, so p must hold at least the number that
// matrix_kinds lists for the kind. In multi-qubit results position 0 is the low bit of the index.
MatrixXcd textbook(GateType kind, const std::vector<double>& p) {
    const MatrixXcd X = pauli('X'), Y = pauli('Y'), Z = pauli('Z');
    switch (kind) {
        case GateType::P0: return diag({1, 0});
        case GateType::P1: return diag({0, 1});
        case GateType::I: return pauli('I');
        case GateType::X: return X;
        case GateType::Y: return Y;
        case GateType::Z: return Z;
        case GateType::X1: return rotation(X, kPi / 2);
        case GateType::Y1: return rotation(Y, kPi / 2);
        case GateType::Z1: return rotation(Z, kPi / 2);
        // X + Z squares to 2I, so dividing by the root of 2 makes the result unitary.
        case GateType::H: return (X + Z) / std::sqrt(2.0);
        case GateType::T: return phase(kPi / 4);
        case GateType::S: return phase(kPi / 2);
        case GateType::P:
        case GateType::U1: return phase(p[0]);
        case GateType::RX: return rotation(X, p[0]);
        case GateType::RY: return rotation(Y, p[0]);
        case GateType::RZ: return rotation(Z, p[0]);
        // The axis lies in the XY plane at angle p[1]: 0 gives RX and pi/2 gives RY.
        case GateType::RPHI: return rotation(std::cos(p[1]) * X + std::sin(p[1]) * Y, p[0]);
        case GateType::U2: return u3(kPi / 2, p[0], p[1]);
        case GateType::U3: return u3(p[0], p[1], p[2]);
        case GateType::U4: return u4(p[0], p[1], p[2], p[3]);
        case GateType::P00: return diag({1, 1, 1, 0});
        case GateType::P11: return diag({0, 0, 0, 1});
        // Two-qubit kinds: the control (where there is one) at position 1.
        case GateType::CU: return controlled_high(u4(p[0], p[1], p[2], p[3]));
        case GateType::CNOT: return controlled_high(X);
        case GateType::CZ: return controlled_high(Z);
        case GateType::CP: return controlled_high(phase(p[0]));
        case GateType::RYY: return rotation(kron(Y, Y), p[0]);
        case GateType::RXX: return rotation(kron(X, X), p[0]);
        case GateType::RZZ: return rotation(kron(Z, Z), p[0]);
        case GateType::RZX: return rotation(kron(X, Z), p[0]);  // X at position 1, Z at 0
        // XX + YY vanishes on 00 and 11 and acts as 2X on the pair 01, 10. The angle -pi/2
        // therefore gives exp(i pi/2 X) = iX there, a swap with a factor i; SQISWAP halves the
        // angle to get its square root.
        case GateType::ISWAP: return rotation(kron(X, X) + kron(Y, Y), -kPi / 2);
        case GateType::SQISWAP: return rotation(kron(X, X) + kron(Y, Y), -kPi / 4);
        case GateType::SWAP: return (MatrixXcd::Identity(4, 4) + kron(X, X) + kron(Y, Y) + kron(Z, Z)) / 2.0;
        // With controls at positions 1 and 2, only indices 6 and 7 are exchanged.
        case GateType::TOFFOLI: return embed(X, {0}, {1, 2});
        // "ORACLE" ends here, since its matrix belongs to the gate itself; reference_full handles
        // it separately.
        default: throw std::logic_error("no textbook matrix");
    }
}

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid. A kind added here needs a case in textbook with matching counts.
const std::vector<KindInfo>& matrix_kinds() {
    static const std::vector<KindInfo> kinds = {
        {GateType::P0, 1, 0},   {GateType::P1, 1, 0},    {GateType::I, 1, 0},     {GateType::X, 1, 0},
        {GateType::Y, 1, 0},    {GateType::Z, 1, 0},     {GateType::X1, 1, 0},    {GateType::Y1, 1, 0},
        {GateType::Z1, 1, 0},   {GateType::H, 1, 0},     {GateType::T, 1, 0},     {GateType::S, 1, 0},
        {GateType::P, 1, 1},    {GateType::RX, 1, 1},    {GateType::RY, 1, 1},    {GateType::RZ, 1, 1},
        {GateType::RPHI, 1, 2}, {GateType::U1, 1, 1},    {GateType::U2, 1, 2},    {GateType::U3, 1, 3},
        {GateType::U4, 1, 4},   {GateType::P00, 2, 0},   {GateType::P11, 2, 0},   {GateType::CU, 2, 4},
        {GateType::CNOT, 2, 0}, {GateType::CZ, 2, 0},    {GateType::CP, 2, 1},    {GateType::RYY, 2, 1},
        {GateType::RXX, 2, 1},  {GateType::RZZ, 2, 1},   {GateType::RZX, 2, 1},   {GateType::ISWAP, 2, 0},
        {GateType::SQISWAP, 2, 0}, {GateType::SWAP, 2, 0}, {GateType::TOFFOLI, 3, 0},
    };
    return kinds;
}

// The textbook matrices of these kinds are diagonals of zeros and ones with at least one zero, so
// they are not unitary.
bool is_projector(GateType k) {
    return k == GateType::P0 || k == GateType::P1 || k == GateType::P00 || k == GateType::P11;
}

// The range spans two full turns, so angles beyond 2 pi, where a rotation changes sign, are
// covered too.
std::vector<double> random_angles(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> angle(-2 * kPi, 2 * kPi);
    std::vector<double> p(n);
    for (double& a : p) {
        a = angle(rng);
    }
    return p;
}

MatrixXcd random_unitary(std::mt19937_64& rng, Eigen::Index dim) {
    std::normal_distribution<double> g;
    MatrixXcd a(dim, dim);
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        a(i) = cd(g(rng), g(rng));
    }
    // householderQ refers to data inside the temporary decomposition. Returning it as a MatrixXcd
    // evaluates it before that temporary dies; holding it in an auto variable would not.
    return Eigen::HouseholderQR<MatrixXcd>(a).householderQ();
}

// The first targets of CNOT, CZ, CP, CU and TOFFOLI are really controls, so they join c and only
// the last target gets the small matrix. The default path would instead put the control at
// position 1, on the second target.
MatrixXcd reference_full(const QGate& g) {
    const auto t = g.target_qubits();
    auto c = g.control_qubits();
    const auto p = g.parameters();
    MatrixXcd full;
    switch (g.gate_type()) {
        case GateType::CNOT: c.push_back(t[0]); full = embed(pauli('X'), {t[1]}, c); break;
        case GateType::CZ: c.push_back(t[0]); full = embed(pauli('Z'), {t[1]}, c); break;
        case GateType::CP: c.push_back(t[0]); full = embed(phase(p[0]), {t[1]}, c); break;
        case GateType::CU: c.push_back(t[0]); full = embed(u4(p[0], p[1], p[2], p[3]), {t[1]}, c); break;
        case GateType::TOFFOLI:
            c.push_back(t[0]);
            c.push_back(t[1]);
            full = embed(pauli('X'), {t[2]}, c);
            break;
        case GateType::RZX:  // Z on the first target, X on the second
            full = embed(rotation(kron(pauli('X'), pauli('Z')), p[0]), {t[0], t[1]}, c);
            break;
        // The stored matrix is indexed over ascending qubits whatever the target order, so the
        // targets are sorted first: for targets {4, 1}, bit 0 is qubit 1.
        case GateType::ORACLE: {
            auto sorted = t;
            std::sort(sorted.begin(), sorted.end());
            full = embed(g.matrix_not_expanded(), sorted, c);
            break;
        }
        default: full = embed(textbook(g.gate_type(), p), t, c); break;
    }
    // The adjoint can be taken after embedding because the identity part, where a control is 0, is
    // its own adjoint.
    return g.is_dagger() ? MatrixXcd(full.adjoint()) : full;
}

}  // namespace gate_reference
