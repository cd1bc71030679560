// Pauli terms: parsing, letter placement, products against dense matrices,
// tensor products and the exact text forms.
#include "Core/Hamiltonian/PauliTerm.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "support/PauliDense.h"
#include "support/ExpectError.h"

namespace {

using Kelvara3::HamiltonianPauli::BasePauli;
using Kelvara3::HamiltonianPauli::PauliTerm;
using pauli_dense::Letters;
using cd = std::complex<double>;

// A qubit missing from the result carries the identity, since identity letters are not stored in
// the term.
Letters letters_of(const PauliTerm& t) {
    Letters out;
    for (const auto& p : t.m_paulis) out[p.first] = p.second.to_string()[0];
    return out;
}

// The packed key must hold exactly the letters of the map.
void expect_key_matches_letters(const PauliTerm& t) {
    // The key unpacks to one code per qubit, written as a decimal text. A qubit without a stored
    // letter must read 0.
    const auto codes = t.m_key.to_pauli_strs();
    for (std::size_t q = 0; q < codes.size(); ++q) {
        const auto it = t.m_paulis.find(q);
        const int expected = it == t.m_paulis.end() ? 0 : it->second.type();
        EXPECT_EQ(codes[q], std::to_string(expected)) << "qubit " << q;
    }
    // The loop above stops where the key ends, so a letter on a qubit beyond the key would go
    // unnoticed. This second pass catches it.
    for (const auto& p : t.m_paulis) {
        EXPECT_FALSE(p.second.is_I());
        EXPECT_LT(p.first, codes.size());
    }
}

// Shared by the indexed text and by push_back of a character, which must refuse an unknown letter
// with the same words.
std::string invalid_char_message(char c) {
    return std::string("\nError: \t<Code Pos> : PauliOperator PauliOperator\n"
                       "\t<Requirement>:Valid pauli char are 'X' 'Y' 'Z' 'I',and the char ' 'and ',' "
                       "will ignore.\n\t<Problem>:Here, exist invalid char:") +
           c + "\n";
}

// Given when a valid letter is followed by something other than an index and a blank. A letter
// with nothing behind it, or just a blank, is accepted and means qubit 0.
const std::string kIndexMessage =
    "\nError:\n\t<Code Pos>PauliOperator PauliTerm\n"
    "\t<Requstment>kelvara2 style construst function request that there must be integer chars "
    "as pauli's qbit idx in input string.Like \"X0 Z1\" \n"
    "\t<Problem>Here,some pauli without their qbit idx.\n";

TEST(PauliTerm, ParsesLettersWithQubitIndices) {
    // Letters on the same qubit are multiplied in reading order. X0 X0 leaves the identity, and X0
    // Y0 is iZ, which turns the coefficient 2 into 2i. The order of letters on different qubits
    // has no effect.
    const struct {
        std::string text;
        Letters letters;
        std::size_t max_idx;
        cd coef;  // for input coefficient 2
    } cases[] = {
        {"X0 Z1", {{0, 'X'}, {1, 'Z'}}, 1, 2},
        {"Z1 X0", {{0, 'X'}, {1, 'Z'}}, 1, 2},
        {"X", {{0, 'X'}}, 0, 2},
        {"X ", {{0, 'X'}}, 0, 2},
        {"  Y3  ", {{3, 'Y'}}, 3, 2},
        {"X0 X0", {}, 0, 2},
        {"X0 Y0", {{0, 'Z'}}, 0, cd(0, 2)},
        {"Y12 X40 Z7", {{7, 'Z'}, {12, 'Y'}, {40, 'X'}}, 40, 2},
        {"", {}, 0, 2},
    };
    for (const auto& c : cases) {
        const PauliTerm t(c.text, 2.0);
        EXPECT_EQ(letters_of(t), c.letters) << "'" << c.text << "'";
        EXPECT_EQ(t.get_max_qbit_idx(), c.max_idx) << "'" << c.text << "'";
        EXPECT_EQ(t.m_coef, c.coef) << "'" << c.text << "'";
        expect_key_matches_letters(t);
    }
    EXPECT_TRUE(PauliTerm("X0 Z1", 1.0).m_key.is_equal_with(PauliTerm("Z1 X0", 1.0).m_key));
    // Each qubit takes two bits, so qubit 3 starts at bit 6, and Y has code 2.
    EXPECT_EQ(PauliTerm("  Y3  ", 1.0).m_key.words(), std::vector<uint64_t>{uint64_t{2} << 6});
    // Cancelling a letter clears its bits but does not remove the word.
    EXPECT_EQ(PauliTerm("X0 X0", 1.0).m_key.words(), std::vector<uint64_t>{0});
}

TEST(PauliTerm, EmptyTextAndDefaultTermHaveDifferentKeys) {
    const PauliTerm empty_text("", 1.0);
    const PauliTerm plain;
    EXPECT_TRUE(empty_text.m_key.words().empty());
    EXPECT_EQ(plain.m_key.words(), std::vector<uint64_t>{0});
    EXPECT_EQ(plain.m_coef, cd(1, 0));
    // Both terms are the identity with coefficient 1, yet they differ here because the term
    // compares keys word for word. PauliOperator is the one that merges such terms.
    EXPECT_FALSE(plain.is_equal_with(empty_text));
}

TEST(PauliTerm, RejectsMalformedText) {
    // This form separates letters by blanks alone. A comma or tab after the index is an error,
    // although push_back of a character skips a comma.
    for (const std::string text : {"X0Z1", "X0,Z1", "X0\tZ1", "Xa"})
        EXPECT_EQ(thrown_text([&] { PauliTerm(text, 1.0); }), kIndexMessage) << text;
    // A digit after a blank is read as a letter; lower-case and unknown
    // letters get the same Pauli-text error as the letter-per-position form.
    const struct {
        const char* text;
        char bad;
    } bad_letters[] = {{"X 1", '1'}, {"x0", 'x'}, {"X0 z1", 'z'}, {"Q2", 'Q'}, {"X0 Z1 A3", 'A'}};
    for (const auto& c : bad_letters)
        EXPECT_EQ(thrown_text([&] { PauliTerm(c.text, 1.0); }), invalid_char_message(c.bad)) << c.text;
    // An index that does not fit must not wrap onto another qubit.
    EXPECT_THROW(PauliTerm("X" + std::to_string(std::numeric_limits<std::size_t>::max()) + "0", 1.0),
                 std::invalid_argument);
}

TEST(PauliTerm, QubitsAboveTheBoundAreRefusedBeforeAnythingGrows) {
    constexpr std::size_t top = PauliTerm::kMaxQubitIndex;
    // The bound is 2^22 - 1, and it is inclusive: the next lines build a term on exactly this
    // qubit.
    ASSERT_EQ(top, 4194303u);
    const PauliTerm highest("Z" + std::to_string(top), 1.0);
    EXPECT_EQ(letters_of(highest), (Letters{{top, 'Z'}}));

    const std::string tail = " is too large; a Pauli term acts on qubits 0 to 4194303.";
    // The message quotes the digits as they were written, leading zeros included. The last number
    // has no std::size_t value, so it could not be reported any other way.
    const struct {
        std::string text;
        std::string index;
    } texts[] = {{"Z4194304", "4194304"},
                 {"X0 Z4294967296", "4294967296"},
                 {"Y00000000000000000000004194304", "00000000000000000000004194304"},
                 {"X184467440737095516150", "184467440737095516150"}};
    for (const auto& c : texts)
        EXPECT_EQ(thrown_text<std::invalid_argument>([&] { PauliTerm(c.text, 1.0); }),
                  "PauliTerm: qubit index " + c.index + " in \"" + c.text + "\"" + tail)
            << c.text;
    // A malformed or unknown letter is named first, as for any index.
    EXPECT_EQ(thrown_text([] { PauliTerm("X99999999999999999999a", 1.0); }), kIndexMessage);
    EXPECT_EQ(thrown_text([] { PauliTerm("Q99999999999999999999", 1.0); }), invalid_char_message('Q'));

    PauliTerm t("X0", 2.0);
    // Looks at every part of the term a failed call could have touched: letters, coefficient, span
    // and packed key. The key {1} is X, code 1, on qubit 0.
    const auto unchanged = [&] {
        EXPECT_EQ(letters_of(t), (Letters{{0, 'X'}}));
        EXPECT_EQ(t.m_coef, cd(2, 0));
        EXPECT_EQ(t.get_max_qbit_idx(), 0u);
        EXPECT_EQ(t.m_key.words(), std::vector<uint64_t>{1});
    };
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { t.push_back('Z', top + 1); }), "PauliTerm: qubit index 4194304" + tail);
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { t.push_back(std::size_t{1} << 40, BasePauli(1), 1.0); }),
              "PauliTerm: qubit index 1099511627776" + tail);
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { t.set_max_qbit_idx(top + 1); }), "PauliTerm: qubit index 4194304" + tail);
    unchanged();
    // Products whose span would pass the bound fail before the first letter.
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { t.update_by_tensor(highest); }), "PauliTerm: qubit index 4194304" + tail);
    // 2^23 copies of X0 would end on qubit 8388607, and so would end any more.
    for (const std::size_t n : {std::size_t{23}, std::numeric_limits<std::size_t>::max()})
        EXPECT_EQ(thrown_text<std::invalid_argument>([&] { t.update_by_tensor(n); }), "PauliTerm: qubit index 8388607" + tail) << n;
    unchanged();
}

