/*
 * Pins the text and number conversions of oxStringUtils: padded integers, floats free of the
 * locale, rounding to a step, nearest fractions and version comparison. Most cases are tables of
 * inputs and exact expected results, walked by one loop that prints the failing row. The fixture
 * sets the string utilities up once before its first test and ends them after its last.
 */
#include "system/oxStringUtils.h"
#include "system/testsupport/oxTestCommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

using ox::oxStringUtils;

namespace {

// The set-up is static and runs once for the suite, not once for each test. The matching terminate
// matters because the life-cycle test in test_StringUtils.cpp asserts at its start that no C
// locale exists.
class StringNumbers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { oxStringUtils::InitializeStringUtils(); }
    static void TearDownTestSuite() { oxStringUtils::TerminateStringUtils(); }
};

} // namespace

TEST_F(StringNumbers, IntegersPadAfterTheSign)
{
    // The width is a minimum for the whole text, sign included: -5 at width 3 is the minus and two
    // digits, "-05". A longer number such as 1234 at width 2 is not cut.
    EXPECT_EQ(oxStringUtils::fromInt(7, 3), "007");
    EXPECT_EQ(oxStringUtils::fromInt(-5, 3), "-05");
    EXPECT_EQ(oxStringUtils::fromInt64(-5, 3), "-05");
    EXPECT_EQ(oxStringUtils::fromInt(-5, 1), "-5");
    EXPECT_EQ(oxStringUtils::fromInt(1234, 2), "1234");
    EXPECT_EQ(oxStringUtils::fromInt(5, 0), "5");
    // The smallest int has no positive counterpart in its own type, so negating it as an int
    // before printing would overflow.
    EXPECT_EQ(oxStringUtils::fromInt(std::numeric_limits<int>::min(), 0), "-2147483648");
    // The sign and 19 digits make 20 characters, so width 21 adds a single zero, placed after the
    // minus.
    EXPECT_EQ(oxStringUtils::fromInt64(std::numeric_limits<int64_t>::min(), 21), "-09223372036854775808");
    EXPECT_EQ(oxStringUtils::fromUInt(42u, 4), "0042");
    EXPECT_EQ(oxStringUtils::fromUInt64(18446744073709551615ull, 0), "18446744073709551615");
}

TEST_F(StringNumbers, FloatsIgnoreTheUserLocale)
{
    // The user's decimal comma, in the C and the C++ global locale, must not leak in.
    const ox::test::oxTestCommaDecimalLocale comma;
    ASSERT_EQ(comma.error(), "");
    // Only the numeric category comes from the comma locale; the others stay classic.
    const std::locale previous = std::locale::global(
        std::locale(std::locale::classic(), ox::test::oxTestCommaDecimalLocale::name(), std::locale::numeric));
    // Proves that the comma is really in force; otherwise the checks below could pass without
    // testing anything.
    ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
    // The second argument counts significant digits, not decimals: 3.14159 at 3 gives "3.14", and
    // 1234567 switches to an exponent, "1.23e+06".
    EXPECT_EQ(oxStringUtils::fromFloat(3.14159, 3), "3.14");
    EXPECT_EQ(oxStringUtils::fromFloat(0.1, 3), "0.1");
    EXPECT_EQ(oxStringUtils::fromFloat(0.1f, 3), "0.1");
    EXPECT_EQ(oxStringUtils::fromFloat(1234567.0, 3), "1.23e+06");
    // The global locale outlives the test, so it is put back for the tests that follow.
    std::locale::global(previous);
}

