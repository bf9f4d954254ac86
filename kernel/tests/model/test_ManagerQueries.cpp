/*
 * Checks how oxDMManager answers and edits by instance or component id, mostly on a model loaded
 * from a small OBJ text. The fixture writes and loads that text before each of its tests, so
 * instance ids 1 to 4 exist, and the tests reach scene nodes through spatial() and everything else
 * through manager(). Ids such as 1u << 30 stand for instances the model lacks, which the queries
 * must skip or refuse. The mime data test needs no model and calls a static function directly.
 */
#include "kydLoadFixture.h"

#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QDataStream>

namespace kyd::test {
namespace {

// Root 1 ("assembly") over K3 (2), K2 (3), K1 (4), one triangle each.
const QByteArray kQueryAssembly = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                             "g K1\nf 1 2 3\ng K2\nf 1 2 4\ng K3\nf 1 3 4\n";

class ManagerQueries : public KernelLibraryTest {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on a model that was
        // not loaded.
        ASSERT_TRUE(env.ready);
        writeFile(env.source("assembly.obj"), kQueryAssembly);
        ASSERT_EQ(env.load(env.source("assembly.obj")), oxDMManager::OX_LOAD_OK);
    }
    oxDMManager& manager() { return env.manager(); }
    ox::oxSpatial* spatial(uint32_t id) { return manager().getInstanceSpatial(oxDMInstanceId(id)); }

