#pragma once

#include "system/oxVariant.h"

namespace ox {

// Root of every file-format driver. In identifies a load request, Out a save
// request. A registry asks each driver whether it takes a request and picks
// the first that prefers it, else the first that merely can.
template <class In, class Out>
class oxCoreDriver {
public:
    using InType = In;
    using OutType = Out;

    enum HandleRequestResult : int {
        CANNOT_HANDLE = 0,
        CAN_HANDLE = 1,
        PREFERRED = 2,
    };

    virtual ~oxCoreDriver() = default;
    virtual HandleRequestResult canLoad(const In& request, const oxVariantMapImpl& options) const = 0;
    virtual HandleRequestResult canSave(const Out& request, const oxVariantMapImpl& options) const = 0;

protected:
    oxCoreDriver() = default;
    oxCoreDriver(const oxCoreDriver&) = default;
    oxCoreDriver& operator=(const oxCoreDriver&) = default;
};

} // namespace ox
