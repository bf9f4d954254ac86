#include "webclient/elasticsearch/oxTermAggResultParserInterface.h"

#include "webclient/elasticsearch/detail/oxJsonLexerState.h"

namespace ox::elasticsearch {

TermAggResultParserInterface::TermAggResultParserInterface() : mLexer(std::make_unique<JsonLexerState>())
{}

TermAggResultParserInterface::~TermAggResultParserInterface() = default;

} // namespace ox::elasticsearch
