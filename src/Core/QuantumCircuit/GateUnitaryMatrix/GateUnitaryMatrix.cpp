// Constant gate matrices and the builders of the parametrised ones.
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

#include <cmath>
#include <complex>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

namespace {

using cd = std::complex<double>;

// The double nearest to sqrt(2)/2; every r entry of the constants is exactly this.
constexpr double kR = 0.7071067811865476;
// Angle that makes U3 into U2: its half has equal sine and cosine, so all four entries get
// magnitude sqrt(2)/2.
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
// The complex constructor is constexpr, so this value is in place before any dynamic initialiser
// runs. That matters because another unit may cause the constants to be built during its own
// initialisation.
const cd kI(0.0, 1.0);

// e^{i angle}
cd unit(double angle) { return cd(std::cos(angle), std::sin(angle)); }

// Arguments are in reading order; Eigen's comma initialiser fills row by row whatever the storage
// order.
Eigen::Matrix2cd m2(cd a00, cd a01, cd a10, cd a11) {
    Eigen::Matrix2cd m;
    m << a00, a01, a10, a11;
    return m;
}

// Zero() is needed because Eigen leaves a fixed-size matrix uninitialised by default.
Eigen::Matrix4cd diag4(cd d0, cd d1, cd d2, cd d3) {
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = d0;
    m(1, 1) = d1;
    m(2, 2) = d2;
    m(3, 3) = d3;
    return m;
}

}  // namespace

// Indices are read as bits with position 0 rightmost, so index 2 is 10. The ordered builders
// depend on this layout; changing an entry pattern here means changing their target comparisons
// too.
ConstUnitaryMatrixData::ConstUnitaryMatrixData() {
    P0 = m2(1, 0, 0, 0);
    P1 = m2(0, 0, 0, 1);
    // P00 keeps every index but 3, not index 0 alone, so P00 + P11 is the identity, just as P0 +
    // P1 is.
    P00 = diag4(1, 1, 1, 0);
    P11 = diag4(0, 0, 0, 1);
    I = m2(1, 0, 0, 1);
    X = m2(0, 1, 1, 0);
    Y = m2(0, -kI, kI, 0);
    Z = m2(1, 0, 0, -1);
    // X1, Y1 and Z1 equal RX, RY and RZ at pi/2 up to rounding; writing them with kR keeps their
    // entries equal in magnitude.
    X1 = m2(kR, cd(0, -kR), cd(0, -kR), kR);
    Y1 = m2(kR, -kR, kR, kR);
    Z1 = m2(cd(kR, -kR), 0, 0, cd(kR, kR));
    H = m2(kR, kR, kR, -kR);
    const cd t = unit(kQuarterPi);  // imaginary part one ulp below kR
    T = m2(1, 0, 0, t);
    // Conjugating the same t makes the two phases exact conjugates, rounding included.
    T_DAGGER = m2(1, 0, 0, std::conj(t));
    S = m2(1, 0, 0, kI);
    S_DAGGER = m2(1, 0, 0, -kI);
    CZ = diag4(1, 1, 1, -1);
    CNOT = Eigen::Matrix4cd::Zero();
    CNOT(0, 0) = CNOT(1, 1) = 1;
    // Indices 10 and 11 trade places: bit 0 flips when bit 1 is set.
    CNOT(2, 3) = CNOT(3, 2) = 1;
    SWAP = Eigen::Matrix4cd::Zero();
    SWAP(0, 0) = SWAP(3, 3) = 1;
    SWAP(1, 2) = SWAP(2, 1) = 1;
    ISWAP = Eigen::Matrix4cd::Zero();
    ISWAP(0, 0) = ISWAP(3, 3) = 1;
    ISWAP(1, 2) = ISWAP(2, 1) = kI;
    SQISWAP = Eigen::Matrix4cd::Zero();
    SQISWAP(0, 0) = SQISWAP(3, 3) = 1;
    // The middle block squares to that of ISWAP: the diagonal gives r*r - r*r = 0 and the
    // off-diagonal 2i*r*r = i, with r*r = 1/2.
    SQISWAP(1, 1) = SQISWAP(2, 2) = kR;
    SQISWAP(1, 2) = SQISWAP(2, 1) = cd(0, kR);
    TOFFOLI = Eigen::MatrixXcd::Identity(8, 8);
    // The identity's ones at 110 and 111 must be cleared before the swap entries are set. Bit 0
    // flips when bits 1 and 2 are both set, which toffoli_in_order takes for granted.
    TOFFOLI(6, 6) = TOFFOLI(7, 7) = 0;
    TOFFOLI(6, 7) = TOFFOLI(7, 6) = 1;
}

