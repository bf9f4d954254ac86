/*
 * Only forwards the pass name; the analyser and cut plane root stay null until set.
 */
#include "kernel/renderer/SoftwarePassSceneUpdate.h"

namespace kyd {

SoftwarePassSceneUpdate::SoftwarePassSceneUpdate(const std::string& name) : oxSoftwareRendererPassSceneUpdate(name)
{}

SoftwarePassSceneUpdate::~SoftwarePassSceneUpdate() = default;

} // namespace kyd
