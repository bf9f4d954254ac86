#pragma once

#include "opencl/oxOpenCLApi.h"

#include "system/oxVariant.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace ox::opencl {

// One OpenCL device as the hardware report describes it.
struct OX_OPENCL_API CLDevice {
    uint64_t memory = 0;
    void* deviceId = nullptr;
    void* platformId = nullptr;
    int32_t computeUnits = 0;
    int32_t frequency = 0;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    std::string name;
    std::string vendor;
    std::string version;
    std::string driverVersion;
    // Sorted: ACCELERATOR, CPU, DEFAULT, GPU.
    std::set<std::string> types;
    std::vector<std::string> extensions;
    bool fullProfile = false;
    bool imageSupport = false;

    // "OpenCL 1.2 pocl ..." gives 1 and 2; anything else leaves both at 0.
    static void ParseVersion(const std::string& version, int32_t& major, int32_t& minor);
    static std::set<std::string> TypeNames(uint64_t typeBits);
};

// A snapshot of the machine's OpenCL platforms and devices, taken when it is
// made. Without the run time (see initializeOpenCLLibrary) it is empty and
// unsupported.
class OX_OPENCL_API oxCLConfiguration {
public:
    oxCLConfiguration();
    oxCLConfiguration(const oxCLConfiguration&) = default;
    oxCLConfiguration& operator=(const oxCLConfiguration&) = default;
    ~oxCLConfiguration();

    bool hasOpenCLSupport() const { return mSupported; }
    const std::list<CLDevice>& getDevices() const { return mDevices; }

    // A list of one map per device; an unknown value without support.
    void toVariant(oxVariant& out) const;

private:
    std::list<CLDevice> mDevices;
    bool mSupported = false;
};

} // namespace ox::opencl
