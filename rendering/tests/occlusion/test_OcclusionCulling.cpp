/*
 * Runs occlusion passes on small scenes with real GL and checks which objects and lights they
 * publish as visible. Each test fills the scene, builds a pipeline of G-buffer creation, fill pass
 * and occlusion pass, draws frames and compares the published set or the statistics. The
 * hierarchical pass publishes results later than it tests, so its tests draw several frames before
 * they look, while the classic pass is read after one. The camera path test also counts, with its
 * own GL queries, which boxes the depth texture really shows, and requires each of them to be in
 * the set.
 */
#include "rendering/occlusion/oxClassicOcclusionPass.h"
#include "rendering/occlusion/oxHBZOcclusionPassCoreImplementation.h"
#include "rendering/passes/oxOpenGLPassCreateGBuffer.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/passes/oxPassTextures.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestDeferredTextures.h"
#include "rendering/testsupport/oxTestGBufferFillPass.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestSceneShapes.h"
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// G-buffer creation, the test fill pass (the whole scene, or the producer's
// set) and an occlusion pass after it, on the shipped programs; the camera at
// the origin looking down -z.
class GLOcclusionCulling : public ox::test::oxTestGLRequestFixture {
protected:
    // The base fixture comes first, because the renderer and the context used below belong to it.
    void SetUp() override
    {
        oxTestGLRequestFixture::SetUp();
        mPrograms = std::make_unique<ox::test::oxTestShippedPrograms>(*mRenderer->getShaderManager());
        // A small square target; the camera's aspect of 1 below matches it, so a test that changes
        // the size should keep it square.
        setSize(32);
        mCamera = new ox::oxCamera();
        mCamera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
        mCamera->updateMatrices();
        mContext.setCamera(mCamera.get());
        mScene = new ox::oxScene();
        mContext.mScene = mScene.get();
    }
    // The pipeline goes first, while the scene it was drawing still exists. The shipped programs
    // were made from the renderer's shader manager, so they go before the base fixture is torn
    // down.
    void TearDown() override
    {
        mPipeline.reset();
        mScene = nullptr;
        mPrograms.reset();
        oxTestGLRequestFixture::TearDown();
        mCamera = nullptr;
    }

    // Viewport and context size are kept equal, and mSize is what later texture requests use. Call
    // it before building the pipeline or drawing, so that textures and read-back agree.
    void setSize(int32_t size)
    {
        mSize = size;
        mContext.setViewport({size, size}, true, {0, 0});
        mContext.setContextSize({size, size});
    }

    // A box of half size `half` centred at `centre`, under `parent`.
    ox::oxGeometry* addBox(const Wm4::Vector3<float>& centre, float half, ox::oxNode* parent = nullptr)
    {
        // The parent holds the box once it is attached, so the raw pointer returned is good only
        // while the box stays in the scene or somebody else keeps a reference.
        ox::oxGeometry* box = ox::test::makeCube(centre, half);
        (parent ? parent : mScene.get())->attachChild(box);
        return box;
    }

    // The fixed name lets tests expect the wall in the visible set beside the boxes.
    ox::oxGeometry* addWall(float depth)
    {
        ox::oxGeometry* wall = ox::test::makeFacingWall(depth);
        wall->SetName("wall");
        mScene->attachChild(wall);
        return wall;
    }

    // Builds and activates the three passes in drawing order, then updates the scene, so objects
    // added beforehand have their world bounds by the first frame. With fillFromProducer the fill
    // pass draws the set published by the occlusion pass instead of the whole scene. The previous
    // pipeline is replaced, so pass pointers from an earlier call should no longer be used, and
    // mFill now names the new fill pass.
    template <class Pass>
    Pass* buildPipeline(bool fillFromProducer = false)
    {
        mPipeline = std::make_unique<ox::oxGenericPassPipeline>();
        auto* create = new ox::oxOpenGLPassCreateGBuffer("GBuffer");
        create->setFormat(ox::test::gbufferFormat());
        create->setClear(true);
        mFill = new ox::test::oxTestGBufferFillPass();
        auto* pass = new Pass("Occlusion");
        if (fillFromProducer)
            mFill->setVisibleSet(&pass->getVisibleSet());
        ox::oxGenericPassPipeline::Configuration configuration("occlusion");
        configuration.pushPass(create);
        configuration.pushPass(mFill);
        configuration.pushPass(pass);
        mPipeline->addConfiguration(configuration, false);
        EXPECT_TRUE(mPipeline->activateConfiguration("occlusion", true));
        mScene->UpdateGS(true);
        return pass;
    }

