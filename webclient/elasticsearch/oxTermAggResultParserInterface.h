#pragma once

#include "webclient/oxHttpApi.h"

#include <memory>
#include <string>

namespace ox::elasticsearch {

struct JsonLexerState;

// A streaming parser of term-aggregation answers, declared for derived
// parsers; the library itself creates none.
class OX_HTTP_API TermAggResultParserInterface {
public:
    TermAggResultParserInterface();
    virtual ~TermAggResultParserInterface();
    TermAggResultParserInterface(const TermAggResultParserInterface&) = delete;
    TermAggResultParserInterface& operator=(const TermAggResultParserInterface&) = delete;

protected:
    virtual void onBucket(const std::string& aggregation, const std::string& key, const std::string& count) = 0;

    std::unique_ptr<JsonLexerState> mLexer;
    std::string mScalarText;
    std::string mKeyText;
    std::string mAggregationName;
    std::string mBucketKey;
    std::string mBucketCount;
    std::string mErrorText;
};

} // namespace ox::elasticsearch