// The accessors return references into one shared set of constants. Going through the function
// builds the set on demand, even for a call made before this unit is initialised.
const Eigen::Matrix2cd& GateUnitaryMatrix::P0() { return get_const_unitary_data().P0; }
const Eigen::Matrix2cd& GateUnitaryMatrix::P1() { return get_const_unitary_data().P1; }
const Eigen::Matrix4cd& GateUnitaryMatrix::P00() { return get_const_unitary_data().P00; }
const Eigen::Matrix4cd& GateUnitaryMatrix::P11() { return get_const_unitary_data().P11; }
const Eigen::Matrix2cd& GateUnitaryMatrix::I() { return get_const_unitary_data().I; }
const Eigen::Matrix2cd& GateUnitaryMatrix::X() { return get_const_unitary_data().X; }
const Eigen::Matrix2cd& GateUnitaryMatrix::Y() { return get_const_unitary_data().Y; }
const Eigen::Matrix2cd& GateUnitaryMatrix::Z() { return get_const_unitary_data().Z; }
const Eigen::Matrix2cd& GateUnitaryMatrix::X1() { return get_const_unitary_data().X1; }
const Eigen::Matrix2cd& GateUnitaryMatrix::Y1() { return get_const_unitary_data().Y1; }
const Eigen::Matrix2cd& GateUnitaryMatrix::Z1() { return get_const_unitary_data().Z1; }
const Eigen::Matrix2cd& GateUnitaryMatrix::H() { return get_const_unitary_data().H; }
const Eigen::Matrix2cd& GateUnitaryMatrix::S() { return get_const_unitary_data().S; }
const Eigen::Matrix2cd& GateUnitaryMatrix::S_DAGGER() { return get_const_unitary_data().S_DAGGER; }
const Eigen::Matrix2cd& GateUnitaryMatrix::T() { return get_const_unitary_data().T; }
const Eigen::Matrix2cd& GateUnitaryMatrix::T_DAGGER() { return get_const_unitary_data().T_DAGGER; }
const Eigen::Matrix4cd& GateUnitaryMatrix::CZ() { return get_const_unitary_data().CZ; }
const Eigen::Matrix4cd& GateUnitaryMatrix::CNOT() { return get_const_unitary_data().CNOT; }
const Eigen::Matrix4cd& GateUnitaryMatrix::SWAP() { return get_const_unitary_data().SWAP; }
const Eigen::Matrix4cd& GateUnitaryMatrix::ISWAP() { return get_const_unitary_data().ISWAP; }
const Eigen::Matrix4cd& GateUnitaryMatrix::SQISWAP() { return get_const_unitary_data().SQISWAP; }
const Eigen::MatrixXcd& GateUnitaryMatrix::TOFFOLI() { return get_const_unitary_data().TOFFOLI; }

// Leaves index 0 alone and turns index 1 by the full angle, unlike RZ, which splits it as -theta/2
// and +theta/2.
Eigen::Matrix2cd GateUnitaryMatrix::P(double theta) { return m2(1, 0, 0, unit(theta)); }

Eigen::Matrix2cd GateUnitaryMatrix::U1(double theta) { return P(theta); }

// The half angle gives a period of 4 pi: at theta = 2 pi the result is minus the identity.
Eigen::Matrix2cd GateUnitaryMatrix::RX(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    return m2(c, cd(0, -s), cd(0, -s), c);
}

Eigen::Matrix2cd GateUnitaryMatrix::RY(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    return m2(c, -s, s, c);
}

// Equals P(theta) times the phase e^{-i theta/2}. That factor has no effect on a lone gate but
// becomes visible once the gate is controlled.
Eigen::Matrix2cd GateUnitaryMatrix::RZ(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    return m2(cd(c, -s), 0, 0, cd(c, s));
}

