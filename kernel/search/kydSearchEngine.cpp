/*
 * Out-of-line members of the result and engine bases; gotoResults does nothing unless a derived
 * result overrides it.
 */
#include "kernel/search/kydSearchEngine.h"

namespace kyd {

kydSearchResult::kydSearchResult() = default;

kydSearchResult::~kydSearchResult() = default;

void kydSearchResult::gotoResults(const std::vector<int>&) const
{}

kydSearchEngine::kydSearchEngine(const QString& name) : mName(name)
{}

kydSearchEngine::~kydSearchEngine() = default;

} // namespace kyd
