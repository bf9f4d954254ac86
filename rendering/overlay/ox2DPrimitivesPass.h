#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/passes/oxOpenGLPass.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <string>
#include <vector>

namespace ox {

class FrameBufferObject;
class TextureReference;
class oxCamera;
class oxDynamic2DGrid;
class oxGeometry;
class oxLine;
class oxNode;
class oxPoint;
class oxSelectionCube;
class oxShaderMgr;
class oxSpatial;

// Draws the auxiliary primitives of the scene over the finished 8-bit image
// ("OUT_TEXTURE"), with the depth test off: selection boxes, line sets
// (solid, dashed, depth-aware, rings whose far half fades), point sets, and
// the geometry render batch that outside code fills (gizmos). Whether a
// fragment is hidden by the scene is decided in the programs against the
// G-buffer depth ("GBUFFER_DEPTH"). Primitives are projected with the
// camera's field of view but a near plane moved to `setNearPlaneValue` and a
// far plane pushed out, so that the camera's planes never clip them.
//
// The primitives below the root are gathered at the first frame of a root,
// and again only when its dirty flags show a changed bound or culling mode,
// or when a gathered node has left the subtree; the registered analyse functions run at each
// gathering. GL thread only; the registry is process-wide and unguarded:
// libraries change it from their initialise and terminate functions only.
class OX_RENDERING_API ox2DPrimitivesPass : public oxOpenGLPass {
public:
    using AnalyseFunction = void (*)(ox2DPrimitivesPass*, oxSpatial*);

    explicit ox2DPrimitivesPass(const std::string& name);
    ~ox2DPrimitivesPass() override;

    // Null: the scene root of the rendering context.
    void setRootNode(oxNode* root) { mRootNode = root; }
    void setNearPlaneValue(float distance) { mNearPlaneValue = distance; }
    // Belongs to the analyse functions: the pass never empties it.
    std::vector<oxPointer<oxGeometry>>& editGeometryRenderBatch() { return mGeometryRenderBatch; }
    const std::vector<oxPointer<oxGeometry>>& getGeometryRenderBatch() const { return mGeometryRenderBatch; }

    // False, changing nothing, when the function is registered already.
    static bool RegisterAnalyseFunction(AnalyseFunction function);
    // False when it was not registered; the others keep their order.
    static bool UnregisterAnalyseFunction(AnalyseFunction function);

    const std::vector<oxPointer<oxLine>>& getLines() const { return mLines; }
    const std::vector<oxPointer<oxSelectionCube>>& getSelectionCubes() const { return mSelectionCubes; }
    const std::vector<oxPointer<oxDynamic2DGrid>>& getGrids() const { return mGrids; }
    const std::vector<oxPointer<oxPoint>>& getPoints() const { return mPoints; }
    // Gatherings since the pass was made.
    int getGatherings() const { return mGatherings; }

    void begin(bool nested) override;
    void run() override;
    // The pass neither reads nor declares pipeline variables.
    void inOutVariableResolution(oxGenericPassPipelineCompileContext*) override {}

protected:
    // The overlay projection for the camera: its field of view, the near
    // plane at the near plane value and the far plane pushed out.
    void computeNearProjMatrix(const oxCamera* camera, Wm4::Matrix4<float>& out) const;

private:
    bool needsGathering(oxSpatial* root) const;
    void gather(oxSpatial* root);
    void sizeTarget(int32_t width, int32_t height);
    void bindDepthTexture(oxShaderMgr& shaders, const TextureReference& depth) const;
    void drawSelectionCubes(oxShaderMgr& shaders, const TextureReference& depth, const Wm4::Matrix4<float>& near);
    void drawGeometryBatch(oxShaderMgr& shaders, const Wm4::Matrix4<float>& near);
    void drawLines(oxShaderMgr& shaders, const TextureReference& depth, const Wm4::Matrix4<float>& near);
    void drawPoints(oxShaderMgr& shaders, const TextureReference& depth);

    std::vector<Wm4::Matrix4<float>> mCubeMatrices;
    std::vector<oxPointer<oxGeometry>> mGeometryRenderBatch;
    std::vector<oxPointer<oxLine>> mLines;
    std::vector<oxPointer<oxSelectionCube>> mSelectionCubes;
    oxNode* mRootNode = nullptr;
    std::vector<oxPointer<oxDynamic2DGrid>> mGrids;
    std::vector<oxPointer<oxPoint>> mPoints;
    oxPointer<FrameBufferObject> mTarget;
    std::string mFaceColorNames[6];
    float mNearPlaneValue = 1.0f;
    int mGatherings = 0;
    // Only compared, never dereferenced.
    const oxSpatial* mGatheredRoot = nullptr;

    static std::vector<AnalyseFunction> msAnalyseFunctions;
};

} // namespace ox