TEST(PauliTerm, OneLetterConstructor) {
    const PauliTerm x("X");
    EXPECT_EQ(letters_of(x), (Letters{{0, 'X'}}));
    EXPECT_EQ(x.m_coef, cd(1, 0));
    EXPECT_TRUE(PauliTerm("I").m_paulis.empty());

    const std::string too_long =
        "\nError.\n\t<Code Pos>PauliTerm\n\t<Request>input must be \"X\" or \"Y\" or \"Z\" or "
        "\"I\"\n\t<Problem>Here,the input contains more than a char\n";
    EXPECT_EQ(thrown_text([] { PauliTerm("X0"); }), too_long);
    // The text must have exactly one character, so the empty text gets the same message as one
    // that is too long.
    EXPECT_EQ(thrown_text([] { PauliTerm(""); }), too_long);
    // Blank and comma are refused here, while push_back skips them.
    for (const char bad : {'x', ' ', ','})
        EXPECT_EQ(thrown_text([&] { PauliTerm(std::string(1, bad)); }),
                  "\nError.\n\t<Code Pos>PauliOperator\n\t<Request>input must be \"X\" or \"Y\" "
                  "or \"Z\" or \"I\"\n\t<Problem>Here,the input contains the invalid char:" +
                      std::string(1, bad) + "\n");
}

