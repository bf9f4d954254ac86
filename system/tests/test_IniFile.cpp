/*
 * Saves and loads real INI files in a folder of each test's own and compares the variant maps and
 * raw bytes with what is expected. Files go in through write() and come back through read(), so
 * the loader and the saver can be checked apart; the round-trip cases then run a map through both.
 * The last argument of SaveIniFile selects merging: true keeps entries of the old file that the
 * map lacks, false replaces the content. The refusal cases share one rule: a failed save leaves
 * the old bytes as they were.
 */
#include "system/oxIniFile.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ox::oxVariant;
using Map = ox::oxVariant::oxVariantMapImpl;

// Gives each test an empty folder before it runs and removes it afterwards, so a test can also
// count stray files.
class IniFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes running side by side on one
        // machine apart.
        mFolder = std::filesystem::path(::testing::TempDir()) /
                  ("oxini_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left the folder behind after a crash.
        // Removing a path that does not exist is no error.
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (mFolder / name).string();
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned. Binary mode keeps "\r\n" as given on any platform.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const std::string& path)
    {
        // A file that cannot be opened reads as an empty text, so comparing with non-empty old
        // content also notices that the file has gone.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path mFolder;
};

TEST_F(IniFiles, ReadingTypesSectionsAndRejectedLines)
{
    // Lines before the first section land at the top level, as do those under "[General]". The
    // file holds doubled backslashes in p, which the reader folds into one each. Two lines, one
    // without "=" and one without a key, are dropped while the load still succeeds.
    const std::string path = write("a.ini", "a=1\r\n[net]\nport=0x50\nname = \" x \"\n; comment=1\n\nflag=TRUE\n"
                                            "v=1e3\nw=12abc\ne=\nbad line\n=nokey\nport=81\nq=\"12\"\n"
                                            "p=D:\\\\temp\\\\new\n[general]\nk=1\n[General]\ntop=yes\n");
    Map map;
    // Set before loading, so that "top=yes" from the file meets an existing value.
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

    // The top-level a is a number by the time "[a]" asks for a section of that name. The number
    // stays, and the load still reports success.
    Map clash;
    ASSERT_TRUE(ox::LoadIniFile(write("clash.ini", "a=1\n[a]\nb=2\n"), clash));
    EXPECT_EQ(clash.getValuePath("a"), oxVariant(1)) << "a value is not turned into a section";

    Map none;
    EXPECT_FALSE(ox::LoadIniFile((mFolder / "missing.ini").string(), none));

    // The three mark bytes stand before the bracket, so the line does not open a section. x still
    // reaches the top level, because no section is open at that point.
    Map bom;
    ASSERT_TRUE(ox::LoadIniFile(write("bom.ini", "\xEF\xBB\xBF[General]\nx=1\n"), bom));
    EXPECT_EQ(bom.getValuePath("x"), oxVariant(1));
    EXPECT_EQ(bom.size(), 1u) << "the first line, not a section after the mark, is rejected";
}

TEST_F(IniFiles, WritingOrderAndLayout)
{
    // b goes in before a but comes out after it. The "General" submap shares one section with the
    // top-level values and is written first, so a appears twice there: 1 from the submap, then 0
    // from the top level.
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
    // One above the smallest 64-bit value, so the sign and all the digits have to survive.
    map["neg"] = oxVariant(-0x7FFFFFFFFFFFFFFFll);
    map["ratio"] = oxVariant(0.1234567890123);
    map["whole"] = oxVariant(2.0);
    map["on"] = oxVariant(false);
    // Written bare, these three texts would read back as a number, a boolean and a real. The file
    // has to mark them as text.
    map["digits"] = oxVariant("123");
    map["word"] = oxVariant("TRUE");
    map["real text"] = oxVariant("1e3");
    // The reader drops blanks around a bare value, so these need protection in the file.
    map["padded"] = oxVariant("  lead and trail ");
    map["path"] = oxVariant("D:\\temp\\new");
    map["quotes"] = oxVariant("\"q\" and \\\"");
    // An entry takes one line, so line breaks inside a value have to be escaped; a raw one would
    // split the entry.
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
    // On failure the message shows the file's text, which tells a writer's mistake from a
    // reader's.
    EXPECT_EQ(back, map) << read(path);
}

