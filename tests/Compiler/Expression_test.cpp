// Values of expression nodes in all four getters, worked out by hand, and
// the failures: every one ends in an exception, never in the process ending.
#include "Compiler/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

using namespace CompilerParser;
using E = std::shared_ptr<Expression>;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// A negative result appears in the unsigned column as its two's complement bits, so the rows write
// small negatives as offsets from this value: -1 is kUMax, -3 is kUMax - 2.
constexpr std::uint64_t kUMax = std::numeric_limits<std::uint64_t>::max();
// These are the bits of kMin read as unsigned, which is why rows that expect kMin from getSInt
// often expect kTwo63 from getUInt.
constexpr std::uint64_t kTwo63 = std::uint64_t{1} << 63;
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

// check() tells the failure kinds apart by comparing the thrown text with these two strings in
// full, so they must match the library's wording down to the trailing newline.
const std::string kNotValidText = "Statement | The expression is not valid or not be supported. Exit. \n";
const std::string kDivisionText = "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n";

E I(std::int64_t v) { return Constant::integer(v, v < 0); }  // signed when written with a minus sign
E F(double v) { return Constant::floating(v); }
E B(bool v) { return Constant::boolean(v); }
E Id(const std::string& name) { return std::make_shared<IdentifierExpression>(name); }
// The operator comes first here, as in Bn, although the UnaryExpression constructor takes the
// operand first.
E U(int op, E x) { return std::make_shared<UnaryExpression>(x, op); }
E Bn(int op, E l, E r) { return std::make_shared<BinaryExpression>(op, l, r); }

// BadVariant stands for std::bad_variant_access, the other three for a std::runtime_error. NoValue
// is what remains when the text is neither of the two known ones, and check() then tests how that
// text begins.
enum class Fail { NotValid, Division, BadVariant, NoValue };

// One column of a row: exactly one of value and failure is set, depending on which constructor
// ran. Both constructors are implicit, so a table can mix plain numbers and Fail values. Fail is a
// scoped enum and does not convert to a number, so a failure cannot end up in value.
template <class T>
struct Expect {
    Expect(T v) : value(v) {}  // NOLINT: rows read best without wrapping
    Expect(Fail f) : failure(f) {}  // NOLINT
    std::optional<T> value;
    std::optional<Fail> failure;
};

// The tables fill this as an aggregate, so the member order is the column order: getFP, getSInt,
// getUInt, getBool. Swapping si and ui would still compile for many rows and test the wrong
// getter.
struct Row {
    const char* name;
    E e;
    Expect<double> fp;
    Expect<std::int64_t> si;
    Expect<std::uint64_t> ui;
    Expect<bool> b;
};

