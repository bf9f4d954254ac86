/*
 * Exercises oxSafeSave on real files: data goes to a temporary file beside the target, and
 * commit() puts that file in the target's place. Each test runs in a folder of its own that starts
 * with one file holding "earlier", so an untouched target can be told from a replaced one. The
 * tests follow a save through open(), write() and commit(), then through links, through saves that
 * end without a commit, and through the temporaries left by a killed process. Listing the folder
 * afterwards is as much a part of the checks as reading the target, since a stray temporary would
 * show up there.
 */
#include "system/oxSafeSave.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using ox::oxSafeSave;

// The folder name joins the process id and the test name, so cases run at the same time in
// separate processes do not share files.
class SafeSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::path(::testing::TempDir()) /
                  ("oxsafesave_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id would add names to the listings
        // that the tests compare exactly.
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        mTarget = (mFolder / "keep.dat").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the test body starts.
        std::ofstream(mTarget, std::ios::binary) << "earlier";
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Gives an empty string for a file that cannot be opened, so a vanished target also fails a
    // comparison with "earlier".
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Directory order is unspecified, so a caller that expects more than one name sorts the result
    // first. Links are listed under their own names, and subfolders are not entered.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder))
            found.push_back(entry.path().filename().string());
        return found;
    }

    std::filesystem::path mFolder;
    std::string mTarget;
};

TEST_F(SafeSave, TheTargetChangesOnlyAtTheCommitWhicheverDescriptorWrote)
{
    oxSafeSave file;
    ASSERT_TRUE(file.open(mTarget, ".dat"));
    // Beside the target, hidden, with the extension a format-choosing writer needs.
    const std::filesystem::path temporary(file.temporaryPath());
    EXPECT_EQ(temporary.parent_path(), mFolder);
    EXPECT_EQ(temporary.filename().string().front(), '.');
    EXPECT_EQ(temporary.extension(), ".dat");

    ASSERT_TRUE(file.write("new ", 4));
    // A writer of its own, by path, as the scene exporters do.
    std::FILE* other = std::fopen(file.temporaryPath().c_str(), "ab");
    ASSERT_NE(other, nullptr);
    std::fputs("content", other);
    // Closing flushes the stdio buffer; without it "content" could still sit in memory when
    // commit() runs.
    std::fclose(other);
    EXPECT_EQ(read(mTarget), "earlier");

    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read(mTarget), "new content");
    EXPECT_EQ(names(), std::vector<std::string>{"keep.dat"});
    EXPECT_FALSE(file.commit()) << "a committed save is over";

    oxSafeSave named;
    ASSERT_TRUE(named.open(mTarget, std::string(), "tmp_"));
    // rfind with position 0 matches only at the start, so this is a prefix test. The third
    // argument of open() takes the place of the leading dot seen above, giving "tmp_keep.dat" plus
    // a varying rest.
    EXPECT_EQ(std::filesystem::path(named.temporaryPath()).filename().string().rfind("tmp_keep.dat", 0), 0u)
        << named.temporaryPath();
    EXPECT_EQ(std::filesystem::path(named.temporaryPath()).parent_path(), mFolder);
}

