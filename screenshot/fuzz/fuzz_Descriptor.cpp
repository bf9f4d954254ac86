// Screenshot descriptors of arbitrary bytes. The names they hold are kept
// inside a folder of the harness, whatever they say: a conversion deletes its
// inputs. The raw file holds the bytes after the descriptor.
#include "screenshot/ScreenshotConverter.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    kyd::ScreenshotDescriptor descriptor;
    if (!kyd::readScreenshotDescriptor(buffer, descriptor))
        return 0;
    // Pictures up to a million pixels, so that a run stays fast.
    if (qint64(descriptor.width) * descriptor.height > (1 << 20))
        return 0;
    const QString folder = QStringLiteral("/tmp/oxfuzz-screenshot-%1/").arg(getpid());
    QDir().mkpath(folder);
    const QString suffix = QFileInfo(descriptor.output).suffix().left(8);
    descriptor.output = folder + QStringLiteral("out.") + suffix;
    descriptor.raw = folder + QStringLiteral("raw");
    QFile raw(descriptor.raw);
    if (raw.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        raw.write(bytes.mid(int(buffer.pos())));
        raw.close();
    }
    const QString conv = folder + QStringLiteral("shot.conv");
    QFile::remove(conv);
    (void)kyd::convertScreenshot(descriptor, conv);
    QDir(folder).removeRecursively();
    return 0;
}
