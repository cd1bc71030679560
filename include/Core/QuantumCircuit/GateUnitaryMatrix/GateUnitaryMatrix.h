// The numbers of every standard gate: a process-wide table of the constant
// matrices and builders for the parametrised ones. Each matrix is written over
// its own local basis (bit j of an index is "position j"); which gate qubit sits
// at which position is decided where a gate's matrix is assembled.
#pragma once

#include <Eigen/Core>

namespace Kelvara3 {

// The constant gate matrices, built all at once as the library loads.
struct ConstUnitaryMatrixData {
    ConstUnitaryMatrixData();

    Eigen::Matrix2cd P0;
    Eigen::Matrix2cd P1;
    Eigen::Matrix4cd P00;  // diag(1, 1, 1, 0)
    Eigen::Matrix4cd P11;  // diag(0, 0, 0, 1)
    Eigen::Matrix2cd I;
    Eigen::Matrix2cd X;
    Eigen::Matrix2cd Y;
    Eigen::Matrix2cd Z;
    Eigen::Matrix2cd X1;
    Eigen::Matrix2cd Y1;
    Eigen::Matrix2cd Z1;
    Eigen::Matrix2cd H;
    Eigen::Matrix2cd T;
    Eigen::Matrix2cd T_DAGGER;
    Eigen::Matrix2cd S;
    Eigen::Matrix2cd S_DAGGER;
    Eigen::Matrix4cd CZ;
    Eigen::Matrix4cd CNOT;  // control at position 1
    Eigen::Matrix4cd SWAP;
    Eigen::Matrix4cd ISWAP;
    Eigen::Matrix4cd SQISWAP;
    Eigen::MatrixXcd TOFFOLI;  // 8 x 8; flips position 0 when positions 1 and 2 are set
};

class GateUnitaryMatrix {
public:
    // Constants: references into the process-wide table.
    static const Eigen::Matrix2cd& P0();
    static const Eigen::Matrix2cd& P1();
    static const Eigen::Matrix4cd& P00();
    static const Eigen::Matrix4cd& P11();
    static const Eigen::Matrix2cd& I();
    static const Eigen::Matrix2cd& X();
    static const Eigen::Matrix2cd& Y();
    static const Eigen::Matrix2cd& Z();
    static const Eigen::Matrix2cd& X1();
    static const Eigen::Matrix2cd& Y1();
    static const Eigen::Matrix2cd& Z1();
    static const Eigen::Matrix2cd& H();
    static const Eigen::Matrix2cd& S();
    static const Eigen::Matrix2cd& S_DAGGER();
    static const Eigen::Matrix2cd& T();
    static const Eigen::Matrix2cd& T_DAGGER();
    static const Eigen::Matrix4cd& CZ();
    static const Eigen::Matrix4cd& CNOT();
    static const Eigen::Matrix4cd& SWAP();
    static const Eigen::Matrix4cd& ISWAP();
    static const Eigen::Matrix4cd& SQISWAP();
    static const Eigen::MatrixXcd& TOFFOLI();

    // Parametrised one-qubit matrices (angles in radians).
    static Eigen::Matrix2cd P(double theta);
    static Eigen::Matrix2cd U1(double theta);
    static Eigen::Matrix2cd RX(double theta);
    static Eigen::Matrix2cd RY(double theta);
    static Eigen::Matrix2cd RZ(double theta);
    // Rotation by theta about cos(phi) X + sin(phi) Y.
    static Eigen::Matrix2cd RPHI(double theta, double phi);
    static Eigen::Matrix2cd U2(double phi, double lambda);
    static Eigen::Matrix2cd U3(double theta, double phi, double lambda);
    // e^{i alpha} RZ(beta) RY(gamma) RZ(delta).
    static Eigen::Matrix2cd U4(double alpha, double beta, double gamma, double delta);

    // Parametrised two-qubit matrices.
    static Eigen::Matrix4cd RXX(double theta);
    static Eigen::Matrix4cd RYY(double theta);
    static Eigen::Matrix4cd RZZ(double theta);
    // cos(theta/2) I - i sin(theta/2) X(position 1) Z(position 0).
    static Eigen::Matrix4cd RZX(double theta);
    // Control at position 1.
    static Eigen::Matrix4cd CP(double theta);
    static Eigen::Matrix4cd CU(double alpha, double beta, double gamma, double delta);
};

}  // namespace Kelvara3

// The one process-wide table of constant gate matrices, made at load, never destroyed.
const Kelvara3::ConstUnitaryMatrixData& get_const_unitary_data();
