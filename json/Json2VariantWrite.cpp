#include "json/Json2Variant.h"
#include "json/JsonStreamer.h"
#include "json/oxIoDeviceByteContainer.h"

#include "system/oxIoDeviceStdStreamProxy.h"

#include <ostream>
#include <vector>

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

bool Json2Variant::Convert(const MapImpl& map, std::string& out, bool pretty)
{
    out.clear();
    std::vector<char> bytes;
    oxIoDeviceByteContainer<std::vector<char>> device(bytes);
    const bool ok = Convert(map, &device, pretty);
    if (ok)
        out.assign(bytes.begin(), bytes.end());
    return ok;
}

bool Json2Variant::Convert(const ListImpl& list, std::string& out, bool pretty)
{
    out.clear();
    std::vector<char> bytes;
    oxIoDeviceByteContainer<std::vector<char>> device(bytes);
    const bool ok = Convert(list, &device, pretty);
    if (ok)
        out.assign(bytes.begin(), bytes.end());
    return ok;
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
