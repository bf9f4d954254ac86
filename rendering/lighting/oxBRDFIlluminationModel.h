#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/shading/oxIlluminationModelBuilderInterface.h"

namespace ox {

// A physically based model: Schlick Fresnel, normalised Blinn-Phong
// distribution and an energy-conserving diffuse term.
class OX_RENDERING_API oxBRDFIlluminationModel : public oxIlluminationModelBuilderInterface {
public:
    std::string getShaderCode() const override;
    std::string getModelName() const override { return "BRDF"; }
};

} // namespace ox
