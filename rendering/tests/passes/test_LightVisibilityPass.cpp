/*
 * Drives the light visibility pass through a small pipeline without any drawing and checks which
 * lights it lists and which of them it flags visible. The rig puts the pass in front of a reader
 * that resolves the published list, then activates the configuration; each frame redraws the
 * pipeline with the rig's camera and scene. List and flags are separate matters: the list holds
 * lights collected from the scene and is rebuilt only under certain conditions, while the flags
 * depend on the mode variable, the light's settings and the view. Tests change the mode, the scene
 * or its dirty bits between frames and read the list straight from the pass.
 */
#include "rendering/passes/oxLightVisibilityPass.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/engine/oxPipelineVariables.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Reads the published light list the way the lighting passes do.
class oxTestVisibleLightsReader : public ox::oxOpenGLPass {
public:
    oxTestVisibleLightsReader() : ox::oxOpenGLPass("VisibleLightsReader") {}
    void run() override {}
    void inOutVariableResolution(ox::oxGenericPassPipelineCompileContext* context) override
    {
        // The resolution fills mLights with the address of the list itself, hence the cast to
        // void**. The reader sees later changes to the list without resolving again.
        ox::oxGenericPassPipeline::ResolveInputVariable(ox::pipelinevar::kVisibleLights,
                                                        ox::pipelinevar::kVisibleLightsType,
                                                        reinterpret_cast<void**>(&mLights), context, false);
    }
    ox::oxVisibleLights* mLights = nullptr;
};

// A camera at the origin looking down +z, 90 degrees each way, depth 1 to 100;
// a scene and a pipeline of the visibility pass and a reader, whose
// "LightPassType" the test sets.
struct LightVisibilityRig {
    explicit LightVisibilityRig(bool declareMode)
    {
        // Position, view direction, up and right. Right is -x because z cross y is -x, which keeps
        // the frame right-handed when looking down +z.
        camera.SetFrame(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(0, 0, 1), Wm4::Vector3<float>(0, 1, 0),
                        Wm4::Vector3<float>(-1, 0, 0));
        // The extents of -1 to 1 are measured on the near plane at distance 1, which gives 45
        // degrees to each side.
        camera.SetFrustum(-1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
        camera.updateMatrices();
        context.setCamera(&camera);
        context.mScene = scene.get();
        pass = new ox::oxLightVisibilityPass("LightVisibility");
        reader = new oxTestVisibleLightsReader;
        ox::oxGenericPassPipeline::Configuration configuration("lights");
        // The order matters: the visibility pass must declare its list before the reader resolves
        // it.
        configuration.pushPass(pass);
        configuration.pushPass(reader);
        // Has to precede activation, when the passes resolve their variables. Since the address of
        // mode is registered, a test can assign mode between frames without activating again.
        if (declareMode)
            pipeline.declareGlobalVariable(ox::pipelinevar::kLightPassType, ox::pipelinevar::kIntType, &mode, nullptr);
        EXPECT_TRUE(pipeline.addConfiguration(configuration, false));
        EXPECT_TRUE(pipeline.activateConfiguration("lights", true));
        // Shows that the reader got the pass's own list and not a copy.
        EXPECT_EQ(reader->mLights, &pass->getVisibleLights());
    }

    // The new light belongs to the light node, which in turn belongs to the parent. The returned
    // pointer is only borrowed and holds no reference.
    ox::oxLight* addLight(ox::oxNode* parent, ox::oxLight::LightType type, const std::string& name)
    {
        auto* light = new ox::oxLight(type);
        light->SetName(name);
        parent->attachChild(new ox::oxLightNode(light));
        return light;
    }

    void frame() { pipeline.draw(&context, false); }

    // Lists each entry in the pass's order, whether or not it is flagged visible.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const ox::oxVisibleLight& entry : pass->getVisibleLights())
            out.push_back(entry.light->GetName());
        return out;
    }

    int mode = 0;
    ox::oxCamera camera;
    ox::oxPointer<ox::oxScene> scene = new ox::oxScene;
    ox::oxOpenGLPassRenderingContext context;
    // Declared after mode, camera, scene and context. Members are destroyed in reverse order, so
    // the pipeline goes before the objects it was given pointers to.
    ox::oxGenericPassPipeline pipeline;
    ox::oxLightVisibilityPass* pass = nullptr;
    oxTestVisibleLightsReader* reader = nullptr;
};

struct LightKindRow {
    const char* name;
    ox::oxLight::LightType type;
    std::function<void(ox::oxLight&)> setup;
    bool visible[3]; // modes 0, 1, 2
};

