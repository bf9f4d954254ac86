#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"

#include <cstdint>

namespace ox {

class oxInstanceMetaData;

// The identity of an instance definition (one part placed several times):
// every instance metadata of the definition points at the same object, which
// counts them. The count is rebuilt by loading, never stored.
class OX_SCENEGRAPH_API oxInstanceDefId : public oxObject {
    OX_DECLARE_RTTI
public:
    oxInstanceDefId();
    ~oxInstanceDefId() override;

    OX_NO_CONTROLLERS_NO_NAME()

    uint32_t getInstanceCount() const { return mInstanceCount; }

    bool Clone(oxRttiInterface*& target) const override;

private:
    friend class oxInstanceMetaData;
    void incrementInstanceCount() { ++mInstanceCount; }
    void decrementInstanceCount()
    {
        if (mInstanceCount > 0)
            --mInstanceCount;
    }

    uint32_t mInstanceCount = 0;
};

} // namespace ox
