/*
 * Loads small OBJ texts and driver-made scenes through a started manager, then checks what the
 * load left in the database, the scene graph and the cache folder. A test builds its own
 * LoadEnvironment, puts a source file in place, runs env.load and looks the results up by numeric
 * id, so it depends on ids being handed out from 1 in a new environment. Loading a path a second
 * time in the same environment is what shows whether the converted file and its components are
 * used again or made anew.
 */
#include "kydLoadFixture.h"

#include "kernel/database/InstanceData.h"

#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <utime.h>

#include <string>

namespace kyd::test {
namespace {

// Three groups over shared positions, one triangle each, and a line the OBJ
// reader reports on every read.
const QByteArray kAssembly = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                             "zz unknown statement\n"
                             "g K1\nf 1 2 3\ng K2\nf 1 2 4\ng K3\nf 1 3 4\n";

// The name comes back through the fourth argument. The call also fills two metadata maps, which
// are dropped here. The result stays empty if the call writes no name.
std::string instanceName(const oxDMDatabase& database, uint32_t id)
{
    ox::oxVariantMapImpl componentMetadata, instanceMetadata;
    std::string name;
    database.getInstanceMetaData(oxDMInstanceId(id), componentMetadata, instanceMetadata, &name, nullptr, nullptr);
    return name;
}

// Depth-first search in child order, so the first geometry of the first branch that has one wins.
// The cast result is tested for null, which lets a geometry end the search and a node continue it.
// A spatial that is neither, or a group without geometry, gives null.
ox::oxBaseGeometry* firstGeometryBelow(ox::oxSpatial* spatial)
{
    if (auto* geometry = ox::oxStaticCast<ox::oxBaseGeometry>(spatial))
        return geometry;
    if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (ox::oxBaseGeometry* geometry = firstGeometryBelow(node->getChild(i)))
                return geometry;
    return nullptr;
}

class AsyncLoadAssemblies : public KernelLibraryTest {};

TEST_F(AsyncLoadAssemblies, ComponentsAndInstancesComeRootThenChildrenLastFirst)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    const QString file = env.source("assembly.obj");
    writeFile(file, kAssembly);

    std::vector<QString> messages;
    ASSERT_EQ(env.load(file, oxDMComponentId(), &messages), oxDMManager::OX_LOAD_OK);

    // The root, then K3, K2, K1: the walk takes the last child first.
    const std::vector<std::string> names{"assembly", "K3", "K2", "K1"};
    // Each node of this file is its own component, so component and instance ids run in step: 1 is
    // the file's root, 2 is K3, 3 is K2 and 4 is K1.
    for (uint32_t id = 1; id <= 4; ++id) {
        SCOPED_TRACE("instance " + std::to_string(id));
        EXPECT_EQ(env.database().getComponentId(oxDMInstanceId(id)), oxDMComponentId(id));
        EXPECT_EQ(instanceName(env.database(), id), names[id - 1]);
        ox::oxSpatial* node = env.manager().getInstanceSpatial(oxDMInstanceId(id));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetName(), "#kyd::i#" + std::to_string(id));
    }
    ASSERT_EQ(env.modelRoot()->getNbChildren(), 1);
    auto* root = ox::oxStaticCast<ox::oxNode>(env.modelRoot()->getChild(0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, env.manager().getInstanceSpatial(oxDMInstanceId(1)));
    ASSERT_EQ(root->getNbChildren(), 3);
    // The ids run backwards but the children keep the order of the file: child 0 is K1 with id 4,
    // and child 2 is K3 with id 2.
    EXPECT_EQ(root->getChild(0)->GetName(), "#kyd::i#4");
    EXPECT_EQ(root->getChild(2)->GetName(), "#kyd::i#2");
    EXPECT_EQ(env.database().getParentInstanceId(oxDMInstanceId(4)), oxDMInstanceId(1));
    // Id 0 and an id far above those handed out both give null, so a lookup needs no range check
    // before it.
    EXPECT_EQ(env.manager().getInstanceSpatial(oxDMInstanceId(0)), nullptr);
    EXPECT_EQ(env.manager().getInstanceSpatial(oxDMInstanceId(1u << 30)), nullptr);

    // The OBJ driver's message reaches the caller translated.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("Unknown token zz")) << messages[0].toStdString();
}

TEST_F(AsyncLoadAssemblies, UnchangedFileReloadsFromItsComponentWithoutAnyDriver)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    const QString file = env.source("assembly.obj");
    writeFile(file, kAssembly);
    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);
    const QStringList converted = env.convertedFiles();
    ASSERT_EQ(converted.size(), 1);
    // Taken before the second load. A file converted again in place would keep its path, so the
    // list of names alone could not show it.
    const QDateTime written = QFileInfo(converted[0]).lastModified();

    std::vector<QString> messages;
    ASSERT_EQ(env.load(file, oxDMComponentId(), &messages), oxDMManager::OX_LOAD_OK);

    // No driver read the file: its message is not there, nothing was converted.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(env.convertedFiles(), converted);
    EXPECT_EQ(QFileInfo(converted[0]).lastModified(), written);
    // A copy at the model root: new instances of the same components.
    ASSERT_EQ(env.modelRoot()->getNbChildren(), 2);
    EXPECT_EQ(env.database().getNbComponents(), 4u);
    // Instance 5 belongs to component 1, 6 to 2, 7 to 3 and 8 to 4: the copy is walked in the same
    // order as the first load.
    for (uint32_t id = 5; id <= 8; ++id)
        EXPECT_EQ(env.database().getComponentId(oxDMInstanceId(id)), oxDMComponentId(id - 4)) << "instance " << id;
    ox::oxSpatial* first = env.manager().getInstanceSpatial(oxDMInstanceId(1));
    ox::oxSpatial* copy = env.manager().getInstanceSpatial(oxDMInstanceId(5));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->GetName(), "#kyd::i#5");
    EXPECT_EQ(instanceName(env.database(), 5), "assembly");
    ox::oxBaseGeometry* original = firstGeometryBelow(first);
    ox::oxBaseGeometry* copied = firstGeometryBelow(copy);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(copied, nullptr);
    // Two geometry nodes, one set of vertex and index buffers: a further instance adds nodes but
    // no mesh data.
    EXPECT_NE(original, copied);
    EXPECT_EQ(original->getVertexBuffer(), copied->getVertexBuffer());
    EXPECT_EQ(original->getIndexBuffer(), copied->getIndexBuffer());
}

