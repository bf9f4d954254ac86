/*
 * Scans an Elasticsearch search answer character by character and calls onHit for each finished
 * hit. addData keeps its place in mLexer, so the answer may come in chunks cut anywhere; it tracks
 * depths and passes closed strings to handleString, which recognises keys by their depth and sets
 * what addData collects next. mHitTag is 0 outside the hits, 1 in the outer object and 2 in the
 * inner list; mNextIs marks the coming string as id (1), scroll id (2) or type (3). finish, called
 * after the last chunk, tells whether the answer was complete.
 */
#include "webclient/elasticsearch/oxSearchResultParserInterface.h"

#include "webclient/elasticsearch/detail/oxJsonLexerState.h"

#include "system/oxStringUtils.h"

#include <utf8cpp/utf8.h>

#include <cctype>
#include <cstdlib>
#include <iterator>

namespace ox::elasticsearch {

namespace {

// The leading decimal integer of the text (blanks skipped, optional sign), 0 without digits.
int32_t leadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // The bound stops the loop before int64_t could overflow, and the clamp below does the rest:
    // "5000000000" gives 2147483647.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < (int64_t(1) << 32))
        value = value * 10 + (text[i++] - '0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(negative ? -value : value);
}

} // namespace

SearchResultParserInterface::SearchResultParserInterface() : mLexer(std::make_unique<JsonLexerState>())
{
    mScalarText.reserve(1024);
    mKeyText.reserve(1024);
    mSourceText.reserve(10240);
    mHighlightText.reserve(2048);
}

SearchResultParserInterface::~SearchResultParserInterface() = default;

bool SearchResultParserInterface::addData(const char* data, size_t count)
{
    if (count == 0)
        return !mError;
    JsonLexerState& lexer = *mLexer;
    // The old pointers led into the previous chunk's buffer; a string still open goes on at the
    // start of this one.
    lexer.stringStart = data;
    lexer.stringEnd = data + 1;
    for (size_t p = 0; p < count; ++p) {
        const char c = data[p];
        // An error ends the scan unless a source is being collected: the "error" key sets both
        // flags, so the text after it still reaches mSourceText.
        if (mError && !mInSource)
            return false;
        lexer.stringClosed = false;
        lexer.previousArrayDepth = lexer.arrayDepth;
        lexer.previousObjectDepth = lexer.objectDepth;
        if (!lexer.inString) {
            if (c == '[')
                ++lexer.arrayDepth;
            else if (c == ']')
                --lexer.arrayDepth;
            else if (c == '{')
                ++lexer.objectDepth;
            else if (c == '}')
                --lexer.objectDepth;
        }
        if (!lexer.escapeNext && c == '"') {
            if (!lexer.inString) {
                lexer.inString = true;
                lexer.stringCarry.clear();
                lexer.stringStart = lexer.stringEnd = data + p + 1;
            } else {
                lexer.inString = false;
                lexer.stringClosed = true;
                lexer.stringEnd = data + p;
            }
        } else if (lexer.inString) {
            lexer.stringEnd = data + p + 1;
        }
        // Updated after the quote test, which needs the state left by the character before. In \\"
        // the second backslash clears the flag, so the quote closes the string.
        lexer.escapeNext = c == '\\' && !lexer.escapeNext;

        // Runs before the depth handling below, so a score ended by the brace that closes its hit
        // is stored before onHit. "total":{"value":2,"relation":"eq"} works too: the colon after
        // "value" clears the text and the comma ends it at 2.
        if (mCapturingScalar && !mInSource && !mInHighlight) {
            if (c == ':') {
                mScalarText.clear();
            } else if (c == ',' || c == '}') {
                if (mHitTag == 1) {
                    if (mTotalHitCount != 0)
                        mError = true;
                    mTotalHitCount = leadingInteger(mScalarText);
                } else if (mHitTag == 2) {
                    mHitScore = mScalarText;
                } else {
                    mError = true;
                }
                mCapturingScalar = false;
            } else {
                mScalarText += c;
            }
        }

        if (lexer.objectDepth < lexer.previousObjectDepth) {
            if (mHitTag == 1 && lexer.objectDepth == 1)
                mHitTag = 0;
            // Depth 3 is the hit itself, so this brace ends its _source or highlight. It is added
            // here because the flag is off by the time the end of the loop appends characters.
            if ((mInSource || mInHighlight) && lexer.objectDepth == 3) {
                if (mInSource) {
                    mSourceText += '}';
                    mInSource = false;
                } else {
                    mHighlightText += '}';
                    mInHighlight = false;
                }
            }
            if (lexer.objectDepth == 2 && mHitTag == 2 && lexer.arrayDepth == 1) {
                onHit(mHitId, mSourceText, mHitScore, mHighlightText, mHitType);
                // The next hit must not report what this one left.
                mHitId.clear();
                mSourceText.clear();
                mHitScore.clear();
                mHighlightText.clear();
                mHitType.clear();
            }
        } else if (lexer.objectDepth > lexer.previousObjectDepth) {
            // Drops the quote and colon collected since the key, so the text begins at the brace.
            if ((mInSource || mInHighlight) && lexer.objectDepth == 4) {
                if (mInSource)
                    mSourceText.clear();
                else
                    mHighlightText.clear();
            }
        }
        // The inner list has ended but its enclosing object is still open, hence 1 and not 0.
        if (lexer.arrayDepth < lexer.previousArrayDepth && lexer.arrayDepth == 0 && mHitTag == 2)
            mHitTag = 1;

        // Deeper strings are skipped: handleString looks no further than depth 4, the fields
        // directly in _source.
        if (lexer.stringClosed && lexer.objectDepth < 5) {
            mKeyText = lexer.stringCarry;
            mKeyText.append(lexer.stringStart, size_t(lexer.stringEnd - lexer.stringStart));
            handleString();
            mKeyText.clear();
        }

        if (mInSource)
            mSourceText += c;
        else if (mInHighlight)
            mHighlightText += c;
    }
    // Keeps the part of an open string before the caller's buffer goes out of reach: "_sou and
    // rce" in two chunks give _source.
    if (lexer.inString && lexer.stringEnd > lexer.stringStart)
        lexer.stringCarry.append(lexer.stringStart, size_t(lexer.stringEnd - lexer.stringStart));
    return !mError;
}

void SearchResultParserInterface::handleString()
{
    const int32_t depth = mLexer->objectDepth;
    const int32_t arrays = mLexer->arrayDepth;
    if (depth <= 2) {
        if (mNextIs == 2) {
            mScrollId = mKeyText;
            mNextIs = 0;
        } else if (mKeyText == "hits") {
            // Met twice on the way in: the outer key makes it 1, the inner one 2.
            ++mHitTag;
        } else if (mKeyText == "total" && depth == 2 && arrays == 0 && mHitTag == 1) {
            mCapturingScalar = true;
        } else if (mKeyText == "_scroll_id" && depth == 1 && arrays == 0) {
            mNextIs = 2;
        } else if (mKeyText == "error" && depth == 1 && arrays == 0) {
            mError = true;
            mInSource = true;
        }
    } else if (depth == 3) {
        if (arrays != 1 || mHitTag != 2)
            return;
        // Tested before the keys, so an id that reads "_source" is taken as a value.
        if (mNextIs == 1) {
            mNextIs = 0;
            if (unescapeJsonString(mKeyText)) {
                mHitId.clear();
                if (!mUnescapeBuffer.empty())
                    mHitId.assign(mUnescapeBuffer.begin(), mUnescapeBuffer.end());
            } else {
                mHitId.clear();
            }
        } else if (mKeyText == "_source") {
            mInSource = true;
        } else if (mKeyText == "_id") {
            mNextIs = 1;
        } else if (mKeyText == "_score") {
            mCapturingScalar = true;
        } else if (mKeyText == "highlight") {
            mInHighlight = true;
        }
    } else if (depth == 4) {
        // The type is the "type" field at depth 4, such as one directly in _source, and is kept
        // raw, with its escapes left in.
        if (mNextIs == 3) {
            mHitType = mKeyText;
            mNextIs = 0;
        } else if (mKeyText == "type") {
            mNextIs = 3;
            mHitType.clear();
        }
    }
}

// Decodes raw into mUnescapeBuffer. On failure the buffer is empty, mSourceText holds the message
// and mError is set, so the whole parse counts as failed.
bool SearchResultParserInterface::unescapeJsonString(const std::string& raw)
{
    mUnescapeBuffer.clear();
    mUnescapeBuffer.reserve(raw.size());
    const auto fail = [&]() {
        mUnescapeBuffer.clear();
        mSourceText = "json to utf8 conversion error";
        mError = true;
        return false;
    };
    auto it = raw.begin();
    const auto end = raw.end();
    auto out = std::back_inserter(mUnescapeBuffer);
    try {
        while (it != end) {
            const auto start = it;
            const uint32_t codePoint = utf8::next(it, end);
            if (codePoint != '\\') {
                // Copies the character's bytes as they stand; utf8::next has checked them and
                // throws on malformed text, which the catch below turns into a failure.
                mUnescapeBuffer.insert(mUnescapeBuffer.end(), start, it);
                continue;
            }
            if (it == end)
                return fail();
            const char escaped = *it++;
            switch (escaped) {
            case '"': mUnescapeBuffer.push_back('"'); break;
            case '/': mUnescapeBuffer.push_back('/'); break;
            case '\\': mUnescapeBuffer.push_back('\\'); break;
            case 'b': mUnescapeBuffer.push_back('\b'); break;
            case 'f': mUnescapeBuffer.push_back('\f'); break;
            case 'n': mUnescapeBuffer.push_back('\n'); break;
            case 'r': mUnescapeBuffer.push_back('\r'); break;
            case 't': mUnescapeBuffer.push_back('\t'); break;
            case 'u': {
                uint32_t value = 0;
                for (int i = 0; i < 4; ++i) {
                    if (it == end)
                        return fail();
                    const int digit = ox::oxStringUtils::HexDigitValue(*it++);
                    if (digit < 0)
                        return fail();
                    value = value * 16 + uint32_t(digit);
                }
                // Surrogates are not combined into pairs: a lone half is no code point.
                if (value >= 0xD800 && value <= 0xDFFF)
                    return fail();
                utf8::append(value, out);
                break;
            }
            default: return fail();
            }
        }
    } catch (const utf8::exception&) {
        return fail();
    }
    return true;
}

bool SearchResultParserInterface::finish(std::string* message)
{
    const JsonLexerState& lexer = *mLexer;
    // An answer cut among the fields of its first hit passes addData but leaves objectDepth 3,
    // arrayDepth 1 and mHitTag 2, so it is this check that shows it.
    const bool complete = lexer.objectDepth == 0 && lexer.arrayDepth == 0 && mHitTag == 0 && mNextIs == 0 && !mError;
    if (!complete && message) {
        *message = "Finish error : { => " + std::to_string(lexer.objectDepth) + ", [ => " +
                   std::to_string(lexer.arrayDepth) + ", hittag => " + std::to_string(mHitTag) + ", nextis => " +
                   std::to_string(mNextIs) + ", error => " + (mError ? "1" : "0");
    }
    return complete;
}

} // namespace ox::elasticsearch
