/*
 * Builds batches with the pass, draws them on a real GL context and checks the chosen program, the
 * shaded pixels and the uniforms left in the program. The GL fixture sets up the camera and
 * compiles the shader sources, and BatchFixture supplies the visible set. A drawing case fills the
 * material table, adds an uploaded wall, builds, creates the float targets and only then draws,
 * since creating the targets also binds them. Pixels and uniforms are read back afterwards, and
 * most cases end by checking that GL reported no error.
 */
#include "kydBatchFixture.h"

#include "kernel/passes/CutPlaneUniformSet.h"
#include "kernel/passes/MaterialUniformLocations.h"

#include "rendering/device/oxGLRenderer.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestSceneShapes.h"
#include "rendering/testsupport/oxTestShaderFiles.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kyd {
namespace {

using test::BatchFixture;
using test::Ghosted;
using test::KeyedGeometry;
using test::Plain;
using test::Selected;

// The batch programs from the source tree under their resource names:
// "FatBuffer" (the G-buffer program) and its material-table variant.
class BatchPrograms {
public:
    explicit BatchPrograms(ox::oxShaderMgr& manager) : mManager(manager)
    {
        // Every file under the shader folder is stored under its full path, so includes can be
        // found as well as the four sources named below.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(OX_SHADER_DIR)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path());
            std::ostringstream text;
            text << in.rdbuf();
            files.set(entry.path().string(), text.str());
        }
        files.setMaterials("batches.xml",
                           {ox::test::oxTestShaderFiles::glslMaterial("FatBuffer", "DeferredShading/GBuffer/fatB.vert",
                                                                      "DeferredShading/GBuffer/fatB.frag"),
                            ox::test::oxTestShaderFiles::glslMaterial(
                                "FatBufferMaterial", "oxDMKernel/fatBMaterial.vert", "oxDMKernel/fatBMaterial.frag")});
        manager.setShaderPath(OX_SHADER_DIR);
        manager.setGLSLCompilationCheckFlags(true, true, false);
        // Parsing comes last: it looks up batches.xml by name, so the stored files, the path and
        // the check flags have to be in place.
        manager.parseAndAnalyzeXML("batches.xml");
    }
    // Runs before the members are destroyed, so the stored files and the log still exist while the
    // programs go. The manager itself must outlive this object.
    ~BatchPrograms() { mManager.destroyShaderMap(); }

    // Being a member, the capture is already running when the constructor's body starts to parse
    // the shaders.
    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;

private:
    ox::oxShaderMgr& mManager;
};

// Three float colour targets, as the G-buffer has, read back at one pixel.
class ThreeTargets {
public:
    static constexpr int kSize = 8;

    // Leaves its framebuffer bound and the viewport set, so whatever is drawn next lands in these
    // targets. No depth buffer is attached, and depth test and culling are off.
    ThreeTargets()
    {
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glGenTextures(3, mTextures.data());
        for (int i = 0; i < 3; ++i) {
            glBindTexture(GL_TEXTURE_2D, mTextures[std::size_t(i)]);
            // Float storage keeps values outside 0 to 1, such as the clear value -1 and a
            // shininess of 30.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                                   mTextures[std::size_t(i)], 0);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        const GLenum buffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        // Without this only the first attachment would receive the program's output.
        glDrawBuffers(3, buffers);
        glViewport(0, 0, kSize, kSize);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
    ~ThreeTargets()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteTextures(3, mTextures.data());
        glDeleteFramebuffers(1, &mFramebuffer);
    }
    void clear()
    {
        // A pixel that still reads -1 was not drawn; the cut-plane case tests for exactly that.
        glClearColor(-1.0f, -1.0f, -1.0f, -1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::array<float, 4> read(int target, int x, int y) const
    {
        std::array<float, 4> pixel{};
        // As the shading case reads them, target 0 holds the normal with the shininess, 1 the
        // specular colour and 2 the surface colour.
        glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + target));
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        return pixel;
    }

private:
    GLuint mFramebuffer = 0;
    std::array<GLuint, 3> mTextures{};
};

void expectPixel(const std::array<float, 4>& actual, const std::array<float, 4>& expected, const std::string& what)
{
    // The table holds half floats.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[std::size_t(i)], expected[std::size_t(i)], 2e-3f) << what << ", channel " << i;
}

class GLBatches : public ox::test::oxTestGLRequestFixture {
protected:
    void SetUp() override
    {
        oxTestGLRequestFixture::SetUp();
        // World x and y straight onto the view: the camera at the origin
        // looks down -z through a 2 x 2 orthographic window.
        mCamera.setPerspective(false);
        mCamera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        mCamera.updateMatrices();
        mContext.setCamera(&mCamera);
        mPrograms = std::make_unique<BatchPrograms>(*mContext.mShaderMgr);
    }
    void TearDown() override
    {
        // The programs go first, while the base fixture's shader manager that they refer to is
        // still there.
        mPrograms.reset();
        oxTestGLRequestFixture::TearDown();
    }

