#pragma once

#include "rendering/oxRenderingApi.h"

#include <string>

namespace ox {

// The illumination model a light shader variant is built with: the GLSL text
// it injects and the name appended to the variant's name.
class OX_RENDERING_API oxIlluminationModelBuilderInterface {
public:
    virtual ~oxIlluminationModelBuilderInterface() = default;
    virtual std::string getShaderCode() const = 0;
    virtual std::string getModelName() const = 0;
};

} // namespace ox
