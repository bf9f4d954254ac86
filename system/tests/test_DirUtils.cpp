/*
 * Exercises the path, file, folder-walk, clearing, temp-file, permission and special-folder
 * functions of oxDirUtils against a real Linux file system. Most tests run in a fixture with a
 * folder of their own: they build a small tree, call a function and check both its answer and what
 * is left on disk. Walks are observed through a visitor that logs its callbacks, warnings through
 * a log handler, and lookups that depend on the environment through a scoped setter that restores
 * the old value. The system lists directory entries in no fixed order, so listings of several
 * entries are sorted or counted before they are compared.
 */
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxSystem.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ox;

namespace {

// A fresh folder per test, removed afterwards (read-only modes included).
class DirUtilsTest : public ::testing::Test {
protected:
    ox::test::oxTestTempDir folder{"oxDirUtilsTest"};
    // Read from folder, so it must stay declared after it: members are initialized in declaration
    // order.
    const std::string root = folder.path();

    // With an empty root, path("d") would be "/d" at the top of the real file system; failing here
    // keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(root.empty()); }

    // Joins without normalizing, so backslashes, doubled slashes and raw bytes reach the tested
    // function as written.
    std::string path(const std::string& relative) const { return root + "/" + relative; }

    // Replaces an existing file. The parent folder must exist, since ofstream creates none.
    void writeFile(const std::string& relative, const std::string& content = "x") const
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the method returns.
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string.
    std::string readFile(const std::string& relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Permission bits plus setuid, setgid and sticky, without the file type. A failed stat gives 0,
// which looks the same as a file with mode 0.
mode_t modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Records every callback, optionally answering false on the n-th file.
class RecordingVisitor : public oxDirUtils::FileSystemVisitor {
public:
    // One entry per callback in call order, such as "enter <folder>" or "file <folder> <name>".
    std::vector<std::string> calls;
    int stopAtFile = -1;

    using FileSystemVisitor::concatPathAndFile;

protected:
    bool onEnterFolder(const std::string& folder) override
    {
        calls.push_back("enter " + folder);
        return true;
    }
    bool onFile(const std::string& folder, const std::string& file) override
    {
        calls.push_back("file " + folder + " " + file);
        // With stopAtFile = 2 the first file leaves 1 and the walk goes on, the second leaves 0
        // and answers false. The default -1 counts away from 0, so no file stops the walk.
        return --stopAtFile != 0;
    }
    bool onFolder(const std::string& folder, const std::string& sub) override
    {
        calls.push_back("folder " + folder + " " + sub);
        return true;
    }
    bool onLeaveFolder(const std::string& folder) override
    {
        calls.push_back("leave " + folder);
        return true;
    }
};

// Sets an environment variable for a scope, or unsets it when the value is null, and restores the
// former state at the end. The change covers the whole process, so no other thread should use the
// environment meanwhile.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name)
    {
        // The old value is copied because a later setenv may invalidate the pointer from getenv.
        // mHad tells an unset variable from one set to an empty string.
        if (const char* old = std::getenv(name)) {
            mHad = true;
            mOld = old;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // A variable that was unset before is removed again; writing back an empty string would
        // leave it defined.
        if (mHad)
            ::setenv(mName.c_str(), mOld.c_str(), 1);
        else
            ::unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::string mOld;
    bool mHad = false;
};

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(DirUtilsPaths, ParentPathTable)
{
    // A trailing slash is dropped before the cut, so "a/b/" gives "a" and not "a/b". The cut then
    // takes a single slash, which leaves "a/" for "a//b". "/a" has an empty parent, just like a
    // bare name.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/a/b", "C:/a"}, {"C:\\a\\b", "C:/a"}, {"a/b/", "a"},  {"/a", ""}, {"a", ""},
        {"", ""},           {"/a/b", "/a"},       {"a//b", "a/"}, {"/", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(oxDirUtils::GetParentPathUtf8(input), expected) << input;
}

TEST(DirUtilsPaths, ConcatPathAndFileTable)
{
    // Either separator at the end of the folder is kept as it is, and "/" is added when there is
    // none. An empty folder gets no slash, as "/x" would turn a relative name into an absolute
    // path.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "x", "x"},
        {"d/", "x", "d/x"},
        {"d\\", "x", "d\\x"},
        {"d", "x", "d/x"},
    };
    for (const auto& [folder, name, expected] : cases)
        EXPECT_EQ(RecordingVisitor::concatPathAndFile(folder, name), expected);
}

TEST(DirUtilsPaths, RelativeAndAbsolute)
{
    EXPECT_TRUE(oxDirUtils::IsPathRelativeUtf8("a/b"));
    EXPECT_TRUE(oxDirUtils::IsPathRelativeUtf8(""));
    EXPECT_FALSE(oxDirUtils::IsPathRelativeUtf8("/a"));
    // Leading backslashes count as a root on Linux too, so a share path is absolute.
    EXPECT_FALSE(oxDirUtils::IsPathRelativeUtf8("\\\\server\\share"));

    const std::string cwd = oxDirUtils::GetCurrentWorkingDirUtf8();
    // The backslash becomes a slash, "." is dropped and ".." takes z away: x/y/./z/../w leaves
    // x/y/w below the working folder.
    EXPECT_EQ(oxDirUtils::GetAbsolutePathUtf8("x\\y/./z/../w"), cwd + "/x/y/w");
    EXPECT_EQ(oxDirUtils::GetAbsolutePathUtf8("/a/b/../c"), "/a/c");
    // Empty input stays empty instead of becoming the working folder.
    EXPECT_EQ(oxDirUtils::GetAbsolutePathUtf8(""), "");
}

TEST(DirUtilsPaths, InvalidPathsReachNoFile)
{
    // Not UTF-8, or cut short by a NUL byte: refused rather than reaching another path.
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8("/tmp\xff"));
    // The length 7 keeps the NUL and the "/x" behind it in the string. Read as a C string it would
    // be "/tmp", a folder that does exist.
    EXPECT_FALSE(oxDirUtils::DirExistsUtf8(std::string("/tmp\0/x", 7)));
    // 0xC3 opens a two-byte UTF-8 sequence, and its second byte is missing here.
    EXPECT_FALSE(oxDirUtils::MkpathUtf8("\xc3"));
    EXPECT_TRUE(oxDirUtils::DirExistsUtf8("/tmp"));
}

TEST_F(DirUtilsTest, ExistenceAndFileInfo)
{
    writeFile("f.txt", "12345");
    EXPECT_TRUE(oxDirUtils::FileExistsUtf8(path("f.txt")));
    // FileExistsUtf8 accepts any kind of entry, folders included, while DirExistsUtf8 is false for
    // a regular file.
    EXPECT_TRUE(oxDirUtils::FileExistsUtf8(root));
    EXPECT_FALSE(oxDirUtils::DirExistsUtf8(path("f.txt")));
    EXPECT_TRUE(oxDirUtils::DirExistsUtf8(root));
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(path("missing")));

    oxFileInfoUtf8 info;
    oxDirUtils::GetFileInfoUtf8(path("f.txt"), info);
    EXPECT_EQ(info.path, path("f.txt"));
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.hasFileType);
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.size, 5);
    EXPECT_GT(info.modificationTime, 1600000000);

