/*
 * Builds tiny scenes in memory and compares what the static helpers of oxMaterialStateUtils return
 * with values worked out by hand. Two local classes supply the scene parts: a plain node for
 * grouping and a one-triangle mesh that carries a given material. The fixture brings the scene
 * graph library up before a test body and down after it, so the smart pointers local to a body are
 * released while the library still runs. The tests are independent: default lights, light search,
 * material search, then colour conversion, which needs no scene.
 */
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxMaterialStateUtils.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

namespace {

using ox::oxMaterialStateUtils;
using ox::oxPointer;
using V3 = Wm4::Vector3<float>;

class UtilsNode : public ox::oxNode {
public:
    UtilsNode() = default;
};

class UtilsMesh : public ox::oxTriMesh {
public:
    // The mesh exists to put a material on a geometry, so one triangle is enough; the searches
    // below look at the material and not at the shape.
    explicit UtilsMesh(ox::oxMaterialState* material)
        : oxTriMesh(ox::test::makeTestVertices({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, ox::test::oxTestMeshLayout{}),
                    ox::test::makeTestIndices({0, 1, 2}), false, -2)
    {
        setMaterialState(material, false);
    }
};

class MaterialStateUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override { ox::terminateOxSceneGraph(); }

    // As a member, the capture is constructed before SetUp and destroyed after TearDown, so it
    // spans library start and stop as well as the test body.
    ox::test::oxTestLogCapture log;
};

TEST_F(MaterialStateUtilsTest, DefaultLightsAreCreatedNamedAndMoved)
{
    oxPointer<UtilsNode> root = new UtilsNode;
    // A light sits ten radii from the sphere's centre along each axis, with signs that differ per
    // light. For centre 0 and radius 1 that gives offsets of 10.
    const std::vector<ox::oxLight*> lights =
        oxMaterialStateUtils::CreateDefaultLights(Wm4::Sphere3<float>(V3(0, 0, 0), 1.0f), root);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(root->getNbChildren(), 3);
    EXPECT_EQ(lights[0]->getPosition(), V3(10, 10, 10));
    EXPECT_EQ(lights[1]->getPosition(), V3(10, 10, -10));
    EXPECT_EQ(lights[2]->getPosition(), V3(-10, -10, 10));
    EXPECT_EQ(lights[1]->GetName(), "Default light #2");
    EXPECT_EQ(root->getChild(2)->GetName(), "Default light Node #3");

    // Only the second default node is left: only it moves.
    oxPointer<ox::oxLight> first = lights[0];
    // Setting a slot to null empties it without shifting the others, so the second light's node is
    // still child 1 afterwards. The extra pointer to the first light keeps it readable once its
    // node has gone.
    root->setChild(0, nullptr);
    root->setChild(2, nullptr);
    // With centre 1 and radius 2 the second light goes to 1 + 10 * 2 = 21 in x and y and 1 - 10 *
    // 2 = -19 in z. The node's translation must follow the light's position.
    oxMaterialStateUtils::UpdateDefaultLightsPositions(Wm4::Sphere3<float>(V3(1, 1, 1), 2.0f), root);
    EXPECT_EQ(lights[1]->getPosition(), V3(21, 21, -19));
    EXPECT_EQ(root->getChild(1)->getLocalTransform().GetTranslate(), V3(21, 21, -19));
    EXPECT_EQ(first->getPosition(), V3(10, 10, 10));
}

TEST_F(MaterialStateUtilsTest, LightsBelowIgnoredNodesOnlyOnRequest)
{
    oxPointer<UtilsNode> root = new UtilsNode;
    oxPointer<UtilsNode> hidden = new UtilsNode;
    root->attachChild(hidden);
    oxPointer<ox::oxLight> light = new ox::oxLight(ox::oxLight::LT_POINT);
    hidden->attachChild(new ox::oxLightNode(light));
    root->attachChild(new ox::oxLightNode(nullptr));
    hidden->forceIgnore(true, false, false);
    // Three stale entries go in and one comes out, which proves that the search replaces the
    // vector's content instead of appending to it.
    std::vector<ox::oxLight*> found{nullptr, nullptr, nullptr};
    oxMaterialStateUtils::GetAllLights(root, found, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], nullptr);
    // The light node without a light still adds a null entry, so callers must check the entries.
    // The hidden branch was attached first and therefore comes first.
    oxMaterialStateUtils::GetAllLights(root, found, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], light.get());
}

TEST_F(MaterialStateUtilsTest, SharedMaterialsAreFoundAndCounted)
{
    oxPointer<ox::oxMaterialState> shared = new ox::oxMaterialState, own = new ox::oxMaterialState;
    oxPointer<UtilsNode> root = new UtilsNode;
    oxPointer<UtilsNode> part = new UtilsNode;
    root->attachChild(part);
    part->attachChild(new UtilsMesh(shared));
    part->attachChild(new UtilsMesh(shared));
    root->attachChild(new UtilsMesh(shared));
    root->attachChild(new UtilsMesh(own));
    oxMaterialStateUtils::MaterialMap materials;
    // The search lists the geometries for a material but leaves mCount at zero; counting is a
    // separate step that needs the filled map.
    oxMaterialStateUtils::searchSpecifiedMaterials(part, materials);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[shared.get()].mGeometries.size(), 2u);
    EXPECT_EQ(materials[shared.get()].mCount, 0);
    // Three meshes use the shared material, two of them below the part. The count is 1, the use
    // outside the part, and the material not yet in the map is not added.
    oxMaterialStateUtils::countMaterialsOccurences(part, root, materials);
    EXPECT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[shared.get()].mCount, 1);
}

TEST_F(MaterialStateUtilsTest, ColourTextsAndRamp)
{
    std::string hex;
    // Channels are cut and not rounded: 0.5 * 255 = 127.5 becomes 127, which is 7F.
    oxMaterialStateUtils::oxColorToHexFormat(Wm4::ColorRGB(1.0f, 0.5f, 0.0f), hex);
    EXPECT_EQ(hex, "FF7F00");
    // The HTML form has six digits, so the alpha of 0.5 leaves no trace in it.
    EXPECT_EQ(oxMaterialStateUtils::oxColorToHtmlTag(Wm4::ColorRGBA(0, 0, 1, 0.5f)), "#0000FF");
    EXPECT_EQ(oxMaterialStateUtils::oxColorToHtmlFontTag(Wm4::ColorRGB(1, 0, 0)),
              "<font color='#FF0000'>#FF0000</font>");
    EXPECT_NEAR(oxMaterialStateUtils::ConvertColorToLuminance(Wm4::ColorRGB(1, 1, 1)), 1.0f, 1e-6f);

    struct Row {
        double x;
        Wm4::ColorRGB expected;
    };
    // The ramp runs red, yellow, green, cyan, blue in steps of 0.25. Inputs outside 0 to 1 are not
    // clamped to the end colours: 1.25 gives magenta and -0.1 a red with some blue.
    for (const Row& row : {Row{0.0, {1, 0, 0}}, Row{0.25, {1, 1, 0}}, Row{0.5, {0, 1, 0}}, Row{0.75, {0, 1, 1}},
                           Row{1.0, {0, 0, 1}}, Row{1.25, {1, 0, 1}}, Row{-0.1, {1, 0, 0.724f}}}) {
        const Wm4::ColorRGB color = oxMaterialStateUtils::ConvertToColorRGB(row.x);
        EXPECT_TRUE(color.Equals(row.expected)) << "case " << row.x;
    }
    EXPECT_EQ(oxMaterialStateUtils::ConvertToColor(0.5).A(), 1.0f);
}

} // namespace
