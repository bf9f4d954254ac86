/*
 * Turns a failed cache write into a kind and then into a translated message. Classify trusts an
 * error number that already names the cause, and otherwise probes the folder for write access
 * first and free space second. Describe takes the kind and error that Classify left, so Classify
 * runs first.
 */
#include "kernel/loading/kydCacheFolderProblem.h"

#include "system/oxDirUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kyd {

namespace {

// Below this a write of a converted file has no room, whatever it weighs.
constexpr uint64_t kNoRoom = uint64_t(1) << 20;

QString text(const char* source)
{
    return QCoreApplication::translate("kydCacheFolderProblem", source);
}

// The nearest folder of path that exists: a cache file's own folder may not
// have been made.
std::string existingFolder(const QString& folder)
{
    QFileInfo info(folder);
    // Climbs one parent at a time and stops at the root, whose path equals its parent's. With only
    // /a existing, /a/b/c gives /a.
    while (!info.exists() && !info.absolutePath().isEmpty() && info.absoluteFilePath() != info.absolutePath())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath().toUtf8().toStdString();
}

} // namespace

kydCacheFolderProblem::Kind kydCacheFolderProblem::Classify(const QString& folder, int& error)
{
    // An exhausted quota counts as a full disk, even if the disk itself has space left.
    if (error == ENOSPC || error == EDQUOT)
        return DISK_FULL;
    if (error == EACCES || error == EROFS || error == EPERM)
        return NOT_WRITABLE;
    const std::string existing = existingFolder(folder);
    if (::access(existing.c_str(), W_OK) != 0) {
        // errno is read at once, before another system call can replace it.
        error = errno;
        return NOT_WRITABLE;
    }
    std::string root;
    // 500 KB free is below the 1 MB limit, so a lost error of 0 becomes ENOSPC.
    if (ox::oxDirUtils::GetAvailableDiskSizeUtf8(existing, root) < kNoRoom) {
        error = ENOSPC;
        return DISK_FULL;
    }
    // An unrelated error such as EIO stays as it came and gives OTHER; 0 with a healthy folder
    // gives NONE.
    return error != 0 ? OTHER : NONE;
}

QString kydCacheFolderProblem::Describe(Kind kind, const QString& folder, int error)
{
    switch (kind) {
    case NONE: break;
    case NOT_WRITABLE:
        return text("The cache folder %1 cannot be written (%2). Choose another cache folder in the settings, or "
                    "make this one writable.")
            .arg(folder, QString::fromLocal8Bit(std::strerror(error != 0 ? error : EACCES)));
    case DISK_FULL: {
        std::string root;
        // Measured again for the message, so the figure can differ from what Classify saw; 524288
        // free bytes show as 0.5.
        const uint64_t free = ox::oxDirUtils::GetAvailableDiskSizeUtf8(existingFolder(folder), root);
        return text("The disk of the cache folder %1 is full (%2 MB free). Free space on it, or choose another cache "
                    "folder in the settings.")
            .arg(folder)
            .arg(double(free) / double(1 << 20), 0, 'f', 1);
    }
    case OTHER:
        return text("The cache folder %1 did not take the converted file (%2).")
            .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    }
    return QString();
}

} // namespace kyd
