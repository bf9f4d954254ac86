#include "screenshot/ScreenshotConverter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTranslator>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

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
    QFile raw(descriptor.raw);
    if (!raw.open(QIODevice::ReadOnly))
        return NoRawFile;
    QImage picture;
    if (descriptor.width > 0 && descriptor.height > 0)
        picture = QImage(descriptor.width, descriptor.height, QImage::Format_RGB888);
    if (picture.isNull())
        return OutOfMemory;
    const qint64 needed = qint64(picture.bytesPerLine()) * picture.height();
    if (raw.size() < needed || raw.read(reinterpret_cast<char*>(picture.bits()), needed) != needed)
        return NoRawFile;
    raw.close();

    if (!picture.save(descriptor.output, nullptr, -1))
        return NotSaved;
    QFile::remove(descriptor.raw);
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
