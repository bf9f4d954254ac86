#include "softrenderer/oxSoftwareRendererVersion.h"

namespace ox::oxSoftwareRenderer {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

} // namespace ox::oxSoftwareRenderer
