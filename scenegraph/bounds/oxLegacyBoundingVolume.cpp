/*
 * Defines the run-time type of the legacy bounds' abstract base.
 */
#include "scenegraph/bounds/oxLegacyBoundingVolume.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxLegacyBoundingVolume, "oxCore.oxLegacyBoundingVolume", oxObject)
OX_IMPLEMENT_ABSTRACT_FACTORY(oxLegacyBoundingVolume)

} // namespace ox