TEST(PauliTerm, PushBackOfCharactersIgnoresSeparatorsAndRejectsOthers) {
    PauliTerm t;
    // The separators on qubits 5 and 6 are dropped together with their index, so the largest index
    // stays 2.
    t.push_back('X', 2);
    t.push_back(' ', 5);
    t.push_back(',', 6);
    t.push_back('Y', 2);  // X*Y = iZ
    EXPECT_EQ(letters_of(t), (Letters{{2, 'Z'}}));
    EXPECT_EQ(t.m_coef, cd(0, 1));
    EXPECT_EQ(t.get_max_qbit_idx(), 2u);

    // The letter has to be checked before the index is used, or the failed call would leave the
    // term spanning up to qubit 9.
    EXPECT_EQ(thrown_text([&] { t.push_back('x', 9); }), invalid_char_message('x'));
    EXPECT_EQ(letters_of(t), (Letters{{2, 'Z'}}));
    EXPECT_EQ(t.get_max_qbit_idx(), 2u);
    EXPECT_EQ(t.m_key.word_count(), 1u);
}

TEST(PauliTerm, LetterConstructorPlacesOneLetter) {
    const PauliTerm t(BasePauli::Y, 5, cd(0, 3));
    EXPECT_EQ(letters_of(t), (Letters{{5, 'Y'}}));
    EXPECT_EQ(t.m_coef, cd(0, 3));
    // An identity letter is not stored, but it still raises the largest index and extends the key.
    // Qubit 40 lies in the second word, which covers 32 to 63.
    const PauliTerm identity(BasePauli::I, 40, 1.0);
    EXPECT_TRUE(identity.m_paulis.empty());
    EXPECT_EQ(identity.get_max_qbit_idx(), 40u);
    EXPECT_EQ(identity.m_key.word_count(), 2u);
}

