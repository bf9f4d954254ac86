/*
 * Pins down how the string utilities validate UTF-8, convert between charsets and order names
 * naturally, using fixed byte strings and exact expected results. The tests hold no state between
 * them and share just two constants, the same text as UTF-8 bytes and as UTF-16. Conversion
 * failures are checked twice, by the empty result and by the line printed to standard output, so
 * those calls run between the start and end of a capture.
 */
#include "system/oxStringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

using ox::oxStringUtils;

namespace {

// Three bytes per character, written as escapes so that the expected bytes don't depend on how the
// compiler reads the source file.
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87"; // two CJK characters
const std::u16string kChinese16 = u"\u4E2D\u6587";

} // namespace

TEST(CharSet, Utf8Validity)
{
    struct Case {
        std::string text;
        bool valid;
        size_t count;
    };
    // A count of 0 goes with each rejected text, and the empty string is rejected too, so 0 alone
    // doesn't tell empty from malformed.
    const Case cases[] = {
        {"", false, 0},
        {"abc", true, 3},
        {"\xC3\xA9", true, 1},          // é
        {"\xC3", false, 0},             // truncated
        {"\xC0\xAF", false, 0},         // overlong '/'
        {"\xED\xA0\x80", false, 0},     // surrogate
        {"\xF4\x90\x80\x80", false, 0}, // above U+10FFFF
        {"\xF0\x9F\x98\x80x", true, 2}, // emoji + x
        {"\x80", false, 0},             // lone continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oxStringUtils::IsUtf8String(c.text), c.valid) << testing::PrintToString(c.text);
        EXPECT_EQ(oxStringUtils::CountUtf8Char(c.text), c.count) << testing::PrintToString(c.text);
    }
}

TEST(CharSet, UnknownEncodingToUtf8)
{
    EXPECT_EQ(oxStringUtils::UnknownEncodingToUtf8(kChinese, '?'), kChinese);
    // 0xE9 opens a three-byte sequence but a space follows, so that one byte is replaced and the
    // space survives; 0xC3 lacks its second byte at the end of the text.
    EXPECT_EQ(oxStringUtils::UnknownEncodingToUtf8("caf\xE9 \xC3", '?'), "caf? ?");
    EXPECT_EQ(oxStringUtils::UnknownEncodingToUtf8("", '?'), "");
}

TEST(CharSet, Conversions)
{
    using CS = oxStringUtils::oxCharSet;
    EXPECT_EQ(oxStringUtils::convertToUnicode(kChinese, CS::CHARSET_UTF8), kChinese16);
    EXPECT_EQ(oxStringUtils::convertToUnicode(kChinese, CS::CHARSET_SYSTEM), kChinese16);
    EXPECT_EQ(oxStringUtils::convertTo8Bits(kChinese16, CS::CHARSET_UTF8), kChinese);
    // In UTF-16 this is a surrogate pair, two code units that must be joined into one four-byte
    // sequence rather than encoded separately.
    EXPECT_EQ(oxStringUtils::convertTo8Bits(u"\U0001F600", CS::CHARSET_UTF8), "\xF0\x9F\x98\x80");

    // Invalid UTF-8 becomes U+FFFD instead of failing.
    EXPECT_EQ(oxStringUtils::convertToUnicode("a\xFF"
                                              "b",
                                              CS::CHARSET_UTF8),
              u"a\uFFFDb");

    // ASCII: one code unit per byte, both ways; 0xE9 is é in the first 256 code points.
    EXPECT_EQ(oxStringUtils::convertToUnicode("caf\xE9", CS::CHARSET_ASCII), u"caf\u00E9");
    EXPECT_EQ(oxStringUtils::convertTo8Bits(u"caf\u00E9", CS::CHARSET_ASCII), "caf\xE9");
    EXPECT_EQ(oxStringUtils::convertCharset("caf\xE9", CS::CHARSET_ASCII, CS::CHARSET_UTF8), "caf\xC3\xA9");
    EXPECT_EQ(oxStringUtils::convertCharset("caf\xC3\xA9", CS::CHARSET_UTF8, CS::CHARSET_ASCII), "caf\xE9");
    EXPECT_EQ(oxStringUtils::convertCharset(kChinese, CS::CHARSET_SYSTEM, CS::CHARSET_UTF8), kChinese);

    // Conversions stop at the first NUL.
    EXPECT_EQ(oxStringUtils::convertToUnicode(std::string("ab\0cd", 5), CS::CHARSET_UTF8), u"ab");
    // The explicit length 5 is needed to get the NUL and "cd" into the string; built from the bare
    // literal it would already end at "ab".
    EXPECT_EQ(oxStringUtils::convertTo8Bits(std::u16string(u"ab\0cd", 5), CS::CHARSET_ASCII), "ab");
    EXPECT_EQ(oxStringUtils::convertToUnicode("", CS::CHARSET_UTF8), u"");
}

