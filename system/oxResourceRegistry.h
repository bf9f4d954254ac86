#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ox::rc {

// Looks a registered block up. On failure data is null, size 0, and a
// CRITICAL record names the missing resource.
bool GetResource(const char* name, const char*& data, std::uint64_t& size);
// The whole block, zero bytes included.
bool GetResource(const char* name, std::string& bytes);

} // namespace ox::rc

namespace ox::rc::impl {

// Resource i is names[i], base + offsets[i], sizes[i] bytes. The bytes stay
// owned by the caller and must outlive the registration.
void RegisterResources(std::size_t count, const char* base, const char* const* names, const std::uint64_t* sizes,
                       const std::uint64_t* offsets);
// Only names is read.
void UnRegisterResources(std::size_t count, const char* base, const char* const* names, const std::uint64_t* sizes,
                         const std::uint64_t* offsets);

// Registry lifetime, driven by the system library start-up and shut-down.
void CreateRegistry();
void MakeRegistryThreadSafe();
void DestroyRegistry();
bool RegistryExists();

} // namespace ox::rc::impl