    // Makes the GPU table (the software engine has none) and writes slot 5.
    void makeTable(BatchFixture& fixture)
    {
        // Needs a fixture made with noGpuTable false. The controller runs once to make the table
        // and again after the table is marked dirty, so that slot 5 reaches the GPU.
        ox::oxGenericRenderingContext frame;
        fixture.materials->updateController(&frame);
        ox::oxMaterialState material;
        material.setDiffuse(Wm4::ColorRGB(0.2f, 0.4f, 0.6f));
        material.setEmissive(Wm4::ColorRGB(0.3f, 0.3f, 0.3f));
        material.setSpecular(Wm4::ColorRGB(1.0f, 0.5f, 0.25f));
        material.setSpecularLevel(0.5f);
        material.setShininess(30.0f);
        fixture.materials->setGPUMaterial(MaterialId(5), &material);
        fixture.materials->markGPUTableDirty();
        fixture.materials->updateController(&frame);
    }

    // A wall over the whole view, its buffers on the GPU.
    ox::oxGeometry* uploadedWall()
    {
        // The wall comes back without an owner; the caller passes it to addGeometry(), which takes
        // the first reference.
        ox::oxGeometry* wall = ox::test::makeFacingWall(5.0f);
        mRenderer->loadGPUData(wall->getVertexBuffer(), true);
        mRenderer->loadGPUData(wall->getIndexBuffer(), true);
        wall->checkRenderable(true);
        wall->UpdateGS(true);
        return wall;
    }

    void build(BatchFixture& fixture)
    {
        // The context is set before each run, so build() can be called again on the same fixture
        // for a further frame.
        fixture.pass->setCurrentContext(&mContext);
        fixture.pass->run();
    }

    ox::oxCamera mCamera;
    std::unique_ptr<BatchPrograms> mPrograms;
};

// Planes with the ids 1, 2, 4 and 8 under one root that carries the cut-plane flag.
struct PlaneRoot {
    // Declared first and so destroyed last, after the root that holds the planes it created.
    ox::oxCutPlaneManager manager;
    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    std::vector<ox::oxCutPlane*> planes;

    explicit PlaneRoot(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Planes keep their order of creation: index i has the id 1 << i, so index 3 has the
            // id 8.
            planes.push_back(manager.createCutplane());
            root->attachChild(planes.back());
        }
        root->setDirty(ox::SF_CUT_PLANE, false, false);
    }
};

