#pragma once

#include "drivers/txtdrivers/oxTxtDriversApi.h"

#include "scenegraph/io/oxCoreMaterialDriver.h"

namespace ox {

// Reads a material description file in XML (extension "xml") into a material
// info: named materials of named techniques, each a list of passes naming
// their shaders, formats, variables, defines and transform-feedback varyings.
// It never writes.
class OX_TXTDRIVERS_API oxMaterialDriver : public oxCoreMaterialDriver {
public:
    ~oxMaterialDriver() override = default;

    // PREFERRED for exactly "xml".
    HandleRequestResult canLoad(const std::string& extension, const oxVariantMapImpl& options) const override;
    HandleRequestResult canSave(const std::string& extension, const oxVariantMapImpl& options) const override;
    // False for a file that cannot be read, a file of another kind or version,
    // and malformed XML; materials completed before a stop stay in the info.
    [[nodiscard]] bool parseMaterialInfo(oxMaterialInfo* info, const std::string& fileName) const override;
};

} // namespace ox
