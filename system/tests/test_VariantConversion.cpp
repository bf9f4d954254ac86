/*
 * Pins down how oxVariant turns one type into another, mostly through tables of a source and its
 * expected result. The to...() conversions answer with a fallback when a value does not fit, such
 * as false, 0, NaN or an empty container, while convertLosslessTo reports success or failure and
 * leaves the output as it was on failure. BuildFromString picks the type from the text itself. The
 * last tests repeat some conversions under other locales, since neither the C nor the C++ locale
 * may affect the results.
 */
#include "system/oxVariant.h"
#include "system/oxStringUtils.h"
#include "system/tests/oxVariantTestPrint.h"
#include "system/testsupport/oxTestCommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using ox::oxVariant;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Also the answer of toInteger() for NaN and for reals outside the 64-bit range.
const int64_t kInt64Min = std::numeric_limits<int64_t>::min();
const int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Three reals in one variant, used as a source that has no scalar meaning.
oxVariant vec3(double x, double y, double z)
{
    const double values[3] = {x, y, z};
    return oxVariant(values, 3);
}

// Compares the stored bytes, because == would take 0.0 and -0.0 for equal.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

} // namespace

TEST(VariantConversion, ToBool)
{
    // Numbers are true when they differ from zero, which includes NaN. Texts must match one of the
    // accepted spellings whole: "tRUE" and "TRUE " both fail, as neither case nor blanks are
    // adjusted.
    const struct {
        oxVariant value;
        bool expected;
    } cases[] = {
        {oxVariant(0), false},
        {oxVariant(-1), true},
        {oxVariant(0.0), false},
        {oxVariant(-0.0), false},
        {oxVariant(kNaN), true},
        {oxVariant(true), true},
        {oxVariant("true"), true},
        {oxVariant("True"), true},
        {oxVariant("TRUE"), true},
        {oxVariant("t"), true},
        {oxVariant("1"), true},
        {oxVariant("yes"), false},
        {oxVariant("TRUE "), false},
        {oxVariant(" true"), false},
        {oxVariant(""), false},
        {oxVariant("tRUE"), false},
        {oxVariant(oxVariant::DateTime(5)), false},
        {vec3(1, 1, 1), false},
        {oxVariant(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].value.toBool(), cases[i].expected) << "case " << i;
}

// Texts follow the C prefixes, so "0x10" is 16 and "010" is octal 8. Leading blanks and a sign are
// accepted, but anything left over after the number, even one blank, makes the result 0.
TEST(VariantConversion, ToInteger)
{
    // Reals are cut toward zero, so -2.7 gives -2. 1e19 lies above the largest value of about
    // 9.22e18 and gives kInt64Min, whereas -9223372036854775808.0 is in range and reaches the same
    // number as an exact result. The text with a NUL is written as two literals because "\01"
    // would be read as a single octal escape.
    const struct {
        oxVariant value;
        int64_t expected;
    } cases[] = {
        {oxVariant(kInt64Max), kInt64Max},
        {oxVariant(oxVariant::DateTime(-12)), -12},
        {oxVariant(-2.7), -2},
        {oxVariant(2.7), 2},
        {oxVariant(kNaN), kInt64Min},
        {oxVariant(1e19), kInt64Min},
        {oxVariant(-kInf), kInt64Min},
        {oxVariant(-9223372036854775808.0), kInt64Min},
        {oxVariant(true), 1},
        {oxVariant("12abc"), 0},
        {oxVariant("0x10"), 16},
        {oxVariant("010"), 8},
        {oxVariant("  -42"), -42},
        {oxVariant("+7"), 7},
        {oxVariant("42 "), 0},
        {oxVariant(""), 0},
        {oxVariant("99999999999999999999"), kInt64Max}, // saturates
        {oxVariant(std::string("5\0"
                               "1",
                               3)),
         0}, // an embedded NUL is not the end
        {vec3(1, 2, 3), 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].value.toInteger(), cases[i].expected) << "case " << i;
}

TEST(VariantConversion, ToReal)
{
    // A text that is not a number gives 0.0, while an empty variant, a date or a map gives NaN.
    // The comma in "1,5" is not accepted here, although BuildFromString does accept it.
    const struct {
        oxVariant value;
        double expected; // NaN stands for "expect NaN"
    } cases[] = {
        {oxVariant(2.5), 2.5},
        {oxVariant(-3), -3.0},
        {oxVariant(true), 1.0},
        {oxVariant("1.5"), 1.5},
        {oxVariant("1,5"), 0.0},
        {oxVariant("1e3"), 1000.0},
        {oxVariant("-inf"), -kInf},
        {oxVariant(" 2.5"), 2.5},
        {oxVariant("2.5x"), 0.0},
        {oxVariant(""), 0.0},
        {oxVariant(), kNaN},
        {oxVariant(oxVariant::DateTime(3)), kNaN},
        {oxVariant(oxVariant::MAP), kNaN},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const double got = cases[i].value.toReal();
        // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(cases[i].expected))
            EXPECT_TRUE(std::isnan(got)) << "case " << i;
        else
            EXPECT_EQ(got, cases[i].expected) << "case " << i;
    }
}

TEST(VariantConversion, ToString)
{
    oxVariant map(oxVariant::MAP);
    map.editMap()["a"] = 1;
    map.editMap()["b"] = "x";
    oxVariant list(oxVariant::LIST);
    // Each << appends one element, so the list holds an integer, a text and a real.
    list.editList() << oxVariant(1) << oxVariant("x") << oxVariant(2.5);
    const double mat[9] = {1, 0, 0, 0, 1, 0, 0, 0, -0.5};

    // Reals are written with six significant digits, so 1234567.0 becomes 1.23457e+06 and loses
    // its last digit; convertLosslessTo is the way to keep it. Arrays are put in brackets with
    // commas, string lists and lists are joined by a blank, and maps become (key=value) pairs
    // joined by commas.
    const struct {
        oxVariant value;
        const char* expected;
    } cases[] = {
        {oxVariant(-15), "-15"},
        {oxVariant(kInt64Min), "-9223372036854775808"},
        {oxVariant(oxVariant::DateTime(1700000000000)), "1700000000000"},
        {oxVariant(0.1), "0.1"},
        {oxVariant(1234567.0), "1.23457e+06"},
        {oxVariant(100000.0), "100000"},
        {oxVariant(0.0001), "0.0001"},
        {oxVariant(0.00001), "1e-05"},
        {oxVariant(-0.0), "-0"},
        {oxVariant(kInf), "inf"},
        {oxVariant("as is"), "as is"},
        {oxVariant(true), "true"},
        {oxVariant(false), "false"},
        {vec3(1, 2.5, 0), "[1,2.5,0]"},
        {oxVariant(mat, 9), "[1,0,0,0,1,0,0,0,-0.5]"},
        {oxVariant(std::vector<std::string>{"a", "b c"}), "a b c"},
        {oxVariant(std::vector<std::string>{}), ""},
        {map, "(a=1),(b=x)"},
        {list, "1 x 2.5"},
        {oxVariant(), ""},
        {oxVariant(oxVariant::USERDATA), ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].value.toString(), cases[i].expected) << "case " << i;
}

TEST(VariantConversion, ToContainers)
{
    const oxVariant strings(std::vector<std::string>{"a", "b"});
    // Each string becomes a variant of its own in the resulting list.
    const oxVariant::oxVariantListImpl fromStrings = strings.toList();
    ASSERT_EQ(fromStrings.size(), 2u);
    EXPECT_EQ(fromStrings[1], oxVariant("b"));
    // A scalar does not turn into a list of one here, whereas a single text does become a string
    // list of one below.
    EXPECT_TRUE(oxVariant(3).toList().empty());

    oxVariant list(oxVariant::LIST);
    list.editList() << oxVariant(1) << oxVariant(true);
    // The elements pass through the text conversion, so true becomes "true" and not "1".
    EXPECT_EQ(list.toStringList(), (std::vector<std::string>{"1", "true"}));
    EXPECT_EQ(list.toList(), list.getList());
    EXPECT_EQ(oxVariant("one").toStringList(), std::vector<std::string>{"one"});
    EXPECT_EQ(strings.toStringList(), strings.getStringList());
    EXPECT_TRUE(oxVariant(1.0).toStringList().empty());

    oxVariant map(oxVariant::MAP);
    map.editMap()["k"] = 1;
    EXPECT_EQ(map.toMap(), map.getMap());
    EXPECT_TRUE(list.toMap().empty());

    // Integers are taken as the stored time unchanged. A real is not converted, even a whole one,
    // and gives 0.
    EXPECT_EQ(oxVariant(42).toDateTime().mTime, 42);
    EXPECT_EQ(oxVariant(oxVariant::DateTime(-7)).toDateTime().mTime, -7);
    EXPECT_EQ(oxVariant(42.0).toDateTime().mTime, 0);
}

TEST(VariantConversion, BuildFromString)
{
    // An integer is tried first, then a real with either a point or a comma, and what is left
    // stays text. "-010" is octal and gives -8. "08" fails as octal, since 8 is no octal digit,
    // and so becomes the real 8.0. The empty text counts as integer 0, but a single blank stays
    // text.
    const struct {
        const char* text;
        oxVariant expected;
    } cases[] = {
        {"12", oxVariant(12)},      {"0x1A", oxVariant(26)},     {"  42", oxVariant(42)},
        {"-010", oxVariant(-8)},    {"", oxVariant(0)},          {"1,5", oxVariant(1.5)},
        {"1e3", oxVariant(1000.0)}, {"-2.25", oxVariant(-2.25)}, {"08", oxVariant(8.0)}, // not octal, but a whole real
        {"42 ", oxVariant("42 ")},  {"12 ", oxVariant("12 ")},   {"1,234.5", oxVariant("1,234.5")},
        {"abc", oxVariant("abc")},  {" ", oxVariant(" ")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const oxVariant got = oxVariant::BuildFromString(cases[i].text);
        // The type is part of the answer: 8 and 8.0 are different results here.
        EXPECT_EQ(got.getType(), cases[i].expected.getType()) << cases[i].text;
        EXPECT_EQ(got, cases[i].expected) << cases[i].text;
    }
}

// One row per (source, target): whether it succeeds and what the output then holds.
TEST(VariantConversion, ConvertLosslessTable)
{
    // 9007199254740993. A double has 53 significant bits, so its neighbours at this size are
    // ...992 and ...994 and this value cannot be held exactly.
    const int64_t twoPow53Plus1 = (int64_t(1) << 53) + 1;
    // A conversion succeeds when the target can hold the value. kInt64Max would round up to 2^63
    // and is refused, while kInt64Min is exactly -2^63 and passes. Bool accepts the numbers 0 and
    // 1 alone, so 2 and 0.5 fail. Turning -0.0 into integer 0 counts as success although the sign
    // is gone.
    const struct {
        oxVariant source;
        oxVariant::Type target;
        bool ok;
        oxVariant expected; // ignored when !ok
    } cases[] = {
        {oxVariant(3), oxVariant::INTEGER, true, oxVariant(3)},
        {oxVariant(3), oxVariant::REAL, true, oxVariant(3.0)},
        {oxVariant(twoPow53Plus1), oxVariant::REAL, false, {}},
        {oxVariant(kInt64Max), oxVariant::REAL, false, {}},
        {oxVariant(kInt64Min), oxVariant::REAL, true, oxVariant(-9223372036854775808.0)},
        {oxVariant(-5), oxVariant::STRING, true, oxVariant("-5")},
        {oxVariant(1), oxVariant::BOOL, true, oxVariant(true)},
        {oxVariant(0), oxVariant::BOOL, true, oxVariant(false)},
        {oxVariant(2), oxVariant::BOOL, false, {}},

        {oxVariant(2.0), oxVariant::INTEGER, true, oxVariant(2)},
        {oxVariant(-0.0), oxVariant::INTEGER, true, oxVariant(0)},
        {oxVariant(2.5), oxVariant::INTEGER, false, {}},
        {oxVariant(kNaN), oxVariant::INTEGER, false, {}},
        {oxVariant(1e19), oxVariant::INTEGER, false, {}},
        {oxVariant(-9223372036854775808.0), oxVariant::INTEGER, true, oxVariant(kInt64Min)},
        {oxVariant(2.5), oxVariant::REAL, true, oxVariant(2.5)},
        {oxVariant(1.0), oxVariant::BOOL, true, oxVariant(true)},
        {oxVariant(-0.0), oxVariant::BOOL, true, oxVariant(false)},
        {oxVariant(0.5), oxVariant::BOOL, false, {}},

        {oxVariant("0x10"), oxVariant::INTEGER, true, oxVariant(16)},
        {oxVariant(""), oxVariant::INTEGER, true, oxVariant(0)},
        {oxVariant("1.5"), oxVariant::INTEGER, false, {}},
        {oxVariant("1.5"), oxVariant::REAL, true, oxVariant(1.5)},
        {oxVariant("1,5"), oxVariant::REAL, false, {}},
        {oxVariant("text"), oxVariant::STRING, true, oxVariant("text")},
        {oxVariant("False"), oxVariant::BOOL, true, oxVariant(false)},
        {oxVariant("f"), oxVariant::BOOL, true, oxVariant(false)},
        {oxVariant("0"), oxVariant::BOOL, true, oxVariant(false)},
        {oxVariant("t"), oxVariant::BOOL, true, oxVariant(true)},
        {oxVariant("yes"), oxVariant::BOOL, false, {}},

        {oxVariant(true), oxVariant::INTEGER, true, oxVariant(1)},
        {oxVariant(false), oxVariant::REAL, true, oxVariant(0.0)},
        {oxVariant(true), oxVariant::STRING, true, oxVariant("true")},
        {oxVariant(false), oxVariant::BOOL, true, oxVariant(false)},

        // Other sources always fail.
        {oxVariant(oxVariant::DateTime(3)), oxVariant::INTEGER, false, {}},
        {oxVariant(), oxVariant::STRING, false, {}},
        {vec3(1, 2, 3), oxVariant::STRING, false, {}},
        {oxVariant(std::vector<std::string>{"a"}), oxVariant::STRING, false, {}},
    };
    // Put into the output before each row, so that a failed conversion that still wrote something
    // is noticed.
    const oxVariant sentinel("untouched");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        oxVariant output = sentinel;
        const bool ok = cases[i].source.convertLosslessTo(cases[i].target, output);
        EXPECT_EQ(ok, cases[i].ok) << "case " << i;
        if (cases[i].ok) {
            // Checked apart from the value, so a result that is equal but of the wrong type does
            // not pass.
            EXPECT_EQ(output.getType(), cases[i].target) << "case " << i;
            EXPECT_EQ(output, cases[i].expected) << "case " << i << ": " << output.toString();
        } else {
            EXPECT_EQ(output, sentinel) << "case " << i;
        }
    }
}

TEST(VariantConversion, ConvertLosslessToOtherTargetKeepsOutput)
{
    // For a target such as MAP, which 5 cannot be converted to, the answer depends on the output:
    // true if it already has that type, false otherwise. It keeps its contents in both cases.
    oxVariant map(oxVariant::MAP);
    map.editMap()["kept"] = 1;
    const oxVariant before = map;
    EXPECT_TRUE(oxVariant(5).convertLosslessTo(oxVariant::MAP, map));
    EXPECT_EQ(map, before);

    oxVariant text("x");
    EXPECT_FALSE(oxVariant(5).convertLosslessTo(oxVariant::MAP, text));
    EXPECT_EQ(text, oxVariant("x"));
    EXPECT_FALSE(oxVariant(true).convertLosslessTo(oxVariant::DATETIME, text));
}

// A real written as text must read back to the very same double.
TEST(VariantConversion, ConvertLosslessRealToStringRoundTrips)
{
    // Covers the extremes of the range, the smallest subnormal, both zeros and both infinities.
    // The literal 9007199254740993.0 is already rounded to ...992 when compiled, and that double
    // is what must come back.
    const double values[] = {3.14159,
                             0.1,
                             1.0 / 3.0,
                             -2.5,
                             1234567.0,
                             1e22,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             0.0,
                             -0.0,
                             9007199254740993.0,
                             kInf,
                             -kInf};
    for (double value : values) {
        oxVariant text;
        ASSERT_TRUE(oxVariant(value).convertLosslessTo(oxVariant::STRING, text)) << value;
        ASSERT_EQ(text.getType(), oxVariant::STRING);
        oxVariant back;
        ASSERT_TRUE(text.convertLosslessTo(oxVariant::REAL, back)) << text.getString();
        // A bitwise check, so -0.0 returning as 0.0 would be caught.
        EXPECT_TRUE(sameBits(back.toReal(), value)) << text.getString();
    }
    // The round trip must not be bought with needless digits: 17 of them would print 0.1 as
    // 0.10000000000000001.
    oxVariant text;
    ASSERT_TRUE(oxVariant(3.14159).convertLosslessTo(oxVariant::STRING, text));
    EXPECT_EQ(text.getString(), "3.14159");
    ASSERT_TRUE(oxVariant(0.1).convertLosslessTo(oxVariant::STRING, text));
    EXPECT_EQ(text.getString(), "0.1");
}

TEST(VariantConversion, ConvertLosslessNaNPayloadFailsToString)
{
    // No text carries a NaN's payload bits: refusing is the lossless answer.
    uint64_t bits = 0x7ff8000000000123ull;
    double payloadNaN = 0.0;
    // Copying the bytes builds the exact bit pattern without converting the number.
    std::memcpy(&payloadNaN, &bits, sizeof(double));
    // An integer beforehand, so any write by the refused conversion would show.
    oxVariant output(7);
    EXPECT_FALSE(oxVariant(payloadNaN).convertLosslessTo(oxVariant::STRING, output));
    EXPECT_EQ(output, oxVariant(7));
}

namespace {

// A C++ locale facet under which a stream would print 1234.5 as "1.234,5".
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    // The character with value 3 asks for groups of three digits.
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

} // namespace

TEST(VariantConversion, FormattingIgnoresTheGlobalStreamLocale)
{
    // The locale takes over the facet and deletes it, so the bare new does not leak. Streams
    // created from now on start with this locale, which is the case that matters for toString().
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(oxVariant(1234.5).toString(), "1234.5");
    // Integers are covered too because grouping would turn this one into "1.234.567".
    EXPECT_EQ(oxVariant(1234567).toString(), "1234567");
    EXPECT_EQ(oxVariant(oxVariant::DateTime(1234567)).toString(), "1234567");
    const double v[2] = {0.5, 1500.25};
    EXPECT_EQ(oxVariant(v, 2).toString(), "[0.5,1500.25]");
    // Put back for the tests that follow. The checks above do not leave the function on failure,
    // so this line is still reached.
    std::locale::global(previous);
}

TEST(VariantConversion, ParsingIgnoresTheUserLocale)
{
    // Unlike the test above, this one is about the C locale, which functions such as strtod
    // follow.
    const ox::test::oxTestCommaDecimalLocale comma;
    // These two assertions prove that the comma is really in force. Without them the checks below
    // could pass on a machine lacking such a locale and show nothing.
    ASSERT_EQ(comma.error(), "");
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    EXPECT_EQ(oxVariant("1.5").toReal(), 1.5);
    // Even where the comma is the user's decimal point, toReal() refuses it, and BuildFromString
    // still takes both forms.
    EXPECT_EQ(oxVariant("1,5").toReal(), 0.0);
    EXPECT_EQ(oxVariant(0.5).toString(), "0.5");
    oxVariant text;
    EXPECT_TRUE(oxVariant(0.25).convertLosslessTo(oxVariant::STRING, text));
    EXPECT_EQ(text.getString(), "0.25");
    EXPECT_EQ(oxVariant::BuildFromString("1,5"), oxVariant(1.5));
    EXPECT_EQ(oxVariant::BuildFromString("2.5"), oxVariant(2.5));
}

// Values are read and written the same way before, during and after the string
// utilities hold the shared locales.
TEST(VariantConversion, SameResultsWithAndWithoutSharedLocales)
{
    // One sample for each direction: integer text, real text, real to text and a guessed type. It
    // is run in both states so the results can be compared.
    auto check = [] {
        EXPECT_EQ(oxVariant("0x1f").toInteger(), 31);
        EXPECT_EQ(oxVariant("2.5e1").toReal(), 25.0);
        EXPECT_EQ(oxVariant(0.125).toString(), "0.125");
        EXPECT_EQ(oxVariant::BuildFromString("3,75"), oxVariant(3.75));
    };
    const bool started = ox::oxStringUtils::InitializeStringUtils();
    check();
    // Terminates just when the call above reported success, so that the two stay paired.
    if (started)
        ox::oxStringUtils::TerminateStringUtils();
    // With the shared locales given up, the conversions have to manage without them and still
    // agree.
    check();
}
