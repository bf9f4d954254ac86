#pragma once

#include "kernel/search/CQLClause.h"

#include <memory>
#include <string>

namespace ox {
class oxRegExp;
}

namespace kyd {

// A bare search term, or an index, a comparator and a term. The term is also
// the clause's pattern once compiled. A clause is matched by one thread at a
// time; search jobs give each worker its own copy.
struct KYD_KERNEL_API CQLSearchClause : public CQLClause {
    CQLSearchClause();
    // The copy compiles its own expression, so copies match independently.
    CQLSearchClause(const CQLSearchClause& other);
    CQLSearchClause& operator=(const CQLSearchClause&) = delete;
    ~CQLSearchClause() override;

    // Replaces the compiled pattern; false when the pattern is not a valid
    // expression (the invalid expression is kept and matches nothing).
    [[nodiscard]] bool compile(const std::string& pattern);
    // Whether the pattern occurs anywhere in the text; false before compile
    // and when the match passes the expression's work limits.
    bool match(const std::string& text) const;
    bool isValid() const;

    bool termOnly = true;
    std::string term;
    std::string index;
    CQL_Comparison comparison;
    std::unique_ptr<ox::oxRegExp> regExp;
};

} // namespace kyd
