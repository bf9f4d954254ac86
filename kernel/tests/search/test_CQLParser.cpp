/*
 * Parses query strings into clause trees and checks the trees, their copies, their printed form
 * and the pattern matching of single search clauses. Most parser tests turn a tree into a short
 * text through describe and compare that text with the expected one. The parser owns the clauses
 * of its latest result, so a clause pointer is good only until the next parse, while a copied
 * clause has operands of its own. Other tests run parsers and clause copies on several threads,
 * each thread with its own object.
 */
#include "kernel/search/CQLParser.h"
#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kyd {
namespace {

// A search clause reads as its term, or "[index comparator term]" with "~"
// before a named comparator; a scope clause as "(left OPERATOR right)".
std::string describe(const CQLClause* clause)
{
    // A missing operand shows up as "null" in the compared text instead of crashing the test.
    if (!clause)
        return "null";
    if (clause->getType() == CQL_SEARCH_CLAUSE) {
        // The cast is unchecked and relies on getType alone, here and for the scope clause below.
        const auto& search = static_cast<const CQLSearchClause&>(*clause);
        if (search.termOnly)
            return search.term;
        return "[" + search.index + " " + (search.comparison.isSymbol ? "" : "~") + search.comparison.getString() +
               " " + search.term + "]";
    }
    const auto& scope = static_cast<const CQLScopeClause&>(*clause);
    // Indexed by booleanOperator, so the order of the names must follow the values of that
    // enumeration.
    static const char* const operators[] = {"AND", "OR", "NOT", "NONE"};
    // Recurses once per level on both sides, which suits the small trees compared here; the test
    // with the very long chain walks its tree in a loop instead.
    return "(" + describe(scope.leftClause) + " " + operators[scope.booleanOperator] + " " +
           describe(scope.rightClause) + ")";
}

// The root of a successful parse, or "FAIL" (with no terminal clause left).
std::string parse(CQLParser& parser, const std::string& query)
{
    // Callers reuse one parser for many queries, so a failure that left the previous query's
    // clause behind would show as "FAIL with terminal clauses".
    const bool ok = parser.parseString(query);
    const auto& terminals = parser.getCQLResult().getTerminalClauses();
    if (!ok)
        return terminals.empty() ? "FAIL" : "FAIL with terminal clauses";
    return terminals.size() == 1 ? describe(terminals.front()) : "several terminal clauses";
}

// Wraps a single term in the given number of groups: depth 2 gives "((a))".
std::string nested(int depth)
{
    return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// Each row is a query and the text describe must give for it. A group leaves no trace except in
// the shape of the tree, which is why 200 nested groups read as plain "a".
TEST(CQLParser, QueriesParseIntoTheirTreesOrFailWithoutTerminalClause)
{
    // The query is a std::string, not a character pointer, so that one row can carry a NUL in the
    // middle of its five characters.
    struct Row {
        const char* name;
        std::string query;
        std::string tree;
    };
    // Some rows explain each other. "<>" prints as "!=", yet "!=" typed in a query fails. "not"
    // joins two clauses, so it fails in front of a lone term but is itself a term when it stands
    // alone. An unclosed quote is dropped with all that follows it: "a" survives in one row,
    // nothing in the other.
    const Row rows[] = {
        {"bare term", "bolt", "bolt"},
        {"field clause", ":name = M6", "[:name = M6]"},
        {"quoted term keeps blanks", ":name = \"M6 x 20\"", "[:name = M6 x 20]"},
        {"escaped quote", "\"a\\\"b\"", "a\"b"},
        {"other escape kept", "\"a\\.b\"", "a\\.b"},
        {"quoted operators", "\"a and (b)\"", "a and (b)"},
        {"group on the right", "a and (b or c)", "(a AND (b OR c))"},
        {"left associative", "a and b or c", "((a AND b) OR c)"},
        {"group on the left", "(a or b) not c", "((a OR b) NOT c)"},
        {"not between clauses", "a not b", "(a NOT b)"},
        {"upper case is a word", "AND", "AND"},
        {"keyword alone is a term", "not", "not"},
        {"keyword after a boolean", "a or or", "(a OR or)"},
        {"keywords as index and term", "and = or", "[and = or]"},
        {"keyword as term", "x = and", "[x = and]"},
        {"named comparator", "x foo y", "[x ~foo y]"},
        {"not equal", "x <> y", "[x != y]"},
        {"symbols", "a > 1 and b < 2 and c >= 3 and d <= 4 and e == 5",
         "(((([a > 1] AND [b < 2]) AND [c >= 3]) AND [d <= 4]) AND [e == 5])"},
        {"no blanks needed", "x<=5", "[x <= 5]"},
        {"slash skipped", "x =/y", "[x = y]"},
        {"line break is a word character", "a\nb", "a\nb"},
        {"NUL cuts the word", std::string("ab\0cd", 5), "ab"},
        {"unclosed quote dropped", "a \"open", "a"},
        {"200 nested groups", nested(200), "a"},
        {"bang is a word", "x != y", "FAIL"},
        {"slash splits words", "a/b", "FAIL"},
        {"empty", "", "FAIL"},
        {"blanks only", " \t ", "FAIL"},
        {"index without term", "x y", "FAIL"},
        {"comparator without term", "x =", "FAIL"},
        {"not before a term", "not a", "FAIL"},
        {"chained comparators", "x = y = z", "FAIL"},
        {"empty group", "()", "FAIL"},
        {"unbalanced", "(a", "FAIL"},
        {"only an unclosed quote", "\"a and b", "FAIL"},
        {"10001 nested groups", nested(10001), "FAIL"},
    };
    // One parser serves all rows, so each row also checks that nothing is left over from the one
    // before.
    CQLParser parser;
    for (const Row& row : rows)
        EXPECT_EQ(parse(parser, row.query), row.tree) << "case " << row.name;
}

// A comparison is either a symbol with an empty name, or a word with CQL_SYMBOL_NONE; isSymbol
// tells which of the two applies.
TEST(CQLParser, ComparisonRecordsCarrySymbolOrWord)
{
    CQLParser parser;
    ASSERT_TRUE(parser.parseString(":name = M6"));
    const auto* clause = static_cast<const CQLSearchClause*>(parser.getCQLResult().getTerminalClauses().front());
    EXPECT_FALSE(clause->termOnly);
    EXPECT_TRUE(clause->comparison.isSymbol);
    EXPECT_EQ(clause->comparison.symbol, CQL_SYMBOL_EQ);
    EXPECT_EQ(clause->comparison.name, "");

    ASSERT_TRUE(parser.parseString("x within y"));
    // Fetched again because the second parse replaced the clause that the pointer referred to.
    clause = static_cast<const CQLSearchClause*>(parser.getCQLResult().getTerminalClauses().front());
    EXPECT_FALSE(clause->comparison.isSymbol);
    EXPECT_EQ(clause->comparison.symbol, CQL_SYMBOL_NONE);
    EXPECT_EQ(clause->comparison.getString(), "within");

    // A symbol number with no text must give an empty string, not a read past the known symbols.
    CQL_Comparison outOfRange{true, 42, ""};
    EXPECT_EQ(outOfRange.getString(), "");
}

TEST(CQLParser, PrintContentWritesOneIndentedRecordPerLine)
{
    ox::test::oxTestLogCapture log;
    CQLParser parser;
    ASSERT_TRUE(parser.parseString("a and (x = \"b c\" or d)"));
    // Drops whatever the parse itself logged, so that only the records of printContent are
    // compared.
    log.clear();
    parser.getCQLResult().printContent();
    std::vector<std::string> lines;
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.type, ox::oxLogType::DEBUG);
        EXPECT_EQ(record.category, "");
        lines.push_back(record.text);
    }
    // The tree is printed left operand, operator, right operand, with one blank per level. The
    // root "AND" has none, its term "a" and the inner "OR" have one, and the operands of "OR" have
    // two.
    const std::vector<std::string> expected{" Search term :a", "AND", "  Index search:x = b c", " OR",
                                            "  Search term :d"};
    EXPECT_EQ(lines, expected);
}

