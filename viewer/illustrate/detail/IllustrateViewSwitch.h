#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/illustrate/IllustrateId.h"

namespace kyd {

class PluginManager;

namespace detail {

// Makes the view active through an undo step, as every way of choosing a
// view does. The project keeps the modified state it had: which view is
// active is not part of what a project stores, so choosing one leaves
// nothing to save.
KYD_VIEWER_API void activateView(PluginManager& application, const IllustrateId& id);

} // namespace detail
} // namespace kyd
