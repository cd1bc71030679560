// Distribution measures and finite differences: Hellinger distance and
// fidelity against the closed formula over the union of outcomes, the KL
// divergence against sum p ln(p/q) and a known integral, gradients against
// numpy.gradient (values computed with numpy and written here), divergences of
// a polynomial; every refusal with its exact text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuantumInformation/Analysis.h"
#include "support/ExpectError.h"

namespace {

using namespace Kelvara3::QuantumInformation;

// Comparisons with NaN are false, even with itself, so tests that hold one need std::isnan or
// same_values rather than EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// sqrt(sum over the union of keys of (sqrt p - sqrt q)^2 / 2), missing keys 0.
template <class Key>
double hellinger_formula(const std::unordered_map<Key, double>& p, const std::unordered_map<Key, double>& q) {
    // operator[] creates a missing entry as {0, 0}, so a key found in one distribution only gets
    // probability 0 in the other. For p = {0: 1} and q = {0: 0.5, 1: 0.5} the squared differences
    // are 0.0858 and 0.5, their half sum is 0.2929, and the distance is 0.5412.
    std::map<Key, std::pair<double, double>> both;
    for (const auto& e : p) both[e.first].first = e.second;
    for (const auto& e : q) both[e.first].second = e.second;
    double acc = 0.0;
    for (const auto& e : both) {
        const double d = std::sqrt(e.second.first) - std::sqrt(e.second.second);
        acc += d * d;
    }
    return std::sqrt(acc / 2.0);
}

// Equal keys and values, NaN matching NaN.
template <class Key>
bool same_values(const std::unordered_map<Key, double>& a, const std::unordered_map<Key, double>& b) {
    // Keys are unique, so equal sizes plus every key of `a` being found in `b` prove equal key
    // sets; no second pass from `b` is needed.
    if (a.size() != b.size()) return false;
    for (const auto& e : a) {
        const auto it = b.find(e.first);
        if (it == b.end()) return false;
        // The second half accepts a NaN on both sides, which == alone would report as a
        // difference; the refusal cases below carry NaN inputs.
        if (!(it->second == e.second) && !(std::isnan(it->second) && std::isnan(e.second))) return false;
    }
    return true;
}

// `which` is "first" for p and "second" for q. The text opens with a newline, and it is compared
// in full.
std::string hellinger_negative(const char* which) {
    return std::string("\nError: \t<Code Pos> Analysis hellinger_distance\n"
                       "\t<Requestment>Probability vals should be no negative.\n"
                       "\t<Problem> Here be negative numbers in the ") +
           which + " input probability distribution.\n";
}

// This text starts directly with "Error:", while the one for q below starts with a newline. The
// two are separate constants so that each is matched exactly.
const std::string kHellingerSumP =
    "Error:\n\t<Code Pos> Analysis hellinger_distance\n\t<Request> Probability values'sum should be 1\n"
    "\t<Problem> Here, the probability values'sum of p is not 1 using +- 1e-6 as tolerance \n";
const std::string kHellingerSumQ =
    "\nError:\n\t<Code Pos> Analysis hellinger_distance\n\t<Request> Probability values'sum should be 1\n"
    "\t<Problem> Here, the probability values'sum of q is not 1 using +- 1e-6 as tolerance \n";

// `which` is 'p' or 'q', appended as a character to the std::string on its left.
std::string kl_sum(char which) {
    return std::string("Error:\n\t<Code Pos> Analysis KL_divergence\n\t<Request> Probability values'sum should be 1\n"
                       "\t<Problem> Here, the probability values'sum of ") +
           which + " is not 1 using +- 1e-6 as tolerance \n";
}

// `index` counts from 0 and is followed by a fixed "th", so the second entry of p is reported as
// "the 1th probability value of p".
std::string kl_negative(int index, char which) {
    return "Error:\n\t<Code Pos> Analysis KL_divergence\n\t<Request> Probability values should not be negative\n"
           "\t<Problem> Here, the " +
           std::to_string(index) + "th probability value of " + which + " is negative\n";
}

// Common start of the refusals from Gradient; each test appends its own reason. The spelling
// belongs to the expected text.
const std::string kGradientHead =
    "Warrning: {Position:QuantumInformation > Analysis > Gradient > operator()}, {Problem: The input parameters "
    "are incorrect. > ";
// Expected when the dimensions given to gradient do not multiply to the number of values, so the
// text names the reshape step and not Gradient.
const std::string kReshapeError =
    "Warrning: {Position:QuantumInformation > CSquareMatrix > Reshape > init }, {Problem: The input parameters "
    "are incorrect. > src_total must equal dst_total}";

// The size assertion keeps the loop from indexing past the end of `expected`. A failed ASSERT
// returns from this helper only, so the calling test goes on with its next line.
void expect_all_near(const std::vector<double>& got, const std::vector<double>& expected, double tol) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tol) << "entry " << i;
}

