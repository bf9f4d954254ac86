// From the viewer's capture to the file manager's picture: a document whose
// thumbnail section the kernel wrote, turned into a PNG by the thumbnailer
// program through the proxy and the provider, shows the capture upright and
// in its colours.

#include "kernel/document/kydDocument.h"

#include "scenegraph/images/oxImage.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A capture as the renderer gives it: RGBA bytes, bottom row first, red in
// its top-left quadrant, blue elsewhere.
ox::oxPointer<ox::oxImage> chainCapture(int width, int height)
{
    // The width is widened to size_t before the product, so the byte count is not computed in int;
    // 160 x 120 gives 76800 bytes.
    auto* pixels = new unsigned char[size_t(width) * height * 4];
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            unsigned char* pixel = pixels + (size_t(row) * width + x) * 4;
            // Row 0 is the bottom of the picture, so its upper half is the rows from height / 2
            // on: for 160 x 120, red fills rows 60 to 119 and columns 0 to 79. A flip anywhere in
            // the chain would move the red to the bottom left.
            const bool topLeft = row >= height / 2 && x < width / 2;
            pixel[0] = topLeft ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = topLeft ? 0 : 255;
            pixel[3] = 255;
        }
    return ox::oxPointer<ox::oxImage>(new ox::oxImage(ox::oxImage::IT_RGBA8888, width, height, pixels, "capture"));
}

// Saves a document with the capture as its one section. The steps run in file order, header,
// index, picture, end, and the && chain stops at the first that fails, so false can also mean a
// half-written file.
bool chainWriteDocument(const QString& path, const ox::oxPointer<ox::oxImage>& capture)
{
    kyd::kydDocument document;
    document.setVersion(4, 1);
    document.setDocumentType(kyd::kydDocument::kDocumentType);
    // Offset and size are not known yet. The provider refuses a section whose offset or size is
    // zero, so the tests below pass only if saving fills both in.
    document.editIndexTable().assign(1, kyd::kydTableEntry{kyd::kydDocument::SECTION_SCREENSHOT, 0, 0});
    document.setScreenshotInfo(capture);
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::Truncate) && document.saveHeader(file) &&
           document.saveIndex(file) && document.saveScreenshot(file) && document.endSave(file);
}

// Runs the thumbnailer at one size above the capture and one below it. 256 must not enlarge, so
// the PNG stays 160 x 120; 64 shrinks the width to 64 and the height to 64 / 160 * 120 = 48.
TEST(ThumbnailChain, AKernelDocumentGivesAPngOfTheCaptureUpright)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("capture.qor3d"));
    ASSERT_TRUE(chainWriteDocument(document, chainCapture(160, 120)));

    struct Size {
        int request, width, height;
    };
    for (const Size& size : {Size{256, 160, 120}, Size{64, 64, 48}}) {
        const QString png = folder.filePath(QStringLiteral("thumbnail-%1.png").arg(size.request));
        QProcess program;
        program.start(QStringLiteral(OX_THUMBNAILER_PROGRAM),
                      {QStringLiteral("-s"), QString::number(size.request), document, png});
        // This is also false when the program could not be started, so the exit code below is read
        // only from a finished run.
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
        const QImage image(png);
        // Fatal, because the probes below need pixels to read.
        ASSERT_FALSE(image.isNull()) << size.request;
        EXPECT_EQ(image.size(), QSize(size.width, size.height));
        struct Probe {
            const char* where;
            int x, y;
            QColor colour;
        };
        // The probes sit an eighth of the picture in from its edges, well away from the borders
        // between quadrants, where compression and scaling mix the colours. At 160 x 120 they are
        // (20, 15), (139, 15), (20, 104) and (139, 104).
        const int w = image.width(), h = image.height();
        for (const Probe& probe :
             {Probe{"top left", w / 8, h / 8, Qt::red}, Probe{"top right", w - 1 - w / 8, h / 8, Qt::blue},
              Probe{"bottom left", w / 8, h - 1 - h / 8, Qt::blue},
              Probe{"bottom right", w - 1 - w / 8, h - 1 - h / 8, Qt::blue}}) {
            const QColor seen = image.pixelColor(probe.x, probe.y);
            // The picture has been through lossy JPEG, so each channel may be off by 30. Red and
            // blue swapped would still miss by far more.
            EXPECT_NEAR(seen.red(), probe.colour.red(), 30) << probe.where << " at " << size.request;
            EXPECT_NEAR(seen.green(), probe.colour.green(), 30) << probe.where << " at " << size.request;
            EXPECT_NEAR(seen.blue(), probe.colour.blue(), 30) << probe.where << " at " << size.request;
        }
    }
}

