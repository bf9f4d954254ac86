/*
 * Stands in for a renderer without touching a graphics API. Loading and deleting GPU data,
 * switching vertex and index buffers, and the instanced geometry draw append a short text to one
 * shared list, so a test can compare a whole sequence at once. Start and shutdown are only
 * counted, and the remaining overrides do nothing or just report success.
 */
#pragma once

#include "scenegraph/engine/oxHardwareRendererInterface.h"

#include <string>
#include <vector>

namespace ox::test {

// A hardware renderer that records the name of every call it receives, in
// order, so tests can check the sequences the drawing helpers issue.
class oxTestHardwareRenderer : public oxHardwareRendererInterface {
public:
    // Grows until the test clears it; nothing here resets it between sequences.
    std::vector<std::string> calls;
    // Kept apart from the list, so setup and shutdown don't disturb an expected sequence.
    int initialized = 0;
    int finalized = 0;

    void initializeHardwareRenderer() override { ++initialized; }
    void finalizeHardwareRenderer() override { ++finalized; }
    // The comma operator runs the log call, then returns true. A null resource also succeeds but
    // leaves "load(null)", so the list tells the two apart.
    bool loadGPUData(oxDynamicLoadingResource* r, bool) override { return log(r ? "load" : "load(null)"), true; }
    bool deleteGPUData(oxDynamicLoadingResource*) override { return log("delete"), true; }
    // Null gets its own text, since enabling no buffer is a different step from enabling one.
    void enableVBuffer(oxVertexBuffer* b) override { log(b ? "enableV" : "enableV(null)"); }
    // Logs the same text whether or not a buffer is passed.
    void disableVBuffer(oxVertexBuffer*) override { log("disableV"); }
    // The release calls report success and leave no entry, so they can't be checked through the
    // list.
    bool releaseVBuffer(oxBindable*) override { return true; }
    void enableIBuffer(oxIndexBuffer* b) override { log(b ? "enableI" : "enableI(null)"); }
    void disableIBuffer() override { log("disableI"); }
    bool releaseIBuffer(oxBindable*) override { return true; }
    void enableTexture(const oxTexture*, const unsigned int&) override {}
    void disableTexture() override {}
    bool releaseTexture(oxBindable*) override { return true; }
    bool releaseLight(oxBindable*) override { return true; }
    void drawGenericGeometryImplementation(oxOpenGLPassRenderingContext*, oxGeometry*, unsigned int&, DrawCallback,
                                           DrawCallback, oxBatchData*) override
    {
    }
    // Silent, unlike the overload below; a draw through this one leaves no trace.
    void drawGeometry(oxPointer<oxVertexBuffer>&, oxPointer<oxIndexBuffer>&, unsigned int) override {}
    // The instance count is joined to the name: 3 instances give "draw3".
    void drawGeometry(oxBaseGeometry*, unsigned int instances) override { log("draw" + std::to_string(instances)); }
    void renderCylinder() override {}
    void renderCone() override {}
    void renderSphere() override {}
    void renderHalfSphere() override {}
    void drawScreenRectangle(oxOpenGLPassRenderingContext*, float, float, float, float, float, float, float,
                             float) override
    {
    }
    void drawScreenRectangle(oxShaderMgr*, float, float, float, float, int, int, bool) override {}
    void drawScreenRectangle(oxOpenGLPassRenderingContext*, float, float, float, float, bool) override {}
    void drawQuad(oxOpenGLPassRenderingContext*, float, float, float, float, float) override {}
    void drawFullScreenTextureQuad(oxOpenGLPassRenderingContext*) override {}
    void drawSubScreenTextureQuad(oxOpenGLPassRenderingContext*, const Wm4::Vector2<int>&, const Wm4::Vector2<int>&,
                                  const Wm4::Vector2<int>&) override
    {
    }
    void drawFullScreenSubTextureQuad(oxOpenGLPassRenderingContext*, const Wm4::Vector2<int>&,
                                      const Wm4::Vector2<int>&, const Wm4::Vector2<int>&) override
    {
    }
    void drawTexturedQuad(oxOpenGLPassRenderingContext*, float, float, float, float, bool) override {}
    void drawFullScreenQuad(oxOpenGLPassRenderingContext*) override {}
    void drawSubScreenQuad(oxOpenGLPassRenderingContext*, const Wm4::Vector2<int>&, const Wm4::Vector2<int>&,
                           const Wm4::Vector2<int>&) override
    {
    }

    void log(const std::string& call) { calls.push_back(call); }
};

} // namespace ox::test
