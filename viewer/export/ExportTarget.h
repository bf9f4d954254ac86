#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

namespace kyd {

// What an export knows of its target before and after writing: the name the
// chosen filter completes, and, when the writing failed, what the folder and
// the disk say about it. Texts are translated in the context
// "ExportAndPreviewManager".
class KYD_VIEWER_API ExportTarget {
public:
    // Below this many free bytes a failed write is put down to a full disk.
    static constexpr uint64_t kFullDiskBytes = 1u << 20;

    // The extensions of a filter such as "STEP (*.step *.stp)", lower-cased,
    // in their order; none for "*" or "*.*".
    static QStringList FilterExtensions(const QString& filter);
    // A name typed without a suffix, or with one that no filter offered
    // takes, gets the chosen filter's first extension, as a file dialog with
    // a default suffix does; a name ending in an offered extension stays.
    static QString CompleteFileName(const QString& fileName, const QString& filter, const QStringList& filters);
    // Why nothing can be written to the file's folder (it is missing, cannot
    // be written to, or its disk is full), tried with a probe file that is
    // removed at once; empty when a file can be written there.
    static QString FolderProblem(const QString& fileName);
    // "no writer saves .xyz files" or, without a suffix, its equivalent.
    static QString NoWriterReason(const QString& fileName);
    // "the XYZ writer refused the model", or the picture.
    static QString RefusedReason(const QString& fileName, bool picture = false);
    static QString NoModelReason();
    static QString CancelledReason();
    // The toast of a failed export: the file's name and the reason.
    static QString FailureText(const QString& fileName, const QString& reason);
};

} // namespace kyd
