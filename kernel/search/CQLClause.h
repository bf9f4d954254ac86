#pragma once

#include "kernel/kydKernelApi.h"

#include <string>

namespace kyd {

enum CQLClauseType { CQL_SEARCH_CLAUSE = 0, CQL_SCOPE_CLAUSE = 1 };

// A node of a parsed query: a search clause or a boolean scope over two.
struct KYD_KERNEL_API CQLClause {
    virtual ~CQLClause();

    CQLClauseType getType() const { return type; }

    CQLClauseType type;

protected:
    explicit CQLClause(CQLClauseType clauseType) : type(clauseType) {}
    CQLClause(const CQLClause&) = default;
    CQLClause& operator=(const CQLClause&) = default;
};

// The symbols a comparator may be written with; CQL_SYMBOL_NONE for a word.
enum CQLComparisonSymbol {
    CQL_SYMBOL_EQ = 0,
    CQL_SYMBOL_GT = 1,
    CQL_SYMBOL_LT = 2,
    CQL_SYMBOL_GE = 3,
    CQL_SYMBOL_LE = 4,
    CQL_SYMBOL_NE = 5,
    CQL_SYMBOL_EQEQ = 6,
    CQL_SYMBOL_NONE = 7
};

struct KYD_KERNEL_API CQL_Comparison {
    bool isSymbol = true;
    int symbol = CQL_SYMBOL_NONE;
    std::string name;

    // The word of a named comparator, else the symbol's text ("<>" reads "!=").
    std::string getString() const;
};

struct CQLIndex {
    std::string text;
};

struct CQLSearchTerm {
    std::string text;
};

} // namespace kyd