    oxFileInfoUtf8 folder;
    oxDirUtils::GetFileInfoUtf8(root, folder);
    EXPECT_TRUE(folder.isFolder);
    EXPECT_FALSE(folder == info);

    // info still holds the data of f.txt. Equality with a new record that has just its path set
    // shows that the old size, time and flags are wiped.
    oxDirUtils::GetFileInfoUtf8(path("missing"), info);
    oxFileInfoUtf8 expected;
    expected.path = path("missing");
    EXPECT_TRUE(info == expected) << "a failed stat leaves the record clear";
}

TEST_F(DirUtilsTest, Mkpath)
{
    EXPECT_TRUE(oxDirUtils::MkpathUtf8(path("a/b/c")));
    EXPECT_TRUE(oxDirUtils::DirExistsUtf8(path("a/b/c")));
    // An existing folder counts as success, so callers need not check first.
    EXPECT_TRUE(oxDirUtils::MkpathUtf8(path("a/b/c")));
    // Mixed separators, a doubled slash and a trailing slash all reduce to a/b/d/e.
    EXPECT_TRUE(oxDirUtils::MkpathUtf8(path("a\\b\\d//e/")));
    EXPECT_TRUE(oxDirUtils::DirExistsUtf8(path("a/b/d/e")));
    EXPECT_FALSE(oxDirUtils::MkpathUtf8(""));

    // A regular file stands where a parent folder is needed, so nothing can be created below it.
    writeFile("x");
    EXPECT_FALSE(oxDirUtils::MkpathUtf8(path("x/y/z")));
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(path("x/y")));
}