TEST_F(SafeSave, ASaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink)
{
    namespace fs = std::filesystem;
    fs::create_directories(mFolder / "projects");
    const fs::path real = mFolder / "projects" / "real.dat";
    std::ofstream(real, std::ios::binary) << "earlier";
    // A relative link, a chain ending at it from another folder, and a link
    // to a file that is not there yet.
    fs::create_symlink("projects/real.dat", mFolder / "link.dat");
    fs::create_directories(mFolder / "other");
    // Each relative link is resolved from its own folder: "../link.dat" from other/ leads to
    // link.dat, whose "projects/real.dat" then counts from mFolder.
    fs::create_symlink("../link.dat", mFolder / "other" / "chain.dat");
    fs::create_symlink("projects/new.dat", mFolder / "dangling.dat");
    // The first two rows write the same real file one after the other. Each writes its own name as
    // content, so text left by the row before cannot pass for a success.
    const struct {
        const char* name;
        fs::path through;
        fs::path written;
    } rows[] = {
        {"link", mFolder / "link.dat", real},
        {"chain of links", mFolder / "other" / "chain.dat", real},
        {"link to a missing file", mFolder / "dangling.dat", mFolder / "projects" / "new.dat"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("case ") + row.name);
        oxSafeSave file;
        ASSERT_TRUE(file.open(row.through.string()));
        // Compares the folders by identity and not by spelling, as a path resolved through links
        // may be written differently. A rename cannot cross file systems, so the temporary must
        // not stand beside the link.
        EXPECT_TRUE(fs::equivalent(fs::path(file.temporaryPath()).parent_path(), row.written.parent_path()))
            << "the rename stays in the real file's folder: " << file.temporaryPath();
        ASSERT_TRUE(file.write(row.name, std::char_traits<char>::length(row.name)));
        ASSERT_TRUE(file.commit());
        // is_symlink looks at the link itself; a rename onto the link's own path would have left a
        // regular file here.
        EXPECT_TRUE(fs::is_symlink(row.through));
        EXPECT_EQ(read(row.written.string()), row.name);
        EXPECT_EQ(read(row.through.string()), row.name);
    }
    std::vector<std::string> inProjects;
    for (const auto& entry : fs::directory_iterator(mFolder / "projects"))
        inProjects.push_back(entry.path().filename().string());
    std::sort(inProjects.begin(), inProjects.end());
    EXPECT_EQ(inProjects, (std::vector<std::string>{"new.dat", "real.dat"})) << "no temporary left";

    // A loop names no file: refused, and nothing created.
    fs::create_symlink("loop-b.dat", mFolder / "loop-a.dat");
    fs::create_symlink("loop-a.dat", mFolder / "loop-b.dat");
    oxSafeSave loop;
    EXPECT_FALSE(loop.open((mFolder / "loop-a.dat").string()));
    EXPECT_TRUE(fs::is_symlink(mFolder / "loop-a.dat"));
}

TEST_F(SafeSave, AbandonedOrRefusedSavesLeaveTheTargetAndNoTemporary)
{
    struct Case {
        const char* name;
        // True for the first row means only that open() and write() worked. The target must still
        // hold "earlier", because the save object dies uncommitted when the run returns.
        bool succeeds; // what the run answers
        std::function<bool(const std::string& target)> run;
    };
    const std::string folderTarget = (mFolder / "folder").string();
    std::filesystem::create_directories(folderTarget);
    const Case cases[] = {
        {"destroyed without a commit", true,
         [](const std::string& target) {
             oxSafeSave file;
             return file.open(target) && file.write("x", 1);
         }},
        {"discarded, then committed", false,
         [](const std::string& target) {
             oxSafeSave file;
             const bool opened = file.open(target) && file.write("x", 1);
             file.discard();
             return opened && file.commit();
         }},
        {"missing folder", false,
         [this](const std::string&) {
             oxSafeSave file;
             // The folder "missing" is not created anywhere, and the exact listing below also
             // shows that open() did not make it.
             return file.open((mFolder / "missing" / "keep.dat").string());
         }},
        {"a folder as target", false,
         [&folderTarget](const std::string&) {
             oxSafeSave file;
             return file.open(folderTarget);
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string("case ") + row.name);
        EXPECT_EQ(row.run(mTarget), row.succeeds);
        EXPECT_EQ(read(mTarget), "earlier");
        std::vector<std::string> found = names();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"folder", "keep.dat"}));
    }
}

// The leftover of a save killed while it wrote, as the viewer's are: a child
// saving target is killed before its commit. Its process id is then gone.
pid_t killedWhileSaving(const std::string& target)
{
    // SIGKILL cannot be caught, so the child's oxSafeSave destructor does not run and its
    // temporary stays. If open() or write() fails, the child leaves through _exit(1), which skips
    // the exit handlers and stdio buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        oxSafeSave file;
        if (file.open(target, ".dat", "tmp_") && file.write("half", 4))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    // waitpid also reaps the child; as a zombie its id would still count as an existing process. A
    // child that exited normally was not killed while saving, so the answer is -1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status))
        return -1;
    return child;
}

