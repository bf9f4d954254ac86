/*
 * Checks the regular expression class in its two uses, matching a whole text and searching for the
 * first hit from an offset. Expected results are written out for whole matches, while most
 * searches are compared with the same pattern wrapped in a group, which keeps it away from the
 * shortcuts for plain or required text. The fixture collects the log's warnings, because an
 * invalid pattern and a match that gave up both return an ordinary failure and differ from a
 * mismatch only by warning, validity or give-up count.
 */
#include "system/oxLog.h"
#include "system/oxRegExp.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ox;

namespace {

// Starts the system library so that the matcher's WARNING records can be seen.
class RegExpTest : public ::testing::Test {
protected:
    // Starts empty for each test, as the framework builds a new fixture object every time, and
    // then grows through the whole test unless it is cleared.
    std::vector<std::string> mWarnings;

    void SetUp() override
    {
        // The system is started first, and the log is set up after it.
        initializeOxSystem(InitType::SystemLight);
        oxLog::edit().setEchoToConsole(false);
        // The handler is a plain function, so the fixture's address travels along as the context
        // pointer.
        oxLog::edit().installCustomHandler(collect, this);
    }
    // Runs while the fixture still exists, which matters because the handler holds its address.
    void TearDown() override { terminateOxSystem(); }

private:
    static void collect(const std::string& text, oxLogType type, const std::string&, void* self)
    {
        // Other record types are dropped, so counts in the tests are counts of warnings alone.
        if (type == oxLogType::WARNING)
            static_cast<RegExpTest*>(self)->mWarnings.push_back(text);
    }
};

} // namespace

TEST_F(RegExpTest, EcmaScriptPatternsMatchWholeTexts)
{
    // Several rows pin down ECMAScript rules where Perl-style matchers differ by default: a dollar
    // sign does not match before a final line feed, "[]" is a complete empty class, and a
    // reference to an unset group matches the empty text. In the alternation row, "a" matches
    // first but leaves "b" over, so the matcher has to go back and try "ab".
    const struct {
        const char* name;
        const char* pattern;
        bool ignoreCase;
        std::string subject;
        bool matches;
    } cases[] = {
        {"whole text only", "a", false, "ab", false},
        {"prefix needs the rest", "a/.*", false, "a/b/c", true},
        {"alternation backtracks to the end", "a|ab", false, "ab", true},
        {"ignore case", "A/B", true, "a/b", true},
        {"case matters", "A/B", false, "a/b", false},
        {"dot stops at LF", "a.b", false, "a\nb", false},
        {"dot stops at CR", "a.b", false, "a\rb", false},
        {"dollar only at the very end", "a$", false, "a\n", false},
        {"classes and counts", "\\w+ \\d{4}", false, "May 2024", true},
        {"empty class matches nothing", "a[]", false, "a", false},
        {"negated empty class matches anything", "[^]", false, "\n", true},
        {"unset group reference matches empty", "(a)?\\1b", false, "b", true},
        {"\\u escape", "\\u0041", false, "A", true},
        {"bytes that are not UTF-8", "caf.", false, "caf\xE9", true},
    };
    for (const auto& c : cases) {
        oxRegExp expression(c.pattern, c.ignoreCase);
        ASSERT_TRUE(expression.isValid()) << c.name << ": " << expression.getError();
        EXPECT_EQ(expression.matchWhole(c.subject), c.matches) << c.name;
    }
    // An ordinary mismatch is silent, and so is a subject that is not valid UTF-8.
    EXPECT_TRUE(mWarnings.empty());
}

TEST_F(RegExpTest, GroupsAreHandedOut)
{
    oxRegExp expression("writer (\\w+/\\d) record (\\d+)(x)?");
    std::vector<std::string> groups;
    ASSERT_TRUE(expression.matchWhole("writer t/3 record 42", &groups));
    // Entry 0 is the whole match, followed by one entry per group. The optional third group took
    // no part and still gets an empty entry, so the indexes stay fixed.
    EXPECT_EQ(groups, (std::vector<std::string>{"writer t/3 record 42", "t/3", "42", ""}));
    // A failed match empties the vector, so groups from the earlier success cannot be mistaken for
    // new ones.
    EXPECT_FALSE(expression.matchWhole("writer t/3 record", &groups));
    EXPECT_TRUE(groups.empty());
}

