#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxDescriptionInterface.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <vector>

namespace ox {

class oxDynamicLoadingResource;

// A spatial a renderer can draw: the base of every geometry leaf. Carries two
// renderable flags set from the residency of its buffers, a
// resources-up-to-date flag and its shader-variant description; none of them
// is streamed or compared.
class OX_SCENEGRAPH_API oxRenderableSpatial : public oxSpatial, public oxDescriptionInterface {
    OX_DECLARE_RTTI
public:
    ~oxRenderableSpatial() override = default;

    bool isRenderable(bool which) const { return which ? mRenderableFirst : mRenderableSecond; }
    bool areResourcesUpToDate() const { return mResourcesUpToDate; }
    void setResourcesUpToDate(bool upToDate) { mResourcesUpToDate = upToDate; }

    virtual void checkRenderable(bool force) = 0;
    virtual void getResources(std::vector<oxDynamicLoadingResource*>& resources) = 0;

    bool PostLink() override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

protected:
    oxRenderableSpatial() = default;

    uint32_t mReserved = 0;
    bool mRenderableFirst = false;
    bool mRenderableSecond = false;
    bool mResourcesUpToDate = false;
};

} // namespace ox
