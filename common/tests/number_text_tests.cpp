/*
 * ParseDecimalNumber takes the whole text or nothing. It accepts a signed decimal with optional
 * fraction and exponent, or a spelled infinity or NaN; overflow gives infinity and underflow gives
 * 0. It rejects whitespace, hex, commas, trailing text and embedded NULs. ParseLeadingNumber skips
 * leading whitespace, reads the longest leading number including hex, ignores what follows and
 * gives 0 when there is none.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberText, DecimalNumbersOnlyTheWholeText) {
    const struct {
        std::string_view text;
        std::optional<double> value;
    } cases[] = {
        {"2.5", 2.5},      {"-1", -1},          {"+.5", 0.5},        {"1e3", 1000},
        {"1E-3", 0.001},   {"7.", 7},           {"1e999", kInf},     {"-INF", -kInf},
        {"infinity", kInf}, {"1e-400", 0},      {"", std::nullopt},  {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"\t1", std::nullopt}, {"1\n", std::nullopt}, {"0x10", std::nullopt},
        {"-0X1p3", std::nullopt}, {"1,5", std::nullopt}, {"1.5xyz", std::nullopt}, {"abc", std::nullopt},
        {"e3", std::nullopt}, {"-", std::nullopt}, {std::string_view("1\0" "2", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ParseDecimalNumber(c.text), c.value);
    }
    // NaN is checked on its own, since NaN never compares equal and the table's equality test
    // would fail.
    const std::optional<double> nan = ParseDecimalNumber("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(NumberText, LeadingNumberReadsAsTheCLibraryDoes) {
    const struct {
        std::string_view text;
        double value;
    } cases[] = {{"abc", 0}, {"", 0}, {"  2.5 ", 2.5}, {"1.5xyz", 1.5}, {"-3", -3}, {"1,5", 1}, {"0x10", 16}};
    // Unlike the whole-text parser, "1,5" reads as 1 and "0x10" as 16.
    for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
