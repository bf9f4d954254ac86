/*
 * Feeds XML model databases in their compressed section form to kydLegacyDMDatabase::read and
 * checks the tables, result codes, refusals and log records that come out. The first tests call
 * the reader on a buffer through readSection(), which gives back a Read with the result and both
 * tables. The LegacyDocument tests then wrap such sections in complete old project files and go
 * through kydDocumentFile, where ids are shifted past those of a loaded model and an opened
 * project must survive saving and reopening. Depth, id ranges and duplicates are tested at their
 * limits in both ways or in the reader alone.
 */
#include "../model/kydLoadFixture.h"
#include "kydDocumentFixture.h"

#include "kernel/document/kydDocumentFile.h"
#include "kernel/document/kydLegacyDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace kyd {
namespace {

// A legacy model-database section as old documents hold it: Qt's compressed
// form is the 4 bytes (the big-endian length) followed by a zlib stream.
QByteArray section(const QString& xml)
{
    return qCompress(xml.toUtf8(), 6);
}

struct Read {
    // A value that is no result of a read: if readSection() stops at one of its own assertions,
    // the caller does not see a success.
    int result = -1;
    oxDMDatabase::ComponentTable components;
    oxDMDatabase::InstanceTable instances;
};

// Reads a section standing behind a few bytes of something else, as in a
// document, with the section's version and start ids.
void readSection(Read& read, const QByteArray& bytes, int minor = 7, uint32_t startComponent = 0,
                 uint32_t startInstance = 0)
{
    QBuffer device;
    // The section starts at byte 4 and is followed by other bytes, so the reader has to start from
    // the device's current position and cope with data behind its section.
    device.setData("HEAD" + bytes + "NEXT");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    ASSERT_TRUE(device.seek(4));
    // The start ids are offsets added to the ids in the XML; with a start of 10, component 1 lands
    // in slot 11.
    read.result =
        kydLegacyDMDatabase::read(device, 2, minor, startComponent, startInstance, read.components, read.instances);
}

// One chain of instances depth levels deep, ids 1 to depth from the root
// down, all of component 1.
QByteArray nestedInstances(int depth)
{
    // First all elements are opened, then all closed, so each instance lies inside the one before.
    // Depth 2 gives instance 1 with instance 2 in it.
    QString xml = R"(<dmdb><components><component id="1"/></components><instances>)";
    for (int level = 1; level <= depth; ++level)
        xml += QStringLiteral(R"(<instance id="%1" ref="1">)").arg(level);
    for (int level = 1; level <= depth; ++level)
        xml += QStringLiteral("</instance>");
    return section(xml + "</instances></dmdb>");
}

std::string componentName(const Read& read, uint32_t id)
{
    return isUsedSlot(read.components, id) ? read.components[id].details->name : "<none>";
}

TEST(LegacyDMDatabase, IdsAreShiftedAndTheTreeKept)
{
    Read read;
    // Component ids are shifted by 10 and instance ids by 20. Instance 3 comes before instance 1
    // on purpose: neither the ids nor the tree may depend on the order in the XML.
    readSection(read, section(R"(<?xml version="1.0"?>
        <dmdb>
          <components>
            <component id="1" name="Bracket" parentId="7" visibility="1">
              <metadata name="material" type="3" value="abc"/>
              <metadata name="mass" type="2" value="1.5"/>
            </component>
            <component id="2" visibility="1"/>
          </components>
          <instances>
            <instance id="3" ref="1" layers="0"><instance id="4" ref="2"/><instance id="5" ref="2"/></instance>
            <instance id="1" ref="2" hidden="1"/>
          </instances>
        </dmdb>)"),
                7, 10, 20);
    ASSERT_EQ(read.result, 0);

    EXPECT_EQ(componentName(read, 11), "Bracket");
    // A component without a name gets one made from its shifted id, 2 + 10, not from the id in the
    // XML.
    EXPECT_EQ(componentName(read, 12), "3DTrelk default 12");
    const ox::oxVariantMapImpl& metadata = read.components[11].details->metadata->get();
    ASSERT_EQ(metadata.size(), 2u);
    EXPECT_EQ(test::typeOf(metadata, "material"), ox::oxVariant::STRING);
    EXPECT_EQ(test::typeOf(metadata, "mass"), ox::oxVariant::REAL);
    // Without metadata elements the pointer stays null, so readers of the table must test it
    // before use.
    EXPECT_FALSE(read.components[12].details->metadata);

    // A ref is shifted by the component offset and a parent by the instance offset: ref 1 becomes
    // 11, and the parent of instance 4 becomes 23.
    EXPECT_EQ(read.instances[23].componentId, oxDMComponentId(11));
    EXPECT_EQ(read.instances[23].parentId, oxDMInstanceId());
    EXPECT_EQ(read.instances[23].details->children, test::instanceIds({24, 25}));
    EXPECT_EQ(read.instances[24].parentId, oxDMInstanceId(23));
    EXPECT_EQ(read.instances[25].componentId, oxDMComponentId(12));
    // The attribute hidden="1" on instance 1 turns into the unreachable flag of slot 21.
    EXPECT_TRUE(read.instances[21].unreachable);
    EXPECT_FALSE(read.instances[23].unreachable);
    // Instances carry no name or metadata in this format.
    EXPECT_TRUE(read.instances[23].details->name.empty());
    // Linked: each component lists its instances.
    EXPECT_EQ(read.components[12].details->instanceIds, test::instanceIds({21, 24, 25}));

    oxDMDatabase database;
    // Importing the tables shows that they are consistent enough for a real database, beyond the
    // single fields checked above.
    ASSERT_TRUE(database.importDB(read.components, read.instances));
    EXPECT_EQ(database.getRootInstanceIds(), test::instanceIds({21, 23}));
    EXPECT_EQ(test::checkDatabaseInvariants(database), "");
}

TEST(LegacyDMDatabase, OnlyComponentsAndInstancesAreTaken)
{
    Read read;
    // Id 8 occurs just inside elements that are to be skipped, so a used slot 8 would mean the
    // reader had gone into them. Component 1 is declared inside "layers", and instance 1 needs it
    // there, otherwise its ref would fail.
    readSection(read, section(R"(<dmdb>
          <navigation><components><component id="8"/></components></navigation>
          <unknown><instances><instance id="8" ref="8"/></instances></unknown>
          <files>
            <file name="/models/a.stp" component="1" lastmodified="2010-05-04T12:00:00" cacheName="_a/_b.veb"/>
            <file name="" component="1" cacheName="x"/>
          </files>
          <layers>
            <layer id="1"/>
            <components><component id="1" name="in layers"/></components>
          </layers>
          <instances><instance id="1" ref="1"/></instances>
          <components><component id="2" name="after layers"/></components>
        </dmdb>)"));
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(componentName(read, 8), "<none>");
    EXPECT_FALSE(isUsedSlot(read.instances, 8));
    EXPECT_EQ(componentName(read, 1), "in layers");
    // Read on after "layers": what stands behind it is not lost.
    EXPECT_TRUE(isUsedSlot(read.instances, 1));
    // Component 2 stands behind the instances, so a second components element is read too, and its
    // position in the document does not matter.
    EXPECT_EQ(componentName(read, 2), "after layers");
}

TEST(LegacyDMDatabase, FailuresGiveTheirCodeAndARecord)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        int result;
        const char* record; // a fragment of the DEBUG record, or null
        // With a start of UINT32_MAX - 1, instance id 2 would wrap round to 0, and with UINT32_MAX
        // so would component id 1. Both must be refused, and the message names the id as the XML
        // has it.
        uint32_t startComponent = 0;
        uint32_t startInstance = 0;
    };
    const QString components = R"(<components><component id="1"/></components>)";
    // Component 1 is present each time, so a failure in these rows comes from the instance list.
    const auto instances = [&](const QString& list) {
        return section("<dmdb>" + components + "<instances>" + list + "</instances></dmdb>");
    };
    // Result 7 covers input from which no document with a dmdb root can be read; 8 means the XML
    // was readable but an id, a ref or metadata in it was not acceptable. The uncompressed byte
    // strings carry an explicit length because they begin with zero bytes, at which a plain C
    // string would end.
    const Row rows[] = {
        {"another root", section(R"(<database><components/></database>)"), 7, nullptr},
        {"malformed XML", section(R"(<dmdb><components><component id="1"></dmdb>)"), 7, nullptr},
        {"no XML", section("just text"), 7, nullptr},
        {"not compressed", QByteArray("\0\0\0\x10<dmdb></dmdb>", 18), 7, nullptr},
        {"cut short", QByteArray("\0\0", 2), 7, nullptr},
        {"instance id 0", instances(R"(<instance id="0" ref="1"/>)"), 8, "instance id is 0"},
        {"instance id empty", instances(R"(<instance ref="1"/>)"), 8, "instance id is empty"},
        {"ref empty", instances(R"(<instance id="1"/>)"), 8, "component ref is empty"},
        {"missing component", instances(R"(<instance id="1" ref="2"/>)"), 8, "could not find 2 component id"},
        {"component id empty", section(R"(<dmdb><components><component name="x"/></components></dmdb>)"), 8,
         "empty component id"},
        {"unnamed metadata", section(R"(<dmdb><components><component id="1">
             <metadata type="3" value="abc"/></component></components></dmdb>)"),
         8, "metadata name is empty"},
        {"metadata type 8", section(R"(<dmdb><components><component id="1">
             <metadata name="m" type="8" value="abc"/></component></components></dmdb>)"),
         8, "unknown metadata type"},
        {"metadata value not of its type", section(R"(<dmdb><components><component id="1">
             <metadata name="m" type="1" value="abc"/></component></components></dmdb>)"),
         8, "unknown metadata type"},
        {"repeated component id", section(R"(<dmdb><components><component id="1"/><component id="1"/>
             </components></dmdb>)"),
         8, "component id 1 read twice"},
        {"repeated instance id", instances(R"(<instance id="1" ref="1"><instance id="1" ref="1"/></instance>)"), 8,
         "instance id 1 read twice"},
        {"instance id far above the input", instances(R"(<instance id="4000000000" ref="1"/>)"), 8,
         "instance id 4000000000 out of range"},
        {"component id far above the input",
         section(R"(<dmdb><components><component id="3000000"/></components></dmdb>)"), 8,
         "component id 3000000 out of range"},
        {"ref far above the input", instances(R"(<instance id="1" ref="4294967295"/>)"), 8,
         "component ref 4294967295 out of range"},
        {"instance id overflowing its offset", instances(R"(<instance id="2" ref="1"/>)"), 8,
         "instance id 2 out of range", 0, UINT32_MAX - 1},
        {"component id overflowing its offset", section(R"(<dmdb><components><component id="1"/></components></dmdb>)"),
         8, "component id 1 out of range", UINT32_MAX},
    };
    for (const Row& row : rows) {
        // The capture is created anew for each row, so the count below covers this row's read
        // alone.
        ox::test::oxTestLogCapture log;
        Read read;
        readSection(read, row.bytes, 7, row.startComponent, row.startInstance);
        EXPECT_EQ(read.result, row.result) << "case " << row.name;
        if (row.record) {
            // Exactly one record: a failure must not be logged a second time on its way out
            // through the enclosing elements.
            EXPECT_EQ(log.count(row.record), 1) << "case " << row.name;
        }
    }
}

