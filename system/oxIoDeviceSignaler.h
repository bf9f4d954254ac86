#pragma once

#include "system/oxSystemApi.h"

#include "system/oxIoDevice.h"

#include <functional>

namespace ox {

// Calls a callback each time `threshold` bytes have been written through it,
// before passing on the bytes that reached the threshold. The callback gets the
// current delegate (null when none) and may write through this device without
// being called again.
class OX_SYSTEM_API oxIoDeviceSignaler : public oxIoDevice {
public:
    using Signal = std::function<void(oxIoDevice*)>;

    oxIoDeviceSignaler(Signal* signal, uint64_t threshold);

    uint64_t readBytes(char* dst, uint64_t count) override;
    uint64_t writeBytes(const char* src, uint64_t count) override;
    bool hasError() const override;
    bool atEnd() const override;
    bool seekg(int64_t offset, SeekStart origin) override;
    bool seekp(int64_t offset, SeekStart origin) override;
    uint64_t tellg() override;
    uint64_t tellp() override;

    // Same contract as oxIoDeviceDelegable; the byte counter survives a new begin.
    virtual bool beginDelegation(oxIoDevice* delegate);
    virtual bool endDelegation();
    virtual void clearDelegation();

    void setSignal(Signal* signal) { mSignal = signal; }

private:
    Signal* mSignal;
    oxIoDevice* mDelegate = nullptr;
    uint64_t mThreshold;
    uint64_t mCounter = 0;
    bool mError = false;
};

} // namespace ox
