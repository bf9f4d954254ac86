#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "system/oxTypeName.h"
#include "system/oxVariant.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace ox {

// DEBUG record (category "driver") of a registry misuse. Exported: the
// template below is compiled into every library that registers a driver.
OX_SCENEGRAPH_API void logDriverAlreadyRegistered(const std::string& driverTypeName);
OX_SCENEGRAPH_API void logDriverAlreadyUnregistered(const std::string& driverTypeName);

// A registry of drivers of one kind. It never owns its drivers: whoever
// registers a driver unregisters and deletes it. Not locked: drivers are
// registered at start-up and shut-down on one thread, selected later from any.
template <class Driver>
class oxTemplateManager {
public:
    using DriverType = Driver;
    using In = typename Driver::InType;
    using Out = typename Driver::OutType;
    using Result = typename Driver::HandleRequestResult;

    // Appends (append true) or prepends the driver; null and duplicates are ignored.
    void registerDriver(Driver* driver, bool append)
    {
        if (!driver)
            return;
        if (std::find(mDrivers.begin(), mDrivers.end(), driver) != mDrivers.end()) {
            logDriverAlreadyRegistered(demangledTypeName(typeid(Driver)));
            return;
        }
        if (append)
            mDrivers.push_back(driver);
        else
            mDrivers.insert(mDrivers.begin(), driver);
    }

    void unregisterDriver(Driver* driver)
    {
        if (!driver)
            return;
        auto it = std::find(mDrivers.begin(), mDrivers.end(), driver);
        if (it == mDrivers.end()) {
            logDriverAlreadyUnregistered(demangledTypeName(typeid(Driver)));
            return;
        }
        mDrivers.erase(it);
    }

    // Appends every driver that does not refuse the request, in registry order.
    void getLoadDrivers(const In& request, std::vector<Driver*>& out, bool clear) const
    {
        if (clear)
            out.clear();
        const oxVariantMapImpl options;
        for (Driver* driver : mDrivers)
            if (driver->canLoad(request, options) != Driver::CANNOT_HANDLE)
                out.push_back(driver);
    }

    void getSaveDrivers(const Out& request, std::vector<Driver*>& out, bool clear) const
    {
        if (clear)
            out.clear();
        const oxVariantMapImpl options;
        for (Driver* driver : mDrivers)
            if (driver->canSave(request, options) != Driver::CANNOT_HANDLE)
                out.push_back(driver);
    }

    // The first driver that prefers the request, else the first that can, else null.
    Driver* getFirstLoadDriver(const In& request, const oxVariantMapImpl& options) const
    {
        return select([&](const Driver* driver) { return driver->canLoad(request, options); });
    }

    Driver* getFirstSaveDriver(const Out& request, const oxVariantMapImpl& options) const
    {
        return select([&](const Driver* driver) { return driver->canSave(request, options); });
    }

    const std::vector<Driver*>& getDrivers() const { return mDrivers; }

protected:
    oxTemplateManager() = default;
    ~oxTemplateManager() = default;
    oxTemplateManager(const oxTemplateManager&) = delete;
    oxTemplateManager& operator=(const oxTemplateManager&) = delete;

private:
    // Every driver is asked, also after a preferred one answered: drivers may
    // rely on seeing each request.
    template <class Ask>
    Driver* select(Ask ask) const
    {
        Driver* preferred = nullptr;
        Driver* capable = nullptr;
        for (Driver* driver : mDrivers) {
            const Result answer = ask(driver);
            if (answer == Driver::PREFERRED && !preferred)
                preferred = driver;
            else if (answer == Driver::CAN_HANDLE && !capable)
                capable = driver;
        }
        return preferred ? preferred : capable;
    }

    std::vector<Driver*> mDrivers;
};

} // namespace ox
