#pragma once

#include "system/oxSystemApi.h"

#include "system/oxIoDevice.h"

#include <vector>

namespace ox {

// Writes the same bytes to several devices (not owned). A short write or a
// target error stops the broadcast and latches the error flag for good.
class OX_SYSTEM_API oxIoDeviceBroadcast : public oxIoDevice {
public:
    explicit oxIoDeviceBroadcast(const std::vector<oxIoDevice*>& targets);

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

private:
    std::vector<oxIoDevice*> mTargets;
    bool mError = false;
};

} // namespace ox
