#pragma once

#include "system/oxSystemApi.h"

#include "system/oxIoDevice.h"

#include <istream>
#include <ostream>

namespace ox {

// Adapts standard streams (either may be null, neither is owned). Running out
// of input is the end, not an error.
class OX_SYSTEM_API oxIoDeviceStdStreamProxy : public oxIoDevice {
public:
    oxIoDeviceStdStreamProxy(std::istream* input, std::ostream* output);
    ~oxIoDeviceStdStreamProxy() override;

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

private:
    std::istream* mInput;
    std::ostream* mOutput;
};

} // namespace ox
