// Feeds arbitrary bytes to the search query parser as the search box would,
// then does to every clause what the search engines do: compile its term as
// a pattern, match it, copy the tree for a worker and dump it.
//
// Built with the scene graph's fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydKernel_fuzz_SearchQuery
// and run with its dictionary and the stored seeds:
//   mkdir -p /tmp/kyd-fuzz-query && cp kernel/fuzz/corpus/SearchQuery/* /tmp/kyd-fuzz-query
//   build-fuzz/kernel/KydKernel_fuzz_SearchQuery -dict=kernel/fuzz/fuzz_SearchQuery.dict
//     -timeout=1 -rss_limit_mb=512 -max_total_time=600 /tmp/kyd-fuzz-query
// (one command line).
#include "kernel/search/CQLParser.h"
#include "kernel/search/CQLScopeClause.h"
#include "kernel/search/CQLSearchClause.h"

#include "system/oxLog.h"
#include "system/oxSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

void exercise(const kyd::CQLClause* root, const std::string& query)
{
    std::vector<const kyd::CQLClause*> pending{root};
    while (!pending.empty()) {
        const kyd::CQLClause* clause = pending.back();
        pending.pop_back();
        if (!clause)
            continue;
        if (clause->getType() == kyd::CQL_SCOPE_CLAUSE) {
            const auto* scope = static_cast<const kyd::CQLScopeClause*>(clause);
            pending.push_back(scope->leftClause);
            pending.push_back(scope->rightClause);
            continue;
        }
        kyd::CQLSearchClause search(*static_cast<const kyd::CQLSearchClause*>(clause));
        (void)search.compile(search.term);
        (void)search.match(query);
        (void)search.match(search.index);
        const kyd::CQLSearchClause copy(search);
        (void)copy.match(search.term);
        (void)copy.comparison.getString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kyd::CQLParser* parser = [] {
        ox::initializeOxSystem(ox::InitType::SystemLight);
        // The dump is the part under test, not the console.
        ox::oxLog::edit().setLogTypeEnabled(ox::oxLogType::DEBUG, true);
        ox::oxLog::edit().setEchoToConsole(false);
        return new kyd::CQLParser;
    }();
    const std::string query(reinterpret_cast<const char*>(data), size);
    if (!parser->parseString(query))
        return 0;
    for (const kyd::CQLClause* root : parser->getCQLResult().getTerminalClauses()) {
        exercise(root, query);
        const std::unique_ptr<kyd::CQLClause> copy(kyd::CopyCQLClause(*root));
        exercise(copy.get(), query);
    }
    parser->getCQLResult().printContent();
    return 0;
}