TEST_F(DirUtilsTest, CopyRenameRemove)
{
    writeFile("src", "source");
    writeFile("dst", "old");
    // The last argument permits overwriting. Without it an existing target makes the copy fail and
    // keeps its content.
    EXPECT_FALSE(oxDirUtils::CopyFileUtf8(path("src"), path("dst"), false));
    EXPECT_EQ(readFile("dst"), "old");
    EXPECT_TRUE(oxDirUtils::CopyFileUtf8(path("src"), path("dst"), true));
    EXPECT_EQ(readFile("dst"), "source");
    EXPECT_TRUE(oxDirUtils::CopyFileUtf8(path("src"), path("new"), false));
    EXPECT_EQ(readFile("new"), "source");
    // Copying a file onto itself must not truncate it.
    EXPECT_FALSE(oxDirUtils::CopyFileUtf8(path("src"), path("src"), true));
    EXPECT_EQ(readFile("src"), "source");
    EXPECT_FALSE(oxDirUtils::CopyFileUtf8(path("missing"), path("other"), true));
    // A folder as the source is refused, even with overwriting allowed.
    EXPECT_FALSE(oxDirUtils::CopyFileUtf8(root, path("other"), true));

    // The earlier copy left "source" in dst. Writing "old" again lets the check after the rename
    // prove that the target was replaced.
    writeFile("dst", "old");
    // Success leaves the caller's text alone, so the return value has to be checked before the
    // text is read.
    std::string error = "untouched";
    EXPECT_TRUE(oxDirUtils::RenameFileUtf8(path("src"), path("dst"), &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(readFile("dst"), "source");
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(path("src")));
    EXPECT_FALSE(oxDirUtils::RenameFileUtf8(path("src"), path("dst"), &error));
    // The text carries the Windows call name on Linux as well. Error 2 is the missing source:
    // ENOENT here, and the file-not-found code on Windows has the same number.
    EXPECT_EQ(error, "MoveFileExW error 2");
    // The error argument is optional, also when the call fails.
    EXPECT_FALSE(oxDirUtils::RenameFileUtf8(path("src"), path("dst")));

    EXPECT_TRUE(oxDirUtils::RemoveFileUtf8(path("dst")));
    EXPECT_FALSE(oxDirUtils::RemoveFileUtf8(path("dst")));
    EXPECT_FALSE(oxDirUtils::RemoveFileUtf8(root)) << "folders are not files";
    // On Linux, unlink looks at the write permission of the folder and not of the file, so the
    // system would let this file go. The refusal has to come from RemoveFileUtf8 itself.
    writeFile("ro");
    ::chmod(path("ro").c_str(), 0444);
    EXPECT_FALSE(oxDirUtils::RemoveFileUtf8(path("ro"))) << "read-only files stay";
}

TEST_F(DirUtilsTest, VisitMissingFolderCallsNothing)
{
    RecordingVisitor visitor;
    // A missing start is treated as an empty walk: the answer is true and not even onEnterFolder
    // runs.
    EXPECT_TRUE(visitor.visit(path("missing"), true, nullptr));
    EXPECT_TRUE(visitor.calls.empty());
}

TEST_F(DirUtilsTest, VisitIsDepthFirstAndStopsWithoutLeaving)
{
    oxDirUtils::MkpathUtf8(path("d/s"));
    writeFile("d/s/inner.txt");
    RecordingVisitor visitor;
    const std::string d = path("d");
    // The start is given with a backslash, yet the callbacks receive the path with slashes.
    EXPECT_TRUE(visitor.visit(root + "\\d", true, nullptr));
    // The parent announces a subfolder through onFolder, then the subfolder is entered, listed and
    // left before the parent is left. Each folder holds one entry, so the whole sequence is
    // predictable.
    EXPECT_EQ(visitor.calls,
              (std::vector<std::string>{"enter " + d, "folder " + d + " s", "enter " + d + "/s",
                                        "file " + d + "/s inner.txt", "leave " + d + "/s", "leave " + d}));

    writeFile("d/a");
    writeFile("d/b");
    RecordingVisitor stopper;
    stopper.stopAtFile = 2;
    // d now holds s, a and b. The second file answers false, whichever of the two it is, and that
    // becomes the result of visit.
    EXPECT_FALSE(stopper.visit(d, false, nullptr));
    // After a stop no onLeaveFolder follows for folders already entered, so a visitor cannot rely
    // on it for cleanup.
    EXPECT_EQ(std::count_if(stopper.calls.begin(), stopper.calls.end(),
                            [](const std::string& c) { return c.rfind("leave", 0) == 0; }),
              0);
    EXPECT_EQ(stopper.calls.back().rfind("file ", 0), 0u);
}

TEST_F(DirUtilsTest, ExtensionFilterIsACaseSensitiveSuffix)
{
    // "atxt" ends in the letters but has no dot, "c.TXT" differs in case, and "e.txt.bak" has the
    // extension in the middle.
    for (const char* name : {"a.txt", "b.csv", "c.TXT", "atxt", "e.txt.bak"})
        writeFile(name);
    oxDirUtils::MkpathUtf8(path("f.txt"));
    // An extension may be given with or without its dot. The empty entry matches nothing; taken as
    // a suffix it would let every file through.
    const std::vector<std::string> extensions = {"txt", ".csv", ""};
    std::vector<std::string> folders, files;
    oxDirUtils::GlobFileAndFolderUtf8(root, &folders, &files, &extensions, oxDirUtils::GlobNamesOnly);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.csv"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"f.txt"})) << "folders are never filtered";
}

TEST_F(DirUtilsTest, GlobFlags)
{
    oxDirUtils::MkpathUtf8(path("d/s"));
    writeFile("d/x.txt");
    writeFile("d/s/y.txt");
    const std::string d = path("d");

    // Both lists start with a leftover entry, which has to be gone after a call without
    // GlobKeepContent.
    std::vector<std::string> folders = {"old"}, files = {"old"};
    oxDirUtils::GlobFileAndFolderUtf8(d, &folders, &files, nullptr, oxDirUtils::GlobRecursive);
    EXPECT_EQ(folders, (std::vector<std::string>{d + "/s"}));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{d + "/s/y.txt", d + "/x.txt"}));

    // These flags give recursion and bare names together: y.txt from d/s is listed, without its
    // folder. A null folder list means that folders are not wanted.
    oxDirUtils::GlobFileAndFolderUtf8(d, nullptr, &files, nullptr, 6);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"x.txt", "y.txt"}));

    // Without flags the glob stays in the folder itself and returns full paths.
    oxDirUtils::GlobFileAndFolderUtf8(d, &folders, &files, nullptr, 0);
    EXPECT_EQ(folders, (std::vector<std::string>{d + "/s"}));
    EXPECT_EQ(files, (std::vector<std::string>{d + "/x.txt"}));

    // files already holds d/x.txt and the call appends the same path, giving two entries:
    // duplicates are not removed.
    oxDirUtils::GlobFileAndFolderUtf8(d, &folders, &files, nullptr, oxDirUtils::GlobKeepContent);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(DirUtilsTest, RecursiveWalkSurvivesLinkLoops)
{
    oxDirUtils::MkpathUtf8(path("d/s"));
    writeFile("d/s/f");
    // The target is relative to d/s, so the link leads back to d and d/s/up/s/up could go on
    // without end.
    ASSERT_EQ(::symlink("..", path("d/s/up").c_str()), 0);
    std::vector<std::string> folders, files;
    oxDirUtils::GlobFileAndFolderUtf8(path("d"), &folders, &files, nullptr, oxDirUtils::GlobRecursive);
    EXPECT_TRUE(contains(folders, path("d/s/up"))) << "a link to a folder is a folder";
    // The link is listed but not entered; otherwise f would turn up again as d/s/up/s/f.
    EXPECT_EQ(files, (std::vector<std::string>{path("d/s/f")}));
}

