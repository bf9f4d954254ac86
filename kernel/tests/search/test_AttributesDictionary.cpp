/*
 * Checks the attribute dictionary against small models built in memory, and the word lookup of the
 * search completer against a table of texts and cursors. The dictionary tests first fill a
 * manager's database, by create calls or by an import, then rebuild the dictionary and compare its
 * maps from attribute name to the set of value types seen. Components and instances are gathered
 * into separate maps. The dictionary shows the records only after a rebuild, so each test calls
 * initializeAttributesDictionary before reading.
 */
#include "kernel/database/ComponentDataImpl.h"
#include "kernel/database/InstanceDataImpl.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/search/kydSearchCompleter.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "system/testsupport/oxTestFullStart.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace kyd {
namespace {

using AttributesDictionaryTest = ox::test::oxTestFullStart;
using Types = std::set<ox::oxVariant::Type>;

// Creates a component whose metadata holds the single attribute given. The C++ type inside the
// variant decides which type the dictionary should report for the name.
oxDMComponentId addComponent(oxDMManager& manager, const char* key, const ox::oxVariant& value)
{
    auto* metadata = new ox::oxSemanticMetaData;
    metadata->edit()[key] = value;
    return manager.editDatabase().createComponent(metadata, false);
}

// Two components use "Mass" with different types and must merge into one entry holding both. The
// instance's "mass" differs in case and belongs to the other map, so neither may leak into the
// other.
TEST_F(AttributesDictionaryTest, NamesGatherTheirTypesPerKindOfRecord)
{
    oxDMManager manager(0, false);
    const oxDMComponentId first = addComponent(manager, "Mass", ox::oxVariant(int32_t(3)));
    addComponent(manager, "Mass", ox::oxVariant(2.5));
    ox::oxVariantMapImpl instanceMetadata;
    instanceMetadata["mass"] = ox::oxVariant(std::string("light"));
    ASSERT_NE(manager.editDatabase().createInstance(first, "part", instanceMetadata), oxDMInstanceId::null);

    AttributesDictionary& dictionary = manager.editAttributesDictionary();
    // The spy has to be connected before the first rebuild, or that rebuild's signal would be
    // missed and the later totals would be one short.
    QSignalSpy changed(&dictionary, &AttributesDictionary::attributeDictionaryChanged);
    dictionary.initializeAttributesDictionary();
    EXPECT_EQ(changed.count(), 1);
    const AttributesDictionary::Attributes components{{"Mass", Types{ox::oxVariant::INTEGER, ox::oxVariant::REAL}}};
    const AttributesDictionary::Attributes instances{{"mass", Types{ox::oxVariant::STRING}}};
    EXPECT_EQ(dictionary.getComponentAttributes(), components);
    EXPECT_EQ(dictionary.getInstanceAttributes(), instances);

    // A second rebuild over unchanged records must give the same map, so nothing may pile up from
    // the first.
    dictionary.initializeAttributesDictionary();
    EXPECT_EQ(changed.count(), 2) << "one signal per rebuild, none for its clearing";
    EXPECT_EQ(dictionary.getComponentAttributes(), components);

    // The list starts with an entry that is no attribute, which proves that the call replaces the
    // content instead of appending to it.
    QStringList names{"stale"};
    dictionary.getComponentAttributeNames(names);
    EXPECT_EQ(names, QStringList{"Mass"});
    dictionary.clearDictionary();
    // Two rebuilds and one explicit clear make three signals: a clear announces itself when it is
    // called directly.
    EXPECT_EQ(changed.count(), 3);
    // The list still holds "Mass" from the call above, so an empty list here shows that it was
    // emptied even with no name to deliver.
    dictionary.getInstanceAttributeNames(names);
    EXPECT_TRUE(names.isEmpty());
}

// A component with null metadata and an instance with an empty map must both be passed over
// without adding a name.
TEST_F(AttributesDictionaryTest, AModelWithoutMetadataGivesEmptyMaps)
{
    oxDMManager manager(0, false);
    ox::oxVariantMapImpl none;
    ASSERT_NE(
        manager.editDatabase().createInstance(manager.editDatabase().createComponent(nullptr, false), "bare", none),
        oxDMInstanceId::null);
    AttributesDictionary& dictionary = manager.editAttributesDictionary();
    dictionary.initializeAttributesDictionary();
    EXPECT_TRUE(dictionary.getComponentAttributes().empty());
    EXPECT_TRUE(dictionary.getInstanceAttributes().empty());
    QStringList names{"stale"};
    dictionary.getComponentAttributeNames(names);
    EXPECT_TRUE(names.isEmpty());
}

// A project document keeps its ids: records taken over past the first chunk
// of the tables are gathered like those of a fresh load.
TEST_F(AttributesDictionaryTest, RecordsTakenOverPastTheFirstChunkAreGathered)
{
    oxDMManager manager(0, false);
    addComponent(manager, "Mass", ox::oxVariant(2.5));
    oxDMDatabase::ComponentTable components;
    oxDMDatabase::InstanceTable instances;
    // This gives 262149, which together with 300000 leaves wide gaps of unused ids that the
    // gathering has to get across.
    const uint32_t componentId = 262144 + 5;
    const uint32_t instanceId = 300000;
    // An id must be made addressable before the table is indexed with it below.
    ASSERT_TRUE(components.makeAddressable(componentId));
    ASSERT_TRUE(instances.makeAddressable(instanceId));
    ComponentData& component = components[componentId];
    // The details are dereferenced a few lines further on, so they have to be created first.
    component.instanciateData();
    auto* metadata = new ox::oxSemanticMetaData;
    metadata->edit()["Supplier"] = ox::oxVariant(std::string("far"));
    component.details->metadata = metadata;
    InstanceData& instance = instances[instanceId];
    instance.instanciateData();
    // The instance refers to its component by the id used in the other table, so both tables must
    // be imported together.
    instance.componentId = oxDMComponentId(componentId);
    instance.details->metadata["Revision"] = ox::oxVariant(int32_t(7));
    ASSERT_TRUE(manager.editDatabase().importDB(components, instances));

    AttributesDictionary& dictionary = manager.editAttributesDictionary();
    dictionary.initializeAttributesDictionary();
    // "Mass" was created before the import and is still expected, so the import adds to the
    // records already there.
    const AttributesDictionary::Attributes expectedComponents{{"Mass", Types{ox::oxVariant::REAL}},
                                                              {"Supplier", Types{ox::oxVariant::STRING}}};
    const AttributesDictionary::Attributes expectedInstances{{"Revision", Types{ox::oxVariant::INTEGER}}};
    EXPECT_EQ(dictionary.getComponentAttributes(), expectedComponents);
    EXPECT_EQ(dictionary.getInstanceAttributes(), expectedInstances);
}

// The word is looked up from the character before the cursor, so a cursor at the end of a word
// still belongs to it.
TEST(SearchCompleter, WordsUnderTheCursor)
{
    // The start is an index into the text, or -1 when there is no word. The incomplete word runs
    // from the start to the cursor, the complete one on to the next blank.
    struct Row {
        const char* text;
        int cursor;
        int start;
        const char* incomplete;
        const char* complete;
    };
    // In "ab cd" cursor 4 gives start 3, hence "c" and "cd". At cursor 3 the character before it
    // is the blank itself, so the start is 2 and the blank stays in the word. Cursor 0 is treated
    // like cursor 1, and a blank at index 0 does not separate, as " x" shows.
    const Row rows[] = {
        {"ab cd", 5, 3, "cd", "cd"}, {"ab cd", 4, 3, "c", "cd"}, {"ab cd", 3, 2, " ", " cd"},
        {"ab cd", 1, 0, "a", "ab"},  {"ab cd", 0, 0, "a", "ab"}, {"ab cd", 6, -1, "", ""},
        {"ab cd", -1, -1, "", ""},   {"", 0, -1, "", ""},        {" x", 2, 0, " x", " x"},
        {"a\tbc", 3, 2, "b", "bc"},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        const QString label = QString("text \"%1\" cursor %2").arg(text).arg(row.cursor);
        EXPECT_EQ(kydSearchCompleter::GetWordStartPosition(text, row.cursor), row.start) << label.toStdString();
        EXPECT_EQ(kydSearchCompleter::GetIncompleteWord(text, row.cursor), QString::fromUtf8(row.incomplete))
            << label.toStdString();
        EXPECT_EQ(kydSearchCompleter::GetCompleteWord(text, row.cursor), QString::fromUtf8(row.complete))
            << label.toStdString();
    }
}

} // namespace
} // namespace kyd
