#pragma once

#include "kernel/search/CQLClause.h"

namespace kyd {

enum CQLBooleanOperator { CQL_BOOL_AND = 0, CQL_BOOL_OR = 1, CQL_BOOL_NOT = 2, CQL_BOOL_NONE = 3 };

// Two clauses joined by a boolean. The operands of a parsed clause belong to
// its parse result; a copy owns the copies of its operands and frees them, so
// a search job may keep a query past the next parse.
struct KYD_KERNEL_API CQLScopeClause : public CQLClause {
    CQLScopeClause();
    // Deep: every clause below is copied, without recursion, so a query of a
    // hundred thousand chained terms copies as safely as a short one.
    CQLScopeClause(const CQLScopeClause& other);
    CQLScopeClause& operator=(const CQLScopeClause&) = delete;
    ~CQLScopeClause() override;

    bool ownsOperands() const { return mOwnsOperands; }

    CQLClause* rightClause = nullptr;
    int booleanOperator = CQL_BOOL_NONE;
    CQLClause* leftClause = nullptr;

private:
    bool mOwnsOperands = false;
};

// A copy of any clause, of its own type.
KYD_KERNEL_API CQLClause* CopyCQLClause(const CQLClause& clause);

} // namespace kyd