// What a file manager does with an installation: read the thumbnailer entry
// that `cmake --install` laid out, fill in its Exec line and run it.
TEST(ThumbnailChain, TheInstalledThumbnailerEntryDrawsAProjectTheKernelSaved)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString prefix = folder.filePath(QStringLiteral("prefix"));
    QProcess install;
    // Merged so that the message of a failed install carries its error output too.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(OX_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(OX_PROJECT_BINARY_DIR),
                                                     QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(180000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();

    QFile entryFile(prefix + QStringLiteral("/share/thumbnailers/3dtrelk.thumbnailer"));
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    QString exec, tryExec, types;
    // Keys count only inside the [Thumbnailer Entry] group; the next line starting with a bracket
    // ends it or opens it again.
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(entryFile.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Thumbnailer Entry]");
        else if (inGroup && line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
        else if (inGroup && line.startsWith(QLatin1String("TryExec=")))
            tryExec = line.mid(8);
        else if (inGroup && line.startsWith(QLatin1String("MimeType=")))
            types = line.mid(9);
    }
    const QString program = prefix + QStringLiteral("/bin/3dtrelk-thumbnailer");
    EXPECT_EQ(tryExec, program);
    // The list may end with a semicolon, which only adds an empty last item to the split.
    EXPECT_TRUE(types.split(QLatin1Char(';')).contains(QStringLiteral("application/x-3dtrelk-project")))
        << qPrintable(types);

    // The blank in the name checks that the path reaches the program as a single argument.
    const QString document = folder.filePath(QStringLiteral("Gear box.qor3d"));
    ASSERT_TRUE(chainWriteDocument(document, chainCapture(160, 120)));
    const QString png = folder.filePath(QStringLiteral("thumbnail.png"));
    // The Exec line is split before its placeholders are filled in; the other way round, the blank
    // in "Gear box" would cut the path in two. The five parts are the program, -s, %s, %i and %o.
    QStringList arguments = QProcess::splitCommand(exec);
    ASSERT_EQ(arguments.size(), 5) << qPrintable(exec);
    // Taking the program off leaves just the four arguments that the loop fills in and QProcess
    // passes on.
    EXPECT_EQ(arguments.takeFirst(), program);
    for (QString& argument : arguments)
        argument = argument == QLatin1String("%s")   ? QStringLiteral("128")
                   : argument == QLatin1String("%i") ? document
                   : argument == QLatin1String("%o") ? png
                                                     : argument;
    QProcess thumbnailer;
    thumbnailer.start(program, arguments);
    ASSERT_TRUE(thumbnailer.waitForFinished(20000));
    EXPECT_EQ(thumbnailer.exitCode(), 0) << thumbnailer.readAllStandardError().constData();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // 128 / 160 * 120 = 96.
    EXPECT_EQ(image.size(), QSize(128, 96));
}

// Two kinds of failure have their own exit codes: 1 when the input gives no thumbnail, 64 when the
// arguments are unusable. The "no size" row names a file that would itself end in 1, so 64 shows
// that the size is judged first.
TEST(ThumbnailChain, TheProgramFailsOnAFileWithoutThumbnailAndOnBadArguments)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString text = folder.filePath(QStringLiteral("notes.qor3d"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some notes, not a project\n");
    file.close();
    const QString png = folder.filePath(QStringLiteral("out.png"));
    // A FIFO named like a document, with nobody ever writing to it.
    const QString fifo = folder.filePath(QStringLiteral("x.qor3d"));
    // Opening a FIFO for reading normally blocks until someone writes. A program that did so would
    // run into the 20 second wait below and fail the test there.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Row {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    for (const Row& row :
         {Row{"not a document", {"-s", "128", text, png}, 1},
          Row{"missing file", {"-s", "128", folder.filePath("none.qor3d"), png}, 1},
          Row{"a FIFO", {"-s", "128", fifo, png}, 1}, Row{"a folder", {"-s", "128", folder.path(), png}, 1},
          Row{"no size", {"-s", "x", text, png}, 64}, Row{"too few", {"-s", "128", text}, 64}}) {
        QProcess program;
        program.start(QStringLiteral(OX_THUMBNAILER_PROGRAM), row.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), row.exitCode) << "case " << row.name;
        // The rows share one output path, so a file left behind by one row would fail the later
        // ones too.
        EXPECT_FALSE(QFile::exists(png)) << "case " << row.name;
    }
}

} // namespace
