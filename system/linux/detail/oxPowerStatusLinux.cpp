/*
 * Derives the power source and battery charge from the attribute files of each supply in a folder.
 * One pass over the entries gathers flags and a sum of charges, and the status is decided only
 * afterwards, so the order in which readdir lists the supplies does not matter.
 */
#include "system/linux/detail/oxPowerStatusLinux.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ox::impl {

namespace {

// A missing attribute reads as empty, so a battery without "scope" or "present" still counts.
std::string readValue(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

oxPowerStatus ReadPowerSupplies(const std::string& folder)
{
    oxPowerStatus status;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return status;
    bool mainsSeen = false;
    bool mainsOnline = false;
    bool batterySeen = false;
    bool discharging = false;
    bool charging = false;
    long chargeSum = 0;
    int charges = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string base = folder + "/" + name + "/";
        const std::string type = readValue(base + "type");
        if (type == "Mains" || type == "USB") {
            mainsSeen = true;
            mainsOnline = mainsOnline || readValue(base + "online") == "1";
        } else if (type == "Battery") {
            // Mice and headsets report batteries too: they say nothing about the computer.
            if (readValue(base + "scope") == "Device" || readValue(base + "present") == "0")
                continue;
            batterySeen = true;
            const std::string state = readValue(base + "status");
            discharging = discharging || state == "Discharging";
            charging = charging || state == "Charging" || state == "Full" || state == "Not charging";
            const std::string capacity = readValue(base + "capacity");
            // strtol would turn an empty text into 0, which would look like a flat battery.
            if (!capacity.empty()) {
                char* end = nullptr;
                const long value = std::strtol(capacity.c_str(), &end, 10);
                // The whole text must be a number from 0 to 100; "85%" is ignored.
                if (end && *end == '\0' && value >= 0 && value <= 100) {
                    chargeSum += value;
                    ++charges;
                }
            }
        }
    }
    ::closedir(listing);
    // An online supply wins even while a battery discharges. With supplies present but offline, a
    // battery means battery power whatever its state. With no supply listed, the battery's own
    // state decides, and an unclear one leaves the default.
    if (mainsSeen && mainsOnline)
        status.mPowerSource = oxPowerStatus::OnMains;
    else if (batterySeen && (discharging || mainsSeen))
        status.mPowerSource = oxPowerStatus::OnBattery;
    else if (batterySeen && charging)
        status.mPowerSource = oxPowerStatus::OnMains;
    // Rounds the average to the nearest: 80 and 85 give (165 + 1) / 2 = 83.
    if (charges > 0)
        status.mBatteryCharge = static_cast<int32_t>((chargeSum + charges / 2) / charges);
    return status;
}

} // namespace ox::impl
