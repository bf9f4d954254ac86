#include "screenshot/ScreenshotConverter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTranslator>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace kyd {

namespace {

// The translation context of every text the program shows.
const char* const kContext = "ScreenshotMain";

QString tr(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// Where the program's translations lie: beside an installed program, else
// in the build tree's data folder.
QString translationFile(const QString& language)
{
    const QString name = QStringLiteral("resources/languages/3DTrelkScreenshot_%1.qm").arg(language);
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/3dtrelk/") + name);
    if (QFileInfo::exists(installed))
        return installed;
    return QStringLiteral(KYD_SCREENSHOT_BUILD_DATA_DIR) + name;
}

// Only the platform's own plug-in can show a dialog; without a display Qt
// would abort instead of answering.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The file name a descriptor's path gives when it names a file in the
// descriptor's folder (a relative name is taken there); empty otherwise.
QString besideDescriptor(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty())
        return QString();
    const QFileInfo named(QDir(folder).absoluteFilePath(path));
    const QString name = named.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return named.absoluteDir().canonicalPath() == folder ? name : QString();
}

} // namespace

bool readScreenshotDescriptor(QIODevice& device, ScreenshotDescriptor& descriptor)
{
    QDataStream stream(&device);
    qint32 unused = 0;
    stream >> descriptor.width >> descriptor.height >> unused >> descriptor.output >> descriptor.raw;
    // A short or damaged descriptor reads as zeros and empty names, which
    // would turn into a deleted raw file or a picture of the wrong size.
    return stream.status() == QDataStream::Ok && !descriptor.output.isEmpty() && !descriptor.raw.isEmpty();
}

ScreenshotStatus convertScreenshot(const QString& descriptorPath)
{
    if (descriptorPath.isEmpty())
        return NoDescriptor;
    QFile file(descriptorPath);
    ScreenshotDescriptor descriptor;
    if (!file.open(QIODevice::ReadOnly) || !readScreenshotDescriptor(file, descriptor))
        return BadDescriptor;
    file.close();
    return convertScreenshot(descriptor, descriptorPath);
}

ScreenshotStatus convertScreenshot(const ScreenshotDescriptor& descriptor, const QString& descriptorPath)
{
    // A descriptor is a file like any other, and its names could point at
    // any file of the user's: the program only reads, writes and deletes
    // beside the descriptor.
    const QString folder = QFileInfo(descriptorPath).absoluteDir().canonicalPath();
    const QString rawName = besideDescriptor(folder, descriptor.raw);
    const QString outputName = besideDescriptor(folder, descriptor.output);
    if (rawName.isEmpty())
        return NoRawFile;
    const QString rawPath = folder + QLatin1Char('/') + rawName;
    // Not through a link, and never a FIFO that would hold the program.
    const int rawDescriptor =
        ::open(QFile::encodeName(rawPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (rawDescriptor < 0)
        return NoRawFile;
    QFile raw;
    struct stat rawStatus {};
    if (::fstat(rawDescriptor, &rawStatus) != 0 || !S_ISREG(rawStatus.st_mode) ||
        !raw.open(rawDescriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(rawDescriptor);
        return NoRawFile;
    }
    QImage picture;
    if (descriptor.width > 0 && descriptor.height > 0)
        picture = QImage(descriptor.width, descriptor.height, QImage::Format_RGB888);
    if (picture.isNull())
        return OutOfMemory;
    const qint64 needed = qint64(picture.bytesPerLine()) * picture.height();
    if (raw.size() < needed || raw.read(reinterpret_cast<char*>(picture.bits()), needed) != needed)
        return NoRawFile;
    raw.close();

    const QString descriptorName = QFileInfo(descriptorPath).fileName();
    if (outputName.isEmpty() || outputName == rawName || outputName == descriptorName)
        return NotSaved;
    const QString outputPath = folder + QLatin1Char('/') + outputName;
    // An existing output is replaced only when it is a plain file; the new
    // one is written aside and renamed over the name, so a link planted
    // there is replaced, never followed.
    struct stat outputStatus {};
    if (::lstat(QFile::encodeName(outputPath).constData(), &outputStatus) == 0 && !S_ISREG(outputStatus.st_mode))
        return NotSaved;
    const QByteArray format = QFileInfo(outputName).suffix().toLower().toLatin1();
    QSaveFile output(outputPath);
    output.setDirectWriteFallback(false);
    if (format.isEmpty() || !output.open(QIODevice::WriteOnly))
        return NotSaved;
    // The picture is the raw file's bytes: readable by no more users.
    struct stat written {};
    if (::fstat(output.handle(), &written) != 0 ||
        ::fchmod(output.handle(), written.st_mode & rawStatus.st_mode & 0666) != 0 ||
        !QImageWriter(&output, format).write(picture) || !output.commit())
        return NotSaved;
    ::unlink(QFile::encodeName(rawPath).constData());
    QFile::remove(descriptorPath);
    return Saved;
}

int runScreenshotProgram(int argc, char** argv)
{
    const bool silent = argc == 2;
    if (!silent && !hasDisplay())
        return NoDescriptor;
    // The application sees only the program's name; the arguments are read
    // from the command line itself.
    static char name[] = "3DTrelkScreenshot";
    static char* appArguments[] = {name, nullptr};
    int appCount = 1;
    std::unique_ptr<QCoreApplication> application;
    if (silent)
        application = std::make_unique<QCoreApplication>(appCount, appArguments);
    else
        application = std::make_unique<QApplication>(appCount, appArguments);

    QTranslator translator;
    const bool translated = translator.load(translationFile(QStringLiteral("en")));
    if (translated)
        QCoreApplication::installTranslator(&translator);

    QString descriptor;
    if (silent)
        descriptor = QString::fromLocal8Bit(argv[1]);
    else
        descriptor = QFileDialog::getOpenFileName(nullptr, tr("Select .conv file"), QStringLiteral("."),
                                                  QStringLiteral("conv (*.conv)"));
    const ScreenshotStatus status = convertScreenshot(descriptor);
    if (!silent && status == OutOfMemory)
        QMessageBox::critical(nullptr, tr("3D Trelk Qor - Screenshot conversion error"),
                              tr("Fail to save the Screenshot : out of memory error "));
    if (!silent && status == Saved)
        QMessageBox::information(nullptr, tr("3D Trelk Qor - Screenshot saved"),
                                 tr("Your screenshot has been successfuly saved"));
    if (translated)
        QCoreApplication::removeTranslator(&translator);
    return status;
}

} // namespace kyd
