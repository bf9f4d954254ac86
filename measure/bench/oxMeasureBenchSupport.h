#pragma once

#include "scenegraph/core/oxSceneGraph.h"

#include <chrono>

namespace ox::bench {

// The scene graph runs for the whole benchmark program.
struct SceneGraphGuard {
    SceneGraphGuard() { initializeOxSceneGraph(); }
    ~SceneGraphGuard() { terminateOxSceneGraph(); }
};

// Mean wall-clock milliseconds of `repeats` calls of f.
template <class F>
double millis(F&& f, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeats;
}

} // namespace ox::bench
