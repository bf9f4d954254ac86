#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include "addons/box/oxBBox.h"
#include "addons/bvh/oxLinearGenericBVHBuilder.h"
#include "scenegraph/core/oxPointer.h"
#include "softrenderer/engine/oxGenericBVHWrapper.h"
#include "softrenderer/engine/srInstanceTables.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srSceneHierarchyUpdaterInterface.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ox {
class oxGenericBVH;
class oxIndexBuffer;
class oxMaterialState;
class oxVertexBuffer;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// Keeps the software engine's two flattened scenes, normal and ghost, in step
// with the scene analyser's visible set. Source models (a vertex and an index
// buffer) get their triangle hierarchy once; instances are matched across
// frames by model and placement, so a frame without a change of membership
// keeps both top-level hierarchies as they are. GUI thread only, inside the
// engine's frame.
class KYD_KERNEL_API SoftwareHierarchyUpdater : public sr::srSceneHierarchyUpdaterInterface {
public:
    SoftwareHierarchyUpdater();
    virtual ~SoftwareHierarchyUpdater();
    SoftwareHierarchyUpdater(const SoftwareHierarchyUpdater&) = delete;
    SoftwareHierarchyUpdater& operator=(const SoftwareHierarchyUpdater&) = delete;

    void setApplication(oxDMIApplication* application) { mApplication = application; }
    // Not owned. Set: the geometries of this list in place of the analyser's
    // visible set, all drawn solid with their own materials (captures).
    void setGeometrySource(const std::vector<ox::oxRenderableSpatial*>* geometries) { mGeometrySource = geometries; }

    // The renderer's scene carries the analyser's change mark (0x200).
    bool shouldUpdate() override;
    // visibleSet receives every visible triangle geometry, so that the
    // resource controller keeps or brings its buffers into memory.
    bool updateSceneHierarchy(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost,
                              std::vector<ox::oxRenderableSpatial*>* visibleSet) override;
    // Ids are instance index + 1 of the last update; null for 0 or beyond.
    ox::oxObject* getObjectFromId(unsigned id) const override;
    // The selected instances of the last update, drawn with the highlight.
    const std::vector<uint8_t>* getHighlightedIds() const override;

    // Read-only views for the renderer and for checks.
    unsigned getNoSrcModels() const { return unsigned(mTables.getNoModels()); }
    unsigned getNoInstances() const { return unsigned(mTables.getNoInstances()); }
    oxDMInstanceId getInstanceId(unsigned index) const
    {
        return oxDMInstanceId(uint32_t(mTables.getInstances()[index].instanceId));
    }
    // How many times a top-level hierarchy pair was built.
    uint64_t getNoTopLevelBuilds() const { return mTopLevelBuilds; }
    const ox::oxGenericBVH* getMainBVH() const { return mMainBVH.get(); }
    const ox::oxGenericBVH* getGhostBVH() const { return mGhostBVH.get(); }

    // The packed record of a material: bytes 0-2 the diffuse blue, green and
    // red, byte 3 the specular intensity (0 when the shininess byte is 0),
    // byte 7 the shininess / 4; each value held to 0 ... 255 and truncated,
    // NaN and values not above 0 giving 0. No material: mid grey.
    static sr::srSceneHierarchy::tMaterialData PackMaterial(const ox::oxMaterialState* material);
    // Folds the bit patterns of the 4 x 3 homogeneous entries of the
    // placement (rows 0 to 3, columns 0 to 2). Equal hashes do not prove
    // equal placements.
    static uint32_t TransformHash(const ox::oxGenericTransformation<float>& placement);
    // The world box of a model box under a placement: exact for the
    // transformed corners, read as rows of the homogeneous matrix.
    static ox::oxBBox InstanceWorldBox(const ox::oxBBox& box, const ox::oxGenericTransformation<float>& placement);

protected:
    struct Instance {
        const ox::oxGenericTransformation<float>* transformation = nullptr;
        const ox::oxMaterialState* material = nullptr;
        uint64_t instanceId = 0;
        uint32_t hash = 0;
        uint32_t cutPlanes = 0;
        uint8_t ghost = 0;
        uint8_t selected = 0;
        // Met again in this update.
        bool seen = false;
    };
    struct SrcModel {
        ox::oxVertexBuffer* vertices = nullptr;
        ox::oxIndexBuffer* indices = nullptr;
        // Object ids of the buffers: a buffer freed and another made at its
        // address must not inherit its hierarchy.
        uint64_t vertexId = 0;
        uint64_t indexId = 0;
        // Shared: the main and ghost scenes of a frame may both read it while
        // another owner keeps it.
        ox::oxPointer<ox::oxGenericBVHWrapper> bvh;
    };

    // Matches the visible geometries against the tables; true when an
    // instance is new or changed its ghost state.
    bool BVHFirstUpdatePass(std::vector<ox::oxRenderableSpatial*>* visibleSet);
    unsigned countNoMissingSrcModels() const;
    // Merges the new instances in; models stay when they lose every instance.
    void updateBuffers();
    int findSrcModel(const ox::oxVertexBuffer* vertices, const ox::oxIndexBuffer* indices) const;
    // The instance of this placement in the model's range: the hash narrows
    // the search, the placement itself confirms it. -1 when none.
    int findInstance(int model, uint32_t hash, const ox::oxGenericTransformation<float>* placement) const;
    void buildTopLevel(ox::oxGenericBVH& bvh, const sr::srSceneHierarchy& hierarchy);

    oxDMIApplication* mApplication = nullptr;
    const std::vector<ox::oxRenderableSpatial*>* mGeometrySource = nullptr;
    unsigned mTopLevelGridLevels = 10;
    unsigned mModelGridLevels = 20;
    unsigned mTopLevelLeafSize = 1;
    unsigned mModelLeafSize = 16;
    std::unique_ptr<ox::oxGenericBVH> mMainBVH;
    std::unique_ptr<ox::oxGenericBVH> mGhostBVH;
    // Models by (vertex buffer, index buffer) address; the instances of a
    // model contiguous and sorted by hash.
    sr::srInstanceTables<SrcModel, Instance> mTables;
    ox::oxLinearGenericBVHBuilder mBuilder;
    uint64_t mTopLevelBuilds = 0;
    // By id (instance index + 1); empty when nothing is selected.
    std::vector<uint8_t> mHighlighted;
};

} // namespace kyd
