// Which running processes are instances of this installation, read from a
// process folder of the test's own making: links for the programs, "status"
// for the owner and "environ" for the display.

#include "updater/UpdaterProcesses.h"

#include "oxUpdaterTestTools.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A process as the fake process folder lists it; null text: no such file.
struct FakeProcess {
    // Becomes the name of the process's folder.
    long pid;
    // Text of the "exe" link; the program itself need not exist.
    const char* program;
    long uid;
    const char* environment; // entries separated by "|", made NUL-separated
};

// Builds one process entry under root and returns false as soon as a step fails, so that the
// caller can stop with the name of the case.
bool writeProcess(const QString& root, const FakeProcess& process)
{
    const QString folder = root + "/" + QString::number(process.pid);
    // symlink() does not check its target, so any program path can be faked, including one with
    // the " (deleted)" that Linux appends once the file of a running program is gone.
    if (!QDir().mkpath(folder) || symlink(process.program, (folder + "/exe").toLocal8Bit().constData()) != 0)
        return false;
    // The owner stands in the first two numbers of the "Uid:" line, the real and the effective
    // user; the other two are 0. The "Umask:" line before it also starts with "U", so the field
    // has to be found by its full name.
    const QByteArray status = "Name:\ttest\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t" +
                              QByteArray::number(qlonglong(process.uid)) + "\t" +
                              QByteArray::number(qlonglong(process.uid)) + "\t0\t0\n";
    if (!oxUpdaterTest::writeFile(folder + "/status", status))
        return false;
    // With no "environ" file the process has a known program and owner but no readable display.
    if (!process.environment)
        return true;
    // "HOME=/h|DISPLAY=:7.0" becomes two entries, each ended by a NUL as in the real file; the
    // last NUL is added when writing.
    QByteArray environment(process.environment);
    environment.replace('|', '\0');
    return oxUpdaterTest::writeFile(folder + "/environ", environment + QByteArray(1, '\0'));
}

TEST(UpdaterProcesses, OnlyThisUsersProgramOfThisInstallationOnThisDisplayStartsAsAnInstance)
{
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    // The process's own environment says which display counts as this one. WAYLAND_DISPLAY has to
    // be absent, since a process that has one is on another display even if DISPLAY agrees.
    qputenv("DISPLAY", ":7");
    qunsetenv("WAYLAND_DISPLAY");
    const long me = long(getuid());
    const long self = long(getpid());
    const std::string program = "/opt/trelk/bin/3DTrelkQor";
    struct Row {
        const char* name;
        FakeProcess process;
        // Passed on to the match: true asks for this user and display as well, false for the
        // program path alone.
        bool sameUserAndDisplay;
        bool counted;
    };
    // Apart from the first two, the rows with the flag set each break one condition and must not
    // count. ":7.0" in the first row still matches ":7", as the screen number is ignored.
    const Row rows[] = {
        {"this installation on this display", {4242, program.c_str(), me, "HOME=/h|DISPLAY=:7.0"}, true, true},
        {"replaced on disk by an update", {4242, "/opt/trelk/bin/3DTrelkQor (deleted)", me, "DISPLAY=:7"}, true,
         true},
        {"the same name in another installation", {4242, "/usr/local/bin/3DTrelkQor", me, "DISPLAY=:7"}, true, false},
        {"another user's", {4242, program.c_str(), me + 1, "DISPLAY=:7"}, true, false},
        {"another display", {4242, program.c_str(), me, "DISPLAY=:8"}, true, false},
        {"a display of its own on Wayland", {4242, program.c_str(), me, "DISPLAY=:7|WAYLAND_DISPLAY=wayland-1"}, true,
         false},
        {"an environment that cannot be read", {4242, program.c_str(), me, nullptr}, true, false},
        {"this process itself", {self, program.c_str(), me, "DISPLAY=:7"}, true, false},
        // The installation's files are held whoever runs them, wherever.
        {"another user's, for an installation", {4242, program.c_str(), me + 1, nullptr}, false, true},
        {"another installation, for an installation", {4242, "/usr/local/bin/3DTrelkQor", me, nullptr}, false,
         false},
    };
    for (const Row& row : rows) {
        // A new folder for each row leaves one process in the list, so the number 4242 can be used
        // again and no earlier row affects the result.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(writeProcess(root.path(), row.process)) << "case " << row.name;
        // Entries that are not processes are passed over.
        ASSERT_TRUE(QDir(root.path()).mkpath("self"));
        const ox::InstanceMatch match{.programs = {program}, .sameUserAndDisplay = row.sameUserAndDisplay};
        EXPECT_EQ(ox::otherInstanceRuns(match, root.path().toStdString()), row.counted) << "case " << row.name;
    }
    // A folder that cannot be read means that no instance is found.
    EXPECT_FALSE(ox::otherInstanceRuns({.programs = {program}}, "/no/such/folder")) << "no process list";
    qputenv("DISPLAY", savedDisplay);
    if (!savedWayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", savedWayland);
}

// Results are compared only with each other, so the form of the returned text stays free.
TEST(UpdaterProcesses, ADisplayIsItsServerWhateverTheScreen)
{
    struct Row {
        const char* x11;
        const char* same;
    };
    // Only the part after the colon loses its screen: "localhost:10.0" equals "localhost:10".
    const Row rows[] = {
        {":0.0", ":0"}, {":0.1", ":0"}, {"localhost:10.0", "localhost:10"}, {"host.example:1", "host.example:1"},
        {":2", ":2"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ox::displayOfEnvironment(row.x11, ""), ox::displayOfEnvironment(row.same, "")) << row.x11;
    EXPECT_NE(ox::displayOfEnvironment(":0", ""), ox::displayOfEnvironment(":1", ""));
    // A dot in the host name is no screen separator; cutting at the first dot would make both
    // hosts equal.
    EXPECT_NE(ox::displayOfEnvironment("host.example:1", ""), ox::displayOfEnvironment("host:1", ""));
    // The same X display with and without a Wayland display counts as two different ones.
    EXPECT_NE(ox::displayOfEnvironment(":0", "wayland-0"), ox::displayOfEnvironment(":0", ""));
}

} // namespace
