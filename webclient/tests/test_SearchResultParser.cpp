#include "webclient/elasticsearch/oxSearchResultParserInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParsedHit {
    std::string id;
    std::string source;
    std::string score;
    std::string highlight;
    std::string type;

    bool operator==(const ParsedHit& other) const
    {
        return id == other.id && source == other.source && score == other.score && highlight == other.highlight &&
               type == other.type;
    }
};

class CollectingParser : public ox::elasticsearch::SearchResultParserInterface {
public:
    std::vector<ParsedHit> hits;

protected:
    void onHit(const std::string& id, const std::string& source, const std::string& score, const std::string& highlight,
               const std::string& type) override
    {
        hits.push_back({id, source, score, highlight, type});
    }
};

struct ParseOutcome {
    std::vector<ParsedHit> hits;
    std::string scrollId;
    int32_t total = 0;
    bool added = false;
    bool finished = false;
    std::string finishMessage;
    std::string error;
};

// Feeds the answer in pieces of the given size (0: whole).
ParseOutcome parseAnswer(const std::string& answer, size_t piece)
{
    CollectingParser parser;
    ParseOutcome outcome;
    outcome.added = true;
    if (piece == 0) {
        outcome.added = parser.addData(answer.data(), answer.size());
    } else {
        for (size_t at = 0; at < answer.size() && outcome.added; at += piece)
            outcome.added = parser.addData(answer.data() + at, std::min(piece, answer.size() - at));
    }
    outcome.finished = parser.finish(&outcome.finishMessage);
    outcome.hits = parser.hits;
    outcome.scrollId = parser.getScrollId();
    outcome.total = parser.getTotalHitCount();
    outcome.error = parser.getErrorMessage();
    return outcome;
}

const std::string kAnswer =
    R"({"_scroll_id":"abc\"d","took":3,"hits":{"total":2,"max_score":1.5,"hits":[)"
    R"({"_index":"i","_type":"_doc","_id":"caf\u00e9\\x","_score":1.5,"_source":{"id":"a","type":"part","n":{"x":"}{"},"s":"q\\"},"highlight":{"n":["<em>a</em>"]}},)"
    R"({"_index":"i","_id":"b","_score":null,"_source":{"id":"b"}}]}})";

TEST(SearchResultParser, PiecesOfAnySizeGiveTheSameHits)
{
    const ParseOutcome whole = parseAnswer(kAnswer, 0);
    ASSERT_TRUE(whole.added);
    ASSERT_TRUE(whole.finished) << whole.finishMessage;
    ASSERT_EQ(whole.hits.size(), 2u);
    EXPECT_EQ(whole.hits[0].id, "caf\xC3\xA9\\x");
    EXPECT_EQ(whole.hits[0].source, R"({"id":"a","type":"part","n":{"x":"}{"},"s":"q\\"})");
    EXPECT_EQ(whole.hits[0].score, "1.5");
    EXPECT_EQ(whole.hits[0].highlight, R"({"n":["<em>a</em>"]})");
    EXPECT_EQ(whole.hits[0].type, "part");
    EXPECT_EQ(whole.hits[1].id, "b");
    EXPECT_EQ(whole.hits[1].source, R"({"id":"b"})");
    EXPECT_EQ(whole.hits[1].score, "null");
    EXPECT_EQ(whole.hits[1].highlight, "") << "a hit never reports the previous hit's texts";
    EXPECT_EQ(whole.hits[1].type, "");
    EXPECT_EQ(whole.scrollId, "abc\\\"d");
    EXPECT_EQ(whole.total, 2);
    for (size_t piece : {1, 2, 3, 7, 64}) {
        const ParseOutcome split = parseAnswer(kAnswer, piece);
        EXPECT_TRUE(split.finished) << "pieces of " << piece;
        EXPECT_EQ(split.hits, whole.hits) << "pieces of " << piece;
        EXPECT_EQ(split.scrollId, whole.scrollId) << "pieces of " << piece;
        EXPECT_EQ(split.total, whole.total) << "pieces of " << piece;
    }
}

TEST(SearchResultParser, EdgesOfTheAnswer)
{
    struct Row {
        const char* name;
        std::string answer;
        bool added;
        bool finished;
        size_t hits;
        int32_t total;
        std::string error;
    };
    const Row rows[] = {
        {"no hits", R"({"hits":{"total":3,"hits":[]}})", true, true, 0, 3, ""},
        {"scroll id then nothing", R"({"_scroll_id":"abc","hits":{"total":0,"hits":[]}})", true, true, 0, 0, ""},
        {"cut inside the hits", R"({"hits":{"total":3,"hits":[{"_id":"a","_source":{})", true, false, 0, 3, ""},
        {"lone surrogate in an id", R"({"hits":{"total":1,"hits":[{"_id":"\ud83d","_source":{}}]}})", false, false, 0,
         1, "json to utf8 conversion error"},
        {"bad escape in an id", R"({"hits":{"total":1,"hits":[{"_id":"\q","_source":{}}]}})", false, false, 0, 1,
         "json to utf8 conversion error"},
        {"error answer", R"({"error":{"type":"index_not_found_exception"},"status":404})", false, false, 0, 0,
         R"(":{"type":"index_not_found_exception"},"status":404})"},
        {"second total", R"({"hits":{"total":3,"total":4,"hits":[]}})", false, false, 0, 4, ""},
    };
    for (const Row& row : rows) {
        for (size_t piece : {size_t(0), size_t(1)}) {
            const ParseOutcome outcome = parseAnswer(row.answer, piece);
            EXPECT_EQ(outcome.added, row.added) << "case " << row.name << " pieces " << piece;
            EXPECT_EQ(outcome.finished, row.finished) << "case " << row.name << " pieces " << piece;
            EXPECT_EQ(outcome.hits.size(), row.hits) << "case " << row.name << " pieces " << piece;
            EXPECT_EQ(outcome.total, row.total) << "case " << row.name << " pieces " << piece;
            // Fed byte by byte, feeding stops at the first refusal, before the error object is whole.
            if (!row.error.empty() && (piece == 0 || row.error.rfind("json", 0) == 0)) {
                EXPECT_EQ(outcome.error, row.error) << "case " << row.name << " pieces " << piece;
            }
            if (!row.finished) {
                EXPECT_EQ(outcome.finishMessage.rfind("Finish error : { => ", 0), 0u) << "case " << row.name;
            }
        }
    }
    const ParseOutcome cut = parseAnswer(R"({"hits":{"total":3,"hits":[{"_id":"a","_source":{})", 0);
    EXPECT_EQ(cut.finishMessage, "Finish error : { => 3, [ => 1, hittag => 2, nextis => 0, error => 0");
}

} // namespace
