#include "screenshot/ScreenshotConverter.h"

#include "screenshot/detail/ScreenshotStages.h"

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Fields {
    qint32 width;
    qint32 height;
    QString output; // relative to the test folder
    QString raw;
};

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A descriptor of these names as they are: the data stream in its default settings.
QByteArray descriptorNaming(qint32 width, qint32 height, const QString& output, const QString& raw)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << width << height << qint32(7) << output << raw;
    return bytes;
}

// A descriptor as the viewer writes it, naming files of the test folder.
QByteArray descriptor(const Fields& fields, const QTemporaryDir& dir)
{
    return descriptorNaming(fields.width, fields.height, dir.filePath(fields.output), dir.filePath(fields.raw));
}

// 3 x 1 red, green, blue, padded from 9 to 12 bytes.
const QByteArray kRaw3x1("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xaa\xbb\xcc", 12);

// The program itself, as the viewer starts it; its 8-bit exit status.
int runProgram(const QStringList& arguments, bool withDisplay = true)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!withDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KYD_SCREENSHOT_PROGRAM), arguments);
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return -1000;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1001;
}

} // namespace

TEST(ScreenshotConverter, DescriptorsBecomeImageFilesWithTheirStatuses)
{
    struct Row {
        const char* name;
        std::function<QByteArray(const QTemporaryDir&)> descriptor; // empty: no descriptor file
        QByteArray raw;
        int status;         // as the process ends, 8 bits
        const char* format; // of the saved picture, null when none
    };
    const Row rows[] = {
        {"3 x 1 from 12 bytes as PNG",
         [](const QTemporaryDir& d) {
             return descriptor({3, 1, "out.png", "raw"}, d);
         },
         kRaw3x1, 0, "png"},
        {"the suffix chooses JPEG",
         [](const QTemporaryDir& d) {
             return descriptor({3, 1, "out.jpg", "raw"}, d);
         },
         kRaw3x1, 0, "jpeg"},
        {"no descriptor file", nullptr, kRaw3x1, 254, nullptr},
        {"a truncated descriptor",
         [](const QTemporaryDir& d) {
             return descriptor({3, 1, "out.png", "raw"}, d).left(20);
         },
         kRaw3x1, 254, nullptr},
        {"no raw file",
         [](const QTemporaryDir& d) {
             return descriptor({3, 1, "out.png", "absent"}, d);
         },
         kRaw3x1, 251, nullptr},
        {"a short raw file",
         [](const QTemporaryDir& d) {
             return descriptor({3, 2, "out.png", "raw"}, d);
         },
         kRaw3x1, 251, nullptr},
        {"no picture of that size",
         [](const QTemporaryDir& d) {
             return descriptor({0, 5, "out.png", "raw"}, d);
         },
         kRaw3x1, 252, nullptr},
        {"an output Qt cannot write",
         [](const QTemporaryDir& d) {
             return descriptor({3, 1, "no/such/folder.png", "raw"}, d);
         },
         kRaw3x1, 250, nullptr},
        {"an unknown suffix",
         [](const QTemporaryDir& d) {
             return descriptor({3, 1, "out.unknown", "raw"}, d);
         },
         kRaw3x1, 250, nullptr},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString conv = dir.filePath(QStringLiteral("shot.conv"));
        if (row.descriptor)
            writeBytes(conv, row.descriptor(dir));
        writeBytes(dir.filePath(QStringLiteral("raw")), row.raw);
        EXPECT_EQ(runProgram({conv}), row.status) << "case " << row.name;
        const bool saved = row.status == 0;
        EXPECT_EQ(QFileInfo::exists(conv), !saved && row.descriptor != nullptr) << "case " << row.name;
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("raw"))), !saved) << "case " << row.name;
        if (!row.format)
            continue;
        const QString output = dir.filePath(saved && QByteArray(row.format) == "png" ? "out.png" : "out.jpg");
        QImage picture;
        ASSERT_TRUE(picture.load(output, row.format)) << "case " << row.name;
        EXPECT_EQ(picture.size(), QSize(3, 1)) << "case " << row.name;
        // Three pixels of pure colours do not survive JPEG's subsampling: only
        // the lossless file is compared.
        if (QByteArray(row.format) != "png")
            continue;
        EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0)) << "case " << row.name;
        EXPECT_EQ(picture.pixel(1, 0), qRgb(0, 255, 0)) << "case " << row.name;
        EXPECT_EQ(picture.pixel(2, 0), qRgb(0, 0, 255)) << "case " << row.name;
    }
}

