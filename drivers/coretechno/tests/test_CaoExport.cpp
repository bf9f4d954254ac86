#include "test_CaoMeshDriverSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <cstring>

namespace ox::test {

namespace {

// One triangle with normals, its indices 32- or 16-bit.
oxGeometry* exportTriangle(const char* name, oxIndexBuffer::IndexBufferType indexType = oxIndexBuffer::IBT_32)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxVertexBuffer> vertices(new oxVertexBuffer(layout, 3));
    const float points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int v = 0; v < 3; ++v) {
        std::memcpy(vertices->PositionTuple(v), points[v], sizeof points[v]);
        vertices->NormalTuple(v)[2] = 1;
    }
    oxPointer<oxIndexBuffer> indices(new oxIndexBuffer(3, indexType));
    for (int i = 0; i < 3; ++i) {
        if (indexType == oxIndexBuffer::IBT_32)
            indices->getData()[i] = 2 - i;
        else
            indices->GetShortData()[i] = uint16_t(2 - i);
    }
    auto* geometry = new oxGeometry(vertices.get(), indices.get(), false, -2);
    geometry->SetName(name);
    return geometry;
}

oxNode* exportNode(const char* name)
{
    auto* node = new oxNode;
    node->SetName(name);
    return node;
}

class CaoExport : public CaoDriverTest {
protected:
    bool save(oxSpatial* root, const std::string& path = "out.stp")
    {
        std::vector<oxPointer<oxObject>> toSave{oxPointer<oxObject>(root)};
        return driver.saveMeshes(toSave, path, nullptr, oxVariantMapImpl(), false);
    }

    std::string nameOf(oxCoreTechnoInterface::Id id)
    {
        const char* name = kernel.getObjectName(id);
        return name ? name : "<none>";
    }
};

} // namespace

TEST_F(CaoExport, SceneBecomesComponentsWithUniqueNamesBodiesAndMaterials)
{
    oxPointer<oxScene> scene(new oxScene);
    scene->SetName("Assembly");
    for (const char* name : {"Bolt", "Bolt", "Bolt(7)", "Bolt"}) {
        oxNode* node = exportNode(name);
        node->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(1, 2, 3));
        scene->attachChild(node);
    }
    oxPointer<oxMaterialState> steel(new oxMaterialState);
    steel->SetName("Steel");
    oxGeometry* first = exportTriangle("Plate", oxIndexBuffer::IBT_16);
    first->setMaterialState(steel.get(), false);
    oxGeometry* second = exportTriangle("Plate");
    second->setMaterialState(steel.get(), false);
    scene->attachChild(first);
    scene->attachChild(second);
    scene->attachChild(exportTriangle("Bare"));

    ASSERT_TRUE(save(scene.get()));
    std::vector<std::string> names;
    for (auto id : kernel.createdComponents)
        names.push_back(nameOf(id));
    EXPECT_EQ(names, (std::vector<std::string>{"Assembly", "Bolt", "Bolt(2)", "Bolt(7)(2)", "Bolt(3)", "Plate",
                                               "Plate(2)", "Bare"}));
    // The placement in the kernel's layout: translation in 12 to 14.
    const auto& placed = kernel.at(kernel.createdInstances[1]).matrix;
    EXPECT_EQ(placed[12], 1.0);
    EXPECT_EQ(placed[13], 2.0);
    EXPECT_EQ(placed[14], 3.0);

    ASSERT_EQ(kernel.createdBodies.size(), 3u);
    EXPECT_EQ(kernel.createdMaterials.size(), 1u);
    EXPECT_EQ(kernel.createdBodies[0].material, 1u);
    EXPECT_EQ(kernel.createdBodies[1].material, 1u);
    EXPECT_EQ(kernel.createdBodies[2].material, 0u);
    // The 16-bit indices reach the kernel widened.
    EXPECT_EQ(kernel.createdBodies[0].indices, (std::vector<unsigned>{2, 1, 0}));
    EXPECT_EQ(kernel.createdBodies[1].indices, (std::vector<unsigned>{2, 1, 0}));
    EXPECT_EQ(kernel.createdBodies[0].positions[3], 1.0f);
    EXPECT_EQ(kernel.createdBodies[0].normals[2], 1.0f);

    ASSERT_EQ(kernel.savedFiles.size(), 1u);
    EXPECT_EQ(kernel.savedFiles[0].first, "out.stp");
    EXPECT_EQ(kernel.savedFiles[0].second, kernel.createdComponents[0]);
    EXPECT_EQ(kernel.unloads, 1);
}

