#pragma once

#include "webclient/couch/oxFetchCouchDbView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox::couch {

// Cuts the row objects of a view answer out of the byte stream by counting
// brackets outside strings, parses each alone and keeps only the bytes of
// the row in progress.
struct ViewRowParser {
    std::unique_ptr<std::vector<char>> body;
    int32_t bracketCounter = 0;
    int32_t squareBracketCounter = 0;
    bool inString = false;
    bool escaped = false;
    uint64_t rowStart = 0;
    uint64_t bodyOffset = 0;
    std::vector<char> buffer;
    uint64_t rowCount = 0;
    ViewRowCallback rowCallback = nullptr;
    void* userData = nullptr;
    const std::atomic<bool>* cancelFlag = nullptr;

    bool isCancelled() const { return cancelFlag && cancelFlag->load(); }
    // False on a bad row, a refused row or a row past kMaxViewRowBytes.
    bool addData(const char* data, size_t count);
    void reset();

private:
    bool closeRow(size_t end);
};

} // namespace ox::couch