TEST_F(GLBatches, TableModeListsAndCutPlanesChooseTheProgram)
{
    struct Row {
        const char* name;
        bool table;
        int planes; // 0 none, 1 plain, 2 grouped
        const char* opaque;
        const char* ghost;
        std::size_t opaqueBatches;
    };
    // Names grow by suffixes in a fixed order: cut planes, then grouping, then ghost. With the
    // table, both opaque items share one batch; without it, each key gets its own.
    const Row rows[] = {
        {"table", true, 0, "FatBufferMaterial", "FatBufferMaterial_ghosted", 1},
        {"table, a plane", true, 1, "FatBufferMaterial_cutplanes", "FatBufferMaterial_cutplanes_ghosted", 1},
        {"table, grouped planes", true, 2, "FatBufferMaterial_cutplanes_planesgrouped",
         "FatBufferMaterial_cutplanes_planesgrouped_ghosted", 1},
        {"by variant", false, 0, "FatBuffer", "FatBuffer_ghosted", 2},
        {"by variant, a plane", false, 1, "FatBuffer_cutplanes", "FatBuffer_cutplanes_ghosted", 2},
    };
    for (const Row& row : rows) {
        // The argument means "no table", hence the negation.
        BatchFixture fixture(!row.table);
        if (row.table)
            makeTable(fixture);
        // Two opaque items with different keys and one ghost, all with material 5. The opaque ones
        // go to list 0, the ghost to list 1.
        fixture.add(1, Plain, 5);
        fixture.add(2, Plain, 5);
        fixture.add(2, Ghosted, 5);
        PlaneRoot planes(2);
        // The root and its planes stay in place but are all disabled, which has to choose the same
        // programs as having no planes.
        if (row.planes == 0)
            for (ox::oxCutPlane* plane : planes.planes)
                plane->setCutPlaneEnabled(false);
        if (row.planes == 2)
            planes.manager.groupCutPlanes({planes.planes[0], planes.planes[1]});
        fixture.pass->setCutPlaneRoot(planes.root.get());
        build(fixture);

        EXPECT_EQ(fixture.pass->isTableMode(), row.table) << "case " << row.name;
        // Asserted, not just expected, because batch() below asks for the first entry of each
        // list.
        ASSERT_EQ(fixture.batches(0).mUsed, row.opaqueBatches) << "case " << row.name;
        ASSERT_EQ(fixture.batches(1).mUsed, 1u) << "case " << row.name;
        const BatchRenderContext& opaque = fixture.batch(0, 0);
        const BatchRenderContext& ghost = fixture.batch(1, 0);
        ASSERT_NE(opaque.mShader, nullptr) << "case " << row.name << "\n" << mPrograms->log.records().size();
        ASSERT_NE(ghost.mShader, nullptr) << "case " << row.name;
        EXPECT_EQ(opaque.mShader->getShaderName(), row.opaque) << "case " << row.name;
        EXPECT_EQ(ghost.mShader->getShaderName(), row.ghost) << "case " << row.name;
        EXPECT_TRUE(ghost.isGhost());
        const std::string defines = ghost.mShader->getAdditionalInfo();
        // The newline in the search text matters: without it, CUT_PLANES would also be found
        // inside CUT_PLANES_GROUPED.
        EXPECT_EQ(defines.find("#define CUT_PLANES\n") != std::string::npos, row.planes > 0) << "case " << row.name;
        EXPECT_EQ(defines.find("#define CUT_PLANES_GROUPED\n") != std::string::npos, row.planes == 2)
            << "case " << row.name;
        EXPECT_NE(defines.find("#define MATERIAL_GHOST"), std::string::npos) << "case " << row.name;
        EXPECT_EQ(opaque.mShader->getAdditionalInfo().find("MATERIAL_GHOST"), std::string::npos);
        if (row.table) {
            EXPECT_EQ(opaque.mObjects.size(), 2u) << "one batch whatever the keys";
            ASSERT_NE(opaque.mLocations, nullptr);
            EXPECT_TRUE(opaque.mLocations->isResolvedFor(opaque.mShader));
            // A location of -1 would mean that the program has no such uniform, and equal values
            // of -1 would still pass the comparison below.
            EXPECT_GE(opaque.mLocations->materialId, 0);
            EXPECT_EQ(opaque.mLocations->materialId, opaque.mShader->getUniformLocation("materialId"));
        } else {
            // Cached locations belong to table mode only, so a batch by variant has none.
            EXPECT_EQ(opaque.mLocations, nullptr);
        }
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLBatches, MaterialTableProgramShadesFromTheTable)
{
    struct Row {
        const char* name;
        uint8_t flags;
        int32_t material;
    };
    const Row rows[] = {{"material 5", Plain, 5}, {"selected", Selected, 5}, {"ghosted", Ghosted, 5}};
    for (const Row& row : rows) {
        BatchFixture fixture(false);
        makeTable(fixture);
        fixture.addGeometry(uploadedWall(), row.flags, row.material);
        build(fixture);
        ASSERT_TRUE(fixture.pass->isTableMode());
        // Ghosts are collected in list 1, plain and selected items in list 0.
        const int list = row.flags == Ghosted ? 1 : 0;
        ASSERT_EQ(fixture.batches(list).mUsed, 1u) << "case " << row.name;
        // Created after the build and before the draw, as its constructor binds the framebuffer
        // that the draw writes to.
        ThreeTargets targets;
        targets.clear();
        fixture.batch(list, 0).draw(&mContext, nullptr, nullptr, nullptr);
        const std::array<float, 4> normal = targets.read(0, 4, 4);
        const std::array<float, 4> specular = targets.read(1, 4, 4);
        const std::array<float, 4> colour = targets.read(2, 4, 4);
        // Only the size of the z part counts, so a normal pointing either way along the view
        // passes.
        EXPECT_NEAR(std::abs(normal[2]), 1.0f, 1e-3f) << "case " << row.name << ": the wall faces the camera";
        // No controller update runs between the draw and this call, so it is the pulse the table
        // held while drawing.
        const float pulse = fixture.materials->getPulse();
        if (row.flags == Plain) {
            // The colour is the diffuse value from slot 5. The fourth channel equals 0.33 times
            // the sum of the emissive channels: 0.33 * 0.9 = 0.297.
            expectPixel(colour, {0.2f, 0.4f, 0.6f, 0.297f}, row.name);
            // Specular colour times level 0.5 times 0.04, which gives 0.02, 0.01 and 0.005.
            expectPixel(specular, {0.5f * 0.04f, 0.25f * 0.04f, 0.125f * 0.04f, 0.0f}, row.name);
            EXPECT_NEAR(normal[3], 30.0f, 0.05f);
        } else if (row.flags == Selected) {
            // The glow replaces the material's own colour: a pulse of 1 gives (1, 0.7, 0) with
            // 0.495 in the fourth channel, a pulse of 0 gives (0.5, 0.35, 0) with 0.
            const float glow = 0.5f + 0.5f * pulse;
            expectPixel(colour, {glow, 0.7f * glow, 0.0f, 1.5f * pulse * 0.33f}, row.name);
            expectPixel(specular, {0.0f, 0.0f, 0.0f, 0.0f}, row.name);
            EXPECT_EQ(normal[3], 0.0f);
        } else {
            // The ghost keeps only a fifth of the diffuse grey: grey is about 0.363, so the pixel
            // is about (0.313, 0.313, 0.873). Its specular colour and its shininess of 60 do not
            // come from slot 5.
            const float grey = 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.6f;
            expectPixel(colour, {0.2f * grey + 0.24f, 0.2f * grey + 0.24f, 0.2f * grey + 0.8f, 0.0f}, row.name);
            expectPixel(specular, {0.032f, 0.032f, 0.032f, 0.0f}, row.name);
            EXPECT_NEAR(normal[3], 60.0f, 1e-3f);
        }
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLBatches, CutPlanesReachTheProgramBySlotWithTheExclusions)
{
    struct Row {
        const char* name;
        uint16_t excluded;
        int32_t flags;
        bool rightHalfCut;
    };
    // Only the plane with bit 3 is enabled; its slot alone holds a plane.
    const Row rows[] = {{"cut", 0, ~int32_t(0x8), true}, {"excluded from the plane", 0x8, -1, false}};
    // The flags have a bit set for each plane that does not cut the item. With only plane 8
    // enabled that is ~8 = -9; excluding that plane as well sets its bit too and gives -1.
    for (const Row& row : rows) {
        BatchFixture fixture(false);
        makeTable(fixture);
        ox::oxGeometry* wall = fixture.addGeometry(uploadedWall(), Plain, 5);
        wall->setExcludedCutPlaneFlags(row.excluded);
        PlaneRoot planes(4);
        // Turns off the ids 1, 2 and 4, leaving a gap of three slots before the plane in use.
        for (int i = 0; i < 3; ++i)
            planes.planes[std::size_t(i)]->setCutPlaneEnabled(false);
        // The identity plane keeps x < 0 and cuts x > 0.
        planes.root->UpdateGS(true);
        fixture.pass->setCutPlaneRoot(planes.root.get());
        build(fixture);
        ASSERT_EQ(fixture.batches(0).mUsed, 1u);
        ThreeTargets targets;
        targets.clear();
        const BatchRenderContext& batch = fixture.batch(0, 0);
        // The cast is allowed because the batch itself is not const, only this reference to it.
        const_cast<BatchRenderContext&>(batch).draw(&mContext, nullptr, nullptr, nullptr);
        const GLuint program = batch.mShader->getProgId();
        GLint value = 0;
        // Reads the value the draw left in the program. A uniform missing from the program would
        // raise a GL error, which the check at the end of the case would show.
        glGetUniformiv(program, glGetUniformLocation(program, "CutPlaneQty"), &value);
        // Four although a single plane is enabled: the count has to reach slot 3, where that plane
        // sits.
        EXPECT_EQ(value, 4) << "case " << row.name;
        glGetUniformiv(program, glGetUniformLocation(program, "CutPlaneId[3]"), &value);
        EXPECT_EQ(value, 8) << "case " << row.name;
        glGetUniformiv(program, glGetUniformLocation(program, "CutPlaneId[0]"), &value);
        EXPECT_EQ(value, 0) << "case " << row.name << ": a disabled plane's slot is not written";
        glGetUniformiv(program, glGetUniformLocation(program, "ExcludedCutPlaneFlags"), &value);
        EXPECT_EQ(value, row.flags) << "case " << row.name;
        // Pixel 1 of 8 has its centre at x = -0.625, on the side that is kept, and shows the
        // diffuse red of 0.2.
        EXPECT_NEAR(targets.read(2, 1, 4)[0], 0.2f, 2e-3f) << "case " << row.name << ": the left half stays";
        // Pixel 6 has its centre at x = 0.625. When the plane cuts, it still holds the clear value
        // -1.
        EXPECT_EQ(targets.read(2, 6, 4)[0] == -1.0f, row.rightHalfCut) << "case " << row.name;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLBatches, WithoutPlanesTheDrawSendsNoCutPlane)
{
    BatchFixture fixture(false);
    makeTable(fixture);
    fixture.addGeometry(uploadedWall(), Plain, 5);
    PlaneRoot planes(1);
    planes.planes[0]->setCutPlaneEnabled(false);
    fixture.pass->setCutPlaneRoot(planes.root.get());
    build(fixture);
    ASSERT_EQ(fixture.batches(0).mUsed, 1u);
    // A marker value that the draw would overwrite if it sent any planes; finding it unchanged
    // shows that it did not.
    ox::oxGLRenderer::SetValidCutPlanesMask(0xABCD);
    ThreeTargets targets;
    targets.clear();
    fixture.batch(0, 0).draw(&mContext, nullptr, nullptr, nullptr);
    EXPECT_EQ(ox::oxGLRenderer::sValidCutPlanesMask, 0xABCDu);
    // The same pixel that the plane removes in the case above is drawn here.
    EXPECT_NEAR(targets.read(2, 6, 4)[0], 0.2f, 2e-3f);
    // The mask is static and outlives the case, so it is put back to 0 for the ones that follow.
    ox::oxGLRenderer::SetValidCutPlanesMask(0);
}

TEST_F(GLBatches, UniformLocationsFollowTheProgramNotTheSlot)
{
    const std::string vertex = "#version 120\nattribute vec3 vertexPosition;\n"
                               "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
    // Each uniform goes into the output colour, because the linker drops unused ones and their
    // location would be -1.
    std::unique_ptr<ox::oxShader> first = ox::test::makeProgram(
        "first", vertex,
        "#version 120\nuniform mat4 CameraViewProj;\nuniform int materialId;\nuniform float Pulse;\n"
        "void main() { gl_FragColor = CameraViewProj[0] + vec4(float(materialId), Pulse, 0.0, 1.0); }\n");
    // Two more uniforms than the first program, meant to move materialId to another location.
    std::unique_ptr<ox::oxShader> second = ox::test::makeProgram(
        "second", vertex,
        "#version 120\nuniform mat4 CameraViewProj;\nuniform mat3 CameraView;\nuniform vec2 MaterialMapSize;\n"
        "uniform float Pulse;\nuniform int materialId;\n"
        "void main() { gl_FragColor = CameraViewProj[0] + vec4(CameraView[1], MaterialMapSize.x)"
        " + vec4(float(materialId), Pulse, 0.0, 1.0); }\n");
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->getUniformLocation("materialId"), second->getUniformLocation("materialId"))
        << "the two programs must place the id differently to show anything";

    MaterialUniformLocations locations;
    locations.resolve(first.get());
    EXPECT_EQ(locations.materialId, first->getUniformLocation("materialId"));
    EXPECT_GE(locations.cameraViewProj, 0) << "the first program leaves the cache looking resolved";
    // The cache is already filled from the first program. Testing only whether a location is set
    // would keep the old numbers, so the cache has to compare the program.
    locations.resolve(second.get());
    EXPECT_EQ(locations.materialId, second->getUniformLocation("materialId"));
    EXPECT_EQ(locations.pulse, second->getUniformLocation("Pulse"));
    EXPECT_GE(locations.cameraViewProj, 0);
    EXPECT_TRUE(locations.isResolvedFor(second.get()));
    EXPECT_FALSE(locations.isResolvedFor(first.get()));

    // Through the pass: the next frame's first item picks another variant of
    // the same slot.
    BatchFixture fixture(false);
    makeTable(fixture);
    KeyedGeometry* item = fixture.add(1, Plain, 5);
    build(fixture);
    const ox::oxShader* before = fixture.batch(0, 0).mShader;
    // Changes the defines and the name suffix but not the key, so the item stays in the first
    // batch of list 0 while its program changes.
    item->setVariant("#define OTHER_VARIANT\n", "_other");
    build(fixture);
    // Fetched again after the second build instead of keeping a reference from the first.
    const BatchRenderContext& batch = fixture.batch(0, 0);
    ASSERT_NE(batch.mShader, nullptr);
    EXPECT_NE(batch.mShader, before);
    EXPECT_EQ(batch.mShader->getShaderName(), "FatBufferMaterial_other");
    // The location cache has to be resolved again for the new program, even though the batch is at
    // the same place in the list.
    EXPECT_TRUE(batch.mLocations->isResolvedFor(batch.mShader));
}

} // namespace
} // namespace kyd
