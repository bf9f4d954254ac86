#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>
#include <string>

namespace ox {

// A file saved beside its target under a name of its own, which takes the
// target's place in one rename only once it is complete and on disk: a
// reader sees the old file or the new one, and a failed or cancelled save
// leaves the old file as it was and no temporary behind.
//
// The temporary file is created open for reading and writing. Write through
// descriptor(), or reopen temporaryPath() with a writer of your own: the
// commit flushes the file whichever descriptor wrote it. Paths are in the
// system's encoding.
class OX_SYSTEM_API oxSafeSave {
public:
    oxSafeSave() = default;
    // Removes the temporary file unless it was committed.
    ~oxSafeSave();
    oxSafeSave(const oxSafeSave&) = delete;
    oxSafeSave& operator=(const oxSafeSave&) = delete;

    // Creates the temporary file in target's folder (the final rename must
    // stay on one file system), its name ending in suffix (for writers that
    // choose a format by the extension). It takes the mode and owner of an
    // existing target, else the mode any new file gets. False, and nothing
    // created, when the target exists and is not a regular file (a device or
    // a pipe is not replaced by a file) or the folder refuses the file. The
    // name starts with prefix: a dot hides it; a program whose users look for
    // its leftovers by name gives its own. A target that is a symbolic link
    // (or a chain of them) stands for the file it names: that file is
    // replaced, in its own folder, and the link stays.
    [[nodiscard]] bool open(const std::string& target, const std::string& suffix = std::string(),
                            const std::string& prefix = std::string("."));

    int descriptor() const { return mDescriptor; }
    const std::string& temporaryPath() const { return mTemporary; }

    // The whole buffer at the descriptor's position, retried after signals.
    [[nodiscard]] bool write(const char* data, std::size_t size);

    // Flushes the file to disk and renames it over the target; on failure
    // the temporary file is removed and the target left alone.
    [[nodiscard]] bool commit();
    // Removes the temporary file; the target is left alone.
    void discard();

    // Removes the temporary files that saves of target (through open with
    // the same suffix and prefix) left when their process was killed: only
    // this user's regular files whose writing process is gone and which no
    // writer holds (the process id in the name says whose a file is; a live
    // process of that id, whoever it is, keeps it). open does this for its
    // own target; a reader of the target may call it too. Returns how many
    // files went.
    static int removeLeftovers(const std::string& target, const std::string& suffix = std::string(),
                               const std::string& prefix = std::string("."));

private:
    std::string mTarget;
    std::string mTemporary;
    int mDescriptor = -1;
};

} // namespace ox
