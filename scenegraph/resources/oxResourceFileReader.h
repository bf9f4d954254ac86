#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {

// Reads size bytes at a 64-bit offset of a file into a new buffer of
// size + extraBytes bytes (the extra bytes zeroed), for the CPU load requests
// of the dynamically loaded resources. Answers a load status of
// oxRequestInterfaceForDynamicResource: 0, 64 (file), 128 (allocation) or
// 512 (no path); out holds the data only on 0. Sizes stay 64-bit throughout:
// a block is read whole or not at all, never cut to 32 bits.
OX_SCENEGRAPH_API int32_t oxReadResourceBlock(const std::string& path, uint64_t offset, uint64_t size,
                                              uint64_t extraBytes, std::unique_ptr<char[]>& out);

} // namespace ox
