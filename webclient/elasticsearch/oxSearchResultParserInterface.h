#pragma once

#include "webclient/oxHttpApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox::elasticsearch {

struct JsonLexerState;

// Reads the answer of an Elasticsearch _search as it streams, in chunks cut
// anywhere, without building a tree: each hit goes to onHit with its id
// (unescaped), its _source and highlight objects as raw JSON text, its raw
// score and the "type" member of its source. One object per answer.
class OX_HTTP_API SearchResultParserInterface {
public:
    SearchResultParserInterface();
    virtual ~SearchResultParserInterface();
    SearchResultParserInterface(const SearchResultParserInterface&) = delete;
    SearchResultParserInterface& operator=(const SearchResultParserInterface&) = delete;

    // False once the answer carries an error or an id failed to decode.
    bool addData(const char* data, size_t count);
    // True when the answer ended complete; otherwise the reason goes to message when given.
    bool finish(std::string* message);

    // The error object of a failed search, or the decoding error.
    const std::string& getErrorMessage() const { return mSourceText; }
    const std::string& getScrollId() const { return mScrollId; }
    int32_t getTotalHitCount() const { return mTotalHitCount; }

protected:
    // A hit's texts hold only what that hit supplied.
    virtual void onHit(const std::string& id, const std::string& source, const std::string& score,
                       const std::string& highlight, const std::string& type) = 0;

private:
    void handleString();
    bool unescapeJsonString(const std::string& raw);

    std::unique_ptr<JsonLexerState> mLexer;
    std::string mScalarText;
    std::string mKeyText;
    std::string mSourceText;
    std::string mHighlightText;
    std::string mHitId;
    std::string mHitType;
    std::vector<char> mUnescapeBuffer;
    std::string mHitScore;
    std::string mScrollId;
    int32_t mTotalHitCount = 0;
    int32_t mHitTag = 0;
    int32_t mNextIs = 0;
    bool mError = false;
    bool mInSource = false;
    bool mInHighlight = false;
    bool mCapturingScalar = false;
};

} // namespace ox::elasticsearch
