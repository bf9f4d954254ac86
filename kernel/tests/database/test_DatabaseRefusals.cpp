#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

using test::addInstance;
using test::checkDatabaseInvariants;
using test::instanceIds;

// Lowers the chunk limit of one record type for a scope.
template <class T>
class ChunkLimit {
public:
    explicit ChunkLimit(uint64_t chunks) : mSaved(DMUChunkVector<T>::chunkLimit())
    {
        DMUChunkVector<T>::chunkLimit() = chunks;
    }
    ~ChunkLimit() { DMUChunkVector<T>::chunkLimit() = mSaved; }
    ChunkLimit(const ChunkLimit&) = delete;
    ChunkLimit& operator=(const ChunkLimit&) = delete;

private:
    uint64_t mSaved;
};

TEST(DatabaseRefusals, ARefusedComponentChangeLeavesBothComponentsAsTheyWere)
{
    oxDMDatabase database;
    const oxDMComponentId from = database.createComponent(nullptr, false);
    const oxDMComponentId to = database.createComponent(nullptr, false);
    ox::oxVariantMapImpl none;
    const oxDMInstanceId first = database.createInstance(from, "first", none);
    const oxDMInstanceId second = database.createInstance(from, "second", none);
    ASSERT_TRUE(database.addChildInstanceToParent(first, oxDMInstanceId::null));
    ASSERT_TRUE(database.addChildInstanceToParent(second, oxDMInstanceId::null));
    const oxDMInstanceId other = database.createInstance(to, "other", none);
    ASSERT_TRUE(database.addChildInstanceToParent(other, oxDMInstanceId::null));
    // The second instance has a child: the change is refused, and the first
    // one, checked earlier, must not have moved.
    const oxDMInstanceId child = addInstance(database, second);

    EXPECT_FALSE(database.changeComponents(from, to));
    EXPECT_EQ(database.getComponentInstanceIds(from, true), instanceIds({first.id, second.id}));
    EXPECT_EQ(database.getComponentInstanceIds(to, true), instanceIds({other.id}));
    EXPECT_EQ(database.getComponentId(first), from);
    EXPECT_FALSE(database.changeComponents(from, from)) << "a component moved onto itself";
    EXPECT_TRUE(database.isComponentVisible(from));
    EXPECT_EQ(checkDatabaseInvariants(database), "");

    std::vector<oxDMInstanceId> removed;
    ASSERT_TRUE(database.removeInstance(child, removed));
    ASSERT_TRUE(database.changeComponents(from, to));
    EXPECT_EQ(database.getComponentInstanceIds(to, true), instanceIds({other.id, first.id, second.id}));
    EXPECT_FALSE(database.isComponentVisible(from));
    EXPECT_EQ(checkDatabaseInvariants(database), "");
}

TEST(DatabaseRefusals, CreatingOperationsFailCleanlyWhenTheTablesCannotGrow)
{
    ox::test::oxTestLogCapture log;
    oxDMDatabase database;
    {
        ChunkLimit<ComponentData> limit(0);
        EXPECT_EQ(database.createComponent(nullptr, false), oxDMComponentId::null);
        EXPECT_EQ(database.getNbComponents(), 0u);
    }
    const oxDMComponentId component = database.createComponent(nullptr, false);
    ASSERT_NE(component, oxDMComponentId::null);
    {
        ChunkLimit<InstanceData> limit(0);
        ox::oxVariantMapImpl none;
        EXPECT_EQ(database.createInstance(component, "lost", none), oxDMInstanceId::null);
        EXPECT_EQ(database.getNbInstances(), 2u) << "the id is used up all the same";
        EXPECT_TRUE(database.getComponentInstanceIds(component, true).empty());
    }
    EXPECT_EQ(log.count("cannot grow"), 2);
    const oxDMInstanceId next = addInstance(database, oxDMInstanceId::null);
    EXPECT_EQ(next, oxDMInstanceId(2));

    // An import that does not fit takes nothing over and leaves its source whole.
    oxDMDatabase::ComponentTable components;
    oxDMDatabase::InstanceTable instances;
    database.getDatabaseComponents(components, instances);
    oxDMDatabase fresh;
    {
        ChunkLimit<InstanceData> limit(0);
        EXPECT_FALSE(fresh.importDB(components, instances));
    }
    EXPECT_EQ(instances.chunks().size(), 1u);
    EXPECT_EQ(fresh.getNbComponents(), 0u);
    EXPECT_TRUE(fresh.getRootInstanceIds().empty());
    EXPECT_EQ(checkDatabaseInvariants(database), "");
}

