/*
 * Writes the DEBUG records oxTemplateManager asks for when a driver is registered twice or
 * unregistered while absent; in both cases the registry itself stays unchanged.
 */
#include "scenegraph/io/oxTemplateManager.h"

#include "system/oxLog.h"

namespace ox {

void logDriverAlreadyRegistered(const std::string& driverTypeName)
{
    oxLogObject(oxLogType::DEBUG, "driver", oxLog::msInstance, nullptr)
        << "Weird error, driver " << driverTypeName << " is already registered";
}

void logDriverAlreadyUnregistered(const std::string& driverTypeName)
{
    oxLogObject(oxLogType::DEBUG, "driver", oxLog::msInstance, nullptr)
        << "Weird error, driver " << driverTypeName << " has already been unregistered";
}

} // namespace ox
