#include "kernel/search/CQLParser.h"

#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"
#include "kernel/search/detail/CQLRun.h"

#include "system/oxLog.h"

#include <climits>
#include <new>

namespace kyd {

thread_local CQLParser* CQLParser::msCurrentContext = nullptr;

namespace {

constexpr int kTokenAnd = 260;
constexpr int kTokenOr = 261;
constexpr int kTokenNot = 262;

void debug(const char* text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr) << text;
}

} // namespace

CQLParser::CQLParser() : mKeywords{{"and", kTokenAnd}, {"or", kTokenOr}, {"not", kTokenNot}}
{}

CQLParser::~CQLParser()
{
    clearCQLResult();
}

void CQLParser::clearCQLResult()
{
    mNextId = 0;
    mQuotedString.clear();
    mError = false;
    mComparators.clear();
    mIndexes.clear();
    mSearchTerms.clear();
    mClauses.clear();
    mStrings.clear();
    mResult.clearParseResult();
}

bool CQLParser::parseString(const std::string& query)
{
    if (msCurrentContext) {
        debug("Error parsing, not multithreaded");
        return false;
    }
    clearCQLResult();
    msCurrentContext = this;
    // The scanner counts its buffer in int.
    try {
        if (query.size() > static_cast<std::size_t>(INT_MAX) - 2 || !cql::Run(*this, query))
            mError = true;
    } catch (const std::bad_alloc&) {
        mError = true;
    }
    if (!mError) {
        if (!mComparators.empty())
            debug("Weird, one comparator has been forgotten");
        if (!mIndexes.empty())
            debug("Weird, one index has been forgotten");
        if (!mSearchTerms.empty())
            debug("Weird, one search term has been forgotten");
    }
    mComparators.clear();
    mIndexes.clear();
    mSearchTerms.clear();
    if (!mError)
        for (const auto& [id, clause] : mClauses)
            mResult.addTerminalScopeClause(clause);
    mClauses.clear();
    mStrings.clear();
    msCurrentContext = nullptr;
    return !mError;
}

int CQLParser::fail()
{
    mError = true;
    return -1;
}

char* CQLParser::registerString(const char* text)
{
    return mStrings.emplace_back(text).data();
}

int CQLParser::registerIndex(const char* text)
{
    mIndexes[mNextId] = CQLIndex{text};
    return mNextId++;
}

int CQLParser::registerSearchTerm(const char* text)
{
    mSearchTerms[mNextId] = CQLSearchTerm{text};
    return mNextId++;
}

int CQLParser::registerComparitor(const char* word)
{
    mComparators[mNextId] = CQL_Comparison{false, CQL_SYMBOL_NONE, word};
    return mNextId++;
}

int CQLParser::registerComparitorSymbol(int token)
{
    int symbol;
    switch (token) {
    case 263: symbol = CQL_SYMBOL_GE; break;
    case 264: symbol = CQL_SYMBOL_GT; break;
    case 265: symbol = CQL_SYMBOL_LE; break;
    case 266: symbol = CQL_SYMBOL_NE; break;
    case 267: symbol = CQL_SYMBOL_LT; break;
    case 268: symbol = CQL_SYMBOL_EQEQ; break;
    case 269: symbol = CQL_SYMBOL_EQ; break;
    default: return fail();
    }
    mComparators[mNextId] = CQL_Comparison{true, symbol, ""};
    return mNextId++;
}

int CQLParser::registerIndexedSearch(int index, int comparator, int term)
{
    const auto indexIt = mIndexes.find(index);
    const auto comparatorIt = mComparators.find(comparator);
    const auto termIt = mSearchTerms.find(term);
    if (indexIt == mIndexes.end() || comparatorIt == mComparators.end() || termIt == mSearchTerms.end())
        return fail();
    auto* clause = new CQLSearchClause();
    mResult.addClause(clause);
    clause->termOnly = false;
    clause->index = std::move(indexIt->second.text);
    clause->comparison = std::move(comparatorIt->second);
    clause->term = std::move(termIt->second.text);
    mIndexes.erase(indexIt);
    mComparators.erase(comparatorIt);
    mSearchTerms.erase(termIt);
    mClauses[mNextId] = clause;
    return mNextId++;
}

int CQLParser::registerTermedSearch(int term)
{
    const auto termIt = mSearchTerms.find(term);
    if (termIt == mSearchTerms.end())
        return fail();
    auto* clause = new CQLSearchClause();
    mResult.addClause(clause);
    clause->term = std::move(termIt->second.text);
    mSearchTerms.erase(termIt);
    mClauses[mNextId] = clause;
    return mNextId++;
}

int CQLParser::registerScope(int clause)
{
    return mClauses.count(clause) ? clause : fail();
}

int CQLParser::registerScopeWithBool(int left, int booleanToken, int right)
{
    const auto leftIt = mClauses.find(left);
    const auto rightIt = mClauses.find(right);
    if (leftIt == mClauses.end() || rightIt == mClauses.end() || left == right || booleanToken < kTokenAnd ||
        booleanToken > kTokenNot)
        return fail();
    auto* scope = new CQLScopeClause();
    mResult.addClause(scope);
    scope->leftClause = leftIt->second;
    scope->rightClause = rightIt->second;
    scope->booleanOperator = booleanToken - kTokenAnd;
    mClauses.erase(leftIt);
    mClauses.erase(rightIt);
    mClauses[mNextId] = scope;
    return mNextId++;
}

int CQLParser::getKeyword(const char* text) const
{
    const auto it = mKeywords.find(text);
    return it == mKeywords.end() ? 0 : it->second;
}

void CQLParser::addError(const char*)
{
    mError = true;
}

} // namespace kyd