// ---- Hellinger ------------------------------------------------------------------

TEST(Hellinger, MatchesTheFormulaWithIntegerKeys) {
    using Dist = std::unordered_map<long long, double>;
    struct Case {
        const char* name;
        Dist p, q;
        double expected;  // closed form where the case has one, else < 0
    };
    // The cases cover full, no and partial overlap of the key sets. Those with -1.0 have no short
    // closed form and are compared with hellinger_formula only.
    const Case cases[] = {
        {"same", {{0, 0.5}, {1, 0.5}}, {{0, 0.5}, {1, 0.5}}, 0.0},
        {"disjoint", {{0, 1.0}}, {{1, 1.0}}, 1.0},
        {"one inside the other", {{0, 1.0}}, {{0, 0.5}, {1, 0.5}}, std::sqrt(((1 - std::sqrt(0.5)) * (1 - std::sqrt(0.5)) + 0.5) / 2)},
        {"partial overlap", {{0, 0.2}, {3, 0.5}, {7, 0.3}}, {{3, 0.1}, {7, 0.6}, {9, 0.25}, {-4, 0.05}}, -1.0},
        {"negative keys", {{-1, 0.7}, {-2, 0.3}}, {{-1, 0.4}, {5, 0.6}}, -1.0},
    };
    for (const auto& c : cases) {
        const double formula = hellinger_formula(c.p, c.q);
        // Where a closed form exists, the reference formula is itself checked against it before it
        // is used to judge the library.
        if (c.expected >= 0) {
            EXPECT_NEAR(formula, c.expected, 1e-12) << c.name;
        }
        // hellinger_distance changes its arguments, so it gets copies; the fidelity call below
        // still needs the case's own values.
        Dist p = c.p, q = c.q;
        const double h = hellinger_distance(p, q);
        EXPECT_NEAR(h, formula, 1e-12) << c.name;
        // The fidelity is (1 - h^2)^2. For "one inside the other" h^2 is 0.2929, which gives
        // 0.7071^2 = 0.5; for disjoint distributions h is 1 and the fidelity 0.
        EXPECT_NEAR(hellinger_fidelity(c.p, c.q), std::pow(1 - formula * formula, 2), 1e-12) << c.name;
    }
}

TEST(Hellinger, MatchesTheFormulaWithTextKeys) {
    using Dist = std::unordered_map<std::string, double>;
    // Only "00" is shared, so "01", "10" and "11" each count with a 0 on one side. The halved sum
    // is (0.0429 + 0.25 + 0.5 + 0.5) / 2 = 0.6464, and the distance about 0.804.
    const Dist p = {{"00", 0.25}, {"01", 0.25}, {"11", 0.5}};
    const Dist q = {{"00", 0.5}, {"10", 0.5}};
    // Separate copies are passed to the library, so the formula in the same expression reads
    // unchanged maps whichever argument is evaluated first.
    Dist pc = p, qc = q;
    EXPECT_NEAR(hellinger_distance(pc, qc), hellinger_formula(p, q), 1e-12);
    Dist same_p = {{"00", 1.0}}, same_q = {{"00", 1.0}};
    // Exact equality is meant here: both square roots are 1, so nothing is left to round.
    EXPECT_EQ(hellinger_distance(same_p, same_q), 0.0);
    EXPECT_NEAR(hellinger_fidelity(Dist{{"0", 1.0}}, Dist{{"1", 1.0}}), 0.0, 1e-15);
}

