#include "kernel/search/CQLClause.h"

namespace kyd {

CQLClause::~CQLClause() = default;

std::string CQL_Comparison::getString() const
{
    if (!isSymbol)
        return name;
    // "<>" is written back as "!=", the form the search engines compare with.
    static const char* const texts[] = {"=", ">", "<", ">=", "<=", "!=", "=="};
    return symbol >= 0 && symbol < CQL_SYMBOL_NONE ? texts[symbol] : "";
}

} // namespace kyd
