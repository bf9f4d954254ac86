#include "test_CaoMeshDriverSupport.h"

#include "drivers/coretechno/oxCoreTechno.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxDirUtils.h"
#include "system/testsupport/oxTestTempDir.h"

namespace ox::test {

namespace {

using Kernel = oxScriptedCtKernel;
using CT = oxCoreTechnoInterface;

// The smallest loadable model: a part with one body of one face.
CT::Id addPlate(Kernel& kernel)
{
    const auto part = kernel.add(529, "Plate");
    kernel.addFace(kernel.addBody(part, "Body"), Kernel::Quad(0));
    return part;
}

} // namespace

TEST_F(CaoDriverTest, FailuresEndWithOneMessageOfTheirKind)
{
    struct Row {
        const char* name;
        void (*arrange)(Kernel&);
        int64_t kind;
        const char* text;
    };
    const Row rows[] = {
        {"kernel refuses the file", [](Kernel& k) { k.loadResult = 1; }, 2, "Fail to load file (CT error code 7)"},
        {"counts fail", [](Kernel& k) { k.countsFail = true; }, 4, "Fail to retrieve object count"},
        {"main object has no parser", [](Kernel& k) { k.mainObject = 9999; }, 5, "Fail to parse main object"},
        {"face query fails", [](Kernel& k) { k.at(3).face.failQuery = true; }, 5, "Fail to parse main object"},
    };
    for (const Row& row : rows) {
        Kernel fresh;
        addPlate(fresh);
        row.arrange(fresh);
        (void)impl::exchangeCoreTechnoInterface(&fresh);
        EXPECT_FALSE(load()) << "case " << row.name;
        ASSERT_EQ(messages.size(), 1u) << "case " << row.name;
        EXPECT_EQ(messages[0].code, row.kind) << "case " << row.name;
        EXPECT_EQ(messages[0].line, -1);
        EXPECT_EQ(messages[0].text, row.text) << "case " << row.name;
        EXPECT_EQ(fresh.unloads, 1) << "case " << row.name;
    }
    (void)impl::exchangeCoreTechnoInterface(nullptr);
    EXPECT_FALSE(load());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, 1);
    EXPECT_EQ(messages[0].text, "Missing CT interface");
}

TEST_F(CaoDriverTest, EmptyAssemblyIsOneEmptyNode)
{
    kernel.loadResult = 2;
    ASSERT_TRUE(load());
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(objects[0]->IsExactly(oxNode::TYPE));
    EXPECT_EQ(static_cast<oxNode*>(objects[0].get())->getNbChildren(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(kernel.unloads, 1);
}

TEST_F(CaoDriverTest, SandboxCopyIsLoadedAndRemovedButNeverTheUsersFile)
{
    addPlate(kernel);
    oxTestTempDir user("ctuser");
    oxTestTempDir sandbox("ctsandbox");
    const std::string original = user.write("Part.STP", "ISO-10303-21;");
    oxVariantMapImpl options;
    options[oxMeshManager::sSandboxDirectoryUtf8] = oxVariant(sandbox.path());
    ASSERT_TRUE(load(options, original));
    ASSERT_EQ(kernel.loadedPaths.size(), 1u);
    EXPECT_EQ(kernel.loadedPaths[0], sandbox.file("Part.stp"));
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(sandbox.file("Part.stp")));
    EXPECT_TRUE(oxDirUtils::FileExistsUtf8(original));

    // The file already lies in the sandbox: the copy is the file itself.
    const std::string inside = sandbox.write("inside.stp", "ISO-10303-21;");
    ASSERT_TRUE(load(options, inside));
    EXPECT_TRUE(oxDirUtils::FileExistsUtf8(inside));
    // A failed load removes the copy all the same.
    kernel.loadResult = 1;
    EXPECT_FALSE(load(options, original));
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(sandbox.file("Part.stp")));
    EXPECT_TRUE(oxDirUtils::FileExistsUtf8(original));
}

