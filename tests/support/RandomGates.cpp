// Random gates for the simulator comparisons, compiled once for the tests.
#include "support/RandomGates.h"

namespace random_gates {

// Real and imaginary parts are drawn row by row from the caller's engine, so each call advances it
// by an amount that depends on side. The QR factor is converted to a matrix on return, while the
// decomposition it refers to still exists.
Eigen::MatrixXcd unitary(std::size_t side, std::mt19937_64& rng) {
    std::normal_distribution<double> g;
    Eigen::MatrixXcd m(side, side);
    for (std::size_t r = 0; r < side; ++r)
        for (std::size_t c = 0; c < side; ++c)
            m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = {g(rng), g(rng)};
    return Eigen::HouseholderQR<Eigen::MatrixXcd>(m).householderQ();
}

// gate picks entries uniformly, so the three "ORACLE" rows make that kind three times as likely as
// another. The projectors P0, P1, P00 and P11 are left out.
const std::vector<Kind>& kinds() {
    using Kelvara3::GateType;
    static const std::vector<Kind> all = {
        {GateType::I, 1, 0},      {GateType::X, 1, 0},    {GateType::Y, 1, 0},       {GateType::Z, 1, 0},
        {GateType::X1, 1, 0},     {GateType::Y1, 1, 0},   {GateType::Z1, 1, 0},      {GateType::H, 1, 0},
        {GateType::T, 1, 0},      {GateType::S, 1, 0},    {GateType::P, 1, 1},       {GateType::RX, 1, 1},
        {GateType::RY, 1, 1},     {GateType::RZ, 1, 1},   {GateType::RPHI, 1, 2},    {GateType::U1, 1, 1},
        {GateType::U2, 1, 2},     {GateType::U3, 1, 3},   {GateType::U4, 1, 4},      {GateType::CU, 2, 4},
        {GateType::CNOT, 2, 0},   {GateType::CZ, 2, 0},   {GateType::CP, 2, 1},      {GateType::RYY, 2, 1},
        {GateType::RXX, 2, 1},    {GateType::RZZ, 2, 1},  {GateType::RZX, 2, 1},     {GateType::ISWAP, 2, 0},
        {GateType::SQISWAP, 2, 0}, {GateType::SWAP, 2, 0}, {GateType::TOFFOLI, 3, 0}, {GateType::ORACLE, 1, 0},
        {GateType::ORACLE, 2, 0}, {GateType::ORACLE, 3, 0},
    };
    return all;
}

// An oracle on k targets needs a matrix of side 2^k, so 3 targets give 8. It takes no angles, and
// kind.params is not read for it.
Kelvara3::QGate make(const Kind& kind, const std::vector<std::size_t>& targets, std::mt19937_64& rng) {
    if (kind.type == Kelvara3::GateType::ORACLE) {
        return QOracle(targets, unitary(std::size_t{1} << targets.size(), rng));
    }
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::vector<double> params(kind.params);
    for (auto& p : params) p = angle(rng);
    return Kelvara3::QGate(kind.type, targets, params);
}

Kelvara3::QGate gate(std::size_t n, std::mt19937_64& rng) {
    const auto& all = kinds();
    const Kind& kind = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
    std::vector<std::size_t> order(n);
    for (std::size_t q = 0; q < n; ++q) order[q] = q;
    // The shuffled order is cut into targets, then controls, then unused qubits, so none is used
    // twice.
    std::shuffle(order.begin(), order.end(), rng);
    const auto split = order.begin() + static_cast<long>(kind.targets);
    // The subtraction is unsigned, and a three-target kind may be drawn, hence the need for n of
    // at least 3. With n = 3 TOFFOLI leaves no spare qubit and gets no extra control; with n = 4
    // CNOT may get up to two.
    const std::size_t spare = n - kind.targets;
    const std::size_t controls = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(2, spare))(rng);
    Kelvara3::QGate g = make(kind, std::vector<std::size_t>(order.begin(), split), rng);
    if (controls > 0) g.control_in_place(std::vector<std::size_t>(split, split + static_cast<long>(controls)));
    g.set_dagger(std::bernoulli_distribution(0.5)(rng));
    return g;
}

}  // namespace random_gates