// Runs one getter with both streams captured, sorts its outcome into a value or a Fail, and
// compares that with the column. The ASSERT macros return from this function only, so the
// remaining getters and rows still run after a mismatch.
template <class T, class G>
void check(const Row& row, const std::string& getter, const Expect<T>& want, G&& get) {
    SCOPED_TRACE(std::string(row.name) + " " + getter);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::optional<Fail> failed;
    std::string what;
    std::optional<T> got;
    try {
        got = get();
    } catch (const std::bad_variant_access&) {
        // std::bad_variant_access does not derive from std::runtime_error, so it needs its own
        // handler. An exception of another type leaves check() and fails the whole test.
        failed = Fail::BadVariant;
    } catch (const std::runtime_error& e) {
        what = e.what();
        failed = what == kNotValidText ? Fail::NotValid : what == kDivisionText ? Fail::Division : Fail::NoValue;
    }
    // Both captures end before the first assertion. Otherwise googletest's own messages would be
    // swallowed, and an early return would leave a capture open when the next getter starts one.
    // The stdout text is dropped here; the tests of identifiers and operand order look at it.
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (want.failure) {
        ASSERT_TRUE(failed.has_value()) << "no exception";
        EXPECT_EQ(*failed, *want.failure) << what;
        // The failure line is written once, with the thrown text.
        if (*failed == Fail::NotValid || *failed == Fail::Division) {
            EXPECT_EQ(err, what);
        }
        if (*failed == Fail::NoValue) {
            // rfind with position 0 asks whether the text starts with the prefix. This keeps the
            // catch-all kind honest: an unrelated runtime_error fails here.
            EXPECT_EQ(what.rfind("Error: <Pos>:IdentifierExpression ", 0), 0u) << what;
        }
        return;
    }
    ASSERT_FALSE(failed.has_value()) << what;
    // A getter that returns a value must not have reported a failure on the way.
    EXPECT_EQ(err, "");
    if constexpr (std::is_same_v<T, double>) {
        // NaN compares unequal to itself, so EXPECT_DOUBLE_EQ would reject even the right answer.
        // That macro also allows a few units in the last place and takes 0.0 and -0.0 as equal, so
        // a 0.0 in the tables does not fix the sign.
        if (std::isnan(*want.value)) {
            EXPECT_TRUE(std::isnan(*got)) << *got;
        } else {
            EXPECT_DOUBLE_EQ(*got, *want.value);
        }
    } else {
        EXPECT_EQ(*got, *want.value);
    }
}

void check_row(const Row& r) {
    check(r, "getFP", r.fp, [&] { return r.e->getFP(); });
    check(r, "getSInt", r.si, [&] { return r.e->getSInt(); });
    check(r, "getUInt", r.ui, [&] { return r.e->getUInt(); });
    check(r, "getBool", r.b, [&] { return r.e->getBool(); });
}

using BE = BinaryExpression;
using UE = UnaryExpression;
constexpr Fail kNotValid = Fail::NotValid;
constexpr Fail kDivision = Fail::Division;
constexpr Fail kBadVariant = Fail::BadVariant;
constexpr Fail kNoValue = Fail::NoValue;

// Floating constants lose their fraction towards zero: -2.7 gives -2, and getUInt gives the bits
// of that, kUMax - 1. Values out of range saturate. NaN is 0 as an integer but true as a truth
// value. A boolean constant answers getBool alone.
TEST(ExpressionValues, Constants) {
    const Row rows[] = {
        {"7", I(7), 7.0, 7, 7u, true},
        {"-3", I(-3), -3.0, -3, kUMax - 2, true},
        {"0", I(0), 0.0, 0, 0u, false},
        {"2.7", F(2.7), 2.7, 2, 2u, true},
        {"-2.7", F(-2.7), -2.7, -2, kUMax - 1, true},  // the bits of -2
        {"0.0", F(0.0), 0.0, 0, 0u, false},
        {"1e300", F(1e300), 1e300, kMax, kUMax, true},  // saturated
        {"-1e300", F(-1e300), -1e300, kMin, kTwo63, true},
        {"NaN", F(kNaN), kNaN, 0, 0u, true},
        {"true", B(true), kBadVariant, kBadVariant, kBadVariant, true},
        {"false", B(false), kBadVariant, kBadVariant, kBadVariant, false},
    };
    for (const auto& r : rows) check_row(r);
}

