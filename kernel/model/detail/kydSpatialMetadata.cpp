/*
 * Removes one type of metadata by clearing the whole list and setting the others again.
 */
#include "kernel/model/detail/kydSpatialMetadata.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/metadata/oxMetadataInterface.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <vector>

namespace kyd::detail {

void removeSpatialMetadata(ox::oxSpatial* spatial, int32_t typeId)
{
    // With nothing of that type present, the list is left untouched.
    if (!spatial || !spatial->findMetadata(typeId))
        return;
    // The smart pointers keep the remaining objects alive while the spatial lets go of them.
    std::vector<ox::oxPointer<ox::oxMetadataInterface>> kept;
    for (uint32_t i = 0; i < spatial->getMetadataQuantity(); ++i)
        if (ox::oxMetadataInterface* metadata = spatial->getMetadata(i); metadata && metadata->MetadataType != typeId)
            kept.emplace_back(metadata);
    spatial->clearAllMetadatas();
    for (const auto& metadata : kept)
        spatial->setMetadata(metadata.get());
}

} // namespace kyd::detail
