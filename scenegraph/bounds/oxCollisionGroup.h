#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/bounds/oxCollisionRecord.h"
#include "scenegraph/bounds/oxLegacyCollisionGroup.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"

#include <memory>

namespace ox {

class oxNode;
class oxSpatial;
class oxTriMesh;

// Collision records of the meshes under a scene node, and the test of a
// camera move against them: a small pyramid from the start point to just
// beyond the end point is intersected with every mesh. The contact flag and
// summed normal are shared by all groups (collision runs on one thread).
class OX_SCENEGRAPH_API oxCollisionGroup : public oxLegacyCollisionGroup, public oxObject {
    OX_DECLARE_RTTI
public:
    oxCollisionGroup();
    ~oxCollisionGroup() override;
    OX_NO_CONTROLLERS_NO_NAME()

    // A record (box tree, one triangle per leaf) for every triangle mesh of
    // the subtree, hidden ones included.
    void addCollisionRecord(oxNode* node);
    void clearCollisionRecord();
    // Whether the camera moving from one point to the other touches a mesh.
    bool testMoveCamera(const Wm4::Vector3<float>& from, const Wm4::Vector3<float>& to, float halfWidth,
                        float forward);
    // The summed contact normal, normalised in place (zero stays zero).
    Wm4::Vector3<float>& getCollisionNormal();

    static void testCallBack(oxCollisionRecord& record0, int triangle0, oxCollisionRecord& record1, int triangle1,
                             Wm4::Intersector<float, Wm4::Vector3<float>>* intersector);

    static bool mCollisionAppend;
    static Wm4::Vector3<float> mCollisionNormal;

private:
    std::unique_ptr<oxCollisionRecord> CreateCameraCollisionRecord(const Wm4::Vector3<float>& from,
                                                                   const Wm4::Vector3<float>& to, float halfWidth,
                                                                   float forward);
    void collect(oxSpatial* spatial);

    // Rewritten by every move test of this group.
    oxPointer<oxTriMesh> mCameraMesh;
};

} // namespace ox
