// Row-major views and parameter arrays: strides, bounds, element ids, dimension
// and element labels.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "VariationalCircuit/NdArray.h"
#include "VariationalCircuit/Param.h"

namespace {

using Kelvara3::NdArray;
using Kelvara3::Parameter;
using Index = std::vector<std::size_t>;

// The tests compare whole messages, so the spelling and spacing here must match the library's text
// exactly. An index-only call appends a result line to this head, while the labelled overload
// throws the head alone.
const std::string kPosAtHead =
    "Warrning. <Code Position> Param Parameter::pos_at\n"
    "<Expectation> Only Nd array support using n idx \n"
    "<Problem> Now, idx_in_dim_s.size() !=m_dim_id__dim_size_s.size ()\n";
const std::string kSameLabelWarning =
    "Warrning. <Position> Param<Expectation> array elements' Labels should be different.<Problem> Now, there be "
    "some same labels.<Result> Done nothing.\n";

TEST(NdArray, ReadsRowMajorWithLeadingDimensions) {
    const std::vector<double> buffer = {10, 11, 12, 13, 14, 15};
    const NdArray view(buffer.data(), {2, 3});
    EXPECT_EQ(view.size(), 6U);
    // The offset is the dimension's stride: a step along dimension 0 passes a whole row of 3
    // elements, a step along dimension 1 passes one.
    EXPECT_EQ(view.start_pos_of_dim(0), buffer.data() + 3);
    EXPECT_EQ(view.start_pos_of_dim(1), buffer.data() + 1);
    EXPECT_THROW(view.start_pos_of_dim(2), std::out_of_range);

    // Row-major position: 1 * 3 + 2 = 5, and buffer[5] is 15.
    EXPECT_EQ(view.at({1, 2}), 15);
    // Missing trailing entries count as 0, so {1} reads position 3 and {} reads position 0.
    EXPECT_EQ(view.at({1}), 13);
    EXPECT_EQ(view.at({}), 10);
    EXPECT_EQ(view.idx_of_1d_view_at({0, 2}), 2U);
}

TEST(NdArray, RefusesIndicesOutsideTheView) {
    const std::vector<double> buffer(6, 0.0);
    const NdArray view(buffer.data(), {2, 3});
    // Too many entries, and entries at or past their dimension's size, which
    // would otherwise address another element or leave the buffer.
    for (const Index& idx : {Index{0, 0, 0}, Index{0, 3}, Index{2}, Index{1, 7}}) {
        // Unchecked, {0, 3} would give position 3, which belongs to {1, 0}; {2} would give 6, one
        // past the buffer.
        EXPECT_THROW(view.at(idx), std::out_of_range) << idx.size();
    }
    // An index longer than the dims names both, in the view's own words.
    try {
        view.at({0, 0, 0});
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\nError: \t<Code Pos> : Param NdArray::idx_of_1d_view_at\n"
                  "\t<Requirement>: An index should have at most one entry per dimension.\n"
                  "\t<Problem>:Here, the index [0, 0, 0] has 3 entries for the 2 dims [2, 3].\n");
    }
}

TEST(NdArray, WithoutDimensionsHoldsOneElement) {
    const double value = 4.5;
    // An empty dimension list has the empty product 1 as its size, unlike a default-constructed
    // view, whose size is 0.
    const NdArray view(&value, {});
    EXPECT_EQ(view.size(), 1U);
    EXPECT_EQ(view.idx_of_1d_view_at({}), 0U);
    EXPECT_EQ(view.at({}), 4.5);
    EXPECT_THROW(view.at({0}), std::out_of_range);
    EXPECT_EQ(NdArray().size(), 0U);
}

TEST(NdArray, ElementCountsThatOverflowAreRefused) {
    const std::size_t big = std::size_t{1} << 40;
    // 2^40 * 2^40 = 2^80 does not fit in a 64-bit size_t.
    EXPECT_THROW(NdArray::product_of({big, big}), std::runtime_error);
    // A zero dimension makes the count 0 even though the product of the entries before it
    // overflows, so a zero anywhere takes precedence over the overflow refusal.
    EXPECT_EQ(NdArray::product_of({big, big, 0}), 0U);
    EXPECT_EQ(NdArray::product_of({}), 1U);
}

TEST(Parameter, SizeIsZeroUntilSizesAreSet) {
    Parameter p;
    EXPECT_EQ(p.size(), 0U);
    // Setting an empty list differs from setting nothing: it describes a single element.
    p.set_dims_info({});
    EXPECT_EQ(p.size(), 1U);
    p.set_dims_info({2, 3});
    EXPECT_EQ(p.size(), 6U);
    EXPECT_EQ(p.dims(), (Index{2, 3}));
    EXPECT_THROW(p.set_dims_info({std::size_t{1} << 40, std::size_t{1} << 40}), std::runtime_error);
    // The refused sizes must leave the earlier ones in place.
    EXPECT_EQ(p.dims(), (Index{2, 3}));
}

TEST(Parameter, ElementIdsRoundTrip) {
    // Every entry is followed by an underscore, including the last.
    EXPECT_EQ(Parameter::element_id_at({1, 2}), "1_2_");
    EXPECT_EQ(Parameter::element_id_at({}), "");
    EXPECT_EQ(Parameter::pos_of_element_id("10_0_"), (Index{10, 0}));
    // An entry counts only once an underscore closes it, so the trailing 4 is dropped.
    EXPECT_EQ(Parameter::pos_of_element_id("3_4"), (Index{3}));
    EXPECT_EQ(Parameter::pos_of_element_id(Parameter::element_id_at({7, 0, 123})), (Index{7, 0, 123}));
    // An entry without digits is an invalid argument, whereas one too large for its type is out of
    // range.
    EXPECT_THROW(Parameter::pos_of_element_id("_"), std::invalid_argument);
    EXPECT_THROW(Parameter::pos_of_element_id("x_"), std::invalid_argument);
    EXPECT_THROW(Parameter::pos_of_element_id("99999999999999999999999_"), std::out_of_range);
}

