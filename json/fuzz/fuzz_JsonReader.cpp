// The JSON reader on arbitrary bytes: as a map, as a list, and what reads
// back must write and read again to the same tree; the in-place parser must
// accept the texts the reader accepts.
#include "json/Json2Variant.h"
#include "json/detail/oxJsonParser.h"
#include "json/detail/oxJsonVariantReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// JSON has no infinity: the writer puts the largest double in its place, so
// such trees cannot come back equal.
bool holdsInfinity(const ox::oxVariant& value)
{
    switch (value.getType()) {
    case ox::oxVariant::REAL:
        return std::isinf(value.toReal());
    case ox::oxVariant::MAP:
        for (const auto& entry : value.getMap())
            if (holdsInfinity(entry.second))
                return true;
        return false;
    case ox::oxVariant::LIST:
        for (const auto& element : value.getList())
            if (holdsInfinity(element))
                return true;
        return false;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using ox::json::Json2Variant;
    const char* text = reinterpret_cast<const char*>(data);

    Json2Variant::MapImpl map;
    if (Json2Variant::Convert(text, size, map)) {
        std::string written;
        // Strings may hold invalid UTF-8, which the writer refuses; everything else must round-trip.
        if (!holdsInfinity(ox::oxVariant(map)) && Json2Variant::Convert(map, written, false)) {
            Json2Variant::MapImpl again;
            if (!Json2Variant::Convert(written.data(), written.size(), again) || !(again == map))
                std::abort();
        }
    }
    Json2Variant::ListImpl list;
    (void)Json2Variant::Convert(text, size, list);

    // The in-place parser over a terminated copy accepts what the direct
    // reader over the bounded text accepts, save doubled keys, which the
    // direct reader alone refuses. Only acceptance is compared: the two stop
    // at different faults of one text (a doubled key before a broken string
    // is the direct reader's first fault and not the in-place parser's).
    std::string copy(text, size);
    ox::json::detail::JsonZoneAllocator allocator;
    ox::json::detail::JsonValue value;
    char* end = nullptr;
    using ox::json::detail::JsonParseResult;
    const bool inPlace = ox::json::detail::parseJsonText(copy.data(), &end, &value, allocator) == JsonParseResult::Ok;
    ox::oxVariant tree;
    const auto direct = ox::json::detail::parseJsonToVariant(text, size, tree);
    const bool directOk = direct == JsonParseResult::Ok;
    if (size != 0 && inPlace != directOk && !(inPlace && direct == JsonParseResult::DuplicateKey))
        std::abort();
    return 0;
}
