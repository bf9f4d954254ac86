#include "viewer/widgets/SceneLength.h"

#include "kernel/application/oxDMIApplication.h"

namespace kyd {

ox::oxNumberSpinBox::Kept keptSceneLength(oxDMIApplication& application)
{
    return [&application](double value) {
        // The same two conversions as the way there and the way back.
        const float placed =
            application.ConvertUnits(float(value), application.getAppUnits(), application.getSceneUnits());
        return double(application.ConvertUnits(placed, application.getSceneUnits(), application.getAppUnits()));
    };
}

} // namespace kyd
