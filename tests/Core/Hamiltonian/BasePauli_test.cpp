// Pauli letters: the product table against the textbook matrices, and the
// checked constructors.
#include "Core/Hamiltonian/BasePauli.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/PauliDense.h"

namespace {

using Kelvara3::HamiltonianPauli::BasePauli;
using cd = std::complex<double>;

// The two loops cover all sixteen ordered pairs, since every pair of different non-identity
// letters changes sign when swapped. The codes 0 to 3 index "IXYZ", so a letter's number also
// picks its matrix.
TEST(BasePauli, ProductsMatchMatrixProducts) {
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            const BasePauli left(a), right(b);
            // Starting from 2+i instead of 1 shows that multiply scales the coefficient it is
            // given. For X times Y it becomes i(2+i) = -1+2i, and dividing by 2+i gives back the
            // phase i; a coefficient that was overwritten would fail here.
            cd coef(2, 1);
            const BasePauli product = left.multiply(right, coef);
            EXPECT_EQ(left.type(), a) << "multiply must leave the left letter alone";
            const Eigen::Matrix2cd expected = pauli_dense::letter_matrix("IXYZ"[a]) *
                                              pauli_dense::letter_matrix("IXYZ"[b]);
            const Eigen::Matrix2cd got =
                (coef / cd(2, 1)) * pauli_dense::letter_matrix("IXYZ"[product.type()]);
            EXPECT_TRUE(got.isApprox(expected, 1e-12)) << "IXYZ"[a] << "*" << "IXYZ"[b];

            BasePauli in_place(a);
            cd coef2(2, 1);
            in_place.update_by_multiply(right, coef2);
            EXPECT_EQ(in_place.type(), product.type());
            EXPECT_EQ(coef2, coef);
        }
}

TEST(BasePauli, OrderOfFactorsSetsThePhase) {
    // The coefficient is reset before each product because multiply accumulates into it. Without
    // the reset the second check would see i times -i = 1 instead of -i.
    cd coef = 1;
    EXPECT_TRUE(BasePauli(BasePauli::Z).multiply(BasePauli(BasePauli::X), coef).is_Y());
    EXPECT_EQ(coef, cd(0, 1));
    coef = 1;
    EXPECT_TRUE(BasePauli(BasePauli::X).multiply(BasePauli(BasePauli::Z), coef).is_Y());
    EXPECT_EQ(coef, cd(0, -1));
    coef = 1;
    EXPECT_TRUE(BasePauli(BasePauli::Y).multiply(BasePauli(BasePauli::Y), coef).is_I());
    EXPECT_EQ(coef, cd(1, 0));
}

TEST(BasePauli, TextConstructorAcceptsOnlyTheFourLetters) {
    const struct {
        std::string text;
        int code;
    } good[] = {{"I", 0}, {"X", 1}, {"Y", 2}, {"Z", 3}};
    for (const auto& c : good) {
        const BasePauli p(c.text);
        EXPECT_EQ(p.type(), c.code) << c.text;
        EXPECT_EQ(p.to_string(), c.text);
    }
    // The match is exact, with no trimming or case folding, so a trailing space is refused just
    // like an empty text.
    for (const std::string bad : {"x", "XX", "", " ", "X "})
        EXPECT_THROW(BasePauli{bad}, std::out_of_range) << "'" << bad << "'";
    // The message names the text rather than the lookup that failed.
    try {
        BasePauli{std::string("x")};
        ADD_FAILURE() << "expected a failure";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "BasePauli: \"x\" is not a Pauli letter (I, X, Y or Z)");
    }
}

TEST(BasePauli, CodeOutsideTheTableIsRejected) {
    // -1 and 4 lie directly on either side of the valid range 0 to 3.
    for (int code : {-1, 4, 100}) EXPECT_THROW(BasePauli{code}, std::out_of_range) << code;
    EXPECT_TRUE(BasePauli(3).is_Z());
    EXPECT_TRUE(BasePauli().is_I());
}

// The name table is constant data, readable from any static initialiser.
const std::string kNameAtLoad = BasePauli::name[2];

// kNameAtLoad is copied before main runs. Initialisation order across source files is unspecified,
// so a table filled at run time could still be empty at that moment.
TEST(BasePauli, NameTableIsReadyAtLoad) {
    EXPECT_EQ(kNameAtLoad, "Y");
    EXPECT_STREQ(BasePauli::name[0], "I");
    EXPECT_STREQ(BasePauli::name[3], "Z");
}

}  // namespace