TEST(LegacyDMDatabase, InstancesNestNoDeeperThanTheScenesNodesMay)
{
    struct Row {
        const char* name;
        int depth;
        int result;
        std::string refusal;
    };
    // The refusal states the real depth even at 100000, so the reader has to get through the whole
    // nesting instead of stopping at the first level past 4000.
    const Row rows[] = {
        {"at the bound", 4000, 0, ""},
        {"one level past", 4001, 8, "instances nest 4001 levels deep, more than 4000"},
        {"5000 levels", 5000, 8, "instances nest 5000 levels deep, more than 4000"},
        {"100000 levels", 100000, 8, "instances nest 100000 levels deep, more than 4000"},
    };
    for (const Row& row : rows) {
        QBuffer device;
        device.setData(nestedInstances(row.depth));
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        Read read;
        std::string refusal;
        // Here the section fills the whole device, and the optional last argument receives the
        // reason; readSection() leaves it out.
        EXPECT_EQ(kydLegacyDMDatabase::read(device, 2, 6, 0, 0, read.components, read.instances, &refusal),
                  row.result)
            << "case " << row.name;
        EXPECT_EQ(refusal, row.refusal) << "case " << row.name;
        if (row.result == 0) {
            ASSERT_TRUE(isUsedSlot(read.instances, uint32_t(row.depth))) << "case " << row.name;
            // The deepest instance must still hang under the one before it, 4000 under 3999, so
            // accepting the depth has not flattened or cut the chain.
            EXPECT_EQ(read.instances[uint32_t(row.depth)].parentId, oxDMInstanceId(uint32_t(row.depth) - 1))
                << "case " << row.name;
        }
    }
}

