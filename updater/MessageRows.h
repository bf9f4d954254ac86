#pragma once

#include <cstddef>
#include <cstdint>

namespace ox {

// One message: the English key the library's code asks for and the built-in
// English text, which is the key itself where the text is null. The keys
// keep the product's old spelling; the texts are its current one.
struct MessageRow {
    uint32_t id;
    const char* key;
    const char* text;

    const char* englishText() const { return text ? text : key; }
};

// The 28 messages in id order.
extern const MessageRow kMessageRows[];
extern const size_t kMessageRowCount;

} // namespace ox
