#pragma once

#include "viewer/KydViewerApi.h"

#include <functional>

namespace kyd {

class PluginManager;
class ViewerApp;

// The start-up steps that can end a start.
enum class KydStartupStep { Settings, Model, Renderer, Gui, View3D, Engine };

// Points where a caller that embeds the viewer (the tests, a kiosk build)
// looks into or steers the start. Every member may be empty.
struct KydStartupHooks {
    // True makes the step fail as its own failure would.
    std::function<bool(KydStartupStep)> failStep;
    // Right after the application object exists.
    std::function<void(PluginManager&)> applicationCreated;
    // Before the event loop runs, with the window shown.
    std::function<void(PluginManager&, ViewerApp&)> beforeEventLoop;
    // At the very end, after the libraries stopped, before the application
    // object goes.
    std::function<void(PluginManager&)> finished;
};

// Replaces the hooks of the next launch in this process.
KYD_VIEWER_API void setStartupHooks(const KydStartupHooks& hooks);

// True when the argument list ends with exactly "--start", which the updater
// appends and which names no file.
KYD_VIEWER_API bool EndsWithStartFlag(int count, const char* const* arguments);

} // namespace kyd

// The viewer's one entry: the process arguments in, the exit code out.
extern "C" KYD_VIEWER_API int launch(int argc, char** argv);
