/*
 * Turns what the user typed and picked in a file dialog into a target name, and finds a readable
 * reason when writing to it fails. The functions are static and keep no state, so they can be
 * called in any order. Reasons come back as translated sentence parts, and FailureText joins one
 * of them to the file's name.
 */
#include "viewer/export/ExportTarget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStorageInfo>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace kyd {

namespace {

QString translated(const char* text)
{
    // The context string is the lookup key in the translation catalogue, so changing it leaves
    // these texts untranslated.
    return QCoreApplication::translate("ExportAndPreviewManager", text);
}

QString shownFolder(const QString& fileName)
{
    return QDir::toNativeSeparators(QFileInfo(fileName).absolutePath());
}

} // namespace

QStringList ExportTarget::FilterExtensions(const QString& filter)
{
    // The last pair of brackets is taken, so "Mesh (binary) (*.stl)" gives "stl". Without brackets
    // the whole text is read as patterns.
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    QStringList extensions;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& pattern : patterns.split(blanks, Qt::SkipEmptyParts)) {
        if (!pattern.startsWith(QLatin1String("*.")))
            continue;
        const QString extension = pattern.mid(2).toLower();
        if (!extension.isEmpty() && !extension.contains(QLatin1Char('*')) && !extensions.contains(extension))
            extensions << extension;
    }
    return extensions;
}

// With the filter "STEP (*.step *.stp)", "part" becomes "part.step" and "model_v1.5" becomes
// "model_v1.5.step", while "PART.STP" stays as typed because suffixes are compared in lower case.
QString ExportTarget::CompleteFileName(const QString& fileName, const QString& filter, const QStringList& filters)
{
    if (fileName.isEmpty())
        return fileName;
    const QStringList extensions = FilterExtensions(filter);
    // "model_v1.5" ends in no extension a writer takes: its last dot is
    // part of the name, not a choice of format.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (!suffix.isEmpty()) {
        if (extensions.contains(suffix))
            return fileName;
        for (const QString& offered : filters)
            if (FilterExtensions(offered).contains(suffix))
                return fileName;
    }
    if (extensions.isEmpty())
        return fileName;
    // "name." has no suffix either: the dot is not doubled.
    return fileName + (fileName.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + extensions.front();
}

QString ExportTarget::FolderProblem(const QString& fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QFileInfo(folder).isDir())
        return translated("the folder %1 does not exist").arg(shownFolder(fileName));

    // A folder on a full disk still takes a new empty file: a block written
    // and synced shows whether data can go there.
    QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.export-probe-XXXXXX"));
    int error = 0;
    // mkstemp writes the chosen name over the X's in probe, which is why unlink below can use the
    // same buffer.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        error = errno;
    } else {
        const char block[4096] = {};
        // A short write need not set errno. Clearing it first keeps an old value from being
        // reported, and a remaining 0 is read as a full disk.
        errno = 0;
        if (::write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block))
            error = errno != 0 ? errno : ENOSPC;
        else if (::fsync(fd) != 0)
            error = errno;
        (void)::close(fd);
        (void)::unlink(probe.constData());
    }
    if (error == ENOSPC || error == EDQUOT)
        return translated("the disk of the folder %1 is full").arg(shownFolder(fileName));
    if (error != 0)
        return translated("the folder %1 cannot be written to").arg(shownFolder(fileName));

    // The probe takes just 4096 bytes, so a disk with 512 KiB left passes it. That is below the 1
    // MiB of kFullDiskBytes and is still reported as full here.
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() >= 0 &&
        uint64_t(storage.bytesAvailable()) < kFullDiskBytes)
        return translated("the disk of the folder %1 is full").arg(shownFolder(fileName));
    return QString();
}

QString ExportTarget::NoWriterReason(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return translated("the name has no extension to choose the format by");
    return translated("no writer here saves .%1 files").arg(suffix);
}

QString ExportTarget::RefusedReason(const QString& fileName, bool picture)
{
    return translated(picture ? "the %1 writer refused the picture" : "the %1 writer refused the model")
        .arg(QFileInfo(fileName).suffix().toUpper());
}

QString ExportTarget::NoModelReason()
{
    return translated("there is no model to export");
}

QString ExportTarget::CancelledReason()
{
    return translated("the export was cancelled");
}

QString ExportTarget::FailureText(const QString& fileName, const QString& reason)
{
    const QString name = QFileInfo(fileName).fileName();
    if (reason.isEmpty())
        return translated("Export to %1 failed").arg(name);
    // The two-argument form of arg replaces both markers in one pass, so a "%2" inside the file
    // name is not taken for a marker.
    return translated("Export to %1 failed: %2").arg(name, reason);
}

} // namespace kyd