// Each getter works in its own number type from the operands up instead of converting one shared
// result. For -4 * 2.5, getFP gives -10, while getSInt first cuts 2.5 to 2 and gives -8. For -7 /
// 2, getUInt halves 2^64 - 7 and gives 9223372036854775804.
TEST(ExpressionValues, Arithmetic) {
    // Integer sums, differences and products wrap: 2^62 * 4 is 2^64, hence 0. Powers saturate
    // instead, as 10 ^ 100 shows. INT64_MIN / -1 has no signed result and counts as a division
    // failure, yet unsigned it is 2^63 / (2^64 - 1), which is 0. The remainder of the same pair is
    // 0 when signed and 2^63 when unsigned.
    const Row rows[] = {
        {"7 / 2", Bn(BE::Divide, I(7), I(2)), 3.5, 3, 3u, kNotValid},
        {"-7 / 2", Bn(BE::Divide, I(-7), I(2)), -3.5, -3, 9223372036854775804u, kNotValid},
        {"1 / 0", Bn(BE::Divide, I(1), I(0)), kDivision, kDivision, kDivision, kNotValid},
        {"1.0 / 0.0", Bn(BE::Divide, F(1), F(0)), kDivision, kDivision, kDivision, kNotValid},
        {"1 / -0.0", Bn(BE::Divide, I(1), F(-0.0)), kDivision, kDivision, kDivision, kNotValid},
        // 0.5 is 0 as an integer.
        {"1 / 0.5", Bn(BE::Divide, I(1), F(0.5)), 2.0, kDivision, kDivision, kNotValid},
        // A NaN divisor is not zero.
        {"1 / sqrt(-1)", Bn(BE::Divide, I(1), U(UE::Sqrt, I(-1))), kNaN, kDivision, 0u, kNotValid},
        {"INT64_MIN / -1", Bn(BE::Divide, I(kMin), I(-1)), 9223372036854775808.0, kDivision, 0u, kNotValid},
        {"INT64_MIN / 1", Bn(BE::Divide, I(kMin), I(1)), -9223372036854775808.0, kMin, kTwo63, kNotValid},
        {"2 ^ 10", Bn(BE::Power, I(2), I(10)), 1024.0, 1024, 1024u, kNotValid},
        {"2 ^ 0.5", Bn(BE::Power, I(2), F(0.5)), 1.4142135623730951, 1, 1u, kNotValid},
        {"2 ^ -1", Bn(BE::Power, I(2), I(-1)), 0.5, 0, kUMax, kNotValid},
        {"10 ^ 100", Bn(BE::Power, I(10), I(100)), 1e100, kMax, kUMax, kNotValid},
        {"3 + 4", Bn(BE::Add, I(3), I(4)), 7.0, 7, 7u, kNotValid},
        {"3 - 5", Bn(BE::Subtract, I(3), I(5)), -2.0, -2, kUMax - 1, kNotValid},
        {"-4 * 2.5", Bn(BE::Multiply, I(-4), F(2.5)), -10.0, -8, kUMax - 7, kNotValid},
        {"INT64_MAX + 1", Bn(BE::Add, I(kMax), I(1)), 9223372036854775808.0, kMin, kTwo63, kNotValid},
        {"INT64_MIN - 1", Bn(BE::Subtract, I(kMin), I(1)), -9223372036854775808.0, kMax, kTwo63 - 1, kNotValid},
        {"2^62 * 4", Bn(BE::Multiply, I(std::int64_t{1} << 62), I(4)), 18446744073709551616.0, 0, 0u, kNotValid},
        {"-7 % 2", Bn(BE::Remainder, I(-7), I(2)), -1.0, -1, 1u, kNotValid},
        {"7 % -2", Bn(BE::Remainder, I(7), I(-2)), 1.0, 1, 7u, kNotValid},
        {"5 % 0", Bn(BE::Remainder, I(5), I(0)), kDivision, kDivision, kDivision, kNotValid},
        {"INT64_MIN % -1", Bn(BE::Remainder, I(kMin), I(-1)), 0.0, 0, kTwo63, kNotValid},
    };
    for (const auto& r : rows) check_row(r);
}