// A descriptor may come from anywhere: its names reach only files beside
// it, the raw file is read only when it is a regular file reached without a
// link, an output link is never followed, and only what was converted is
// deleted. The picture is no more readable than its raw file.
TEST(ScreenshotConverter, OnlyFilesBesideTheDescriptorAreReadWrittenOrDeleted)
{
    struct Row {
        const char* name;
        // The descriptor's output and raw names; "<outside>" stands for the
        // other folder's path, "<here>" for the descriptor's.
        QString output, raw;
        int status;
        bool outputLink = false;
    };
    const std::vector<Row> rows{
        {"a private raw file elsewhere", "out.png", "<outside>/secret", 251},
        {"a raw file up and over", "out.png", "../outside/secret", 251},
        {"a raw file through a link beside it", "out.png", "<here>/link", 251},
        {"an image elsewhere", "<outside>/stolen.png", "raw", 250},
        {"an image through a link beside it", "planted.png", "raw", 250, true},
        {"the raw file as the image", "raw", "raw", 250},
        {"the descriptor as the image", "shot.conv", "raw", 250},
        {"plain names beside the descriptor", "out.png", "raw", 0},
    };
    for (const Row& row : rows) {
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QString dir = top.filePath(QStringLiteral("shots"));
        const QString outside = top.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(dir) && QDir().mkpath(outside));
        const QString secret = outside + QStringLiteral("/secret");
        writeBytes(secret, kRaw3x1);
        ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        writeBytes(dir + QStringLiteral("/raw"), kRaw3x1);
        ASSERT_TRUE(
            QFile::setPermissions(dir + QStringLiteral("/raw"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        ASSERT_TRUE(QFile::link(secret, dir + QStringLiteral("/link")));
        if (row.outputLink)
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target.png"), dir + QStringLiteral("/planted.png")));
        QString output = row.output, raw = row.raw;
        output.replace(QStringLiteral("<outside>"), outside);
        raw.replace(QStringLiteral("<outside>"), outside);
        raw.replace(QStringLiteral("<here>"), dir);
        const QString conv = dir + QStringLiteral("/shot.conv");
        writeBytes(conv, descriptorNaming(3, 1, output, raw));

        EXPECT_EQ(runProgram({conv}), row.status) << "case " << row.name;
        const bool saved = row.status == 0;
        EXPECT_EQ(QFileInfo::exists(conv), !saved) << "case " << row.name;
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/raw")), !saved) << "case " << row.name;
        EXPECT_TRUE(QFileInfo::exists(secret)) << "case " << row.name;
        EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link")).isSymLink()) << "case " << row.name;
        EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"secret"})
            << "case " << row.name;
        if (saved) {
            const QString image = dir + QStringLiteral("/out.png");
            EXPECT_EQ(QImage(image).size(), QSize(3, 1)) << "case " << row.name;
            EXPECT_EQ(QFileInfo(image).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
                << "case " << row.name;
        }
    }
}

// A descriptor or raw file named by someone else may be a FIFO, which would
// hold the program in its opening call until a writer came, or a link to a
// file elsewhere: the program ends at once with the status of the file it
// refused, and neither the special file nor what a link names is touched.
TEST(ScreenshotConverter, OnlyRegularFilesReachedWithoutALinkAreRead)
{
    struct Row {
        const char* name;
        const char* conv; // the descriptor's name given to the program
        const char* fifo; // made a FIFO instead of a file, or null
        bool linkedDescriptor;
        int status;
    };
    const Row rows[] = {
        {"the descriptor is a FIFO", "shot.conv", "shot.conv", false, 254},
        {"the descriptor is a link to one elsewhere", "shot.conv", nullptr, true, 254},
        {"the descriptor is a folder", "folder.conv", nullptr, false, 254},
        {"the raw file is a FIFO", "shot.conv", "raw", false, 251},
    };
    for (const Row& row : rows) {
        QTemporaryDir top;
        ASSERT_TRUE(top.isValid());
        const QString dir = top.filePath(QStringLiteral("shots"));
        const QString outside = top.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(dir + "/folder.conv") && QDir().mkpath(outside));
        // Each one names the raw file and the picture beside the program's
        // descriptor, and would convert them if it were read.
        const QByteArray conv = descriptorNaming(3, 1, dir + "/out.png", dir + "/raw");
        writeBytes(outside + "/shot.conv", conv);
        for (const char* name : {"shot.conv", "raw"}) {
            const QString path = dir + "/" + name;
            if (row.fifo && QByteArray(row.fifo) == name)
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << "case " << row.name;
            else if (row.linkedDescriptor && QByteArray(name) == "shot.conv")
                ASSERT_TRUE(QFile::link(outside + "/shot.conv", path)) << "case " << row.name;
            else
                writeBytes(path, QByteArray(name) == "raw" ? kRaw3x1 : conv);
        }

        EXPECT_EQ(runProgram({dir + "/" + row.conv}), row.status) << "case " << row.name;
        EXPECT_FALSE(QFileInfo::exists(dir + "/out.png")) << "case " << row.name;
        struct stat status {};
        if (row.fifo)
            EXPECT_TRUE(::lstat(QFile::encodeName(dir + "/" + row.fifo).constData(), &status) == 0 &&
                        S_ISFIFO(status.st_mode))
                << "case " << row.name;
        if (row.linkedDescriptor)
            EXPECT_TRUE(QFileInfo(dir + "/shot.conv").isSymLink()) << "case " << row.name;
        EXPECT_TRUE(QFileInfo::exists(outside + "/shot.conv")) << "case " << row.name;
        EXPECT_TRUE(QFileInfo::exists(dir + "/raw")) << "case " << row.name;
    }
}

