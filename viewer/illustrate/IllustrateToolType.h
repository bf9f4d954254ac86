#pragma once

namespace kyd {

// The tools of the illustrate tool bar, as the application object's
// setActiveTool numbers them.
enum IllustrateToolType : int {
    IllustrateToolNone = 0,
    IllustrateToolTransformation = 1,
    IllustrateToolCutPlane = 2,
    IllustrateToolExport = 3,
    IllustrateToolMeasurements = 4,
    IllustrateToolMaterials = 5,
    IllustrateToolInformation = 6,
};

constexpr int kIllustrateToolTypeCount = 7;

} // namespace kyd