TEST_F(SafeSave, ASaveRemovesOnlyWhatKilledSavesOfItsTargetLeftAndNoLiveWritersFile)
{
    namespace fs = std::filesystem;
    const pid_t dead = killedWhileSaving(mTarget);
    ASSERT_GT(dead, 0);
    std::vector<std::string> killed;
    for (const std::string& name : names())
        if (name.rfind("tmp_keep.dat.", 0) == 0)
            killed.push_back(name);
    ASSERT_EQ(killed.size(), 1u) << "the killed save's temporary stands beside the target";

    // For process 4242 and end ".dat", "tmp_keep.dat" becomes "tmp_keep.dat.4242.7.1f.dat".
    const auto named = [](const std::string& start, long pid, const std::string& end) {
        return start + "." + std::to_string(pid) + ".7.1f" + end;
    };
    // The two removable rows carry the right prefix, target name, dead process id and ending. The
    // kept rows depart from that in one part: a living id, another target, another prefix, a
    // longer ending, or an id or last field that does not fit.
    const struct {
        std::string name;
        bool kept;
    } rows[] = {
        {killed.front(), false},
        {named("tmp_keep.dat", dead, ".dat"), false},
        {named("tmp_keep.dat", ::getpid(), ".dat"), true},
        // A live process of that id, whichever program it is.
        {named("tmp_keep.dat", 1, ".dat"), true},
        {named("tmp_other.dat", dead, ".dat"), true},
        {named(".keep.dat", dead, ".dat"), true},
        {named("tmp_keep.dat", dead, ".dat.bak"), true},
        {"tmp_keep.dat.x.7.1f.dat", true},
        {named("tmp_keep.dat", 0, ".dat"), true},
        {"tmp_keep.dat." + std::to_string(dead) + ".7.zz.dat", true},
    };
    for (const auto& row : rows)
        if (row.name != killed.front())
            std::ofstream(mFolder / row.name) << "x";
    // Held by a writer whose id means nothing here (another machine's).
    const std::string held = named("tmp_keep.dat", dead, "2.dat");
    std::ofstream(mFolder / held) << "x";
    // flock belongs to the open file, not to the process, so a second open of the same file
    // conflicts with it even within this test. The descriptor must stay open until the held file
    // has been checked.
    const int holder = ::open((mFolder / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // A link by such a name is not followed.
    const std::string link = named("tmp_keep.dat", dead, "3.dat");
    fs::create_symlink("keep.dat", mFolder / link);
    std::string othersFile;
    // Giving a file away needs root, and root could also delete it, so here ownership is what must
    // keep it. For other users the name stays empty and the later check is skipped.
    if (::geteuid() == 0) {
        othersFile = named("tmp_keep.dat", dead, "4.dat");
        std::ofstream(mFolder / othersFile) << "x";
        ASSERT_EQ(::chown((mFolder / othersFile).c_str(), 65534, 65534), 0);
    }

    oxSafeSave file;
    ASSERT_TRUE(file.open(mTarget, ".dat", "tmp_"));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read(mTarget), "new");
    for (const auto& row : rows)
        EXPECT_EQ(fs::exists(fs::symlink_status(mFolder / row.name)), row.kept) << "case " << row.name;
    EXPECT_TRUE(fs::exists(mFolder / held)) << "a held file stays";
    EXPECT_TRUE(fs::is_symlink(mFolder / link));
    if (!othersFile.empty())
        EXPECT_TRUE(fs::exists(mFolder / othersFile)) << "another user's file stays";
    ::close(holder);

    // Once no one holds it, a reader's call takes it too.
    EXPECT_EQ(oxSafeSave::removeLeftovers(mTarget, ".dat", "tmp_"), 1);
    EXPECT_FALSE(fs::exists(mFolder / held));
}

} // namespace
