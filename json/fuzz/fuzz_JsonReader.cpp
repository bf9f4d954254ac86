// The JSON reader on arbitrary bytes: as a map, as a list, and what reads
// back must write and read again to the same tree.
#include "json/Json2Variant.h"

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
    return 0;
}