// The capture is set up before the parse, since the message looked for would be written while
// parsing.
TEST(CQLParser, ForgottenPiecesAreNotLoggedForGoodQueries)
{
    ox::test::oxTestLogCapture log;
    CQLParser parser;
    ASSERT_TRUE(parser.parseString("a and b = c"));
    EXPECT_EQ(log.count("Weird"), 0);
}

TEST(CQLParser, ANewParseReplacesTheResultWhileCopiesLiveOn)
{
    CQLParser parser;
    ASSERT_TRUE(parser.parseString("a and (b or c = d)"));
    const CQLClause* root = parser.getCQLResult().getTerminalClauses().front();
    ASSERT_EQ(root->getType(), CQL_SCOPE_CLAUSE);
    // Copying has to duplicate the whole tree below the root, not just the two operand pointers.
    const CQLScopeClause copy(static_cast<const CQLScopeClause&>(*root));
    EXPECT_TRUE(copy.ownsOperands());

    // The copy's operands are its own: under the address sanitizer a shared
    // operand would be read after the parser freed it here.
    ASSERT_TRUE(parser.parseString("e"));
    EXPECT_EQ(describe(&copy), "(a AND (b OR [c = d]))");
    EXPECT_EQ(describe(parser.getCQLResult().getTerminalClauses().front()), "e");

    // A failed parse drops the earlier result too, so "e" must be gone; clearing an already empty
    // result afterwards changes nothing.
    EXPECT_FALSE(parser.parseString("x y"));
    EXPECT_TRUE(parser.getCQLResult().getTerminalClauses().empty());
    parser.clearCQLResult();
    EXPECT_TRUE(parser.getCQLResult().getTerminalClauses().empty());
}