// Records the WARNING texts written while it lives (the system library is
// started for the scope, so there is a log to write to).
class WarningCapture {
public:
    WarningCapture()
    {
        // The library has to run before the log is configured. The handler gets this object as its
        // argument, which is how the static collect finds its list.
        initializeOxSystem(InitType::SystemLight);
        oxLog::edit().setEchoToConsole(false);
        oxLog::edit().installCustomHandler(collect, this);
    }
    ~WarningCapture() { terminateOxSystem(); }
    // The log holds this object's address, so the object must stay in place. A copy would also
    // shut the system library down a second time.
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    std::vector<std::string> warnings;

private:
    static void collect(const std::string& text, oxLogType type, const std::string&, void* self)
    {
        if (type == oxLogType::WARNING)
            static_cast<WarningCapture*>(self)->warnings.push_back(text);
    }
};

TEST_F(DirUtilsTest, WalkReportsNamesTheOtherFunctionsCannotTake)
{
    // Linux names are bytes; these ones no UTF-8 path of this library can reach.
    ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
    // Made with plain mkdir because MkpathUtf8 refuses such a name. The lone byte 0xE9 is not
    // valid UTF-8, whereas 0xC3 0xA9 in the last file name below is.
    ASSERT_EQ(::mkdir(path("d/caf\xE9").c_str(), 0700), 0);
    writeFile("d/caf\xE9/inside.txt");
    writeFile("d/bad\xFF.txt");
    // Linux allows a backslash in a name, but this library reads it as a separator, so the path
    // would mean slash.txt inside a folder named back.
    writeFile("d/back\\slash.txt");
    writeFile("d/bad\xFF.csv"); // filtered out by the extension anyway: not reported
    ASSERT_EQ(::mkdir(path("d/ok").c_str(), 0700), 0);
    writeFile("d/ok/caf\xC3\xA9.txt");

    WarningCapture capture;
    const std::vector<std::string> extensions = {"txt"};
    std::vector<std::string> folders, files;
    // The answer is false although the walk runs to its end: d/ok is still listed in full.
    EXPECT_FALSE(
        oxDirUtils::GlobFileAndFolderUtf8(path("d"), &folders, &files, &extensions, oxDirUtils::GlobRecursive));
    EXPECT_EQ(folders, (std::vector<std::string>{path("d/ok")}));
    EXPECT_EQ(files, (std::vector<std::string>{path("d/ok/caf\xC3\xA9.txt")}));
    // Whatever the walk hands out, the other functions accept.
    for (const std::string& folder : folders)
        EXPECT_TRUE(oxDirUtils::DirExistsUtf8(folder)) << folder;
    for (const std::string& file : files)
        EXPECT_TRUE(oxDirUtils::FileExistsUtf8(file)) << file;

    // Sorting puts the three reports in path order: back, bad, caf. inside.txt gets no report of
    // its own, as its folder is not entered.
    std::sort(capture.warnings.begin(), capture.warnings.end());
    ASSERT_EQ(capture.warnings.size(), 3u);
    EXPECT_NE(capture.warnings[0].find(path("d/back\\slash.txt") + "\": its name holds a backslash"), std::string::npos)
        << capture.warnings[0];
    // The report spells the bad byte as the four characters \xFF, so the message itself stays
    // readable text.
    EXPECT_NE(capture.warnings[1].find(path("d/bad\\xFF.txt") + "\": its name is not valid UTF-8"), std::string::npos)
        << capture.warnings[1];
    EXPECT_NE(capture.warnings[2].find(path("d/caf\\xE9") + "\": its name is not valid UTF-8"), std::string::npos)
        << capture.warnings[2];

    // A start that is not UTF-8 is reported too, not taken for a missing folder.
    capture.warnings.clear();
    RecordingVisitor visitor;
    EXPECT_FALSE(visitor.visit(path("d/caf\xE9"), true, nullptr));
    EXPECT_TRUE(visitor.calls.empty());
    EXPECT_EQ(capture.warnings.size(), 1u);

    // Clearing handles such names as the bytes they are.
    EXPECT_TRUE(oxDirUtils::ClearFolderUtf8(path("d"), true));
    // A folder can be removed only when empty, so this also proves that the unreachable names are
    // gone.
    EXPECT_FALSE(oxDirUtils::DirExistsUtf8(path("d")));
}

