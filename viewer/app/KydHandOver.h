#pragma once

#include <string>
#include <vector>

namespace kyd {

// A second start's hand-over of its files to the running viewer, in plain
// POSIX calls: the program that only hands files on then loads no Qt at all.
// It speaks KydSingleInstance's protocol on the same socket and sends the
// same bytes. Whatever it cannot do exactly as the Qt side would (a name
// that is not UTF-8, a folder it cannot trust, no one listening) it leaves
// untouched to that side, which checks again before the process becomes the
// viewer.
enum class KydHandOver {
    Taken,   // a running viewer answered: the start ends here
    Refused, // the message reached a viewer that did not acknowledge it: the start ends too
    NotMine, // nothing was sent: the Qt side decides
};

// How many of argv's arguments are files: all but argv[0] and a last
// "--start".
[[nodiscard]] int handOverFileCount(int argc, const char* const* argv);

// Sends argv's files (all but argv[0] and a last "--start") to the viewer
// listening on this user's socket of this installation and display, waiting
// at most timeoutMs for its answer.
[[nodiscard]] KydHandOver handFilesToRunningViewer(int argc, const char* const* argv, int timeoutMs = 5000);

// The socket's folder as KydSingleInstance finds it, without ever making it:
// a missing folder means no viewer runs. False when there is none to trust.
[[nodiscard]] bool handOverFolder(std::string& folder);
// path made absolute against cwd and cleaned as QFileInfo::absoluteFilePath
// does; false where that is not certain (a ".." above the root).
[[nodiscard]] bool handOverAbsolutePath(const std::string& path, const std::string& cwd, std::string& absolute);
// KydSingleInstance::EncodeMessage of UTF-8 names.
std::string handOverMessage(const std::vector<std::string>& files);
// Valid UTF-8 passes through the Qt side's decoding and encoding unchanged;
// anything else it would replace, and is left to it.
[[nodiscard]] bool isValidUtf8(const std::string& text);

} // namespace kyd
