#include "rendering/oxRenderingRegistration.h"

#include "rendering/device/oxSkinController.h"
#include "rendering/shading/oxShaderMetadata.h"

namespace ox {

// Adding a class: include its header above and add its row; the order of the
// rows is the order of registration and never changes. Rows commented out
// name classes that are not built yet.
#define OX_CLASS(Class)                                            \
    oxClassRegistration                                            \
    {                                                              \
#Class, &Class::RegisterFactory, &Class::UnRegisterFactory \
    }

const std::vector<oxClassRegistration>& renderingClassRegistrations()
{
    static const std::vector<oxClassRegistration> table = {
        OX_CLASS(oxShaderMetadata),
        OX_CLASS(oxSkinController),
    };
    return table;
}

#undef OX_CLASS

void registerRenderingFactories()
{
    for (const oxClassRegistration& entry : renderingClassRegistrations())
        entry.registerFactory();
}

void unregisterRenderingFactories()
{
    for (const oxClassRegistration& entry : renderingClassRegistrations())
        entry.unregisterFactory();
}

} // namespace ox