TEST(PauliTerm, ProductsMatchDenseMatrices) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const auto a = pauli_dense::random_terms(rng, 1, 3)[0];
        const auto b = pauli_dense::random_terms(rng, 1, 3)[0];
        // The terms start from a bare coefficient and get their letters one at a time, so this
        // checks push_back along with the product.
        PauliTerm ta(a.coef), tb(b.coef);
        for (const auto& l : a.letters) ta.push_back(l.second, l.first);
        for (const auto& l : b.letters) tb.push_back(l.second, l.first);
        const PauliTerm product = ta * tb;
        const pauli_dense::Matrix expected =
            pauli_dense::sum_of({a}, 3) * pauli_dense::sum_of({b}, 3);
        // The product is turned back into a matrix from its own letters and coefficient. A wrong
        // phase of i or -1 would therefore show, even with the right letters.
        EXPECT_TRUE(pauli_dense::sum_of({{letters_of(product), product.m_coef}}, 3)
                        .isApprox(expected, 1e-12))
            << "trial " << trial;
        expect_key_matches_letters(product);
        EXPECT_EQ(ta.m_coef, a.coef) << "operator* must not change its left operand";
    }
    // The order matters: XY = iZ but YX = -iZ.
    EXPECT_EQ((PauliTerm("X0", 1.0) * PauliTerm("Y0", 1.0)).m_coef, cd(0, 1));
    EXPECT_EQ((PauliTerm("Y0", 1.0) * PauliTerm("X0", 1.0)).m_coef, cd(0, -1));

    PauliTerm self("X0 Y1", cd(0, 1));
    // The term is its own operand, so the letters being read are also the ones being cancelled.
    // All of them must still be used, and i * i gives -1.
    self.update_by_multiply(self);  // P*P = coef^2 * I
    EXPECT_TRUE(self.m_paulis.empty());
    EXPECT_EQ(self.m_coef, cd(-1, 0));
}

TEST(PauliTerm, TensorProductPutsTheOtherTermAbove) {
    const PauliTerm a("X0", 2.0), b("Z1", cd(0, 1));
    const PauliTerm t = a ^ b;
    // The shift is the full span of the left term: X0 spans one qubit, so Z1 moves to 1 + 1 = 2.
    // The coefficients multiply to 2i.
    EXPECT_EQ(letters_of(t), (Letters{{0, 'X'}, {2, 'Z'}}));
    EXPECT_EQ(t.get_max_qbit_idx(), 2u);
    EXPECT_EQ(t.m_coef, cd(0, 2));

    // Dense check: (a (x) b) = kron(b, a) with a spanning get_max_qbit_idx()+1 qubits.
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 10; ++trial) {
        const auto da = pauli_dense::random_terms(rng, 1, 2)[0];
        const auto db = pauli_dense::random_terms(rng, 1, 3)[0];
        PauliTerm ta(da.coef), tb(db.coef);
        for (const auto& l : da.letters) ta.push_back(l.second, l.first);
        for (const auto& l : db.letters) tb.push_back(l.second, l.first);
        const PauliTerm prod = ta ^ tb;
        // Two qubits and three qubits give five, with highest index 4. If that is wrong, the
        // matrices below would not describe the same layout.
        ASSERT_EQ(prod.get_max_qbit_idx(), 4u);
        const auto expected =
            pauli_dense::kron_high_low(pauli_dense::sum_of({db}, 3), pauli_dense::sum_of({da}, 2));
        EXPECT_TRUE(pauli_dense::sum_of({{letters_of(prod), prod.m_coef}}, 5)
                        .isApprox(expected, 1e-12));
        expect_key_matches_letters(prod);
    }
}

TEST(PauliTerm, TensorPowerDoublesTheStringOnEveryPass) {
    // The argument is a number of doublings: two passes give four copies, and the coefficient is
    // squared each time, 2 to 4 to 16. On a PauliOperator the same argument is the number of
    // copies.
    const PauliTerm t = PauliTerm("X0", 2.0) ^ std::size_t{2};
    EXPECT_EQ(letters_of(t), (Letters{{0, 'X'}, {1, 'X'}, {2, 'X'}, {3, 'X'}}));
    EXPECT_EQ(t.m_coef, cd(16, 0));
    EXPECT_EQ(t.get_max_qbit_idx(), 3u);

    // Z1 spans two qubits, the unused qubit 0 included, so the copy is moved up by two and not
    // packed tightly.
    const PauliTerm gap = PauliTerm("Z1", 1.0) ^ std::size_t{1};
    EXPECT_EQ(letters_of(gap), (Letters{{1, 'Z'}, {3, 'Z'}}));

    PauliTerm same("Y1", 3.0);
    same.update_by_tensor(std::size_t{0});
    EXPECT_EQ(letters_of(same), (Letters{{1, 'Y'}}));
    EXPECT_EQ(same.m_coef, cd(3, 0));
}