TEST_F(RegExpTest, InvalidPatternFailsEveryMatchWithOneWarning)
{
    oxRegExp expression("a((");
    EXPECT_FALSE(expression.isValid());
    EXPECT_FALSE(expression.getError().empty());
    // The subject equals the pattern's own text, which shows that a broken pattern is not treated
    // as plain text instead.
    EXPECT_FALSE(expression.matchWhole("a(("));
    // Construction and the failed match together log once.
    ASSERT_EQ(mWarnings.size(), 1u);
    EXPECT_NE(mWarnings[0].find("a(("), std::string::npos) << mWarnings[0];
}

TEST_F(RegExpTest, WorkBeyondTheLimitsIsAFailedMatchWithAWarning)
{
    // Builds 200000 characters. The pattern "(a|b)*" does fit this text, so the failure expected
    // below comes from the limit and not from a mismatch.
    std::string ab;
    for (int i = 0; i < 100000; ++i)
        ab += "ab";
    // In the first row the nested stars can split 40 letters in a huge number of ways, and the
    // final "x" rules out each of them.
    const struct {
        const char* name;
        const char* pattern;
        std::string subject;
    } cases[] = {
        {"exponential backtracking", "(a*)*b", std::string(40, 'a') + "bx"},
        {"one backtracking point per character", "(a|b)*", ab},
    };
    for (const auto& c : cases) {
        // The warning count below is per row.
        mWarnings.clear();
        oxRegExp expression(c.pattern);
        ASSERT_TRUE(expression.isValid()) << c.name;
        EXPECT_FALSE(expression.matchWhole(c.subject)) << c.name;
        ASSERT_EQ(mWarnings.size(), 1u) << c.name;
        EXPECT_NE(mWarnings[0].find("limit"), std::string::npos) << c.name << ": " << mWarnings[0];
        // The limits belong to one match, not to the object.
        EXPECT_TRUE(expression.matchWhole("ab")) << c.name;
        // The successful match in between does not reset the count.
        EXPECT_EQ(expression.getGiveUpCount(), 1u) << c.name;
        EXPECT_EQ(oxRegExp(expression).getGiveUpCount(), 0u) << c.name << ": a copy starts afresh";
    }
    // Searches count their give-ups as whole matches do.
    oxRegExp search("(a+)+$", oxRegExp::CaseSensitive, 1, false);
    // Giving up returns the same value as finding nothing; only the count and the warning tell
    // them apart.
    EXPECT_EQ(search.indexIn(std::string(5000, 'a') + "!"), oxRegExp::kNotFound);
    EXPECT_EQ(search.getGiveUpCount(), 1u);
}

TEST_F(RegExpTest, PlainTextsAreFoundWhereTheMatcherFindsThem)
{
    // "(?:...)" around a pattern means the same but is no plain text, so the
    // second expression always runs the matcher.
    const struct {
        const char* name;
        // Held as std::string because one row contains a zero byte, at which a C string would end.
        // That row also passes its length explicitly.
        std::string pattern;
        std::string subject;
        // Offsets count bytes, not characters.
        std::size_t from;
    } cases[] = {
        {"inside", "M6", "bolt M6 x 20", 0},
        {"absent", "M8", "bolt M6 x 20", 0},
        {"case differs", "m6", "bolt M6 x 20", 0},
        {"second occurrence after from", "ab", "ab ab", 1},
        {"from at the end", "", "abc", 3},
        {"empty pattern", "", "abc", 0},
        {"escaped punctuation", "a\\.b\\*\\(\\/", "xa.b*(/", 0},
        {"escaped dot is no wildcard", "a\\.b", "axb", 0},
        {"multibyte character", "caf\xC3\xA9", "un caf\xC3\xA9", 0},
        {"after an invalid byte", "b", "\xFF\xFE b", 0},
        {"after a cut sequence", "\xC3\xA9", "\xE2\x82\xC3\xA9", 0},
        {"after a cut four-byte sequence", "A",
         "\xF0\x9F\x98"
         "A",
         0},
        {"inside a cut sequence", "\xC3\xA9", "\xE2\xC3\xA9\x82", 0},
        {"NUL byte", std::string("a\0b", 3), std::string("xa\0b", 4), 0},
        {"space and hash", "a #b", "xa #b", 0},
    };
    for (const auto& c : cases) {
        // Runs each row with both ways of constructing the expression, since either may take the
        // plain-text path.
        for (const bool search : {true, false}) {
            oxRegExp plain = search ? oxRegExp(c.pattern, oxRegExp::CaseSensitive, 30, false) : oxRegExp(c.pattern);
            oxRegExp matcher = search ? oxRegExp("(?:" + c.pattern + ")", oxRegExp::CaseSensitive, 30, false)
                                      : oxRegExp("(?:" + c.pattern + ")");
            ASSERT_TRUE(plain.isValid()) << c.name;
            ASSERT_TRUE(matcher.isValid()) << c.name;
            // The matcher's own answer is the reference, including the value for not found, so the
            // rows need no expected offsets.
            EXPECT_EQ(plain.indexIn(c.subject, c.from), matcher.indexIn(c.subject, c.from))
                << c.name << (search ? ", search" : ", plain");
            // A copy, and a copy of that copy, must still find the same place.
            const oxRegExp copy(plain);
            EXPECT_EQ(oxRegExp(copy).indexIn(c.subject, c.from), matcher.indexIn(c.subject, c.from)) << c.name;
        }
    }
    // Caseless texts fold beyond ASCII: the Kelvin sign is a K.
    oxRegExp caseless("k", oxRegExp::CaseInsensitive, 30, false);
    // The Kelvin sign takes three bytes, and the result is the offset of its first one.
    EXPECT_EQ(caseless.indexIn("x\xE2\x84\xAA"), 1u);
    EXPECT_EQ(caseless.indexIn("xK"), 1u);
    // Not plain text: a pattern that is not valid UTF-8 is no expression at all.
    oxRegExp broken("\xC3", oxRegExp::CaseSensitive, 30, false);
    // The pattern is a lead byte without its continuation byte. Searching a text with the same
    // byte finds nothing, since an invalid expression matches nothing.
    EXPECT_FALSE(broken.isValid());
    EXPECT_EQ(broken.indexIn("\xC3"), oxRegExp::kNotFound);
    // The one warning belongs to the broken pattern, so none of the rows above logged anything.
    EXPECT_EQ(mWarnings.size(), 1u);
}