TEST_F(CaoDriverTest, LoadFlagsFollowOptionsAndExtension)
{
    struct Row {
        const char* path;
        bool loadXRef, metadata, annotations, hidden;
        unsigned expected;
    };
    // The default flags hold the external-reference bit; "loadxref" false clears it.
    const unsigned base = CT::kDefaultLoadFlags & ~CT::kLoadExternalReferences;
    const Row rows[] = {
        {"a.step", false, false, false, false, base | CT::kLoadExternalReferences},
        {"a.STEP", false, false, false, false, base | CT::kLoadExternalReferences},
        {"a.stp", false, false, false, false, base},
        {"a.stp", true, true, true, true,
         base | CT::kLoadExternalReferences | CT::kLoadMetadata | CT::kLoadAnnotations | CT::kLoadHiddenObjects},
        {"a.igs", false, false, false, false, base | CT::kLoadExternalReferences},
        {"a.iges", false, false, false, false, base | CT::kLoadExternalReferences},
    };
    addPlate(kernel);
    for (const Row& row : rows) {
        oxVariantMapImpl options;
        options[oxMeshManager::sOptionLoadXRef] = oxVariant(row.loadXRef);
        // Not a BOOL: taken through its conversion.
        options[oxMeshManager::sOptionLoadMetadata] = oxVariant(row.metadata ? "true" : "false");
        options[oxMeshManager::sOptionLoadAnnotations] = oxVariant(row.annotations);
        options[oxMeshManager::sOptionLoadHiddenObjects] = oxVariant(row.hidden);
        ASSERT_TRUE(load(options, row.path));
        EXPECT_EQ(kernel.loadFlags.back(), row.expected) << "case " << row.path;
    }
}