TEST(Hellinger, DistanceNormalisesInPlaceAndFidelityLeavesItsArguments) {
    using Dist = std::unordered_map<long long, double>;
    Dist p = {{0, 0.5 + 5e-8}, {1, 0.5 + 5e-8}};  // sums to 1 + 1e-7: accepted, rescaled
    Dist q = {{1, 0.5}, {2, 0.5}};
    const double h = hellinger_distance(p, q);
    // The tolerance is tight enough to show whether p was rescaled: with the raw values the
    // distance would come out about 1.8e-8 larger than sqrt(0.5), well outside 1e-9.
    EXPECT_NEAR(h, hellinger_formula(Dist{{0, 0.5}, {1, 0.5}}, Dist{{1, 0.5}, {2, 0.5}}), 1e-9);
    // p keeps both of its keys with rescaled values, while q loses the shared one. A caller who
    // needs either map after hellinger_distance must keep a copy.
    EXPECT_NEAR(p.at(0) + p.at(1), 1.0, 1e-15);
    EXPECT_EQ(q.size(), 1u);  // the shared key 1 was taken out
    EXPECT_EQ(q.count(2), 1u);

    const Dist fp = {{0, 0.5}, {1, 0.5}};
    const Dist fq = {{1, 0.5}, {2, 0.5}};
    // Only the effect on the arguments matters here, so the result is dropped. Key 1 is shared,
    // and would be missing from fq if the fidelity worked on the caller's maps.
    hellinger_fidelity(fp, fq);
    EXPECT_EQ(fp.size(), 2u);
    EXPECT_EQ(fq.size(), 2u);
}

