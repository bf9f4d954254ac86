#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4Intersector.h"
#include "platform/wm4/Wm4Vector3.h"

#include <memory>

namespace ox {

class oxBoundingVolumeTree;
class oxTriMesh;

// Binds a mesh to its bounding-volume tree, an optional velocity and a
// contact callback. Two records are intersected by descending both trees in
// parallel, pruned by the nodes' world bounds, testing leaf triangles pair by
// pair; every touching pair reaches the callbacks of both records.
class OX_SCENEGRAPH_API oxCollisionRecord {
public:
    using Callback = void (*)(oxCollisionRecord& record0, int triangle0, oxCollisionRecord& record1, int triangle1,
                              Wm4::Intersector<float, Wm4::Vector3<float>>* intersector);

    // Takes ownership of the tree; the mesh and velocity are not owned.
    oxCollisionRecord(oxTriMesh* mesh, oxBoundingVolumeTree* tree, Wm4::Vector3<float>* velocity, Callback callback,
                      void* callbackData);
    ~oxCollisionRecord();
    oxCollisionRecord(const oxCollisionRecord&) = delete;
    oxCollisionRecord& operator=(const oxCollisionRecord&) = delete;

    oxTriMesh* GetMesh() const { return mMesh; }
    Wm4::Vector3<float>* GetVelocity() const { return mVelocity; }
    void* GetCallbackData() const { return mCallbackData; }
    // The node a running query is visiting; the root otherwise.
    oxBoundingVolumeTree* GetTree() const { return mTree; }

    void TestIntersection(oxCollisionRecord& other);
    void FindIntersection(oxCollisionRecord& other);
    void TestIntersection(float tMax, oxCollisionRecord& other);
    void FindIntersection(float tMax, oxCollisionRecord& other);

private:
    enum class Query { Test, Find, TimedTest, TimedFind };
    void intersect(Query query, float tMax, oxCollisionRecord& other);

    oxTriMesh* mMesh = nullptr;
    std::unique_ptr<oxBoundingVolumeTree> mRoot;
    oxBoundingVolumeTree* mTree = nullptr;
    Wm4::Vector3<float>* mVelocity = nullptr;
    Callback mCallback = nullptr;
    void* mCallbackData = nullptr;
};

} // namespace ox
