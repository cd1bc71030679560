// The Hamiltonian forwards to its one Pauli operator: constructors, algebra,
// failures and text forms behave as the operator's.
#include "Core/Hamiltonian/Hamiltonian.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/PauliDense.h"

namespace {

using Kelvara3::Hamiltonian;
using Kelvara3::PauliOperator;
using cd = std::complex<double>;

TEST(Hamiltonian, ConstructorsMatchTheOperators) {
    EXPECT_TRUE(Hamiltonian("Z") == Hamiltonian(PauliOperator("Z")));
    const std::vector<std::string> texts{"X0 Y2", "Z1"};
    const std::vector<cd> coefs{cd(1, 1), 0.5};
    EXPECT_TRUE(Hamiltonian(texts, coefs).paulis() == PauliOperator(texts, coefs));
    const std::vector<std::string> per_position{"XIY", "IZ"};
    // Both sides get the same flag, so this checks that the two constructors agree, not which
    // qubit each letter lands on.
    EXPECT_TRUE(Hamiltonian(per_position, coefs, true).paulis() ==
                PauliOperator(per_position, coefs, true));
    const std::vector<std::tuple<std::string, std::vector<std::size_t>, cd>> tuples{
        {"XY", {0, 2}, cd(1, 1)}};
    // Subtracting 0.5 Z1 from the two-term sum leaves (1+i) X0 Y2, which the tuple spells as the
    // letters "XY" on qubits 0 and 2.
    EXPECT_TRUE(Hamiltonian(tuples) == Hamiltonian(texts, coefs) -
                                          Hamiltonian(std::vector<std::string>{"Z1"}, {0.5}));
    const std::unordered_map<std::string, cd> map{{"X0", 1.0}, {"Z3", 2.0}};
    EXPECT_TRUE(Hamiltonian(map).paulis() == PauliOperator(map));
    // The single-text constructor refuses an indexed form such as "X0", although the list
    // constructor above accepts it.
    EXPECT_THROW(Hamiltonian("X0"), std::runtime_error);
    EXPECT_EQ(Hamiltonian().to_string_with_I(false), "{ qbit_totql = 1, paulis = [ ], coefs = [ ] }");
}

TEST(Hamiltonian, AlgebraForwardsToTheOperator) {
    // h and g do not commute, for example X0 Z1 against Z0, so swapping the factors of h * g would
    // fail the matrix comparison.
    const Hamiltonian h(std::vector<std::string>{"X0 Z1", "Y1", ""}, {1.0, cd(0, 2), -0.5});
    const Hamiltonian g(std::vector<std::string>{"Z0", "X1"}, {cd(0.5, 1), 3.0});
    const auto dense = [](const Hamiltonian& x, std::size_t n) {
        return pauli_dense::dense_of(x.paulis(), n);
    };
    const pauli_dense::Matrix mh = dense(h, 2), mg = dense(g, 2);

    EXPECT_TRUE(dense(h + g, 2).isApprox(mh + mg));
    EXPECT_TRUE(dense(h - g, 2).isApprox(mh - mg));
    EXPECT_TRUE(dense(h * g, 2).isApprox(mh * mg));
    EXPECT_TRUE(dense(h * cd(2, 1), 2).isApprox(cd(2, 1) * mh));
    EXPECT_TRUE(dense(cd(2, 1) * h, 2).isApprox(cd(2, 1) * mh));
    EXPECT_TRUE(dense(h / cd(2, 1), 2).isApprox(mh / cd(2, 1)));
    Hamiltonian h_copy(h);
    // The left operand keeps the low qubits and the right one moves above them. h spans qubits 0
    // and 1, so the X1 of g ends up on qubit 3 and the result needs four qubits.
    EXPECT_TRUE(dense(h_copy ^ g, 4).isApprox(pauli_dense::kron_high_low(mg, mh)));
    EXPECT_TRUE(dense(g ^ std::size_t{2}, 4).isApprox(pauli_dense::kron_high_low(mg, mg)));

    Hamiltonian acc(h);
    // Here the operand is also the target, so the addition must not be disturbed by its own
    // writes. Doubling and then subtracting h is exact in binary floating point, which allows the
    // == checks.
    acc += acc;
    EXPECT_TRUE(acc == h * 2.0);
    acc -= h;
    EXPECT_TRUE(acc == h);
    // From here each step builds on the previous one: acc goes from h to h*g, then i*h*g, then
    // that tensored with g, so the order of these statements matters.
    acc *= g;
    EXPECT_TRUE(dense(acc, 2).isApprox(mh * mg));
    acc *= cd(0, 1);
    EXPECT_TRUE(dense(acc, 2).isApprox(cd(0, 1) * mh * mg));
    acc ^= g;
    EXPECT_TRUE(dense(acc, 4).isApprox(pauli_dense::kron_high_low(mg, cd(0, 1) * mh * mg)));
    Hamiltonian power(g);
    power ^= std::size_t{2};
    EXPECT_TRUE(power == (g ^ std::size_t{2}));

    // Terms that cancel are removed, not kept with a zero coefficient; the self-subtraction and
    // the scaling by zero below must empty the list too.
    EXPECT_TRUE((h - h).paulis().m_terms.empty());
    Hamiltonian self(h);
    self -= self;
    EXPECT_TRUE(self.paulis().m_terms.empty());
    EXPECT_TRUE((h * 0.0).paulis().m_terms.empty());
    Hamiltonian by_update(h);
    // Each update must return the object itself. If one returned a copy, by_update would stop at h
    // + g and the comparison would fail.
    by_update.update_by_add(g).update_by_sub(g).update_by_multiply(2.0).update_by_divide(2.0);
    EXPECT_TRUE(by_update == h);
}

TEST(Hamiltonian, DivisionByZeroFailsAndLeavesItUnchanged) {
    Hamiltonian h(std::vector<std::string>{"X0", "Z1"}, {1.0, 2.0});
    const Hamiltonian before(h);
    try {
        h.update_by_divide(0.0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The text names PauliOperator, not Hamiltonian, because the error passes through the
        // forwarding call unchanged.
        EXPECT_STREQ(e.what(),
                     "\nError: \t<Code Pos> : PauliOperator::update_by_divide\n"
                     "\t<Requirement>: Can't divide 0. The scalar must be no zero.\n"
                     "\t<Problem>:Here, The scalar equals 0.\n");
    }
    EXPECT_THROW(h / 0.0, std::runtime_error);
    // update_by_divide works in place, so the zero must be refused before any coefficient is
    // touched.
    EXPECT_TRUE(h == before);
    EXPECT_EQ(h.to_string_with_I(false), before.to_string_with_I(false));
}

TEST(Hamiltonian, TextAndListForms) {
    const Hamiltonian h(std::vector<std::string>{"X0 Z2"}, {cd(1, -2)});
    EXPECT_EQ(h.to_string_with_I(false), "{ qbit_totql = 3, paulis = [ 'XIZ', ], coefs = [ 1 -2j, ] }");
    EXPECT_EQ(h.to_string_without_I(true), "{ qbit_total = 3, pauli_with_coef_s = { 'Z2 X0 ':1 -2j, } }");
    const auto list = h.kelvara2_QHamiltonian();
    ASSERT_EQ(list.size(), 1u);
    // Only the real part of 1-2i reaches this list.
    EXPECT_EQ(list[0].second, 1.0);
    EXPECT_EQ(list[0].first, (std::map<std::size_t, char>{{0, 'X'}, {2, 'Z'}}));
}

}  // namespace
