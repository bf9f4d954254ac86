#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ox::rc {

// Looks a registered block up. On failure data is null, size 0, and a
// CRITICAL record names the missing resource.
OX_SYSTEM_API bool GetResource(const char* name, const char*& data, std::uint64_t& size);
// The whole block, zero bytes included.
OX_SYSTEM_API bool GetResource(const char* name, std::string& bytes);

// Resource i is names[i], base + offsets[i], sizes[i] bytes. The bytes stay
// owned by the caller and must outlive the registration.
OX_SYSTEM_API void RegisterResources(std::size_t count, const char* base, const char* const* names,
                                     const std::uint64_t* sizes, const std::uint64_t* offsets);
// Only names is read.
OX_SYSTEM_API void UnRegisterResources(std::size_t count, const char* base, const char* const* names,
                                       const std::uint64_t* sizes, const std::uint64_t* offsets);

} // namespace ox::rc
