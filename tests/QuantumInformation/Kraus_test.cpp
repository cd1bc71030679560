// Kraus channels as containers: constructors, push_back, append and clear
// under one set of size rules (nothing mismatched is accepted or dropped
// silently), the exact text form and error texts, copies, and the element-wise
// equality of channels.
#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "QuantumInformation/Chi.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/Kraus.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3::QuantumInformation;
using Eigen::MatrixXcd;
using cd = std::complex<double>;
using Op = Matrix<cd>;

// Constructors, emplace_back and append are expected to fail with this same text, which names
// push_back whichever of them was called.
const std::string kPushBackError =
    "\nError: \t<Code Pos> Kraus Kraus::push_back\n"
    "\t<Requestment> Dim of input should be same with existing Kraus.\n"
    "\t<Problem> Dim of input is different from existing Kraus.\n";

// The first row fixes the column count, so there must be at least one row and all rows must have
// its length.
MatrixXcd dense(std::initializer_list<std::initializer_list<cd>> rows) {
    MatrixXcd m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(rows.begin()->size()));
    Eigen::Index r = 0;
    for (const auto& row : rows) {
        Eigen::Index c = 0;
        for (const cd v : row) m(r, c++) = v;
        ++r;
    }
    return m;
}

const MatrixXcd kX = dense({{0, 1}, {1, 0}});
const MatrixXcd kZ = dense({{1, 0}, {0, -1}});
const MatrixXcd kI4 = MatrixXcd::Identity(4, 4);

// Operators compared exactly: totals, shape, entries.
void expect_ops(const std::vector<Op>& got, const std::vector<MatrixXcd>& expected) {
    // A fatal check, so the loop below never indexes past the shorter list. It leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].to_eigen(), expected[k]) << "operator " << k;
}

// Output dimension is the row count and input dimension the column count, since an operator maps
// input vectors to output vectors. A 2 x 4 operator gives 2 and 4.
void expect_dims(const Kraus& k, std::size_t d_out, std::size_t d_in) {
    EXPECT_EQ(k.get_output_dim(), d_out);
    EXPECT_EQ(k.get_input_dim(), d_in);
}

TEST(Kraus, EmptyChannelAndItsText) {
    const Kraus k;
    // Dimensions 0 and 0 mark a channel with no operators, whose size is still open.
    expect_dims(k, 0, 0);
    EXPECT_TRUE(k.left().empty());
    EXPECT_TRUE(k.right().empty());
    EXPECT_EQ(k.representation(), 0);
    EXPECT_EQ(k.to_string(true), "[Kraus:\n[Kraus_left:\n]\n[Kraus_right:\n]\n]\n");
    EXPECT_EQ(k.to_string(false), "[Kraus:[Kraus_left:][Kraus_right:]]");
}

TEST(Kraus, TextOfBothLists) {
    Kraus k;
    k.push_back(Op(MatrixXcd::Identity(2, 2)), Kraus::LEFT);
    k.push_back(Op(kX), Kraus::LEFT);
    k.push_back(Op(kZ), Kraus::RIGHT);
    // The imaginary part is printed after a fixed plus sign, so -2 - 1i reads "-2+-1j".
    k.push_back(Op(dense({{0.5, cd(-2, -1)}, {0, 1}})), Kraus::RIGHT);
    const std::string i_lines = "[ [1+0j 0+0j]\n[0+0j 1+0j]\n] ";
    const std::string x_lines = "[ [0+0j 1+0j]\n[1+0j 0+0j]\n] ";
    const std::string z_lines = "[ [1+0j 0+0j]\n[0+0j -1+0j]\n] ";
    const std::string m_lines = "[ [0.5+0j -2+-1j]\n[0+0j 1+0j]\n] ";
    // The separators differ between the lists: a right operator that is followed by another has an
    // extra space before the line break, a left one has not.
    EXPECT_EQ(k.to_string(true), "[Kraus:\n[Kraus_left:\n" + i_lines + "\n" + x_lines + "\n]\n[Kraus_right:\n" + z_lines +
                                     " \n" + m_lines + "\n]\n]\n");

    Kraus one_left;  // one left and two right operators, as push_back builds them
    one_left.push_back(Op(MatrixXcd::Identity(2, 2)), Kraus::LEFT);
    one_left.push_back(Op(kZ), Kraus::RIGHT);
    one_left.push_back(Op(kX), Kraus::RIGHT);
    // The one-line form puts a space where the other has a line break inside the lists. That
    // leaves three spaces between the two right operators and two after the last.
    EXPECT_EQ(one_left.to_string(false), "[Kraus:[Kraus_left:[ [1+0j 0+0j] [0+0j 1+0j] ]  ][Kraus_right:"
                                         "[ [1+0j 0+0j] [0+0j -1+0j] ]   [ [0+0j 1+0j] [1+0j 0+0j] ]  ]]");
}

