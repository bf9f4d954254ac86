/*
 * Checks the controllers that animate single float values: a light's intensity, and a material's
 * emissive colour and alpha. The update tests set keys, call Update and read the light or material
 * back, including cases where nothing may be written. The stream tests save a controller alone and
 * reload it, or load a record with unsuitable array links. The last test builds a small scene and
 * checks which controllers an action gathers from its nodes and render states, and in what order.
 */
#include "scenegraph/animation/oxActionAnimation.h"
#include "scenegraph/animation/oxLightKeyFrameController.h"
#include "scenegraph/animation/oxMaterialKeyFrameController.h"
#include "scenegraph/animation/oxTextureKeyFrameController.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using ox::test::kV401;
using ox::test::kV630;

namespace {

using MatChannel = oxMaterialKeyFrameController::Channel;

// Gives the channel two keys, 0 at time 0 and the given value at time 2, so an update at time 1
// yields half of it.
void giveMaterialChannel(oxMaterialKeyFrameController& c, MatChannel channel, float last)
{
    c.times(channel) = test::makeFloatArray({0.0f, 2.0f});
    c.data(channel) = test::makeFloatArray({0.0f, last});
}

// Saves one controller alone, checks that the records fill their declared
// size exactly, and loads it back.
template <class T>
oxPointer<T> roundTripAlone(T* controller, uint32_t version, int64_t ownBytes, const char* name)
{
    // The checks in this helper are EXPECT because ASSERT macros return without a value and cannot
    // be used in a function that returns one. Callers must therefore test the result for null.
    oxBaseStream sizes;
    sizes.SetVersion(oxStreamVersion::fromPacked(version));
    // Subtracting the oxObject part leaves the controller's own bytes. Light has two array links
    // and material four, which at 8 bytes each accounts for 61 against 77.
    EXPECT_EQ(controller->GetDiskUsed(sizes) - controller->oxObject::GetDiskUsed(sizes), ownBytes) << name;
    oxBaseStream save;
    save.SetVersion(oxStreamVersion::fromPacked(version));
    save.InsertTopLevel(controller);
    char* buffer = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(save.Save(buffer, size)) << name << ": the records fill their declared size";
    if (!buffer)
        return nullptr;
    std::vector<char> bytes(buffer, buffer + size);
    delete[] buffer;
    oxBaseStream load;
    load.SetVersion(oxStreamVersion::fromPacked(version));
    EXPECT_TRUE(load.Load(bytes.data(), bytes.size())) << name;
    if (load.GetObjectCount() != 1)
        return nullptr;
    // Takes a reference before the stream drops its objects; in the other order the controller
    // could be gone before it is returned.
    oxPointer<T> back = oxStaticCast<T>(load.GetObjectAt(0));
    load.RemoveAllToLevel();
    return back;
}

// A single triangle, just enough geometry to carry the render states that the collection test
// scans.
class ScalarKeyMesh : public oxTriMesh {
public:
    ScalarKeyMesh()
        : oxTriMesh(test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, test::oxTestMeshLayout{}),
                    test::makeTestIndices({0, 1, 2}), false, -2)
    {}
};

} // namespace

TEST(ScalarKeyFrameUpdate, LightIntensityFollowsItsKeys)
{
    oxPointer<oxLightNode> node = new oxLightNode(new oxLight(oxLight::LT_POINT));
    oxLightKeyFrameController c;
    c.maxTime = 2.0;
    // The controller is a local variable, so it is pointed at the node with SetObject; attaching
    // it would make the node hold a reference to an object on the stack.
    c.SetObject(node.get());
    c.intensityTimes() = test::makeFloatArray({0.0f, 2.0f});
    c.intensityData() = test::makeFloatArray({0.0f, 1.0f});
    // Time 0.5 is a quarter of the way from 0 to 2, so intensity becomes 0.25.
    ASSERT_TRUE(c.Update(0.5));
    EXPECT_FLOAT_EQ(node->GetLight()->getIntensity(), 0.25f);

    // Values fewer than times: nothing is written, the gate still passes.
    c.intensityData() = test::makeFloatArray({0.9f});
    // There is one value for two times, so the channel is skipped and the earlier 0.25 stays;
    // neither 0.9 nor a blend may appear.
    ASSERT_TRUE(c.Update(1.0));
    EXPECT_FLOAT_EQ(node->GetLight()->getIntensity(), 0.25f);

    // A controlled object of another class is left alone.
    c.intensityData() = test::makeFloatArray({0.0f, 1.0f});
    oxPointer<oxNode> plain = new oxNode;
    c.SetObject(plain.get());
    EXPECT_TRUE(c.Update(1.5));
    // A light node without a light is of the right class but has nothing to write to. Update must
    // still pass, and each call here uses a later time so that the gate does not refuse it.
    oxPointer<oxLightNode> empty = new oxLightNode(nullptr);
    c.SetObject(empty.get());
    EXPECT_TRUE(c.Update(1.75));
}