class LegacyDocument : public test::KernelLibraryTest {};

// Through the real reader and writer: what opens saves into a file that
// opens, and what would not is refused on the way in, the file untouched.
TEST_F(LegacyDocument, ADeepOldProjectIsRefusedUntouchedAndOneAtTheBoundSavesAndReopensTwice)
{
    QTemporaryDir folder;
    const auto oldProject = [&](int depth) {
        // The last argument of actionsSection leaves out the frame bytes, as version 2.6 expects.
        // The screenshot section holds no image; the file opens all the same.
        return test::assemble("OX 3dTRELK V2.6",
                              {{kydDocument::SECTION_3D, test::sceneSection()},
                               {kydDocument::SECTION_DATABASE, nestedInstances(depth)},
                               {kydDocument::SECTION_SCREENSHOT, QByteArray("not read")},
                               {kydDocument::SECTION_ACTIONS, test::actionsSection({{"a", "1"}}, false)}});
    };
    const auto open = [&](kydDocument& document, const QString& path) {
        // The path for the scene's copy has to be known before the load. No manager is given, so
        // the ids in the file stay as they are and depth 4000 ends at instance 4000.
        kydDocumentFile::prepareLoad(document, nullptr, folder.filePath("stored/project.veb").toStdString());
        kydDocumentFile::Observer observer;
        return kydDocumentFile::load(document, path, nullptr, observer);
    };

    // The depths start one past the bound. Reading the file back afterwards shows that a refused
    // load has not changed it.
    for (const int depth : {4001, 5000, 100000}) {
        const QString path = folder.filePath("deep.qor3d");
        const QByteArray bytes = oldProject(depth);
        test::writeBytes(path, bytes);
        kydDocument document;
        const kydDocumentFile::LoadOutcome outcome = open(document, path);
        EXPECT_EQ(outcome.failed, kydDocumentFile::LOAD_DATABASE) << "depth " << depth;
        EXPECT_EQ(outcome.refusal,
                  "instances nest " + std::to_string(depth) + " levels deep, more than 4000")
            << "depth " << depth;
        EXPECT_EQ(test::readBytes(path), bytes) << "depth " << depth;
    }

    const QString path = folder.filePath("bound.qor3d");
    test::writeBytes(path, oldProject(4000));
    // Round 0 opens the old file and saves over it, round 1 opens that result and saves it again,
    // and round 2 just opens the second result. That makes three loads and two saves, with the
    // chain checked after each load.
    for (int round = 0; round < 3; ++round) {
        kydDocument document;
        const kydDocumentFile::LoadOutcome outcome = open(document, path);
        ASSERT_TRUE(outcome.succeeded()) << "round " << round << ": " << outcome.refusal;
        ASSERT_TRUE(isUsedSlot(document.getInstances(), 4000)) << "round " << round;
        EXPECT_EQ(document.getInstances()[4000].parentId, oxDMInstanceId(3999)) << "round " << round;
        if (round == 2)
            break;
        // The loaded scene is handed back as the scene to save. A screenshot has to be supplied
        // too, because the old file contained none that could be decoded.
        document.setSaveNodeInfo(document.getNode());
        document.setScreenshotInfo(ox::oxPointer<ox::oxImage>(
            new ox::oxImage(ox::oxImage::IT_RGBA8888, 4, 4, new unsigned char[4 * 4 * 4 + 4](), "shot")));
        kydDocumentFile::Observer observer;
        const kydDocumentFile::SaveOutcome saved = kydDocumentFile::save(document, path, nullptr, observer, ".");
        ASSERT_TRUE(saved.succeeded()) << "round " << round << ": " << saved.refusal;
    }
}

