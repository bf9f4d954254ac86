#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/shading/oxIlluminationModelBuilderInterface.h"

namespace ox {

// Lambert diffuse and Blinn-Phong specular, the specular term in alpha.
class OX_RENDERING_API oxPhongIlluminationModel : public oxIlluminationModelBuilderInterface {
public:
    std::string getShaderCode() const override;
    std::string getModelName() const override { return "PHONG"; }
};

} // namespace ox