TEST(ScalarKeyFrameUpdate, MaterialChannelsWriteEmissiveAndAlphaApart)
{
    oxPointer<oxMaterialState> material = new oxMaterialState;
    material->setAlpha(0.75f);
    oxMaterialKeyFrameController c;
    c.maxTime = 2.0;
    c.SetObject(material.get());
    giveMaterialChannel(c, oxMaterialKeyFrameController::SELF_ILLUM, 1.0f);
    // Halfway between 0 and 1, the single float is written to all three emissive components.
    ASSERT_TRUE(c.Update(1.0));
    EXPECT_EQ(material->getEmissive(), Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(material->getAlpha(), 0.75f) << "no opacity keys, no alpha write";

    // Only the times are cleared; the data stay. Such a channel is skipped here, unlike the
    // keyframe controller's, which falls back to key 0. That key holds 0 and would turn the
    // emissive colour black.
    c.times(oxMaterialKeyFrameController::SELF_ILLUM) = nullptr;
    giveMaterialChannel(c, oxMaterialKeyFrameController::OPACITY, 0.5f);
    // A colour the keys could not produce, since its components differ, so any emissive write
    // would be noticed.
    material->setEmissive(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    ASSERT_TRUE(c.Update(2.0));
    EXPECT_FLOAT_EQ(material->getAlpha(), 0.5f);
    EXPECT_EQ(material->getEmissive(), Wm4::ColorRGB(0.1f, 0.2f, 0.3f)) << "opacity keys leave the emissive colour";

    // A clone keeps the timing settings but animates nothing.
    oxRttiInterface* cloned = nullptr;
    // The arrays are not carried over, in contrast to the keyframe controller, whose clone shares
    // them. A material clone needs new keys before it can animate.
    ASSERT_TRUE(c.Clone(cloned));
    oxPointer<oxMaterialKeyFrameController> clone = oxStaticCast<oxMaterialKeyFrameController>(cloned);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->maxTime, 2.0);
    EXPECT_EQ(clone->data(oxMaterialKeyFrameController::OPACITY).get(), nullptr);
    oxPointer<oxTextureState> wrongTarget = new oxTextureState;
    oxRttiInterface* wrong = wrongTarget.get();
    EXPECT_FALSE(c.Clone(wrong));
}

TEST(ScalarKeyFrameStream, RoundTripsAtEachVersionWithDeclaredSizes)
{
    test::ensureSceneTestFactories();
    for (uint32_t version : {kV401, kV630}) {
        const std::string at = "version " + std::to_string(version);
        oxPointer<oxLightKeyFrameController> light = new oxLightKeyFrameController;
        light->maxTime = 3.0;
        light->repeatType = oxController::RT_WRAP;
        light->intensityTimes() = test::makeFloatArray({0.0f, 3.0f});
        light->intensityData() = test::makeFloatArray({0.5f, 1.0f});
        oxPointer<oxLightKeyFrameController> lightBack = roundTripAlone(light.get(), version, 61, at.c_str());
        ASSERT_NE(lightBack, nullptr) << at;
        EXPECT_TRUE(lightBack->Equals(light.get())) << at;
        ASSERT_NE(lightBack->intensityData().get(), nullptr) << at;
        EXPECT_EQ(lightBack->intensityData()->GetData()[1], 1.0f) << at;

        oxPointer<oxMaterialKeyFrameController> material = new oxMaterialKeyFrameController;
        material->maxTime = 2.0;
        // Only opacity gets keys, so the stream has to keep an empty channel null next to a filled
        // one.
        giveMaterialChannel(*material, oxMaterialKeyFrameController::OPACITY, 0.25f);
        oxPointer<oxMaterialKeyFrameController> materialBack =
            roundTripAlone(material.get(), version, 77, at.c_str());
        ASSERT_NE(materialBack, nullptr) << at;
        EXPECT_TRUE(materialBack->Equals(material.get())) << at;
        EXPECT_EQ(materialBack->times(oxMaterialKeyFrameController::SELF_ILLUM).get(), nullptr) << at;
        ASSERT_NE(materialBack->data(oxMaterialKeyFrameController::OPACITY).get(), nullptr) << at;
        EXPECT_EQ(materialBack->data(oxMaterialKeyFrameController::OPACITY)->GetData()[1], 0.25f) << at;
    }
}

// A record whose array links name arrays of the wrong element type: the
// links resolve to null and the controller animates nothing.
TEST(ScalarKeyFrameStream, ArraysOfAnotherTypeResolveToNull)
{
    test::ensureSceneTestFactories();
    test::oxTestRecordWriter w(kV630);
    w.header28("VEB 6.30");
    w.topLevel();
    w.record("ox.oxLightKeyFrameController", 0x20, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        test::oxTestControllerFields fields;
        fields.maxTime = 2.0;
        test::writeControllerPart(r, fields);
        // Both links, times and data, name the same two-component array, so each has to be turned
        // down separately.
        r.u64(0x30);
        r.u64(0x30);
    });
    w.record("oxCore.oxVector2fArray", 0x30, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(1);
        r.f32(0.5f);
        r.f32(0.25f);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(w.bytes(), loaded));
    oxLightKeyFrameController* c = nullptr;
    for (const oxPointer<oxObject>& object : loaded)
        if (!c)
            c = oxStaticCast<oxLightKeyFrameController>(object.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->intensityTimes().get(), nullptr);
    EXPECT_EQ(c->intensityData().get(), nullptr);
    // With both arrays null the update has nothing to write, yet the gate still lets it through.
    EXPECT_TRUE(c->Update(1.0));
}

