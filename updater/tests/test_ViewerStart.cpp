// The road `launch` takes, over kernel and viewer libraries arranged in a
// temporary installation: "--start" and a kernel without `csNoStore` start
// the viewer at once with the same arguments; a viewer that cannot start
// gives its box and 1. The update procedure shows itself here by the box of
// a relaunch that cannot start (there is no launcher to start).

#include "updater/UpdateContext.h"
#include "updater/UpdaterBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One launch. The fields up to `viewer` arrange the installation and the command line, the rest
// say what must be seen. In the rows below exactly one outcome is set: `viewerRan`, `procedure` or
// a text in `box`.
struct StartRow {
    const char* name;
    // The whole argv, program name first: a lone "--start" here is the name the program was called
    // by, not a flag.
    std::vector<std::string> arguments;
    const char* kernel; // null: none installed
    const char* viewer; // null: none installed
    // 5 goes with the rows where the viewer runs, 0 with the update procedure, 1 with the box of a
    // viewer that cannot start.
    int result;
    bool viewerRan;
    bool procedure;
    // The text alone; the caption "Error" is put before it when the boxes are compared.
    std::string box; // empty: none
};

// Gives the lines of the record, or an empty list when the file does not exist. That empty list is
// what a row expects when the viewer must not run.
QStringList startRecorded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The record ends in a line break, so the split leaves an empty piece behind it: "1\na\n"
    // gives "1", "a" and "". Split gives at least one piece, so there is something to remove even
    // from an empty file.
    lines.removeLast();
    return lines;
}

