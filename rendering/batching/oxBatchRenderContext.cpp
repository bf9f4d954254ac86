#include "rendering/batching/oxBatchRenderContext.h"

#include "rendering/batching/detail/oxBatchBinding.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"

#include "system/oxStringUtils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

namespace ox {

void oxBatchRenderContext::draw(oxOpenGLPassRenderingContext* context, DrawCallback before, DrawCallback after,
                                oxBatchData* data)
{
    if (mObjects.empty() || !mObjects.front())
        return;
    oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer();
    oxShaderMgr* shaders = context ? context->mShaderMgr : nullptr;
    if (!renderer || !shaders)
        return;
    shaders->use(mShader ? mShader : shaders->getDefaultShader());
    shaders->activateCurrent();
    auto* gl = dynamic_cast<oxGLRenderer*>(renderer);

    const bool generic = oxStaticCast<oxGenericGeometry>(mObjects.front()) != nullptr;
    if (!generic && !oxStaticCast<oxGeometry>(mObjects.front())) {
        shaders->desactivateCurrent();
        return;
    }
    oxVertexBuffer* last = nullptr;
    for (oxRenderableSpatial* object : mObjects) {
        auto* geometry = oxStaticCast<oxGeometry>(object);
        // Objects whose vertices are not on the GPU yet wait for the streaming.
        if (!geometry || !geometry->getVertexBuffer() || !geometry->getVertexBuffer()->getIdentifier())
            continue;
        unsigned int counter = 0;
        last = geometry->getVertexBuffer();
        detail::bindBatchVertices(renderer, gl, shaders, last);
        if (generic)
            renderer->drawGenericGeometryImplementation(context, geometry, counter, before, after, data);
        else
            renderer->drawOxGeometryImplementation(context, geometry, counter, before, after, data);
    }
    detail::unbindBatchBuffers(renderer, gl, last);
    shaders->desactivateCurrent();
}

float oxBatchRenderContext::SortMeasure(const oxRenderableSpatial& object, const Wm4::Vector3<float>& eye)
{
    const oxBoundingVolume& bound = object.getWorldBound();
    const Wm4::Vector3<float> offset = bound.getCenter() - eye;
    const float d = offset.Dot(offset);
    const float s = d - bound.getRadius() * bound.getRadius();
    // Outside the sphere: the squared tangent length, so that big objects
    // come before the small ones they surround; inside it the plain centre
    // distance, as nothing is nearer than what surrounds the eye.
    const float measure = s >= 0.0f ? s : d;
    return std::isnan(measure) ? std::numeric_limits<float>::infinity() : measure;
}

void oxBatchRenderContext::sort(const Wm4::Vector3<float>& eye)
{
    if (mObjects.empty() || !mObjects.front())
        return;
    const bool frontToBack = (mObjects.front()->getDescription() & (0x4000u | 0x10000u)) == 0;
    // One key per object, computed once: comparing two objects with a rule
    // that picks its measure per pair (tangent lengths when both are outside,
    // centre distances otherwise) can cycle, which std::sort may answer with
    // anything, out-of-range reads included.
    mSortKeys.clear();
    mSortKeys.reserve(mObjects.size());
    for (oxRenderableSpatial* object : mObjects) {
        if (object)
            mSortKeys.push_back({SortMeasure(*object, eye), &object->getWorldBound(), object});
        else
            mSortKeys.push_back({std::numeric_limits<float>::infinity(), nullptr, nullptr});
    }
    std::sort(mSortKeys.begin(), mSortKeys.end(), [frontToBack](const SortKey& a, const SortKey& b) {
        // Null entries last in both directions.
        if ((a.object == nullptr) != (b.object == nullptr))
            return b.object == nullptr;
        if (a.measure != b.measure)
            return frontToBack ? a.measure < b.measure : a.measure > b.measure;
        return std::less<const void*>()(a.bound, b.bound);
    });
    for (std::size_t i = 0; i < mObjects.size(); ++i)
        mObjects[i] = mSortKeys[i].object;
}

void oxBatchRenderContext::clear()
{
    mObjects.clear();
    mShader = nullptr;
}

bool oxBatchRenderContext::debugFind(const std::string& name) const
{
    for (const oxRenderableSpatial* object : mObjects) {
        if (object && oxStringUtils::Contains(object->GetName(), name, false)) {
            std::cout << "Found object in batch" << std::endl;
            return true;
        }
    }
    return false;
}

} // namespace ox