TEST(ScalarKeyFrameCollection, StatesOfGeometriesAndLightsArePlayed)
{
    oxPointer<oxNode> root = new oxNode;
    ScalarKeyMesh* mesh = new ScalarKeyMesh;
    root->attachChild(mesh);
    oxMaterialState* material = new oxMaterialState;
    // The material state is set before the texture state, and the expected order of the collected
    // controllers below follows that.
    mesh->setMaterialState(material, false);
    oxMaterialKeyFrameController* materialController = new oxMaterialKeyFrameController;
    materialController->maxTime = 2.0;
    material->AttachController(materialController);
    oxTextureState* texture = new oxTextureState;
    mesh->setTextureState(texture, false);
    oxTextureKeyFrameController* textureController = new oxTextureKeyFrameController;
    textureController->maxTime = 5.0;
    texture->AttachController(textureController);
    texture->AttachController(new oxMaterialKeyFrameController); // wrong state: not played
    oxLightNode* lightNode = new oxLightNode(new oxLight(oxLight::LT_POINT));
    root->attachChild(lightNode);
    oxLightKeyFrameController* lightController = new oxLightKeyFrameController;
    lightController->maxTime = 1.0;
    lightNode->AttachController(lightController);

    {
        // Scanning the mesh alone finds the material and texture controllers but not the light's,
        // which sits on a sibling node. The inner scope ends this action before the next one is
        // built.
        oxActionAnimation alone;
        alone.setControlledSpatial(mesh);
        EXPECT_EQ(alone.getNbSpatialControlled(), 2) << "a geometry given alone is scanned too";
    }
    oxActionAnimation action;
    action.setControlledSpatial(root.get());
    // Four controllers are attached in the scene, but the material controller on the texture state
    // does not count.
    ASSERT_EQ(action.getNbSpatialControlled(), 3);
    // Spatials and controllers are parallel lists: entry i of one belongs to entry i of the other.
    // The mesh therefore appears twice, once for each of its states.
    EXPECT_EQ(action.getSpatialControlled()[0].get(), mesh) << "the geometry carries its states' controllers";
    EXPECT_EQ(action.getSpatialControlled()[1].get(), mesh);
    EXPECT_EQ(action.getSpatialControlled()[2].get(), lightNode);
    EXPECT_EQ(action.getController(0), materialController);
    EXPECT_EQ(action.getController(1), textureController);
    EXPECT_EQ(action.getController(2), lightController);
    // The longest of the three maxTime values 2, 5 and 1.
    EXPECT_EQ(action.getMaxAnimationTime(), 5.0);
}