// Places a light on the view axis. direction is +1 or -1 along z, farOn is 0 or 1, and with 1 the
// light reaches no further than farEnd: z = -50 with farEnd 2 covers -52 to -48, far from the view
// that starts at z = 1.
void placeLight(ox::oxLight& light, float z, float direction, float farOn, float farEnd)
{
    light.setPosition(Wm4::Vector3<float>(0, 0, z));
    light.setDirection(Wm4::Vector3<float>(0, 0, direction));
    light.setFarOn(farOn);
    light.setFarAttenuationEnd(farEnd);
}

} // namespace

TEST(LightVisibilityPass, ModesZeroToThreeOverTheLightKinds)
{
    // A bounding volume far behind the camera, around a light in front of it.
    ox::oxAttributes layout;
    layout.SetPositionChannels(3);
    ox::oxStandardMesh mesh(layout, false, nullptr);
    ox::oxPointer<ox::oxGeometry> behind = mesh.Sphere(4, 4, 1.0f);
    // Only the bound is moved, so the volume claims to lie at z = -100 while the light that uses
    // it shines at z = 10.
    behind->editModelBound().setCenter(Wm4::Vector3<float>(0, 0, -100));

    const LightKindRow rows[] = {
        {"point without far attenuation, behind",
         ox::oxLight::LT_POINT,
         [](ox::oxLight& l) { placeLight(l, -50, 1, 0, 2); },
         {true, true, true}},
        {"point in view",
         ox::oxLight::LT_POINT,
         [](ox::oxLight& l) { placeLight(l, 10, 1, 1, 2); },
         {true, true, true}},
        {"point behind the camera",
         ox::oxLight::LT_POINT,
         [](ox::oxLight& l) { placeLight(l, -50, 1, 1, 2); },
         {false, false, false}},
        {"point in view, volume behind",
         ox::oxLight::LT_POINT,
         [&behind](ox::oxLight& l) {
             // The range covers z = 5 to 15 and is in view, but the volume is not. Modes 0 and 1
             // go by the range and keep the light; mode 2 goes by the volume and rejects it.
             placeLight(l, 10, 1, 1, 5);
             l.setBoundingVolume(behind.get(), false);
         },
         {true, true, false}},
        {"spot into the view",
         ox::oxLight::LT_SPOT,
         [](ox::oxLight& l) {
             // Starts inside the view and points along it, so range and cone both overlap the
             // view.
             placeLight(l, 5, 1, 1, 20);
             l.setAngle(0.3f);
         },
         {true, true, true}},
        {"spot behind, pointing away",
         ox::oxLight::LT_SPOT,
         [](ox::oxLight& l) {
             // Points away from the camera and ends at z = -60, so no part of the cone comes near
             // the view.
             placeLight(l, -50, -1, 1, 10);
             l.setAngle(0.3f);
         },
         {false, false, false}},
        {"directional behind",
         ox::oxLight::LT_DIRECTIONAL,
         [](ox::oxLight& l) { placeLight(l, -50, -1, 1, 2); },
         {true, true, true}},
        {"ambient", ox::oxLight::LT_AMBIENT, [](ox::oxLight& l) { placeLight(l, 10, 1, 0, 2); }, {false, false, false}},
        {"switched off",
         ox::oxLight::LT_POINT,
         [](ox::oxLight& l) {
             // In front of the camera and without far attenuation, this light would be visible in
             // each mode; only the switch turns it off. The ignored light below is set up in the
             // same way.
             placeLight(l, 10, 1, 0, 2);
             l.setOn(false);
         },
         {false, false, false}},
        {"ignored",
         ox::oxLight::LT_POINT,
         [](ox::oxLight& l) {
             placeLight(l, 10, 1, 0, 2);
             l.forceIgnore(true);
         },
         {false, false, false}},
    };
    LightVisibilityRig rig(true);
    for (const LightKindRow& row : rows)
        row.setup(*rig.addLight(rig.scene.get(), row.type, row.name));
    const std::size_t count = std::size(rows);
    // Modes 3 and -1 lie outside the table. The list must keep its full length there, with each
    // flag false.
    for (int mode : {0, 1, 2, 3, -1}) {
        rig.mode = mode;
        rig.frame();
        const ox::oxVisibleLights& lights = rig.pass->getVisibleLights();
        ASSERT_EQ(lights.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            // The range test comes first and short-circuits, so the three-element array is never
            // indexed with 3 or -1.
            const bool expected = mode >= 0 && mode <= 2 && rows[i].visible[mode];
            // The lights come out in the order they were attached, which is what allows rows and
            // entries to share an index.
            EXPECT_EQ(lights[i].light->GetName(), rows[i].name);
            EXPECT_EQ(lights[i].visible, expected) << "case " << rows[i].name << ", mode " << mode;
        }
    }
    EXPECT_EQ(rig.pass->getStats(), "");
}

