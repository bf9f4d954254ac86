#pragma once

#include "system/oxSystemApi.h"

#include <cstdint>
#include <string>

namespace ox {

// Byte device every reader and writer of the system goes through. Failures are
// latched: run a sequence of operations, then test good().
class OX_SYSTEM_API oxIoDevice {
public:
    enum SeekStart : int32_t { SeekFromBeginning = 0, SeekFromCurrent = 1, SeekFromEnd = 2 };

    virtual ~oxIoDevice() = default;

    virtual uint64_t readBytes(char* dst, uint64_t count) = 0;
    virtual uint64_t writeBytes(const char* src, uint64_t count) = 0;
    virtual bool hasError() const = 0;
    virtual bool atEnd() const = 0;
    virtual bool seekg(int64_t offset, SeekStart origin) = 0;
    virtual bool seekp(int64_t offset, SeekStart origin) = 0;
    virtual uint64_t tellg() = 0;
    virtual uint64_t tellp() = 0;

    bool good() const { return !hasError(); }

    // Reads and drops count bytes; answers how many were dropped.
    uint64_t skipBytes(uint64_t count);

    oxIoDevice& operator<<(const char* text);
    oxIoDevice& operator<<(const std::string& text);
};

// A device that sits in front of another one (its delegate) and transforms or
// observes the bytes on their way. Chains are begun from the innermost device
// outwards and ended from the outermost inwards.
class OX_SYSTEM_API oxIoDeviceDelegable : public oxIoDevice {
public:
    enum DelegableFlag : int32_t { DelegableRead = 1, DelegableWrite = 2, DelegableReadWrite = 3 };

    // Stored in stream headers: these numbers never change.
    enum DelegableType : int32_t {
        DelegableTypeAes = 0x201,
        DelegableTypeHash = 0x202,
        DelegableTypeWriteStreamModifier = 0x301,
        DelegableTypeByteCounter = 0x302,
        DelegableTypeHttpChunked = 0x401
    };

    virtual bool beginDelegation(oxIoDevice* delegate) = 0;
    // Flushes what is held back, detaches, and answers !hasError().
    virtual bool endDelegation() = 0;
    // Detaches without flushing.
    virtual void clearDelegation() = 0;

    int getFlags() const { return mFlags; }
    int getType() const { return mType; }

protected:
    oxIoDeviceDelegable(int flags, int type) : mFlags(flags), mType(type) {}

private:
    const int32_t mFlags;
    const int32_t mType;
};

} // namespace ox
