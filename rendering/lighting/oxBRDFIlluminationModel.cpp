#include "rendering/lighting/oxBRDFIlluminationModel.h"

namespace ox {

std::string oxBRDFIlluminationModel::getShaderCode() const
{
    // The light shader's ILLUMINATION_TEMPLATE becomes an include of the
    // template, expanded inside its main().
    return "#define ILLUMINATION_MODEL\n"
           "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/BRDF/brdf.inc\") \n";
}

} // namespace ox