    // One frame as the engine runs it; the root's flags are the frame's.
    void frame()
    {
        // Textures are released at the start of a frame and not at its end, so a test can still
        // request this frame's depth or colour by name after drawing.
        mRenderer->getTextureManager()->releaseAllDynamicTextures();
        mPipeline->draw(&mContext, false);
        mScene->Clean_Flags();
    }

    // Turns the set into names for comparison in any order. A null entry becomes the word null, so
    // it fails a comparison instead of crashing. Equal names fall together, so tests that care
    // about duplicates also check the size of the vector.
    static std::set<std::string> names(const std::vector<ox::oxRenderableSpatial*>& set)
    {
        std::set<std::string> out;
        for (const ox::oxRenderableSpatial* object : set)
            out.insert(object ? object->GetName() : "null");
        return out;
    }

    int32_t mSize = 32;
    ox::oxPointer<ox::oxCamera> mCamera;
    ox::oxPointer<ox::oxScene> mScene;
    std::unique_ptr<ox::test::oxTestShippedPrograms> mPrograms;
    std::unique_ptr<ox::oxGenericPassPipeline> mPipeline;
    ox::test::oxTestGBufferFillPass* mFill = nullptr;
};

} // namespace

TEST_F(GLOcclusionCulling, TheBoxBehindTheWallIsCulledFromTheThirdFrame)
{
    // The wall stands at depth 5, with one box before it, one hidden behind it at depth 10 and one
    // behind the camera. Only the wall and the first box can be seen.
    addWall(5.0f);
    addBox(Wm4::Vector3<float>(0.0f, 0.0f, -3.0f), 0.3f)->SetName("front");
    addBox(Wm4::Vector3<float>(0.5f, 0.0f, -10.0f), 0.3f)->SetName("behind");
    addBox(Wm4::Vector3<float>(0.0f, 0.0f, 3.0f), 0.3f)->SetName("back of the camera");
    auto* lamp = new ox::oxLight(ox::oxLight::LT_POINT);
    lamp->setPosition(Wm4::Vector3<float>(0.0f, 0.0f, -12.0f));
    // With its attenuation ending at 2, the lamp at z = -12 reaches from -14 to -10, wholly behind
    // the wall. The second light has no far attenuation and so no bound that could be hidden.
    lamp->setFarOn(1.0f);
    lamp->setFarAttenuationEnd(2.0f);
    auto* sun = new ox::oxLight(ox::oxLight::LT_POINT);
    sun->setPosition(Wm4::Vector3<float>(0.0f, 0.0f, -12.0f));
    mScene->attachChild(new ox::oxLightNode(lamp));
    mScene->attachChild(new ox::oxLightNode(sun));
    auto* pass = buildPipeline<ox::oxHBZOcclusionPassCoreImplementation>();
    // Nothing is published in the first two frames, so users of the set must cope with an empty
    // one at the start.
    frame();
    EXPECT_TRUE(pass->getVisibleSet().empty()) << "frame 1";
    frame();
    EXPECT_TRUE(pass->getVisibleSet().empty()) << "frame 2";
    // The fourth frame repeats the checks of the third to show that the result holds once it has
    // arrived.
    for (int f = 3; f <= 4; ++f) {
        frame();
        EXPECT_EQ(names(pass->getVisibleSet()), (std::set<std::string>{"front", "wall"})) << "frame " << f;
        // Hidden lights stay in the list with their flag cleared, in the order they were attached,
        // so the size stays 2 and the flag carries the result.
        ASSERT_EQ(pass->getVisibleLights().size(), 2u);
        EXPECT_FALSE(pass->getVisibleLights()[0].visible) << "a bounded light behind the wall";
        EXPECT_TRUE(pass->getVisibleLights()[1].visible) << "a light without far attenuation";
    }
    EXPECT_EQ(pass->getStats(), "Number of Visible Items: 2\nNumber of Visible Lights: 1");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLOcclusionCulling, AnUnmovedAnimatedBoxIsVisibleFromTheThirdFrame)
{
    ox::oxNode* animated = new ox::oxNode();
    // A controller on the parent makes the box below it count as dynamic, even though nothing ever
    // moves it.
    animated->AttachController(new ox::oxKeyframeController());
    mScene->attachChild(animated);
    // Off the centre, so that its texel is not item 0's and its box is not at
    // the origin.
    addBox(Wm4::Vector3<float>(0.0f, 0.0f, -3.0f), 0.3f)->SetName("still");
    addBox(Wm4::Vector3<float>(1.0f, 0.5f, -6.0f), 0.3f, animated)->SetName("animated");
    auto* pass = buildPipeline<ox::oxHBZOcclusionPassCoreImplementation>();
    frame();
    frame();
    // Makes sure that exactly one box took the dynamic route; otherwise the visibility check below
    // would prove nothing about it.
    ASSERT_EQ(pass->getTestData().getDynamicBoxes().size(), 1u);
    frame();
    EXPECT_EQ(names(pass->getVisibleSet()), (std::set<std::string>{"still", "animated"}));
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Last frame's results name nodes that may have left the scene since: they
// must neither be read after their deletion nor be drawn.
TEST_F(GLOcclusionCulling, NodesRemovedBetweenFramesAreNeitherReadNorPublished)
{
    // Centres run from -1.5 to 1.5 in steps of 0.6 and each box is 0.4 wide, so gaps of 0.2 remain
    // and no box hides another.
    for (int i = 0; i < 6; ++i)
        addBox(Wm4::Vector3<float>(-1.5f + 0.6f * float(i), 0.0f, -6.0f), 0.2f)->SetName("box" + std::to_string(i));
    auto* pass = buildPipeline<ox::oxHBZOcclusionPassCoreImplementation>();
    for (int f = 0; f < 3; ++f)
        frame();
    ASSERT_EQ(pass->getVisibleSet().size(), 6u);
    // The first child is box0. The returned pointer is not kept, so the scene's reference goes
    // while the last results still name that box.
    mScene->removeChildAt(0);
    frame();
    EXPECT_EQ(pass->getVisibleSet().size(), 5u);
    EXPECT_EQ(names(pass->getVisibleSet()).count("box0"), 0u);
    // Two more frames let results computed after the removal arrive; the count must stay at 5
    // there too.
    frame();
    frame();
    EXPECT_EQ(pass->getVisibleSet().size(), 5u);

    auto* classic = buildPipeline<ox::oxClassicOcclusionPass>();
    // The classic pass has its count after a single frame, so no warm-up is needed here.
    frame();
    EXPECT_EQ(classic->getStats(), "Number ov Visible Items: 5");
    mScene->removeChildAt(0);
    frame();
    EXPECT_EQ(classic->getStats(), "Number ov Visible Items: 4") << "a removal is noticed without dirty bits";
    addBox(Wm4::Vector3<float>(0.0f, 0.0f, 20.0f), 0.2f)->SetName("behind the camera");
    // The new box needs world bounds before it can be tested. It lies behind the camera, so the
    // scene holds five boxes while the count stays at 4.
    mScene->UpdateGS(true);
    frame();
    EXPECT_EQ(classic->getStats(), "Number ov Visible Items: 4");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLOcclusionCulling, TheBoxProgramFollowsTheEnabledCutPlanesAndTheirGroups)
{
    addBox(Wm4::Vector3<float>(-1.0f, 0.0f, -6.0f), 0.3f)->SetName("left");
    addBox(Wm4::Vector3<float>(1.0f, 0.0f, -6.0f), 0.3f)->SetName("right");
    ox::oxCutPlaneManager manager;
    ox::oxPointer<ox::oxCutPlane> plane = manager.createCutplane();
    // The plane x = 0, cutting the positive side: the right box goes.
    mScene->attachChild(plane.get());
    // The plane starts disabled and the rows switch it, so the pipeline is built without an active
    // cut.
    plane->setCutPlaneEnabled(false);
    auto* pass = buildPipeline<ox::oxHBZOcclusionPassCoreImplementation>();
    struct Row {
        const char* name;
        bool enabled;
        bool grouped;
        const char* program;
        std::set<std::string> visible;
    };
    // The rows run in turn on one pipeline. The last one repeats the first to show that the pass
    // goes back to the plain program once the plane is off.
    const Row rows[] = {
        {"disabled plane", false, false, "OcclusionCulling", {"left", "right"}},
        {"enabled, group 0", true, false, "OcclusionCullingCutPlanes", {"left"}},
        {"enabled and grouped", true, true, "OcclusionCullingCutPlanesGrouped", {"left"}},
        {"disabled again", false, false, "OcclusionCulling", {"left", "right"}},
    };
    for (const Row& row : rows) {
        plane->setCutPlaneEnabled(row.enabled);
        if (row.grouped)
            manager.groupCutPlanes({plane});
        else
            manager.ungroupCutPlanes({plane});
        // Three frames per row give the delayed results time to reflect the new plane state;
        // checking earlier could read the set of the row before.
        for (int f = 0; f < 3; ++f) {
            // Each frame ends by cleaning the scene's flags, so the mark has to be set again
            // before every frame.
            mScene->setDirty(0x4000, false, false);
            frame();
        }
        EXPECT_EQ(pass->getOcclusion().getBoxProgramName(), row.program) << "case " << row.name;
        EXPECT_EQ(names(pass->getVisibleSet()), row.visible) << "case " << row.name;
        // The name alone could be reported without a program behind it, so the shader manager is
        // asked for it as well.
        EXPECT_NE(mRenderer->getShaderManager()->get(row.program), nullptr) << "case " << row.name;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace {

// Samples of each box that pass the depth test against the depth texture.
std::vector<GLuint> samplesPassed(const std::vector<ox::oxGeometry*>& boxes, const ox::TextureReference& depth,
                                  const ox::oxCamera& camera, int32_t size)
{
    // The framebuffer has the depth texture as its only attachment. With no colour attachment, the
    // draw and read buffers are set to none so that it counts as complete.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth.getTextureId(), 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, size, size);
    auto program = ox::test::makeProgram("query",
                                         "#version 120\nattribute vec3 vertexPosition;\nuniform mat4 TransMatrix;\n"
                                         "void main() { gl_Position = TransMatrix * vec4(vertexPosition, 1.0); }\n",
                                         "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    glUseProgram(program->getProgId());
    glUniformMatrix4fv(glGetUniformLocation(program->getProgId(), "TransMatrix"), 1, GL_FALSE,
                       static_cast<const float*>(camera.getViewProjection()));
    const GLint position = glGetAttribLocation(program->getProgId(), "vertexPosition");
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal lets a box pass against depth that it wrote itself, which a strict comparison
    // would reject.
    glDepthFunc(GL_LEQUAL);
    // Depth writes stay off, so each box is compared with the scene's depth only and cannot hide
    // the boxes queried after it.
    glDepthMask(GL_FALSE);
    // Both sides of each face are drawn, so the winding of the index table does not matter.
    glDisable(GL_CULL_FACE);
    // With no buffers bound, the vertex pointer and the index argument below are read as addresses
    // in client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Two triangles for each of the six faces. The bits of a corner number pick the high side: 4
    // for x, 2 for y and 1 for z, so corner 5 is high x, low y, high z, and 0, 1, 3, 2 form the
    // low x face.
    static const int kFaces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::vector<GLuint> queries(boxes.size());
    glGenQueries(GLsizei(queries.size()), queries.data());
    std::vector<float> corners(24);
    glEnableVertexAttribArray(GLuint(position));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const ox::oxBoundingVolume& bound = boxes[i]->getWorldBound();
        const Wm4::Vector3<float> low = bound.getCenter() - bound.getExtent();
        const Wm4::Vector3<float> high = bound.getCenter() + bound.getExtent();
        for (int c = 0; c < 8; ++c) {
            corners[std::size_t(c * 3 + 0)] = (c & 4) ? high.X() : low.X();
            corners[std::size_t(c * 3 + 1)] = (c & 2) ? high.Y() : low.Y();
            corners[std::size_t(c * 3 + 2)] = (c & 1) ? high.Z() : low.Z();
        }
        // The array is reused for every box. That works because client memory is read during the
        // draw call, before the next box overwrites it.
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, corners.data());
        glBeginQuery(GL_SAMPLES_PASSED, queries[i]);
        glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, kFaces);
        glEndQuery(GL_SAMPLES_PASSED);
    }
    glDisableVertexAttribArray(GLuint(position));
    std::vector<GLuint> samples(boxes.size());
    // Results are fetched after all boxes are drawn; asking for one waits until it is ready, so
    // reading inside the drawing loop would stall at every box.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        glGetQueryObjectuiv(queries[i], GL_QUERY_RESULT, &samples[i]);
    glDeleteQueries(GLsizei(queries.size()), queries.data());
    // Program, depth mask and framebuffer are put back, since a depth mask left off would also
    // stop later depth clears. The viewport keeps the size given here.
    glUseProgram(0);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return samples;
}

} // namespace

// Rows of boxes of random sizes in front of the camera, which moves along
// and turns a little: every box that the depth of a frame lets a sample of
// through is in the set published from that frame's test.
TEST_F(GLOcclusionCulling, NoBoxThatTheDepthShowsIsCulledAlongACameraPath)
{
    setSize(64);
    // The fixed seed gives the same boxes on every run of one build, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-0.4f, 0.4f);
    std::uniform_real_distribution<float> half(0.1f, 0.45f);
    std::vector<ox::oxGeometry*> boxes;
    // A thousand boxes in ten layers, with layer centres from z = -4 to -17.5 before jitter, so
    // the front layers cover much of the rear ones.
    for (int z = 0; z < 10; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                ox::oxGeometry* box = addBox(Wm4::Vector3<float>(-4.5f + float(x) + jitter(random),
                                                                 -4.5f + float(y) + jitter(random),
                                                                 -4.0f - 1.5f * float(z) + jitter(random)),
                                             half(random));
                box->SetName("box" + std::to_string(boxes.size()));
                boxes.push_back(box);
            }
    // The fill pass draws only what was published, so this checks the loop as a whole: a box
    // culled by mistake is missing from the depth as well, and its samples then pass and expose
    // it.
    auto* pass = buildPipeline<ox::oxHBZOcclusionPassCoreImplementation>(true);
    const ox::TextureDescriptor depthDescription = ox::test::gbufferDepthDescription(mSize, mSize);
    std::size_t checked = 0;
    std::size_t culled = 0;
    for (int f = 0; f < 6; ++f) {
        const float t = float(f) * 0.15f;
        // Right is built to stay perpendicular to the view direction: the products 0.05t and
        // -0.05t cancel. Normalizing both keeps the camera frame orthonormal.
        Wm4::Vector3<float> direction(0.05f * t, 0.0f, -1.0f);
        Wm4::Vector3<float> right(1.0f, 0.0f, 0.05f * t);
        direction.Normalize();
        right.Normalize();
        mCamera->SetFrame(Wm4::Vector3<float>(t, 0.5f * t, 2.0f), direction, Wm4::Vector3<float>(0.0f, 1.0f, 0.0f),
                          right);
        mCamera->updateMatrices();
        frame();
        // The first three frames only move the camera and let results start to arrive. Frames 3, 4
        // and 5 are checked.
        if (f < 3)
            continue;
        // The depth this frame's test ran against, and the set it gives next frame.
        const ox::TextureReference depth =
            mRenderer->getTextureManager()->tryRequestNamedTexture(ox::kGBufferDepthName, depthDescription);
        ASSERT_TRUE(depth.isValid());
        const std::vector<GLuint> samples = samplesPassed(boxes, depth, *mCamera, mSize);
        // The query helper set the viewport with a direct GL call, so it is set again through the
        // renderer before the next frame.
        mRenderer->forceGlViewport(0, 0, mSize, mSize);
        // The second frame keeps the camera where it was, and publishes the result of the test run
        // against the depth just queried.
        frame();
        const std::set<std::string> visible = names(pass->getVisibleSet());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box without a passing sample may be published or not; keeping a hidden box costs
            // time but loses nothing in the picture.
            if (samples[i] == 0)
                continue;
            ++checked;
            EXPECT_EQ(visible.count(boxes[i]->GetName()), 1u) << boxes[i]->GetName() << " frame " << f;
        }
        // Counts all boxes missing from the set, whether they are hidden or outside the view.
        culled += boxes.size() - visible.size();
    }
    // Without this, a run in which no sample ever passed would succeed without having compared
    // anything.
    EXPECT_GT(checked, 0u);
    // Three frames were counted, so the total is 3000 and the limit below asks for more than 600
    // boxes left out.
    const double fraction = double(culled) / double(3 * boxes.size());
    std::cout << "culled fraction " << fraction << std::endl;
    RecordProperty("culled_fraction", std::to_string(fraction));
    EXPECT_GT(fraction, 0.2) << "a field this deep hides much of itself";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Boxes sharing one mesh are drawn as one instanced batch with their own
// colours, read through the material table.
TEST_F(GLOcclusionCulling, TheFillPassDrawsSharedMeshesAsOneInstancedBatch)
{
    ox::oxGeometry* model = addBox(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), 0.5f);
    // The model only provides the buffers. It is taken out of the scene so that it is not drawn,
    // and the reference kept here holds it alive while the instances are made from it.
    const ox::oxPointer<ox::oxSpatial> keep = mScene->removeChildAt(0);
    const float colours[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        auto* instance = new ox::oxGeometry(model->getVertexBuffer(), model->getIndexBuffer(), false, -2);
        // The shared mesh is centred on the origin, so the translation alone places each box, at x
        // = -2, 0 and 2.
        instance->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(-2.0f + 2.0f * float(i), 0.0f, -6.0f));
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState();
        material->setDiffuse(Wm4::ColorRGB(colours[i][0], colours[i][1], colours[i][2]));
        instance->setMaterialState(material.get(), false);
        mScene->attachChild(instance);
    }
    buildPipeline<ox::oxClassicOcclusionPass>();
    // This has to follow the build, which creates a new fill pass.
    mFill->setUseInstancing(true);
    frame();
    // One batch for three geometries shows that they were drawn together; the colours below show
    // that each still got its own material.
    EXPECT_EQ(mFill->getDrawnBatches(), 1);
    EXPECT_EQ(mFill->getDrawnGeometries(), 3);
    const ox::TextureReference colour = mRenderer->getTextureManager()->tryRequestNamedTexture(
        ox::test::kGBufferColor, ox::test::gbufferColorDescription(mSize, mSize));
    ASSERT_TRUE(colour.isValid());
    // Four floats per texel, as the image is read back as RGBA: 32 * 32 * 4 = 4096 values.
    std::vector<float> texels(std::size_t(mSize * mSize * 4));
    glBindTexture(GL_TEXTURE_2D, colour.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Box centres at x = -2, 0, 2 and depth 6 fall on these columns.
    const float* projection = static_cast<const float*>(mCamera->getProjection());
    for (int i = 0; i < 3; ++i) {
        // The clip position is divided by depth 6 and then mapped from -1..1 to a column. For the
        // middle box this gives 0, so column 16 of 32; with row 16 its texel starts at (16 * 32 +
        // 16) * 4 = 2112.
        const float ndc = projection[0] * (-2.0f + 2.0f * float(i)) / 6.0f;
        const int x = int((ndc * 0.5f + 0.5f) * float(mSize));
        const std::size_t at = std::size_t(((mSize / 2) * mSize + x) * 4);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(texels[at + std::size_t(c)], colours[i][c], 1e-3f) << "box " << i << " channel " << c;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

