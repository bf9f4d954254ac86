// The launcher against update libraries of every behaviour: what it returns,
// what it shows, and that the command line reaches the library whole.

#include "launcher/oxLauncher.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads back what a stub library recorded, one value per line. A file ending in a newline splits
// into one empty string too many, so "3\nprog\n" gives "3", "prog", "" and the last is dropped.
// Only one is dropped, so an empty final argument would still show. A file that can't be opened
// gives an empty list, which fails the comparisons below.
QStringList launcherRecordedArguments(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(Launcher, EachUpdateLibraryBehaviourGivesItsExitCodeAndText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string missing = folder.filePath(QStringLiteral("lib/liboxUpdater.so")).toStdString();
    struct Row {
        const char* name;
        std::string library;
        int exitCode;
        std::string text; // empty: nothing shown
        bool called;
    };
    // The OX_STUB_ macros hold library paths set by the build. A thrown int becomes the exit code
    // and shows nothing, while the other failures show their text and still exit with 0. The last
    // two texts end in the dynamic loader's own wording, so they depend on the platform's C
    // library.
    const std::vector<Row> rows{
        {"returns", OX_STUB_RETURNS, 7, "", true},
        {"throws an int", OX_STUB_THROWS_INT, 42, "", true},
        {"throws a standard exception", OX_STUB_THROWS_STD, 0, " std::runtime_error: no viewer today", true},
        {"throws a string", OX_STUB_THROWS_STRING, 0, "Ooops...", true},
        {"no launch", OX_STUB_NO_LAUNCH, 0,
         std::string(" ox::Exception: Unable to find \"launch\" function in liboxUpdater.so: ") + OX_STUB_NO_LAUNCH +
             ": undefined symbol: launch",
         false},
        {"no library", missing, 0,
         " ox::Exception: Unable to load liboxUpdater.so: " + missing +
             ": cannot open shared object file: No such file or directory",
         false},
    };
    for (const Row& row : rows) {
        // One record file per row: a file left by an earlier row could otherwise pass for a call
        // that never happened.
        const QString record = folder.filePath(QStringLiteral("arguments-") + QString::fromUtf8(row.name));
        qputenv("OX_STUB_ARGUMENTS", record.toUtf8());
        char program[] = "/opt/3dtrelk/bin/3DTrelkQor";
        // The non-ASCII letter takes two bytes in UTF-8, so a conversion through another encoding
        // on the way to the library would show up in the record.
        char document[] = "Näive model.qor3d";
        char flag[] = "--start";
        // Shaped like the argv of main: the closing null is not counted in the 3.
        char* argv[] = {program, document, flag, nullptr};
        std::vector<std::string> shown;
        const int code = ox::runLauncher(3, argv, row.library, [&](const std::string& text) { shown.push_back(text); });
        EXPECT_EQ(code, row.exitCode) << "case " << row.name;
        if (row.text.empty()) {
            EXPECT_TRUE(shown.empty()) << "case " << row.name;
        } else {
            // Comparing the whole vector also checks that the text was shown exactly once.
            EXPECT_EQ(shown, std::vector<std::string>{row.text}) << "case " << row.name;
        }
        if (row.called) {
            // The first recorded line is the argument count, the rest are the arguments in order.
            EXPECT_EQ(launcherRecordedArguments(record), (QStringList{"3", program, QString::fromUtf8(document), flag}))
                << "case " << row.name;
        } else {
            EXPECT_FALSE(QFile::exists(record)) << "case " << row.name;
        }
    }
}

// The program itself, copied into an installation of its own: it finds the
// update library under <prefix>/lib/ from where it lies, whatever the working
// folder, and shows its failures on standard error when there is no display.
TEST(Launcher, TheProgramLoadsTheUpdateLibraryOfItsOwnInstallation)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")) && QDir(prefix.path()).mkpath(QStringLiteral("lib")));
    const QString program = prefix.filePath(QStringLiteral("bin/3DTrelkQor"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OX_LAUNCHER_PROGRAM), program));
    const QString record = prefix.filePath(QStringLiteral("arguments"));
    // A runtime folder of its own: no viewer listens there to take the files.
    const QString runtime = prefix.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Owner-only access is what a runtime folder must have; Qt can warn on standard error about a
    // wider one, and the exact comparison of the errors below would then fail.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    auto run = [&](const QStringList& arguments, QString* errors) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without either display variable the program has to report on standard error, where the
        // test can read it.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("OX_STUB_ARGUMENTS"), record);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process.setProcessEnvironment(environment);
        // A working folder other than the installation, so a library path relative to it would not
        // be found.
        process.setWorkingDirectory(QDir::tempPath());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    };

    QString errors;
    // This run must come before the stub is copied in: it needs lib/ to be empty. The failure is
    // reported as text only, so the exit code stays 0.
    EXPECT_EQ(run({QStringLiteral("a.qor3d")}, &errors), 0);
    EXPECT_EQ(errors, QStringLiteral(" ox::Exception: Unable to load liboxUpdater.so: ") +
                          prefix.filePath(QStringLiteral("lib/liboxUpdater.so")) +
                          QStringLiteral(": cannot open shared object file: No such file or directory\n"));

    // The stub takes the file name that the program looks for; its 7 coming back as the exit code
    // shows that this copy was loaded.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OX_STUB_RETURNS), prefix.filePath(QStringLiteral("lib/liboxUpdater.so"))));
    EXPECT_EQ(run({QStringLiteral("a.qor3d"), QStringLiteral("--start")}, &errors), 7);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors);
    EXPECT_EQ(launcherRecordedArguments(record),
              (QStringList{"3", program, QStringLiteral("a.qor3d"), QStringLiteral("--start")}));
}

} // namespace