// getFP returns the signed integer result as a double, so 1 << 63 is -2^63 there. Right shifts
// differ by getter: -8 >> 1 keeps the sign in getSInt and gives -4, while getUInt shifts in a zero
// and gives 2^63 - 4. The unary ~ has a truth value, unlike the binary operators here.
TEST(ExpressionValues, ShiftsAndBits) {
    const Row rows[] = {
        {"1 << 63", Bn(BE::ShiftLeft, I(1), I(63)), -9223372036854775808.0, kMin, kTwo63, kNotValid},
        {"1 << 64", Bn(BE::ShiftLeft, I(1), I(64)), 1.0, 1, 1u, kNotValid},  // low six bits of the count
        {"3 << 65", Bn(BE::ShiftLeft, I(3), I(65)), 6.0, 6, 6u, kNotValid},
        {"-8 >> 1", Bn(BE::ShiftRight, I(-8), I(1)), -4.0, -4, 9223372036854775804u, kNotValid},
        {"-1 << 1", Bn(BE::ShiftLeft, I(-1), I(1)), -2.0, -2, kUMax - 1, kNotValid},
        {"12 & 10", Bn(BE::BitwiseAnd, I(12), I(10)), 8.0, 8, 8u, kNotValid},
        {"12 ^ 10", Bn(BE::BitwiseXor, I(12), I(10)), 6.0, 6, 6u, kNotValid},
        {"12 | 10", Bn(BE::BitwiseOr, I(12), I(10)), 14.0, 14, 14u, kNotValid},
        {"~5", U(UE::BitwiseNot, I(5)), -6.0, -6, kUMax - 5, true},
        {"~-1", U(UE::BitwiseNot, I(-1)), 0.0, 0, 0u, false},
    };
    for (const auto& r : rows) check_row(r);
}

// The same comparison can differ between getters because the operands are converted first. NaN < 1
// is false for doubles, but NaN is 0 as an integer, and 0 < 1 holds. In the last row the numbers 1
// and 1 are equal, yet getBool asks the inner comparisons for truth values, which they refuse.
TEST(ExpressionValues, ComparisonsHaveNoTruthValue) {
    const Row rows[] = {
        {"1 < 2", Bn(BE::Less, I(1), I(2)), 1.0, 1, 1u, kNotValid},
        {"2 <= 1", Bn(BE::LessEqual, I(2), I(1)), 0.0, 0, 0u, kNotValid},
        {"-1 > 1", Bn(BE::Greater, I(-1), I(1)), 0.0, 0, 1u, kNotValid},  // unsigned: 2^64-1 > 1
        {"1 >= 1", Bn(BE::GreaterEqual, I(1), I(1)), 1.0, 1, 1u, kNotValid},
        {"2.5 < 2.7", Bn(BE::Less, F(2.5), F(2.7)), 1.0, 0, 0u, kNotValid},  // integers 2 and 2
        // Equality compares numbers, except in getBool, which compares
        // truth values: 3 and 5 are both true.
        {"3 == 5", Bn(BE::Equal, I(3), I(5)), 0.0, 0, 0u, true},
        {"3 != 5", Bn(BE::NotEqual, I(3), I(5)), 1.0, 1, 1u, false},
        {"0 != 5", Bn(BE::NotEqual, I(0), I(5)), 1.0, 1, 1u, true},
        {"NaN == NaN", Bn(BE::Equal, F(kNaN), F(kNaN)), 0.0, 1, 1u, true},
        {"NaN != NaN", Bn(BE::NotEqual, F(kNaN), F(kNaN)), 1.0, 0, 0u, false},
        {"NaN < 1", Bn(BE::Less, F(kNaN), I(1)), 0.0, 1, 1u, kNotValid},
        {"(1 < 2) == (3 < 4)", Bn(BE::Equal, Bn(BE::Less, I(1), I(2)), Bn(BE::Less, I(3), I(4))), 1.0, 1, 1u,
         kNotValid},
    };
    for (const auto& r : rows) check_row(r);
}