TEST(ViewerStart, TheLastArgumentAndTheKernelChooseTheRoad)
{
    const std::string unableToLoad = "Unable to load libKydViewer.so";
    const std::string unableToFind = "Unable to find \"launch\" function in libKydViewer.so";
    const std::vector<StartRow> rows{
        {"start flag", {"3DTrelkQor", "--start"}, OX_STUB_KERNEL_STORE, OX_STUB_VIEWER, 5, true, false, ""},
        {"file and start flag",
         {"3DTrelkQor", "a.qor3d", "--start"},
         OX_STUB_KERNEL_STORE,
         OX_STUB_VIEWER,
         5,
         true,
         false,
         ""},
        {"flag not last",
         {"3DTrelkQor", "a.qor3d", "--start", "extra"},
         OX_STUB_KERNEL_STORE,
         OX_STUB_VIEWER,
         0,
         false,
         true,
         ""},
        {"flag of another case", {"3DTrelkQor", "--Start"}, OX_STUB_KERNEL_STORE, OX_STUB_VIEWER, 0, false, true, ""},
        {"flag alone as program", {"--start"}, OX_STUB_KERNEL_STORE, OX_STUB_VIEWER, 0, false, true, ""},
        {"kernel of a store build",
         {"3DTrelkQor", "a.qor3d"},
         OX_STUB_KERNEL_NO_STORE,
         OX_STUB_VIEWER,
         5,
         true,
         false,
         ""},
        {"no kernel", {"3DTrelkQor"}, nullptr, OX_STUB_VIEWER, 0, false, true, ""},
        {"no viewer", {"3DTrelkQor", "--start"}, OX_STUB_KERNEL_NO_STORE, nullptr, 1, false, false, unableToLoad},
        {"viewer without launch",
         {"3DTrelkQor", "--start"},
         OX_STUB_KERNEL_NO_STORE,
         OX_STUB_VIEWER_NO_LAUNCH,
         1,
         false,
         false,
         unableToFind},
        {"store build without launch",
         {"3DTrelkQor"},
         OX_STUB_KERNEL_NO_STORE,
         OX_STUB_VIEWER_NO_LAUNCH,
         1,
         false,
         false,
         unableToFind},
    };
    // A failed ASSERT leaves the whole test and the later rows do not run; a failed EXPECT names
    // its row and goes on.
    for (const StartRow& row : rows) {
        // A folder per row: a kernel once loaded stays loaded under its path.
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        // QFile::copy does not create missing folders, so "lib" must exist before the libraries
        // are copied in.
        QDir(prefix.path()).mkpath(QStringLiteral("lib"));
        if (row.kernel) {
            ASSERT_TRUE(
                QFile::copy(QString::fromUtf8(row.kernel), prefix.filePath(QStringLiteral("lib/libKydKernel.so"))));
        }
        if (row.viewer) {
            ASSERT_TRUE(
                QFile::copy(QString::fromUtf8(row.viewer), prefix.filePath(QStringLiteral("lib/libKydViewer.so"))));
        }
        const QString record = prefix.filePath(QStringLiteral("arguments"));
        // Set before the run, as this is how the record's path is handed over. The path lies in
        // the row's own folder, so a row cannot read the record of an earlier one.
        qputenv("OX_STUB_ARGUMENTS", record.toUtf8());

        std::vector<std::string> boxes;
        // Answers Ok by itself, so no box waits for a user, and keeps each as "caption|text". It
        // holds `boxes` by reference and must be taken out before that vector goes at the end of
        // the row.
        ox::setUpdaterBoxHandler([&](const std::string& text, const std::string& caption, ox::UpdaterButtons) {
            boxes.push_back(caption + "|" + text);
            return ox::UpdaterButton::Ok;
        });
        ox::UpdateContext context;
        context.folders.libraries = prefix.filePath(QStringLiteral("lib/")).toStdString();
        context.folders.data = prefix.filePath(QStringLiteral("share/")).toStdString();
        context.folders.userSettings = prefix.filePath(QStringLiteral("Settings.ini")).toStdString();
        context.folders.defaultCache = prefix.filePath(QStringLiteral("cache")).toStdString();
        // A name of its own: a viewer of another checkout may be running.
        context.folders.program =
            prefix.filePath(QStringLiteral("bin/3DTrelkQorStart%1").arg(QCoreApplication::applicationPid()))
                .toStdString();
        // Nothing listens there: the manifest fails silently, without the
        // network.
        context.folders.machineSettings = prefix.filePath(QStringLiteral("etc/Settings.ini")).toStdString();
        QDir(prefix.path()).mkpath(QStringLiteral("etc"));
        QFile machine(QString::fromStdString(context.folders.machineSettings));
        ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
        machine.write("[General]\nupdaterUrl=https://127.0.0.1:9/\n");
        machine.close();
        // argv wants writable characters, and the rows are const. This copy owns them and must
        // outlive the call; it must not be changed once the pointers are taken.
        std::vector<std::string> owned = row.arguments;
        std::vector<char*> argv;
        for (std::string& argument : owned)
            argv.push_back(argument.data());
        // Closes the array as C does for main. It is not counted: the call passes the size of
        // `owned`, not of `argv`.
        argv.push_back(nullptr);

        // Keeps what the run prints out of the test's own output; the captured text is dropped.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int result = ox::runUpdater(context, int(owned.size()), argv.data());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ox::setUpdaterBoxHandler({});

        EXPECT_EQ(result, row.result) << "case " << row.name;
        if (row.procedure) {
            EXPECT_EQ(boxes, std::vector<std::string>{"3DTrelk Qor - Launch Error|3DTrelk Qor could not be started "
                                                      "correctly, trying to update it now"})
                << "case " << row.name;
        } else if (row.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << "case " << row.name;
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{"Error|" + row.box}) << "case " << row.name;
        }
        // The count of arguments, then each on a line: the first row expects "2", "3DTrelkQor",
        // "--start". It stays empty when the viewer must not run.
        QStringList expected;
        if (row.viewerRan) {
            expected << QString::number(owned.size());
            for (const std::string& argument : row.arguments)
                expected << QString::fromStdString(argument);
        }
        EXPECT_EQ(startRecorded(record), expected) << "case " << row.name;
        EXPECT_FALSE(context.messages == nullptr) << "case " << row.name << ": the messages load on every road";
    }
}

} // namespace