TEST(Parameter, PositionsNeedOneEntryPerDimension) {
    Parameter p;
    p.set_dims_info({2, 3});
    EXPECT_EQ(thrown_text([&] { p.pos_at(Index{0}); }),
              kPosAtHead + "<Result> Do noting. throw \nError\n");
    EXPECT_EQ(thrown_text([&] { p(Index{0}); }), kPosAtHead + "<Result> Do noting. throw \nError\n");
    // Entries are checked against the sizes only when values are read.
    EXPECT_EQ(p.pos_at(Index{5, 7}), (Index{5, 7}));

    // The labelled overload reports a wrong entry count by throwing only; nothing may be printed
    // as well.
    testing::internal::CaptureStderr();
    EXPECT_EQ(thrown_text([&] { p.pos_at(Index{0}, "alpha"); }), kPosAtHead);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The failed call must not have registered its label.
    EXPECT_EQ(p.pos_at("alpha"), Index{});
}

TEST(Parameter, DimensionLabels) {
    Parameter p;
    p.set_dims_info({2, 3}, {"batch", "theta"});
    EXPECT_EQ(p.dim_size_of("theta"), 3U);
    EXPECT_EQ(p.dim_size_of(0), 2U);
    EXPECT_EQ(p.label_of_dim(1), "theta");
    EXPECT_THROW(p.dim_size_of("phi"), std::out_of_range);
    EXPECT_THROW(p.dim_size_of(2), std::out_of_range);
    EXPECT_THROW(p.label_of_dim(2), std::out_of_range);

    // Sizes alone keep the labels.
    p.set_dims_info({4, 5});
    // Labels belong to positions, so "theta" still names dimension 1 and now reports that
    // dimension's new size, 5.
    EXPECT_EQ(p.label_of_dim(1), "theta");
    EXPECT_EQ(p.dim_size_of("theta"), 5U);

    // New labels replace the old ones; a label past the sizes names nothing.
    p.set_dims_info({6}, {"gamma", "delta"});
    EXPECT_THROW(p.dim_size_of("theta"), std::out_of_range);
    EXPECT_EQ(p.dim_size_of("gamma"), 6U);
    // "delta" would name dimension 1, but only dimension 0 exists.
    EXPECT_THROW(p.dim_size_of("delta"), std::out_of_range);
    // A label given twice names its first dimension.
    p.set_dims_info({7, 8}, {"same", "same"});
    EXPECT_EQ(p.dim_size_of("same"), 7U);
}

TEST(Parameter, ElementLabels) {
    Parameter p;
    p.set_dims_info({2, 3});
    // Passing a label with the index registers it for that element and returns the index; the
    // lookups below depend on this call.
    EXPECT_EQ(p.pos_at(Index{1, 2}, "alpha"), (Index{1, 2}));
    EXPECT_EQ(p("alpha"), (Index{1, 2}));
    EXPECT_EQ(p.label_of_element_at({1, 2}), "alpha");
    // Neither lookup throws on a miss: an unlabelled element gives an empty string, an unknown
    // label an empty index.
    EXPECT_EQ(p.label_of_element_at({0, 0}), "");
    EXPECT_EQ(p.pos_at("nobody"), Index{});
}

TEST(Parameter, RefusedLabelsWarnAndChangeNothing) {
    Parameter p;
    p.set_dims_info({2, 3});
    p.set_label_of_element({1, 2}, "alpha");

    // Each case is a labelling attempt that conflicts with {1, 2} already being "alpha".
    struct Case {
        const char* name;
        Index idx;
        std::string label;
    };
    const Case cases[] = {
        {"second label for a labelled element", {1, 2}, "beta"},
        {"label already borne by another element", {0, 1}, "alpha"},
        {"the same label again", {1, 2}, "alpha"},
    };
    // The cases share one parameter, so a change leaking from one would also show up in the next.
    for (const Case& c : cases) {
        // Reading the captured text ends the capture, so each case starts its own.
        testing::internal::CaptureStderr();
        // The index is returned even though its label is refused; the warning on stderr is the
        // only sign.
        EXPECT_EQ(p.pos_at(c.idx, c.label), c.idx) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kSameLabelWarning) << c.name;
        // Both lookups still agree on the one labelled element.
        EXPECT_EQ(p.pos_at("alpha"), (Index{1, 2})) << c.name;
        EXPECT_EQ(p.label_of_element_at({1, 2}), "alpha") << c.name;
        EXPECT_EQ(p.label_of_element_at({0, 1}), "") << c.name;
        // A refused label must not be left behind in the label-to-index lookup alone.
        EXPECT_EQ(p.pos_at("beta"), Index{}) << c.name;
    }
}

TEST(Parameter, ReadsTheBoundSlice) {
    const std::vector<double> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    Parameter p;
    p.set_dims_info({2, 3});
    // The data holds two 2 by 3 slices and this binds the second, so {1, 1} reads values[6 + 1 * 3
    // + 1], which is 10.
    p.bind_data(values.data() + 6);
    EXPECT_EQ(p.val_at({0, 0}), 6);
    EXPECT_EQ(p.val_at({1, 1}), 10);
    // Row 2 would start at values[12], just past the end; the bound comes from the sizes set
    // above, since a bare pointer carries no length.
    EXPECT_THROW(p.val_at({2, 0}), std::out_of_range);
}

}  // namespace
