#pragma once

#include <cstdint>
#include <string>

namespace ox::elasticsearch {

// Where a streaming JSON scan stands: nesting depths before and after the
// current character and the string open across chunks.
struct JsonLexerState {
    int32_t previousArrayDepth = 0;
    int32_t arrayDepth = 0;
    int32_t previousObjectDepth = 0;
    int32_t objectDepth = 0;
    bool stringClosed = false;
    bool escapeNext = false;
    const char* stringStart = nullptr;
    const char* stringEnd = nullptr;
    std::string stringCarry;
    bool inString = false;
};

} // namespace ox::elasticsearch