TEST_F(IniFiles, FailedSaveLeavesTheOldFile)
{
    const std::string path = write("keep.ini", "[General]\nold=1\n");
    Map map;
    map["a"] = oxVariant(1);
    const double values[3] = {1, 2, 3};
    // An array of three numbers is refused by the writer. The valid entry a=1 beside it must not
    // reach the file either.
    map["vector"] = oxVariant(values, 3);
    EXPECT_FALSE(ox::SaveIniFile(path, map, false));
    EXPECT_EQ(read(path), "[General]\nold=1\n");

    Map badKey;
    // The line would be "a=b=1", from which the key can no longer be told.
    badKey["a=b"] = oxVariant(1);
    EXPECT_FALSE(ox::SaveIniFile(path, badKey, false));
    EXPECT_EQ(read(path), "[General]\nold=1\n");

    // The folder "no" does not exist, and saving does not create it, even for an empty map.
    EXPECT_FALSE(ox::SaveIniFile((mFolder / "no" / "x.ini").string(), Map(), false));
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        leftovers += entry.path().filename() != "keep.ini";
    EXPECT_EQ(leftovers, 0u) << "no temporary file stays behind";
}

TEST_F(IniFiles, MergeKeepsWhatTheMapDoesNotMention)
{
    // The four entries cover a key kept and a key replaced, once at the top level and once inside
    // a section. Merging works key by key: s/j survives although the map has its own s.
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

TEST_F(IniFiles, KeysTheReaderWouldChangeAreRefused)
{
    // Tells where the row's key is placed; the other names in that map are valid ones.
    enum Where { TopLevel, InSection, SectionName };
    struct Case {
        const char* name;
        std::string key;
        Where where;
    };
    // Keys with a zero byte need an explicit length, since a string made from the bare literal
    // would end at that byte.
    const Case cases[] = {
        {"leading blank", " a", TopLevel},
        {"trailing blank", "a ", TopLevel},
        {"tab only", "\t", TopLevel},
        {"comment mark", ";a", TopLevel},
        {"section mark", "[a]", TopLevel},
        {"nul byte", std::string("a\0b", 3), TopLevel},
        {"line feed", "a\nb", TopLevel},
        {"blank in a section", "k ", InSection},
        {"comment mark in a section", ";k", InSection},
        {"nul byte in a section name", std::string("s\0t", 3), SectionName},
    };
    const std::string path = write("keys.ini", "[General]\nold=1\n");
    for (const Case& row : cases) {
        Map map;
        // A valid entry beside the bad one: a single bad key refuses the whole save.
        map["fine"] = oxVariant(1);
        Map section;
        // For "k " in a section the map becomes s/"k " = 2; for a bad section name it is "s\0t"/k
        // = 2. Top-level rows leave this section unused.
        section[row.where == InSection ? row.key : std::string("k")] = oxVariant(2);
        if (row.where == TopLevel)
            map[row.key] = oxVariant(2);
        else
            map[row.where == SectionName ? row.key : std::string("s")] = oxVariant(section);
        EXPECT_FALSE(ox::SaveIniFile(path, map, false)) << "case " << row.name;
        EXPECT_EQ(read(path), "[General]\nold=1\n") << "case " << row.name;
    }

    // Blanks and marks inside a key are kept by the reader: such keys are fine.
    Map inner;
    inner["a b;c[d]"] = oxVariant(1);
    // Without merging, old=1 disappears, so the loaded map equals inner exactly.
    ASSERT_TRUE(ox::SaveIniFile(path, inner, false));
    Map back;
    ASSERT_TRUE(ox::LoadIniFile(path, back));
    EXPECT_EQ(back, inner);
}

TEST_F(IniFiles, OnlyRegularFilesOfBoundedLinesLoad)
{
    ox::test::oxTestLogCapture log;
    Map map;
    // The device yields neither an end nor a line break, so reading up to either would not finish.
    EXPECT_FALSE(ox::LoadIniFile("/dev/zero", map)) << "an endless device is no INI file";
    EXPECT_FALSE(ox::LoadIniFile(mFolder.string(), map)) << "a folder is no INI file";
    EXPECT_TRUE(map.empty());

    const std::string huge = write("huge.ini", "a=1\nb=" + std::string(2 * 1024 * 1024, 'x') + "\nc=3\n");
    // Drops what the two refused loads above may have recorded.
    log.clear();
    EXPECT_FALSE(ox::LoadIniFile(huge, map));
    int errors = 0;
    for (const auto& record : log.records())
        errors += record.type == ox::oxLogType::CRITICAL && record.text.find(huge) != std::string::npos;
    EXPECT_EQ(errors, 1) << "the overlong line is reported with the file";

    // A long line within the bound is read.
    Map fine;
    // The line has 500 * 1024 + 2 = 512,002 bytes.
    ASSERT_TRUE(ox::LoadIniFile(write("long.ini", "b=" + std::string(500 * 1024, 'y') + "\n"), fine));
    EXPECT_EQ(fine.getValuePath("b").getString().size(), 500u * 1024);
}

// What the writer puts on one line, the reader must take back: a line past
// the reader's bound would cost every entry after it at the next load.
TEST_F(IniFiles, LinesLongerThanTheReaderTakesAreNotWritten)
{
    // The bound counts key, "=", and value as written, without the line break: "b=" plus kLine - 2
    // bytes just fits.
    constexpr size_t kLine = 1024 * 1024;
    enum Where { TopLevel, InSection, SectionName };
    struct Case {
        const char* name;
        std::string key;
        std::string value;
        Where where;
        bool saved;
    };
    // Lengths are those after escaping and quoting. Half of kLine in line feeds doubles to kLine,
    // and "b=" takes it over. The value with a leading blank has kLine - 3 bytes: "b=" makes kLine
    // - 1, two quotes make kLine + 1.
    const Case cases[] = {
        {"line of exactly the bound", "b", std::string(kLine - 2, 'x'), TopLevel, true},
        {"one byte more", "b", std::string(kLine - 1, 'x'), TopLevel, false},
        {"escapes make it longer", "b", std::string(kLine / 2, '\n'), TopLevel, false},
        {"quotes count", "b", " " + std::string(kLine - 4, 'x'), TopLevel, false},
        {"in a section", "b", std::string(kLine, 'x'), InSection, false},
        {"long key", std::string(kLine, 'k'), "1", TopLevel, false},
        {"long section name", "b", "1", SectionName, false},
    };
    const std::string old = "[General]\nold=1\n";
    for (const Case& row : cases) {
        const std::string path = write("long.ini", old);
        Map map;
        // Entries sorting before and after "b", so that z follows the long line in the file.
        map["a"] = oxVariant(1);
        map["z"] = oxVariant(2);
        if (row.where == TopLevel) {
            map[row.key] = oxVariant(row.value);
        } else {
            Map section;
            section[row.key] = oxVariant(row.value);
            map[row.where == SectionName ? std::string(kLine, 's') : std::string("s")] = oxVariant(section);
        }
        ox::test::oxTestLogCapture log;
        EXPECT_EQ(ox::SaveIniFile(path, map, false), row.saved) << "case " << row.name;
        if (!row.saved) {
            EXPECT_EQ(read(path), old) << "case " << row.name;
            EXPECT_EQ(log.count("more than"), 1) << "case " << row.name << ": the refusal is recorded";
            continue;
        }
        Map back;
        EXPECT_TRUE(ox::LoadIniFile(path, back)) << "case " << row.name;
        EXPECT_EQ(back, map) << "case " << row.name << ": every entry after the long line is read";
    }
}

TEST_F(IniFiles, SaveKeepsModeOwnerAndLinks)
{
    Map map;
    map["token"] = oxVariant("secret");

    // A new file gets what the umask allows, no more.
    const mode_t old = ::umask(077);
    const std::string fresh = (mFolder / "fresh.ini").string();
    // The result is kept and checked later: a failing ASSERT leaves the function, and the mask,
    // which holds for the whole process, would stay changed.
    const bool saved = ox::SaveIniFile(fresh, map, false);
    ::umask(old);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An existing file keeps its mode (and, when we may, its owner).
    const std::string kept = write("kept.ini", "[General]\nold=1\n");
    // Set explicitly, since the mode write() gives depends on the umask of whoever runs the tests.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    // Giving a file to another user needs privileges, so ownership is checked only when running as
    // root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(ox::SaveIniFile(kept, map, false));
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u) << "saving as root leaves the owner in place";
        EXPECT_EQ(st.st_gid, 65534u);
    }

    // A link stays a link; the file it names gets the content.
    const std::string target = write("target.ini", "[General]\nold=1\n");
    const std::string link = (mFolder / "link.ini").string();
    // A relative target is resolved from the link's folder, not from the working directory.
    ASSERT_EQ(::symlink("target.ini", link.c_str()), 0);
    ASSERT_TRUE(ox::SaveIniFile(link, map, true));
    // lstat looks at the link itself; stat would follow it and report on the target.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    Map back;
    ASSERT_TRUE(ox::LoadIniFile(target, back));
    EXPECT_EQ(back.getValuePath("token"), oxVariant("secret"));
    EXPECT_EQ(back.getValuePath("old"), oxVariant(1));

    // A dangling link is saved through too, creating the file it names.
    const std::string dangling = (mFolder / "dangling.ini").string();
    ASSERT_EQ(::symlink("made.ini", dangling.c_str()), 0);
    ASSERT_TRUE(ox::SaveIniFile(dangling, map, false));
    ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read((mFolder / "made.ini").string()), read(dangling));

    // Nor is a pipe replaced by a file, directly or through a link.
    const std::string pipe = (mFolder / "pipe.ini").string();
    // Opening a pipe for writing blocks while nobody reads from it, so a save that tried would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string toPipe = (mFolder / "to-pipe.ini").string();
    ASSERT_EQ(::symlink("pipe.ini", toPipe.c_str()), 0);
    EXPECT_FALSE(ox::SaveIniFile(pipe, map, false));
    EXPECT_FALSE(ox::SaveIniFile(toPipe, map, false));
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