TEST_F(StringNumbers, RoundNumber)
{
    // The value goes to the nearest step, and the step sets how many decimals are shown. With
    // denominator 4 the step is 0.25: 1.96 * 4 = 7.84, rounded to 8, is 2.00, with two decimals
    // because quarters need two. Denominator 1 with 2 decimals has steps of 0.01.
    struct Case {
        double value;
        uint8_t denominator;
        int8_t decimals;
        // Also decides the sign of a value that rounds to zero: -0.001 gives "0.00" without it and
        // "-0.00" with it.
        bool showPlus;
        // Zero hides the decimals, but after the rounding: 9.99 becomes 10.0 and shows as "10". A
        // limit of 1 does not shorten "0.50".
        uint8_t maxDecimals;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Ties move away from zero, so 2.5 gives 3 and -2.5 gives -3. The digits for 1e30 are the
    // exact value of the nearest double, not a one followed by zeros.
    const Case cases[] = {
        {3.3, 2, 0, false, 5, "3.5"},
        {3.14159, 1, 2, false, 5, "3.14"},
        {-0.001, 1, 2, false, 5, "0.00"},
        {-0.001, 1, 2, true, 5, "-0.00"},
        {0.001, 1, 2, true, 5, "+0.00"},
        {-1.236, 1, 2, false, 5, "-1.24"},
        {2.5, 1, 0, true, 0, "+3"},
        {-2.5, 1, 0, false, 0, "-3"},
        {-2.5, 1, 0, true, 0, "-3"},
        {-0.3, 1, 0, true, 0, "-0"}, // a negative value keeps its sign once the plus is shown
        {-0.3, 1, 0, false, 0, "0"},
        {0.3, 1, 0, true, 0, "+0"},
        {1.96, 4, 0, false, 5, "2.00"},
        {1.1, 4, 0, false, 5, "1.00"},
        {1.13, 4, 0, false, 5, "1.25"},  // 13 hundredths lie nearer 25 than 0
        {1.125, 4, 0, false, 5, "1.25"}, // a tie goes up
        {0.0625, 16, 0, false, 5, "0.0625"},
        {9.99, 1, 1, false, 0, "10"},  // rounded up, decimals hidden
        {0.5, 1, 2, false, 1, "0.50"}, // digits always fill the exponent once shown
        {7.4, 20, 2, false, 5, "7"},   // denominator above 16: whole number
        {7.6, 1, -1, false, 5, "8"},   // negative decimals: whole number
        {std::nan(""), 1, 2, false, 5, "nan"},
        {inf, 1, 2, false, 5, "inf"},
        {-inf, 1, 2, false, 5, "-inf"},
        {1e30, 1, 2, false, 5, "1000000000000000019884624838656.00"},
        {0.5, 16, 16, false, 30, "0.50000000000000000000"}, // 10^20 steps
    };
    // The casts make the small integer fields print as numbers; an 8-bit type would go to the
    // stream as a character.
    for (const Case& c : cases)
        EXPECT_EQ(oxStringUtils::roundNumber(c.value, c.denominator, c.decimals, c.showPlus, c.maxDecimals), c.expected)
            << c.value << " " << int(c.denominator) << " " << int(c.decimals);
}

TEST_F(StringNumbers, FractionalRepresentation)
{
    struct Case {
        double value;
        int64_t maxDenominator, numerator, denominator;
    };
    // The closest fraction within the denominator limit wins: 0.6 with limit 4 is 0.067 from 2/3
    // but 0.1 from 1/2 and 0.15 from 3/4. The numerator carries the sign. In the tie of 0.5 with
    // limit 1, 0/1 is taken over 1/1.
    const Case cases[] = {
        {0.333333, 10, 1, 3}, {3.14159265, 100, 311, 99},
        {2.0, 5, 2, 1},       {0.5, 1, 0, 1},
        {-0.75, 8, -3, 4},    {0.0, 7, 0, 1},
        {0.1, 0, 0, 1},       {-3.14159265, 100, -311, 99},
        {0.6, 4, 2, 3},       {1e-12, 1000000, 0, 1},
    };
    for (const Case& c : cases) {
        // -99 is not an expected result in any row, so an output that was never written shows up.
        int64_t n = -99, d = -99;
        oxStringUtils::computeFractionnalRepresentation(c.value, n, d, c.maxDenominator);
        EXPECT_EQ(n, c.numerator) << c.value << " max " << c.maxDenominator;
        EXPECT_EQ(d, c.denominator) << c.value << " max " << c.maxDenominator;
    }
    int64_t n = 0, d = 0;
    oxStringUtils::computeFractionnalRepresentation(std::nan(""), n, d, 10);
    // For a NaN only the denominator is fixed: it must be set to 1, so dividing by it stays
    // possible.
    EXPECT_EQ(d, 1);
}

TEST_F(StringNumbers, CompareSoftwareVersion)
{
    struct Case {
        const char* first;
        const char* second;
        unsigned int maxComponents;
        oxStringUtils::SoftwareVersionComparisonResult expected;
    };
    // Components compare as numbers, so 2.10 is newer than 2.9. Extra components count only in the
    // second text: "1.2.3" against "1.2" is the same, "1.2" against "1.2.3" is older. Prefixes
    // select the base, so "0x10" equals 16 and "08" is refused as a bad octal number. An empty
    // middle component reads as zero, and a component must fit in 32 bits.
    const Case cases[] = {
        {"2.10", "2.9", 4, oxStringUtils::NEWER_VERSION},
        {"1.2.3", "1.2", 4, oxStringUtils::SAME_VERSION},
        {"1.2", "1.2.3", 4, oxStringUtils::OLDER_VERSION},
        {"1.2.9", "1.2.3", 2, oxStringUtils::SAME_VERSION},
        {"1.-1", "1.0", 4, oxStringUtils::INVALID_VERSION},
        {"1.0", "1.-1", 4, oxStringUtils::INVALID_VERSION},
        {"1.2", "1.2", 0, oxStringUtils::INVALID_VERSION},
        {"0x10", "16", 1, oxStringUtils::SAME_VERSION},
        {"08", "8", 1, oxStringUtils::INVALID_VERSION},
        {"1..2", "1.0.2", 4, oxStringUtils::SAME_VERSION},
        {"  3.1 ", "3.1.", 4, oxStringUtils::SAME_VERSION},
        {"", "1", 4, oxStringUtils::INVALID_VERSION},
        {"4294967295", "4294967294", 4, oxStringUtils::NEWER_VERSION},
        {"4294967296", "1", 4, oxStringUtils::INVALID_VERSION},
        {"1.a", "1", 4, oxStringUtils::INVALID_VERSION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oxStringUtils::compareSoftwareVersion(c.first, c.second, c.maxComponents), c.expected)
            << "'" << c.first << "' vs '" << c.second << "' max " << c.maxComponents;
}