// Rotation about an axis in the X-Y plane at angle phi: phi = 0 gives RX(theta), and phi = pi/2
// gives RY(theta), as -i*s times -i is -s and times i is s.
Eigen::Matrix2cd GateUnitaryMatrix::RPHI(double theta, double phi) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    const cd minus_i_s = s * cd(0, -1);
    const cd lower = minus_i_s * cd(std::cos(phi), std::sin(phi));
    const cd upper = minus_i_s * cd(std::cos(phi), -std::sin(phi));
    return m2(c, upper, lower, c);
}

Eigen::Matrix2cd GateUnitaryMatrix::U2(double phi, double lambda) { return U3(kHalfPi, phi, lambda); }

// The upper left entry is kept real, which fixes the overall phase. With theta = 0 the result is
// P(phi + lambda), and with phi = lambda = 0 it is RY(theta).
Eigen::Matrix2cd GateUnitaryMatrix::U3(double theta, double phi, double lambda) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    return m2(c, -unit(lambda) * s, unit(phi) * s, unit(phi + lambda) * c);
}

// Product e^{i alpha} RZ(beta) RY(gamma) RZ(delta), the delta rotation acting first. Note that
// gamma, the third argument, is the one that mixes the two states.
Eigen::Matrix2cd GateUnitaryMatrix::U4(double alpha, double beta, double gamma, double delta) {
    const double c = std::cos(gamma * 0.5);
    const double s = std::sin(gamma * 0.5);
    return m2(unit(alpha - beta / 2 - delta / 2) * c, -unit(alpha - beta / 2 + delta / 2) * s,
              unit(alpha + beta / 2 - delta / 2) * s, unit(alpha + beta / 2 + delta / 2) * c);
}

// cos(theta/2) times the identity minus i sin(theta/2) times X on both qubits, which is why the
// second term fills the antidiagonal.
Eigen::Matrix4cd GateUnitaryMatrix::RXX(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    Eigen::Matrix4cd m = diag4(c, c, c, c);
    m(0, 3) = m(1, 2) = m(2, 1) = m(3, 0) = cd(0, -s);
    return m;
}

Eigen::Matrix4cd GateUnitaryMatrix::RYY(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    Eigen::Matrix4cd m = diag4(c, c, c, c);
    // The sign differs from RXX here because Y on both qubits has -1 at the outer corners,
    // (-i)*(-i), but +1 in the middle, (-i)*i.
    m(0, 3) = m(3, 0) = cd(0, s);
    m(1, 2) = m(2, 1) = cd(0, -s);
    return m;
}

Eigen::Matrix4cd GateUnitaryMatrix::RZZ(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    // Indices with equal bits (00, 11) get e^{-i theta/2}, those with differing bits (01, 10) get
    // e^{i theta/2}.
    return diag4(cd(c, -s), cd(c, s), cd(c, s), cd(c, -s));
}

Eigen::Matrix4cd GateUnitaryMatrix::RZX(double theta) {
    const double c = std::cos(theta * 0.5);
    const double s = std::sin(theta * 0.5);
    Eigen::Matrix4cd m = diag4(c, c, c, c);
    // Bit 1 flips while bit 0 sets the sign: -s when it is 0, +s when it is 1. The two qubits are
    // therefore not interchangeable, and get_unitary_matrix_order treats this kind separately.
    m(0, 2) = m(2, 0) = cd(0, -s);
    m(1, 3) = m(3, 1) = cd(0, s);
    return m;
}

Eigen::Matrix4cd GateUnitaryMatrix::CP(double theta) {
    return GateUnitaryMatrixUtils::get_controlled_unitary(P(theta));
}

// Under control, alpha is no longer an overall phase: it shifts the controlled part against the
// rest, so it cannot be dropped.
Eigen::Matrix4cd GateUnitaryMatrix::CU(double alpha, double beta, double gamma, double delta) {
    return GateUnitaryMatrixUtils::get_controlled_unitary(U4(alpha, beta, gamma, delta));
}

}  // namespace Kelvara3

const Kelvara3::ConstUnitaryMatrixData& get_const_unitary_data() {
    static Kelvara3::Immortal<const Kelvara3::ConstUnitaryMatrixData> data;
    return data.get([] { return Kelvara3::ConstUnitaryMatrixData(); });
}

namespace {
// Builds the constants while this unit is initialised, unless an earlier call has already done so.
[[maybe_unused]] const auto& g_const_unitaries_on_load = get_const_unitary_data();
}  // namespace
