#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

#include <cstdint>

namespace kyd {

// Why the cache folder did not take a converted file, told so that the user
// knows what to do: a folder that cannot be written and a full disk call for
// different remedies, and neither is the other.
class KYD_KERNEL_API kydCacheFolderProblem {
public:
    enum Kind : int {
        NONE,
        // Read-only, or not the user's to write in.
        NOT_WRITABLE,
        // No room left on the folder's disk.
        DISK_FULL,
        // Any other refusal of the system.
        OTHER,
    };

    // The kind of the refusal error (the system's error number of the write
    // that failed, 0 when it was lost on the way); for 0 or an error that
    // says nothing of the folder, the folder itself is asked, and error
    // becomes its answer when it finds the folder read-only or full.
    [[nodiscard]] static Kind Classify(const QString& folder, int& error);
    // One sentence of what is wrong with the folder and one of what to do.
    [[nodiscard]] static QString Describe(Kind kind, const QString& folder, int error);
};

} // namespace kyd
