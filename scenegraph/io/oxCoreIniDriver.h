#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreDriver.h"

#include <map>
#include <string>

namespace ox {

// Section name -> (key -> value).
using oxIniSections = std::map<std::string, std::map<std::string, std::string>>;

// Base of the INI file drivers; requests are extensions or format names.
class OX_SCENEGRAPH_API oxCoreIniDriver : public oxCoreDriver<std::string, std::string> {
public:
    ~oxCoreIniDriver() override = default;
    [[nodiscard]] virtual bool readIniFile(oxIniSections& sections, const std::string& fileName) const = 0;
    [[nodiscard]] virtual bool saveIniFile(const oxIniSections& sections, const std::string& fileName) const = 0;
};

} // namespace ox
