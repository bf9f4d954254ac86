#include "system/detail/oxIoDeviceLog.h"

#include "system/oxLog.h"

namespace ox::impl {

void logIoDeviceCritical(const char* text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

} // namespace ox::impl
