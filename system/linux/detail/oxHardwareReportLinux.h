#pragma once

#include "system/oxVariant.h"

#include <string>

// Linux sources of the system-information classes of the hardware report,
// under the class and property names that readers of the report know. Each
// takes its folders and texts so that it can be fed with prepared ones.
namespace ox::impl {

// Manufacturer, Model, SystemFamily (from a DMI folder such as
// "/sys/class/dmi/id"), TotalPhysicalMemory (bytes as text, from meminfo), and
// in the full form Domain, UserName and Name.
oxVariant::oxVariantListImpl ComputerSystemClass(const std::string& dmiFolder, const std::string& meminfoText,
                                                 bool anonymous);
// Caption, BuildNumber (kernel release), Version, OSArchitecture.
oxVariant::oxVariantListImpl OperatingSystemClass(const std::string& osReleaseText, const std::string& kernelRelease,
                                                  const std::string& machine);
// One entry per processor package: Caption, Name, MaxClockSpeed (MHz).
oxVariant::oxVariantListImpl ProcessorClass(const std::string& cpuinfoText, const std::string& machine,
                                            int64_t maxFrequencyKHz);
// One entry per graphics adapter: Caption, Description, AdapterRAM when known.
oxVariant::oxVariantListImpl VideoControllerClass(const std::string& drmFolder);

// The two-letter territory of a locale name such as "fr_CA.UTF-8"; empty when none.
std::string CountryOfLocale(const char* localeName);

} // namespace ox::impl
