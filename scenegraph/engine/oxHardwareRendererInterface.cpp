#include "scenegraph/engine/oxHardwareRendererInterface.h"

#include "scenegraph/textures/oxPhysicalTextureId.h"

namespace ox {

oxHardwareRendererInterface::oxHardwareRendererInterface() = default;
oxHardwareRendererInterface::~oxHardwareRendererInterface() = default;

} // namespace ox
