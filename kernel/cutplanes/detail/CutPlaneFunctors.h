/*
 * Visitor functors over the 16-bit exclusion masks of geometries: one rewrites chosen bits, the
 * other gathers geometries by whether the given bits touch their mask. Spatials that are not
 * geometries are passed over. The gathered list holds plain pointers that keep nothing alive.
 */
#pragma once

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <cstdint>
#include <vector>

namespace kyd::detail {

// Writes value into the masked bits of every geometry's exclusion mask.
class SetExcludedGeometryFlag : public ox::oxSceneGraphVisitor::Functor {
public:
    SetExcludedGeometryFlag(uint16_t value, uint16_t mask) : mValue(value), mMask(mask) {}

    void onObject(ox::oxSpatial* spatial) override
    {
        // Bits outside mMask survive, and value bits outside it are dropped: flags 0x6 with mask
        // 0x3 and value 0x1 become 0x5.
        if (auto* geometry = dynamic_cast<ox::oxGeometry*>(spatial))
            geometry->setExcludedCutPlaneFlags(
                uint16_t((geometry->getExcludedCutPlaneFlags() & ~mMask) | (mValue & mMask)));
    }

private:
    uint16_t mValue;
    uint16_t mMask;
};

// Collects the geometries a cut plane's bits exclude (excluded) or cut (not excluded).
class SelectExcludedGeometryFunctor : public ox::oxSceneGraphVisitor::Functor {
public:
    SelectExcludedGeometryFunctor(uint16_t cutBits, bool excluded) : mCutBits(cutBits), mExcluded(excluded) {}

    void onObject(ox::oxSpatial* spatial) override
    {
        // One common bit is enough: with mCutBits 0x3, flags 0x2 count as excluded and 0x4 as cut.
        auto* geometry = dynamic_cast<ox::oxGeometry*>(spatial);
        if (geometry && ((geometry->getExcludedCutPlaneFlags() & mCutBits) != 0) == mExcluded)
            mGeometries.push_back(geometry);
    }

    const std::vector<ox::oxGeometry*>& geometries() const { return mGeometries; }

private:
    uint16_t mCutBits;
    bool mExcluded;
    std::vector<ox::oxGeometry*> mGeometries;
};

} // namespace kyd::detail
