/*
 * Keeps the application pointer it is given; its destructor does not delete it.
 */
#include "kernel/features/GizmoManager.h"

namespace kyd {

GizmoManager::GizmoManager(oxDMIApplication* application) : mApplication(application)
{}

GizmoManager::~GizmoManager() = default;

} // namespace kyd
