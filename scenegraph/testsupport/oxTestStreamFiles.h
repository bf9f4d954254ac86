#pragma once

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

// Scene streams through the file stream, to real files (so that resources
// record a path they can be read back from) or to bytes.
bool saveStreamFile(const std::string& path, const std::vector<oxRttiInterface*>& topLevel, uint32_t version);
// The top-level objects of a file or of bytes; empty when the load failed.
std::vector<oxPointer<oxObject>> loadStreamFile(const std::string& path, bool* ok = nullptr);
std::vector<oxPointer<oxObject>> loadStreamBytes(const std::vector<char>& bytes, bool* ok = nullptr);
std::vector<char> saveStreamBytes(const std::vector<oxRttiInterface*>& topLevel, uint32_t version, bool* ok = nullptr);
// A 6.30 stream of one chain of `depth` nodes (depth >= 3), each the only
// child of the one above: the node records the stream writes for a chain of
// three, the middle one copied with fresh link ids, as a hostile file is
// made. No writer here saves a chain that deep. The root carries the name.
std::vector<char> deepNodeChainBytes(int depth, const std::string& rootName = std::string());

} // namespace ox::test
