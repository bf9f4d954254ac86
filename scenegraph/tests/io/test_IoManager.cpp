/*
 * Exercises the I/O manager singleton and the managers it holds, mostly through local drivers
 * registered by address. A load or save goes from the manager, which derives the extension from
 * the file name, to a driver that accepts it. The scripted drivers then show what the manager adds
 * around the call: a catalogue, messages, a texture budget and the check for a single object.
 * Fixture tests run between creating and destroying the instance, since the registries belong to
 * it; the sandbox and material tests need no instance.
 */
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialInfo.h"
#include "scenegraph/io/oxTextureBudget.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestMeshDriver.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

using namespace ox;
using ox::test::oxTestMeshDriver;

namespace {

// A fresh I/O manager per test.
class IoManagerTest : public ::testing::Test {
protected:
    void SetUp() override { oxIoManager::createInstance(); }
    // Runs after the test body, when its local drivers are gone, so taking down the manager must
    // not call the drivers still registered.
    void TearDown() override { oxIoManager::destroyInstance(); }
    oxMeshManager& meshes() { return oxIoManager::edit().editMeshManager(); }
};

// A text driver with a set outcome that records whether it was tried.
class ScriptedTextDriver : public oxCoreTextDriver {
public:
    // The first flag answers the can-handle questions, the second sets the result of the read or
    // save itself. They are separate so that a driver can accept a file and then fail on it.
    ScriptedTextDriver(bool willing, bool succeeds, std::string content)
        : mWilling(willing), mSucceeds(succeeds), mContent(std::move(content))
    {}
    HandleRequestResult canLoad(const std::string&, const oxVariantMapImpl&) const override
    {
        return mWilling ? CAN_HANDLE : CANNOT_HANDLE;
    }
    HandleRequestResult canSave(const std::string&, const oxVariantMapImpl&) const override
    {
        return mWilling ? CAN_HANDLE : CANNOT_HANDLE;
    }
    bool readTextFile(std::string& text, const std::string&) const override
    {
        ++tries;
        // A failing read leaves the text alone, so a text found empty afterwards was cleared by
        // the manager.
        if (mSucceeds)
            text = mContent;
        return mSucceeds;
    }
    bool saveTextFile(const std::string&, const std::string&) const override
    {
        ++tries;
        return mSucceeds;
    }
    // Mutable because reading and saving are const; both add to the same count.
    mutable int tries = 0;

private:
    bool mWilling, mSucceeds;
    std::string mContent;
};

} // namespace

TEST_F(IoManagerTest, SingletonHoldsSixEmptyRegistriesAndGoesAway)
{
    ASSERT_NE(oxIoManager::msInstance, nullptr);
    EXPECT_TRUE(oxIoManager::get().getMeshManager().getDrivers().empty());
    EXPECT_TRUE(oxIoManager::get().getTextFileManager().getDrivers().empty());
    EXPECT_TRUE(oxIoManager::get().getImageIOManager().getDrivers().empty());
    EXPECT_TRUE(oxIoManager::get().getImageCompressorManager().getDrivers().empty());
    EXPECT_TRUE(oxIoManager::get().getIniFileManager().getDrivers().empty());
    EXPECT_TRUE(oxIoManager::get().getMaterialManager().getDrivers().empty());

    // A second creation keeps the live instance and its drivers.
    oxTestMeshDriver driver;
    meshes().registerDriver(&driver, true);
    oxIoManager* before = oxIoManager::msInstance.get();
    {
        ox::test::oxTestLogCapture log;
        oxIoManager::createInstance();
    }
    EXPECT_EQ(oxIoManager::msInstance.get(), before);
    EXPECT_EQ(meshes().getDrivers().size(), 1u);

    oxIoManager::destroyInstance();
    EXPECT_EQ(oxIoManager::msInstance, nullptr);
    oxIoManager::destroyInstance(); // harmless without instance
    // Puts back an instance, so the fixture ends in the same state as after the other tests.
    oxIoManager::createInstance();
}

