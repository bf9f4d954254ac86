#pragma once

#include <cstdint>
#include <string>

namespace ox {

// A desktop notification (org.freedesktop.Notifications on the session bus)
// shown while the object lives; nothing without a bus or a notification
// service.
class UpdaterNotification {
public:
    UpdaterNotification(const std::string& title, const std::string& text);
    ~UpdaterNotification();
    UpdaterNotification(const UpdaterNotification&) = delete;
    UpdaterNotification& operator=(const UpdaterNotification&) = delete;

    bool isShown() const { return mId != 0; }

private:
    uint32_t mId = 0;
};

} // namespace ox