TEST_F(CaoExport, SharedInstanceDefinitionIsOneComponentPlacedTwice)
{
    oxPointer<oxScene> scene(new oxScene);
    oxPointer<oxInstanceDefId> definition(new oxInstanceDefId);
    for (const char* name : {"Left", "Right"}) {
        oxNode* node = exportNode(name);
        node->attachChild(exportTriangle("Shape"));
        auto* instance = new oxInstanceMetaData(definition.get());
        instance->editMd()["Side"] = oxVariant(name);
        node->setMetadata(instance);
        scene->attachChild(node);
    }
    auto* semantic = new oxSemanticMetaData;
    oxVariantMapImpl nested;
    nested["b"] = oxVariant(int64_t(1));
    semantic->edit()["a"] = oxVariant(nested);
    semantic->edit()["Name"] = oxVariant("Kernel name");
    scene->setMetadata(semantic);

    ASSERT_TRUE(save(scene.get()));
    EXPECT_EQ(kernel.createdComponents.size(), 3u); // scene, Left, its Shape
    EXPECT_EQ(kernel.createdInstances.size(), 4u);
    EXPECT_EQ(kernel.createdBodies.size(), 1u);
    const auto rootId = kernel.createdComponents[0];
    const auto leftId = kernel.createdComponents[1];
    const auto rightInstance = kernel.createdInstances.back();
    EXPECT_EQ(kernel.at(rightInstance).child, leftId);

    auto written = [&](oxCoreTechnoInterface::Id id, const std::string& name, int kind) -> const oxVariant* {
        for (const auto& attribute : kernel.writtenAttributes)
            if (attribute.id == id && attribute.name == name && attribute.kind == kind)
                return &attribute.value;
        return nullptr;
    };
    ASSERT_NE(written(rootId, "a/b", -1), nullptr);
    EXPECT_EQ(written(rootId, "a/b", -1)->toInteger(), 1);
    ASSERT_NE(written(rootId, "", 0), nullptr);
    EXPECT_EQ(written(rootId, "", 0)->toString(), "Kernel name");
    EXPECT_EQ(written(rootId, "Name", -1), nullptr);
    ASSERT_NE(written(rightInstance, "Side", -1), nullptr);
    EXPECT_EQ(written(rightInstance, "Side", -1)->toString(), "Right");
    ASSERT_NE(written(rightInstance, "", 11), nullptr);
    EXPECT_EQ(written(rightInstance, "", 11)->toString(), "Right");
}

TEST_F(CaoExport, UnhandledNodesAreLoggedAndSkipped)
{
    oxTestLogCapture log;
    oxPointer<oxScene> scene(new oxScene);
    scene->attachChild(new oxCameraNode);
    scene->attachChild(exportTriangle("Shape"));
    ASSERT_TRUE(save(scene.get()));
    EXPECT_EQ(log.count("oxCaoSaveMeshDriver unhandled spatial type oxCore.oxCameraNode"), 1);
    EXPECT_EQ(kernel.createdBodies.size(), 1u);
}

TEST_F(CaoExport, FailuresWriteNothingAndDropThePartialModel)
{
    struct Row {
        const char* name;
        const char* failOn;
        bool saveFails;
        const char* logged;
    };
    const Row rows[] = {
        {"component", "createComponent", false, "Fail to create component"},
        {"body", "createBody", false, "Fail to create body"},
        {"material", "defineMaterial", false, "Fail to create material"},
        {"named attribute", "addNamedAttribute", false, "Fail to declare variant metadata"},
        {"kernel write", "", true, nullptr},
    };
    for (const Row& row : rows) {
        oxScriptedCtKernel failing;
        failing.failOn = row.failOn;
        failing.saveFails = row.saveFails;
        (void)impl::exchangeCoreTechnoInterface(&failing);
        oxTestLogCapture log;
        oxPointer<oxScene> scene(new oxScene);
        oxGeometry* shape = exportTriangle("Shape");
        shape->setMaterialState(new oxMaterialState, false);
        scene->attachChild(shape);
        auto* semantic = new oxSemanticMetaData;
        semantic->edit()["Colour"] = oxVariant("red");
        scene->setMetadata(semantic);
        EXPECT_FALSE(save(scene.get())) << "case " << row.name;
        EXPECT_EQ(failing.savedFiles.size(), row.saveFails ? 1u : 0u) << "case " << row.name;
        EXPECT_EQ(failing.unloads, 1) << "case " << row.name;
        if (row.logged)
            EXPECT_EQ(log.count(row.logged), 1) << "case " << row.name;
    }
    (void)impl::exchangeCoreTechnoInterface(&kernel);
}

TEST_F(CaoExport, BuffersThatCannotBeReadMakeNoBody)
{
    oxTestLogCapture log;
    oxPointer<oxScene> scene(new oxScene);
    oxGeometry* shape = exportTriangle("Shape");
    shape->getVertexBuffer()->replaceRawData(nullptr);
    scene->attachChild(shape);
    EXPECT_FALSE(save(scene.get()));
    EXPECT_TRUE(kernel.createdBodies.empty());
    EXPECT_TRUE(kernel.savedFiles.empty());
    EXPECT_EQ(log.count("Fail to retrieve geometry data"), 1);
    EXPECT_EQ(kernel.unloads, 1);
}

TEST_F(CaoExport, OnlyOneSpatialIsExported)
{
    std::vector<oxPointer<oxObject>> two{oxPointer<oxObject>(new oxNode), oxPointer<oxObject>(new oxNode)};
    EXPECT_FALSE(driver.saveMeshes(two, "out.stp", nullptr, oxVariantMapImpl(), false));
    std::vector<oxPointer<oxObject>> notSpatial{oxPointer<oxObject>(new oxMaterialState)};
    EXPECT_FALSE(driver.saveMeshes(notSpatial, "out.stp", nullptr, oxVariantMapImpl(), false));
    std::vector<oxPointer<oxObject>> one{oxPointer<oxObject>(new oxNode)};
    EXPECT_FALSE(driver.saveMeshes(one, "out.stp", nullptr, oxVariantMapImpl(), true));
    EXPECT_TRUE(kernel.createdComponents.empty());
    EXPECT_EQ(kernel.unloads, 0);
}

} // namespace ox::test