TEST_F(DirUtilsTest, ClearFolder)
{
    std::string error = "stale";
    // A missing folder is already clear, hence success. Unlike RenameFileUtf8, this function
    // resets the error text when it succeeds.
    EXPECT_TRUE(oxDirUtils::ClearFolderUtf8(path("missing"), true, &error));
    EXPECT_EQ(error, "");

    oxDirUtils::MkpathUtf8(path("c/s/t"));
    writeFile("c/a");
    writeFile("c/s/b");
    writeFile("c/s/t/c");
    // With false as second argument the content goes, at every depth, and the folder itself stays.
    EXPECT_TRUE(oxDirUtils::ClearFolderUtf8(path("c"), false, &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(oxDirUtils::DirExistsUtf8(path("c")));
    std::vector<std::string> folders, files;
    oxDirUtils::GlobFileAndFolderUtf8(path("c"), &folders, &files, nullptr, oxDirUtils::GlobRecursive);
    EXPECT_TRUE(folders.empty());
    EXPECT_TRUE(files.empty());

    EXPECT_TRUE(oxDirUtils::ClearFolderUtf8(path("c"), true, nullptr));
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(path("c")));
}

TEST_F(DirUtilsTest, ClearFolderKeepsReadOnlyFilesAndSaysWhy)
{
    oxDirUtils::MkpathUtf8(path("c/s"));
    writeFile("c/s/ro");
    ::chmod(path("c/s/ro").c_str(), 0444);
    std::string error;
    // One file that stays makes the whole call fail, since c/s and c cannot be removed while it is
    // inside.
    EXPECT_FALSE(oxDirUtils::ClearFolderUtf8(path("c"), true, &error));
    EXPECT_EQ(error.rfind("DeleteFileW error ", 0), 0u) << error;
    // The text names the exact file that blocked the clearing, not just the folder that was passed
    // in.
    EXPECT_NE(error.find(" for " + path("c/s/ro")), std::string::npos) << error;
    EXPECT_TRUE(oxDirUtils::FileExistsUtf8(path("c/s/ro")));
}

TEST_F(DirUtilsTest, ClearFolderDoesNotFollowLinksOut)
{
    oxDirUtils::MkpathUtf8(path("outside/deep"));
    writeFile("outside/keep");
    writeFile("outside/deep/keep");
    oxDirUtils::MkpathUtf8(path("c"));
    // One link to a folder and one to a file, both leading outside c. Clearing must remove the
    // links themselves and leave their targets alone.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("c/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/keep").c_str(), path("c/linkfile").c_str()), 0);
    std::string error;
    EXPECT_TRUE(oxDirUtils::ClearFolderUtf8(path("c"), true, &error)) << error;
    EXPECT_FALSE(oxDirUtils::FileExistsUtf8(path("c")));
    EXPECT_EQ(readFile("outside/keep"), "x");
    EXPECT_EQ(readFile("outside/deep/keep"), "x");
}

TEST_F(DirUtilsTest, ClearFolderCancelled)
{
    oxDirUtils::MkpathUtf8(path("c"));
    for (const char* name : {"c/1", "c/2", "c/3", "c/4"})
        writeFile(name);
    // The flag is set before the call, so the test accepts a stop at the start as well as one
    // after the first entry: at least three of four files remain.
    const bool cancel = true;
    std::string error;
    EXPECT_FALSE(oxDirUtils::ClearFolderUtf8(path("c"), true, &error, &cancel));
    EXPECT_EQ(error, "Canceled");
    // A cancelled call keeps the folder, even though its removal was requested.
    EXPECT_TRUE(oxDirUtils::DirExistsUtf8(path("c")));
    std::vector<std::string> files;
    oxDirUtils::GlobFileAndFolderUtf8(path("c"), nullptr, &files, nullptr, 0);
    EXPECT_GE(files.size(), 3u) << "at most the first listed entry is handled";
}

TEST_F(DirUtilsTest, TempFilesAreFreshAndPrivate)
{
    // ".tmp" in a folder name must survive the extension swap.
    ASSERT_TRUE(oxDirUtils::MkpathUtf8(path("x.tmp")));
    const std::string folder = path("x.tmp");
    const std::string csv = oxDirUtils::GetTempFileUtf8(folder, "abcdef", ".csv");
    ASSERT_FALSE(csv.empty());
    // The first three letters of the prefix are all that is checked here, so callers should not
    // count on finding more of it in the name.
    EXPECT_EQ(csv.rfind(folder + "/abc", 0), 0u) << csv;
    EXPECT_EQ(csv.substr(csv.size() - 4), ".csv");
    // The search starts behind the folder part, whose own ".tmp" would otherwise be found.
    EXPECT_EQ(csv.find(".tmp", folder.size()), std::string::npos);
    // Created by us alone, empty and private: nobody can have planted it.
    EXPECT_EQ(modeOf(csv), 0600u);
    oxFileInfoUtf8 info;
    oxDirUtils::GetFileInfoUtf8(csv, info);
    EXPECT_EQ(info.size, 0);

    const std::string plain = oxDirUtils::GetTempFileUtf8(folder, "ab", "");
    const std::string name = plain.substr(folder.size() + 1);
    EXPECT_EQ(name.rfind("ab", 0), 0u);
    // An empty extension means no dot at all, not the default ".tmp".
    EXPECT_EQ(name.find('.'), std::string::npos) << plain;

    const std::string tmp1 = oxDirUtils::GetTempFileUtf8(folder, "tmp_");
    // The first file still exists, so a second call with the same prefix has to pick another name.
    // The trailing slash must not be doubled.
    const std::string tmp2 = oxDirUtils::GetTempFileUtf8(folder + "/", "tmp_");
    EXPECT_NE(tmp1, tmp2);
    EXPECT_EQ(tmp1.substr(tmp1.size() - 4), ".tmp");
    EXPECT_EQ(tmp2.rfind(folder + "/tmp", 0), 0u) << tmp2;

    // Failure is reported as an empty path.
    EXPECT_EQ(oxDirUtils::GetTempFileUtf8(path("missing"), "abc"), "");
    EXPECT_EQ(oxDirUtils::GetTempFileUtf8(folder, "../x"), "") << "the prefix cannot leave the folder";
    // The extension is held to the same rule as the prefix: no part of it may lead to another
    // folder.
    EXPECT_EQ(oxDirUtils::GetTempFileUtf8(folder, "abc", "/../../x"), "");
}

TEST(DirUtilsSystem, TempFolder)
{
    {
        // TEMP is taken before TMPDIR. Its backslashes are converted, and no trailing slash is
        // added.
        ScopedEnv temp("TEMP", "C:\\Temp\\dir");
        EXPECT_EQ(oxDirUtils::GetTempFolderUtf8(), "C:/Temp/dir");
    }
    ScopedEnv temp("TEMP", nullptr);
    {
        // The TMPDIR and default results do end in a slash, so code that joins a name has to cope
        // with both forms.
        ScopedEnv tmpdir("TMPDIR", "/var/tmp");
        EXPECT_EQ(oxDirUtils::GetTempFolderUtf8(), "/var/tmp/");
    }
    ScopedEnv tmpdir("TMPDIR", nullptr);
    EXPECT_EQ(oxDirUtils::GetTempFolderUtf8(), "/tmp/");
}

TEST_F(DirUtilsTest, SpecialFoldersFollowXdg)
{
    // HOME points into the fixture and XDG_CONFIG_HOME is unset, so the settings of the user
    // running the tests have no influence.
    ScopedEnv home("HOME", root.c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(oxDirUtils::GetAppDataFolderUtf8(), root + "/.local/share");
    }
    {
        // A relative value is ignored and the default below HOME applies.
        ScopedEnv dataHome("XDG_DATA_HOME", "relative/ignored");
        EXPECT_EQ(oxDirUtils::GetAppDataFolderUtf8(), root + "/.local/share");
    }
    {
        ScopedEnv dataHome("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(oxDirUtils::GetAppDataFolderUtf8(), "/data/home");
    }
    {
        // The variable holds a list separated by colons, and its first entry is the answer.
        ScopedEnv dataDirs("XDG_DATA_DIRS", "/opt/share:/usr/share");
        EXPECT_EQ(oxDirUtils::GetCommonAppDataFolderUtf8(), "/opt/share");
    }
    {
        ScopedEnv dataDirs("XDG_DATA_DIRS", nullptr);
        EXPECT_EQ(oxDirUtils::GetCommonAppDataFolderUtf8(), "/usr/local/share");
    }

    EXPECT_EQ(oxDirUtils::GetPicturesFolderUtf8(), root + "/Pictures");
    EXPECT_EQ(oxDirUtils::GetDocumentsFolderUtf8(), root + "/Documents");
    oxDirUtils::MkpathUtf8(path(".config"));
    // The file is created after the first lookups, and the next calls already follow it. $HOME is
    // expanded, and an absolute path is taken as it stands.
    writeFile(".config/user-dirs.dirs",
              "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(oxDirUtils::GetPicturesFolderUtf8(), root + "/Bilder");
    EXPECT_EQ(oxDirUtils::GetDocumentsFolderUtf8(), "/srv/docs");

    // Installed fonts differ per machine, so either the fallback "." or an existing folder is
    // accepted.
    const std::string fonts = oxDirUtils::GetFontFolderUtf8();
    EXPECT_TRUE(fonts == "." || oxDirUtils::DirExistsUtf8(fonts));
}

TEST_F(DirUtilsTest, AvailableDiskSizeReportsTheMountPoint)
{
    std::string mount;
    // The path does not exist yet; the answer comes from the file system that would hold it.
    const uint64_t free = oxDirUtils::GetAvailableDiskSizeUtf8(path("not/yet/there"), mount);
    EXPECT_GT(free, 0u);
    ASSERT_FALSE(mount.empty());
    EXPECT_EQ(mount.back(), '/');
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(root.c_str(), resolved), nullptr);
    // root may run through links, so the mount point is compared with its resolved form. The added
    // slash lets a mount point equal to the folder itself match as well.
    EXPECT_EQ((std::string(resolved) + "/").rfind(mount, 0), 0u) << mount;

    std::string procMount;
    // Zero free bytes is a real answer when the mount point is filled in. For an invalid path the
    // zero comes with an empty mount point.
    EXPECT_EQ(oxDirUtils::GetAvailableDiskSizeUtf8("/proc/self", procMount), 0u) << "proc has no free space";
    EXPECT_EQ(procMount, "/proc/");

    mount = "stale";
    EXPECT_EQ(oxDirUtils::GetAvailableDiskSizeUtf8("\xff", mount), 0u);
    EXPECT_EQ(mount, "");
}

TEST_F(DirUtilsTest, GrantPermissionsNeverWorldWritable)
{
    // Name, mode before, mode after. Owner and group get read and write, others get read and lose
    // write: 0602 becomes 0664. The executable file 0700 becomes 0775, with execution for all
    // three.
    const std::tuple<const char*, mode_t, mode_t> cases[] = {
        {"private", 0600, 0664},
        {"open", 0666, 0664},
        {"world", 0602, 0664},
        {"program", 0700, 0775},
    };
    for (const auto& [name, before, after] : cases) {
        writeFile(name);
        ::chmod(path(name).c_str(), before);
        EXPECT_TRUE(oxDirUtils::GrantAllFilePermissionsUtf8(path(name)));
        EXPECT_EQ(modeOf(path(name)), after) << name;
    }
    oxDirUtils::MkpathUtf8(path("folder"));
    ::chmod(path("folder").c_str(), 0700);
    EXPECT_TRUE(oxDirUtils::GrantAllFilePermissionsUtf8(path("folder")));
    EXPECT_EQ(modeOf(path("folder")), 0775u);
    EXPECT_FALSE(oxDirUtils::GrantAllFilePermissionsUtf8(path("missing")));
}

TEST_F(DirUtilsTest, ActualPathNameTable)
{
    oxDirUtils::MkpathUtf8(path("Data/Sub"));
    writeFile("Data/Sub/File.TXT");
    // Parts found on disk take the case stored there. From the first missing part on, the input is
    // kept as typed, as is a trailing slash, and a drive letter is raised to upper case.
    const std::pair<std::string, std::string> cases[] = {
        {root + "\\data\\sub\\file.txt", root + "/Data/Sub/File.TXT"},
        {root + "/Data/Sub/missing/x", root + "/Data/Sub/missing/x"},
        {root + "/Data/", root + "/Data/"},
        {"c:/no/such", "C:/no/such"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(oxDirUtils::GetActualPathNameUtf8(input), expected) << input;
}

TEST_F(DirUtilsTest, WorkingDirectoryAndProgramFolder)
{
    // The working folder belongs to the whole process. It is put back below so that later tests do
    // not run inside a folder that has been removed.
    const std::string before = oxDirUtils::GetCurrentWorkingDirUtf8();
    ASSERT_TRUE(oxDirUtils::SetCurrentWorkingDirUtf8(root));
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(root.c_str(), resolved), nullptr);
    // The system reports the working folder with links resolved, so root has to be resolved before
    // comparing.
    EXPECT_EQ(oxDirUtils::GetCurrentWorkingDirUtf8(), resolved);
    EXPECT_FALSE(oxDirUtils::SetCurrentWorkingDirUtf8(path("missing")));
    ASSERT_TRUE(oxDirUtils::SetCurrentWorkingDirUtf8(before));

    std::string folder = "stale";
    ASSERT_TRUE(oxDirUtils::GetFolderOfCurrentProcessUtf8(folder));
    // This link leads to the running program, which gives the expected folder without asking the
    // library.
    ASSERT_NE(::realpath("/proc/self/exe", resolved), nullptr);
    EXPECT_EQ(folder, std::filesystem::path(resolved).parent_path().string());
}
