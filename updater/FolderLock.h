#pragma once

#include <string>

namespace ox {

// "tmp.lock" in a folder, held with an exclusive lock while the object lives
// and removed on release: the downloads of several updaters in one folder go
// one at a time, and a second one fails at once instead of waiting.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    [[nodiscard]] bool isHeld() const { return mFile >= 0; }

private:
    std::string mPath;
    int mFile = -1;
};

} // namespace ox