// Reading x would throw, so the rows with x pass only if the right operand is skipped. LogicalNot
// asks its operand for getBool in all four getters: !true therefore works everywhere, and !(1 < 2)
// fails everywhere. In true && false, getFP wants integers, which a boolean constant does not
// hold, while getSInt uses truth values and gives 0.
TEST(ExpressionValues, LogicalOperators) {
    const Row rows[] = {
        // The right operand is not read when the left decides.
        {"0 && x", Bn(BE::LogicalAnd, I(0), Id("x")), 0.0, 0, kNotValid, false},
        {"1 || x", Bn(BE::LogicalOr, I(1), Id("x")), 1.0, 1, kNotValid, true},
        {"1 && 0", Bn(BE::LogicalAnd, I(1), I(0)), 0.0, 0, kNotValid, false},
        {"2 && 3", Bn(BE::LogicalAnd, I(2), I(3)), 1.0, 1, kNotValid, true},
        {"0 || 0", Bn(BE::LogicalOr, I(0), I(0)), 0.0, 0, kNotValid, false},
        // getFP reads integers (0.5 is 0), getSInt truth values (0.5 is true).
        {"0 || 0.5", Bn(BE::LogicalOr, I(0), F(0.5)), 0.0, 1, kNotValid, true},
        {"!0", U(UE::LogicalNot, I(0)), 1.0, 1, 1u, true},
        {"!5", U(UE::LogicalNot, I(5)), 0.0, 0, 0u, false},
        {"!true", U(UE::LogicalNot, B(true)), 0.0, 0, 0u, false},
        {"!(1 < 2)", U(UE::LogicalNot, Bn(BE::Less, I(1), I(2))), kNotValid, kNotValid, kNotValid, kNotValid},
        {"true && false", Bn(BE::LogicalAnd, B(true), B(false)), kBadVariant, 0, kNotValid, false},
    };
    for (const auto& r : rows) check_row(r);
}

// The truth value of a function comes from its floating result: sin(pi) is a tiny nonzero double
// and so true, although the integer getters fail on pi. For sqrt(-1), getUInt takes the root of
// 2^64 - 1, which rounds to 2^64 as a double, giving 2^32. Negating INT64_MIN wraps back to itself
// in getSInt. Operator numbers outside the known set are refused by every getter.
TEST(ExpressionValues, NegationAndFunctions) {
    const double pi = 3.141592653589793;
    const Row rows[] = {
        {"-(3)", U(UE::Negate, I(3)), -3.0, -3, kUMax - 2, true},
        {"-(0)", U(UE::Negate, I(0)), 0.0, 0, 0u, false},
        {"-(INT64_MIN)", U(UE::Negate, I(kMin)), 9223372036854775808.0, kMin, kTwo63, true},
        {"-(2.5)", U(UE::Negate, F(2.5)), -2.5, -2, kUMax - 1, true},
        {"-true", U(UE::Negate, B(true)), kBadVariant, kBadVariant, kBadVariant, kBadVariant},
        {"sqrt(-1)", U(UE::Sqrt, I(-1)), kNaN, 0, 4294967296u, true},  // unsigned: sqrt(2^64 - 1)
        {"sqrt(16)", U(UE::Sqrt, I(16)), 4.0, 4, 4u, true},
        {"sin(pi)", U(UE::Sin, Id("pi")), std::sin(pi), kNoValue, kNoValue, true},
        {"cos(0)", U(UE::Cos, I(0)), 1.0, 1, 1u, true},
        {"tan(1)", U(UE::Tan, I(1)), std::tan(1.0), 1, 1u, true},
        {"exp(1)", U(UE::Exp, I(1)), std::exp(1.0), 2, 2u, true},
        {"exp(1000)", U(UE::Exp, I(1000)), kInf, kMax, kUMax, true},
        {"ln(0)", U(UE::Ln, I(0)), -kInf, kMin, kTwo63, true},
        {"ln(1)", U(UE::Ln, I(1)), 0.0, 0, 0u, false},
        {"unary 3", U(UE::NoOp, I(1)), kNotValid, kNotValid, kNotValid, kNotValid},
        {"unary 10", U(10, I(1)), kNotValid, kNotValid, kNotValid, kNotValid},
        {"unary -1", U(-1, I(1)), kNotValid, kNotValid, kNotValid, kNotValid},
        {"binary 19", Bn(19, I(1), I(1)), kNotValid, kNotValid, kNotValid, kNotValid},
        {"binary -1", Bn(-1, I(1), I(1)), kNotValid, kNotValid, kNotValid, kNotValid},
    };
    for (const auto& r : rows) check_row(r);
}

