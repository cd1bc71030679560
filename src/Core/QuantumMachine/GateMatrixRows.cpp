// Row-major bare gate matrices for the simulator (see GateMatrixRows.h). The
// common kinds come from the fixed-size builders that QGate::matrix uses
// itself, so the entries are the same bits; everything else goes through
// QGate::matrix(false).
#include "Core/QuantumMachine/GateMatrixRows.h"

#include <Eigen/Core>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

namespace Kelvara3 {

namespace {

// Turns a gate into a flat vector of complex entries plus the side length of its square matrix. A
// switch on the gate's kind picks a builder, and the copy helper sizes the caller's vector, fills
// it and returns the side. A kind that takes parameters first checks that enough are present; when
// they are not, control leaves the switch and joins the unlisted kinds at the final call.
template <class M>
std::size_t write_rows(const M& m, std::vector<std::complex<double>>& out) {
    const auto side = static_cast<std::size_t>(m.rows());
    // The vector may be reused between gates: after a 4x4 matrix, a 2x2 one shrinks it to 4
    // entries. The loops overwrite each entry, so no clearing is needed.
    out.resize(side * side);
    for (std::size_t r = 0; r < side; ++r) {
        for (std::size_t c = 0; c < side; ++c) {
            // Reading by row and column keeps the output row-major whatever storage order the
            // Eigen type has, and Eigen's default is column-major. In a 4x4 matrix, row 2, column
            // 1 lands at index 2 * 4 + 1 = 9.
            out[r * side + c] = m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
        }
    }
    return side;
}

}  // namespace

std::size_t bare_matrix_rows(const QGate& gate, std::vector<std::complex<double>>& out) {
    using G = GateUnitaryMatrix;
    const std::vector<double>& p = gate.parameters();
    const std::size_t np = p.size();
    switch (gate.gate_type()) {
        case GateType::P0: return write_rows(G::P0(), out);
        case GateType::P1: return write_rows(G::P1(), out);
        case GateType::I: return write_rows(G::I(), out);
        case GateType::X: return write_rows(G::X(), out);
        case GateType::Y: return write_rows(G::Y(), out);
        case GateType::Z: return write_rows(G::Z(), out);
        case GateType::X1: return write_rows(G::X1(), out);
        case GateType::Y1: return write_rows(G::Y1(), out);
        case GateType::Z1: return write_rows(G::Z1(), out);
        case GateType::H: return write_rows(G::H(), out);
        case GateType::T: return write_rows(G::T(), out);
        case GateType::S: return write_rows(G::S(), out);
        case GateType::P00: return write_rows(G::P00(), out);
        case GateType::P11: return write_rows(G::P11(), out);
        case GateType::CNOT: return write_rows(G::CNOT(), out);
        case GateType::CZ: return write_rows(G::CZ(), out);
        case GateType::ISWAP: return write_rows(G::ISWAP(), out);
        case GateType::SQISWAP: return write_rows(G::SQISWAP(), out);
        case GateType::SWAP: return write_rows(G::SWAP(), out);
        // The count must be tested before p is indexed, since operator[] does no range check.
        // Extra parameters are ignored, and a break leads to the fallback after the switch.
        case GateType::P:
            if (np >= 1) return write_rows(G::P(p[0]), out);
            break;
        case GateType::U1:
            if (np >= 1) return write_rows(G::U1(p[0]), out);
            break;
        case GateType::RX:
            if (np >= 1) return write_rows(G::RX(p[0]), out);
            break;
        case GateType::RY:
            if (np >= 1) return write_rows(G::RY(p[0]), out);
            break;
        case GateType::RZ:
            if (np >= 1) return write_rows(G::RZ(p[0]), out);
            break;
        case GateType::RXX:
            if (np >= 1) return write_rows(G::RXX(p[0]), out);
            break;
        case GateType::RYY:
            if (np >= 1) return write_rows(G::RYY(p[0]), out);
            break;
        case GateType::RZZ:
            if (np >= 1) return write_rows(G::RZZ(p[0]), out);
            break;
        case GateType::RZX:
            if (np >= 1) return write_rows(G::RZX(p[0]), out);
            break;
        case GateType::CP:
            if (np >= 1) return write_rows(G::CP(p[0]), out);
            break;
        case GateType::RPHI:
            if (np >= 2) return write_rows(G::RPHI(p[0], p[1]), out);
            break;
        case GateType::U2:
            if (np >= 2) return write_rows(G::U2(p[0], p[1]), out);
            break;
        case GateType::U3:
            if (np >= 3) return write_rows(G::U3(p[0], p[1], p[2]), out);
            break;
        case GateType::U4:
            if (np >= 4) return write_rows(G::U4(p[0], p[1], p[2], p[3]), out);
            break;
        case GateType::CU:
            if (np >= 4) return write_rows(G::CU(p[0], p[1], p[2], p[3]), out);
            break;
        default: break;
    }
    // Oracles, Toffoli, short parameter lists and kinds without a matrix:
    // the gate's own answer, errors included.
    return write_rows(gate.matrix(false), out);
}

}  // namespace Kelvara3
