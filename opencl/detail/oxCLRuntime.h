#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ox::opencl::detail {

// The four entry points the probe uses, with the OpenCL 1.x types spelt out:
// the probe includes no OpenCL header and links no OpenCL library.
using PlatformId = struct _cl_platform_id*;
using DeviceId = struct _cl_device_id*;
using GetPlatformIDs = int32_t (*)(uint32_t, PlatformId*, uint32_t*);
using GetDeviceIDs = int32_t (*)(PlatformId, uint64_t, uint32_t, DeviceId*, uint32_t*);
using GetDeviceInfo = int32_t (*)(DeviceId, uint32_t, size_t, void*, size_t*);
using GetPlatformInfo = int32_t (*)(PlatformId, uint32_t, size_t, void*, size_t*);

constexpr uint64_t kDeviceTypeDefault = 1;
constexpr uint64_t kDeviceTypeCpu = 2;
constexpr uint64_t kDeviceTypeGpu = 4;
constexpr uint64_t kDeviceTypeAccelerator = 8;
constexpr uint64_t kDeviceTypeAll = 0xFFFFFFFF;

constexpr uint32_t kDeviceType = 0x1000;
constexpr uint32_t kDeviceMaxComputeUnits = 0x1002;
constexpr uint32_t kDeviceMaxClockFrequency = 0x100C;
constexpr uint32_t kDeviceImageSupport = 0x1016;
constexpr uint32_t kDeviceGlobalMemSize = 0x101F;
constexpr uint32_t kDeviceName = 0x102B;
constexpr uint32_t kDeviceVendor = 0x102C;
constexpr uint32_t kDriverVersion = 0x102D;
constexpr uint32_t kDeviceProfile = 0x102E;
constexpr uint32_t kDeviceVersion = 0x102F;
constexpr uint32_t kDeviceExtensions = 0x1030;

// The loaded run time; every pointer is null while nothing is loaded.
struct Runtime {
    void* library = nullptr;
    GetPlatformIDs getPlatformIDs = nullptr;
    GetDeviceIDs getDeviceIDs = nullptr;
    GetDeviceInfo getDeviceInfo = nullptr;
    GetPlatformInfo getPlatformInfo = nullptr;

    bool complete() const { return getPlatformIDs && getDeviceIDs && getDeviceInfo && getPlatformInfo; }
};

Runtime& runtime();
// Loads the library and binds the entry points; false, nothing kept, when
// the library is missing.
bool loadRuntime(const std::string& libraryName);
void unloadRuntime();

} // namespace ox::opencl::detail
