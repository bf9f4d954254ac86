/*
 * Supplies the streaming, linking and residency logic for textures made of other textures, all of
 * it by walking the list that a derived class returns from maps(). A derived Save calls saveMaps
 * and its Load calls loadMaps at the same place in the record; Link later resolves the queued
 * links in the same order. The list must therefore keep its length and order between calls.
 */
#include "scenegraph/textures/oxMappedTexture.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/stream/oxBaseStream.h"

namespace ox {

oxMappedTexture::oxMappedTexture(CompoundTexture compound)
{
    setCompoundType(compound);
}

std::vector<const oxPointer<oxTexture>*> oxMappedTexture::maps() const
{
    // Reuses the non-const override, so a derived class lists its maps just once; the cast is only
    // used to read the member addresses.
    const std::vector<oxPointer<oxTexture>*> own = const_cast<oxMappedTexture*>(this)->maps();
    return {own.begin(), own.end()};
}

bool oxMappedTexture::getResources(std::vector<oxDynamicLoadingResource*>& resources)
{
    // Appends to the caller's list without clearing it, and skips empty maps.
    for (oxPointer<oxTexture>* map : maps())
        if (*map)
            resources.push_back(map->get());
    return true;
}

bool oxMappedTexture::isGPUResident() const
{
    // With no maps present the answer is true.
    for (const oxPointer<oxTexture>* map : maps())
        if (*map && !(*map)->isGPUResident())
            return false;
    return true;
}

bool oxMappedTexture::Register(oxBaseStream& stream) const
{
    if (!oxTexture::Register(stream))
        return false;
    for (const oxPointer<oxTexture>* map : maps())
        if (*map && !(*map)->Register(stream))
            return false;
    return true;
}

void oxMappedTexture::saveMaps(oxBaseStream& stream) const
{
    // An empty map is still written, as a null link, since loadMaps reads one link per entry of
    // maps().
    for (const oxPointer<oxTexture>* map : maps())
        stream.Write(static_cast<const oxRttiInterface*>(map->get()));
}

void oxMappedTexture::loadMaps(oxBaseStream& stream, oxLink* link)
{
    for (size_t i = 0; i < maps().size(); ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxMappedTexture::Link(oxBaseStream& stream, oxLink* link)
{
    oxTexture::Link(stream, link);
    for (oxPointer<oxTexture>* map : maps()) {
        oxTexture* resolved = stream.ResolveLink<oxTexture>(link);
        // A map that is this texture would hold itself alive for ever.
        *map = resolved != this ? resolved : nullptr;
    }
    // Runs after the links are resolved, as it needs the maps and their names. A map whose
    // SetImage does nothing, such as an oxDynamicTexture, keeps its image.
    for (oxPointer<oxTexture>* map : maps()) {
        if (!*map)
            continue;
        // An unnamed map, or one whose name the catalog lacks, keeps the
        // image it has rather than losing it.
        if (oxImage* image =
                (*map)->GetName().empty() ? nullptr : stream.FindTextureImage(map->get(), (*map)->GetName()))
            (*map)->SetImage(image);
    }
}

} // namespace ox
