// The tag clipboard's reader on arbitrary bytes: whatever it keeps is a
// table of named, ascending, known ids within bounds, and writing that table
// and reading it again gives the same table.
#include "viewer/scenetree/TagClipboard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kyd::TagClipboard;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Every third id stands for an instance the model does not have.
    const auto known = [](uint32_t id) { return id % 3 != 0; };
    TagClipboard::Tags tags;
    const TagClipboard::Result result = TagClipboard::decode(bytes, known, tags);
    check((result == TagClipboard::Result::Decoded) == !tags.empty());
    check(tags.size() <= TagClipboard::kMaxTags);
    for (const auto& [name, ids] : tags) {
        const QByteArray utf8 = name.toUtf8();
        check(!utf8.isEmpty() && utf8.size() <= TagClipboard::kMaxNameBytes);
        check(!ids.empty());
        for (size_t i = 0; i < ids.size(); ++i) {
            check(ids[i].id != 0 && known(ids[i].id));
            check(i == 0 || ids[i - 1].id < ids[i].id);
        }
    }
    if (!tags.empty()) {
        TagClipboard::Tags again;
        check(TagClipboard::decode(TagClipboard::encode(tags), known, again) == TagClipboard::Result::Decoded);
        check(again == tags);
    }
    return 0;
}
