#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/resources/oxResourceIdentifier.h"

#include <cstdint>

namespace ox {

class oxBindable;

// The GL object behind a resource: its buffer or texture name. The renderer
// creates one per uploaded resource and frees it with the GL object.
class OX_RENDERING_API oxGLResourceIdentifier : public oxResourceIdentifier {
public:
    explicit oxGLResourceIdentifier(uint32_t name) : mName(name) {}
    ~oxGLResourceIdentifier() = default;
    oxGLResourceIdentifier(const oxGLResourceIdentifier&) = delete;
    oxGLResourceIdentifier& operator=(const oxGLResourceIdentifier&) = delete;

    uint32_t getName() const { return mName; }

    // 0 when there is no identifier. Only the GL renderer hands identifiers to
    // resources, so any identifier met here is one of these.
    static uint32_t NameOf(const oxResourceIdentifier* identifier)
    {
        return identifier ? static_cast<const oxGLResourceIdentifier*>(identifier)->mName : 0u;
    }
    static void Free(oxResourceIdentifier* identifier) { delete static_cast<oxGLResourceIdentifier*>(identifier); }

private:
    uint32_t mName;
};

} // namespace ox
