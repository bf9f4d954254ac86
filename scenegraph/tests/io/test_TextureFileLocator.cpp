/*
 * Fills temporary folders with files and checks which path oxTextureFileLocator::locate returns
 * for an image name as a model gives it. The files must be in place before the rows run, because
 * the answer depends on what exists on disk. A name that matches nothing still gives a path: a
 * relative one comes back joined to the folder, one with a drive letter comes back as given.
 */
#include "scenegraph/io/oxTextureFileLocator.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using ox::oxTextureFileLocator;

// A model made elsewhere names its images by that machine's paths; the file
// of the same name beside the model stands in when the path names nothing.
TEST(TextureFileLocator, ForeignPathsFallBackToTheFileBesideTheModel)
{
    ox::test::oxTestTempDir dir("texlocate");
    const std::string folder = dir.path();
    dir.write("wood.jpg", "w");
    std::filesystem::create_directory(dir.file("maps"));
    dir.write("maps/bark.png", "b");
    // A named pipe is a directory entry like a file, so a bare test for existence would accept it.
    // The pipe row expects the locator to look at the kind of entry.
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string given;
        std::string expected;
    };
    // A relative path that exists keeps its subfolder: maps/bark.png is not cut down to bark.png.
    // The missing old/bark.png is not matched with maps/bark.png, since the search by bare name
    // looks beside the model and not in its subfolders.
    const Row rows[] = {
        {"drive letter, forward slashes", "D:/projects/house/drkwood2/wood.jpg", folder + "/wood.jpg"},
        {"drive letter, backslashes", "D:\\projects\\house\\wood.jpg", folder + "/wood.jpg"},
        {"drive-relative name", "D:wood.jpg", folder + "/wood.jpg"},
        {"network share", "\\\\server\\share\\wood.jpg", folder + "/wood.jpg"},
        {"absolute path of another machine", "/home/someone/models/wood.jpg", folder + "/wood.jpg"},
        {"relative path that exists", "maps/bark.png", folder + "/maps/bark.png"},
        {"relative path with backslashes", "maps\\bark.png", folder + "/maps/bark.png"},
        {"absolute path that exists", folder + "/maps/bark.png", folder + "/maps/bark.png"},
        {"relative path that is missing, no file beside", "old/bark.png", folder + "/old/bark.png"},
        {"foreign path, no file anywhere", "D:/projects/missing.jpg", "D:/projects/missing.jpg"},
        {"a pipe is no image file", "C:/x/pipe.png", "C:/x/pipe.png"},
        {"a folder name is no file", "D:/x/maps", "D:/x/maps"},
        {"no file name at all", "D:/projects/", "D:/projects/"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(oxTextureFileLocator::locate(row.given, folder), row.expected) << "case " << row.name;
}

// Models made on Windows name their images in whatever case they were typed:
// the one file that matches without regard to case stands in for a name that
// is missing as written.
TEST(TextureFileLocator, NamesInAnotherCaseFindTheOneFileThatMatches)
{
    ox::test::oxTestTempDir dir("texcase");
    const std::string folder = dir.path();
    dir.write("IMAGE1.jpg", "i");
    dir.write("test.png", "t");
    // These two names differ only in case, so the test needs a file system that tells cases apart;
    // otherwise the second write would replace the first file and twice.png would have a single
    // match.
    dir.write("Twice.png", "1");
    dir.write("TWICE.png", "2");
    dir.write("exact.PNG", "e");
    dir.write("Exact.png", "x");
    std::filesystem::create_directory(dir.file("Maps"));
    dir.write("Maps/Bark.Png", "b");
    struct Row {
        const char* name;
        std::string given;
        std::string expected;
    };
    // Folders are matched without regard to case as well: maps becomes Maps, then BARK.PNG becomes
    // Bark.Png. exact.PNG also matches Exact.png that way, but the name as written is tried first.
    const Row rows[] = {
        {"upper-case extension", "IMAGE1.JPG", folder + "/IMAGE1.jpg"},
        {"upper-case name and extension", "TEST.PNG", folder + "/test.png"},
        {"folders and file in another case", "maps\\BARK.PNG", folder + "/Maps/Bark.Png"},
        {"path of another machine", "D:\\textures\\Test.Png", folder + "/test.png"},
        {"the exact name wins over other cases", "exact.PNG", folder + "/exact.PNG"},
        {"two files match: neither is taken", "twice.png", folder + "/twice.png"},
        {"no file matches", "other.png", folder + "/other.png"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(oxTextureFileLocator::locate(row.given, folder), row.expected) << "case " << row.name;
}
