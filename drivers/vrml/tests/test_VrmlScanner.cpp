/*
 * Feeds short texts to the scanner and compares the tokens, positions and failure text it yields.
 * The scanner reads its input from a VrmlLoader, which also keeps the text of identifiers and
 * strings; a token carries just a handle to it. ScannerRun does the whole scan in its constructor
 * and spells each token as a short word, so that a table row can hold a full sequence. The last
 * test uses a scanner directly, on a loader that was given no input.
 */
#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlScanner.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "system/oxStringUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ox;
using namespace ox::vrml;

namespace {

struct ScannedToken {
    int token;
    std::string text;
    VrmlTokenLocation location;
};

// Every token of text up to the end of input: numbers as "I8" or "R1.5",
// identifiers as "ID:name", strings as "S:text", keywords as "K258",
// single characters as themselves.
class ScannerRun {
public:
    explicit ScannerRun(const std::string& text) : mText(text)
    {
        oxStringUtils::InitializeStringUtils();
        // The input is set from the member copy, not from the argument, so the characters live as
        // long as the loader that reads them.
        mLoader.setMemoryInput(mText.data(), mText.size());
        VrmlScanner scanner(mLoader);
        // One location object goes through all the calls, so a token's place can be counted on
        // from the one before it. The value, in contrast, is cleared for each token.
        VrmlTokenLocation location{1, 1, 1, 1};
        for (;;) {
            VrmlTokenValue value{};
            const int token = scanner.next(value, location);
            // Zero is the end of input, and a negative token stops the loop too. The failure text
            // is fetched here in both cases, so a test can tell a broken scan from a finished one.
            if (token <= 0) {
                failure = scanner.failure();
                break;
            }
            tokens.push_back({token, describe(token, value), location});
        }
    }

    std::string joined() const
    {
        std::string out;
        for (const auto& t : tokens)
            out += (out.empty() ? "" : " ") + t.text;
        return out;
    }

    std::vector<ScannedToken> tokens;
    std::string failure;

private:
    std::string describe(int token, const VrmlTokenValue& value)
    {
        char buffer[64];
        switch (token) {
        case VRML_NUMBER:
            // isInteger says which number field is filled. The real one is printed with six
            // significant digits at most, which is why 1e-5 appears as R1e-05.
            if (value.isInteger)
                return "I" + std::to_string(value.integer);
            std::snprintf(buffer, sizeof(buffer), "R%g", double(value.real));
            return buffer;
        case VRML_ID:
            return std::string("ID:") + mLoader.getString(value.handle);
        case VRML_STRING:
            return std::string("S:") + mLoader.getString(value.handle);
        default:
            // Tokens below 256 are the character's own code; named tokens start above that range
            // and are shown by number.
            return token < 256 ? std::string(1, char(token)) : "K" + std::to_string(token);
        }
    }

    std::string mText;
    oxVrmlMeshDriver mDriver;
    // Declared after mDriver because members are built in order of declaration and the loader
    // needs the driver from its start.
    VrmlLoader mLoader{mDriver};
};

} // namespace

