#pragma once

#include <string>
#include <vector>

namespace ox {

// Whether a process other than this one runs a program whose file name is
// one of names (the base name of /proc/<pid>/exe). Processes whose program
// cannot be read are not counted; an unreadable process list counts as none.
bool otherInstanceRuns(const std::vector<std::string>& names);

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

// The base name of a path: what follows its last "/".
std::string baseNameOf(const std::string& path);

} // namespace ox
