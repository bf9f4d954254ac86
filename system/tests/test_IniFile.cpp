#include "system/oxIniFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ox::oxVariant;
using Map = ox::oxVariant::oxVariantMapImpl;

class IniFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::path(::testing::TempDir()) /
                  ("oxini_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (mFolder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path mFolder;
};

TEST_F(IniFiles, ReadingTypesSectionsAndRejectedLines)
{
    const std::string path = write("a.ini", "a=1\r\n[net]\nport=0x50\nname = \" x \"\n; comment=1\n\nflag=TRUE\n"
                                            "v=1e3\nw=12abc\ne=\nbad line\n=nokey\nport=81\nq=\"12\"\n"
                                            "p=D:\\\\temp\\\\new\n[general]\nk=1\n[General]\ntop=yes\n");
    Map map;
    map["top"] = oxVariant("kept");
    ASSERT_TRUE(ox::LoadIniFile(path, map));
    EXPECT_EQ(map.getValuePath("a"), oxVariant(1));
    EXPECT_EQ(map.getValuePath("net/port"), oxVariant(80)) << "the first of two duplicated keys stays";
    EXPECT_EQ(map.getValuePath("net/name"), oxVariant(" x "));
    EXPECT_EQ(map.getValuePath("net/flag"), oxVariant(true));
    EXPECT_EQ(map.getValuePath("net/v"), oxVariant(1000.0));
    EXPECT_EQ(map.getValuePath("net/w"), oxVariant("12abc"));
    EXPECT_EQ(map.getValuePath("net/e"), oxVariant(""));
    EXPECT_EQ(map.getValuePath("net/q"), oxVariant("12")) << "a quoted value is a text";
    EXPECT_EQ(map.getValuePath("net/p"), oxVariant("D:\\temp\\new"));
    EXPECT_EQ(map.getValuePath("general/k"), oxVariant(1)) << "section names compare exactly";
    EXPECT_EQ(map.getValuePath("top"), oxVariant("kept")) << "a value already in the map is not replaced";
    EXPECT_FALSE(map.findPath("net/comment"));
    EXPECT_FALSE(map.findPath("net/bad line"));

    Map clash;
    ASSERT_TRUE(ox::LoadIniFile(write("clash.ini", "a=1\n[a]\nb=2\n"), clash));
    EXPECT_EQ(clash.getValuePath("a"), oxVariant(1)) << "a value is not turned into a section";

    Map none;
    EXPECT_FALSE(ox::LoadIniFile((mFolder / "missing.ini").string(), none));

    Map bom;
    ASSERT_TRUE(ox::LoadIniFile(write("bom.ini", "\xEF\xBB\xBF[General]\nx=1\n"), bom));
    EXPECT_EQ(bom.getValuePath("x"), oxVariant(1));
    EXPECT_EQ(bom.size(), 1u) << "the first line, not a section after the mark, is rejected";
}

TEST_F(IniFiles, WritingOrderAndLayout)
{
    Map map;
    map["b"] = oxVariant(2);
    Map general;
    general["a"] = oxVariant(1);
    map["General"] = oxVariant(general);
    Map z;
    z["k"] = oxVariant("v");
    map["z"] = oxVariant(z);
    map["a"] = oxVariant(0);
    const std::string path = (mFolder / "w.ini").string();
    ASSERT_TRUE(ox::SaveIniFile(path, map, false));
    EXPECT_EQ(read(path), "[General]\na=1\na=0\nb=2\n\n[z]\nk=v\n");
}

TEST_F(IniFiles, VariantTreeRoundTrips)
{
    Map map;
    map["count"] = oxVariant(42);
    map["neg"] = oxVariant(-0x7FFFFFFFFFFFFFFFll);
    map["ratio"] = oxVariant(0.1234567890123);
    map["whole"] = oxVariant(2.0);
    map["on"] = oxVariant(false);
    map["digits"] = oxVariant("123");
    map["word"] = oxVariant("TRUE");
    map["real text"] = oxVariant("1e3");
    map["padded"] = oxVariant("  lead and trail ");
    map["path"] = oxVariant("D:\\temp\\new");
    map["quotes"] = oxVariant("\"q\" and \\\"");
    map["lines"] = oxVariant("one\ntwo\r\n\tthree");
    map["empty"] = oxVariant("");
    map["utf8"] = oxVariant("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    map["semicolon"] = oxVariant("; not a comment");
    Map section;
    section["x"] = oxVariant(1);
    Map deep;
    deep["y"] = oxVariant("deep");
    section["sub"] = oxVariant(deep);
    map["sec"] = oxVariant(section);

    const std::string path = (mFolder / "round.ini").string();
    ASSERT_TRUE(ox::SaveIniFile(path, map, false));
    Map back;
    ASSERT_TRUE(ox::LoadIniFile(path, back));
    EXPECT_EQ(back, map) << read(path);
}

TEST_F(IniFiles, FailedSaveLeavesTheOldFile)
{
    const std::string path = write("keep.ini", "[General]\nold=1\n");
    Map map;
    map["a"] = oxVariant(1);
    const double values[3] = {1, 2, 3};
    map["vector"] = oxVariant(values, 3);
    EXPECT_FALSE(ox::SaveIniFile(path, map, false));
    EXPECT_EQ(read(path), "[General]\nold=1\n");

    Map badKey;
    badKey["a=b"] = oxVariant(1);
    EXPECT_FALSE(ox::SaveIniFile(path, badKey, false));
    EXPECT_EQ(read(path), "[General]\nold=1\n");

    EXPECT_FALSE(ox::SaveIniFile((mFolder / "no" / "x.ini").string(), Map(), false));
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        leftovers += entry.path().filename() != "keep.ini";
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
}

TEST_F(IniFiles, MergeKeepsWhatTheMapDoesNotMention)
{
    const std::string path = write("m.ini", "[General]\nold=1\nsame=1\n\n[s]\nk=a\nj=b\n");
    Map map;
    map["same"] = oxVariant(2);
    Map s;
    s["k"] = oxVariant("new");
    map["s"] = oxVariant(s);
    ASSERT_TRUE(ox::SaveIniFile(path, map, true));
    Map back;
    ASSERT_TRUE(ox::LoadIniFile(path, back));
    EXPECT_EQ(back.getValuePath("old"), oxVariant(1));
    EXPECT_EQ(back.getValuePath("same"), oxVariant(2));
    EXPECT_EQ(back.getValuePath("s/k"), oxVariant("new"));
    EXPECT_EQ(back.getValuePath("s/j"), oxVariant("b"));
}

} // namespace