// Only the spellings pi and PI carry a value, and only in getFP. The integer getters of pi / 2
// therefore fail with the identifier's own error, while getBool gives the operator's refusal.
TEST(ExpressionValues, Identifiers) {
    const double pi = 3.141592653589793;
    const Row rows[] = {
        {"pi", Id("pi"), pi, kNoValue, kNoValue, kNoValue},
        {"PI", Id("PI"), pi, kNoValue, kNoValue, kNoValue},
        {"Pi", Id("Pi"), kNoValue, kNoValue, kNoValue, kNoValue},
        {"pi / 2", Bn(BE::Divide, Id("pi"), I(2)), pi / 2, kNoValue, kNoValue, kNotValid},
    };
    for (const auto& r : rows) check_row(r);
}

// The thrown text and the printed line differ in their separators, so both are compared in full.
// The report goes to stdout, unlike the operator failures, which go to stderr.
TEST(ExpressionValues, IdentifierWritesItsTwoLinesAndThrows) {
    for (const std::string getter : {"getFP", "getBool", "getSInt", "getUInt"}) {
        const IdentifierExpression x("theta");
        testing::internal::CaptureStdout();
        try {
            if (getter == "getFP") x.getFP();
            if (getter == "getBool") x.getBool();
            if (getter == "getSInt") x.getSInt();
            if (getter == "getUInt") x.getUInt();
            ADD_FAILURE() << getter;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Error: <Pos>:IdentifierExpression " + getter);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "current identifier:theta\nError: <Pos>:Statement >IdentifierExpression > " + getter + "\n");
    }
    // A list reports its own class name and, unlike a single identifier, prints no line about the
    // current name first.
    const IdentifierList list({std::make_shared<IdentifierExpression>("a")});
    testing::internal::CaptureStdout();
    try {
        list.getUInt();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Error: <Pos>:IdentifierList getUInt");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: <Pos>:Statement >IdentifierList > getUInt\n");
    EXPECT_EQ(list.getName(), "IdentifierList");
    EXPECT_EQ(list.identifiers().size(), 1u);
}

// An identifier without a value prints its name before it throws, and the exception ends the
// evaluation. The first line on stdout therefore names the operand that was read first.
TEST(ExpressionValues, PowerAndDivisionReadTheRightOperandFirst) {
    const struct {
        int op;
        std::string first;
    } cases[] = {{BE::Power, "b"}, {BE::Divide, "b"}, {BE::Add, "a"}, {BE::Less, "a"}};
    for (const auto& c : cases) {
        const E e = Bn(c.op, Id("a"), Id("b"));
        testing::internal::CaptureStdout();
        EXPECT_THROW(e->getFP(), std::runtime_error);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("current identifier:" + c.first + "\n", 0), 0u) << c.op << ": " << out;
    }
    // The zero divisor is refused before the dividend is read.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_THROW(Bn(BE::Divide, Id("a"), I(0))->getSInt(), std::runtime_error);
    // Empty output shows that the dividend was not touched: reading it would have printed its
    // name.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kDivisionText);
}

