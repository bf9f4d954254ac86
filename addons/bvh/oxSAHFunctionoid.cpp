/*
 * Holds both destructor bodies; destroying a derived object also runs the pure virtual base one.
 */
#include "addons/bvh/oxSAHFunctionoid.h"

namespace ox {

oxSAHFunctionoid::~oxSAHFunctionoid() = default;

oxDefaultSAH::~oxDefaultSAH() = default;

} // namespace ox