// Operators associate to the left, so the chain becomes a tree that grows down its left side by
// one level for each "and".
TEST(CQLParser, LongChainsCopyAndFreeWithoutDeepRecursion)
{
    std::string query = "a";
    for (int i = 0; i < 100000; ++i)
        query += " and b";
    CQLParser parser;
    ASSERT_TRUE(parser.parseString(query));
    const CQLClause* root = parser.getCQLResult().getTerminalClauses().front();
    // On a thread of its own, whose stack is small: recursion 100000 deep
    // would overflow it.
    std::thread worker([root] {
        // The copy is local to the lambda, so both making and freeing it happen on the worker's
        // stack.
        std::unique_ptr<CQLClause> copy(CopyCQLClause(*root));
        int depth = 0;
        for (const CQLClause* c = copy.get(); c->getType() == CQL_SCOPE_CLAUSE;
             c = static_cast<const CQLScopeClause*>(c)->leftClause)
            ++depth;
        EXPECT_EQ(depth, 100000);
    });
    // The join must come before the parser goes out of scope, because the worker reads the tree
    // the parser owns.
    worker.join();
}

// Each thread has its own parser and its own failure counter, so the only thing they could share
// is state inside the parser code. The counters are read after the joins and need no lock.
TEST(CQLParser, ParsersOnTwoThreadsDoNotDisturbEachOther)
{
    auto run = [](const std::string& query, const std::string& tree, int* failures) {
        CQLParser parser;
        for (int i = 0; i < 300; ++i)
            if (parse(parser, query) != tree)
                ++*failures;
    };
    int failuresA = 0;
    int failuresB = 0;
    std::thread a(run, "a and (b or \"c d\")", "(a AND (b OR c d))", &failuresA);
    std::thread b(run, "x <> y not z", "([x != y] NOT z)", &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    // Both parsers are destroyed by now, so no current parser may be left behind.
    EXPECT_EQ(CQLParser::Get(), nullptr);
}

TEST(CQLSearchClause, PatternsCompileAndMatchAnywhereCaseSensitively)
{
    ox::test::oxTestLogCapture log;
    struct Row {
        const char* name;
        const char* pattern;
        const char* text;
        bool valid;
        bool match;
    };
    // The two bytes of the UTF-8 row are one character, so "^.$" matches only if the text is
    // decoded and not read byte by byte. Invalid bytes must not stop a match further on in the
    // text.
    const Row rows[] = {
        {"literal inside", "M6", "bolt M6 x 20", true, true},
        {"case sensitive", "m6", "bolt M6 x 20", true, false},
        {"escaped dot", "a\\.b", "a.b", true, true},
        {"escaped dot is no wildcard", "a\\.b", "axb", true, false},
        {"anchors", "^bolt$", "bolt", true, true},
        {"UTF-8 character", "^.$", "\xc3\xa9", true, true},
        {"invalid UTF-8 text", "b", "\xff\xfe b", true, true},
        {"unbalanced group", "(", "(", false, false},
        {"dangling quantifier", "*a", "a", false, false},
    };
    for (const Row& row : rows) {
        CQLSearchClause clause;
        // A clause without a compiled pattern matches nothing and reports itself invalid; a
        // pattern that fails to compile must leave it in that same state.
        EXPECT_FALSE(clause.match(row.text)) << "case " << row.name;
        EXPECT_FALSE(clause.isValid()) << "case " << row.name;
        EXPECT_EQ(clause.compile(row.pattern), row.valid) << "case " << row.name;
        EXPECT_EQ(clause.isValid(), row.valid) << "case " << row.name;
        EXPECT_EQ(clause.match(row.text), row.match) << "case " << row.name;
        // The copy has to carry over the compiled pattern, or equally its absence.
        const CQLSearchClause copy(clause);
        EXPECT_EQ(copy.isValid(), row.valid) << "case " << row.name;
        EXPECT_EQ(copy.match(row.text), row.match) << "case " << row.name;
    }
}

TEST(CQLSearchClause, ARunawayMatchIsNoMatchLoggedOnce)
{
    ox::test::oxTestLogCapture log;
    CQLSearchClause clause;
    ASSERT_TRUE(clause.compile("(a+)+$"));
    // The nested repeats can split the 40 letters in a huge number of ways, and the final "!"
    // makes every one of them fail at "$". The search must therefore give up, and that counts as
    // no match.
    const std::string text = std::string(40, 'a') + "!";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clause.match(text));
    const CQLSearchClause copy(clause);
    EXPECT_FALSE(copy.match(text));
    EXPECT_FALSE(clause.match(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Three matches gave up, one of them on the copy, but the message may appear just once.
    EXPECT_EQ(log.count("gave up"), 1);
    // Giving up concerns one text only: the same clause still matches where the search is short.
    EXPECT_TRUE(clause.match("aaa"));
}

// The workers copy the shared clause at the same time, then match with their own copy.
TEST(CQLSearchClause, CopiesMatchOnSeveralThreadsAtOnce)
{
    CQLSearchClause clause;
    ASSERT_TRUE(clause.compile("M[0-9]+ x [0-9]+"));
    std::vector<std::thread> workers;
    // Sized before the threads start and never resized, so each worker can write its own slot
    // without a lock.
    std::vector<int> hits(4, 0);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&clause, &hits, w] {
            const CQLSearchClause own(clause);
            for (int i = 0; i < 2000; ++i)
                hits[w] += own.match("bolt M" + std::to_string(i) + " x 20") ? 1 : 0;
        });
    for (auto& worker : workers)
        worker.join();
    for (int count : hits)
        EXPECT_EQ(count, 2000);
}

} // namespace
} // namespace kyd
