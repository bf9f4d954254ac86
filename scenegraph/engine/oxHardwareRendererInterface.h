#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector2.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ox {

class oxBaseGeometry;
class oxBatchData;
class oxBindable;
class oxDynamicLoadingResource;
class oxGeometry;
class oxIndexBuffer;
class oxOpenGLPassRenderingContext;
class oxPhysicalTextureId;
class oxRenderableSpatial;
class oxShaderMgr;
class oxStatisticsCollector;
class oxTexture;
class oxVertexBuffer;

// The hardware renderer as the scene graph sees it: it moves resource data to
// the device, binds buffers and textures and draws. It owns the table of
// physical texture ids, through which textures of one base type over one
// image share one GPU texture. The OpenGL library provides the only
// implementation; the drawing helpers below are shared by its passes.
class OX_SCENEGRAPH_API oxHardwareRendererInterface {
public:
    using PhysicalTextureTable = std::map<uint64_t, oxPointer<oxPhysicalTextureId>>;
    // Called around each draw; counter counts the draws of one geometry.
    using DrawCallback = void (*)(oxOpenGLPassRenderingContext*, oxRenderableSpatial*, unsigned int& counter,
                                  oxBatchData*);

    explicit oxHardwareRendererInterface(oxStatisticsCollector* statistics = nullptr);
    virtual ~oxHardwareRendererInterface();
    oxHardwareRendererInterface(const oxHardwareRendererInterface&) = delete;
    oxHardwareRendererInterface& operator=(const oxHardwareRendererInterface&) = delete;

    // Start-up and shut-down of the device side. The engine that installed a
    // renderer finalises it before deleting it.
    virtual void initializeHardwareRenderer() = 0;
    virtual void finalizeHardwareRenderer() {}
    virtual bool loadGPUData(oxDynamicLoadingResource* resource, bool now) = 0;
    virtual bool deleteGPUData(oxDynamicLoadingResource* resource) = 0;
    virtual void enableVBuffer(oxVertexBuffer* buffer) = 0;
    virtual void disableVBuffer(oxVertexBuffer* buffer) = 0;
    virtual bool releaseVBuffer(oxBindable* bindable) = 0;
    virtual void enableIBuffer(oxIndexBuffer* buffer) = 0;
    virtual void disableIBuffer() = 0;
    virtual bool releaseIBuffer(oxBindable* bindable) = 0;
    virtual void enableTexture(const oxTexture* texture, const unsigned int& unit) = 0;
    virtual void disableTexture() = 0;
    virtual bool releaseTexture(oxBindable* bindable) = 0;
    virtual bool releaseLight(oxBindable* bindable) = 0;
    virtual void drawGenericGeometryImplementation(oxOpenGLPassRenderingContext* context, oxGeometry* geometry,
                                                   unsigned int& counter, DrawCallback before, DrawCallback after,
                                                   oxBatchData* batch) = 0;
    virtual void drawGeometry(oxPointer<oxVertexBuffer>& vertices, oxPointer<oxIndexBuffer>& indices,
                              unsigned int count) = 0;
    virtual void drawGeometry(oxBaseGeometry* geometry, unsigned int instances) = 0;
    virtual void renderCylinder() = 0;
    virtual void renderCone() = 0;
    virtual void renderSphere() = 0;
    virtual void renderHalfSphere() = 0;
    virtual void drawScreenRectangle(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                     float s0, float s1, float t0, float t1) = 0;
    virtual void drawScreenRectangle(oxShaderMgr* shaders, float x0, float x1, float y0, float y1, int width,
                                     int height, bool flag) = 0;
    virtual void drawScreenRectangle(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                     bool flag) = 0;
    virtual void drawQuad(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                          float depth) = 0;
    virtual void drawFullScreenTextureQuad(oxOpenGLPassRenderingContext* context) = 0;
    virtual void drawSubScreenTextureQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& a,
                                          const Wm4::Vector2<int>& b, const Wm4::Vector2<int>& c) = 0;
    virtual void drawFullScreenSubTextureQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& a,
                                              const Wm4::Vector2<int>& b, const Wm4::Vector2<int>& c) = 0;
    virtual void drawTexturedQuad(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                  bool flag) = 0;
    virtual void drawFullScreenQuad(oxOpenGLPassRenderingContext* context) = 0;
    virtual void drawSubScreenQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& a,
                                   const Wm4::Vector2<int>& b, const Wm4::Vector2<int>& c) = 0;

    oxStatisticsCollector* getStatisticsCollector() const { return mStatistics; }

    PhysicalTextureTable& editTextureMap() { return mTextureMap; }
    const PhysicalTextureTable& getTextureMap() const { return mTextureMap; }
    // Older name of the same table.
    PhysicalTextureTable& editPhysicalTextureIds() { return mTextureMap; }
    const PhysicalTextureTable& getPhysicalTextureIds() const { return mTextureMap; }
    // Drops the texture ids that only the table still references.
    void clearOrphanTextures();

    // Load, bind, draw and unbind one geometry; missing buffers pass as null.
    void drawBasicGeometry(oxBaseGeometry* geometry);
    void drawBasicGeometry(oxGeometry* geometry, oxOpenGLPassRenderingContext* context, unsigned int& counter,
                           DrawCallback before, DrawCallback after, oxBatchData* batch);
    // Each geometry of the list with its own counter; other entries skipped.
    void drawBasicBatch(const std::vector<oxRenderableSpatial*>& list, oxOpenGLPassRenderingContext* context,
                        DrawCallback before, DrawCallback after, oxBatchData* batch);
    void drawBasicBatch(const std::vector<oxGeometry*>& list, oxOpenGLPassRenderingContext* context,
                        DrawCallback before, DrawCallback after, oxBatchData* batch);
    // The vertex buffer must be enabled already; nothing is loaded or disabled.
    void drawOxGeometryImplementation(oxOpenGLPassRenderingContext* context, oxGeometry* geometry,
                                      unsigned int& counter, DrawCallback before, DrawCallback after,
                                      oxBatchData* batch);
    void drawInstancedOxGeometryImplementation(oxOpenGLPassRenderingContext* context, oxGeometry* geometry,
                                               unsigned int& counter, DrawCallback before, DrawCallback after,
                                               oxBatchData* batch, unsigned int instances);

private:
    oxStatisticsCollector* mStatistics = nullptr;
    PhysicalTextureTable mTextureMap;
};

} // namespace ox
