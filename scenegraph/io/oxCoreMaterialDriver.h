/*
 * Declares the interface for parsing a material library file into an info object that the caller
 * passes in, with success as the result.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/io/oxCoreDriver.h"

#include <string>

namespace ox {

class oxMaterialInfo;

// Base of the material library drivers.
class OX_SCENEGRAPH_API oxCoreMaterialDriver : public oxCoreDriver<std::string, std::string> {
public:
    ~oxCoreMaterialDriver() override = default;
    [[nodiscard]] virtual bool parseMaterialInfo(oxMaterialInfo* info, const std::string& fileName) const = 0;
};

} // namespace ox
