#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

using test::addInstance;
using test::checkDatabaseInvariants;
using test::instanceIds;

TEST(DatabaseTables, IdsStartAtOneAndAreNeverReusedUntilCleared)
{
    oxDMDatabase db;
    EXPECT_EQ(db.getNbInstances(), 1u);
    const oxDMComponentId component = db.createComponent(nullptr, false);
    EXPECT_EQ(component, oxDMComponentId(1));
    ox::oxVariantMapImpl none;
    EXPECT_EQ(db.createInstance(oxDMComponentId::null, "", none), oxDMInstanceId::null);
    const oxDMInstanceId first = db.createInstance(component, "", none);
    EXPECT_EQ(first, oxDMInstanceId(2)) << "the failed call used id 1 up";
    EXPECT_EQ(db.getNbInstances(), 3u);
    EXPECT_EQ(db.getParentInstanceId(first), oxDMInstanceId::null) << "created, never attached";
    EXPECT_TRUE(db.getRootInstanceIds().empty());

    std::vector<oxDMInstanceId> removed;
    EXPECT_TRUE(db.removeInstance(first, removed));
    EXPECT_FALSE(db.removeInstance(first, removed));
    EXPECT_EQ(removed, instanceIds({2}));
    EXPECT_EQ(db.getNbInstances(), 3u);
    EXPECT_FALSE(db.isComponentVisible(component)) << "its last instance went";
    EXPECT_EQ(db.getMaxComponentId(), 0u);
    EXPECT_EQ(addInstance(db, oxDMInstanceId::null), oxDMInstanceId(3));
    EXPECT_EQ(db.getCurrentComponentId(), oxDMComponentId(2));

    db.clearDatabase();
    EXPECT_EQ(db.getNbInstances(), 1u);
    EXPECT_EQ(db.getInstanceDataMap().size(), 0u);
    EXPECT_EQ(addInstance(db, oxDMInstanceId::null), oxDMInstanceId(1));
}

TEST(DatabaseTables, RemovingAComponentTakesDescendantsAndTheirEmptiedComponents)
{
    oxDMDatabase db;
    const oxDMInstanceId root = addInstance(db, oxDMInstanceId::null);
    const oxDMComponentId shared = db.createComponent(nullptr, false);
    ox::oxVariantMapImpl none;
    const oxDMInstanceId a = db.createInstance(shared, "a", none);
    const oxDMInstanceId b = db.createInstance(shared, "b", none);
    ASSERT_TRUE(db.addChildInstanceToParent(a, root));
    ASSERT_TRUE(db.addChildInstanceToParent(b, oxDMInstanceId::null));
    const oxDMInstanceId below = addInstance(db, a);
    const oxDMComponentId belowComponent = db.getComponentId(below);

    std::vector<oxDMInstanceId> removedInstances;
    std::vector<oxDMComponentId> removedComponents;
    ASSERT_TRUE(db.removeComponent(shared, removedInstances, removedComponents));
    EXPECT_EQ(removedInstances, instanceIds({b.id, a.id, below.id}));
    // shared empties when b and a have gone, before below's own component.
    EXPECT_EQ(removedComponents, (std::vector<oxDMComponentId>{shared, belowComponent}));
    EXPECT_EQ(db.getChildInstanceIds(root), std::vector<oxDMInstanceId>{});
    EXPECT_EQ(db.getRootInstanceIds(), instanceIds({root.id}));
    EXPECT_EQ(checkDatabaseInvariants(db), "");
    EXPECT_FALSE(db.removeComponent(shared, removedInstances, removedComponents));
}

TEST(DatabaseTables, AComponentPlacedBelowItsOwnInstanceIsRemovedWhole)
{
    oxDMDatabase db;
    const oxDMComponentId component = db.createComponent(nullptr, false);
    ox::oxVariantMapImpl none;
    // Made before its parent: the removal meets it once as the component's
    // instance and once as a child of the instance it takes first.
    const oxDMInstanceId inner = db.createInstance(component, "inner", none);
    const oxDMInstanceId outer = db.createInstance(component, "outer", none);
    ASSERT_TRUE(db.addChildInstanceToParent(outer, oxDMInstanceId::null));
    ASSERT_TRUE(db.addChildInstanceToParent(inner, outer));

    std::vector<oxDMInstanceId> removedInstances;
    std::vector<oxDMComponentId> removedComponents;
    EXPECT_TRUE(db.removeComponent(component, removedInstances, removedComponents));
    EXPECT_EQ(removedInstances, instanceIds({outer.id, inner.id}));
    EXPECT_EQ(removedComponents, std::vector<oxDMComponentId>{component});
    EXPECT_TRUE(db.getRootInstanceIds().empty());
    EXPECT_EQ(checkDatabaseInvariants(db), "");
}

