#include "kernel/search/CQLScopeClause.h"

#include "kernel/search/CQLSearchClause.h"

#include <utility>
#include <vector>

namespace kyd {

CQLScopeClause::CQLScopeClause() : CQLClause(CQL_SCOPE_CLAUSE)
{}

CQLScopeClause::CQLScopeClause(const CQLScopeClause& other)
    : CQLClause(other), booleanOperator(other.booleanOperator), mOwnsOperands(true)
{
    // Chained booleans nest as deep as the query is long: an explicit stack
    // keeps a long query from exhausting a worker's call stack.
    std::vector<std::pair<const CQLClause*, CQLClause**>> pending;
    pending.emplace_back(other.leftClause, &leftClause);
    pending.emplace_back(other.rightClause, &rightClause);
    while (!pending.empty()) {
        const auto [source, slot] = pending.back();
        pending.pop_back();
        if (!source)
            continue;
        if (source->getType() == CQL_SEARCH_CLAUSE) {
            *slot = new CQLSearchClause(static_cast<const CQLSearchClause&>(*source));
            continue;
        }
        const auto& scope = static_cast<const CQLScopeClause&>(*source);
        auto* copy = new CQLScopeClause();
        copy->booleanOperator = scope.booleanOperator;
        copy->mOwnsOperands = true;
        *slot = copy;
        pending.emplace_back(scope.leftClause, &copy->leftClause);
        pending.emplace_back(scope.rightClause, &copy->rightClause);
    }
}

CQLScopeClause::~CQLScopeClause()
{
    if (!mOwnsOperands)
        return;
    std::vector<CQLClause*> pending{leftClause, rightClause};
    while (!pending.empty()) {
        CQLClause* clause = pending.back();
        pending.pop_back();
        if (!clause)
            continue;
        if (clause->getType() == CQL_SCOPE_CLAUSE) {
            auto* scope = static_cast<CQLScopeClause*>(clause);
            if (scope->mOwnsOperands) {
                pending.push_back(scope->leftClause);
                pending.push_back(scope->rightClause);
                scope->leftClause = scope->rightClause = nullptr;
            }
        }
        delete clause;
    }
}

CQLClause* CopyCQLClause(const CQLClause& clause)
{
    if (clause.getType() == CQL_SEARCH_CLAUSE)
        return new CQLSearchClause(static_cast<const CQLSearchClause&>(clause));
    return new CQLScopeClause(static_cast<const CQLScopeClause&>(clause));
}

} // namespace kyd
