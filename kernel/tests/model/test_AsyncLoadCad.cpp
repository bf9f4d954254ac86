#include "kydLoadFixture.h"

#include "kernel/loading/LoadThread.h"

#include "drivers/coretechno/oxCaoMeshDriver.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

namespace kyd::test {
namespace {

// The CAD driver with its reading replaced: one part per load.
class TestCadDriver : public ox::oxCaoMeshDriver {
public:
    TestCadDriver() { mLoadExtensions = {"prt"}; }

    [[nodiscard]] bool loadMeshes(Objects& out, const std::string&, ox::oxProgressNotifierInterface*,
                                  const ox::oxVariantMapImpl&, ox::oxCatalog<ox::oxImage>&) override
    {
        ox::oxPointer<ox::oxNode> part = new ox::oxNode;
        part->SetName("part");
        part->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
        out.emplace_back(part.get());
        return true;
    }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AsyncLoadCad : public KernelLibraryTest {};

TEST_F(AsyncLoadCad, CadFilesLoadWithTheirTessellationWrittenBesideTheConvertedFile)
{
    TestCadDriver cad;
    ox::test::oxTestMeshDriver mesh({"fk"});
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    ScopedDriver r1(cad), r2(mesh);
    env.manager().registerMeshDriver(&cad);
    cad.setMaxFaceLength(7.0); // left from an earlier load: the job marks it unset

    kydTesselationInfos settings;
    settings.maxFaceSagSet = true;
    settings.maxFaceSag = 0.25;
    settings.maxFaceAngle = 30; // not set: not copied
    // A numbered copy of a CAD file takes the CAD route.
    const QString file = env.makeSource("bracket.prt.12");
    ASSERT_EQ(env.load(file, oxDMComponentId(), nullptr, settings), oxDMManager::OX_LOAD_OK);

    EXPECT_TRUE(env.manager().hasUsedPluginToLoad());
    EXPECT_FALSE(env.manager().hasUsedPluginToLoad());
    EXPECT_TRUE(cad.isMaxFaceSagSet());
    EXPECT_DOUBLE_EQ(cad.getMaxFaceSag(), 0.25);
    EXPECT_FALSE(cad.isMaxFaceLengthSet());
    EXPECT_FALSE(cad.isMaxFaceAngleSet());

    QString tessellation = expectedCacheName(env.cacheFolder(), file, modificationTime(file));
    tessellation.replace(".veb", ".dat");
    const QByteArray bytes = readAll(tessellation);
    ASSERT_EQ(bytes.size(), 29);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    kydTesselationInfos read;
    ASSERT_TRUE(LoadThread::readTessellationFile(tessellation, read));
    EXPECT_TRUE(read == settings);
    // The driver's own value under a clear flag is what the file holds.
    EXPECT_DOUBLE_EQ(read.maxFaceLength, 7.0);

    // A mesh file with the CAD driver registered: no tessellation, no plug-in.
    mesh.objectsToReturn = {ox::oxPointer<ox::oxObject>(ox::test::makeBoxGeometry({1, 1, 1}).get())};
    const QString meshFile = env.makeSource("plate.fk");
    ASSERT_EQ(env.load(meshFile), oxDMManager::OX_LOAD_OK);
    EXPECT_FALSE(env.manager().hasUsedPluginToLoad());
    QString noTessellation = expectedCacheName(env.cacheFolder(), meshFile, modificationTime(meshFile));
    noTessellation.replace(".veb", ".dat");
    EXPECT_FALSE(QFile::exists(noTessellation));
}

} // namespace
} // namespace kyd::test
