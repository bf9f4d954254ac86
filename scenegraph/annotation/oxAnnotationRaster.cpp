/*
 * Saves, loads and sizes a picture annotation, both in the binary stream and as a variant map.
 * Each method lets the base class handle its own part first and then adds the raster name and the
 * em size, so the stream methods must agree on that order. Below 6.15 the size is 0, and saving
 * and loading put the stream into an error state without moving data.
 */
#include "scenegraph/annotation/oxAnnotationRaster.h"

#include "scenegraph/annotation/detail/oxAnnotationStreamFailure.h"
#include "scenegraph/annotation/detail/oxAnnotationVariantText.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

namespace {

// Major version in the upper 16 bits, minor in the lower: 6 and 0xF give 6.15.
constexpr uint32_t kVersion615 = 0x6000F;

} // namespace

oxAnnotationRaster::oxAnnotationRaster() : oxAnnotationInterface(TYPE_RASTER)
{}

oxAnnotationRaster::oxAnnotationRaster(const oxAnnotationRaster& other) : oxAnnotationInterface(TYPE_RASTER)
{
    *this = other;
}

oxAnnotationRaster& oxAnnotationRaster::operator=(const oxAnnotationRaster& other)
{
    if (this == &other)
        return *this;
    oxAnnotationInterface::operator=(other);
    rasterName = other.rasterName;
    sizeEm = other.sizeEm;
    return *this;
}

oxAnnotationRaster::~oxAnnotationRaster() = default;

int64_t oxAnnotationRaster::getDiskUsed(const oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion615))
        return 0;
    // The 12 bytes are the 4-byte length before the name and the two 4-byte floats of the size;
    // they must match what save writes.
    return oxAnnotationInterface::getDiskUsed(stream) + int64_t(rasterName.size()) + 12;
}

void oxAnnotationRaster::save(oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion615)) {
        stream.setStreamError();
        return;
    }
    oxAnnotationInterface::save(stream);
    stream.Write(rasterName);
    stream.Write(sizeEm);
}

void oxAnnotationRaster::load(oxBaseStream& stream)
{
    if (!stream.IsVersionAtLeast(kVersion615)) {
        annotation::detail::markStreamFailed(stream);
        return;
    }
    oxAnnotationInterface::load(stream);
    // After a failed base read the name and the size keep the values they had.
    if (stream.HasReadFailed())
        return;
    stream.Read(rasterName);
    stream.Read(sizeEm);
}

bool oxAnnotationRaster::saveToVariant(oxVariantMapImpl& map) const
{
    if (!oxAnnotationInterface::saveToVariant(map))
        return false;
    map["sizeem"] = oxVariant(Vector2fToJson(sizeEm));
    map["rastername"] = rasterName;
    return true;
}

bool oxAnnotationRaster::loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version,
                                         std::vector<std::string>& errors)
{
    if (!oxAnnotationInterface::loadFromVariant(map, version, errors))
        return false;
    // A missing key keeps the present size; a malformed one ends the load before the name is
    // touched.
    if (const auto it = map.find("sizeem"); it != map.end()) {
        if (it->second.getType() != oxVariant::LIST) {
            errors.emplace_back("invalid 'sizeem' field");
            return false;
        }
        const oxVariantListImpl& size = it->second.getList();
        if (size.size() != 2) {
            errors.emplace_back("invalid 'sizeem' length");
            return false;
        }
        sizeEm = Wm4::Vector2<float>(float(size[0].toReal()), float(size[1].toReal()));
    }
    rasterName = annotation::detail::readText(map, "rastername");
    return true;
}

} // namespace ox