TEST_F(AsyncLoadAssemblies, TouchedFileGetsANewConvertedFile)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    const QString file = env.source("assembly.obj");
    writeFile(file, kAssembly);
    // The cache name depends on the modification time, so the old time must be read before the
    // file is touched.
    const uint64_t before = modificationTime(file);
    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);
    EXPECT_EQ(env.convertedFiles(), QStringList{expectedCacheName(env.cacheFolder(), file, before)});

    // The time is moved by a minute instead of waiting for the clock. The contents stay the same,
    // so the time stamp alone makes the file count as changed.
    const uint64_t after = before + 60;
    struct utimbuf times{time_t(after), time_t(after)};
    ASSERT_EQ(utime(file.toUtf8().constData(), &times), 0);
    ASSERT_EQ(env.load(file), oxDMManager::OX_LOAD_OK);

    QStringList expected{expectedCacheName(env.cacheFolder(), file, before),
                         expectedCacheName(env.cacheFolder(), file, after)};
    // Both lists are sorted because the order of a folder listing is not under test. The older
    // converted file is expected to stay beside the new one.
    expected.sort();
    QStringList converted = env.convertedFiles();
    converted.sort();
    EXPECT_EQ(converted, expected);
    // Converted again: new components.
    EXPECT_EQ(env.database().getNbComponents(), 8u);
}

// The rows share one environment, so their order matters: the first load settles on millimetres,
// factor 0.001, and the later scenes are fitted to that.
TEST_F(AsyncLoadAssemblies, ScenesAreFittedToTheUnitOfTheFirstLoad)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    ox::test::oxTestMeshDriver driver({"fk"});
    ScopedDriver registration(driver);

    struct Row {
        const char* name;
        double units; // -1: no world-units metadata
        float scale;
        double factorAfter;
    };
    // A scene in metres has unit 1.0, and 1.0 / 0.001 gives the scale 1000. A zero unit would give
    // scale 0 and flatten the scene, so it is left at 1.
    const Row rows[] = {
        {"no metadata means millimetres", -1, 1.0f, 0.001},
        {"metres are scaled by 1000", 1.0, 1000.0f, 0.001},
        {"a zero unit is kept as it is", 0.0, 1.0f, 0.001},
    };
    for (const Row& row : rows) {
        ox::oxPointer<ox::oxNode> scene = new ox::oxNode;
        scene->SetName(row.name);
        scene->attachChild(ox::test::makeBoxGeometry({1, 1, 1}).get());
        if (row.units >= 0)
            scene->setMetadata(new ox::oxWorldUnitsMetaData(row.units));
        // The driver hands over this very node, not a copy, so the scale and the metadata can be
        // checked on scene itself after the load.
        driver.objectsToReturn = {ox::oxPointer<ox::oxObject>(scene.get())};
        ASSERT_EQ(env.load(env.makeSource(QString(row.name) + ".fk")), oxDMManager::OX_LOAD_OK) << row.name;
        EXPECT_FLOAT_EQ(scene->getLocalTransform().GetUniformScale(), row.scale) << row.name;
        // The unit is consumed by the load: metadata left on the node would still state a unit
        // that the scale already accounts for.
        EXPECT_EQ(scene->findMetadata(ox::oxWorldUnitsMetaData::MetadataTypeId), nullptr) << row.name;
        EXPECT_DOUBLE_EQ(env.manager().getSceneUnitsFactor(), row.factorAfter) << row.name;
    }
    EXPECT_EQ(env.manager().getSceneUnits(), UnitMillimeter);
}

// The object lines of common exporters name what follows and leave every
// face in place: the user is told only of the line that was really lost.
TEST_F(AsyncLoadAssemblies, WhatTheReaderLeavesOutOnPurposeIsLoggedAndNotShown)
{
    // Declared before the environment, so it is there for what the environment logs from start to
    // end.
    ox::test::oxTestLogCapture log;
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    const QString file = env.source("named.obj");
    writeFile(file, "o Bracket\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                    "g K1\nf 1 2 3\no Plate\nzz unknown statement\ng K2\nf 1 2 4\n");
    std::vector<QString> messages;
    ASSERT_EQ(env.load(file, oxDMComponentId(), &messages), oxDMManager::OX_LOAD_OK);
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Unknown token zz, line is discarded (line 9)")});
    EXPECT_EQ(env.database().getNbComponents(), 3u) << "the file and both groups";
    // Both "o" lines are gathered into one entry that gives their count and the first line number.
    EXPECT_EQ(log.count("Left out of " + file.toStdString() + ": Unknown token o (2 times), line is discarded (line 1)"),
              1);
}

} // namespace
} // namespace kyd::test