// The flag chooses how asFP reads the stored 64 bits. With all bits set, the unsigned reading is
// 2^64 - 1, which rounds to 2^64 as a double, just as the expected literal does; the signed
// reading is -1.
TEST(ExpressionValues, ConstantAsFPFollowsTheSignedFlag) {
    EXPECT_EQ(Constant::integer(5, false)->asFP(), 5.0);
    // A positive literal is unsigned: its bits read as an unsigned value.
    EXPECT_EQ(Constant::integer(-1, false)->asFP(), 18446744073709551615.0);
    EXPECT_EQ(Constant::integer(-1, true)->asFP(), -1.0);
    EXPECT_EQ(Constant::floating(2.5)->asFP(), 2.5);
    EXPECT_THROW(Constant::boolean(true)->asFP(), std::bad_variant_access);
    const auto c = Constant::floating(1.5);
    EXPECT_TRUE(c->isSigned());
    EXPECT_TRUE(c->isFloating());
    EXPECT_FALSE(c->isBoolean());
    EXPECT_EQ(c->getName(), "Constant");
    // Flags that disagree with the value are a mismatch, not a guess.
    EXPECT_THROW(Constant(Constant::Value(2.5), false, false, false).getSInt(), std::bad_variant_access);
}

// The numeric getters of a measurement return its operand's index, here 1 + 2. getBool does not
// forward: it is false for the index 3 as well as for no index, and asking the addition for a
// truth value would have thrown.
TEST(ExpressionValues, MeasureAndDeclarationExpressionsForward) {
    const auto operand = std::make_shared<GateOperand>(GateOperand{"q", Bn(BE::Add, I(1), I(2))});
    const MeasureExpression m(operand);
    EXPECT_EQ(m.getName(), "q");
    EXPECT_EQ(m.getFP(), 3.0);
    EXPECT_EQ(m.getSInt(), 3);
    EXPECT_EQ(m.getUInt(), 3u);
    EXPECT_FALSE(m.getBool());

    const MeasureExpression bare(std::make_shared<GateOperand>(GateOperand{"q", nullptr}));
    EXPECT_FALSE(bare.getBool());
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one initializer list.
    for (auto get : {+[](const MeasureExpression& e) { e.getFP(); }, +[](const MeasureExpression& e) { e.getSInt(); },
                     +[](const MeasureExpression& e) { e.getUInt(); }}) {
        EXPECT_THROW(get(bare), std::runtime_error);
    }
    EXPECT_THROW(MeasureExpression(nullptr).getUInt(), std::runtime_error);

    const DeclarationExpression d(Bn(BE::Divide, I(7), I(2)));
    EXPECT_EQ(d.getFP(), 3.5);
    EXPECT_EQ(d.getSInt(), 3);
    EXPECT_EQ(d.getUInt(), 3u);
    // A declaration forwards getBool too, so this uses a constant; the quotient above has no truth
    // value to forward.
    EXPECT_TRUE(DeclarationExpression(I(1)).getBool());
    EXPECT_THROW(DeclarationExpression(nullptr), std::invalid_argument);
}

// Null operands are refused on construction, on either side. A leaf has height 1 and each operator
// adds one to its tallest operand: the negation has 2, so the sum over it and a constant has 3.
TEST(ExpressionValues, NodesRefuseMissingOperandsAndRecordTheirHeight) {
    EXPECT_THROW(UnaryExpression(nullptr, UE::Negate), std::invalid_argument);
    EXPECT_THROW(BinaryExpression(BE::Add, I(1), nullptr), std::invalid_argument);
    EXPECT_THROW(BinaryExpression(BE::Add, nullptr, I(1)), std::invalid_argument);
    EXPECT_EQ(I(1)->height(), 1u);
    EXPECT_EQ(U(UE::Negate, I(1))->height(), 2u);
    EXPECT_EQ(Bn(BE::Add, U(UE::Negate, I(1)), I(2))->height(), 3u);
    EXPECT_EQ(Bn(BE::Add, I(1), I(2))->getName(), "BinaryExpr");
    EXPECT_EQ(U(UE::Negate, I(1))->getName(), "UnaryExpr");
    EXPECT_EQ(Id("x")->getName(), "IdentifierExpr (x)");
}

}  // namespace
