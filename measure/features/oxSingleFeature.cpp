/*
 * Holds the common part of the measurement features: reference counting, defaults for the optional
 * virtual methods, and the record format. A record is the kind, the world inverse and the data of
 * the derived class. save writes the first two and leaves the rest to saveData; LoadAndCreate
 * reads the kind first, to choose the class whose load takes the data. The reported sizes must
 * stay in step with what is written.
 */
#include "measure/features/oxSingleFeature.h"

#include "measure/features/detail/oxFeatureStreamVersions.h"
#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <bit>
#include <cmath>
#include <memory>

namespace ox {

namespace {

constexpr std::int32_t kMissingKind = -1;
// Kind (4) and the transformation record (63).
constexpr std::uint32_t kCommonDiskUsed = 67;

// Flipping the lowest bit gives a neighbouring float, so the difference is one step of the format
// at c: about 1.19e-7 for 1. The neighbour may lie on either side, hence fabs; infinity flips to a
// NaN and yields 0.
float floatSpacing(float c)
{
    const float flipped = std::bit_cast<float>(std::bit_cast<std::uint32_t>(c) ^ 1u);
    return std::isnan(flipped) ? 0.0f : std::fabs(flipped - c);
}

} // namespace

oxSingleFeature::oxSingleFeature(tFeatureType kind, const oxGenericTransformation<float>& W)
    : mKind(kind), mWorldInverse(W)
{}

oxSingleFeature::~oxSingleFeature() = default;

// Each call must match an earlier IncrementReferences. After the last one the object is gone and
// the caller must not touch it.
void oxSingleFeature::DecrementReferences() const
{
    if (--mReferences == 0)
        delete this;
}

bool oxSingleFeature::pickSubFeature(const oxCamera*, const Wm4::Vector2<float>&, const Wm4::Vector2<float>&,
                                     const oxGenericTransformation<float>&, float, float*) const
{
    return false;
}

oxSingleFeature* oxSingleFeature::createSubFeature() const
{
    return nullptr;
}

bool oxSingleFeature::isComputing() const
{
    return false;
}

bool oxSingleFeature::isRelevant(const oxGenericTransformation<float>&) const
{
    return true;
}

void oxSingleFeature::save(oxBaseStream& stream) const
{
    stream.Write(std::int32_t(mKind));
    stream.Write(mWorldInverse);
    saveData(stream);
}

// A line takes 67 + 32 = 99 bytes. A class that overrides saveData needs a matching
// getDataDiskUsed.
std::uint32_t oxSingleFeature::getDiskUsed(const oxBaseStream&) const
{
    return kCommonDiskUsed + getDataDiskUsed();
}

void oxSingleFeature::saveData(oxBaseStream&) const
{}

std::uint32_t oxSingleFeature::getDataDiskUsed() const
{
    return 0;
}

void oxSingleFeature::SaveMissing(oxBaseStream& stream)
{
    stream.Write(kMissingKind);
    stream.Write(oxGenericTransformation<float>());
}

std::uint32_t oxSingleFeature::GetDiskUsedMissing()
{
    return kCommonDiskUsed;
}

unsigned oxSingleFeature::GetDiskUsedInvalid(tFeatureType kind)
{
    switch (kind) {
    case FEATURE_POINT: return 16;
    case FEATURE_STRAIGHT_LINE:
    case FEATURE_GEOMETRY: return 32;
    case FEATURE_ARC_OF_CIRCLE: return 52;
    default: return 0;
    }
}

float oxSingleFeature::ComputePositionError(const Wm4::Vector3<float>& p)
{
    const float x = floatSpacing(p[0]), y = floatSpacing(p[1]), z = floatSpacing(p[2]);
    // For the point (1, 1, 1) this is sqrt(3) * 1.19e-7, about 2.06e-7.
    return std::sqrt(x * x + y * y + z * z);
}

oxSingleFeature* oxSingleFeature::LoadAndCreate(oxBaseStream& stream, unsigned& instanceId)
{
    std::int32_t kind = 0;
    stream.Read(kind);
    if (!stream.IsVersionAtLeast(detail::kFeatureStream621)) {
        // The records of those streams lie in a space nothing records any more: dropped.
        const unsigned payload = GetDiskUsedInvalid(tFeatureType(kind));
        // Reading the payload byte by byte leaves the stream at the next record; a failed read
        // ends the loop early.
        unsigned char byte = 0;
        for (unsigned i = 0; i < payload && !stream.HasReadFailed(); ++i)
            stream.Read(byte);
        return nullptr;
    }
    if (!stream.IsVersionAtLeast(detail::kFeatureStream629)) {
        std::uint32_t id = 0;
        stream.Read(id);
        instanceId = id;
    }
    // Read before the kind is examined, because the record of a missing feature carries a
    // transformation too. Streams from 6.21 up to 6.26 hold none, so W stays the identity.
    oxGenericTransformation<float> W;
    if (stream.IsVersionAtLeast(detail::kFeatureStream626))
        stream.Read(W);
    // Owned here until loading succeeds: a failed read destroys the half-filled feature instead of
    // handing it out.
    std::unique_ptr<oxSingleFeature> feature;
    switch (kind) {
    case FEATURE_POINT: feature = std::make_unique<oxPointFeature>(W); break;
    case FEATURE_STRAIGHT_LINE: feature = std::make_unique<oxLineFeature>(W); break;
    case FEATURE_ARC_OF_CIRCLE: feature = std::make_unique<oxArcOfCircleFeature>(W); break;
    case FEATURE_GEOMETRY: feature = std::make_unique<oxGeometryFeature>(W); break;
    default:
        // A missing feature (-1), transient geometry data (4) or an unknown kind.
        return nullptr;
    }
    if (!feature->load(stream) || stream.HasReadFailed())
        return nullptr;
    return feature.release();
}

} // namespace ox
