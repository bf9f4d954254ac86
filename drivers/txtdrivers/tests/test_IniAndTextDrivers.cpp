/*
 * Checks the INI and text drivers, and the file naming of the material driver, against real files
 * in temporary folders. The table tests write each row's text, read it back through the driver and
 * compare the result, with the printed messages too for INI files. Parts of them run under a
 * Latin-1 locale codec, so that a reader or writer following the locale instead of UTF-8 would
 * fail.
 */
#include "drivers/txtdrivers/oxIniDriver.h"
#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "drivers/txtdrivers/oxQtTextFileDriver.h"

#include "scenegraph/io/oxMaterialInfo.h"
#include "system/testsupport/oxTestTempDir.h"

#include <QtCore/QDir>
#include <QtCore/QTextCodec>

#include <gtest/gtest.h>

#include <string>

namespace {

using Sections = ox::oxIniSections;

// Qt takes the C locale's codec for Latin-1: what a CI machine without a
// UTF-8 locale gives the readers, for the length of one test.
class LatinLocale {
public:
    // The previous codec is remembered before the switch and put back by the destructor, so a test
    // that leaves early does not change the locale of those after it.
    LatinLocale() : mPrevious(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    }
    ~LatinLocale() { QTextCodec::setCodecForLocale(mPrevious); }
    // A copy would restore the codec a second time, possibly in the middle of another scope.
    LatinLocale(const LatinLocale&) = delete;
    LatinLocale& operator=(const LatinLocale&) = delete;

private:
    QTextCodec* mPrevious;
};

// The accented letter takes two bytes and fits Latin-1, while the last character takes three and
// lies beyond it, so one string shows both wrong decoding and characters lost in encoding.
const std::string kAccented = "caf\xc3\xa9 \xe6\x9c\xa8"; // "café 木"

} // namespace

TEST(IniDriver, SectionsAndKeysAreReadAsTheFileHoldsThem)
{
    ox::test::oxTestTempDir dir("ini");
    // The read adds to what the caller holds, so a row gives the sections before and after it, and
    // the exact output expected.
    struct Row {
        const char* name;
        std::string text;
        Sections before;
        Sections after;
        std::string printed;
    };
    const Row rows[] = {
        {"two sections, a key outside any",
         "top=1\n[a]\nk=v\n[b]\nx=1\ny=two words\n",
         {},
         {{"a", {{"k", "v"}}}, {"b", {{"x", "1"}, {"y", "two words"}}}},
         ""},
        {"a section already read keeps its entry",
         "[a]\nk=new\n[c]\nz=3\n",
         {{"a", {{"k", "old"}}}},
         {{"a", {{"k", "old"}}}, {"c", {{"z", "3"}}}},
         "Error when reading ini file (duplicate found) FILE[a]\n"},
        {"values holding commas keep their text",
         "[list]\nv=a,b,c\nq=\"d,e\"\n",
         {},
         {{"list", {{"v", "a,b,c"}, {"q", "d,e"}}}},
         ""},
        {"UTF-8 sections, keys and values",
         "[" + kAccented + "]\nname=" + kAccented + "\n",
         {},
         {{kAccented, {{"name", kAccented}}}},
         ""},
    };
    ox::oxIniDriver driver;
    LatinLocale latin;
    for (const Row& row : rows) {
        const std::string path = dir.write("file.ini", row.text);
        // Each row works on a copy, as the driver changes the sections it is given.
        Sections sections = row.before;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(driver.readIniFile(sections, path)) << "case " << row.name;
        std::string printed = testing::internal::GetCapturedStdout();
        // The message holds the temporary path, which the table cannot know; it is replaced by
        // FILE before comparing.
        const size_t at = printed.find(path);
        if (at != std::string::npos)
            printed.replace(at, path.size(), "FILE");
        EXPECT_EQ(printed, row.printed) << "case " << row.name;
        EXPECT_EQ(sections, row.after) << "case " << row.name;
    }

    Sections sections;
    EXPECT_TRUE(driver.readIniFile(sections, dir.file("missing.ini")));
    EXPECT_TRUE(sections.empty());
    // A file that is there but cannot be read is no empty file.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("folder.ini"))));
    // A folder exists but does not open as a file, which takes the driver through its probe to
    // false rather than to an empty result.
    EXPECT_FALSE(driver.readIniFile(sections, dir.file("folder.ini")));

    for (const char* extension : {"ini", "fx"}) {
        EXPECT_EQ(driver.canLoad(extension, {}), ox::oxIniDriver::PREFERRED);
        EXPECT_EQ(driver.canSave(extension, {}), ox::oxIniDriver::PREFERRED);
    }
    // Extensions are compared exactly, so upper case is not claimed either.
    for (const char* extension : {"INI", "txt", ""})
        EXPECT_EQ(driver.canLoad(extension, {}), ox::oxIniDriver::CANNOT_HANDLE);
}

