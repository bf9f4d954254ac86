#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreMaterialDriver.h"
#include "scenegraph/io/oxTemplateManager.h"

namespace ox {

// Registry of the material library drivers, chosen by the file's extension.
class OX_SCENEGRAPH_API oxMaterialManager : public oxTemplateManager<oxCoreMaterialDriver> {
public:
    [[nodiscard]] bool parseMaterialInfo(oxMaterialInfo* info, const std::string& fileName) const;

private:
    friend class oxIoManager;
    oxMaterialManager() = default;
    ~oxMaterialManager() = default;
};

} // namespace ox
