#pragma once

#include <string>
#include <vector>

#include "system/oxSystemUtils.h"

// Linux sources of the system facts, kept apart so that they can be fed with
// prepared folders and texts.
namespace ox::impl {

// Graphics adapters from a DRM class folder such as "/sys/class/drm": one per
// "cardN" entry (connectors like "card0-HDMI-A-1" are not adapters).
std::vector<oxSystemUtils::DirectXDeviceInfo> ReadDrmAdapters(const std::string& drmFolder);

// The distribution's name from the text of an os-release file: PRETTY_NAME,
// else NAME and VERSION; empty when neither is there.
std::string OsReleaseName(const std::string& osReleaseText);

// "Linux <name> 64bit (kernel <release>, <machine>) ", cut to 127 characters.
std::string BuildOsText(const std::string& distributionName, const std::string& kernelRelease,
                        const std::string& machine);

// Logical processors: a usable NUMBER_OF_PROCESSORS text (1 to 4095 characters,
// read like atoi) wins, else the affinity mask; -1 when neither answers.
int ProcessorCount(const char* numberOfProcessorsVariable);

} // namespace ox::impl