TEST(LightVisibilityPass, WithoutTheModeVariableTheRangeDecides)
{
    LightVisibilityRig rig(false);
    // Covers z = 8 to 12, inside the view. The second light covers -52 to -48, behind the camera,
    // so the result is the one expected from a range test.
    placeLight(*rig.addLight(rig.scene.get(), ox::oxLight::LT_POINT, "near"), 10, 1, 1, 2);
    placeLight(*rig.addLight(rig.scene.get(), ox::oxLight::LT_POINT, "behind"), -50, 1, 1, 2);
    rig.frame();
    ASSERT_EQ(rig.pass->getVisibleLights().size(), 2u);
    EXPECT_TRUE(rig.pass->getVisibleLights()[0].visible);
    EXPECT_FALSE(rig.pass->getVisibleLights()[1].visible);

    // No root: the frame is skipped and the flags stay.
    rig.context.mScene = nullptr;
    rig.frame();
    EXPECT_TRUE(rig.pass->getVisibleLights()[0].visible);
}

TEST(LightVisibilityPass, IgnoredSubtreesAreLeftOutHiddenOnesCollected)
{
    LightVisibilityRig rig(true);
    ox::oxNode* hidden = new ox::oxNode;
    ox::oxNode* ignored = new ox::oxNode;
    rig.scene->attachChild(hidden);
    rig.scene->attachChild(ignored);
    // Attached after the two nodes. The walk goes through the scene's children in order and down
    // into each one, so the light below the hidden node comes out before this one.
    rig.addLight(rig.scene.get(), ox::oxLight::LT_DIRECTIONAL, "top");
    rig.addLight(hidden, ox::oxLight::LT_DIRECTIONAL, "below hidden");
    rig.addLight(ignored, ox::oxLight::LT_DIRECTIONAL, "below ignored");
    hidden->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    ignored->forceIgnore(true, false, false);
    rig.frame();
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"below hidden", "top"})) << "walk order";
    EXPECT_TRUE(rig.pass->getVisibleLights()[0].visible) << "a hidden node's light still shines";
}

TEST(LightVisibilityPass, ListIsRebuiltOnLightChangesOnlyAndHoldsItsLights)
{
    LightVisibilityRig rig(true);
    ox::oxLight* first = rig.addLight(rig.scene.get(), ox::oxLight::LT_DIRECTIONAL, "first");
    rig.frame();
    ASSERT_EQ(rig.names(), (std::vector<std::string>{"first"}));
    // The list holds a counted reference, so an entry stays usable even when its node has left the
    // scene.
    EXPECT_EQ(first->GetReferences(), 2) << "the node's and the list's";

    // Unchanged lights: a light node taken out without the root being told
    // stays listed, and alive.
    rig.scene->Clean_Flags();
    rig.scene->removeChildAt(0);
    // Node and light node are gone; the one reference left is the list's.
    EXPECT_EQ(first->GetReferences(), 1);
    rig.addLight(rig.scene.get(), ox::oxLight::LT_DIRECTIONAL, "second");
    // Neither of these bits may trigger a rebuild. The scene now contains only "second", so a
    // wrong rebuild would show up at once in the names.
    for (uint32_t bits : {0x1u, 0x8u}) {
        rig.scene->Clean_Flags();
        rig.scene->setDirty(bits, false, false);
        rig.frame();
        EXPECT_EQ(rig.names(), (std::vector<std::string>{"first"})) << "bits " << bits;
        EXPECT_TRUE(rig.pass->getVisibleLights()[0].visible);
    }
    // Either of these bits makes the pass walk the scene again, which drops "first" and its
    // reference and picks up "second".
    for (uint32_t bits : {0x2u, 0x20u}) {
        rig.scene->Clean_Flags();
        rig.scene->setDirty(bits, false, false);
        rig.frame();
        EXPECT_EQ(rig.names(), (std::vector<std::string>{"second"})) << "bits " << bits;
    }

    // An empty list is walked again every frame.
    rig.scene->removeChildAt(0);
    rig.scene->Clean_Flags();
    // Forces one rebuild of the scene that is now without lights, to bring the list to empty.
    rig.scene->setDirty(0x2, false, false);
    rig.frame();
    EXPECT_TRUE(rig.pass->getVisibleLights().empty());
    rig.scene->Clean_Flags();
    rig.addLight(rig.scene.get(), ox::oxLight::LT_POINT, "third");
    // Removes the flags set by attaching "third". With no dirty bit left, only the empty list can
    // be the reason for the new walk.
    rig.scene->Clean_Flags();
    rig.frame();
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"third"}));
}