TEST_F(CaoDriverTest, WorldUnitsOnlyForAKnownUnit)
{
    for (double unit : {0.0, -2.5, 0.0254}) {
        Kernel fresh;
        addPlate(fresh);
        fresh.unit = unit;
        (void)impl::exchangeCoreTechnoInterface(&fresh);
        ASSERT_TRUE(load());
        auto* spatial = static_cast<oxSpatial*>(objects[0].get());
        auto* units = static_cast<oxWorldUnitsMetaData*>(spatial->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
        if (unit == 0) {
            EXPECT_EQ(units, nullptr);
        } else {
            ASSERT_NE(units, nullptr) << unit;
            EXPECT_DOUBLE_EQ(units->getValue(), unit);
        }
    }
    (void)impl::exchangeCoreTechnoInterface(&kernel);
}

TEST_F(CaoDriverTest, OnlyTheSagSetByTheCallerReplacesTheKernels)
{
    addPlate(kernel);
    driver.setMaxFaceSag(0.1);
    ASSERT_TRUE(load());
    EXPECT_TRUE(kernel.setCalled);
    EXPECT_DOUBLE_EQ(kernel.setSag, 0.1);
    EXPECT_DOUBLE_EQ(kernel.setLength, 3.0);
    EXPECT_DOUBLE_EQ(kernel.setAngle, 20.0);
    EXPECT_TRUE(kernel.setQuality);
    EXPECT_EQ(kernel.setTypes[0], CT::kTypeFloat32);
    EXPECT_EQ(kernel.setTypes[1], CT::kTypeFloat32);
    EXPECT_EQ(kernel.setTypes[2], CT::kTypeFloat64);
    EXPECT_DOUBLE_EQ(driver.getMaxFaceLength(), 3.0);
    EXPECT_DOUBLE_EQ(driver.getMaxFaceAngle(), 20.0);
    EXPECT_TRUE(driver.isHighTesselationQuality());
    EXPECT_FALSE(driver.isMaxFaceLengthSet());
    EXPECT_TRUE(driver.isMaxFaceSagSet());
}

TEST_F(CaoDriverTest, MaterialsAreSharedByIdAndColoursTakeTheDefaultsRest)
{
    const auto part = kernel.add(529, "P");
    const auto first = kernel.addBody(part, "A");
    const auto second = kernel.addBody(part, "B");
    const auto third = kernel.addBody(part, "C");
    kernel.at(kernel.addFace(first, Kernel::Quad(0))).materialId = 4;
    kernel.at(kernel.addFace(second, Kernel::Quad(1))).materialId = 4;
    kernel.at(kernel.addFace(third, Kernel::Quad(2))).colorId = 6;
    kernel.materials[4] = {Wm4::ColorRGB(0.5f, 0.5f, 0.5f), Wm4::ColorRGB(0.1f, 0.1f, 0.1f),
                           Wm4::ColorRGB(1, 1, 1), 64, 0.5f, false};
    kernel.colors[6] = Wm4::ColorRGB(0.2f, 0.4f, 0.6f);
    oxMaterialState* defaults = driver.getDefaultMaterial();
    defaults->setShininess(7);
    defaults->setSpecular(Wm4::ColorRGB(0.3f, 0.3f, 0.3f));
    ASSERT_TRUE(load());
    auto* node = static_cast<oxNode*>(objects[0].get());
    ASSERT_EQ(node->getNbChildren(), 3);
    auto materialOf = [&](int i) {
        return static_cast<oxNode*>(node->getChild(i))->getChild(0)->IsDerived(oxGeometry::TYPE)
                   ? static_cast<oxGeometry*>(static_cast<oxNode*>(node->getChild(i))->getChild(0))->getMaterialState()
                   : nullptr;
    };
    ASSERT_NE(materialOf(0), nullptr);
    EXPECT_EQ(materialOf(0), materialOf(1));
    EXPECT_FLOAT_EQ(materialOf(0)->getAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(materialOf(0)->getShininess(), 64);
    const oxMaterialState* coloured = materialOf(2);
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(coloured->getDiffuse(), Wm4::ColorRGB(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(coloured->getSpecular(), Wm4::ColorRGB(0.3f, 0.3f, 0.3f));
    EXPECT_FLOAT_EQ(coloured->getShininess(), 7);
    EXPECT_FLOAT_EQ(coloured->getAlpha(), 1.0f);
}

TEST_F(CaoDriverTest, OriginalFileNameIsReadOnlyWhenAsked)
{
    const auto part = addPlate(kernel);
    kernel.at(part).attributes.push_back({10, {oxVariant("plate.stp")}});
    kernel.at(part).attributes.push_back({1, {oxVariant(2.5), oxVariant(int64_t(3)), oxVariant("x")}});
    for (bool add : {true, false}) {
        kernel.searchedKinds.clear();
        oxVariantMapImpl options;
        options[oxMeshManager::sOptionLoadMetadata] = oxVariant(true);
        options[oxMeshManager::sOptionAddOriginalFileNameInMetadata] = oxVariant(add);
        ASSERT_TRUE(load(options));
        auto* spatial = static_cast<oxSpatial*>(objects[0].get());
        auto* semantic = static_cast<oxSemanticMetaData*>(spatial->findMetadata(oxSemanticMetaData::MetadataTypeId));
        ASSERT_NE(semantic, nullptr);
        EXPECT_EQ(semantic->get().contains("OriginalFileName"), add);
        EXPECT_EQ(kernel.searchedKinds.count(10) != 0, add);
        EXPECT_EQ(semantic->get().getValue("Weight"), oxVariant(2.5));
        EXPECT_EQ(semantic->get().getValue("Code"), oxVariant(int64_t(3)));
        EXPECT_EQ(semantic->get().getValue("Label"), oxVariant("x"));
    }
}

TEST(CoreTechnoStartUp, WithoutAdapterTheDriverStaysAndLoadsFail)
{
    initializeOxSceneGraph();
    const std::size_t before = oxIoManager::msInstance->getMeshManager().getLoadExtensions().size();
    // Nothing lies beside this test program: both start-ups fail, counted.
    EXPECT_FALSE(initializeCoreTechno(true));
    EXPECT_FALSE(initializeCoreTechno(true));
    EXPECT_EQ(getCoreTechnoInterface(), nullptr);
    EXPECT_GT(oxIoManager::msInstance->getMeshManager().getLoadExtensions().size(), before);
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;
    EXPECT_FALSE(oxIoManager::msInstance->editMeshManager().loadMeshes(objects, "part.step", nullptr,
                                                                       oxVariantMapImpl(), nullptr, &messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Missing CT interface");
    terminateCoreTechno();
    EXPECT_GT(oxIoManager::msInstance->getMeshManager().getLoadExtensions().size(), before);
    terminateCoreTechno();
    EXPECT_EQ(oxIoManager::msInstance->getMeshManager().getLoadExtensions().size(), before);
    // A reload never follows the search order.
    EXPECT_FALSE(reloadCoreTechnoInterface("liboxCoreTechnoImplementation.so"));
}

} // namespace ox::test
