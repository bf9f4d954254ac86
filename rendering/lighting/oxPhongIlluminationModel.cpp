#include "rendering/lighting/oxPhongIlluminationModel.h"

namespace ox {

std::string oxPhongIlluminationModel::getShaderCode() const
{
    // The light shader's ILLUMINATION_TEMPLATE becomes an include of the
    // template, expanded inside its main().
    return "#define ILLUMINATION_MODEL\n"
           "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/Phong.inc\") \n";
}

} // namespace ox