TEST_F(LegacyDocument, VersionsBefore2_8OpenThroughTheXmlReader)
{
    // A model loaded already: the document's ids come after its ids.
    test::LoadEnvironment env;
    // The fixtures' readiness is checked first, since the ids taken from the manager below mean
    // nothing without a loaded model.
    ASSERT_TRUE(env.ready);
    ox::test::oxTestMeshDriver driver({"fk"});
    // Declared after the driver and therefore destroyed before it, so the registration ends while
    // the driver still exists.
    test::ScopedDriver registration(driver);
    driver.objectsToReturn = {ox::oxPointer<ox::oxObject>(ox::test::makeBoxGeometry({1, 1, 1}).get())};
    ASSERT_EQ(env.load(env.makeSource("loaded.fk")), oxDMManager::OX_LOAD_OK);
    const uint32_t components = env.database().getCurrentComponentId().id;
    const uint32_t instances = env.database().getCurrentInstanceId().id;
    // Both must be above 0: with an offset of 0, shifted and unshifted ids would be equal and the
    // checks below could not tell them apart.
    ASSERT_GT(components, 0u);
    ASSERT_GT(instances, 0u);

    const QByteArray sound = section(R"(<dmdb><components><component id="1" name="Bracket" visibility="1"/>
        </components><instances><instance id="1" ref="1"><instance id="2" ref="1"/></instance></instances></dmdb>)");
    struct Row {
        const char* name;
        const char* header;
        QByteArray database;
        // Whether the actions section has frame bytes must fit the version in the header: 2.7
        // expects them and 2.6 does not. The third row breaks this rule and gets result 1.
        bool frame;
        int result;
    };
    // Results 7 and 8 are the XML reader's own codes, passed through by the load. In the last row,
    // ref 1 must not be satisfied by a component of the model already loaded; the section itself
    // has none.
    const Row rows[] = {
        {"2.6 without frame bytes", "OX 3dTRELK V2.6", sound, false, 0},
        {"2.7 with frame bytes", "OX 3dTRELK V2.7", sound, true, 0},
        {"2.7 without frame bytes", "OX 3dTRELK V2.7", sound, false, 1},
        {"2.6 with another root", "OX 3dTRELK V2.6", section("<database/>"), false, 7},
        {"2.7 naming a missing component", "OX 3dTRELK V2.7",
         section(R"(<dmdb><instances><instance id="1" ref="1"/></instances></dmdb>)"), true, 8},
    };
    QTemporaryDir folder;
    for (const Row& row : rows) {
        const test::Sections sections{{kydDocument::SECTION_3D, test::sceneSection()},
                                      {kydDocument::SECTION_DATABASE, row.database},
                                      {kydDocument::SECTION_SCREENSHOT, QByteArray("not read")},
                                      {kydDocument::SECTION_ACTIONS, test::actionsSection({{"a", "1"}}, row.frame)}};
        const QString path = folder.filePath("old.qor3d");
        test::writeBytes(path, test::assemble(row.header, sections));
        kydDocument document;
        // Unlike the test above, this one passes the manager, which is where the load takes its
        // start ids from.
        kydDocumentFile::prepareLoad(document, &env.manager(), folder.filePath("stored/old.veb").toStdString());
        EXPECT_EQ(int(kydDocumentFile::load(document, path, nullptr)), row.result) << "case " << row.name;
        if (row.result != 0)
            continue;

        // If the loaded model had used component ids up to 1, Bracket would become 2; the nested
        // pair of instances takes the two ids after the last one in use.
        const uint32_t bracket = components + 1, outer = instances + 1, inner = instances + 2;
        ASSERT_TRUE(isUsedSlot(document.getComponents(), bracket)) << "case " << row.name;
        EXPECT_EQ(document.getComponents()[bracket].details->name, "Bracket") << "case " << row.name;
        ASSERT_TRUE(isUsedSlot(document.getInstances(), inner)) << "case " << row.name;
        EXPECT_EQ(document.getInstances()[inner].componentId, oxDMComponentId(bracket)) << "case " << row.name;
        EXPECT_EQ(document.getInstances()[inner].parentId, oxDMInstanceId(outer)) << "case " << row.name;
        EXPECT_TRUE(document.getCacheItems().empty()) << "case " << row.name;
        ASSERT_EQ(document.getActionStates().size(), 1) << "case " << row.name;
        // The one action state must come out the same with and without frame bytes, so the bytes
        // are skipped in 2.7 and not looked for in 2.6.
        EXPECT_EQ(document.getActionStates()[0].second, "1") << "case " << row.name;
    }
}

} // namespace
} // namespace kyd
