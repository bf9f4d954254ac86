#pragma once

namespace ctr::impl {

// Double-precision filters settle most pair and occlusion tests of the
// triangle intersection before its exact predicates. They may only decide
// what the exact path would decide the same way, so tests switch them off
// to compare both paths. Not to be changed while an intersection runs.
void setIntersectionFloatFilters(bool enabled);
bool intersectionFloatFilters();

} // namespace ctr::impl
