#pragma once

#include <string>

namespace kyd {
class CQLParser;
}

namespace kyd::cql {

// Scans and parses the query's bytes with the parser's actions; false on a
// syntax error or when the parser's stack would pass its limit.
bool Run(CQLParser& parser, const std::string& query);

} // namespace kyd::cql
