// The panel kit's rules that need no screen: the one reading of a typed
// number, range texts filled from the catalogue, padded list texts.
#include "kit/panelkit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

TEST(ParseNumber, AnOptionalMinusThenDigitsAndNothingElseHeldAtTheLimits)
{
    struct Case {
        const char *text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"95", 95},
        {"007", 7},
        {"-5", -5},
        {"-0", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"4294967396", INT32_MAX}, // would wrap to 100 in 32 bits
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        // Not numbers: answered as an empty entry is.
        {"", std::nullopt},
        {"-", std::nullopt},
        {"96-5", std::nullopt},
        {"--5", std::nullopt},
        {"5-", std::nullopt},
        {" 5", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kit::parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumber, TheWideReadingHoldsAt64Bits)
{
    EXPECT_EQ(kit::parseWideNumber("4294967396"), 4294967396LL);
    EXPECT_EQ(kit::parseWideNumber("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(kit::parseWideNumber("-99999999999999999999999"), INT64_MIN);
    EXPECT_EQ(kit::parseWideNumber("12-3"), std::nullopt);
}

TEST(Padded, CutsAndPadsToOneColumnLessThanTheBuffer)
{
    EXPECT_EQ(kit::padded("15", 5), "15  ");
    EXPECT_EQ(kit::padded("abcdefgh", 5), "abcd");
    EXPECT_EQ(kit::padded("", 1), "");
}

} // namespace
