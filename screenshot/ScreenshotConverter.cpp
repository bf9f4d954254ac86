#include "screenshot/ScreenshotConverter.h"

#include "screenshot/detail/ScreenshotStages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTranslator>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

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

// A descriptor of ours, closed when it goes.
class HeldDescriptor {
public:
    explicit HeldDescriptor(int descriptor) : mDescriptor(descriptor) {}
    ~HeldDescriptor()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;
    int get() const { return mDescriptor; }
    int release()
    {
        const int descriptor = mDescriptor;
        mDescriptor = -1;
        return descriptor;
    }

private:
    int mDescriptor;
};

std::function<void()>& afterRawReadHook()
{
    static std::function<void()> hook;
    return hook;
}

// The descriptor's folder, opened once: every later open, rename and unlink
// goes relative to it, so a folder (or a parent) swapped for a link while the
// program runs cannot turn the conversion on another folder.
int openFolderOf(const QString& descriptorPath)
{
    const QString folder = QFileInfo(descriptorPath).absolutePath();
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The file name a descriptor's path gives when it names a file in the held
// folder (a relative name is taken there); empty otherwise. The folder the
// path names must be the held one itself, not one of the same name.
QString besideDescriptor(int folder, const QString& folderPath, const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo named(QDir(folderPath).absoluteFilePath(path));
    const QString name = named.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    struct stat held {};
    struct stat parent {};
    if (::fstat(folder, &held) != 0 || ::stat(QFile::encodeName(named.absolutePath()).constData(), &parent) != 0)
        return QString();
    return held.st_dev == parent.st_dev && held.st_ino == parent.st_ino ? name : QString();
}

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

// Writes the picture to a new file of the folder that no one else can have
// opened, then renames it over outputName: a link planted at the name is
// replaced, never followed. Its access is at most the raw file's.
bool saveBeside(int folder, const QString& outputName, const QImage& picture, const QByteArray& format, mode_t rawMode)
{
    QString temporaryName;
    int written = -1;
    for (int attempt = 0; attempt < 32 && written < 0; ++attempt) {
        temporaryName = QStringLiteral(".%1.%2")
                            .arg(outputName)
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        written = ::openat(folder, encoded(temporaryName).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (written < 0 && errno != EEXIST)
            return false;
    }
    if (written < 0)
        return false;
    QFile output;
    struct stat status {};
    bool saved = ::fstat(written, &status) == 0 && ::fchmod(written, status.st_mode & rawMode & 0666) == 0 &&
                 output.open(written, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
                 QImageWriter(&output, format).write(picture) && output.flush();
    output.close();
    saved = ::fsync(written) == 0 && saved;
    saved = ::close(written) == 0 && saved;
    saved =
        saved && ::renameat(folder, encoded(temporaryName).constData(), folder, encoded(outputName).constData()) == 0;
    if (!saved)
        ::unlinkat(folder, encoded(temporaryName).constData(), 0);
    return saved;
}

// The conversion inside the held folder, whose path names in the descriptor
// are read against.
ScreenshotStatus convertInFolder(int folder, const QString& folderPath, const QString& descriptorName,
                                 const ScreenshotDescriptor& descriptor)
{
    // A descriptor is a file like any other, and its names could point at
    // any file of the user's: the program only reads, writes and deletes
    // beside the descriptor.
    const QString rawName = besideDescriptor(folder, folderPath, descriptor.raw);
    const QString outputName = besideDescriptor(folder, folderPath, descriptor.output);
    if (rawName.isEmpty())
        return NoRawFile;
    // Not through a link, and never a FIFO that would hold the program.
    const int rawDescriptor =
        ::openat(folder, encoded(rawName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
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
    if (afterRawReadHook())
        afterRawReadHook()();

    if (outputName.isEmpty() || outputName == rawName || outputName == descriptorName)
        return NotSaved;
    // An existing output is replaced only when it is a plain file.
    struct stat outputStatus {};
    if (::fstatat(folder, encoded(outputName).constData(), &outputStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(outputStatus.st_mode))
        return NotSaved;
    const QByteArray format = QFileInfo(outputName).suffix().toLower().toLatin1();
    if (format.isEmpty() || !saveBeside(folder, outputName, picture, format, rawStatus.st_mode))
        return NotSaved;
    ::unlinkat(folder, encoded(rawName).constData(), 0);
    ::unlinkat(folder, encoded(descriptorName).constData(), 0);
    return Saved;
}

} // namespace

namespace detail {

void setAfterRawReadHook(std::function<void()> hook)
{
    afterRawReadHook() = std::move(hook);
}

} // namespace detail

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
    // The descriptor is read from the folder that is then held, so that what
    // it says and where it is acted on are one folder.
    const HeldDescriptor folder(openFolderOf(descriptorPath));
    const QString name = QFileInfo(descriptorPath).fileName();
    if (folder.get() < 0 || name.isEmpty())
        return BadDescriptor;
    // As the raw file: a FIFO would hold the program in the opening call
    // (or the first read) until a writer came, and a link could name any
    // file of the user's.
    HeldDescriptor opened(::openat(folder.get(), encoded(name).constData(),
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    QFile file;
    ScreenshotDescriptor descriptor;
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(opened.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return BadDescriptor;
    opened.release();
    if (!readScreenshotDescriptor(file, descriptor))
        return BadDescriptor;
    file.close();
    return convertInFolder(folder.get(), QFileInfo(descriptorPath).absolutePath(), name, descriptor);
}

ScreenshotStatus convertScreenshot(const ScreenshotDescriptor& descriptor, const QString& descriptorPath)
{
    const HeldDescriptor folder(openFolderOf(descriptorPath));
    const QString name = QFileInfo(descriptorPath).fileName();
    if (folder.get() < 0 || name.isEmpty())
        return NoRawFile;
    return convertInFolder(folder.get(), QFileInfo(descriptorPath).absolutePath(), name, descriptor);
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
