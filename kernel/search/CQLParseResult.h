#pragma once

#include "kernel/kydKernelApi.h"

#include <vector>

namespace kyd {

struct CQLClause;

// The clauses of one parse: all of them owned, the query's root in the
// terminal list after a successful parse.
class KYD_KERNEL_API CQLParseResult {
public:
    CQLParseResult();
    CQLParseResult(const CQLParseResult&) = delete;
    CQLParseResult& operator=(const CQLParseResult&) = delete;
    virtual ~CQLParseResult();

    const std::vector<CQLClause*>& getTerminalClauses() const { return mTerminalClauses; }
    void addClause(CQLClause* clause);
    void addTerminalScopeClause(CQLClause* clause);
    void clearParseResult();
    // One DEBUG record per line: the tree of every terminal clause.
    void printContent() const;

private:
    std::vector<CQLClause*> mClauses;
    std::vector<CQLClause*> mTerminalClauses;
};

} // namespace kyd
