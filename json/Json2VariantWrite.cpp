#include "json/Json2Variant.h"
#include "json/JsonStreamer.h"
#include "json/oxIoDeviceByteContainer.h"
#include "json/detail/oxJsonSizeBound.h"

#include "system/oxHugePages.h"
#include "system/oxIoDeviceStdStreamProxy.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace ox::json {

bool Json2Variant::Convert(const MapImpl& map, oxIoDevice* device, bool pretty)
{
    JsonStreamer streamer(device, pretty);
    if (!streamer.begin(JsonStreamer::Object))
        return false;
    JsonStreamer::StreamVariantMap(streamer, map);
    streamer.end();
    return streamer.isStreamOk();
}

bool Json2Variant::Convert(const ListImpl& list, oxIoDevice* device, bool pretty)
{
    JsonStreamer streamer(device, pretty);
    if (!streamer.begin(JsonStreamer::Array))
        return false;
    JsonStreamer::StreamVariantList(streamer, list);
    streamer.end();
    return streamer.isStreamOk();
}

namespace {

// A text of many megabytes is asked to live on huge pages (where the kernel
// grants them on request): writing it then takes a page fault per 2 MiB
// instead of one per 4 KiB, which on virtual machines costs more than the
// formatting itself. Small texts are left alone.
void adviseHugeText(const char* data, size_t size)
{
    if (size >= (size_t(8) << 20))
        ox::adviseHugePages(const_cast<char*>(data), size);
}

// Written straight into the caller's string, reserved up front for the whole
// text: no intermediate buffer, no copy and no regrowth, so every byte of the
// text is written once into memory touched once. A failed writer leaves the
// string empty, as if the bytes had never reached it.
template <class Tree>
bool writeToString(const Tree& tree, std::string& out, bool pretty)
{
    out.clear();
    out.reserve(detail::jsonTextSizeBound(tree, pretty));
    adviseHugeText(out.data(), out.capacity());
    oxIoDeviceByteContainer<std::string> device(out);
    const bool ok = Json2Variant::Convert(tree, &device, pretty);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

bool Json2Variant::Convert(const MapImpl& map, std::string& out, bool pretty)
{
    return writeToString(map, out, pretty);
}

bool Json2Variant::Convert(const ListImpl& list, std::string& out, bool pretty)
{
    return writeToString(list, out, pretty);
}

} // namespace ox::json

namespace ox {

std::ostream& operator<<(std::ostream& stream, const oxVariant::oxVariantMapImpl& map)
{
    oxIoDeviceStdStreamProxy device(nullptr, &stream);
    (void)json::Json2Variant::Convert(map, &device, false);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const oxVariant::oxVariantListImpl& list)
{
    oxIoDeviceStdStreamProxy device(nullptr, &stream);
    (void)json::Json2Variant::Convert(list, &device, false);
    return stream;
}

} // namespace ox
