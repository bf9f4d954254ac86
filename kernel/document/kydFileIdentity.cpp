/*
 * Turns a stat result into a comparable identity. Both entry points fill a status and pass it to
 * one shared conversion, so the same unchanged file compares equal by path and by descriptor.
 */
#include "kernel/document/kydFileIdentity.h"

#include <QtCore/QFile>

#include <sys/stat.h>

namespace kyd {

namespace {

kydFileIdentity identityOf(const struct stat& status)
{
    kydFileIdentity identity;
    // A directory or pipe keeps the default identity, as a failed stat does; two such unknown
    // identities compare equal.
    if (!S_ISREG(status.st_mode))
        return identity;
    identity.known = true;
    identity.device = uint64_t(status.st_dev);
    identity.inode = uint64_t(status.st_ino);
    identity.size = int64_t(status.st_size);
    identity.modifiedSeconds = int64_t(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = int64_t(status.st_mtim.tv_nsec);
    return identity;
}

} // namespace

kydFileIdentity kydFileIdentity::ofFile(const QString& path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return kydFileIdentity();
    return identityOf(status);
}

kydFileIdentity kydFileIdentity::ofDescriptor(int descriptor)
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return kydFileIdentity();
    return identityOf(status);
}

} // namespace kyd
