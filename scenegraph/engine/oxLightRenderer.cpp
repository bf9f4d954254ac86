/*
 * Defines the counter that AddBond and RemoveBond change, starting at zero.
 */
#include "scenegraph/engine/oxLightRenderer.h"

namespace ox {

int oxLightRenderer::sNbBonds = 0;

} // namespace ox