TEST(Hellinger, RefusesNegativeWrongSumsAndNaN) {
    using Dist = std::unordered_map<long long, double>;
    struct Case {
        const char* name;
        Dist p, q;
        std::string message;
    };
    // The negative cases sum to 1 (-0.5 + 1.5), so the sign alone can refuse them. With a wrong
    // sum in p and a negative value in q, the message about p's sum comes first. A NaN or infinite
    // entry is reported as a wrong sum, and so is an empty map, whose sum is 0.
    const Case cases[] = {
        {"negative p", {{0, -0.5}, {1, 1.5}}, {{0, 1.0}}, hellinger_negative("first")},
        {"negative q", {{0, 1.0}}, {{0, 1.5}, {1, -0.5}}, hellinger_negative("second")},
        {"p sums to 1 + 1e-5", {{0, 0.5}, {1, 0.5 + 1e-5}}, {{0, 1.0}}, kHellingerSumP},
        {"empty p", {}, {{0, 1.0}}, kHellingerSumP},
        {"empty q", {{0, 1.0}}, {}, kHellingerSumQ},
        {"negative q and a wrong p sum", {{0, 0.7}}, {{0, -1.0}}, kHellingerSumP},
        {"NaN in p", {{0, kNaN}, {1, 1.0}}, {{0, 1.0}}, kHellingerSumP},
        {"NaN in q", {{0, 1.0}}, {{0, kNaN}}, kHellingerSumQ},
        {"infinite q", {{0, 1.0}}, {{0, kInf}}, kHellingerSumQ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Working copies, so the original case remains to compare against after the refusal.
        Dist p = c.p, q = c.q;
        expect_runtime_error([&] { hellinger_distance(p, q); }, c.message);
        EXPECT_TRUE(same_values(p, c.p));  // nothing changed before the refusal
        EXPECT_TRUE(same_values(q, c.q));
        // The fidelity must refuse the same input with the same text, including the code position
        // that names hellinger_distance.
        expect_runtime_error([&] { hellinger_fidelity(c.p, c.q); }, c.message);
    }
}

// ---- KL divergence ----------------------------------------------------------------

TEST(KLDivergence, DiscreteMatchesTheSum) {
    struct Case {
        const char* name;
        std::vector<double> p, q;
        double expected;
    };
    // An outcome with p = 0 adds nothing, so {1, 0} against {0.5, 0.5} gives ln 2, and the part of
    // q beyond p's end adds nothing either. The last case shows that p is used as given: its raw
    // values yield about 5e-7, whereas rescaling p to sum 1 would leave only about 1e-13.
    const Case cases[] = {
        {"same", {0.5, 0.5}, {0.5, 0.5}, 0.0},
        {"textbook", {0.4, 0.6}, {0.5, 0.5}, 0.4 * std::log(0.8) + 0.6 * std::log(1.2)},
        {"zero outcome in both", {0.0, 1.0}, {0.0, 1.0}, 0.0},
        {"p excludes an outcome of q", {1.0, 0.0}, {0.5, 0.5}, std::log(2.0)},
        {"q longer than p", {0.25, 0.75}, {0.5, 0.25, 0.25}, 0.25 * std::log(0.5) + 0.75 * std::log(3.0)},
        {"p sums to 1 + 5e-7", {0.5, 0.5 + 5e-7}, {0.5, 0.5}, 0.5 * 0.0 + (0.5 + 5e-7) * std::log((0.5 + 5e-7) / 0.5)},
    };
    for (const auto& c : cases) EXPECT_NEAR(KL_divergence(c.p, c.q), c.expected, 1e-12) << c.name;
}

// p ln(p / 0) is infinite for p > 0, as scipy.stats.entropy(p, q) gives.
TEST(KLDivergence, MassWhereQIsZeroIsInfinite) {
    // Both sides of each pair are valid distributions that sum to 1, so no refusal can come before
    // the infinite term.
    const std::vector<double> kCases[][2] = {
        {{0.5, 0.5}, {1.0, 0.0}},
        {{1.0, 0.0}, {0.0, 1.0}},
        {{0.25, 0.25, 0.5}, {0.5, 0.5, 0.0}},
        {{0.5, 0.5}, {0.5, 0.0, 0.5}},  // q longer than p: its extra mass is an outcome p never takes
    };
    for (const auto& c : kCases) {
        const double kl = KL_divergence(c[0], c[1]);
        // std::isinf accepts either sign, hence the added test for a positive value.
        EXPECT_TRUE(std::isinf(kl) && kl > 0) << kl;
    }
}

TEST(KLDivergence, DiscreteRefusals) {
    struct Case {
        const char* name;
        std::vector<double> p, q;
        std::string message;
    };
    // The first two cases would be infinite if the sums were right, so they show that a refusal
    // wins over the infinite result. The negative cases sum to 1, which leaves the sign as the
    // only reason. In "negative q beyond p" index 2 lies past p's last entry and is still checked.
    // The sum of 1 + 2e-6 is just outside the tolerance that accepts 1 + 5e-7 in the test above.
    const Case cases[] = {
        {"mass where q is 0, p's sum off", {0.5, 0.6}, {1.0, 0.0}, kl_sum('p')},
        {"mass where q is 0, q's sum off", {0.5, 0.5}, {0.9, 0.0}, kl_sum('q')},
        {"negative p names its index", {0.2, -0.1, 0.9}, {0.3, 0.3, 0.4}, kl_negative(1, 'p')},
        {"negative q names its index", {0.5, 0.5}, {-0.5, 1.5}, kl_negative(0, 'q')},
        {"negative q beyond p", {0.5, 0.5}, {0.5, 0.6, -0.1}, kl_negative(2, 'q')},
        {"p sums to 1 + 2e-6", {0.5, 0.5 + 2e-6}, {0.5, 0.5}, kl_sum('p')},
        {"q sums to 0.9", {0.5, 0.5}, {0.45, 0.45}, kl_sum('q')},
        {"empty p", {}, {1.0}, kl_sum('p')},
        {"NaN in p", {kNaN, 1.0}, {0.5, 0.5}, kl_sum('p')},
        {"NaN in q", {0.5, 0.5}, {0.5, kNaN}, kl_sum('q')},
        {"q shorter than p", {0.5, 0.5}, {1.0},
         "Error:\n\t<Code Pos> Analysis KL_divergence\n\t<Request> q should hold a probability for every outcome "
         "of p\n\t<Problem> Here, q is shorter than p\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_runtime_error([&] { KL_divergence(c.p, c.q); }, c.message);
    }
}

TEST(KLDivergence, ContinuousIsALeftRiemannSum) {
    // integral over [0, 1) of 2x ln(2x) dx = ln 2 - 1/2; the left sum with
    // dx = 1e-4 lies within 1e-3 of it.
    const double kl = KL_divergence([](double x) { return 2 * x; }, [](double) { return 1.0; }, 0.0, 1.0, 1e-4);
    // The integral is about 0.19315. The left sum falls short by roughly dx / 2 times the
    // integrand's rise from 0 to 2 ln 2, about 7e-5, so 1e-3 leaves ample room. At x = 0 p is 0
    // and that point adds nothing.
    EXPECT_NEAR(kl, std::log(2.0) - 0.5, 1e-3);
    EXPECT_GT(kl, 0.19);

    // The same sum written out over the grid points.
    double sum = 0.0;
    // The points are 0.5, 0.75, 1.0 and 1.25. These and the step are exact in binary, so x reaches
    // 1.5 exactly and the end point is left out. On this grid p sums to 0.84375 and q to 0.875, so
    // the call also shows that the continuous form does not demand a total of 1.
    for (double x = 0.5; x < 1.5; x += 0.25) sum += (x * x) * std::log(x * x / x) * 0.25;
    EXPECT_NEAR(KL_divergence([](double x) { return x * x; }, [](double x) { return x; }, 0.5, 1.5, 0.25), sum, 1e-15);

    // Same densities give 0; the default step is 1e-4.
    EXPECT_NEAR(KL_divergence([](double x) { return std::exp(-x); }, [](double x) { return std::exp(-x); }, 0.0, 3.0), 0.0,
                1e-15);
}

// p ln(p / 0) is infinite where p > 0, as in the discrete form; where both
// vanish nothing is added.
TEST(KLDivergence, ContinuousIsInfiniteWhereQVanishesUnderP) {
    // `half` is 2 on [0, 0.5) and 0 from there on. With a step of 0.25 the grid is 0, 0.25, 0.5
    // and 0.75, so two points see 2 and two see 0.
    const auto half = [](double x) { return x < 0.5 ? 2.0 : 0.0; };
    const auto one = [](double) { return 1.0; };
    // At x = 0.5 p is 1 and q is 0, which makes the sum infinite.
    EXPECT_EQ(KL_divergence(one, half, 0.0, 1.0, 0.25), kInf);
    // The first two points add 2 ln(2 / 2) = 0, and the last two have 0 in both densities, so the
    // result is exactly 0 and not NaN.
    EXPECT_EQ(KL_divergence(half, half, 0.0, 1.0, 0.25), 0.0);
    // Two points each add 2 ln 2 * 0.25, together ln 2; the points where p is 0 add nothing.
    EXPECT_NEAR(KL_divergence(half, one, 0.0, 1.0, 0.25), 2 * std::log(2.0) * 0.5, 1e-15);
    // The rest of the grid is still read: a refusal further on wins.
    EXPECT_THROW(KL_divergence([](double x) { return 0.6 - x; }, half, 0.0, 1.0, 0.25), std::runtime_error);
}

TEST(KLDivergence, ContinuousEmptyRangeCallsNothing) {
    // One counter serves as both densities, so a call to either of them would show.
    int calls = 0;
    const auto counted = [&calls](double) {
        ++calls;
        return 1.0;
    };
    // With start equal to end, or beyond it as in the next line, the range holds no points; the
    // result is 0 and not a refusal.
    EXPECT_EQ(KL_divergence(counted, counted, 2.0, 2.0, 0.1), 0.0);
    EXPECT_EQ(KL_divergence(counted, counted, 3.0, 2.0, 0.1), 0.0);
    EXPECT_EQ(calls, 0);
}

TEST(KLDivergence, ContinuousRefusals) {
    // A density that is valid everywhere, so the refusals with it on both sides can only come from
    // the step or the bounds.
    const auto one = [](double) { return 1.0; };
    const std::string head = "Error:\n\t<Code Pos> Analysis KL_divergence\n";
    const std::string bad_step = head + "\t<Request> The step dx should be finite and positive\n\t<Problem> Here, it is not\n";
    const std::string bad_bounds =
        head + "\t<Request> x_start and x_end should be finite\n\t<Problem> Here, one of them is not\n";
    // An infinite step is positive, so a check of the sign alone would let it through; a NaN step
    // must be refused as well.
    for (const double dx : {0.0, -1e-3, kNaN, kInf}) {
        expect_runtime_error([&] { KL_divergence(one, one, 0.0, 1.0, dx); }, bad_step);
    }
    expect_runtime_error([&] { KL_divergence(one, one, 0.0, kInf, 0.1); }, bad_bounds);
    expect_runtime_error([&] { KL_divergence(one, one, kNaN, 1.0, 0.1); }, bad_bounds);
    // Near 1e20 neighbouring doubles are 16384 apart, so adding 1 leaves x where it is and a loop
    // over the grid would never end.
    expect_runtime_error([&] { KL_divergence(one, one, 1e20, 2e20, 1.0); },
                         head + "\t<Request> The step dx should move x forward\n\t<Problem> Here, x + dx == x\n");
    // p is -0.5 at the first point, x = 0, so the refusal comes before q has been called even
    // once.
    int q_calls = 0;
    expect_runtime_error(
        [&] {
            KL_divergence([](double x) { return x - 0.5; },
                          [&q_calls](double) {
                              ++q_calls;
                              return 1.0;
                          },
                          0.0, 1.0, 0.1);
        },
        head + "\t<Request> Probability values should not be negative\n"
               "\t<Problem> Here, generate a negative probability value by probability density function p \n");
    EXPECT_EQ(q_calls, 0);  // q is asked only after p passed at the same point

    // A value that is no number, or an infinite one, is named with its density and its point.
    const auto at_half = [](double value) { return [value](double x) { return x == 0.5 ? value : 1.0; }; };
    // The grid below reaches 0.5 exactly as 0.25 + 0.25, so the == in at_half holds at one point.
    // An infinite q of either sign is refused as not finite. In the last case q is 0 under p = 1
    // at x = 0, so the sum is already infinite when the bad value at 0.25 is met, and the refusal
    // still wins.
    const struct {
        std::function<double(double)> p, q;
        const char* problem;
    } bad_values[] = {
        {at_half(kNaN), one, "Here, the density p_pdf gives nan at x = 0.5"},
        {at_half(kInf), one, "Here, the density p_pdf gives inf at x = 0.5"},
        {one, at_half(kNaN), "Here, the density q_pdf gives nan at x = 0.5"},
        {one, at_half(-kInf), "Here, the density q_pdf gives -inf at x = 0.5"},
        {one, [](double x) { return x == 0.25 ? kInf : 0.0; }, "Here, the density q_pdf gives inf at x = 0.25"},
    };
    for (const auto& c : bad_values)
        expect_runtime_error([&] { KL_divergence(c.p, c.q, 0.0, 1.0, 0.25); },
                             head + "\t<Request> Probability density values should be finite numbers\n\t<Problem> " +
                                 c.problem + "\n");
    // -inf is a negative value of p, refused as such.
    expect_runtime_error([&] { KL_divergence(at_half(-kInf), one, 0.0, 1.0, 0.25); },
                         head + "\t<Request> Probability values should not be negative\n"
                                "\t<Problem> Here, generate a negative probability value by probability density "
                                "function p \n");
    // Calling an empty std::function throws std::bad_function_call, which is not a
    // std::runtime_error; it reaches the caller under its own type.
    EXPECT_THROW(KL_divergence(std::function<double(double)>(), one, 0.0, 1.0, 0.1), std::bad_function_call);
}

// ---- Gradient -----------------------------------------------------------------------

TEST(Gradient, MatchesNumpyGradient) {
    const Gradient gradient;
    // Ends take the one-sided difference, 4 - 1 = 3 and 16 - 9 = 7; inner points take the central
    // one, (9 - 1) / 2 = 4 and (16 - 4) / 2 = 6.
    expect_all_near(gradient({1, 4, 9, 16}, 1.0, 1), {3, 4, 6, 7}, 1e-15);
    // Second-order ends use three values: (-3 * 1 + 4 * 4 - 9) / 2 = 2 and (3 * 16 - 4 * 9 + 4) /
    // 2 = 8. These are the exact slopes, since the values are squares.
    expect_all_near(gradient({1, 4, 9, 16}, 1.0, 2), {2, 4, 6, 8}, 1e-15);

    // numpy.gradient(f, 0.4, edge_order=...) and numpy.gradient(f, x, edge_order=...)
    const std::vector<double> f = {0.5, -1.25, 2.0, 3.5, -0.75, 1.0};
    // The uneven spacing matters: with equal intervals the weights at inner points would cancel
    // out and go untested.
    const std::vector<double> x = {0.0, 0.3, 1.0, 1.2, 2.5, 2.6};
    // The edge order changes only the two ends, so the four inner values are the same here and in
    // the next call. The first end is -1.75 / 0.4 = -4.375 at order 1, and (-1.5 - 5 - 2) / 0.8 =
    // -10.625 at order 2.
    expect_all_near(gradient(f, 0.4, 1), {-4.375, 1.875, 5.9375, -3.4375, -3.125, 4.375}, 1e-12);
    expect_all_near(gradient(f, 0.4, 2), {-10.625, 1.875, 5.9375, -3.4375, -3.125, 11.875}, 1e-12);
    // At an inner point each neighbouring slope is weighted by the opposite interval. At x = 0.3
    // the slopes are -5.8333 over 0.3 and 4.6429 over 0.7, which gives 0.7 * -5.8333 + 0.3 *
    // 4.6429 = -2.6905.
    expect_all_near(gradient(f, x, 1),
                    {-5.833333333333334, -2.6904761904761902, 6.865079365079368, 6.064102564102564,
                     16.016483516483504, 17.499999999999986},
                    1e-12);
    // The order 2 end extends the change of slope outward: -5.8333 - 0.3 * (4.6429 + 5.8333) =
    // -8.9762.
    expect_all_near(gradient(f, x, 2),
                    {-8.976190476190476, -2.6904761904761902, 6.865079365079368, 6.064102564102564,
                     16.016483516483504, 18.983516483516468},
                    1e-12);
    // Equal intervals give the uniform result.
    expect_all_near(gradient({0, 1, 4}, {0, 1, 2}, 2), gradient({0, 1, 4}, 1.0, 2), 1e-15);
    // Any edge order other than 1 is second order.
    expect_all_near(gradient({1, 4, 9, 16}, 1.0, 7), {2, 4, 6, 8}, 1e-15);
}

TEST(Gradient, AlongAnAxisOfARowMajorArray) {
    const Gradient gradient;
    // numpy: a = arange(12.).reshape(3, 4)**2
    std::vector<double> a(12);
    // Column 0 holds 0, 16, 64, four entries apart in memory, and row 0 holds 0, 1, 4, 9. The
    // calls below return a single line along the chosen axis, with the other index at 0. The
    // middle value for axis 0 is (16 * 2 + 24 * 1) / 3 = 18.667, from the slopes 16 and 24.
    for (int i = 0; i < 12; ++i) a[static_cast<std::size_t>(i)] = i * i;
    // numpy.gradient(a, [0, 1, 3], axis=0, edge_order=2)[:, 0]
    expect_all_near(gradient(a, {3, 4}, {0, 1, 3}, 0, 2), {13.333333333333334, 18.666666666666664, 29.333333333333336},
                    1e-12);
    // numpy.gradient(a, [0, .5, 1.5, 2], axis=1, edge_order=1)[0, :]
    expect_all_near(gradient(a, {3, 4}, {0, 0.5, 1.5, 2}, 1, 1), {2.0, 2.333333333333333, 7.666666666666667, 10.0},
                    1e-12);
}

TEST(Gradient, Refusals) {
    const Gradient gradient;
    // Shared by two refusals: a plain list with too few sample points, and an axis whose length
    // differs from the number of points.
    const std::string sizes = kGradientHead + "The sizes of fun_vals and xs are different.";
    expect_runtime_error([&] { gradient({1, 2, 3}, {0, 1}, 1); }, sizes);
    expect_runtime_error([&] { gradient({1.0}, 1.0, 1); }, kGradientHead + "At least 2 values are needed for edge_order 1.");
    // Two values are too few for the three-value end formula; the step form and the sample-point
    // form must both say so.
    expect_runtime_error([&] { gradient({1.0, 2.0}, 1.0, 2); },
                         kGradientHead + "At least 3 values are needed for second-order edges.");
    expect_runtime_error([&] { gradient({1.0, 2.0}, {0.0, 1.0}, 2); },
                         kGradientHead + "At least 3 values are needed for second-order edges.");
    EXPECT_EQ(gradient({1.0, 2.0}, 0.5, 1), (std::vector<double>{2.0, 2.0}));  // two values are enough for order 1
    expect_runtime_error([&] { gradient({1, 2, 3}, 0.0, 1); }, kGradientHead + "The step must be finite and not 0.");
    // The points 1 and 1 leave an interval of 0, which the difference quotient would divide by.
    expect_runtime_error([&] { gradient({1, 2, 3}, {0, 1, 1}, 1); },
                         kGradientHead + "The sample points must be finite and distinct.");
    // The shape 2 x 2 holds 4 values and not 6. The two sample points do fit axis 0, so only the
    // shape can be the reason.
    expect_runtime_error([&] { gradient({1, 2, 3, 4, 5, 6}, {2, 2}, {0, 1}, 0, 1); }, kReshapeError);
    // The axis counts from 0, so a two-dimensional array has axes 0 and 1, and 2 is the first
    // value out of range.
    expect_runtime_error([&] { gradient({1, 2, 3, 4, 5, 6}, {2, 3}, {0, 1}, 2, 1); },
                         kGradientHead + "The axis is not one of the array's axes.");
    // Axis 1 has three entries but only two sample points are given; the same points would fit
    // axis 0.
    expect_runtime_error([&] { gradient({1, 2, 3, 4, 5, 6}, {2, 3}, {0, 1}, 1, 1); }, sizes);
    // A 0 x 3 array passes the size test but has no line of three values.
    expect_runtime_error([&] { gradient({}, {0, 3}, {0, 1, 2}, 1, 1); }, kGradientHead + "The array holds no values.");
}

// ---- Divergence ---------------------------------------------------------------------

double poly(std::vector<double> x) { return x[0] * x[0] + 3 * x[1]; }

TEST(Divergence, SumsThePartialDerivatives) {
    const Divergence divergence;
    // At (1, 2) the partial derivatives are 2 * 1 and 3. A central difference is exact for a
    // quadratic apart from rounding, so the sum is 5.
    EXPECT_NEAR(divergence(poly, {1.0, 2.0}, 1e-3), 5.0, 1e-9);
    // A forward difference of x^2 is 2x + h, here 2.001, and a backward one, as in the next line,
    // is 2x - h. The term 3 * x[1] is linear and gives 3 with any of the kinds. The shift of 1e-3
    // therefore shows which kind was applied to the first coordinate.
    EXPECT_NEAR(divergence(poly, {1.0, 2.0}, {Divergence::FORWARD, Divergence::BACKWARD}, 1e-3), 2.0 + 1e-3 + 3.0, 1e-9);
    EXPECT_NEAR(divergence(poly, {1.0, 2.0}, {Divergence::BACKWARD, Divergence::CENTRAL}, 1e-3), 2.0 - 1e-3 + 3.0, 1e-9);
    // Values other than FORWARD and BACKWARD act as CENTRAL.
    EXPECT_NEAR(divergence(poly, {1.0, 2.0}, {static_cast<Divergence::DifferentialT>(9), Divergence::CENTRAL}, 1e-3),
                5.0, 1e-9);
    // With no coordinates the sum is empty. poly must not be called then, as it reads x[0] and
    // x[1].
    EXPECT_EQ(divergence(poly, {}, 1e-3), 0.0);
}

TEST(Divergence, Refusals) {
    const Divergence divergence;
    // The position in this text names KLDivergence although the refusals come from Divergence; the
    // tests match it as it stands.
    const std::string head =
        "Warrning: {Position:QuantumInformation > Analysis > KLDivergence > operator()}, {Problem: The input "
        "parameters are incorrect. > ";
    // One difference kind is given for two coordinates; each coordinate needs its own.
    expect_runtime_error([&] { divergence(poly, {1.0, 2.0}, {Divergence::FORWARD}, 1e-3); },
                         head + "The sizes of fun_dts and xs are different.");
    expect_runtime_error([&] { divergence(nullptr, {1.0}, 1e-3); }, head + "The function is null.");
    expect_runtime_error([&] { divergence(poly, {1.0, 2.0}, 0.0); }, head + "The step must be finite and not 0.");
}

}  // namespace
