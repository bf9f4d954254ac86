#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

namespace ox {

class oxResourceIdentifier;

// The GPU side of a scene resource: the renderer's identifier of its GPU copy
// and the callback through which the renderer frees that copy.
class OX_SCENEGRAPH_API oxBindable {
public:
    using ReleaseFunction = void (*)(oxBindable*);

    oxBindable() = default;
    oxBindable(const oxBindable&) = default;
    oxBindable& operator=(const oxBindable&) = default;
    virtual ~oxBindable() = default;

    virtual oxResourceIdentifier* getIdentifier() const { return mIdentifier; }
    // Asks the renderer to free the GPU copy.
    virtual void release();
    // Binds once: a second onLoad while bound changes nothing.
    virtual void onLoad(ReleaseFunction release, oxResourceIdentifier* identifier);
    // Unbinds only for the identifier that is bound.
    virtual void onRelease(oxResourceIdentifier* identifier);

protected:
    ReleaseFunction getReleaseFunction() const { return mRelease; }

private:
    ReleaseFunction mRelease = nullptr;
    oxResourceIdentifier* mIdentifier = nullptr;
};

} // namespace ox
