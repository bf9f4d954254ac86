/*
 * Gives the metadata of a drawing page its run-time type, comparison and copying. Equals and Clone
 * go through the same seven fields and leave the inherited part to oxMetadataInterface, so a new
 * field has to be added to both.
 */
#include "drivers/meshdrivers/oxVectorialMetadata.h"

#include <algorithm>
#include <cstring>

namespace ox {

// Attached for the time of one export, never read back from a stream.
OX_IMPLEMENT_RTTI(oxVectorialMetadata, "oxCore.oxVectorialMetadata", oxMetadataInterface)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxVectorialMetadata)

oxVectorialMetadata::oxVectorialMetadata() : oxMetadataInterface(MetadataTypeId)
{}

oxVectorialMetadata::~oxVectorialMetadata() = default;

bool oxVectorialMetadata::Equals(const oxRttiInterface* other) const
{
    const auto* that = oxStaticCast<oxVectorialMetadata>(other);
    // The floats are compared exactly, with no tolerance, and a NaN in either matrix or in the
    // scale makes even a copy unequal.
    return that && oxMetadataInterface::Equals(other) && title == that->title && description == that->description &&
           pageWidthInMM == that->pageWidthInMM && pageHeightInMM == that->pageHeightInMM &&
           std::equal(std::begin(viewProjection), std::end(viewProjection), std::begin(that->viewProjection)) &&
           std::equal(std::begin(ndcToPageTransform), std::end(ndcToPageTransform),
                      std::begin(that->ndcToPageTransform)) &&
           lineWidthScale == that->lineWidthScale;
}

bool oxVectorialMetadata::Clone(oxRttiInterface*& target) const
{
    // A null target asks for a new object, handed back through the reference. An existing one is
    // overwritten in place, but only if it derives from this class, which the static_cast below
    // depends on; a refused target is left unchanged.
    if (!target)
        target = new oxVectorialMetadata;
    else if (!target->IsDerived(TYPE))
        return false;
    auto* copy = static_cast<oxVectorialMetadata*>(target);
    copy->title = title;
    copy->description = description;
    copy->pageWidthInMM = pageWidthInMM;
    copy->pageHeightInMM = pageHeightInMM;
    std::memcpy(copy->viewProjection, viewProjection, sizeof(viewProjection));
    std::memcpy(copy->ndcToPageTransform, ndcToPageTransform, sizeof(ndcToPageTransform));
    copy->lineWidthScale = lineWidthScale;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
