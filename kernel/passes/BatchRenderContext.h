#pragma once

#include "kernel/kydKernelApi.h"

#include "rendering/batching/oxBatchRenderContext.h"

#include <cstdint>
#include <vector>

namespace kyd {

class CutPlaneUniformSet;
class kydPackedMeshes;
class oxDMIApplication;
struct MaterialUniformLocations;

// The kernel's batch. With material-uniform locations it draws all its
// geometries with one program, each reading its shading from the GPU
// material table by id; without them it draws through the base batch, the
// cut planes sent first.
class KYD_KERNEL_API BatchRenderContext : public ox::oxBatchRenderContext {
public:
    BatchRenderContext(oxDMIApplication* application, bool ghost);
    ~BatchRenderContext() override;

    // The callbacks are used only without the material table.
    void draw(ox::oxOpenGLPassRenderingContext* context, DrawCallback before, DrawCallback after,
              ox::oxBatchData* data) override;

    // Empties the items and their material ids and forgets the shader; the
    // vectors keep their room for the next frame.
    void clearItems();

    // Parallel to mObjects.
    std::vector<int32_t> mMaterialIds;
    // The set of the pass that built the batch; not owned.
    CutPlaneUniformSet* mCutPlanes = nullptr;
    // Non-null exactly when the batch draws through the material table; not owned.
    const MaterialUniformLocations* mLocations = nullptr;
    // Set on an opaque batch of the material table: while the back faces are
    // shown, those of closed meshes that cannot show are left out all the
    // same (see kydClosedSurfaces).
    bool mCullsClosedSurfaces = false;
    // Given to an opaque batch of the material table: the items packed there
    // are drawn from the shared buffers. Not owned.
    const kydPackedMeshes* mPackedMeshes = nullptr;

    // Of the last draw: the items drawn with their hidden side left out, and
    // those drawn from the shared buffers.
    std::size_t getClosedCulledCount() const { return mClosedCulled; }
    std::size_t getPackedDrawCount() const { return mPackedDraws; }

    bool isGhost() const { return mGhost; }
    oxDMIApplication* getApplication() const { return mApplication; }

private:
    oxDMIApplication* mApplication;
    bool mGhost;
    std::size_t mClosedCulled = 0;
    std::size_t mPackedDraws = 0;
};

} // namespace kyd
