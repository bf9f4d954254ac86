/*
 * Draws the gathered primitives and the geometry batch into the target that begin has sized. run
 * refreshes the grids for the camera, looks up the scene depth, sets the GL state, calls one draw
 * method per kind of primitive and then puts the depth state back. The draw methods share the near
 * projection made by run and, except for the geometry batch, the depth reference; each selects its
 * program before sending uniforms, because these go to the current program. They work inside run
 * only, which has checked the renderer, context and camera they use.
 */
#include "rendering/overlay/ox2DPrimitivesPass.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/FrameBufferObject.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxDynamic2DGrid.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"
#include "scenegraph/states/oxMaterialState.h"

#include "platform/wm4/Wm4Math.h"

#include <GL/glew.h>

namespace ox {

namespace {

// Asked again at each draw because the lists live on between gatherings, and because the geometry
// batch is filled by outside code and has not passed through the functor. It looks at the node
// alone, not at its ancestors.
bool isDrawn(const oxSpatial& node)
{
    return !node.isIgnored() && node.getCullingMode() != oxSpatial::CULLING_HIDDEN;
}

// Makes the program current and active; the manager's default one when it
// is missing (reported by the manager).
const oxShader* useProgram(oxShaderMgr& shaders, const char* name)
{
    shaders.use(std::string(name));
    shaders.activateCurrent();
    return shaders.getCurrent();
}

// Like the other senders, it does nothing without a shader, so callers can pass on what the
// manager returned unchecked.
void sendMatrix(const oxShader* shader, const char* name, const Wm4::Matrix4<float>& matrix)
{
    if (shader)
        shader->setUniformNameMatrix4f(name, static_cast<const float*>(matrix), 1, false);
}

void sendColour(const oxShader* shader, const char* name, float r, float g, float b)
{
    const float colour[3] = {r, g, b};
    if (shader)
        shader->setUniformNameVec3f(name, colour, 1);
}

void sendFloat(const oxShader* shader, const char* name, float value)
{
    if (shader)
        shader->setUniformNameScalarf(name, &value, 1);
}

// The program of a line's draw method; null for a method outside 0 to 4,
// which has none (such a line is not drawn).
const char* lineProgram(const oxLine& line)
{
    switch (int(line.getDrawMethod())) {
    case 0: return "lines";
    case 1: return "linesDash";
    case 2: return "linesDashDepth";
    case 3: return "linesBackFaced";
    case 4: {
        const oxVertexBuffer* vertices = line.getVertexBuffer();
        // Only four colour channels in set 0 select the vertex colour program. A line with three
        // channels, or without a vertex buffer, falls back to "linesDepthCulled".
        const bool rgba = vertices && vertices->GetAttributes().GetColorChannels(0) == 4;
        return rgba ? "linesVertexColor" : "linesDepthCulled";
    }
    default: return nullptr;
    }
}

// The G-buffer depth, under whichever mode the G-buffer published it; an
// invalid reference when there is none (never a stand-in: an empty depth
// would hide every primitive).
TextureReference gbufferDepth(TextureManager& pool, int32_t width, int32_t height)
{
    // The static mode is asked first, so it wins when both modes would give a valid texture.
    for (const TextureMode mode : {TM_STATIC, TM_DYNAMIC}) {
        TextureReference depth = pool.tryRequestNamedTexture(
            kGBufferDepthName, TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8,
                                                 GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
        if (depth.isValid())
            return depth;
    }
    return TextureReference();
}

} // namespace

// Call it after the program has been made current, since the sampler uniform is set on the
// manager's current shader. With an invalid reference neither the texture unit nor the uniform is
// touched.
void ox2DPrimitivesPass::bindDepthTexture(oxShaderMgr& shaders, const TextureReference& depth) const
{
    if (!depth.isValid())
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(depth.getDescriptor().target, depth.getTextureId());
    const int32_t unit = 0;
    if (const oxShader* shader = shaders.getCurrent())
        shader->setUniformNameScalari("DepthTexture", &unit, 1);
}

void ox2DPrimitivesPass::run()
{
    auto* renderer = dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    // These checks stand before the first texture lock and GL state change, so an early return has
    // nothing to undo.
    if (!renderer || !context || !context->mShaderMgr || !context->mTextureMgr || !context->getCamera())
        return;
    const oxCamera* camera = context->getCamera();
    oxShaderMgr& shaders = *context->mShaderMgr;
    for (const oxPointer<oxDynamic2DGrid>& grid : mGrids)
        grid->refreshGeometry(camera);
    const TextureReference depth =
        gbufferDepth(*context->mTextureMgr, context->getViewportWidth(), context->getViewportHeight());

    // Hiding is decided by the programs, so the fixed depth test must not reject fragments first.
    // The mask keeps the overlay from writing depth.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // The textures stay locked for as long as the frame buffer is bound: lock, bind, draw, unbind,
    // release.
    mTarget->lockTextures();
    mTarget->bindFBO(false, 0);
    // Starts as the camera's own projection, because computeNearProjMatrix leaves its output
    // untouched when it gets no camera.
    Wm4::Matrix4<float> nearProjection = camera->getProjection();
    computeNearProjMatrix(camera, nearProjection);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    // With the depth test off, later draws cover earlier ones: the batch lies over the cubes,
    // lines over the batch, and points on top.
    if (!mSelectionCubes.empty())
        drawSelectionCubes(shaders, depth, nearProjection);
    if (!mGeometryRenderBatch.empty())
        drawGeometryBatch(shaders, nearProjection);
    if (!mLines.empty())
        drawLines(shaders, depth, nearProjection);
    if (!mPoints.empty())
        drawPoints(shaders, depth);

    // Takes the depth texture off unit 0, where bindDepthTexture put it, so that later code does
    // not sample it by accident.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    mTarget->unbindFBO();
    mTarget->releaseTextures();
    shaders.desactivateCurrent();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

// Draws in two rounds: first the blended faces of the cubes, then their edges unblended, so that
// no face covers the edge of another cube. The first round stores the matrices that the second one
// reads.
void ox2DPrimitivesPass::drawSelectionCubes(oxShaderMgr& shaders, const TextureReference& depth,
                                            const Wm4::Matrix4<float>& near)
{
    auto* renderer = oxRendererInterface::GetHardwareRenderer();
    const oxCamera* camera = getCurrentContext()->getCamera();
    // Points are row vectors here, so a product reads from left to right: world, view, projection.
    // Swapping the factors would give a different transform.
    const Wm4::Matrix4<float> viewProjection = camera->getView() * camera->getProjection();
    const Wm4::Matrix4<float> viewNear = camera->getView() * near;
    mCubeMatrices.clear();
    mCubeMatrices.reserve(mSelectionCubes.size() * 2);
    const oxShader* shader = useProgram(shaders, "selectionCubes");
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const oxPointer<oxSelectionCube>& cube : mSelectionCubes) {
        if (!isDrawn(*cube))
            continue;
        // Each drawn cube adds a pair, camera projection first and near projection second. The
        // edge round depends on this order.
        mCubeMatrices.push_back(cube->getWorldMatrix() * viewProjection);
        mCubeMatrices.push_back(cube->getWorldMatrix() * viewNear);
        sendMatrix(shader, "TransMatrix", mCubeMatrices[mCubeMatrices.size() - 2]);
        sendMatrix(shader, "TransNearMatrix", mCubeMatrices.back());
        for (uint32_t face = 0; face < 6; ++face) {
            const Wm4::ColorRGB& colour = cube->getFaceColor(face);
            sendColour(shader, mFaceColorNames[face].c_str(), colour.R(), colour.G(), colour.B());
        }
        bindDepthTexture(shaders, depth);
        sendFloat(shader, "frontTransparency", cube->getFrontDepthFaceTransparency());
        sendFloat(shader, "backTransparency", cube->getBackDepthFaceTransparency());
        renderer->drawBasicGeometry(cube.get());
    }
    glDisable(GL_BLEND);

    // Steps through the pairs of drawn cubes, not through the cubes. For a drawn, a hidden and a
    // drawn cube, the matrices are 0 and 1 for the first and 2 and 3 for the third. Both rounds
    // must therefore skip by the same test, or the edges would take another cube's matrices.
    std::size_t pair = 0;
    for (const oxPointer<oxSelectionCube>& cube : mSelectionCubes) {
        if (!isDrawn(*cube))
            continue;
        shader = useProgram(shaders, "linesDashDepth");
        sendMatrix(shader, "TransMatrix", mCubeMatrices[pair]);
        sendMatrix(shader, "TransNearMatrix", mCubeMatrices[pair + 1]);
        pair += 2;
        bindDepthTexture(shaders, depth);
        const Wm4::ColorRGB& edge = cube->getEdgeColor();
        sendColour(shader, "edgeColor", edge.R(), edge.G(), edge.B());
        oxPointer<oxVertexBuffer> vertices(cube->getVertexBuffer());
        renderer->drawGeometry(vertices, cube->getEdgeBuffer(), GL_LINES);
    }
}

// Draws the geometry that outside code put into the batch, coloured by its material. No depth
// texture is bound for this program, unlike in the other draw methods.
void ox2DPrimitivesPass::drawGeometryBatch(oxShaderMgr& shaders, const Wm4::Matrix4<float>& near)
{
    auto* renderer = oxRendererInterface::GetHardwareRenderer();
    const Wm4::Matrix4<float>& view = getCurrentContext()->getCamera()->getView();
    const oxShader* shader = useProgram(shaders, "basicGeometry");
    for (const oxPointer<oxGeometry>& geometry : mGeometryRenderBatch) {
        // The batch can be edited from outside, so an empty pointer is skipped here before it is
        // dereferenced.
        if (!geometry || !isDrawn(*geometry))
            continue;
        const Wm4::Matrix4<float> modelView = geometry->getWorldMatrix() * view;
        const Wm4::Matrix4<float> transform = modelView * near;
        sendMatrix(shader, "MVMatrix", modelView);
        // Here "TransMatrix" carries the near projection. The cube and line programs get the
        // camera's projection under that name and the near one as "TransNearMatrix".
        sendMatrix(shader, "TransMatrix", transform);
        // Zero for a singular matrix.
        sendMatrix(shader, "TransMatrixInvTrans", transform.Inverse().Transpose());
        const oxMaterialState* material = geometry->getMaterialState();
        // Geometry without a material state is drawn white.
        const Wm4::ColorRGB diffuse = material ? material->getDiffuse() : Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
        sendColour(shader, "edgeColor", diffuse.R(), diffuse.G(), diffuse.B());
        renderer->drawBasicGeometry(geometry.get());
    }
}

// Draws each line set with the program of its draw method. Program, width and uniforms are set
// again for each line, since neighbours in the list may differ in all of them.
void ox2DPrimitivesPass::drawLines(oxShaderMgr& shaders, const TextureReference& depth, const Wm4::Matrix4<float>& near)
{
    auto* renderer = oxRendererInterface::GetHardwareRenderer();
    const oxCamera* camera = getCurrentContext()->getCamera();
    const Wm4::Matrix4<float>& view = camera->getView();
    glEnable(GL_BLEND);
    // Colour is mixed by the source alpha, but alpha itself is added up as coverage. Source alpha
    // 0.5 over a target alpha of 1 gives 0.5 + 1 * 0.5 = 1, so an opaque image stays opaque; the
    // plain blend of the cubes would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const oxPointer<oxLine>& line : mLines) {
        if (!isDrawn(*line))
            continue;
        const char* program = lineProgram(*line);
        // A line without a program is left out before its width or a uniform is sent.
        if (!program)
            continue;
        shaders.use(std::string(program));
        glLineWidth(line->getWidth());
        shaders.activateCurrent();
        // Fetched after the activation, because the uniforms below must reach this line's program
        // and not that of the line before.
        const oxShader* shader = shaders.getCurrent();
        const Wm4::Matrix4<float> modelView = line->getWorldMatrix() * view;
        sendMatrix(shader, "TransMatrix", modelView * camera->getProjection());
        if (int(line->getDrawMethod()) == 3 && line->getParent()) {
            // The ring's centre: its parent's origin in view space.
            Wm4::Matrix4<float> parent;
            line->getParent()->getWorldTransform().GetHomogeneous(parent);
            // With row vectors the origin (0, 0, 0, 1) times this matrix is simply its row 3,
            // which is why the centre is read from there.
            const Wm4::Matrix4<float> parentView = parent * view;
            const float w = parentView(3, 3);
            float centre[4];
            for (int c = 0; c < 4; ++c)
                centre[c] = w != 0.0f ? parentView(3, c) / w : Wm4::Math<float>::MAX_REAL;
            if (shader)
                shader->setUniformNameVec4f("lineCenter", centre, 1);
        }
        sendMatrix(shader, "MVMatrix", modelView);
        sendMatrix(shader, "TransNearMatrix", modelView * near);
        const Wm4::ColorRGBA& colour = line->getColor();
        sendColour(shader, "edgeColor", colour.R(), colour.G(), colour.B());
        bindDepthTexture(shaders, depth);
        oxPointer<oxVertexBuffer> vertices(line->getVertexBuffer());
        oxPointer<oxIndexBuffer> indices(line->getIndexBuffer());
        // A strip joins each index to the one before it, while GL_LINES takes them in pairs: four
        // indices give three segments as a strip and two otherwise.
        renderer->drawGeometry(vertices, indices, line->isStrip() ? GL_LINE_STRIP : GL_LINES);
    }
    glDisable(GL_BLEND);
    // The line width is global GL state; 1 is its default, so the last line's width does not leak
    // into later drawing.
    glLineWidth(1.0f);
}

// Draws the point sets with one colour for visible and one for hidden points, both sent to the
// program together with the depth texture. Only the camera's own projection is used, so no near
// matrix is passed in.
void ox2DPrimitivesPass::drawPoints(oxShaderMgr& shaders, const TextureReference& depth)
{
    auto* renderer = oxRendererInterface::GetHardwareRenderer();
    oxOpenGLPassRenderingContext* context = getCurrentContext();
    const oxCamera* camera = context->getCamera();
    const Wm4::Matrix4<float> viewProjection = camera->getView() * camera->getProjection();
    // Without a depth texture the viewport's size stands in.
    const float inverseSize[2] = {
        1.0f / float(depth.isValid() ? depth.getDescriptor().width : context->getViewportWidth()),
        1.0f / float(depth.isValid() ? depth.getDescriptor().height : context->getViewportHeight())};
    // Lets the vertex program set the point size; while this is off, GL takes the fixed size of
    // glPointSize instead. It is switched off again after the loop.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    const oxShader* shader = useProgram(shaders, "points");
    for (const oxPointer<oxPoint>& point : mPoints) {
        // Mode 2 ("always drawn") is drawn as well as mode 0.
        if (!isDrawn(*point))
            continue;
        sendFloat(shader, "PointWidth", point->getWidth());
        const Wm4::ColorRGB& visible = point->getVisibleColor();
        sendColour(shader, "PointColorVisible", visible.R(), visible.G(), visible.B());
        const Wm4::ColorRGB& hidden = point->getHiddenColor();
        sendColour(shader, "PointColorHided", hidden.R(), hidden.G(), hidden.B());
        sendMatrix(shader, "TransMatrix", point->getWorldMatrix() * viewProjection);
        // One over the width and height: a depth texture of 1920 by 1080 gives about 0.00052 and
        // 0.00093.
        if (shader)
            shader->setUniformNameVec2f("InvDepthSize", inverseSize, 1);
        bindDepthTexture(shaders, depth);
        oxPointer<oxVertexBuffer> vertices(point->getVertexBuffer());
        oxPointer<oxIndexBuffer> indices(point->getIndexBuffer());
        renderer->drawGeometry(vertices, indices, GL_POINTS);
    }
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
}

} // namespace ox
