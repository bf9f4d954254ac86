#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/engine/oxHardwareRendererInterface.h"

#include "platform/wm4/Wm4Vector3.h"

#include <string>
#include <vector>

namespace ox {

class oxBatchData;
class oxOpenGLPassRenderingContext;
class oxRenderableSpatial;
class oxShader;

// One batch: objects drawn one after another with one program, so that the
// program changes once per batch and the vertex layout once per object.
class OX_RENDERING_API oxBatchRenderContext {
public:
    using DrawCallback = oxHardwareRendererInterface::DrawCallback;

    oxBatchRenderContext() = default;
    oxBatchRenderContext(const oxBatchRenderContext&) = default;
    oxBatchRenderContext& operator=(const oxBatchRenderContext&) = default;
    virtual ~oxBatchRenderContext() = default;

    // The routine is chosen from the first object: a batch that does not
    // start with a geometry draws nothing.
    virtual void draw(oxOpenGLPassRenderingContext* context, DrawCallback before, DrawCallback after,
                      oxBatchData* data);
    // Opaque batches front to back, transparent ones back to front, by
    // SortMeasure; equal measures keep a fixed order from frame to frame (the
    // world bound at the lower address first).
    void sort(const Wm4::Vector3<float>& eye);
    // The squared distance from the eye to the object's bounding sphere
    // (centre distance squared minus radius squared) when the eye is outside
    // it, the squared centre distance when inside; not-a-number counts as
    // infinitely far.
    static float SortMeasure(const oxRenderableSpatial& object, const Wm4::Vector3<float>& eye);
    void clear();
    bool debugFind(const std::string& name) const;

    // Null: the shader manager's default program.
    oxShader* mShader = nullptr;
    std::vector<oxRenderableSpatial*> mObjects;

private:
    struct SortKey {
        float measure;
        const void* bound;
        oxRenderableSpatial* object;
    };
    // Kept from sort to sort so that a steady batch allocates nothing.
    std::vector<SortKey> mSortKeys;
};

} // namespace ox