TEST(DatabaseRefusals, AttachmentsThatWouldCloseACycleOrListAChildTwiceAreRefused)
{
    ox::test::oxTestLogCapture log;
    oxDMDatabase database;
    const oxDMInstanceId a = addInstance(database, oxDMInstanceId::null);
    const oxDMInstanceId b = addInstance(database, a);
    const oxDMInstanceId c = addInstance(database, b);
    const oxDMInstanceId d = addInstance(database, oxDMInstanceId::null);
    ox::oxVariantMapImpl none;
    const oxDMInstanceId loose = database.createInstance(database.getComponentId(d), "loose", none);

    struct Row {
        const char* name;
        oxDMInstanceId child;
        oxDMInstanceId parent;
    };
    const Row rows[] = {
        {"below itself", loose, loose},
        {"a root below its grandchild", a, c},
        {"a child below its own child", b, c},
        {"a child below a second parent", c, d},
        {"a child made a root again", c, oxDMInstanceId::null},
        {"an unknown child as a root", oxDMInstanceId(99), oxDMInstanceId::null},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(database.addChildInstanceToParent(row.child, row.parent)) << "case " << row.name;
    EXPECT_EQ(checkDatabaseInvariants(database), "");
    EXPECT_EQ(database.getRootInstanceIds(), instanceIds({a.id, d.id}));

    // The static form on a free table refuses the same.
    oxDMDatabase::ComponentTable components;
    oxDMDatabase::InstanceTable instances;
    database.getDatabaseComponents(components, instances);
    bool isRoot = true;
    EXPECT_FALSE(oxDMDatabase::AddChildInstanceToParent(instances, a, c, isRoot));
    EXPECT_FALSE(isRoot);
    EXPECT_TRUE(oxDMDatabase::AddChildInstanceToParent(instances, loose, d, isRoot));
    EXPECT_EQ(instances[d.id].details->children, instanceIds({loose.id}));
}

TEST(DatabaseRefusals, ClimbsAndWalksOfADamagedImportedTableEnd)
{
    // Two instances each the parent and the child of the other, as a damaged
    // document could carry them: no id is parentless, so none is a root.
    oxDMDatabase::ComponentTable components;
    oxDMDatabase::InstanceTable instances;
    ASSERT_TRUE(components.makeAddressable(1));
    ASSERT_TRUE(instances.makeAddressable(2));
    components[1].instanciateData();
    for (uint32_t id : {1u, 2u}) {
        instances[id].instanciateData();
        instances[id].componentId = oxDMComponentId(1);
        instances[id].parentId = oxDMInstanceId(3 - id);
        instances[id].details->children = {oxDMInstanceId(3 - id)};
    }
    ASSERT_TRUE(oxDMDatabase::LinkInstancesToComponents(instances, components));
    oxDMDatabase database;
    ASSERT_TRUE(database.importDB(components, instances));
    database.setReachableInstance(oxDMInstanceId(1), false);

    std::vector<oxDMInstanceId> out;
    database.getInstanceGenealogy(oxDMInstanceId(1), out);
    EXPECT_LE(out.size(), database.getInstanceDataMap().size());
    database.getVisibleInstances(instanceIds({1, 2}), out);
    database.getLeavesInstanceIds(oxDMInstanceId(1), out);
    struct Counter : kydDMInstanceVisitor {
        bool onInstance(oxDMInstanceId, const InstanceData&) override { return ++visits, true; }
        uint64_t visits = 0;
    } counter;
    database.visitInstances(oxDMInstanceId(1), &counter);
    EXPECT_LE(counter.visits, database.getInstanceDataMap().size());
    std::vector<oxDMInstanceId> removed;
    EXPECT_TRUE(database.removeInstance(oxDMInstanceId(1), removed));
    EXPECT_EQ(removed, instanceIds({1, 2}));
}

} // namespace
} // namespace kyd