TEST(PauliTerm, LargestIndexOnlyRises) {
    PauliTerm t("X2", 1.0);
    // The current index is accepted and changes nothing, so it is a strictly smaller one that is
    // refused.
    t.set_max_qbit_idx(2);
    EXPECT_EQ(t.get_max_qbit_idx(), 2u);
    t.set_max_qbit_idx(5);
    EXPECT_EQ(t.get_max_qbit_idx(), 5u);
    // Raising the index within the same word leaves the key as it was: X has code 1 and qubit 2
    // starts at bit 4.
    EXPECT_EQ(t.m_key.words(), std::vector<uint64_t>{uint64_t{1} << 4});
    EXPECT_EQ(thrown_text([&] { t.set_max_qbit_idx(4); }),
              "\nError: \t<Code Pos> PauliOperator PauliTerm::set_max_qbit_idx\n"
              "\t<Requestment>new max_qbit_idx must larger than old.\n"
              "\t<Problem> Here new max_qbit_idx small than old.\n");
    EXPECT_EQ(t.get_max_qbit_idx(), 5u);
}

TEST(PauliTerm, EqualityToleratesSmallCoefficientDifferences) {
    // The two cases at the limit start from 0 because the difference is then exactly 0.0001.
    // Starting from 1, rounding in the sum would decide the outcome.
    const struct {
        cd a, b;
        bool equal;
    } cases[] = {
        {{1, 0}, {1 + 0.5e-4, 0}, true},
        {{1, 0}, {1 + 2e-4, 0}, false},
        {{0, 0}, {0.0001, 0}, false},  // exactly the tolerance counts as different
        {{0, 0}, {0, 0.0001}, false},
        {{1, 1}, {1, 1 - 0.5e-4}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PauliTerm("X0", c.a).is_equal_with(PauliTerm("X0", c.b)), c.equal)
            << c.a << " vs " << c.b;
    EXPECT_FALSE(PauliTerm("X0", 1.0).is_equal_with(PauliTerm("X1", 1.0)));
}

TEST(PauliTerm, TextForms) {
    PauliTerm t("X0 Z2", 2.0);
    // With true the highest qubit is printed on the left, with false qubit 0 is. The order label
    // in the text changes along with it.
    EXPECT_EQ(t.to_string_with_I(true), "coef = 2 + 0j, order = AB_is_A1_B0,  paulis = ZIX\n");
    EXPECT_EQ(t.to_string_with_I(false), "coef = 2 + 0j, order = AB_is_A0_B1,  paulis = XIZ\n");
    EXPECT_EQ(t.to_string_without_I(false), "coef = 2 + 0j,  paulis = X0 Z2 \n");
    EXPECT_EQ(t.to_string_without_I(true), "coef = 2 + 0j,  paulis = Z2 X0 \n");
    // The first flag asks for the identity letters and the second for the reversed order, so this
    // is the plain XIZ behind the given prefix.
    EXPECT_EQ(t.paulis_str(">", true, false), ">XIZ");

    // The plus is written when the imaginary part is at least zero. Minus zero passes that test
    // and gives "+ -0", while NaN fails it and gets no plus. Numbers are cut to six significant
    // digits.
    const struct {
        cd coef;
        const char* text;
    } coefs[] = {
        {{1, 0}, "1 + 0j"},
        {{0.5, -0.25}, "0.5 -0.25j"},
        {{1, -0.0}, "1 + -0j"},
        {{1.0 / 3, 1e-7}, "0.333333 + 1e-07j"},
        {{0, std::numeric_limits<double>::quiet_NaN()}, "0 nanj"},
    };
    for (const auto& c : coefs) {
        PauliTerm term("X0", 1.0);
        term.m_coef = c.coef;  // set directly: multiplying by 1 would turn -0 into 0
        EXPECT_EQ(term.coef_str(""), c.text);
    }
    EXPECT_EQ(PauliTerm("X0", 1.0).coef_str("c="), "c=1 + 0j");
}

}  // namespace
