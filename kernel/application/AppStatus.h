#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kyd {

// The kernel reacts to idle, loading and busy (and cancelling while a CAD
// load runs); the other values belong to the GUI's export workflow.
enum AppStatusType : int32_t {
    AppStatusIdle = 0,
    AppStatusLoading = 1,
    AppStatusBusy = 2,
    AppStatusExportStep = 3,
    AppStatusCancelling = 4,
    AppStatusExportState = 5,
};

// What the application is doing, with a UTF-8 message naming the task.
struct KYD_KERNEL_API AppStatus {
    AppStatus() = default;
    AppStatus(AppStatusType statusType, std::string statusMessage)
        : type(statusType), message(std::move(statusMessage))
    {}

    friend bool operator==(const AppStatus& a, const AppStatus& b)
    {
        return a.type == b.type && a.message == b.message;
    }
    friend bool operator!=(const AppStatus& a, const AppStatus& b) { return !(a == b); }

    AppStatusType type = AppStatusIdle;
    std::string message;
};

// Events sent to the application-event listeners.
enum kydAppEvent : int32_t {
    kydAppEventStatusChanged = 0,
    kydAppEventSimplificationStarted = 1,
    kydAppEventSimplificationApplied = 2,
    kydAppEventBusyWithMessage = 3,
    kydAppEventLeftBusyWithMessage = 4,
    kydAppEventLoading = 5,
    kydAppEventLoadTakenOver = 6,
    kydAppEventBusy = 7,
    kydAppEventLeftBusy = 8,
};

} // namespace kyd