    LoadEnvironment env;
};

// The lookup takes the id in the spatial's own name if that id is usable, and otherwise climbs
// through the parents until one is. The last argument decides whether unreachable instances count
// as usable.
TEST_F(ManagerQueries, InstanceOfASpatialIsItsOwnOrTheNearestReachableAncestor)
{
    // Instance 2 is a geometry; a part below instance 1 carries id 0.
    ox::oxSpatial* geometry = spatial(2);
    auto* part = new ox::oxNode;
    part->SetName("#kyd::i#0");
    ox::oxStaticCast<ox::oxNode>(spatial(1))->attachChild(part);
    // Starts at a value no instance has, so the check for 1 proves that the call wrote the result.
    oxDMInstanceId id(99);
    EXPECT_TRUE(manager().getInstanceId(part, id, true));
    EXPECT_EQ(id, oxDMInstanceId(1));
    EXPECT_TRUE(manager().getInstanceId(geometry, id, true));
    EXPECT_EQ(id, oxDMInstanceId(2));

    // With true the geometry still answers for itself. With false the unreachable 2 is passed over
    // and its parent 1 is found.
    manager().editDatabase().setReachableInstance(oxDMInstanceId(2), false);
    EXPECT_TRUE(manager().getInstanceId(geometry, id, true));
    EXPECT_EQ(id, oxDMInstanceId(2));
    EXPECT_TRUE(manager().getInstanceId(geometry, id, false));
    EXPECT_EQ(id, oxDMInstanceId(1));

    // Now neither the geometry nor its parent qualifies. The call fails and also resets the id to
    // 0, so the 1 found before does not linger.
    manager().editDatabase().setReachableInstance(oxDMInstanceId(1), false);
    EXPECT_FALSE(manager().getInstanceId(geometry, id, false));
    EXPECT_EQ(id, oxDMInstanceId(0));

    // A node without a name or a parent gives the climb nothing to find, and a null spatial is
    // answered with false as well.
    ox::oxPointer<ox::oxNode> loose(new ox::oxNode);
    EXPECT_FALSE(manager().getInstanceId(loose.get(), id, true));
    EXPECT_FALSE(manager().getInstanceId(nullptr, id, true));

    // One id comes back per geometry passed in, so the same geometry given twice yields {2, 2} and
    // not a set.
    std::vector<oxDMInstanceId> ids;
    manager().getInstanceIds({static_cast<ox::oxGeometry*>(geometry), static_cast<ox::oxGeometry*>(geometry)}, ids,
                             true);
    EXPECT_EQ(ids, (std::vector<oxDMInstanceId>{oxDMInstanceId(2), oxDMInstanceId(2)}));
}

TEST_F(ManagerQueries, BoundsAndCentresCountOnlyFoundSpatials)
{
    // Built by hand from the two bounds in the order the query names them, with the unknown id in
    // between adding nothing.
    ox::oxBoundingVolume expected = spatial(2)->getWorldBound();
    expected.growToContain(spatial(3)->getWorldBound());
    ox::oxBoundingVolume out;
    manager().getBoundingVolume({oxDMInstanceId(2), oxDMInstanceId(1u << 30), oxDMInstanceId(3)}, out);
    EXPECT_EQ(out.getCenter(), expected.getCenter());
    EXPECT_FLOAT_EQ(out.getRadius(), expected.getRadius());

    // When no id is found the output is left alone: the centre (7, 7, 7) must survive the call.
    ox::oxBoundingVolume untouched;
    untouched.setCenter({7, 7, 7});
    manager().getBoundingVolume({oxDMInstanceId(1u << 30)}, untouched);
    EXPECT_EQ(untouched.getCenter(), Wm4::Vector3<float>(7, 7, 7));

    // The centre of several instances is the mean of their bound centres, which need not be the
    // centre of the merged bound.
    const Wm4::Vector3<float> both = manager().getInstancesCenter({oxDMInstanceId(2), oxDMInstanceId(3)});
    const Wm4::Vector3<float> mean =
        (spatial(2)->getWorldBound().getCenter() + spatial(3)->getWorldBound().getCenter()) / 2.0f;
    EXPECT_LT((both - mean).Length(), 1e-6f);
    // A list of unknown ids and an empty list differ: the first gives the zero vector, the second
    // the centre of the whole model.
    EXPECT_EQ(manager().getInstancesCenter({oxDMInstanceId(1u << 30)}), Wm4::Vector3<float>::ZERO);
    EXPECT_EQ(manager().getInstancesCenter({}), env.modelRoot()->getWorldBound().getCenter());
}

TEST_F(ManagerQueries, RemovalClearsEveryDescendantButDetachesOnlyTheTop)
{
    ox::oxSpatial* top = spatial(1);
    // Holds a reference across the removal. Detaching takes top out of the model, and the pointer
    // checks at the end still read top and child.
    ox::oxPointer<ox::oxSpatial> held(top);
    ox::oxSpatial* child = spatial(3);
    // Gives every instance a pivot, so that the null results after the removal show that pivots
    // were cleared and not merely absent.
    for (uint32_t id = 1; id <= 4; ++id)
        manager().setPivotLocation(oxDMInstanceId(id), {float(id), 0, 0});

    manager().removeInstance(oxDMInstanceId(1));
    for (uint32_t id = 1; id <= 4; ++id) {
        EXPECT_EQ(spatial(id), nullptr) << "instance " << id;
        EXPECT_EQ(manager().getPivotLocation(oxDMInstanceId(id)), nullptr) << "instance " << id;
    }
    // A negative index means that top is no longer a child of the model root.
    EXPECT_LT(env.modelRoot()->getChildIndex(top), 0);
    EXPECT_EQ(top->getParent(), nullptr);
    // The detached subtree stays whole: instance 3 is unregistered but keeps its place below top.
    EXPECT_EQ(child->getParent(), top);
    // Ids are never handed out again: the model still counts them.
    EXPECT_FALSE(manager().isEmpty());
}

TEST_F(ManagerQueries, PivotsAreStoredPerInstanceAndUnknownIdsAreRefused)
{
    EXPECT_EQ(manager().getPivotLocation(oxDMInstanceId(2)), nullptr);
    manager().setPivotLocation(oxDMInstanceId(2), {1, 2, 3});
    // The second call replaces the first value, so {4, 5, 6} is read back.
    manager().setPivotLocation(oxDMInstanceId(2), {4, 5, 6});
    // Fatal because the next check dereferences the pointer.
    ASSERT_NE(manager().getPivotLocation(oxDMInstanceId(2)), nullptr);
    EXPECT_EQ(*manager().getPivotLocation(oxDMInstanceId(2)), Wm4::Vector3<float>(4, 5, 6));
    manager().resetPivotLocation(oxDMInstanceId(2));
    EXPECT_EQ(manager().getPivotLocation(oxDMInstanceId(2)), nullptr);
    // Setting a pivot for an unknown id must not create an entry.
    manager().setPivotLocation(oxDMInstanceId(1u << 30), {1, 1, 1});
    EXPECT_EQ(manager().getPivotLocation(oxDMInstanceId(1u << 30)), nullptr);
}

TEST_F(ManagerQueries, ComponentCountsAndMetadataText)
{
    // Each part is used once. Id 0 and an id beyond the model count as zero instances.
    EXPECT_EQ(manager().getComponentInstanceCount(oxDMComponentId(2)), 1u);
    EXPECT_EQ(manager().getComponentInstanceCount(oxDMComponentId(0)), 0u);
    EXPECT_EQ(manager().getComponentInstanceCount(oxDMComponentId(1u << 30)), 0u);
    EXPECT_EQ(manager().getMaxComponentId(), 4u);
    ox::oxVariantMapImpl map;
    map["k"] = ox::oxVariant("abc");
    // Each entry starts on a new line, indented by four spaces, with string values in quotes.
    EXPECT_EQ(oxDMManager::PrintMetadata(map), "\n    k:\"abc\"");
}

TEST(InstanceMimeData, ReadsNoMoreIdsThanThePayloadHolds)
{
    // Writes the count apart from the ids, so the two can disagree. Each value takes four bytes:
    // payload(2, {5, 9}) is 12 bytes long.
    auto payload = [](qint32 count, std::vector<quint32> ids) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << count;
        for (quint32 id : ids)
            stream << id;
        return bytes;
    };
    struct Row {
        const char* name;
        QByteArray bytes;
        std::vector<uint32_t> ids;
    };
    // The count is only an upper limit. A count of 1000000000 followed by two ids gives those two,
    // and a zero or negative count gives none even if ids follow.
    const Row rows[] = {
        {"two ids", payload(2, {5, 9}), {5, 9}},
        {"count 0", payload(0, {5}), {}},
        {"negative count", payload(-3, {5, 9}), {}},
        {"count above the payload", payload(1000000000, {5, 9}), {5, 9}},
        {"empty payload", QByteArray(), {}},
    };
    for (const Row& row : rows) {
        // The leftover 77 must vanish in every case, which shows that the output is replaced and
        // not appended to.
        std::vector<oxDMInstanceId> out{oxDMInstanceId(77)};
        oxDMManager::getInstanceFromMimeData(row.bytes, out);
        std::vector<uint32_t> ids;
        for (oxDMInstanceId id : out)
            ids.push_back(id.id);
        EXPECT_EQ(ids, row.ids) << "case " << row.name;
    }
}

