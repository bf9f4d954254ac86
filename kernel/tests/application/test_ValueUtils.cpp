/*
 * Exercises the kernel's small helpers: number, variant and colour text conversion, folder names,
 * version strings and the copying of scene nodes. The conversions are mostly driven by tables of
 * input and expected result, with the case text added to failure messages. The node tests build a
 * small scene, copy it with instanciateNode and compare the copy with its source for shared
 * buffers, child positions and dirtiness bits.
 */
#include "kernel/application/KydDirectory.h"
#include "kernel/application/kydInstanciateNode.h"
#include "kernel/application/kydKernelVersion.h"
#include "kernel/application/kydValueUtils.h"
#include "kernel/application/oxDMIApplication.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd::test {
namespace {

TEST(KernelValueUtils, FormatUIntegerGroupsByThree)
{
    struct Row {
        uint64_t value;
        char separator;
        const char* text;
    };
    // Grouping runs from the right, so the first group may be shorter and 999 gets no separator.
    // The last value is the largest a uint64_t holds, 20 digits with a leading group of two.
    for (const Row& row : {Row{1234567, ' ', "1 234 567"}, Row{0, ' ', "0"}, Row{1000, '.', "1.000"},
                           Row{999, ',', "999"}, Row{18446744073709551615ull, ' ', "18 446 744 073 709 551 615"}})
        EXPECT_EQ(FormatUInteger(row.value, row.separator), QString::fromUtf8(row.text)) << "case " << row.text;
}

TEST(KernelValueUtils, VariantFromStringByType)
{
    struct Row {
        const char* name;
        const char* text;
        ox::oxVariant::Type type;
        ox::oxVariant::Type result;
    };
    // Text that does not fit the requested type gives UNKNOWN, not a zero value. 4294967296 is 2
    // to the power 32, one more than 32 bits can hold. Vector components are separated by exactly
    // one blank, so a second blank makes the text invalid.
    const std::vector<Row> rows = {
        {"integer", "42", ox::oxVariant::INTEGER, ox::oxVariant::INTEGER},
        {"letters as integer", "abc", ox::oxVariant::INTEGER, ox::oxVariant::UNKNOWN},
        {"beyond 32 bits", "4294967296", ox::oxVariant::INTEGER, ox::oxVariant::UNKNOWN},
        {"real", "1.5", ox::oxVariant::REAL, ox::oxVariant::REAL},
        {"string", "Pièce", ox::oxVariant::STRING, ox::oxVariant::STRING},
        {"bool", "TRUE", ox::oxVariant::BOOL, ox::oxVariant::BOOL},
        {"vector 2", "1.5 2", ox::oxVariant::VEC2D, ox::oxVariant::VEC2D},
        {"vector 2 two blanks", "1.5  2", ox::oxVariant::VEC2D, ox::oxVariant::UNKNOWN},
        {"vector 3 short", "1 2", ox::oxVariant::VEC3D, ox::oxVariant::UNKNOWN},
        {"vector 4", "1 2 3 4", ox::oxVariant::VEC4D, ox::oxVariant::VEC4D},
        {"list", "x", ox::oxVariant::LIST, ox::oxVariant::UNKNOWN},
    };
    for (const Row& row : rows)
        EXPECT_EQ(getVariantFromString(QString::fromUtf8(row.text), row.type).getType(), row.result)
            << "case " << row.name;
    EXPECT_EQ(getVariantFromString("42", ox::oxVariant::INTEGER).toInteger(), 42);
    // "TRUE" is accepted as a BOOL, yet its value is false: just the lower-case spelling means
    // true.
    EXPECT_FALSE(getVariantFromString("TRUE", ox::oxVariant::BOOL).toBool());
    EXPECT_TRUE(getVariantFromString("true", ox::oxVariant::BOOL).toBool());
    // UTF-8, not the local 8-bit encoding.
    EXPECT_EQ(getVariantFromString(QString::fromUtf8("Pièce"), ox::oxVariant::STRING).toString(), "Pièce");
}

TEST(KernelValueUtils, ColoursFromAndToText)
{
    struct Row {
        const char* text;
        Wm4::ColorRGBA colour;
    };
    // One step of a colour byte, 1/255. The text puts alpha first while ColorRGBA puts it last, so
    // "#FF102030" has its FF in component 3.
    const float b = 0.003921569f;
    // Pairs are read independently: missing ones give 0, so "#80" sets alpha alone; an unreadable
    // pair zeroes its own component; and digits after the fourth pair are ignored.
    for (const Row& row : {Row{"#FF102030", {0x10 * b, 0x20 * b, 0x30 * b, 0xFF * b}}, Row{"#", {0, 0, 0, 0}},
                           Row{"", {0, 0, 0, 0}}, Row{"#80", {0, 0, 0, 0x80 * b}},
                           Row{"#ffxx2030", {0, 0x20 * b, 0x30 * b, 0xFF * b}},
                           Row{"#0102030405", {0x02 * b, 0x03 * b, 0x04 * b, 0x01 * b}}}) {
        const Wm4::ColorRGBA colour = ColorFromString(row.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(colour[i], row.colour[i]) << "case " << row.text << " component " << i;
    }
    EXPECT_EQ(ColorToString({1, 0, 0, 1}), "#FFFF0000");
    // 0.5 * 255 is 127.5, which is cut to 127, or 7F; rounding up would give 80.
    EXPECT_EQ(ColorToString({0.5f, 0.5f, 0.5f, 0.5f}), "#7F7F7F7F");
    // Components are limited to the range 0 to 1 first: 2.0 becomes FF and -1.0 becomes 00.
    EXPECT_EQ(ColorToString({2.0f, -1.0f, 0, 1}), "#FFFF0000");
    // Because fractions are cut off, a product just under 192 would come back as BF. The round
    // trip checks that C0 survives.
    EXPECT_EQ(ColorToString(ColorFromString("#C0102030")), "#C0102030");
}

TEST(KernelDirectory, FoldersAreNormalised)
{
    EXPECT_EQ(KydDirectory::Normalize("C:\\Users\\me\\"), "C:/Users/me");
    // One trailing slash is removed, not a whole run of them.
    EXPECT_EQ(KydDirectory::Normalize("/tmp//"), "/tmp/");
    for (const std::string& folder : {KydDirectory::GetTmpFolder(), KydDirectory::GetPicturesFolder(),
                                      KydDirectory::GetHomeDocumentFolder(), KydDirectory::GetAppDataFolder()}) {
        EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
        // An empty folder name is allowed; a non-empty one must not end in a slash.
        EXPECT_FALSE(!folder.empty() && folder.back() == '/') << folder;
    }
    EXPECT_EQ(KydDirectory::GetApplicationName(), "3DTrelkQorX64");
    const std::string appData = KydDirectory::GetAppDataFolder();
    // The last 14 characters are the slash and the 13 characters of the application name.
    EXPECT_EQ(appData.substr(appData.size() - 14), "/3DTrelkQorX64");
}

TEST(KernelDirectory, SettingFolderFallsBackOnTheDefault)
{
    QTemporaryDir folder;
    QSettings settings(folder.filePath("s.ini"), QSettings::IniFormat);
    // The fallback is returned as given, without having to exist.
    EXPECT_EQ(KydDirectory::GetSettingFolder(settings, "cache", "/nowhere"), "/nowhere");
    settings.setValue("cache", folder.path());
    EXPECT_EQ(KydDirectory::GetSettingFolder(settings, "cache", "/nowhere"), folder.path());
    // The setting now names a folder that was not created, so the fallback is used as if the key
    // were missing.
    settings.setValue("cache", folder.filePath("gone"));
    EXPECT_EQ(KydDirectory::GetSettingFolder(settings, "cache", "/nowhere"), "/nowhere");
}

TEST(KernelVersion, RecordAndKernelVersionText)
{
    EXPECT_STREQ(KydKernel::Version::GetDescStringMajorMinorReleaseRevisionDate(), "2.4.4380.0 2020-3");
    EXPECT_STREQ(KydKernel::Version::GetDescStringMajorMinorRelease(true), "2.4.4380");
    EXPECT_EQ(KydKernel::Version::GetYear(), 2020);
    // The application reports the short form, without the revision and date of the full
    // description.
    EXPECT_EQ(oxDMIApplication::GetKernelVersion(), "2.4.4380");
}

TEST(KernelInstanciateNode, GeometriesShareBuffersAndLevelsCloseUp)
{
    ox::oxPointer<ox::oxGeometry> fine(ox::test::makeBoxGeometry({1, 1, 1}));
    ox::oxPointer<ox::oxGeometry> coarse(ox::test::makeBoxGeometry({2, 2, 2}));
    fine->setMaterialState(new ox::oxMaterialState, false);
    fine->setVertexColorBlend(1.0f);
    // Clears the source's dirtiness, so the bits checked on its copy must come from copying and
    // not from the source.
    fine->Clean_Flags();
    ox::oxPointer<ox::oxLODNode> lod(new ox::oxLODNode);
    lod->attachLODChild(0, fine.get());
    // Level 1 is skipped on purpose: the source then has three slots, one of them empty, and the
    // copy must close up to two children.
    lod->attachLODChild(2, coarse.get());
    ASSERT_EQ(lod->getNbChildren(), 3);

    // The levels are copied even though the recursive argument is false, unlike the children of a
    // plain group.
    ox::oxPointer<ox::oxSpatial> copy(instanciateNode(lod.get(), false, false));
    auto* copiedLod = ox::oxStaticCast<ox::oxLODNode>(copy.get());
    ASSERT_NE(copiedLod, nullptr);
    ASSERT_EQ(copiedLod->getNbChildren(), 2);
    const ox::oxGeometry* sources[] = {fine.get(), coarse.get()};
    for (int level = 0; level < 2; ++level) {
        auto* geometry = ox::oxStaticCast<ox::oxGeometry>(copiedLod->getChild(level));
        ASSERT_NE(geometry, nullptr) << "level " << level;
        // The geometry is a new object, but its buffers and material are the source's own, so
        // changing their contents would show in both. The coarse level has no material set, which
        // its copy must match too.
        EXPECT_NE(geometry, sources[level]);
        EXPECT_EQ(geometry->getVertexBuffer(), sources[level]->getVertexBuffer()) << "level " << level;
        EXPECT_EQ(geometry->getIndexBuffer(), sources[level]->getIndexBuffer()) << "level " << level;
        EXPECT_EQ(geometry->getMaterialState(), sources[level]->getMaterialState()) << "level " << level;
        // The blend is no part of a geometry's record: a copy that dropped
        // it would draw vertex-coloured models in their material's colour.
        EXPECT_EQ(geometry->getVertexColorBlend(), sources[level]->getVertexColorBlend()) << "level " << level;
        EXPECT_EQ(geometry->getDirtinessFlags() & 0x1200u, 0x1200u) << "level " << level;
    }
}

TEST(KernelInstanciateNode, GroupsCopyChildrenOnlyWhenRecursive)
{
    ox::oxPointer<ox::oxNode> group(new ox::oxNode);
    group->setNbChildren(2);
    // Slot 0 stays empty. The temporary pointer to the box dies with this statement, so the group
    // has to keep the box alive.
    group->setChild(1, ox::test::makeBoxGeometry({1, 1, 1}).get());

    ox::oxPointer<ox::oxSpatial> flat(instanciateNode(group.get(), false, false));
    auto* flatGroup = ox::oxStaticCast<ox::oxNode>(flat.get());
    ASSERT_NE(flatGroup, nullptr);
    EXPECT_EQ(flatGroup->getChild(1), nullptr);

    ox::oxPointer<ox::oxSpatial> deep(instanciateNode(group.get(), true, false));
    auto* deepGroup = ox::oxStaticCast<ox::oxNode>(deep.get());
    ASSERT_EQ(deepGroup->getNbChildren(), 2);
    // Unlike the levels of a LOD node, a group keeps its empty slots, so the copied child stays at
    // index 1.
    EXPECT_EQ(deepGroup->getChild(0), nullptr);
    ASSERT_NE(deepGroup->getChild(1), nullptr);
    EXPECT_NE(deepGroup->getChild(1), group->getChild(1));
    // A null source gives a null copy.
    EXPECT_EQ(instanciateNode(nullptr, true, false), nullptr);
}

} // namespace
} // namespace kyd::test