TEST_F(RegExpTest, SearchPatternsFindWhatTheMatcherFinds)
{
    // Each pattern against texts that have and lack the characters every
    // match contains. "(?:...)" around the pattern means the same and keeps
    // the whole pattern for the matcher, which gives the reference. Rows name
    // the reading a byte-level shortcut would get wrong.
    const struct {
        const char* name;
        std::string pattern;
        // The mix of hits and misses matters: a shortcut that demands too much text loses hits.
        // For "colou?r", insisting on the "u" would miss "color".
        std::vector<std::string> subjects;
    } cases[] = {
        {"class inside a text", "bolt4[0-9]11", {"bolt4711", "xbolt4011y", "bolt4x11", "bolt", ""}},
        {"optional letter", "colou?r", {"color", "colour", "colouur", "colr"}},
        {"optional multibyte letter", "caf\xC3\xA9?s", {"cafs", "caf\xC3\xA9s", "caf\xC3s"}},
        {"letter repeated or none", "ab*c", {"ac", "abbbc", "abc"}},
        {"letter at least once", "ab+c", {"abbc", "ac", "abc"}},
        {"lazy and possessive repeats", "xa+?b?+y", {"xay", "xaaby", "xy"}},
        {"counted repeats", "x{2}y", {"xxy", "xy", "y"}},
        {"repeat that may be none", "ab{0,2}c", {"ac", "abbc"}},
        {"repeat that is none", "ab{0}c", {"ac", "abc"}},
        {"hexadecimal escape", "\\x41bc", {"Abc", "41bc", "x41bc"}},
        {"unicode escape", "\\u0041bc", {"Abc", "u0041bc"}},
        {"octal or back reference", "(a)\\1bc", {"aabc", "1bc"}},
        {"property escape", "\\p{Lu}ab", {"Xab", "p{Lu}ab"}},
        {"posix class", "[[:alpha:]]xy", {"axy", "]xy", ":]xy"}},
        {"bracket first in a class", "[]ab]cd", {"cd", "]cd", "acd"}},
        {"escaped bracket in a class", "[\\]]cd", {"]cd", "cd"}},
        {"alternatives", "ab|cd", {"cd", "ab", "abcd", "x"}},
        {"alternatives in a group", "x(ab|cd)y", {"xcdy", "xaby", "xy"}},
        {"optional group", "x(?:ab)?y", {"xy", "xaby"}},
        {"caseless option", "(?i)bolt", {"BOLT", "bolt"}},
        {"caseless group", "(?i:bo)lt", {"BOlt", "bolt", "BOLT"}},
        {"quoted text", "\\Qa.b\\E", {"a.b", "axb", "Qa.bE"}},
        {"verb that ends the match early", "a(*ACCEPT)bc", {"a", "abc", "bc"}},
        {"look-ahead", "ab(?=c)", {"abc", "ab"}},
        {"look-behind", "(?<=x)ab", {"xab", "ab"}},
        {"anchors and dots", "^a.c$", {"abc", "xabc", "ac"}},
        {"class escapes", "\\d+-\\w\\b", {"12-a", "12-ab", "-a"}},
        {"brace that is no repeat", "a{,2}b", {"a{,2}b", "ab", "aab"}},
        {"escaped punctuation", "a\\.b.", {"a.bc", "axbc"}},
        {"from past the required text", "b[0-9]", {"b1b2"}},
        {"invalid bytes around",
         "b[0-9]",
         {"\xFF"
          "b1",
          "b\xFF"
          "1"}},
    };
    for (const auto& c : cases) {
        oxRegExp search(c.pattern, oxRegExp::CaseSensitive, 30, false);
        // Both expressions get the same options and differ only in the wrapping group.
        oxRegExp reference("(?:" + c.pattern + ")", oxRegExp::CaseSensitive, 30, false);
        ASSERT_TRUE(search.isValid()) << c.name << ": " << search.getError();
        ASSERT_TRUE(reference.isValid()) << c.name;
        // Tries every start up to and including the end of the text, so some searches begin inside
        // a multibyte character or behind the only hit. A text of 8 bytes gives 9 searches.
        for (const std::string& subject : c.subjects)
            for (std::size_t from = 0; from <= subject.size(); ++from)
                EXPECT_EQ(search.indexIn(subject, from), reference.indexIn(subject, from))
                    << c.name << ": \"" << subject << "\" from " << from;
    }
    EXPECT_TRUE(mWarnings.empty());

    // A text without the characters every match needs never reaches the
    // matcher, so a runaway pattern gives up (and is logged) only on texts
    // that have them.
    oxRegExp runaway("(a*)*bzz", oxRegExp::CaseSensitive, 30, false);
    // The "x" separates the run of letters from whatever is appended, so the nested stars cannot
    // reach the "bzz" from the start of the text.
    const std::string as = std::string(40, 'a') + "x";
    EXPECT_EQ(runaway.indexIn(as), oxRegExp::kNotFound);
    // Both letters are present here but "bzz" is not, and that is enough to skip the matcher.
    EXPECT_EQ(runaway.indexIn(as + "bz"), oxRegExp::kNotFound);
    EXPECT_TRUE(mWarnings.empty());
    // Shows that the pattern itself works when the required text is there and the run is short.
    EXPECT_EQ(runaway.indexIn("abzz"), 0u);
    // A hit does exist at offset 41, where the stars match nothing before "bzz". The matcher
    // exhausts its limit on the run of letters before getting that far, so this result means given
    // up, not absent.
    EXPECT_EQ(runaway.indexIn(as + "bzz"), oxRegExp::kNotFound);
    EXPECT_EQ(mWarnings.size(), 1u);
}

