#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreIniDriver.h"
#include "scenegraph/io/oxTemplateManager.h"

namespace ox {

// Registry of the INI file drivers, chosen by the file's extension.
class OX_SCENEGRAPH_API oxIniFileManager : public oxTemplateManager<oxCoreIniDriver> {
public:
    [[nodiscard]] bool readIniFile(oxIniSections& sections, const std::string& fileName) const;
    [[nodiscard]] bool saveIniFile(const oxIniSections& sections, const std::string& fileName) const;

private:
    friend class oxIoManager;
    oxIniFileManager() = default;
    ~oxIniFileManager() = default;
};

} // namespace ox
