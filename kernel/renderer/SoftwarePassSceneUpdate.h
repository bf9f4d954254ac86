#pragma once

#include "kernel/kydKernelApi.h"

#include "softrenderer/engine/oxSoftwareRendererPassSceneUpdate.h"

#include <string>

namespace ox {
class oxSpatial;
} // namespace ox

namespace kyd {

class kydSceneGraphAnalyzer;

// The library's first pass of a software frame, gathering the cut planes
// under the renderer's own root rather than the whole scene.
class KYD_KERNEL_API SoftwarePassSceneUpdate : public ox::oxSoftwareRendererPassSceneUpdate {
public:
    explicit SoftwarePassSceneUpdate(const std::string& name);
    ~SoftwarePassSceneUpdate() override;

    // Kept for the renderer; the pass reads the visible set through the updater.
    void setSceneAnalyzer(kydSceneGraphAnalyzer* analyzer) { mAnalyzer = analyzer; }
    kydSceneGraphAnalyzer* getSceneAnalyzer() const { return mAnalyzer; }
    void setCutPlaneRoot(ox::oxSpatial* root) { mCutPlaneRoot = root; }
    ox::oxSpatial* getCutPlaneRoot() const { return mCutPlaneRoot; }

protected:
    ox::oxSpatial* cutPlaneRoot() const override { return mCutPlaneRoot; }

private:
    kydSceneGraphAnalyzer* mAnalyzer = nullptr;
    ox::oxSpatial* mCutPlaneRoot = nullptr;
};

} // namespace kyd
