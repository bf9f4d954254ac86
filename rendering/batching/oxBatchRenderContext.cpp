#include "rendering/batching/oxBatchRenderContext.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"

#include "system/oxStringUtils.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace ox {

namespace {

void bindVertices(oxHardwareRendererInterface* renderer, oxGLRenderer* gl, oxShaderMgr* shaders, oxVertexBuffer* buffer)
{
    if (!buffer)
        return;
    if (gl) {
        gl->bindVertexBuffer(buffer->getIdentifier());
        gl->enableVBufferStatesOnly(buffer->GetAttributes(), shaders ? shaders->getCurrent() : nullptr, 0);
    } else {
        renderer->enableVBuffer(buffer);
    }
}

} // namespace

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
        bindVertices(renderer, gl, shaders, last);
        if (generic)
            renderer->drawGenericGeometryImplementation(context, geometry, counter, before, after, data);
        else
            renderer->drawOxGeometryImplementation(context, geometry, counter, before, after, data);
    }
    if (last)
        renderer->disableVBuffer(last);
    if (gl)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    else
        renderer->disableIBuffer();
    shaders->desactivateCurrent();
}

void oxBatchRenderContext::sort(const Wm4::Vector3<float>& eye)
{
    if (mObjects.empty() || !mObjects.front())
        return;
    const bool frontToBack = (mObjects.front()->getDescription() & (0x4000u | 0x10000u)) == 0;
    auto measures = [&eye](const oxRenderableSpatial* object, float& d, float& s) {
        const oxBoundingVolume& bound = object->getWorldBound();
        const Wm4::Vector3<float> offset = bound.getCenter() - eye;
        d = offset.Dot(offset);
        s = d - bound.getRadius() * bound.getRadius();
    };
    std::stable_sort(mObjects.begin(), mObjects.end(), [&](const oxRenderableSpatial* a, const oxRenderableSpatial* b) {
        float da = 0, sa = 0, db = 0, sb = 0;
        measures(a, da, sa);
        measures(b, db, sb);
        const bool outside = sa >= 0.0f && sb >= 0.0f;
        const float ma = outside ? sa : da;
        const float mb = outside ? sb : db;
        // NaN measures count as different but never as nearer: keeping them
        // apart from the address rule still gives a strict weak order on the
        // finite values, which is all a scene bound can hold.
        if (ma != mb && !std::isnan(ma) && !std::isnan(mb))
            return frontToBack ? ma < mb : ma > mb;
        return std::less<const void*>()(&a->getWorldBound(), &b->getWorldBound());
    });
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
