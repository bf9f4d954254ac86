/*
 * Renders one small scene of matte boxes and spheres with both the software engine and the
 * deferred OpenGL engine and compares the two images pixel by pixel. The shapes, lights and
 * frustum come from shared helpers and constants, so a difference in the images points to the
 * engines and not to the scene. Each side returns its pixels as a byte vector that is empty on
 * failure, and the comparison checks both sizes before it reads a pixel. Coverage and colour are
 * judged apart, and pixels next to an outline are left out of both.
 */
#include "kydDeferredFrameFixture.h"

#include "kernel/renderer/RendererMetaData.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRenderingContext.h"

#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace kyd::test {
namespace {

using SgV3 = Wm4::Vector3<float>;

// Both engines draw a square view of this size, which is why both frustums use an aspect ratio of
// 1. A frame is 256 * 256 * 4 = 262144 bytes.
constexpr int kSgSize = 256;
const Wm4::ColorRGB kSgGrey(0.6f, 0.6f, 0.6f);
const Wm4::ColorRGB kSgAmbient(0.25f, 0.25f, 0.25f);
// Travelling into the scene from the upper left, on the viewer's side.
const SgV3 kSgLightDirection(0.35f, -0.45f, -0.82f);

// Boxes and spheres side by side, none hiding another.
struct SgShape {
    // Chooses the builder: a sphere of radius `size`, or a box given `size` along its three axes.
    bool sphere;
    SgV3 centre;
    float size;
};
// The order matters: instance ids and material numbers are handed out along this table.
const SgShape kSgShapes[] = {
    {false, SgV3(-2.2f, 1.6f, 0.0f), 1.0f},
    {true, SgV3(1.9f, 1.7f, 0.5f), 1.2f},
    {true, SgV3(-1.8f, -1.9f, -0.5f), 1.3f},
    {false, SgV3(2.0f, -1.8f, 0.3f), 0.9f},
};

// The shapes as geometries under `parent`, matte grey, their materials
// numbered from `firstMaterial`. Without normals only the boxes, whose
// faces are flat either way, as a mesh read without normals comes.
std::vector<ox::oxGeometry*> sgAddShapes(ox::oxNode& parent, uint32_t firstMaterial, bool normals)
{
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    if (normals)
        layout.SetNormalChannels(3);
    std::vector<ox::oxGeometry*> shapes;
    uint32_t material = firstMaterial;
    for (const SgShape& shape : kSgShapes) {
        // The skip comes before a material number is taken, so the numbers stay consecutive.
        // Without normals and from 1, the two boxes get materials 1 and 2, not 1 and 4.
        if (!normals && shape.sphere)
            continue;
        ox::oxStandardMesh builder(layout, false, nullptr);
        ox::oxGeometry* geometry =
            shape.sphere ? builder.Sphere(48, 64, shape.size) : builder.Box(shape.size, shape.size, shape.size);
        // Turned so that three faces of each box show, each its own shade.
        Wm4::Matrix3<float> turn;
        turn.FromEulerAnglesXYZ(0.5f, 0.6f, 0.0f);
        geometry->editLocalTransform(true).SetRotate(turn);
        geometry->editLocalTransform(true).SetTranslate(shape.centre);
        ox::oxPointer<ox::oxMaterialState> state = new ox::oxMaterialState;
        state->setDiffuse(kSgGrey);
        // Without a specular part the shade does not depend on the view direction, so the engines
        // are compared on diffuse and ambient light alone.
        state->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
        state->setShininess(0.0f);
        state->setAlpha(1.0f);
        state->setMaterialId(material++);
        geometry->setMaterialState(state.get(), true);
        auto* metadata = new RendererMetaData;
        // Ids start at 1 because the geometry is pushed to the list only afterwards: the first
        // sees an empty list and gets 0 + 1.
        metadata->setInstanceId(oxDMInstanceId(uint32_t(shapes.size() + 1)));
        geometry->setMetadata(metadata);
        parent.attachChild(geometry);
        shapes.push_back(geometry);
    }
    return shapes;
}

// Adds the sun, and the ambient light only on request. The software scene takes the ambient as a
// light node, while the deferred scene is given the same colour through its scene node; with both
// in one scene it could count twice.
void sgAddLights(ox::oxNode& parent, bool withAmbientLight)
{
    auto* sun = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
    sun->setAmbient(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    sun->setDiffuse(Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
    sun->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    sun->setIntensity(1.0f);
    SgV3 direction = kSgLightDirection;
    // Normalised first, so that the position below lies exactly 100 units back along the light's
    // path.
    direction.Normalize();
    sun->setDirection(direction);
    sun->setPosition(-100.0f * direction);
    parent.attachChild(new ox::oxLightNode(sun));
    if (withAmbientLight) {
        auto* ambient = new ox::oxLight(ox::oxLight::LT_AMBIENT);
        ambient->setAmbient(kSgAmbient);
        ambient->setIntensity(1.0f);
        parent.attachChild(new ox::oxLightNode(ambient));
    }
}

bool sgIsBackground(const std::vector<uint8_t>& image, int x, int y)
{
    // Four bytes a pixel, rows without padding: pixel (3, 2) starts at (2 * 256 + 3) * 4 = 2060.
    // The caller keeps x and y inside the image.
    const uint8_t* p = &image[(std::size_t(y) * kSgSize + std::size_t(x)) * 4];
    // Background is pure blue within two levels a channel. The shapes are grey under grey light,
    // so their channels stay nearly equal and no shade of them passes this test.
    return p[0] <= 2 && p[1] <= 2 && p[2] >= 253;
}

// True when a pixel within one of (x, y) is covered differently from it.
bool sgNearSilhouette(const std::vector<uint8_t>& image, int x, int y)
{
    const bool here = sgIsBackground(image, x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            // Neighbours beyond the image are skipped, so the border of the frame does not count
            // as an outline by itself.
            if (nx >= 0 && ny >= 0 && nx < kSgSize && ny < kSgSize && sgIsBackground(image, nx, ny) != here)
                return true;
        }
    return false;
}

// The software engine's first sub-frame of the scene, RGBA rows bottom up,
// and the sample offset it was drawn with.
std::vector<uint8_t> sgSoftwareFrame(Wm4::Vector2<float>& sampleOffset, bool normals)
{
    // The settings file lives in a temporary folder, so the run neither reads nor changes a user's
    // settings.
    QTemporaryDir folder;
    TestApplication application;
    QSettings settings(folder.filePath(QStringLiteral("viewer.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("engine"), QStringLiteral("software"));
    settings.setValue(QStringLiteral("engine/coreNumber"), 2);
    // Opaque blue, the colour sgIsBackground looks for.
    settings.setValue(QStringLiteral("engine/backgroundColor"), QStringLiteral("#FF0000FF"));
    oxDMRenderer& renderer = application.renderer();
    if (!renderer.initializeRenderer(settings, &application))
        return {};
    // The analyser is switched off because the visible set is filled by hand below; the two must
    // not both write it.
    renderer.getSceneGraphAnalyzer().setControllerEnabled(false);
    auto* engine = dynamic_cast<ox::oxSoftwareRendererEngine*>(renderer.getEngine());
    std::vector<uint8_t> pixels;
    // Without the software engine, or without a screenshot, `pixels` stays empty, and the renderer
    // is still finalised on the way out.
    if (engine) {
        engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine->resizeContext(Wm4::Vector2<int>(kSgSize, kSgSize));
        engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kSgSize, kSgSize));
        ox::oxPointer<ox::oxCamera> camera = new ox::oxCamera;
        camera->SetFrame(SgV3(0.0f, 0.0f, 10.0f), SgV3(0.0f, 0.0f, -1.0f), SgV3(0.0f, 1.0f, 0.0f),
                         SgV3(1.0f, 0.0f, 0.0f));
        // The same numbers as deferredFrame uses; a change here must be made there too, or the
        // outlines part.
        camera->SetFrustum(45.0f, 1.0f, 1.0f, 40.0f);
        camera->updateMatrices();
        auto* cameraNode = new ox::oxCameraNode(camera.get());
        renderer.getAllFeaturesRoot()->attachChild(cameraNode);
        engine->setCameraNode(cameraNode);
        ox::oxPointer<ox::oxNode> models = new ox::oxNode;
        const std::vector<ox::oxGeometry*> shapes = sgAddShapes(*models, 1, normals);
        renderer.addAssembly(models.get());
        sgAddLights(*renderer.getAllFeaturesRoot(), true);
        // Brings transforms and bounds up to date before the shapes are listed as visible and
        // drawn.
        renderer.getScene()->UpdateGS(true);
        auto& visible = renderer.getSceneGraphAnalyzer().editVisibleSet();
        visible.assign(shapes.begin(), shapes.end());
        engine->getSoftwareContext()->sceneChanged = true;
        // A single update, because the comparison wants the first sub-frame and not an average
        // over several sample offsets.
        engine->updateEngine();
        // Read while the engine still exists; finalizeRenderer comes further down.
        sampleOffset = engine->getSoftwareContext()->subPixelOffset;
        ox::oxImage* shot = nullptr;
        if (engine->screenShot(shot) && shot) {
            // The screenshot hands its image over to the caller, so it is owned before its bytes
            // are copied.
            std::unique_ptr<ox::oxImage> owned(shot);
            pixels.assign(owned->GetData(), owned->GetData() + std::size_t(kSgSize) * kSgSize * 4);
        }
    }
    renderer.finalizeRenderer();
    return pixels;
}

// Adds the shared scene to the deferred fixture, using the fixture's camera, model root and
// material table, and holds the comparison both tests run.
class GLSoftwareAgainstDeferred : public GLDeferredFrameTest {
protected:
    // The deferred frame of the same scene: the scene's ambient colour
    // stands for the ambient light, which the deferred lighting reads there.
    std::vector<uint8_t> deferredFrame(bool normals)
    {
        engine().resizeContext(Wm4::Vector2<int>(kSgSize, kSgSize));
        engine().setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kSgSize, kSgSize));
        mCamera->SetFrustum(45.0f, 1.0f, 1.0f, 40.0f);
        mCamera->updateMatrices();
        const std::vector<ox::oxGeometry*> shapes = sgAddShapes(*mModels, mLastMaterial + 1, normals);
        // sgAddShapes numbered the materials from mLastMaterial + 1, and this loop counts up in
        // the same order, so each table entry carries the id its shape already has.
        for (ox::oxGeometry* shape : shapes)
            mTableMaterials.emplace_back(++mLastMaterial, shape->getMaterialState());
        sgAddLights(*renderer().getAllFeaturesRoot(), false);
        renderer().getScene()->setAmbiant(kSgAmbient);
        renderer().getScene()->UpdateGS(true);

        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Uploads the materials, marks the models dirty and draws, until the batch builder reports
        // no shape it could not render. The body runs at least once, and without a batch builder
        // the first frame is taken as it is.
        do {
            mMaterials->updateController(&context());
            for (const auto& [id, state] : mTableMaterials)
                mMaterials->setGPUMaterial(MaterialId(id), state.get());
            mMaterials->markGPUTableDirty();
            mMaterials->updateController(&context());
            renderer().getModelRoot()->setDirty(0x1009, true, false);
            engine().requestRedraw();
            engine().updateEngine();
            if (!batchBuilder() || batchBuilder()->getNonRenderableCount() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < limit);
        // A frame drawn while shapes were still loading compares nothing.
        if (batchBuilder() && batchBuilder()->getNonRenderableCount() > 0)
            return {};
        ox::oxImage* shot = nullptr;
        if (!engine().screenShot(shot) || !shot)
            return {};
        std::unique_ptr<ox::oxImage> owned(shot);
        return std::vector<uint8_t>(owned->GetData(), owned->GetData() + std::size_t(kSgSize) * kSgSize * 4);
    }
    void compareFrames(bool normals);
};

void GLSoftwareAgainstDeferred::compareFrames(bool normals)
{
    const std::vector<uint8_t> gl = deferredFrame(normals);
    // Starts at a value no sample position has, so that an offset left unset cannot pass for the
    // pixel centre.
    Wm4::Vector2<float> sampleOffset(-1.0f, -1.0f);
    const std::vector<uint8_t> software = sgSoftwareFrame(sampleOffset, normals);
    const std::size_t bytes = std::size_t(kSgSize) * kSgSize * 4;
    ASSERT_EQ(gl.size(), bytes) << "the deferred frame, every shape on the GPU";
    ASSERT_EQ(software.size(), bytes);
    // Sub-frame 0 samples the pixel centres, as the deferred frame does.
    EXPECT_FLOAT_EQ(sampleOffset.X(), 0.5f);
    EXPECT_FLOAT_EQ(sampleOffset.Y(), 0.5f);

    int coveredGL = 0;
    int coverageMismatches = 0;
    int interior = 0;
    int colourMismatches = 0;
    int worst = 0;
    // The software sample of pixel (x, y) is the deferred frame's of pixel
    // (x - 1, y - 1): the two grids are compared so aligned.
    for (int y = 1; y < kSgSize; ++y)
        for (int x = 1; x < kSgSize; ++x) {
            // The loops start at 1 so that this index cannot go below 0. Software (1, 1) meets
            // deferred (0, 0), and (255, 255) meets (254, 254), which makes 255 * 255 pairs.
            const int gx = x - 1;
            const int gy = y - 1;
            const bool glCovered = !sgIsBackground(gl, gx, gy);
            const bool swCovered = !sgIsBackground(software, x, y);
            coveredGL += glCovered ? 1 : 0;
            // An outline in either image excuses the pixel, since rounding in the two rasterisers
            // may settle an edge pixel differently.
            const bool edge = sgNearSilhouette(gl, gx, gy) || sgNearSilhouette(software, x, y);
            if (glCovered != swCovered && !edge)
                ++coverageMismatches;
            // Colours are compared only where both engines drew a shape, away from outlines;
            // elsewhere a blended or background colour would spoil the count.
            if (!glCovered || !swCovered || edge)
                continue;
            ++interior;
            const std::size_t glAt = (std::size_t(gy) * kSgSize + std::size_t(gx)) * 4;
            const std::size_t swAt = (std::size_t(y) * kSgSize + std::size_t(x)) * 4;
            int difference = 0;
            // The largest of the three channel differences counts and alpha is ignored. (100, 100,
            // 100) against (103, 109, 100) gives 9, which is above 8 and so a mismatch.
            for (std::size_t c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(gl[glAt + c]) - int(software[swAt + c])));
            worst = std::max(worst, difference);
            colourMismatches += difference > 8 ? 1 : 0;
        }
    // Recorded ahead of the checks, so the report holds the figures even when an assertion below
    // ends the test.
    RecordProperty("interior", interior);
    RecordProperty("colourMismatches", colourMismatches);
    RecordProperty("worstChannelDifference", worst);
    // Guards against two empty frames agreeing with each other. Of 65536 pixels more than 6553
    // must be covered with normals, and more than 3276 without, when only the two boxes are drawn.
    ASSERT_GT(coveredGL, kSgSize * kSgSize / (normals ? 10 : 20)) << "the shapes are drawn";
    EXPECT_EQ(coverageMismatches, 0) << "away from silhouettes, of " << coveredGL << " covered";
    ASSERT_GT(interior, 0);
    // At most one in a hundred may differ, rounded down: 5050 interior pixels allow 50, and fewer
    // than 100 allow none.
    EXPECT_LE(colourMismatches, interior / 100)
        << "of " << interior << " interior pixels; worst channel difference " << worst;
}

TEST_F(GLSoftwareAgainstDeferred, FirstSubFrameCoversAndShadesLikeTheDeferredFrame)
{
    compareFrames(true);
}

// A mesh without vertex normals is shaded with its face normals, not left out.
TEST_F(GLSoftwareAgainstDeferred, MeshesWithoutNormalsShowInBothEngines)
{
    compareFrames(false);
}

} // namespace
} // namespace kyd::test
