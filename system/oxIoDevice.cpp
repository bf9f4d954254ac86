/*
 * Builds skipping and text output purely on the virtual readBytes and writeBytes, so they also
 * work on a device that cannot seek.
 */
#include "system/oxIoDevice.h"

#include <cstring>

namespace ox {

uint64_t oxIoDevice::skipBytes(uint64_t count)
{
    char scratch[4096];
    uint64_t remaining = count;
    while (remaining > 0) {
        const uint64_t wanted = remaining < sizeof(scratch) ? remaining : sizeof(scratch);
        const uint64_t got = readBytes(scratch, wanted);
        // A short read ends the skip: for count 5000 with 4500 bytes left, the reads give 4096 and
        // 404, and 4500 is returned.
        if (got < wanted) {
            remaining -= got;
            break;
        }
        remaining -= wanted;
    }
    return count - remaining;
}

oxIoDevice& oxIoDevice::operator<<(const char* text)
{
    writeBytes(text, std::strlen(text));
    return *this;
}

oxIoDevice& oxIoDevice::operator<<(const std::string& text)
{
    writeBytes(text.data(), text.size());
    return *this;
}

} // namespace ox
