#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/nodes/oxSceneGraphVisitor.h"

#include <cstdint>
#include <functional>

namespace ox {

class oxTriMesh;

// Counts the triangle meshes of a walk (oxSceneGraphVisitor): how many, the
// sum of their triangles, the sum of a per-mesh value the caller chooses
// (instanced triangles, bytes, ...) and the last mesh met.
class OX_SCENEGRAPH_API oxTriangleCountVisitor : public oxSceneGraphVisitor::Functor {
public:
    using PerMesh = std::function<uint64_t(const oxTriMesh&)>;

    oxTriangleCountVisitor() = default;
    explicit oxTriangleCountVisitor(PerMesh perMesh) : mPerMesh(std::move(perMesh)) {}

    void onObject(oxSpatial* spatial) override;

    uint64_t getMeshCount() const { return mMeshes; }
    uint64_t getTriangleCount() const { return mTriangles; }
    uint64_t getCallbackSum() const { return mCallbackSum; }
    oxTriMesh* getLastMesh() const { return mLast; }

private:
    PerMesh mPerMesh;
    uint64_t mMeshes = 0;
    uint64_t mTriangles = 0;
    uint64_t mCallbackSum = 0;
    oxTriMesh* mLast = nullptr;
};

} // namespace ox
