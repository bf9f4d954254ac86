#include "test_CaoMeshDriverSupport.h"

#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxScene.h"

namespace ox::test {

namespace {

using Kernel = oxScriptedCtKernel;

// An assembly placing one part three times; the first placement, the one
// that builds the part, is hidden.
// The part and every instance carry a string parameter "Finish"; only the
// third instance gives it another value.
struct ThreePlacements {
    oxCoreTechnoInterface::Id root = 0, part = 0, instances[3] = {};

    explicit ThreePlacements(Kernel& kernel)
    {
        root = kernel.add(273, "Assembly");
        part = kernel.add(529, "Bracket");
        kernel.at(part).attributes.push_back({7, {oxVariant("Finish"), oxVariant("red")}});
        const oxCoreTechnoInterface::Id body = kernel.addBody(part, "Solid");
        kernel.addFace(body, Kernel::Quad(0));
        const char* names[] = {"Left", "Middle", "Right"};
        for (int i = 0; i < 3; ++i) {
            instances[i] = kernel.addInstance(root, part, names[i]);
            kernel.at(instances[i]).translation[0] = 10.0 * (i + 1);
            kernel.at(instances[i]).attributes.push_back(
                {7, {oxVariant("Finish"), oxVariant(i == 2 ? "blue" : "red")}});
        }
        kernel.at(instances[0]).shown = false;
    }
};

oxNode* asNode(const oxPointer<oxObject>& object)
{
    return object && object->IsDerived(oxNode::TYPE) ? static_cast<oxNode*>(object.get()) : nullptr;
}

} // namespace

TEST_F(CaoDriverTest, PartPlacedThreeTimesIsBuiltOnceAndInstancedTwice)
{
    ThreePlacements model(kernel);
    oxVariantMapImpl options;
    options[oxMeshManager::sOptionLoadMetadata] = oxVariant(true);
    ASSERT_TRUE(load(options)) << printed;
    ASSERT_EQ(objects.size(), 1u);
    oxNode* root = asNode(objects[0]);
    ASSERT_TRUE(root && root->IsExactly(oxScene::TYPE));
    EXPECT_EQ(root->GetName(), "Assembly");
    ASSERT_EQ(root->getNbChildren(), 3);
    EXPECT_EQ(driver.instanciations, 2);

    const char* names[] = {"Left", "Middle", "Right"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        oxSpatial* placed = root->getChild(i);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->GetName(), names[i]);
        EXPECT_FLOAT_EQ(placed->getLocalTransform().GetTranslate()[0], 10.0f * float(i + 1));
        // The part's visible body must not show its hidden first placement again.
        EXPECT_EQ(placed->getCullingMode(), i == 0 ? 1 : 0);
        auto* instance = static_cast<oxInstanceMetaData*>(placed->findMetadata(oxInstanceMetaData::MetadataTypeId));
        ASSERT_NE(instance, nullptr);
        // The instance's own name always differs from the part's; the finish
        // stays only where it differs from the part's own.
        EXPECT_EQ(instance->getMd().getValue("Name"), oxVariant(names[i]));
        EXPECT_EQ(instance->getMd().contains("Finish"), i == 2);
        auto* semantic = static_cast<oxSemanticMetaData*>(placed->findMetadata(oxSemanticMetaData::MetadataTypeId));
        ASSERT_NE(semantic, nullptr);
        EXPECT_EQ(semantic->get().getValue("Finish"), oxVariant("red"));
        // Instancing copies share the built geometry's buffers.
        auto* node = static_cast<oxNode*>(placed);
        ASSERT_EQ(node->getNbChildren(), 1);
        auto* geometry = static_cast<oxGeometry*>(node->getChild(0));
        auto* first = static_cast<oxGeometry*>(static_cast<oxNode*>(root->getChild(0))->getChild(0));
        EXPECT_EQ(geometry->getVertexBuffer(), first->getVertexBuffer());
    }
    auto* units = static_cast<oxWorldUnitsMetaData*>(root->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
    ASSERT_NE(units, nullptr);
    EXPECT_DOUBLE_EQ(units->getValue(), 0.001);
    EXPECT_EQ(kernel.unloads, 1);
    EXPECT_EQ(kernel.liveLists(), 0);
}

TEST_F(CaoDriverTest, WithoutMetadataOptionNoAttributeIsRead)
{
    ThreePlacements model(kernel);
    ASSERT_TRUE(load());
    oxNode* root = asNode(objects[0]);
    ASSERT_TRUE(root);
    for (int i = 0; i < root->getNbChildren(); ++i) {
        EXPECT_EQ(root->getChild(i)->findMetadata(oxInstanceMetaData::MetadataTypeId), nullptr);
        EXPECT_EQ(root->getChild(i)->findMetadata(oxSemanticMetaData::MetadataTypeId), nullptr);
    }
    EXPECT_EQ(kernel.searchedKinds.count(7), 0u);
}

TEST_F(CaoDriverTest, BodyRememberedEmptyIsSkippedWhenPlacedAgain)
{
    // One part holding a body without faces' triangles, placed twice: the
    // second visit finds the body in the map with no object.
    const auto root = kernel.add(273, "Assembly");
    const auto part = kernel.add(529, "Hollow");
    const auto body = kernel.addBody(part, "Nothing");
    Kernel::Face empty;
    kernel.addFace(body, empty);
    const auto other = kernel.add(529, "Other");
    kernel.at(other).children.push_back(body);
    kernel.addInstance(root, part, "A");
    kernel.addInstance(root, other, "B");
    ASSERT_TRUE(load()) << printed;
    EXPECT_NE(printed.find("oxCaoMeshDriver::parseBody A body was empty"), std::string::npos);
    oxNode* rootNode = asNode(objects[0]);
    ASSERT_TRUE(rootNode);
    ASSERT_EQ(rootNode->getNbChildren(), 2);
    EXPECT_EQ(static_cast<oxNode*>(rootNode->getChild(1))->getNbChildren(), 0);
}

TEST_F(CaoDriverTest, InstancePlacementTakesRotationScaleAndTranslation)
{
    const auto root = kernel.add(273, "Assembly");
    const auto part = kernel.add(529, "P");
    kernel.addFace(kernel.addBody(part), Kernel::Quad(0));
    const auto instance = kernel.addInstance(root, part, "I");
    double quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(quarter), std::end(quarter), kernel.at(instance).rotation);
    kernel.at(instance).scale[0] = kernel.at(instance).scale[1] = kernel.at(instance).scale[2] = 2;
    kernel.at(instance).translation[2] = 5;
    const auto identity = kernel.addInstance(root, part, "J");
    ASSERT_TRUE(load());
    oxNode* rootNode = asNode(objects[0]);
    const auto& placed = rootNode->getChild(0)->getLocalTransform();
    const Wm4::Vector3<float> moved = placed.ApplyForward(Wm4::Vector3<float>(1, 0, 0), true);
    EXPECT_NEAR(moved[0], 0, 1e-6);
    EXPECT_NEAR(moved[1], 2, 1e-6);
    EXPECT_NEAR(moved[2], 5, 1e-6);
    EXPECT_TRUE(rootNode->getChild(1)->getLocalTransform().IsIdentity()) << identity;
}

} // namespace ox::test
