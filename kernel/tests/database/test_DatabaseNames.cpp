/*
 * Checks how the database derives the names of components and instances, and how metadata from the
 * two is looked up and reported. Components are created first, because an instance is built on a
 * component id. A component's name comes from its metadata, while an instance's name is chosen by
 * a naming policy, with the caller's default text when the policy finds nothing.
 */
#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <gtest/gtest.h>

namespace kyd {
namespace {

using Policy = oxDMDatabase::InstanceNamingPolicy;

// Returns a plain new pointer that the tests pass to createComponent or updateComponent; a key
// listed twice would keep its last value.
ox::oxSemanticMetaData* semantic(std::initializer_list<std::pair<const char*, ox::oxVariant>> entries)
{
    auto* metadata = new ox::oxSemanticMetaData;
    for (const auto& [key, value] : entries)
        metadata->edit()[key] = value;
    return metadata;
}

TEST(DatabaseNames, ComponentNamesComeFromOriginalNameThenNameThenTheDefault)
{
    struct Row {
        const char* name;
        ox::oxSemanticMetaData* metadata;
        std::string expected;
    };
    // One database serves the whole table, so ids count up from 1 with the rows; a row inserted
    // before the default-text ones would change their expected numbers.
    oxDMDatabase database;
    // Ids follow the rows: the default text carries the component's id.
    const Row rows[] = {
        {"no metadata", nullptr, "3DTrelk default 1"},
        {"neither key", semantic({{"Colour", ox::oxVariant("red")}}), "3DTrelk default 2"},
        {"Name only", semantic({{"Name", ox::oxVariant("Body")}}), "Body"},
        {"Original Name first", semantic({{"Original Name", ox::oxVariant("Orig")}, {"Name", ox::oxVariant("Body")}}),
         "Orig"},
        {"an empty Original Name falls back",
         semantic({{"Original Name", ox::oxVariant("")}, {"Name", ox::oxVariant("Body")}}), "Body"},
        {"a number by its text", semantic({{"Original Name", ox::oxVariant(int64_t(42))}}), "42"},
    };
    for (const Row& row : rows) {
        const oxDMComponentId id = database.createComponent(row.metadata, false);
        QString name;
        ASSERT_TRUE(database.getComponentName(id, name)) << row.name;
        EXPECT_EQ(name.toStdString(), row.expected) << row.name;
    }
    // An update merges the metadata and names the component again.
    const oxDMComponentId first(1);
    // Component 1 was created without metadata and carried its default name until now. Created
    // with false and updated with true, it is then reported as not visible.
    ASSERT_TRUE(database.updateComponent(first, semantic({{"Name", ox::oxVariant("Renamed")}}), true));
    QString name;
    ASSERT_TRUE(database.getComponentName(first, name));
    EXPECT_EQ(name.toStdString(), "Renamed");
    EXPECT_FALSE(database.isComponentVisible(first));
    EXPECT_FALSE(database.getComponentName(oxDMComponentId(99), name));
    // The variable still held "Renamed", so this shows that a failed lookup clears it.
    EXPECT_TRUE(name.isEmpty());
}

TEST(DatabaseNames, EveryNamingPolicyMakesItsTextOrLeavesTheDefault)
{
    oxDMDatabase database;
    const oxDMComponentId component =
        database.createComponent(semantic({{"Name", ox::oxVariant("Body")}, {"mat", ox::oxVariant("steel")}}), false);
    ox::oxVariantMapImpl metadata;
    metadata["part"] = ox::oxVariant("P-1");
    const oxDMInstanceId instance = database.createInstance(component, "A", metadata);
    EXPECT_TRUE(metadata.empty()) << "the metadata is moved in";
    ox::oxVariantMapImpl none;
    // The call empties the map it is given, so it needs a named variable even when there is no
    // metadata.
    const oxDMInstanceId unnamed = database.createInstance(component, "", none);

    struct Row {
        const char* name;
        Policy policy;
        oxDMInstanceId id;
        std::string expected;
    };
    const std::string id = std::to_string(instance.id), componentText = std::to_string(component.id);
    // Key part exists only on the instance and mat only on the component, so the missing-key rows
    // show that policies 3 and 4 do not look at the other side. Id 77 gives the default even under
    // the id policy, since no such instance exists.
    const Row rows[] = {
        {"0 instance name", Policy(Policy::INSTANCE_NAME, ""), instance, "A"},
        {"0 without a name gives the default", Policy(), unnamed, "default"},
        {"1 component and instance", Policy(Policy::COMPONENT_AND_INSTANCE_NAME, ""), instance, "Body (A)"},
        {"2 component name", Policy(Policy::COMPONENT_NAME, ""), instance, "Body"},
        {"3 instance metadata", Policy(Policy::INSTANCE_METADATA, "part"), instance, "P-1"},
        {"3 with a missing key", Policy(Policy::INSTANCE_METADATA, "mat"), instance, "default"},
        {"4 component metadata", Policy(Policy::COMPONENT_METADATA, "mat"), instance, "steel"},
        {"4 with a missing key", Policy(Policy::COMPONENT_METADATA, "part"), instance, "default"},
        {"5 component id", Policy(Policy::COMPONENT_ID, ""), instance, componentText},
        {"6 instance id", Policy(Policy::INSTANCE_ID, ""), instance, id},
        {"an unknown instance", Policy(Policy::INSTANCE_ID, ""), oxDMInstanceId(77), "default"},
    };
    for (const Row& row : rows) {
        QString name;
        database.getInstanceName(row.id, name, "default", &row.policy);
        EXPECT_EQ(name.toStdString(), row.expected) << "case " << row.name;
    }
    QString name;
    // This overload takes the record directly, and a null policy falls back to the database's own.
    database.getInstanceName(instance, database.getInstanceDataMap()[instance.id], name, "default", nullptr);
    EXPECT_EQ(name.toStdString(), "A") << "the default policy names by the instance's own name";
}

TEST(DatabaseNames, InstanceMetadataOverridesTheComponentsAndIsReportedWithTheName)
{
    oxDMDatabase database;
    const oxDMComponentId component =
        database.createComponent(semantic({{"mat", ox::oxVariant("steel")}, {"part", ox::oxVariant("C")}}), false);
    ox::oxVariantMapImpl metadata;
    metadata["part"] = ox::oxVariant("I");
    const oxDMInstanceId instance = database.createInstance(component, "A", metadata);

    ox::oxVariant value;
    ASSERT_TRUE(database.getMetadataValue(instance, "part", value));
    EXPECT_EQ(value.toString(), "I");
    ASSERT_TRUE(database.getMetadataValue(instance, "mat", value));
    EXPECT_EQ(value.toString(), "steel");
    EXPECT_FALSE(database.getMetadataValue(instance, "none", value));

    ox::oxVariantMapImpl componentMap, instanceMap;
    std::string name;
    // Starts true, so the false below proves that the call wrote it.
    bool unreachable = true;
    oxDMComponentId found;
    database.getInstanceMetaData(instance, componentMap, instanceMap, &name, &unreachable, &found);
    // The two maps come back unmerged: part is counted in both.
    EXPECT_EQ(componentMap.size(), 2u);
    EXPECT_EQ(instanceMap.size(), 1u);
    EXPECT_EQ(name, "A");
    EXPECT_FALSE(unreachable);
    EXPECT_EQ(found, component);
    // The variables are reused on purpose: values left from the first call would show if an
    // unknown id did not reset them.
    database.getInstanceMetaData(oxDMInstanceId(9), componentMap, instanceMap, &name, &unreachable, &found);
    EXPECT_TRUE(componentMap.empty());
    EXPECT_EQ(name, "n/a");
    EXPECT_EQ(found, oxDMComponentId::null);
}

} // namespace
} // namespace kyd
