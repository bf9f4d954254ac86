/*
 * Checks the material manager's two jobs: pulsing the highlight of the selection and keeping a GPU
 * table of material values. The tests call updateController as a frame would, with a rendering
 * context whose elapsed time advances the pulse; the same call creates and uploads the table. A
 * manager constructed with true works without the table, and one constructed with false needs a GL
 * context on its first update. The redraw tests also need a started system, a selected part and a
 * power source that they set themselves.
 */
#include "../application/kydTestApplication.h"
#include "../selection/kydSelectionFixture.h"

#include "kernel/materials/kydMaterialManager.h"

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "system/oxPowerStatus.h"
#include "system/testsupport/oxTestFullStart.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <limits>

namespace kyd {
namespace {

using test::TestApplication;

void expectColour(const Wm4::ColorRGB& actual, const Wm4::ColorRGB& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", channel " << i;
}

TEST(MaterialPulse, ARoundOf1024MillisecondsDrivesTheHighlight)
{
    TestApplication application;
    kydMaterialManager manager(&application, true);
    ox::oxGenericRenderingContext context;
    // A quarter of the 1024 ms round passes with each update. The pulse thus goes from 0.95 to its
    // low of 0.90 at 512 ms, back through 0.95, and reaches 1.0 when the round closes.
    context.mElapsedTime = 256;
    const float expected[] = {0.95f, 0.90f, 0.95f, 1.0f};
    for (float pulse : expected) {
        manager.updateController(&context);
        EXPECT_NEAR(manager.getPulse(), pulse, 1e-5f);
        // The diffuse colour follows the pulse at half strength and the emissive one in full: a
        // pulse of 0.90 gives 0.95 times the highlight colour and a grey of 0.45.
        expectColour(manager.getHighlightMaterial()->getDiffuse(),
                     kydMaterialManager::HighlightColor() * (0.5f * pulse + 0.5f), "diffuse");
        expectColour(manager.getHighlightMaterial()->getEmissive(), Wm4::ColorRGB(0.5f, 0.5f, 0.5f) * pulse,
                     "emissive");
    }
    EXPECT_EQ(manager.getGPUTextureBuffer(), nullptr) << "no table for the software engine";
    EXPECT_EQ(manager.getMaxGPUMaterial(), 0u);

    manager.setPulseEnabled(false);
    // Switching the pulse off sets the fixed value at once, without an update. It leads to the
    // diffuse factor below: 0.5 * 0.975 + 0.5 = 0.9875.
    EXPECT_FLOAT_EQ(manager.getPulse(), 0.975f);
    manager.updateController(&context);
    manager.updateController(&context);
    EXPECT_FLOAT_EQ(manager.getPulse(), 0.975f) << "frozen while screenshots are taken";
    expectColour(manager.getHighlightMaterial()->getDiffuse(), kydMaterialManager::HighlightColor() * 0.9875f,
                 "frozen diffuse");
}

// A test engine drawing an empty scene, with the rendering context the
// material manager's controller is given each frame.
struct EngineOnScene {
    // EveryFrame lets the engine compute a new frame although the previous one was not consumed,
    // which the tests that draw many frames in a row depend on.
    enum Pace { WhenConsumed, EveryFrame };
    explicit EngineOnScene(Pace pace = WhenConsumed)
    {
        if (pace == EveryFrame)
            engine.setComputeFrameOnlyIfPreviousWasConsumed(false);
        engine.setScene(scene.get());
        context.mEngine = &engine;
    }
    // Members are destroyed in reverse order, the scene pointer before the engine, so the engine
    // is detached from the scene first.
    ~EngineOnScene() { engine.setScene(nullptr); }
    // The context points at the engine of this very object; a copy would go on pointing at the
    // engine of the original.
    EngineOnScene(const EngineOnScene&) = delete;
    EngineOnScene& operator=(const EngineOnScene&) = delete;