TEST(Kraus, ConstructorsTakeTheFirstOperatorsSize) {
    const MatrixXcd wide = dense({{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Braces around the argument keep this a variable; with Op(wide) in parentheses the line would
    // declare a function.
    const Kraus from_matrix(Op{wide});
    expect_dims(from_matrix, 2, 4);
    expect_ops(from_matrix.left(), {wide});

    const Kraus from_dense(wide);
    EXPECT_TRUE(from_dense.is_equal_with(from_matrix));

    const Kraus list(std::vector<Op>{Op(kX), Op(kZ)});
    expect_dims(list, 2, 2);
    expect_ops(list.left(), {kX, kZ});
    EXPECT_TRUE(list.right().empty());

    // Dense operators keep the shape the dense conversion picks.
    const Kraus dense_list(std::vector<MatrixXcd>{MatrixXcd::Identity(2, 2), kZ});
    // The shape is chosen for each operator by itself: the identity is recognised from its values,
    // while Z in the same list is plain SQUARE.
    EXPECT_EQ(dense_list.left()[0].shape(), IDENTITY);
    EXPECT_EQ(dense_list.left()[1].shape(), SQUARE);

    const Kraus pairs(std::vector<MatrixXcd>{kX, kZ}, std::vector<MatrixXcd>{kZ, kX});
    expect_ops(pairs.left(), {kX, kZ});
    expect_ops(pairs.right(), {kZ, kX});

    // A right list alone is kept, not dropped; it sets the dimensions.
    const Kraus right_only(std::vector<MatrixXcd>{}, std::vector<MatrixXcd>{kI4});
    expect_dims(right_only, 4, 4);
    EXPECT_TRUE(right_only.left().empty());
    EXPECT_EQ(right_only.right().size(), 1u);

    // An empty list is no error. It gives the same 0 and 0 dimensions as the default constructor.
    const Kraus none(std::vector<Op>{});
    expect_dims(none, 0, 0);
}

TEST(Kraus, ConstructorsRefuseMismatchedOperators) {
    const MatrixXcd two = MatrixXcd::Identity(2, 2);
    expect_runtime_error([&] { Kraus(std::vector<MatrixXcd>{two, kI4}); }, kPushBackError);
    expect_runtime_error([&] { Kraus(std::vector<Op>{Op(two), Op(kI4)}); }, kPushBackError);
    // All three operators are 2 x 2. What is refused is the count, two left operators against one
    // right, and the text is still the one about dimensions.
    expect_runtime_error([&] { Kraus(std::vector<MatrixXcd>{kX, kZ}, std::vector<MatrixXcd>{two}); }, kPushBackError);
    // The counts match here, but the right operator is 4 x 4 while the left list has set the size
    // to 2 x 2.
    expect_runtime_error([&] { Kraus(std::vector<MatrixXcd>{two}, std::vector<MatrixXcd>{kI4}); }, kPushBackError);
    // With no left operators the first right one sets the size, and the second must follow it.
    expect_runtime_error([&] { Kraus(std::vector<Op>{}, std::vector<Op>{Op(two), Op(kI4)}); }, kPushBackError);
}

TEST(Kraus, PushBackChecksEverySizeAfterTheFirst) {
    Kraus k;
    EXPECT_TRUE(k.push_back(Op(kX), Kraus::LEFT));
    expect_dims(k, 2, 2);
    EXPECT_TRUE(k.emplace_back(Op(kZ), Kraus::LEFT));
    const Kraus before = k;
    expect_runtime_error([&] { k.push_back(Op(kI4), Kraus::LEFT); }, kPushBackError);
    // The other list follows the same dimensions.
    expect_runtime_error([&] { k.push_back(Op(kI4), Kraus::RIGHT); }, kPushBackError);
    // The size is checked for an unnamed position value too, before that value can select a list.
    expect_runtime_error([&] { k.emplace_back(Op(kI4), static_cast<Kraus::POS>(7)); }, kPushBackError);
    // None of the three refusals may leave a partly added operator or changed dimensions behind.
    EXPECT_TRUE(k.is_equal_with(before));
    expect_dims(k, 2, 2);
    // Any value other than LEFT selects the right list.
    EXPECT_TRUE(k.push_back(Op(kZ), static_cast<Kraus::POS>(7)));
    EXPECT_EQ(k.right().size(), 1u);

    // Clearing also resets the dimensions to 0, which is why a 4 x 4 operator is accepted next in
    // a channel that held 2 x 2 ones.
    k.clear();
    expect_dims(k, 0, 0);
    EXPECT_TRUE(k.left().empty() && k.right().empty());
    EXPECT_TRUE(k.push_back(Op(kI4), Kraus::RIGHT));
    expect_dims(k, 4, 4);
}

TEST(Kraus, AppendChecksEverythingFirst) {
    Kraus k(std::vector<MatrixXcd>{kX, kZ});
    // Source and target are the same object here, so append must not read a list that grows as it
    // copies. Two left operators become exactly four, in the original order repeated.
    EXPECT_TRUE(k.append(k));  // itself: both lists doubled
    expect_ops(k.left(), {kX, kZ, kX, kZ});

    const Kraus other_dims(kI4);
    expect_runtime_error([&] { k.append(other_dims); }, kPushBackError);
    Kraus empty;
    // Unlike push_back, append does not let an empty channel take its size from the input: 0 is
    // compared with 2 and refused.
    expect_runtime_error([&] { empty.append(k); }, kPushBackError);  // dimensions 0 and 0 differ
    expect_dims(empty, 0, 0);

    // A paired channel and a single-list one would leave lists of different lengths.
    Kraus paired(std::vector<MatrixXcd>{kX}, std::vector<MatrixXcd>{kZ});
    const Kraus before = paired;
    // Accepting this would give two left operators and one right, although the sizes are all 2 x
    // 2.
    expect_runtime_error([&] { paired.append(Kraus(kX)); }, kPushBackError);
    EXPECT_TRUE(paired.is_equal_with(before));
    EXPECT_TRUE(paired.append(Kraus(std::vector<MatrixXcd>{kZ}, std::vector<MatrixXcd>{kX})));
    expect_ops(paired.left(), {kX, kZ});
    expect_ops(paired.right(), {kZ, kX});
}

TEST(Kraus, CopiesAreIndependent) {
    const Kraus source(std::vector<MatrixXcd>{kX}, std::vector<MatrixXcd>{kZ});
    Kraus copy = source;
    EXPECT_TRUE(copy.is_equal_with(source));
    // push_back may leave the lists uneven, here two left and one right, where append would
    // refuse. The source must still hold one left operator.
    copy.push_back(Op(kZ), Kraus::LEFT);
    EXPECT_FALSE(copy.is_equal_with(source));
    EXPECT_EQ(source.left().size(), 1u);

    const QuantumChannel& as_channel = source;
    // Passing a base class reference selects the converting constructor; a Kraus argument would
    // select the copy constructor.
    const Kraus converted(as_channel);  // the converting constructor copies both lists
    EXPECT_TRUE(converted.is_equal_with(source));
    expect_ops(converted.right(), {kZ});
}

TEST(ChannelEquality, ComparesOperatorsElementWise) {
    const Kraus xz(std::vector<MatrixXcd>{kX, kZ});
    EXPECT_FALSE(xz.is_equal_with(Kraus(std::vector<MatrixXcd>{kZ, kX})));  // order counts
    // The left lists are equal. An empty right list is not treated as a copy of the left one, so
    // the channels differ.
    EXPECT_FALSE(xz.is_equal_with(Kraus(std::vector<MatrixXcd>{kX, kZ}, std::vector<MatrixXcd>{kX, kZ})));

    const auto shifted = [](cd by) {
        MatrixXcd m = kX;
        m(0, 0) += by;  // a zero element, so the difference is exactly `by`
        return Kraus(m);
    };
    const Kraus x(kX);
    // Real and imaginary parts are each compared with a tolerance: a difference of 0.5e-4 is
    // accepted, and 1e-4 is already too much.
    EXPECT_TRUE(x.is_equal_with(shifted(0.5e-4)));
    EXPECT_TRUE(x.is_equal_with(shifted(cd(0, 0.5e-4))));
    EXPECT_FALSE(x.is_equal_with(shifted(1e-4)));
    EXPECT_FALSE(x.is_equal_with(shifted(cd(0, 1e-4))));
    const Kraus nan = shifted(std::numeric_limits<double>::quiet_NaN());
    // Comparisons with NaN are false, so a channel that holds one is not even equal to itself.
    EXPECT_FALSE(nan.is_equal_with(nan));

    // Same values, other shapes: IDENTITY from the dense test, SQUARE once written.
    Op square(MatrixXcd::Identity(2, 2));
    square.set_shape(SQUARE);
    // The elements are identical; only the stored shape differs, and that is enough to make the
    // channels unequal.
    EXPECT_FALSE(Kraus(MatrixXcd::Identity(2, 2)).is_equal_with(Kraus(square)));
}

TEST(ChannelEquality, OtherDimensionsOrRepresentations) {
    const Kraus x(kX);
    const Choi choi(x);
    const Chi chi(x);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(x.is_equal_with(Kraus(kI4)));
    // The cast calls the comparison through the base class. These two differ in both dimensions
    // and representation, so the silence shows which check comes first.
    EXPECT_FALSE(static_cast<const QuantumChannel&>(Choi(Kraus(kI4))).is_equal_with(chi));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // dimensions first, no warning

    // Reading the captured text ended the first capture, so the next comparison needs its own.
    testing::internal::CaptureStderr();
    // Both were built from the same X channel and have equal dimensions, so the comparison gets as
    // far as the representations and prints the warning.
    EXPECT_FALSE(static_cast<const QuantumChannel&>(choi).is_equal_with(chi));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warrning: QuantumChannel | is_equal_with | This function is just for compare inner data of same type "
              "QuantumChannel. Returned false.\n");
}

}  // namespace