TEST(VrmlScanner, TokensFollowTheLongestMatchAndTheNumberConversion)
{
    struct Row {
        const char* name;
        const char* input;
        const char* tokens;
    };
    // The longest match wins: 1.2.3 is one identifier of five characters, not the number 1.2 with
    // a rest. A plus may stand inside an identifier but not in an exponent, so 1e+5 splits into 1
    // and e+5. 08 has a digit that octal lacks and is read as a real.
    const Row rows[] = {
        {"commas are blanks", "1,2,3", "I1 I2 I3"},
        {"reals and integers", "1.5 -.5 3", "R1.5 R-0.5 I3"},
        {"octal, or real when not octal", "010 08", "I8 R8"},
        {"exponent with minus", "1e-5", "R1e-05"},
        {"exponent with plus is no exponent", "1e+5", "I1 ID:e+5"},
        {"hexadecimal takes one digit", "0x1 0x1F", "I1 I1 ID:F"},
        {"lone hex letters are identifiers", "e a F", "ID:e ID:a ID:F"},
        {"keywords are case-sensitive", "true TRUE FALSE NULL", "ID:true K266 K267 K268"},
        {"brackets and braces", "[ ] { }", "[ ] { }"},
        {"malformed number", "1.2.3", "ID:1.2.3"},
        {"dot between identifiers", "a.b", "ID:a . ID:b"},
        {"route", "ROUTE T.set_x TO U.y", "K269 ID:T . ID:set_x K270 ID:U . ID:y"},
        {"identifier characters", "a+b-c :x|y", "ID:a+b-c ID::x|y"},
        {"utf8 identifier", "\xC3\xA9t\xC3\xA9", "ID:\xC3\xA9t\xC3\xA9"},
        {"escaped quote loses its backslash", R"("a\"b")", "S:a\"b"},
        {"other escapes keep both bytes", R"("a\\b\n")", "S:a\\\\b\\n"},
        {"carriage returns vanish in strings", "\"x\r\ny\"", "S:x\ny"},
        {"comment to the end of line", "# 1 2\n3", "I3"},
        {"an open string ends with the input", "1 \"abc", "I1"},
        {"header line is a comment", "#VRML V2.0 utf8\nDEF", "K258"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ScannerRun(row.input).joined(), row.tokens) << "case " << row.name;
}

TEST(VrmlScanner, LinesCountLineFeedsOnly)
{
    const ScannerRun run("1\r\n2\r\n\"a\nb\" 3\n# c\r\n4");
    ASSERT_EQ(run.tokens.size(), 5u);
    const int lines[] = {1, 2, 3, 4, 6};
    for (size_t i = 0; i < run.tokens.size(); ++i)
        EXPECT_EQ(run.tokens[i].location.first_line, lines[i]) << "token " << i;
    EXPECT_EQ(run.tokens[2].location.last_line, 4);
}

TEST(VrmlScanner, ColumnsCountCharacters)
{
    // The last column is one past the token: ab covers 1 and 2 and ends at 3. The accented letter
    // is two bytes but one column, so the second token runs from 4 to 6, not to 7.
    const ScannerRun run("ab \xC3\xA9x [");
    ASSERT_EQ(run.tokens.size(), 3u);
    EXPECT_EQ(run.tokens[0].location.last_column, 3);
    EXPECT_EQ(run.tokens[1].location.first_column, 4);
    EXPECT_EQ(run.tokens[1].location.last_column, 6);
    EXPECT_EQ(run.tokens[2].location.last_column, 8);
}

TEST(VrmlScanner, UnknownBytesAreEchoedAndSkipped)
{
    testing::internal::CaptureStdout();
    // The plus is echoed because it can't start an identifier, though it may continue one. The
    // numbers around the unknown bytes must still be found.
    const ScannerRun run("'1 + \\2");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "'+\\");
    EXPECT_EQ(run.joined(), "I1 I2");
}

TEST(VrmlScanner, ATokenPastTheBufferLimitFailsInsteadOfEndingTheProcess)
{
    std::string text = "1 ";
    // The number in front shows that tokens before the oversized one are still delivered; the scan
    // then ends with a message in failure.
    text.append(VrmlScanner::kMaxTokenBytes + 1024, 'x');
    const ScannerRun run(text);
    EXPECT_EQ(run.joined(), "I1");
    EXPECT_EQ(run.failure, "fatal error - scanner input buffer overflow");
}

TEST(VrmlScanner, NoInputIsTheEndOfInput)
{
    oxVrmlMeshDriver driver;
    VrmlLoader loader(driver);
    VrmlScanner scanner(loader);
    VrmlTokenValue value{};
    VrmlTokenLocation location{1, 1, 1, 1};
    EXPECT_EQ(scanner.next(value, location), 0);
}
