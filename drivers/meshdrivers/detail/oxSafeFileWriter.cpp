/*
 * Gives the writer a stream on a temporary path and commits only after that stream has closed
 * without error.
 */
#include "drivers/meshdrivers/detail/oxSafeFileWriter.h"

namespace ox::meshdrivers {

bool saveFileSafely(const std::string& fileName, const std::function<bool(oxIoDevice&)>& write)
{
    oxSafeSave target;
    if (!target.open(fileName))
        return false;
    bool written = false;
    {
        std::ofstream file(target.temporaryPath(), std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        oxIoDeviceStdStreamProxy device(nullptr, &file);
        written = write(device) && device.good();
        // Closing flushes the last buffered bytes and can itself fail, so fail() is tested after
        // it.
        file.close();
        written = written && !file.fail();
    }
    if (!written)
        return false;
    return target.commit();
}

} // namespace ox::meshdrivers