// The owner of the folder above the descriptor's can swap that folder for a
// link to another one while the raw file is read: the picture, the raw
// file's removal and the descriptor's still go to the folder the descriptor
// was read from, and the other folder's files of those names stay as they are.
// A folder that is a link from the start is refused.
TEST(ScreenshotConverter, AFolderSwappedForALinkMidRunIsNotWrittenOrDeleted)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString shots = top.filePath(QStringLiteral("shots"));
    const QString moved = top.filePath(QStringLiteral("shots.moved"));
    const QString victim = top.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(shots) && QDir().mkpath(victim));
    for (const char* name : {"out.png", "raw", "shot.conv"})
        writeBytes(victim + QLatin1Char('/') + QLatin1String(name), QByteArray("the victim's ") + name);
    writeBytes(shots + QStringLiteral("/raw"), kRaw3x1);
    writeBytes(shots + QStringLiteral("/shot.conv"),
               descriptorNaming(3, 1, shots + QStringLiteral("/out.png"), shots + QStringLiteral("/raw")));

    bool swapped = false;
    kyd::detail::setAfterRawReadHook([&] {
        swapped = ::rename(QFile::encodeName(shots).constData(), QFile::encodeName(moved).constData()) == 0 &&
                  QFile::link(victim, shots);
    });
    const kyd::ScreenshotStatus status = kyd::convertScreenshot(shots + QStringLiteral("/shot.conv"));
    kyd::detail::setAfterRawReadHook({});

    ASSERT_TRUE(swapped);
    EXPECT_EQ(status, kyd::Saved);
    for (const char* name : {"out.png", "raw", "shot.conv"}) {
        QFile file(victim + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(file.readAll(), QByteArray("the victim's ") + name);
    }
    EXPECT_EQ(QDir(victim).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.png", "raw", "shot.conv"}));
    EXPECT_EQ(QImage(moved + QStringLiteral("/out.png")).size(), QSize(3, 1));
    EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden), QStringList{"out.png"});

    // A descriptor whose folder is a link already when the program starts is
    // not read at all.
    writeBytes(moved + QStringLiteral("/raw"), kRaw3x1);
    writeBytes(moved + QStringLiteral("/shot.conv"),
               descriptorNaming(3, 1, shots + QStringLiteral("/next.png"), shots + QStringLiteral("/raw")));
    ASSERT_TRUE(QFile::remove(shots) && QFile::link(moved, shots));
    EXPECT_EQ(kyd::convertScreenshot(shots + QStringLiteral("/shot.conv")), kyd::BadDescriptor);
    EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.png", "raw", "shot.conv"}));
}

// Without exactly one argument the user is asked for a descriptor; without a
// display nobody can be, and the program ends with no descriptor.
TEST(ScreenshotConverter, OtherArgumentCountsAskForADescriptor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString conv = dir.filePath(QStringLiteral("shot.conv"));
    writeBytes(conv, descriptor({3, 1, "out.png", "raw"}, dir));
    writeBytes(dir.filePath(QStringLiteral("raw")), kRaw3x1);
    EXPECT_EQ(runProgram({conv, conv}, false), 255);
    EXPECT_EQ(runProgram({}, false), 255);
    EXPECT_TRUE(QFileInfo::exists(conv)) << "two arguments are not a descriptor";

    // With a display the program waits for the user's choice instead.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KYD_SCREENSHOT_PROGRAM), {conv, conv});
    ASSERT_TRUE(program.waitForStarted(5000));
    EXPECT_FALSE(program.waitForFinished(3000)) << "the program did not wait for a choice";
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(QFileInfo::exists(conv));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("raw"))));
}
