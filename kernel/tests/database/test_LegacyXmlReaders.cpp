/*
 * Feeds small XML texts to the older-format readers of oxDMDatabase and checks the tables and
 * messages they produce. Components and instances go through a stream reader placed on a start
 * element, one test walks component elements through a DOM instead, and another reads a version
 * element alone. Table slots are addressed by id, so a test looks up the id it wrote in the XML
 * plus the offset it passed. The file version handed to the component and instance readers decides
 * which attributes count.
 */
#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QXmlStreamReader>
#include <QtXml/QDomDocument>

#include <gtest/gtest.h>

#include <string>

namespace kyd {
namespace {

// The element readers reached as the document reader reaches them.
class LegacyReaders : public oxDMDatabase {
public:
    using oxDMDatabase::readComponent;
    using oxDMDatabase::readVersion;
};

// A reader standing on the first start element of xml.
struct XmlOn {
    // The reader member is already built from the text when the body moves it to the first start
    // element. A test whose target lies one level deeper has to step once more itself.
    explicit XmlOn(const QString& xml) : reader(xml) { EXPECT_TRUE(reader.readNextStartElement()); }
    QXmlStreamReader reader;
};

TEST(LegacyXmlReaders, ReachabilityAttributesCountFromTheirVersions)
{
    struct Row {
        const char* name;
        int major, minor;
        const char* componentAttributes;
        const char* instanceAttributes;
        bool componentUnreachable;
        bool instanceUnreachable;
    };
    // Visibility counts from 2.2 and hidden from 2.1, and their defaults are opposite. At 2.2 a
    // component without visibility is unreachable, while an instance without hidden stays
    // reachable. Text that is no number acts like 0 in both: visibility="yes" makes the component
    // unreachable, hidden="yes" leaves the instance reachable.
    const Row rows[] = {
        {"2.0 reads neither", 2, 0, R"(visibility="0")", R"(hidden="1")", false, false},
        {"2.1 reads hidden only", 2, 1, "", R"(hidden="1")", false, true},
        {"2.2 without visibility", 2, 2, "", "", true, false},
        {"2.2 visible", 2, 2, R"(visibility="1")", R"(hidden="0")", false, false},
        {"2.7 not a number", 2, 7, R"(visibility="yes")", R"(hidden="yes")", true, false},
    };
    for (const Row& row : rows) {
        XmlOn components(QString(R"(<components><component id="1" name="c" %1/></components>)")
                             .arg(row.componentAttributes));
        // Each row gets fresh tables, so a slot filled by an earlier row cannot answer for this
        // one.
        oxDMDatabase::ComponentTable componentTable;
        ASSERT_TRUE(oxDMDatabase::ReadComponents(components.reader, componentTable, 0, row.major, row.minor))
            << "case " << row.name;
        ASSERT_TRUE(componentTable[1].used) << "case " << row.name;
        EXPECT_EQ(componentTable[1].unreachable, row.componentUnreachable) << "case " << row.name;

        XmlOn instances(QString(R"(<instances><instance id="1" ref="1" %1/></instances>)")
                            .arg(row.instanceAttributes));
        oxDMDatabase::InstanceTable instanceTable;
        ASSERT_TRUE(oxDMDatabase::ReadInstances(instances.reader, instanceTable, 0, 0, row.major, row.minor))
            << "case " << row.name;
        ASSERT_TRUE(instanceTable[1].used) << "case " << row.name;
        EXPECT_EQ(instanceTable[1].unreachable, row.instanceUnreachable) << "case " << row.name;
    }
}

TEST(LegacyXmlReaders, ReadersStopOnTheirEndTagAndSkipUnknownElements)
{
    // The cursor starts on dmdb, and the next step enters components. Component 2 has an unknown
    // element inside its metadata and another after it, so every skip must consume a whole subtree
    // for the position to stay right.
    XmlOn xml(R"(<dmdb><components><note><component id="9"/></note>
                   <component id="2"><metadata name="k" type="1" value="5"><x/></metadata><y/></component>
                 </components><after/></dmdb>)");
    ASSERT_TRUE(xml.reader.readNextStartElement());
    oxDMDatabase::ComponentTable components;
    ASSERT_TRUE(oxDMDatabase::ReadComponents(xml.reader, components, 0, 2, 7));
    // Stopping exactly on this end tag is what lets the caller's next readNextStartElement find
    // the sibling after it. A reader that stopped on an inner end tag, or ran past its own, would
    // lose that sibling.
    EXPECT_TRUE(xml.reader.isEndElement());
    EXPECT_EQ(xml.reader.name(), QLatin1String("components"));
    // A component inside an unknown element is not one.
    EXPECT_FALSE(components[9].used);
    ASSERT_TRUE(components[2].used);
    EXPECT_EQ(test::typeOf(components[2].details->metadata->get(), "k"), ox::oxVariant::INTEGER);
    ASSERT_TRUE(xml.reader.readNextStartElement());
    EXPECT_EQ(xml.reader.name(), QLatin1String("after"));
}

TEST(LegacyXmlReaders, DeepNestingIsReadWithoutRecursionUpToTheSceneBound)
{
    // Nests of depth levels with a skipped element in each, then a root.
    const auto nest = [](int depth) {
        QString xml = "<instances>";
        for (int i = 1; i <= depth; ++i)
            xml += QString(R"(<instance id="%1" ref="1"><skipped/>)").arg(i);
        for (int i = 1; i <= depth; ++i)
            xml += "</instance>";
        // The closing root has an id above the deepest nest built here, 100000, so it cannot
        // collide with a nested instance.
        return xml + R"(<instance id="200000" ref="1"/></instances>)";
    };
    // In the nest an instance's id equals its level, so with a bound of 4000 the innermost
    // instance is 4000 and its parent 3999.
    constexpr int bound = int(ox::oxBaseStream::kMaxNodeNesting);
    {
        XmlOn on(nest(bound));
        oxDMDatabase::InstanceTable instances;
        ASSERT_TRUE(oxDMDatabase::ReadInstances(on.reader, instances, 0, 0, 2, 7));
        EXPECT_EQ(instances[1].parentId, oxDMInstanceId());
        EXPECT_EQ(instances[bound].parentId, oxDMInstanceId(bound - 1));
        EXPECT_EQ(instances[bound - 1].details->children, test::instanceIds({bound}));
        // After the nest closes, the next element is a root again.
        EXPECT_EQ(instances[200000].parentId, oxDMInstanceId());
    }
    // Deep enough to exhaust the call stack of a recursive reader: measured
    // to its end all the same, and refused.
    XmlOn on(nest(100000));
    oxDMDatabase::InstanceTable instances;
    std::string refusal;
    // The refusal gives the full depth of 100000, not the first level past the bound, so the
    // reader has to go on counting after it knows that it will refuse.
    EXPECT_FALSE(oxDMDatabase::ReadInstances(on.reader, instances, 0, 0, 2, 7, &refusal));
    EXPECT_EQ(refusal, "instances nest 100000 levels deep, more than 4000");
}

TEST(LegacyXmlReaders, DomComponentsReadLikeStreamedOnes)
{
    ox::test::oxTestLogCapture log;
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QString(R"(<components>
        <component id="3" visibility="1"><metadata name="m" type="3" value="abc"/><other/>
          <metadata name="m" type="3" value="def"/></component>
        <component id="4"/>
        <component id="5"><metadata name="bad" type="8" value="1"/></component>
        <component id="3"/></components>)")));
    oxDMDatabase::ComponentTable components;
    oxDMComponentId maximum;
    QDomElement element = document.documentElement().firstChildElement();
    // The offset 10 is added to the id read, so id 3 lands in slot 13, and the default name is
    // built from the shifted id too. Version 2.2 makes visibility count, which is why component 3
    // is reachable and component 4, without the attribute, is not.
    ASSERT_TRUE(LegacyReaders::readComponent(element, components, 10, maximum, ox::oxStreamVersion(2, 2)));
    const ComponentData& first = components[13];
    ASSERT_TRUE(first.used);
    EXPECT_FALSE(first.unreachable);
    EXPECT_EQ(first.details->name, "3DTrelk default 13");
    // A repeated key gathers its values.
    EXPECT_EQ(test::typeOf(first.details->metadata->get(), "m"), ox::oxVariant::STRINGLIST);

    element = element.nextSiblingElement();
    ASSERT_TRUE(LegacyReaders::readComponent(element, components, 10, maximum, ox::oxStreamVersion(2, 2)));
    EXPECT_TRUE(components[14].unreachable);
    EXPECT_FALSE(components[14].details->metadata) << "no metadata element, no metadata object";
    // The maximum follows the highest shifted id stored so far: 13 after the first component, then
    // 4 + 10 = 14.
    EXPECT_EQ(maximum, oxDMComponentId(14));

    element = element.nextSiblingElement();
    // Metadata of unknown type 8 fails the whole component, and slot 15 stays unused. The failure
    // is logged at two levels, once by the metadata reader and once by the component reader that
    // called it.
    EXPECT_FALSE(LegacyReaders::readComponent(element, components, 10, maximum, ox::oxStreamVersion(2, 2)));
    EXPECT_FALSE(components[15].used);
    EXPECT_EQ(log.count("oxDMDatabase::readMetaData failed, unknown metadata type"), 1);
    EXPECT_EQ(log.count("oxDMDatabase::readComponent failed, readMetadata failed"), 1);

    element = element.nextSiblingElement();
    // Id 3 shifts to 13 again, a slot that the first component already holds.
    EXPECT_FALSE(LegacyReaders::readComponent(element, components, 10, maximum, ox::oxStreamVersion(2, 2)))
        << "a repeated id";
}

TEST(LegacyXmlReaders, ReadVersionNamesWhatIsWrong)
{
    struct Row {
        const char* name;
        const char* attributes;
        bool ok;
        const char* error;
    };
    // A missing attribute gives the same message whichever of the two is absent, while one that is
    // present but does not parse is named by itself. The value "7b" shows that leading digits are
    // not enough.
    const Row rows[] = {
        {"both numbers", R"(major="2" minor="7")", true, ""},
        {"minor missing", R"(major="2")", false, "oxipc file format, Error reading major-minor version of file"},
        {"major missing", R"(minor="7")", false, "oxipc file format, Error reading major-minor version of file"},
        {"major not a number", R"(major="two" minor="7")", false,
         "oxipc file format, Error reading major version of file"},
        {"minor not a number", R"(major="2" minor="7b")", false,
         "oxipc file format, Error reading minor version of file"},
    };
    for (const Row& row : rows) {
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QString("<version %1/>").arg(row.attributes)));
        LegacyReaders database;
        // The reader appends to the text it is given, so the prefix has to survive a failure, and
        // a success must add nothing to it.
        QString error = "before: ";
        EXPECT_EQ(database.readVersion(document.documentElement(), error), row.ok) << "case " << row.name;
        EXPECT_EQ(error.toStdString(), std::string("before: ") + row.error) << "case " << row.name;
        if (row.ok) {
            EXPECT_EQ(database.getCurrentFileVersion(), ox::oxStreamVersion(2, 7)) << "case " << row.name;
        }
    }
}

} // namespace
} // namespace kyd
