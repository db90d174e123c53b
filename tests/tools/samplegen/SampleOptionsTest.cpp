/*
 * Checks CSampleOptions::Parse in two ways. Each option must land in its field while omitted ones
 * keep their defaults, and each kind of bad command line must be refused with its exact error
 * text.
 */
#include "samplegen/SampleOptions.h"

#include <gtest/gtest.h>

namespace inkora::samplegen {
namespace {

using Args = std::vector<std::string>;

TEST(SampleOptionsTest, TakesEveryOptionAndKeepsTheDefaultsOtherwise) {
    std::string error;
    // Only the chart and the output are given, so bits, planes, width and ripColor must come back
    // as the declared defaults.
    auto o = CSampleOptions::Parse({"--chart", "nozzle", "out.prn"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->chart, CSampleOptions::Chart::Nozzle);
    EXPECT_EQ(o->bits, 1);
    EXPECT_EQ(o->planes, 4);
    EXPECT_EQ(o->width, 1440u);
    EXPECT_EQ(o->ripColor, 1);
    EXPECT_EQ(o->output, "out.prn");

    // --dpi consumes two values, so 720 and 1440 become xdpi and ydpi, and parsing resumes at
    // --ripcolor.
    o = CSampleOptions::Parse({"--bits", "2", "--planes", "8", "--width", "100", "--height", "7", "--dpi",
                               "720", "1440", "--ripcolor", "0", "--chart", "text", "a.prn"},
                              error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->chart, CSampleOptions::Chart::Text);
    EXPECT_EQ(o->bits, 2);
    EXPECT_EQ(o->planes, 8);
    EXPECT_EQ(o->width, 100u);
    EXPECT_EQ(o->height, 7u);
    EXPECT_EQ(o->xdpi, 720);
    EXPECT_EQ(o->ydpi, 1440);
    EXPECT_EQ(o->ripColor, 0);
}

struct BadCase {
    Args args;
    std::string error;
};

class SampleOptionsErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(SampleOptionsErrorTest, RefusesWithAReason) {
    std::string error;
    EXPECT_FALSE(CSampleOptions::Parse(GetParam().args, error));
    // The whole message is compared, so any change of wording in Parse changes these cases too.
    EXPECT_EQ(error, GetParam().error);
}

// "0x10" fails because from_chars stops at the x and leaves text unparsed. In "--dpi 720 o" the
// "o" is not a number. "o --planes" shows that a trailing option with no value is still refused
// after the output name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleOptionsErrorTest,
    ::testing::Values(
        BadCase{{"out.prn"}, "--chart is required"}, BadCase{{"--chart", "bars"}, "no output file given"},
        BadCase{{"--chart", "wheel", "o"}, "unknown chart 'wheel' (bars, nozzle or text)"},
        BadCase{{"--chart", "bars", "--bits", "4", "o"}, "--bits takes 1 or 2, not '4'"},
        BadCase{{"--chart", "bars", "--planes", "6", "o"}, "--planes takes 4 or 8, not '6'"},
        // Narrower lines would make readers derive another pixel size from the header.
        BadCase{{"--chart", "bars", "--width", "15", "o"}, "--width takes a whole number from 16 to 1000000"},
        BadCase{{"--chart", "bars", "--height", "0x10", "o"},
                "--height takes a whole number from 1 to 1000000"},
        BadCase{{"--chart", "bars", "--dpi", "720", "o"}, "--dpi takes two resolutions from 1 to 100000"},
        BadCase{{"--chart", "bars", "o", "--planes"}, "--planes needs a value"},
        BadCase{{"--chart", "bars", "--colour", "o"}, "unknown option --colour"},
        BadCase{{"--chart", "bars", "a", "b"}, "only one output file may be given"}));

} // namespace
} // namespace inkora::samplegen