    ox::test::oxTestEngine engine;
    ox::oxPointer<ox::oxScene> scene = new ox::oxScene;
    ox::oxGenericRenderingContext context;
};

TEST(MaterialPulse, NoSelectionAsksForNoRedraw)
{
    TestApplication application;
    kydMaterialManager manager(&application, true);
    EngineOnScene view;
    // The flags are not cleared here, so the bit is compared with its earlier state and not with
    // zero.
    const uint32_t before = view.scene->getDirtinessFlags();
    manager.updateController(&view.context);
    EXPECT_EQ(view.scene->getDirtinessFlags() & 0x200u, before & 0x200u);
    EXPECT_FALSE(view.engine.isHighlightRedrawRequested());
}

class GLMaterialTable : public ox::test::oxTestGL {};

TEST_F(GLMaterialTable, SlotsHoldShadingAndSlotZeroStaysFree)
{
    TestApplication application;
    kydMaterialManager manager(&application, false);
    EXPECT_EQ(manager.getGPUTextureBuffer(), nullptr) << "made on the first frame, with the context";
    EXPECT_EQ(manager.getMaxGPUMaterial(), 0u);
    ox::oxGenericRenderingContext context;
    manager.updateController(&context);
    ASSERT_NE(manager.getGPUTextureBuffer(), nullptr);
    // The figures belong together: 128 materials of two pixels make a row 256 pixels wide, and
    // 32768 materials fill 256 such rows.
    EXPECT_EQ(manager.getMaxGPUMaterial(), 32768u);
    EXPECT_EQ(manager.getPixelsPerMaterial(), 2);
    EXPECT_EQ(manager.getMaterialsPerRow(), 128);

    struct Row {
        const char* name;
        Wm4::ColorRGB emissive;
        float selfIllumination;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Self-illumination is the emissive strength times 0.99, so 1 gives 0.99 and 0.5 gives 0.495.
    // A negative emissive ends at 0 and NaN at the upper end, so no NaN reaches the table.
    const Row rows[] = {
        {"white emissive", {1, 1, 1}, 0.99f},
        {"grey emissive", {0.5f, 0.5f, 0.5f}, 0.495f},
        {"black emissive", {0, 0, 0}, 0.0f},
        {"negative emissive", {-1, 0, 0}, 0.0f},
        {"NaN emissive", {nan, 0, 0}, 0.99f},
    };
    // This is the table's copy in main memory, so slots can be checked right after setGPUMaterial,
    // without an upload.
    const auto* data = reinterpret_cast<const float*>(manager.getGPUTextureBuffer()->getData());
    uint32_t id = 1;
    for (const Row& row : rows) {
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
        material->setDiffuse(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
        material->setEmissive(row.emissive);
        material->setSpecular(Wm4::ColorRGB(1, 1, 1));
        material->setSpecularLevel(0.2f);
        material->setShininess(100.0f);
        manager.setGPUMaterial(MaterialId(id), material.get());
        // A slot is two RGBA pixels, or eight floats, and is found by the id alone: id 1 starts at
        // float 8, id 5 at float 40.
        const float* slot = data + 8 * id;
        // The first pixel holds the diffuse colour and the self-illumination; the second holds the
        // specular colour times its level, here 1 * 0.2, and the shininess.
        const float expected[] = {0.1f, 0.2f, 0.3f, row.selfIllumination, 0.2f, 0.2f, 0.2f, 100.0f};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(slot[i], expected[i], 1e-6f) << "case " << row.name << ", float " << i;
        ++id;
    }

    // Writing to id 0 must have no effect: a red diffuse would show as 1 in the first float.
    ox::oxPointer<ox::oxMaterialState> red = new ox::oxMaterialState;
    red->setDiffuse(Wm4::ColorRGB(1, 0, 0));
    manager.setGPUMaterial(MaterialId(0), red.get());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(data[i], 0.0f) << "slot 0 is the highlight's, float " << i;

    manager.markGPUTableDirty();
    manager.updateController(&context);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the upload";
}

// The texture as the GPU holds it (16-bit floats, read back as floats).
std::vector<float> readBack(const ox::oxGPUTextureBuffer& table)
{
    // Four floats a pixel; the cast comes first so that the product is computed as size_t.
    std::vector<float> texels(size_t(table.getGPUTexWidth()) * table.getGPUTexHeight() * 4);
    glBindTexture(GL_TEXTURE_2D, table.getGPUTexId());
    // Sixteen bytes a pixel keep each row a multiple of GL's pack alignment, so the rows come back
    // without padding and a slot can be addressed as id * 8.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

TEST_F(GLMaterialTable, IdsPastTheFirstTableGetASlotAfterUpload)
{
    TestApplication application;
    kydMaterialManager manager(&application, false);
    ox::oxPointer<ox::oxMaterialState> early = new ox::oxMaterialState;
    early->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
    // No table exists yet, so the manager has to keep this value until the first update creates
    // one.
    manager.setGPUMaterial(MaterialId(3), early.get());
    ox::oxPointer<ox::oxMaterialState> late = new ox::oxMaterialState;
    late->setDiffuse(Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
    late->setEmissive(Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
    late->setSpecular(Wm4::ColorRGB(1, 1, 1));
    late->setSpecularLevel(0.5f);
    late->setShininess(8.0f);
    // This id lies past the 32768 slots of the usual first table, so the table has to come out
    // larger.
    manager.setGPUMaterial(MaterialId(40000), late.get());

    ox::oxGenericRenderingContext context;
    manager.updateController(&context);
    ASSERT_NE(manager.getGPUTextureBuffer(), nullptr);
    EXPECT_GT(manager.getMaxGPUMaterial(), 40000u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<float> texels = readBack(*manager.getGPUTextureBuffer());
    struct Row {
        const char* name;
        uint32_t id;
        float slot[8];
    };
    // The early material sets only its diffuse colour, and its other five floats are expected to
    // be 0. The late one gives 0.5 * 0.99 = 0.495 for self-illumination and 1 * 0.5 for specular.
    const Row rows[] = {
        {"written before the table existed", 3, {0.25f, 0.5f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"past the first 32768", 40000, {0.5f, 0.25f, 1.0f, 0.495f, 0.5f, 0.5f, 0.5f, 8.0f}},
    };
    for (const Row& row : rows) {
        // Guards the reads below: slot 40000 ends at float 320008, which must lie within the
        // texture.
        ASSERT_LE(size_t(row.id) * 8 + 8, texels.size()) << "case " << row.name;
        // The tolerance is wider than for the copy in main memory because 16-bit floats round:
        // 0.495 is not exact, and its neighbours are about 0.00024 apart.
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(texels[size_t(row.id) * 8 + size_t(i)], row.slot[i], 2e-3f)
                << "case " << row.name << ", float " << i;
    }
    EXPECT_EQ(manager.getMaterialsPerRow() * 2, int(manager.getGPUTextureBuffer()->getGPUTexWidth()));
}

// A material edited while the model is shown: the slot reaches the card with
// the next frame, without the editor having to know about the table.
TEST_F(GLMaterialTable, ASlotWrittenOnceTheTableIsUpReachesTheCardWithTheNextFrame)
{
    TestApplication application;
    kydMaterialManager manager(&application, false);
    ox::oxGenericRenderingContext context;
    // The table is created before the material is written, so the value can only reach the card
    // through a later upload.
    manager.updateController(&context);
    ASSERT_NE(manager.getGPUTextureBuffer(), nullptr);
    ox::oxPointer<ox::oxMaterialState> edited = new ox::oxMaterialState;
    edited->setDiffuse(Wm4::ColorRGB(0.125f, 0.75f, 0.5f));
    manager.setGPUMaterial(MaterialId(5), edited.get());
    // Unlike the slot test above, nothing calls markGPUTableDirty here; setGPUMaterial itself has
    // to bring about the upload.
    manager.updateController(&context);
    const std::vector<float> texels = readBack(*manager.getGPUTextureBuffer());
    const float expected[] = {0.125f, 0.75f, 0.5f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(texels[5 * 8 + size_t(i)], expected[i], 2e-3f) << "float " << i;
}

// The selection reduces on the concurrent pool, which needs the started system.
class MaterialPulseOnPower : public ox::test::oxTestFullStart {};

TEST_F(MaterialPulseOnPower, NoRedrawOnBattery)
{
    // The pulse only matters with something selected: one placed part.
    test::SelectionScene model;
    TestApplication& application = model.application();
    const oxDMInstanceId part = model.addInstance(model.addComponent(), oxDMInstanceId(), {});
    kydMaterialManager manager(&application, true);
    application.editSelection().setSelectionInstances({part}, Qt::NoModifier, false, false);
    // With an empty selection the rows that expect no redraw would pass whatever the power supply.
    ASSERT_FALSE(application.getSelection().isEmpty());
    struct Row {
        const char* name;
        ox::oxPowerStatus status;
        bool redraw;
    };
    // The charge alone does not decide: at 40 percent an unknown supply holds the redraw back,
    // while mains allows it.
    const Row rows[] = {
        {"on battery", {ox::oxPowerStatus::OnBattery, 90}, false},
        {"unknown supply, low charge", {ox::oxPowerStatus::UnknownSource, 40}, false},
        {"on mains", {ox::oxPowerStatus::OnMains, 40}, true},
    };
    for (const Row& row : rows) {
        application.renderer().setPowerStatusSource([status = row.status] { return status; });
        // A new view for each row, so a highlight request from one row cannot be taken for the
        // next one's.
        EngineOnScene view;
        view.scene->Clean_Flags();
        manager.updateController(&view.context);
        EXPECT_EQ(view.engine.isHighlightRedrawRequested(), row.redraw) << "case " << row.name;
        // The bit stays clear on mains too, where a redraw is asked for: the request goes to the
        // engine and not through the scene's flags.
        EXPECT_EQ(view.scene->getDirtinessFlags() & 0x200u, 0u) << "case " << row.name;
    }
}

// The table needs a GL context; the selection the started system.
class GLMaterialPulse : public ox::test::oxTestGL {
protected:
    void SetUp() override
    {
        // The GL context is made before the system starts, and TearDown goes the other way, so the
        // system ends while the context still exists.
        oxTestGL::SetUp();
        mSystem = std::make_unique<ox::test::oxTestLogCapture>(ox::InitType::SystemFull);
    }
    void TearDown() override
    {
        mSystem.reset();
        oxTestGL::TearDown();
    }
    std::unique_ptr<ox::test::oxTestLogCapture> mSystem;
};

TEST_F(GLMaterialPulse, ThePulseAsksForAFrameAtMostEveryFortyMilliseconds)
{
    test::SelectionScene model;
    TestApplication& application = model.application();
    const oxDMInstanceId part = model.addInstance(model.addComponent(), oxDMInstanceId(), {});
    application.editSelection().setSelectionInstances({part}, Qt::NoModifier, false, false);
    ASSERT_FALSE(application.getSelection().isEmpty());
    // Mains power keeps the battery rule from suppressing the requests that are being timed.
    application.renderer().setPowerStatusSource([] { return ox::oxPowerStatus{ox::oxPowerStatus::OnMains, 100}; });
    // Both engines, with the table (deferred) and without (software), are
    // asked for a frame of the highlight alone: a change mark would have
    // either walk the scene again.
    for (const bool noGpuTable : {true, false}) {
        SCOPED_TRACE(noGpuTable ? "software engine" : "deferred engine");
        kydMaterialManager manager(&application, noGpuTable);
        EngineOnScene view(EngineOnScene::EveryFrame);
        std::vector<int> asked;
        // Ticks of the viewer's 15 ms frame timer, the first at once.
        for (int tick = 0; tick < 10; ++tick) {
            view.context.mElapsedTime = tick == 0 ? 0 : 15;
            view.scene->Clean_Flags();
            // Read before the update, so that a request still pending from an earlier tick is not
            // recorded as a new one.
            const bool wasRequested = view.engine.isHighlightRedrawRequested();
            manager.updateController(&view.context);
            const bool marked = (view.scene->getDirtinessFlags() & 0x200u) != 0;
            const bool requested = view.engine.isHighlightRedrawRequested() && !wasRequested;
            EXPECT_FALSE(marked) << "the scene marked at tick " << tick;
            // A mark on the scene would count as asking too, so the list shows the rhythm
            // whichever way the frame is requested.
            if (marked || requested)
                asked.push_back(tick);
            // Drawing the frame answers the request, so the next one can be seen as a change from
            // not requested to requested.
            if (requested)
                view.engine.updateEngine();
        }
        // With ticks 15 ms apart, 30 ms is too soon and 45 ms is the first tick past the 40 ms
        // limit, hence every third tick.
        EXPECT_EQ(asked, (std::vector<int>{0, 3, 6, 9}));
    }
}

// Replaces the manager's processor clock with a counter, so the cost of a frame is an exact number
// instead of a measurement and the waiting times can be predicted to the tick.
TEST_F(GLMaterialPulse, ThePulseWaitsLongerAfterDearerFramesButNeverLetsTheViewRest)
{
    test::SelectionScene model;
    TestApplication& application = model.application();
    const oxDMInstanceId part = model.addInstance(model.addComponent(), oxDMInstanceId(), {});
    application.editSelection().setSelectionInstances({part}, Qt::NoModifier, false, false);
    application.renderer().setPowerStatusSource([] { return ox::oxPowerStatus{ox::oxPowerStatus::OnMains, 100}; });
    struct Row {
        int64_t frameMicroseconds;
        std::vector<int> asked;
    };
    // 4 % of a processor: 0.5 ms a frame keeps the 40 ms floor, 4 ms waits
    // 100 ms, 20 ms would wait half a second and waits 225, within the
    // 250 ms after which a view rests.
    const std::vector<Row> rows = {
        {500, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27}}, {4000, {0, 7, 14, 21, 28}}, {20000, {0, 15}}};
    // In ticks, a wait of 100 ms ends at the seventh, 105 ms after the last frame. A wait of 225
    // ms is exactly fifteen ticks, and the request after that would fall on tick 30, just past the
    // loop.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.frameMicroseconds << " us a frame");
        // A new manager for each row, so the frame costs and waiting time of one row do not carry
        // over to the next.
        kydMaterialManager manager(&application, false);
        int64_t processor = 0;
        manager.setProcessorClock([&processor] { return processor; });
        EngineOnScene view(EngineOnScene::EveryFrame);
        std::vector<int> asked;
        for (int tick = 0; tick < 30; ++tick) {
            view.context.mElapsedTime = tick == 0 ? 0 : 15;
            const bool wasRequested = view.engine.isHighlightRedrawRequested();
            manager.updateController(&view.context);
            if (view.engine.isHighlightRedrawRequested() && !wasRequested) {
                asked.push_back(tick);
                view.engine.updateEngine();
                // The counter is in microseconds and moves only when a frame was drawn, so idle
                // ticks cost nothing: in the second row each frame adds 4000, or 4 ms.
                processor += row.frameMicroseconds;
            }
        }
        EXPECT_EQ(asked, row.asked);
    }
}

} // namespace
} // namespace kyd