TEST(IniDriver, SavingReplacesTheFileAndRoundTripsUtf8UnderItsUtf8Name)
{
    ox::test::oxTestTempDir dir("inisave");
    // Qt 5 names files in the locale's encoding, and switches a C locale to
    // UTF-8 itself; the values are what must not follow the locale.
    const std::string path = dir.file(kAccented + ".ini");
    ox::oxIniDriver driver;
    // The second save leaves out the key "stale" and the section "old"; if saving merged with the
    // existing file, both would turn up in the read below.
    const Sections first = {{"a", {{"stale", "1"}, {"kept", "x"}}}, {"old", {{"k", "v"}}}};
    ASSERT_TRUE(driver.saveIniFile(first, path));
    // Outer spaces, an equals sign and a comma all have a meaning in INI syntax, so these values
    // come back whole only if they are quoted or escaped on writing.
    const Sections second = {{"a", {{"kept", kAccented}, {"spaced", " padded = value "}}}, {kAccented, {{"k", "v,w"}}}};
    ASSERT_TRUE(driver.saveIniFile(second, path));
    Sections read;
    ASSERT_TRUE(driver.readIniFile(read, path));
    EXPECT_EQ(read, second) << "the first save's keys and sections are gone";
    {
        LatinLocale latin;
        const std::string plain = dir.file("plain.ini");
        ASSERT_TRUE(driver.saveIniFile(second, plain));
        // Without the clear, the sections from the first read would count as duplicates and be
        // kept, and the comparison would pass whatever plain.ini held.
        read.clear();
        ASSERT_TRUE(driver.readIniFile(read, plain));
        EXPECT_EQ(read, second);
    }

    // Qt makes missing folders; a file in the way it cannot.
    EXPECT_FALSE(driver.saveIniFile(second, dir.write("blocker", "x") + "/x.ini"));
}

TEST(TextFileDriver, NonEmptyLinesAreReadAsUtf8WhateverTheLocale)
{
    ox::test::oxTestTempDir dir("text");
    struct Row {
        const char* name;
        std::string text;
        std::string read;
    };
    // A missing final line end is supplied, "\r\n" becomes "\n", and an empty file gives no line
    // at all.
    const Row rows[] = {
        {"empty lines dropped", "first\n\nsecond\n", "first\nsecond\n"},
        {"no final line end", "one\r\ntwo", "one\ntwo\n"},
        {"empty file", "", ""},
        {"UTF-8", kAccented + "\n", kAccented + "\n"},
    };
    ox::oxQtTextFileDriver driver;
    {
        LatinLocale latin;
        for (const Row& row : rows) {
            const std::string path = dir.write("t.txt", row.text);
            // The old content shows that the driver replaces the text instead of appending to it.
            std::string text = "stale";
            EXPECT_TRUE(driver.readTextFile(text, path)) << "case " << row.name;
            EXPECT_EQ(text, row.read) << "case " << row.name;
        }
    }

    std::string text;
    const std::string accentedName = dir.write(kAccented + ".txt", "x\n");
    EXPECT_TRUE(driver.readTextFile(text, accentedName));
    EXPECT_EQ(text, "x\n");
    std::string backslashed = dir.write("b.txt", "b\n");
    // Turns the whole path, folders included, into backslashes; the driver has to turn them back
    // to find the file.
    for (char& c : backslashed)
        c = c == '/' ? '\\' : c;
    EXPECT_TRUE(driver.readTextFile(text, backslashed));
    EXPECT_EQ(text, "b\n");

    // A failed open must also empty the text, so a caller cannot take old content for the file's.
    text = "stale";
    EXPECT_FALSE(driver.readTextFile(text, dir.file("missing.txt")));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(driver.saveTextFile("x", dir.file("never.txt")));
    EXPECT_TRUE(ox::test::oxTestTempDir::read(dir.file("never.txt")).empty());
    // The driver declares no canLoad of its own; this answer for an empty extension comes from its
    // base class.
    EXPECT_EQ(driver.canLoad("", {}), ox::oxQtTextFileDriver::PREFERRED);
}

TEST(MaterialDriver, FileNamesAreUtf8)
{
    ox::test::oxTestTempDir dir("materialutf8");
    // A material without techniques is enough here: it counts as one, which proves the accented
    // file was found and parsed.
    const std::string path =
        dir.write(kAccented + ".xml", "<KorvaneMaterials version=\"1.0\"><material name=\"m\"/></KorvaneMaterials>");
    ox::oxMaterialInfo info;
    EXPECT_TRUE(ox::oxMaterialDriver().parseMaterialInfo(&info, path));
    EXPECT_EQ(info.getMaterialQuantity(), 1u);
}
