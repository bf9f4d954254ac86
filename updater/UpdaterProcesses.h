#pragma once

#include "system/oxDisplayServer.h"

#include <string>
#include <vector>

namespace ox {

// Which running processes count as instances of this installation.
struct InstanceMatch {
    // The absolute paths of the programs that count (the kernel's resolved
    // path of /proc/<pid>/exe): a program of the same name in another
    // installation is another product.
    std::vector<std::string> programs;
    // Only this user's processes on this display count: a start is handed to
    // the viewer the user sees, never to one on another screen or account.
    // Otherwise every process of these programs that can be read counts.
    bool sameUserAndDisplay = false;
};

// Whether a process other than this one matches. Processes whose program,
// owner or environment cannot be read are not counted; an unreadable process
// list counts as none. processRoot stands for /proc in tests.
bool otherInstanceRuns(const InstanceMatch& match, const std::string& processRoot = "/proc");

// Starts the program at an absolute path with these arguments (argument 0 is
// the path) and the current environment, without a shell. With wait, waits
// for it to end. False when it could not be started.
bool startProgram(const std::string& path, const std::vector<std::string>& arguments, bool wait);

// Starts exactly the program open at descriptor (it stays open here), with
// these arguments and the current environment, not waited for: nothing put
// at the file's path since it was opened can run instead. A script reads
// itself through the descriptor the child inherits. False when it could not
// be started.
bool startHeldProgram(int descriptor, const std::vector<std::string>& arguments);

} // namespace ox
