/*
 * Checks the text helpers of oxStringUtils: trimming, letter case, searching, replacing,
 * splitting, hex and UUID forms, wiping and path pieces. The first test alone starts and ends the
 * library's locales; the others call the helpers without initializing them. Many helpers change
 * their argument in place or fill an output argument, so the tests often preload that argument to
 * show whether it is replaced, extended or left partly written.
 */
#include "system/oxStringUtils.h"

#include <gtest/gtest.h>

#include <cstring>

using ox::oxStringUtils;
using Strings = std::vector<std::string>;

TEST(StringUtilsLifeCycle, LocalesExistOnlyBetweenInitializeAndTerminate)
{
    // Holds only if whatever initialized the utilities earlier in this process has also terminated
    // them.
    ASSERT_EQ(oxStringUtils::msCLocale, nullptr);
    EXPECT_TRUE(oxStringUtils::InitializeStringUtils());
    // A second start is refused and not counted, so the single terminate below ends everything and
    // the next one answers false.
    EXPECT_FALSE(oxStringUtils::InitializeStringUtils());
    ASSERT_NE(oxStringUtils::GetCLocale(), nullptr);
    ASSERT_NE(oxStringUtils::GetCPlusLocale(), nullptr);
    EXPECT_NE(oxStringUtils::msCLocale->handle, nullptr);
    EXPECT_EQ(oxStringUtils::msCplusLocale->name(), "C");
    EXPECT_TRUE(oxStringUtils::TerminateStringUtils());
    EXPECT_FALSE(oxStringUtils::TerminateStringUtils());
    EXPECT_EQ(oxStringUtils::msCLocale, nullptr);
    EXPECT_EQ(oxStringUtils::msCplusLocale, nullptr);
}

TEST(StringUtils, TrimOnlyAsciiWhiteSpace)
{
    struct Case {
        std::string in, trimmed, left, right;
    };
    // The byte A0 is a no-break space in Latin-1 but also the second byte of some UTF-8 letters,
    // such as C3 A0. Trimming it would cut such a letter in half.
    const Case cases[] = {
        {" \t x \r\n", "x", "x \r\n", " \t x"},
        {"\t\t", "", "", ""},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        {"", "", "", ""},
        {"\va b\f", "a b", "a b\f", "\va b"},
    };
    for (const Case& c : cases) {
        std::string t = c.in, l = c.in, r = c.in;
        // trim works in place and returns a reference to the same string, so calls can be chained
        // without a copy.
        EXPECT_EQ(&oxStringUtils::trim(t), &t);
        oxStringUtils::ltrim(l);
        oxStringUtils::rtrim(r);
        EXPECT_EQ(t, c.trimmed) << c.in;
        EXPECT_EQ(l, c.left) << c.in;
        EXPECT_EQ(r, c.right) << c.in;
    }
    std::string s = "  a \t b  \n\nc ";
    EXPECT_EQ(oxStringUtils::trimAndRemoveConsecutiveSpaces(s), "a b c");
    // A run of white space shrinks to its first character, not to a blank: "\n\t " leaves "\n".
    s = "x\n\t y";
    EXPECT_EQ(oxStringUtils::trimAndRemoveConsecutiveSpaces(s), "x\ny");
}

TEST(StringUtils, CaseChangesAsciiLettersOnly)
{
    // C3 A9 is one accented letter in UTF-8; changing either byte would break the text.
    std::string s = "aZ\xC3\xA9-9";
    oxStringUtils::toUpper(s);
    EXPECT_EQ(s, "AZ\xC3\xA9-9");
    oxStringUtils::toLower(s);
    EXPECT_EQ(s, "az\xC3\xA9-9");
}

TEST(StringUtils, SearchAndContains)
{
    EXPECT_TRUE(oxStringUtils::StartsWith("abc", ""));
    EXPECT_TRUE(oxStringUtils::StartsWith("abc", "ab"));
    EXPECT_FALSE(oxStringUtils::StartsWith("ab", "abc"));
    EXPECT_TRUE(oxStringUtils::endsWith("abc", "bc"));
    EXPECT_TRUE(oxStringUtils::endsWith("abc", ""));
    EXPECT_FALSE(oxStringUtils::endsWith("c", "bc"));
    EXPECT_EQ(oxStringUtils::FindCaseSensitive("xAbab", "ab"), 3u);
    // An empty pattern is found at position 0, in line with StartsWith and endsWith accepting an
    // empty text.
    EXPECT_EQ(oxStringUtils::FindCaseSensitive("abc", ""), 0u);
    EXPECT_EQ(oxStringUtils::FindCaseSensitive("abc", "d"), std::string::npos);
    EXPECT_EQ(oxStringUtils::FindCaseInsensitive("xAbab", "aB"), 1u);
    // The last argument asks for a case-sensitive search when true.
    EXPECT_TRUE(oxStringUtils::Contains("Hello", "ELL", false));
    EXPECT_FALSE(oxStringUtils::Contains("Hello", "ELL", true));
}

