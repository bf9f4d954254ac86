/*
 * Checks that numbers are scaled to a metric prefix and that integers are grouped in threes with a
 * separator of any byte length.
 */
#include "system/oxMathUtilsFormat.h"
#include "system/detail/oxIntegerSeparator.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberFormatPrefixes, MetricUnitsInUtf8)
{
    struct Row {
        const char* name;
        float value;
        float scaled;
        const char* unit;
    };
    // A prefix applies only above its threshold: 1500 becomes 1.5 with "k", while exactly 1000
    // keeps the blank unit. Small values scale up, so 0.0005 becomes 0.5 with "m". Zero and
    // negative values pass through unscaled.
    const Row rows[] = {
        {"mega", 1234567.0f, 1.234f, "M"},
        {"plain", 999.0f, 999.0f, " "},
        {"thousand is not kilo", 1000.0f, 1000.0f, " "},
        {"kilo", 1500.0f, 1.5f, "k"},
        {"giga", 2.5e9f, 2.5f, "G"},
        {"tera", 3e12f, 3.0f, "T"},
        {"milli", 0.0005f, 0.5f, "m"},
        {"micro", 5e-7f, 0.5f, "\xC2\xB5"},
        {"zero", 0.0f, 0.0f, " "},
        {"negative", -5000.0f, -5000.0f, " "},
    };
    for (const Row& row : rows) {
        // Both outputs start with values no row expects, so a call that leaves one untouched
        // fails.
        float scaled = -1;
        std::string unit = "?";
        ox::oxMathUtils::Format3Digit(row.value, scaled, unit);
        EXPECT_NEAR(scaled, row.scaled, 1e-3f) << "case " << row.name;
        EXPECT_EQ(unit, row.unit) << "case " << row.name;
    }
}

TEST(NumberFormatSeparators, GroupsOfThreeWithWholeSeparators)
{
    EXPECT_EQ(ox::oxMathUtils::FormatIntegerSeparator(0), "0");
    EXPECT_EQ(ox::oxMathUtils::FormatIntegerSeparator(999), "999");
    EXPECT_EQ(ox::oxMathUtils::FormatIntegerSeparator(1000), "1,000");
    // The largest 32-bit value gives a leading group of one digit and three full groups.
    EXPECT_EQ(ox::oxMathUtils::FormatIntegerSeparator(4294967295u), "4,294,967,295");
    // A narrow no-break space, as French locales use: three bytes, kept whole.
    EXPECT_EQ(ox::impl::FormatIntegerWithSeparator(1234567, "\xE2\x80\xAF"), "1\xE2\x80\xAF"
                                                                             "234\xE2\x80\xAF"
                                                                             "567");
    // Six digits divide evenly, so no separator may appear in front.
    EXPECT_EQ(ox::impl::FormatIntegerWithSeparator(123456, "."), "123.456");
}

} // namespace
