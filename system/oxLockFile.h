#pragma once

#include "system/oxSystemApi.h"

#include <string>

namespace ox {

// A lock shared between processes (or objects of one process) through a lock
// file: exclusive (one holder) or shared (any number of shared holders).
// Taking is one attempt that never waits. The existed flag tells whether the
// file was already there (left behind, or held by others).
class OX_SYSTEM_API oxLockFile {
public:
    enum LockType { Exclusive = 0, Shared = 1 };

    oxLockFile() = default;
    // Releases a held lock and removes its file.
    ~oxLockFile();
    // A held lock is one open file: it is moved, never copied.
    oxLockFile(const oxLockFile&) = delete;
    oxLockFile& operator=(const oxLockFile&) = delete;
    oxLockFile(oxLockFile&& other) noexcept;
    oxLockFile& operator=(oxLockFile&& other) noexcept;

    // Releases (and removes) a lock this object held first, even on the same path.
    // A symbolic link at path is never followed: the lock fails with a CRITICAL record.
    [[nodiscard]] bool takeLockUtf8(const std::string& path, bool* existed, LockType type);
    // The file is removed only when no other holder still has it.
    bool releaseLock(bool removeFile);
    bool isLocked() const { return mHandle >= 0; }

    // Runs the exclusive and the shared sequence on "<folder>/file_ex.lock" and
    // "<folder>/file_shared.lock"; true when every step gives its expected result.
    static bool UnitTestUtf8(const std::string& folder);

private:
    std::string mPath;
    int mHandle = -1;
};

} // namespace ox