TEST_F(ManagerQueries, ProjectCacheNamesOutsideTheCacheFormAreDropped)
{
    const QString digest = QString(64, 'a');
    kydCacheItems items;
    // A relative path that climbs out of its folder does not have the accepted form,
    // "_digest/_digest.veb", which the next item uses.
    items.emplace(tCacheItem{"/m/escape.obj", 1}, FileComponent{"../../victim", oxDMComponentId(2)});
    items.emplace(tCacheItem{"/m/good.obj", 2}, FileComponent{"_" + digest + "/_" + digest + ".veb", oxDMComponentId(3)});
    // Dropping a name is no failure: the import returns true and takes both items out of the map.
    ASSERT_TRUE(manager().importCache(items));
    EXPECT_TRUE(items.empty());

    kydCacheItems cache;
    manager().getCacheComponents(cache);
    bool escaped = false, good = false;
    // Scans all entries because the cache may hold others besides the two imported here.
    for (const auto& [key, file] : cache) {
        escaped |= key.name == "/m/escape.obj";
        good |= key.name == "/m/good.obj" && file.cacheName == "_" + digest + "/_" + digest + ".veb";
    }
    EXPECT_FALSE(escaped);
    EXPECT_TRUE(good);

    // A component without instances stops the import and keeps its item.
    kydCacheItems orphan;
    // Component 40 lies above the model's largest id, 4, so it has no instances.
    orphan.emplace(tCacheItem{"/m/orphan.obj", 3}, FileComponent{"_" + digest + "/_" + digest + ".veb",
                                                                  oxDMComponentId(40)});
    EXPECT_FALSE(manager().importCache(orphan));
    EXPECT_EQ(orphan.size(), 1u);
    // Nothing to import counts as success.
    kydCacheItems none;
    EXPECT_TRUE(manager().importCache(none));
}

TEST_F(ManagerQueries, StoredSceneWithARefusedNodeImportsAsAFailure)
{
    // Instance 2 has its node already: registering a second one is refused.
    ox::oxPointer<ox::oxNode> stored(new ox::oxNode);
    auto* taken = new ox::oxNode;
    taken->SetName("#kyd::i#2");
    auto* fresh = new ox::oxNode;
    fresh->SetName("#kyd::i#9");
    // The refused node is attached before the new one, so finding 9 registered afterwards shows
    // that the import goes on past a refusal.
    stored->attachChild(taken);
    stored->attachChild(fresh);
    // One refused node makes the whole result false, but nothing is rolled back: 9 is registered
    // and 2 keeps its earlier node.
    EXPECT_FALSE(manager().import3d(stored.get(), oxDMInstanceId()));
    EXPECT_EQ(spatial(9), fresh);
    EXPECT_NE(spatial(2), taken);
}

} // namespace
} // namespace kyd::test
