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

} // namespace ox::test
