#include "kernel/search/CQLParseResult.h"

#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"

#include "system/oxLog.h"

#include <string>
#include <utility>
#include <vector>

namespace kyd {

CQLParseResult::CQLParseResult() = default;

CQLParseResult::~CQLParseResult()
{
    clearParseResult();
}

void CQLParseResult::addClause(CQLClause* clause)
{
    mClauses.push_back(clause);
}

void CQLParseResult::addTerminalScopeClause(CQLClause* clause)
{
    mTerminalClauses.push_back(clause);
}

void CQLParseResult::clearParseResult()
{
    // Parsed scope clauses do not own their operands: each clause is freed
    // once, from this list.
    for (CQLClause* clause : mClauses)
        delete clause;
    mClauses.clear();
    mTerminalClauses.clear();
}

namespace {

void writeLine(int depth, const std::string& text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr) << std::string(depth, ' ') << text;
}

const char* operatorText(int booleanOperator)
{
    switch (booleanOperator) {
    case CQL_BOOL_AND: return "AND";
    case CQL_BOOL_OR: return "OR";
    case CQL_BOOL_NOT: return "NOT";
    default: return "Invalid";
    }
}

} // namespace

void CQLParseResult::printContent() const
{
    // In order, left operand, operator, right operand, without recursion: a
    // chain of booleans is as deep as the query is long. A scope clause is
    // visited twice, the second time (operator set) to write its operator.
    struct Step {
        const CQLClause* clause;
        int depth;
        bool operatorLine;
    };
    for (const CQLClause* root : mTerminalClauses) {
        std::vector<Step> pending{{root, 0, false}};
        while (!pending.empty()) {
            const Step step = pending.back();
            pending.pop_back();
            if (!step.clause)
                continue;
            if (step.clause->getType() == CQL_SEARCH_CLAUSE) {
                const auto& search = static_cast<const CQLSearchClause&>(*step.clause);
                if (search.termOnly)
                    writeLine(step.depth, "Search term :" + search.term);
                else
                    writeLine(step.depth,
                              "Index search:" + search.index + " " + search.comparison.getString() + " " + search.term);
                continue;
            }
            const auto& scope = static_cast<const CQLScopeClause&>(*step.clause);
            if (step.operatorLine) {
                writeLine(step.depth, operatorText(scope.booleanOperator));
                continue;
            }
            pending.push_back({scope.rightClause, step.depth + 1, false});
            pending.push_back({step.clause, step.depth, true});
            pending.push_back({scope.leftClause, step.depth + 1, false});
        }
    }
}

} // namespace kyd
