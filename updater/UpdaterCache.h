#pragma once

#include <string>

namespace ox {

// Removes what lies in folder, depth first, links as links (never what they
// point to); with removeSelf the folder too; an entry named keep stays.
// Stops at the first failure and then returns false.
bool cleanFolder(const std::string& folder, bool removeSelf, const std::string& keep = std::string());

// Makes folder and its parents (mode 0700 for the new ones) and checks that
// it is a real folder of this user, not a link: the updater stores programs
// in it that it runs.
[[nodiscard]] bool makeOwnFolder(const std::string& folder);

// A new folder "<folder>/QorXXXXXX" only this user can enter; empty when it
// cannot be made.
std::string makeRunFolder(const std::string& folder);

} // namespace ox