TEST(DatabaseTables, CopiedOutTablesImportIntoAFreshDatabaseAsEqualTables)
{
    oxDMDatabase source;
    auto* semantic = new ox::oxSemanticMetaData;
    semantic->edit()["Name"] = ox::oxVariant("Body");
    const oxDMComponentId body = source.createComponent(semantic, false);
    ox::oxVariantMapImpl metadata;
    metadata["part"] = ox::oxVariant("P-1");
    const oxDMInstanceId placed = source.createInstance(body, "placed", metadata);
    ASSERT_TRUE(source.addChildInstanceToParent(placed, oxDMInstanceId::null));
    const oxDMInstanceId child = addInstance(source, placed, "child");
    const oxDMInstanceId second = addInstance(source, oxDMInstanceId::null, "second");
    ox::oxVariantMapImpl none;
    const oxDMInstanceId again = source.createInstance(body, "again", none);
    ASSERT_TRUE(source.addChildInstanceToParent(again, second));
    std::vector<oxDMInstanceId> removed;
    ASSERT_TRUE(source.removeInstance(addInstance(source, second), removed)); // leaves a free slot

    oxDMDatabase::ComponentTable components;
    oxDMDatabase::InstanceTable instances;
    source.getDatabaseComponents(components, instances);
    EXPECT_TRUE(components[body.id].details->instances.empty()) << "copies hold no pointer into the source";
    oxDMDatabase imported;
    ASSERT_TRUE(imported.importDB(components, instances));
    EXPECT_EQ(components.size(), 0u);
    EXPECT_EQ(instances.size(), 0u);

    const auto& own = imported.getInstanceDataMap();
    for (uint32_t id = 1; id < source.getNbInstances(); ++id) {
        const InstanceData& expected = source.getInstanceDataMap()[id];
        const InstanceData& actual = own[id];
        ASSERT_EQ(actual.used, expected.used) << "instance " << id;
        if (!expected.used)
            continue;
        EXPECT_EQ(actual.componentId, expected.componentId) << "instance " << id;
        EXPECT_EQ(actual.parentId, expected.parentId) << "instance " << id;
        EXPECT_EQ(actual.details->children, expected.details->children) << "instance " << id;
        EXPECT_EQ(actual.details->name, expected.details->name) << "instance " << id;
        EXPECT_TRUE(actual.details->metadata == expected.details->metadata) << "instance " << id;
    }
    for (uint32_t id = 1; id <= source.getCurrentComponentId().id; ++id) {
        const ComponentData& expected = source.getComponentDataMap()[id];
        const ComponentData& actual = imported.getComponentDataMap()[id];
        ASSERT_EQ(actual.used, expected.used) << "component " << id;
        if (!expected.used)
            continue;
        EXPECT_EQ(actual.details->instanceIds, expected.details->instanceIds) << "component " << id;
        EXPECT_EQ(actual.details->metadata.get(), expected.details->metadata.get()) << "component " << id;
        for (size_t k = 0; k < actual.details->instanceIds.size(); ++k)
            EXPECT_EQ(actual.details->instances[k], &own[actual.details->instanceIds[k].id]) << "component " << id;
    }
    EXPECT_EQ(imported.getRootInstanceIds(), instanceIds({placed.id, second.id}));
    EXPECT_EQ(imported.getNbInstances(), source.getNbInstances() - 1) << "the highest id was removed";
    EXPECT_EQ(imported.getNbComponents(), source.getNbComponents());
    EXPECT_EQ(checkDatabaseInvariants(imported), "");
    (void)child;
}

} // namespace
} // namespace kyd
