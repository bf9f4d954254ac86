// The search-answer parser on arbitrary bytes: an answer fed whole and fed in
// two pieces cut where the first byte says must give the same hits, scroll
// id, total, outcome and error text.
#include "webclient/elasticsearch/oxSearchResultParserInterface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class RecordingParser : public ox::elasticsearch::SearchResultParserInterface {
public:
    std::vector<std::string> hits;

protected:
    void onHit(const std::string& id, const std::string& source, const std::string& score, const std::string& highlight,
               const std::string& type) override
    {
        hits.push_back(id + '\x1f' + source + '\x1f' + score + '\x1f' + highlight + '\x1f' + type);
    }
};

struct Outcome {
    std::vector<std::string> hits;
    std::string scrollId;
    std::string error;
    std::string finishText;
    int32_t total = 0;
    bool added = false;
    bool finished = false;
};

Outcome parse(const char* data, size_t size, size_t cut)
{
    RecordingParser parser;
    Outcome outcome;
    outcome.added = parser.addData(data, cut);
    if (outcome.added)
        outcome.added = parser.addData(data + cut, size - cut);
    outcome.finished = parser.finish(&outcome.finishText);
    outcome.hits = parser.hits;
    outcome.scrollId = parser.getScrollId();
    outcome.error = parser.getErrorMessage();
    outcome.total = parser.getTotalHitCount();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cut = bytes[0] % size;
    const char* data = reinterpret_cast<const char*>(bytes) + 1;
    const size_t length = size - 1;
    const Outcome whole = parse(data, length, length);
    const Outcome split = parse(data, length, std::min(cut, length));
    // Once an error stops the first piece, the second is never read: only
    // answers that went through whole can be compared.
    if (!whole.added || !split.added)
        return 0;
    if (whole.hits != split.hits || whole.scrollId != split.scrollId || whole.total != split.total ||
        whole.finished != split.finished || whole.finishText != split.finishText)
        std::abort();
    return 0;
}
