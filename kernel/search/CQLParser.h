#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/search/CQLClause.h"
#include "kernel/search/CQLParseResult.h"

#include <deque>
#include <map>
#include <string>

namespace kyd {

// Turns one search query into a tree of clauses. The generated scanner and
// parser keep their state in the parse itself, so parsers on different
// threads run at once; one parser parses one query at a time.
class KYD_KERNEL_API CQLParser {
public:
    CQLParser();
    CQLParser(const CQLParser&) = delete;
    CQLParser& operator=(const CQLParser&) = delete;
    virtual ~CQLParser();

    // Frees the previous result first, so its clauses are gone after this.
    [[nodiscard]] bool parseString(const std::string& query);
    void clearCQLResult();

    const CQLParseResult& getCQLResult() const { return mResult; }
    CQLParseResult& editCQLResult() { return mResult; }
    const std::string& getQuotedString() const { return mQuotedString; }

    // The parser whose parse runs on the calling thread, or null.
    static CQLParser* Get() { return msCurrentContext; }

    // The grammar's actions. An id of -1 is a failure and marks the parse.
    char* registerString(const char* text);
    int registerIndex(const char* text);
    int registerSearchTerm(const char* text);
    int registerComparitor(const char* word);
    int registerComparitorSymbol(int token);
    int registerIndexedSearch(int index, int comparator, int term);
    int registerTermedSearch(int term);
    int registerScope(int clause);
    int registerScopeWithBool(int left, int booleanToken, int right);
    int getKeyword(const char* text) const;
    void addError(const char* message);
    void clearQuotedString() { mQuotedString.clear(); }
    void addQuotedString(const char* text) { mQuotedString += text; }

private:
    int fail();

    CQLParseResult mResult;
    int mNextId = 0;
    std::string mQuotedString;
    std::map<std::string, int> mKeywords;
    std::map<int, CQL_Comparison> mComparators;
    std::map<int, CQLIndex> mIndexes;
    std::map<int, CQLSearchTerm> mSearchTerms;
    std::map<int, CQLClause*> mClauses;
    // A deque never moves what it holds, so handed-out texts stay valid.
    std::deque<std::string> mStrings;
    bool mError = false;

    // Per thread: it only guards against a parse started from inside another
    // on the same thread.
    static thread_local CQLParser* msCurrentContext;
};

} // namespace kyd