TEST(StringUtils, ReplaceNeverSearchesInsertedText)
{
    std::string s = "aaa";
    // The search goes on behind the inserted text. If it looked at that text again, replacing "a"
    // by "aa" would never end.
    oxStringUtils::replace(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    std::string t = "abab";
    EXPECT_EQ(oxStringUtils::ReplaceAllOccurences(t, "ab", ""), 2);
    EXPECT_EQ(t, "");
    std::string u = "abc";
    // An empty pattern would match at every position, so it replaces nothing and counts 0.
    EXPECT_EQ(oxStringUtils::ReplaceAllOccurences(u, "", "x"), 0);
    EXPECT_EQ(u, "abc");
    std::wstring w = L"a.b.c";
    oxStringUtils::replace(w, L".", L"::");
    EXPECT_EQ(w, L"a::b::c");
}

TEST(StringUtils, SplitReadsLikeLines)
{
    // As with reading lines, a delimiter at the very end closes the last piece and does not open
    // an empty one. Empty pieces at the start or in the middle stay unless the third argument
    // drops them.
    EXPECT_EQ(oxStringUtils::Split(",a,,b,", ','), (Strings{"", "a", "", "b"}));
    EXPECT_EQ(oxStringUtils::Split(",a,,b,", ',', true), (Strings{"a", "b"}));
    EXPECT_TRUE(oxStringUtils::Split("", ',').empty());
    EXPECT_EQ(oxStringUtils::Split(",", ','), (Strings{""}));

    Strings pieces{"kept"};
    // This form appends to the vector, so a caller that reuses one must clear it first.
    oxStringUtils::Split("x;y", ';', pieces);
    EXPECT_EQ(pieces, (Strings{"kept", "x", "y"}));

    EXPECT_EQ(oxStringUtils::SplitFirst("k=v=w", '='), (Strings{"k", "v=w"}));
    EXPECT_EQ(oxStringUtils::SplitFirst("kv", '='), (Strings{"kv"}));
    // Unlike Split, SplitFirst keeps the empty piece after a final delimiter, which tells "k="
    // from a plain "k".
    EXPECT_EQ(oxStringUtils::SplitFirst("k=", '='), (Strings{"k", ""}));
}

TEST(StringUtils, SplitBufferInPlaceKeepsLastEmptyPiece)
{
    char buffer[] = "a,b,";
    std::vector<char*> pieces{nullptr};
    // The pieces point into the buffer, whose delimiters become terminators. They are valid only
    // while the buffer lives, and the buffer no longer reads as one text. This form replaces the
    // vector's old content, here the null pointer, and "a,b," gives three pieces, the last one
    // empty.
    oxStringUtils::Split(buffer, ',', pieces);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_STREQ(pieces[0], "a");
    EXPECT_STREQ(pieces[1], "b");
    EXPECT_STREQ(pieces[2], "");
    EXPECT_EQ(pieces[0], buffer);

    char empty[] = "";
    oxStringUtils::Split(empty, ',', pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_STREQ(pieces[0], "");
}

TEST(StringUtils, ParseBool)
{
    EXPECT_FALSE(oxStringUtils::parseBool(nullptr));
    // Only a null pointer and the words "0", "f" and "false", in any case and with blanks around
    // them, are expected to be false. Other text is true, even "no", "00" and an empty string.
    for (const char* falseText : {" FALSE ", "f", "0", "False"})
        EXPECT_FALSE(oxStringUtils::parseBool(falseText)) << falseText;
    for (const char* trueText : {"no", "", "1", "true", "00"})
        EXPECT_TRUE(oxStringUtils::parseBool(trueText)) << trueText;
}

TEST(StringUtils, HexRoundTripAndErrors)
{
    const unsigned char bytes[] = {0x00, 0xAB};
    std::string hex = "stale";
    oxStringUtils::ToHex(bytes, 2, hex);
    EXPECT_EQ(hex, "00ab");

    std::string out;
    // The length counts hex digits, not bytes, so 4 digits give 2 bytes.
    EXPECT_TRUE(oxStringUtils::FromHex("00AB", 4, out));
    // The explicit length is needed because the first byte is zero and would end a plain C string.
    EXPECT_EQ(out, std::string("\x00\xAB", 2));
    EXPECT_FALSE(oxStringUtils::FromHex("0G", 2, out));
    EXPECT_FALSE(oxStringUtils::FromHex("ABC", 3, out));
    // Three digits are refused, yet the output already has its size of 3 / 2 = 1, so its content
    // means something only after a true result.
    EXPECT_EQ(out.size(), 1u);
    // Bytes before a bad digit are already written.
    EXPECT_FALSE(oxStringUtils::FromHex("12zz", 4, out));
    EXPECT_EQ(out[0], '\x12');
}

TEST(StringUtils, UuidTexts)
{
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    std::string braced, plain;
    EXPECT_TRUE(oxStringUtils::UUIDToHex(bytes, braced, true));
    EXPECT_EQ(braced, "{01020304-0506-0708-090A-0B0C0D0E0F10}");
    EXPECT_TRUE(oxStringUtils::UUIDToHex(bytes, plain, false));
    EXPECT_EQ(plain, "0102030405060708090A0B0C0D0E0F10");

    EXPECT_TRUE(oxStringUtils::IsUUID(braced));
    // The characters between the groups are not examined; positions, braces and hex digits decide.
    EXPECT_TRUE(oxStringUtils::IsUUID("{01020304x0506x0708x090Ax0B0C0D0E0F10}"));
    EXPECT_TRUE(oxStringUtils::IsUUID(plain));
    EXPECT_FALSE(oxStringUtils::IsUUID("{01020304-0506-0708-090A-0B0C0D0E0F1G}"));
    EXPECT_FALSE(oxStringUtils::IsUUID(plain.substr(1)));
    EXPECT_FALSE(oxStringUtils::IsUUID(""));

    unsigned char back[16] = {};
    EXPECT_TRUE(oxStringUtils::UUIDToBinary(braced, back));
    EXPECT_EQ(std::memcmp(back, bytes, 16), 0);
    // Cleared again so that the bytes of the first conversion cannot satisfy the second
    // comparison.
    std::memset(back, 0, 16);
    EXPECT_TRUE(oxStringUtils::UUIDToBinary("0102030405060708090a0b0c0d0e0f10", back));
    EXPECT_EQ(std::memcmp(back, bytes, 16), 0);
    EXPECT_FALSE(oxStringUtils::UUIDToBinary("0102", back));
    // The text has the full 32 characters, so the refusal comes from the "!" and not from the
    // length.
    EXPECT_FALSE(oxStringUtils::UUIDToBinary("010203040506070809!a0b0c0d0e0f10", back));
}

TEST(StringUtils, SecureClearZeroesWholeStorage)
{
    std::string secret(100, 'k');
    // Shrinking keeps the storage, so old characters remain beyond the ten still in use. Wiping by
    // size() alone would leave them in memory.
    secret.resize(10);
    const size_t capacity = secret.capacity();
    const char* storage = secret.data();
    oxStringUtils::SecureClear(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.capacity(), capacity);
    // Must hold before the loop: had the string moved to other storage, the saved pointer would
    // refer to freed memory.
    ASSERT_EQ(secret.data(), storage);
    for (size_t i = 0; i < capacity; ++i)
        ASSERT_EQ(storage[i], '\0') << i;
}

TEST(StringUtils, FileNamesAndPaths)
{
    std::string name = "a\"b*c/d:e<f>g?h\\i|j\tk";
    // Each forbidden character is replaced by one "_", so the length stays the same; the tab is
    // left as it is.
    oxStringUtils::GenerateValidFileName(name, '_');
    EXPECT_EQ(name, "a_b_c_d_e_f_g_h_i_j\tk");

    struct Case {
        const char* path;
        const char* extension;
        const char* baseName;
        const char* folder;
    };
    // The extension comes back in lower case without its dot, and the folder with forward slashes.
    // Only the last dot of the file name counts: "file.tar.gz" gives "gz" and "file.tar", while
    // the dot in "dir.v1/file" belongs to the folder.
    const Case cases[] = {
        {"C:\\Data\\Model.OBJ", "obj", "Model", "C:/Data"},
        {"dir.v1/file", "", "file", "dir.v1"},
        {".hidden", "", "", ""},
        {"dir/.hidden", "hidden", "", "dir"},
        {"file.", "", "file", ""},
        {"a/b/file.tar.gz", "gz", "file.tar", "a/b"},
        {"my.dir/file", "", "file", "my.dir"},
        {"noext", "", "noext", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oxStringUtils::ExtractFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(oxStringUtils::ExtractFileBaseName(c.path), c.baseName) << c.path;
        EXPECT_EQ(oxStringUtils::ExtractFolder(c.path), c.folder) << c.path;
    }

    std::string folder = "x", file = "y";
    // Unlike ExtractFolder, this keeps the folder's own backslashes. It cuts at the last separator
    // of either kind and overwrites both outputs, with an empty text where a part is missing.
    oxStringUtils::SplitFolderFilename("C:\\Data\\Model.obj", folder, file);
    EXPECT_EQ(folder, "C:\\Data");
    EXPECT_EQ(file, "Model.obj");
    oxStringUtils::SplitFolderFilename("a/b\\", folder, file);
    EXPECT_EQ(folder, "a/b");
    EXPECT_EQ(file, "");
    oxStringUtils::SplitFolderFilename("plain", folder, file);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(file, "plain");
}