// A last part made of digits alone is skipped as a copy number if its value is above zero and not
// too large. So "part.obj.00000000007" has the value 7 and gives "obj", whereas "000" is zero and
// 2147483648 is one more than a signed 32-bit int holds, and both stay as the extension. The
// result is in lower case.
TEST_F(IoManagerTest, LoadExtensionSkipsCopyNumbers)
{
    struct Case {
        const char* file;
        const char* extension;
    };
    const Case cases[] = {
        {"part.veb.3", "veb"},
        {"dir/Model.OBJ.2", "obj"},
        {"part.2a", "2a"},
        {"part.obj.0", "0"},
        {"part.veb", "veb"},
        {"part", ""},
        {"part.obj.99999999999", "99999999999"},
        {"part.obj.00000000007", "obj"},
        {"part.obj.000", "000"},
        {"part.obj.2147483648", "2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(oxMeshManager::LoadExtensionOf(c.file), c.extension) << c.file;

    oxTestMeshDriver driver({"veb"}, {});
    meshes().registerDriver(&driver, true);
    std::vector<oxPointer<oxObject>> out;
    EXPECT_TRUE(meshes().loadMeshes(out, "part.veb.3", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    // The driver receives the name with its copy number; only the choice of driver ignores that
    // number.
    EXPECT_EQ(driver.lastFileName, "part.veb.3");
    EXPECT_FALSE(meshes().loadMeshes(out, "part.2a", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    EXPECT_EQ(driver.askedExtensions.back(), "2a");
    // Still one: the driver was asked about "2a", refused it and was not told to load.
    EXPECT_EQ(driver.loadCalls, 1);
}

TEST_F(IoManagerTest, LoadMeshesHandsCatalogueAndMessages)
{
    oxTestMeshDriver driver({"veb"}, {});
    driver.messagesToReport = {oxErrorMessage(7, 12, "odd face")};
    // Must not show up below, so the manager has to clear the driver's messages before it loads.
    driver.report(1, 1, "left over from an earlier load");
    meshes().registerDriver(&driver, true);

    std::vector<oxPointer<oxObject>> out;
    std::vector<oxErrorMessage> messages{oxErrorMessage(0, 0, "caller's")};
    oxCatalog<oxImage> images("mine");
    driver.loadResult = false;
    EXPECT_FALSE(meshes().loadMeshes(out, "a.veb", nullptr, oxVariantMapImpl(), &images, &messages));
    EXPECT_EQ(driver.lastCatalog, &images);
    // Messages come back whatever the result, without those of earlier loads.
    EXPECT_EQ(messages, std::vector<oxErrorMessage>{oxErrorMessage(7, 12, "odd face")});

    driver.loadResult = true;
    EXPECT_TRUE(meshes().loadMeshes(out, "a.veb", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    // Without a catalogue from the caller the driver is still given one, so it need not handle
    // null.
    EXPECT_NE(driver.lastCatalog, nullptr);
    EXPECT_NE(driver.lastCatalog, &images);

    // No driver: false, and out and messages untouched.
    messages = {oxErrorMessage(0, 0, "kept")};
    EXPECT_FALSE(meshes().loadMeshes(out, "a.stl", nullptr, oxVariantMapImpl(), &images, &messages));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "kept");
}

// Whatever the reader, the pictures a model names are bounded together, and
// the next model starts with the whole budget again.
TEST_F(IoManagerTest, EachModelLoadSpendsItsOwnTextureBudget)
{
    oxTestMeshDriver driver({"veb"}, {});
    std::vector<uint64_t> seen;
    driver.duringLoad = [&] {
        oxTextureBudget* budget = oxTextureBudget::current();
        // 0 records that no budget was in force.
        seen.push_back(budget ? budget->remaining() : 0);
        if (budget)
            budget->spend(1000);
    };
    meshes().registerDriver(&driver, true);
    std::vector<oxPointer<oxObject>> out;
    EXPECT_TRUE(meshes().loadMeshes(out, "a.veb", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    EXPECT_EQ(oxTextureBudget::current(), nullptr);
    EXPECT_TRUE(meshes().loadMeshes(out, "b.veb", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    // Had the second load shared the first budget, it would have seen 1000 less.
    EXPECT_EQ(seen, (std::vector<uint64_t>{oxTextureBudget::kModelBytes, oxTextureBudget::kModelBytes}));
}

TEST_F(IoManagerTest, LoadMeshWantsExactlyOneObject)
{
    oxTestMeshDriver driver({"veb"}, {});
    meshes().registerDriver(&driver, true);
    oxPointer<oxObject> first = new ox::test::oxTestNode(1);
    oxPointer<oxObject> second = new ox::test::oxTestNode(2);

    oxPointer<oxObject> out = first;
    driver.objectsToReturn = {first, second};
    EXPECT_FALSE(meshes().loadMesh(out, "a.veb", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    // With two objects loaded none is picked, and the caller's pointer keeps its old object.
    EXPECT_EQ(out.get(), first.get());
    // The two owners are the local pointer and the driver's list.
    EXPECT_EQ(second->GetReferences(), 2); // the returned copy was released

    driver.objectsToReturn = {second};
    EXPECT_TRUE(meshes().loadMesh(out, "a.veb", nullptr, oxVariantMapImpl(), nullptr, nullptr));
    EXPECT_EQ(out.get(), second.get());

    driver.objectsToReturn = {second};
    // A single object is not enough when the driver itself reports failure.
    driver.loadResult = false;
    EXPECT_FALSE(meshes().loadMesh(out, "a.veb", nullptr, oxVariantMapImpl(), nullptr, nullptr));
}

TEST_F(IoManagerTest, SavesPickTheDriverByExtension)
{
    oxTestMeshDriver stl({}, {"stl"});
    meshes().registerDriver(&stl, true);
    oxPointer<oxObject> object = new ox::test::oxTestNode(1);
    // The test driver knows only "stl" and compares case, so the manager must lower the extension
    // first; the file name itself is passed on unchanged.
    EXPECT_TRUE(meshes().saveMesh(object, "out/Part.STL", nullptr, oxVariantMapImpl(), false));
    EXPECT_EQ(stl.lastFileName, "out/Part.STL");
    EXPECT_FALSE(meshes().saveMesh(object, "out/Part.obj", nullptr, oxVariantMapImpl(), false));
    EXPECT_EQ(stl.saveCalls, 1);
}

TEST_F(IoManagerTest, ExtensionListsOfTheBuiltInDrivers)
{
    oxTestMeshDriver obj({"obj"}, {"obj"});
    oxFileStreamMeshDriver stream;
    meshes().registerDriver(&obj, true);
    meshes().registerDriver(&stream, true);
    // Loadable extensions come back sorted by name, while the save list below keeps registration
    // order and, within a driver, that driver's own order.
    EXPECT_EQ(meshes().getLoadExtensions(), (std::vector<std::string>{"fx", "obj", "oxs", "vab", "veb"}));
    EXPECT_EQ(meshes().getSaveExtensions(), (std::vector<std::string>{"obj", "veb", "vab", "oxs", "fx"}));
}

TEST(MeshManagerSandbox, CopiesWithLowerCaseExtension)
{
    ox::test::oxTestTempDir folder;
    // With an empty sandbox the name is returned as it is, and no file is needed behind it.
    EXPECT_EQ(oxMeshManager::CopyFileToSandbox("in/Part.STP", ""), "in/Part.STP");

    const std::string source = folder.write("Part.STP", "solid");
    const std::string box = folder.file("box");
    ASSERT_TRUE(std::filesystem::create_directory(box));
    const std::string copy = oxMeshManager::CopyFileToSandbox(source, box);
    // Only the extension changes case; the stem keeps its capital.
    EXPECT_EQ(copy, box + "/Part.stp");
    EXPECT_EQ(ox::test::oxTestTempDir::read(copy), "solid");

    const std::string bare = folder.write("README", "text");
    // The dot is added even when there is no extension to follow it.
    EXPECT_EQ(oxMeshManager::CopyFileToSandbox(bare, box), box + "/README.");
}

TEST_F(IoManagerTest, TextFilesAreTriedFromTheLastDriver)
{
    ox::test::oxTestLogCapture log;
    ScriptedTextDriver first(true, true, "first"), refusing(false, true, "refusing"), failing(true, false, "");
    oxTextFileManager& texts = oxIoManager::edit().editTextFileManager();
    // Drivers are tried backwards: the last one accepts and fails, the middle one declines and is
    // not called, and the first then succeeds.
    texts.registerDriver(&first, true);
    texts.registerDriver(&refusing, true);
    texts.registerDriver(&failing, true);

    std::string text;
    EXPECT_TRUE(texts.readTextFile(text, "notes.txt"));
    EXPECT_EQ(text, "first");
    EXPECT_EQ(failing.tries, 1);
    EXPECT_EQ(refusing.tries, 0);
    EXPECT_TRUE(texts.saveTextFile("x", "notes.txt"));

    // Leaves one willing driver, the failing one, so the next read ends in failure, an empty text
    // and a log line.
    texts.unregisterDriver(&first);
    text = "stale";
    EXPECT_FALSE(texts.readTextFile(text, "notes.txt"));
    EXPECT_EQ(text, "");
    // The count covers the earlier read too, which logged no such line although one driver failed
    // on the way.
    EXPECT_EQ(log.count("File cannot be opened : notes.txt"), 1);
    EXPECT_FALSE(texts.saveTextFile("x", "notes.txt"));
}

TEST(MaterialInfo, KeepsFirstMaterialAndIndexesInNameOrder)
{
    oxMaterialInfo info;
    oxMaterialInfo::Material steel{"steel", {}};
    steel.techniques["t"].name = "first";
    oxMaterialInfo::Material again{"steel", {}};
    again.techniques["t"].name = "second";
    info.putNewMaterial(steel);
    // A name that is already known is ignored and not overwritten, so three calls leave two
    // materials.
    info.putNewMaterial(again);
    info.putNewMaterial({"alu", {}});
    ASSERT_EQ(info.getMaterialQuantity(), 2u);

    oxMaterialInfo::Material out;
    ASSERT_TRUE(info.getMaterial("steel", out));
    EXPECT_EQ(out.techniques["t"].name, "first");
    EXPECT_FALSE(info.getMaterial("gold", out));

    ASSERT_NE(info.getMaterial(0), nullptr);
    // This material was added last but sorts before "steel", so it has index 0 and the only other
    // valid index is 1.
    EXPECT_EQ(info.getMaterial(0)->name, "alu");
    EXPECT_EQ(info.getMaterial(-1), nullptr);
    EXPECT_EQ(info.getMaterial(2), nullptr);

    EXPECT_TRUE(info.deleteMaterial("alu"));
    EXPECT_FALSE(info.deleteMaterial("alu"));
    info.updateInfo("lib.xml"); // no manager: only the name is kept
    info.deleteAll();
    EXPECT_EQ(info.getMaterialQuantity(), 0u);
    // Deleting the materials leaves the library name in place.
    EXPECT_EQ(info.getXMLName(), "lib.xml");
}
