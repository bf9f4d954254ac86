#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

#include <cstdint>

namespace kyd {

// One version of a file, told apart from the next without reading it: a save
// through a new file renamed over it changes the file it names, one written
// in place changes its modification time (to the nanosecond) or size.
struct KYD_KERNEL_API kydFileIdentity {
    // False for a file never looked at, or not there when looked at.
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    // The regular file path names now (links followed); not known otherwise.
    [[nodiscard]] static kydFileIdentity ofFile(const QString& path);
    // The file open at descriptor, as it stands once written.
    [[nodiscard]] static kydFileIdentity ofDescriptor(int descriptor);

    bool operator==(const kydFileIdentity&) const = default;
};

} // namespace kyd