TEST(CharSet, FailuresPrintTheirLineAndGiveEmpty)
{
    using CS = oxStringUtils::oxCharSet;
    testing::internal::CaptureStdout();
    EXPECT_EQ(oxStringUtils::convertTo8Bits(kChinese16, CS::CHARSET_ASCII), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "oxStringUtils::fromAscii failed \n");

    testing::internal::CaptureStdout();
    // The valid "a" before the surrogate is dropped as well: a failure gives no partial result.
    EXPECT_EQ(oxStringUtils::convertTo8Bits(u"a\xD800", CS::CHARSET_UTF8), ""); // lone surrogate
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "oxStringUtils::toUT8 failed \n");

    testing::internal::CaptureStdout();
    // Empty input also gives an empty result, so the silent output is what sets it apart from a
    // failure.
    EXPECT_EQ(oxStringUtils::convertTo8Bits(u"", CS::CHARSET_ASCII), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(CharSet, NaturalOrderComparesDigitRunsByValue)
{
    // Character by character '9' is greater than '1'; the result is -1 because the runs compare as
    // 9 and 10.
    EXPECT_EQ(oxStringUtils::CompareUTF8Natural("file9", "file10", false), -1);
    EXPECT_EQ(oxStringUtils::CompareUTF8Natural("file10", "file9", false), 1);
    EXPECT_EQ(oxStringUtils::CompareUTF8Natural("File2", "file10", true), -1);
    EXPECT_EQ(oxStringUtils::CompareUTF8Natural("a", "A", true), 0);
    EXPECT_NE(oxStringUtils::CompareUTF8Natural("a", "A", false), 0);
    EXPECT_EQ(oxStringUtils::CompareUTF8Natural("same", "same", false), 0);

    const std::u16string a = u"part2", b = u"part12";
    EXPECT_EQ(oxStringUtils::CompareUTF16Natural(a.data(), int(a.size()), b.data(), int(b.size()), false), -1);
    // A null pointer gives -2, distinct from the ordering results -1, 0 and 1.
    EXPECT_EQ(oxStringUtils::CompareUTF16Natural(nullptr, 3, b.data(), int(b.size()), false), -2);

    // The first predicate ignores case, the second respects it.
    EXPECT_TRUE(oxStringUtils::UTF8NaturalSortFunction("File2", "file10"));
    // False both ways means the two are equivalent, as std::sort requires of a predicate that
    // ignores case.
    EXPECT_FALSE(oxStringUtils::UTF8NaturalSortFunction("a", "A"));
    EXPECT_FALSE(oxStringUtils::UTF8NaturalSortFunction("A", "a"));
    EXPECT_NE(oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive("a", "A"),
              oxStringUtils::UTF8NaturalSortFunctionCaseInsensitive("A", "a"));

    std::vector<std::string> names = {"img10.png", "img2.png", "IMG1.png", "img1b.png"};
    // With case ignored the numbers order as 1, 1, 2, 10; the tie at 1 is settled by '.' coming
    // before 'b'. No two names are equivalent, so the unstable sort has one possible outcome.
    std::sort(names.begin(), names.end(), oxStringUtils::UTF8NaturalSortFunction);
    EXPECT_EQ(names, (std::vector<std::string>{"IMG1.png", "img1b.png", "img2.png", "img10.png"}));
}