TEST_F(RegExpTest, CaselessPlainTextsFoldOnlyWhereTheMatcherDoes)
{
    // Folding ASCII letters alone would be wrong for some rows: the Kelvin sign folds to "k" and
    // the long s to "s", so a text with bytes beyond ASCII can match a pattern of plain letters.
    const struct {
        const char* name;
        std::string pattern;
        std::string subject;
    } cases[] = {
        {"upper text", "bolt", "a BOLT b"},
        {"mixed needle", "BoLt", "xbolt"},
        {"absent", "bolt", "bolts? no: blot"},
        {"digits and punctuation", "m6\\.x", "M6.X"},
        {"non-ASCII text", "bolt", "\xC3\xA9 Bolt"},
        {"Kelvin sign is a k", "kg", "5 \xE2\x84\xAAg"},
        {"long s is an s", "st", "\xC5\xBFt"},
        {"k in plain ASCII", "kg", "5 KG"},
        {"non-ASCII needle", "caf\xC3\xA9", "CAF\xC3\x89"},
        {"invalid bytes", "b", "\xFF\xFE B"},
        {"empty", "", "abc"},
    };
    for (const auto& c : cases) {
        oxRegExp folded(c.pattern, oxRegExp::CaseInsensitive, 30, false);
        // Wrapped in a group, the pattern goes to the matcher, whose folding is the reference.
        oxRegExp reference("(?:" + c.pattern + ")", oxRegExp::CaseInsensitive, 30, false);
        ASSERT_TRUE(folded.isValid()) << c.name;
        // The long s takes two bytes, so starting at offset 1 in that row begins inside the
        // character. Both expressions must agree there too.
        for (std::size_t from = 0; from <= c.subject.size(); ++from)
            EXPECT_EQ(folded.indexIn(c.subject, from), reference.indexIn(c.subject, from))
                << c.name << " from " << from;
    }
}
